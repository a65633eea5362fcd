// What the analysis of a proof established, folded from its steps, and the texts users are told.
//
// Front ends show the status of replayed proofs only: a step without a system counts as
// `UndeterminedProof`, which the combination never lets through, so an unreplayed proof folds to
// `CompleteProof`. Closing a theory replays every stored proof before anything is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Proof/Step.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// Declaration order gives the debug text and the encoding byte; the combination ranks them
// differently (see `combine`).
enum class ProofStatus : std::uint8_t {
  UndeterminedProof,
  CompleteProof,
  IncompleteProof,
  TraceFound,
  UnfinishableProof,
  InvalidatedProof
};
ORVEL_ENUM(ProofStatus, UndeterminedProof, CompleteProof, IncompleteProof, TraceFound,
           UnfinishableProof, InvalidatedProof)
using enum ProofStatus;

// The rank of a status in the combination, lowest first: undetermined, complete, unfinishable,
// incomplete, trace found, invalidated.
constexpr int proofStatusRank(ProofStatus s) {
  switch (s) {
    case UndeterminedProof:
      return 0;
    case CompleteProof:
      return 1;
    case UnfinishableProof:
      return 2;
    case IncompleteProof:
      return 3;
    case TraceFound:
      return 4;
    case InvalidatedProof:
      return 5;
  }
  return 0;
}

// x ⊕ y, the higher-ranked of the two. `y` is a function of no arguments giving the right
// operand, and is never called when x is `InvalidatedProof`: a fold stops forcing subtrees there.
template <class Y>
requires std::is_invocable_r_v<ProofStatus, const Y&> ProofStatus combine(ProofStatus x,
                                                                          const Y& y) {
  if (x == InvalidatedProof) return x;
  const ProofStatus v = y();
  return proofStatusRank(v) > proofStatusRank(x) ? v : x;
}
inline ProofStatus combine(ProofStatus x, ProofStatus y) {
  return combine(x, [y] { return y; });
}

// The combination of no statuses.
inline constexpr ProofStatus kEmptyProofStatus = CompleteProof;

// x1 ⊕ (x2 ⊕ ( … ⊕ (xn ⊕ CompleteProof))).
ProofStatus combineAll(const std::vector<ProofStatus>& xs);

// The status of one step: undetermined without an annotation (whatever it holds), else by method.
// The annotation is an optional value (or a step's system): only whether it is there counts.
template <class A>
ProofStatus proofStepStatus(const ProofStep<A>& s) {
  if (!s.psInfo) return UndeterminedProof;
  return std::visit(
      [](const auto& m) -> ProofStatus {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Sorry>) {
          return IncompleteProof;
        } else if constexpr (std::is_same_v<M, Finished>) {
          if (std::holds_alternative<Solved>(m.result)) return TraceFound;
          if (std::holds_alternative<Unfinishable>(m.result)) return UnfinishableProof;
          return CompleteProof;
        } else if constexpr (std::is_same_v<M, Invalidated>) {
          return InvalidatedProof;
        } else {
          return CompleteProof;
        }
      },
      s.psMethod);
}

template <class A>
ProofStatus diffProofStepStatus(const DiffProofStep<A>& s) {
  if (!s.dpsInfo) return UndeterminedProof;
  switch (s.dpsMethod.index()) {
    case 0:
      return IncompleteProof;  // DiffSorry
    case 2:
      return TraceFound;  // DiffAttack
    case 3:
      return UnfinishableProof;  // DiffUnfinishable
    default:
      return CompleteProof;  // mirrored, rule equivalence, backward search and its steps
  }
}

// The status of a whole proof: the step statuses folded with ⊕ from `kEmptyProofStatus`.
template <class A>
ProofStatus proofStatus(const Proof<A>& p) {
  return foldProof([](ProofStatus x, const auto& y) { return combine(x, y); }, kEmptyProofStatus,
                   [](const ProofStep<A>& s) { return proofStepStatus(s); }, p);
}
template <class A>
ProofStatus diffProofStatus(const DiffProof<A>& p) {
  return foldDiffProof([](ProofStatus x, const auto& y) { return combine(x, y); },
                       kEmptyProofStatus,
                       [](const DiffProofStep<A>& s) { return diffProofStepStatus(s); }, p);
}

// The user text of a status: "verified", "falsified - found trace", … by what the proof searched.
std::string showProofStatus(SystemTraceQuantifier q, ProofStatus s);
// Diff lemmas read as the search for a counterexample.
std::string showDiffProofStatus(ProofStatus s);

}  // namespace diduro
