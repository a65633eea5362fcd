// The road from an open theory to proofs: closing it with a running Maude (rule variants, loop
// breakers, the rule cache, the automatic sources lemma, the replay of stored proofs), building
// each lemma's initial constraint system, running a caller's prover over the selected lemmas, and
// opening a closed theory again. Single lemma proofs are looked up and changed here too.
//
// Closing evaluates the items in parallel; its result never depends on the scheduling. Proving
// starts no parallel work of its own (the prover may).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Model/Restriction.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Proof/Roveru.hpp"
#include "Diduro/Solver/Sources/Sources.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "Diduro/Theory/LemmaItem.hpp"
#include "Diduro/Theory/OptionItem.hpp"

namespace diduro {

// The name of the sources lemma closing adds when the sources hold partial deconstructions.
inline constexpr char kAutoSourcesLemmaName[] = "AUTO_typing";

// The pieces that trace and diff theories share.
namespace driver_detail {

// Whether an earlier lemma goes into the lemma set of a system built for `kind` under the hidden
// names: it is all-traces and "reuse", a "sources" lemma unless the system is built on refined
// sources, and hidden neither by name nor by "ALL".
bool isReusableLemma(SourceKind kind, const std::vector<std::string>& hidden,
                     const std::string& name, TraceQuantifier quantifier,
                     const std::vector<LemmaAttribute>& attributes);

// The guarded forms of the restrictions' formulas, in order (a formula without one is the
// conversion's FatalError).
std::vector<LNGuarded> guardedRestrictions(const std::vector<Restriction>& restrictions);
// The same through the context's table of guarded forms: each formula converted once per theory.
std::vector<LNGuarded> guardedRestrictions(const ProofContext& ctx,
                                           const std::vector<Restriction>& restrictions);

// The source precomputation's limits from the theory's options.
IntegerParameters closingParameters(const Option& options, bool showSaturation);

// The prover that replays a stored proof: every replayable step gets its system, every case the
// solver gives and the proof lacks a sorry step without reason holding the case's system.
Roveru replayRoveru();

}  // namespace driver_detail

// ---- lemma systems and proving ----------------------------------------------------------------

// The initial system of a lemma: its formula (negated when the context searches for no trace)
// with the restrictions, and in the lemma set the guarded formulas of the earlier lemmas it may
// reuse. The guarded forms of the restrictions and earlier lemmas come from the context's table,
// so that a context of the theory converts each of them once, whatever the number of lemmas.
template <class R, class P, class E>
System mkSystem(const ProofContext& ctx, const std::vector<Restriction>& restrictions,
                const std::vector<DiduroItem<R, P, E>>& earlier, const LNFormula& formula) {
  const SourceKind kind = ctx._pcSourceKind;
  System base = formulaToSystem(driver_detail::guardedRestrictions(ctx, restrictions), kind,
                                pcTraceQuantifier.get(ctx), false, formula);
  std::vector<LNGuarded> reused;
  for (const auto& item : earlier)
    if (const auto* l = std::get_if<LemmaItem<P>>(&item))
      if (driver_detail::isReusableLemma(base._sSourceKind, ctx._pcHiddenLemmas, l->lemma._lName,
                                         l->lemma._lTraceQuantifier, l->lemma._lAttributes))
        reused.push_back(guardedFormOf(ctx, l->lemma._lFormula));
  return insertLemmas(reused, std::move(base));
}

using ClosedLemma = ProtoLemma<LNFormula, IncrementalProof>;
using LemmaSelector = std::function<bool(const ClosedLemma&)>;

// Every selected lemma gets the prover's proof (keeps its own when the prover gives none); each
// lemma's context and system come from the given theory, whatever the other lemmas' new proofs.
ClosedDiduro proveDiduro(const LemmaSelector& select, const Roveru& prover,
                         const ClosedDiduro& thy);

// ---- closing and opening ----------------------------------------------------------------------

// Starts Maude at `maudePath` for the theory's signature and closes the theory with it, showing
// the saturation steps.
ClosedDiduro closeDiduro(const std::string& maudePath, const OpenDiduro& thy, bool autoSources);
// Closes with the running Maude of `sig` (the theory's own signature is not read); every stored
// proof is replayed.
ClosedDiduro closeDiduroWithMaude(const SignatureWithMaude& sig, const OpenDiduro& thy,
                                  bool autoSources, bool showSaturation);
// Rules as written (computed variants dropped), proofs as skeletons, the pure signature, the
// intruder rules; translation items dropped.
OpenDiduro openDiduro(const ClosedDiduro& thy);

// ---- single lemmas ----------------------------------------------------------------------------

// The proof of the first lemma of that name.
std::optional<IncrementalProof> lookupLemmaProof(const std::string& name, const ClosedDiduro& thy);
// The first lemma of that name with the prover's proof; nothing when there is no such lemma or
// the prover gives nothing.
std::optional<ClosedDiduro> modifyLemmaProof(const Roveru& prover, const std::string& name,
                                             const ClosedDiduro& thy);

}  // namespace diduro
