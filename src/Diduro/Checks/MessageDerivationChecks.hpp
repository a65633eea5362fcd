// The message-derivation checks: for every rule, whether the adversary can compute each of its
// variables from the terms of its premises. A variable it cannot compute hints at a rule that
// matches a pattern it cannot take apart. Each rule is asked of the prover itself, through a
// one-rule auxiliary theory closed and proved with the caller's Maude, switch and prover(s).
#pragma once

#include <string>
#include <vector>

#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Proof/Roveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "term/LVar.hpp"

namespace diduro {

// The plaintext that marks the lemmas the checks add, one per variable, named by its text.
inline constexpr char kMessageDerivPlaintext[] = "message_deriv";

// The empty report, or one entry that lists the rules with variables the adversary cannot derive.
// Rules marked "no_derivcheck" are skipped without being closed. Errors of closing, proving and
// Maude pass through: a failing Maude never reads as a derivable or underivable variable.
WfErrorReport checkVariableDeducability(const OpenDiduro& thy, const SignatureWithMaude& sig,
                                        bool autoSources, const Roveru& prover);
// The same for each projection of each diff rule: left projections first, then right ones.
WfErrorReport diffCheckVariableDeducability(const OpenDiffDiduro& thy,
                                            const SignatureWithMaude& sig, bool autoSources,
                                            const Roveru& prover, const DiffRoveru& diffProver);

// A lemma of a proved auxiliary theory as far as the pairing needs it.
struct ProvedLemmaStatus {
  std::string name;
  std::string plaintext;
  ProofStatus status;
};

// The variables, in their order, whose derivation lemma did not end in a found trace. A variable's
// lemma is the one named by its text with the derivation plaintext: lemmas that closing adds (the
// automatic sources lemma) are ignored, and a missing lemma counts as not derivable.
std::vector<term::LVar> underivableVariables(const std::vector<term::LVar>& vars,
                                             const std::vector<ProvedLemmaStatus>& lemmas);

}  // namespace diduro
