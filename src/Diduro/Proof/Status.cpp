/*
 * Folds step statuses into one and words the result for users; a found trace or a completed search
 * reads as verified or falsified depending on the quantifier.
 */
#include "Diduro/Proof/Status.hpp"

namespace diduro {

ProofStatus combineAll(const std::vector<ProofStatus>& xs) {
  ProofStatus acc = kEmptyProofStatus;
  // For {IncompleteProof, TraceFound}, TraceFound (4) replaces the initial CompleteProof (1), then
  // outranks IncompleteProof (3).
  for (auto it = xs.rbegin(); it != xs.rend(); ++it) acc = combine(*it, acc);
  return acc;
}

std::string showProofStatus(SystemTraceQuantifier q, ProofStatus s) {
  const bool someTrace = q == SystemTraceQuantifier::ExistsSomeTrace;
  switch (s) {
    case UndeterminedProof:
      return "analysis undetermined";
    case CompleteProof:
      return someTrace ? "falsified - no trace found" : "verified";
    case IncompleteProof:
      return "analysis incomplete";
    case TraceFound:
      return someTrace ? "verified" : "falsified - found trace";
    case UnfinishableProof:
      return "analysis cannot be finished (reducible operators in subterms)";
    case InvalidatedProof:
      return "proof has been invalidated";
  }
  // Reached only by a value outside the enumeration, as every enumerator returns above.
  return "analysis undetermined";
}

std::string showDiffProofStatus(ProofStatus s) {
  return showProofStatus(SystemTraceQuantifier::ExistsNoTrace, s);
}

}  // namespace diduro
