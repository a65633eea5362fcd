// What a lemma's verdict rests on besides its own proof, where that is weaker than the verdict
// reads: a proof that found no trace holds only as far as the lemmas it assumed hold, and a lemma
// over an action that no rule has holds of no step at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Theory/DiduroObject.hpp"

namespace diduro {

// An assumption of a lemma's proof that does not hold as proven: a sources lemma the refined
// sources were computed with, or an earlier lemma put into the lemma's system for reuse.
struct WeakPremise {
  enum class State { Falsified, Unproven, Conditional };
  std::string lemma;
  bool sources;  // a sources lemma; else a reused one
  State state;   // Conditional: proven, but itself resting on a weak premise
  std::optional<Side> side = std::nullopt;  // a side lemma of a diff theory
};

// The weak premises of each lemma whose proof is complete without a trace (a trace the search
// found stands whatever it assumed), by lemma name; lemmas without any are left out. A lemma on
// refined sources assumes every all-traces sources lemma, unless the sources lemmas refined
// nothing (the refined sources equal the raw ones).
std::vector<std::pair<std::string, std::vector<WeakPremise>>> weakPremises(const ClosedDiduro& thy);

// The actions of a lemma's formula that no rule of the theory has, as "Name/arity", in formula
// order without repetitions.
std::vector<std::string> actionsNoRuleHas(const ClosedDiduro& thy,
                                          const ProtoLemma<LNFormula, IncrementalProof>& lemma);

// The notes the printers show beside verdicts, by lemma name: "relying on the falsified sources
// lemma `src'" (the premises joined by ", " and a final " and "), "over the action `Secert/1'
// that no rule has", "over the action `Used/1' that only the rule `Use' has, which can never
// fire" (a premise of the rule that no conclusion can take, as the checks find it); all joined by
// "; ". Only lemmas whose proof is complete without a trace get one.
VerdictNotes verdictNotes(const ClosedDiduro& thy);

// The same for a diff theory, keyed as its printers key them (`diffLemmaKey`). A side lemma on
// refined sources assumes the sources lemmas of both sides (its side's sources were refined with
// all of them) and reuses the earlier reuse lemmas of its own side; a diff lemma assumes every
// sources lemma and every side lemma marked for reuse in diff proofs. A premise names its side,
// "relying on the falsified sources lemma `src' of the LHS", unless it is the side of the lemma
// itself or both sides' lemmas of that name are in the same state. A side lemma over an action
// that no rule of its side has is noted as in a trace theory.
std::vector<std::pair<std::string, std::vector<WeakPremise>>> weakDiffPremises(
    const ClosedDiffDiduro& thy);
VerdictNotes diffVerdictNotes(const ClosedDiffDiduro& thy);

}  // namespace diduro
