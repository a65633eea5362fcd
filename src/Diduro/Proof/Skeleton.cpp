/*
 * Converts proofs between their two forms by mapping over the annotations alone, and prints
 * incremental proofs as scripts. A round trip loses the systems: the way to a skeleton drops them,
 * and the way back leaves each annotation empty, which the printers then mark. Both printers
 * supply only a step printer and an unchanged keyword to the shared layout.
 */
#include "Diduro/Proof/Skeleton.hpp"

#include <optional>

#include "Diduro/Proof/Pretty.hpp"

namespace diduro {

const ProofSkeleton& unprovenProof() {
  // Built once on the first call, even when threads race for it, so callers may hold the reference
  // while the program runs.
  static const ProofSkeleton p(ProofStep<NoInfo>{Sorry{}, NoInfo{}});
  return p;
}

const DiffProofSkeleton& unprovenDiffProof() {
  static const DiffProofSkeleton p(DiffProofStep<NoInfo>{DiffSorry{}, NoInfo{}});
  return p;
}

IncrementalProof skeletonToIncrementalProof(const ProofSkeleton& p) {
  // With no system on any step, the sorry replacement skips these sorries until a replay has
  // filled the annotations in.
  return mapProofInfo([](NoInfo) { return StepSystem(); }, p);
}

ProofSkeleton incrementalToSkeletonProof(const IncrementalProof& p) {
  return mapProofInfo([](const StepSystem&) { return NoInfo{}; }, p);
}

IncrementalDiffProof skeletonToIncrementalDiffProof(const DiffProofSkeleton& p) {
  return mapDiffProofInfo([](NoInfo) { return DiffStepSystem(); }, p);
}

DiffProofSkeleton incrementalToSkeletonDiffProof(const IncrementalDiffProof& p) {
  return mapDiffProofInfo([](const DiffStepSystem&) { return NoInfo{}; }, p);
}

namespace {

utils::Doc unannotatedMark(bool annotated) {
  return annotated ? utils::emptyDoc() : multiComment_({"unannotated"});
}

}  // namespace

utils::Doc prettyIncrementalProof(const IncrementalProof& p) {
  using S = ProofStep<StepSystem>;
  return prettyProofWith(
      [](const S& s) {
        return utils::sep({prettyProofMethod(s.psMethod), unannotatedMark(s.psInfo.has_value())});
      },
      [](const S&, const utils::Doc& k) { return k; }, p);
}

utils::Doc prettyIncrementalDiffProof(const IncrementalDiffProof& p) {
  using S = DiffProofStep<DiffStepSystem>;
  return prettyDiffProofWith(
      [](const S& s) {
        return utils::sep(
            {prettyDiffProofMethod(s.dpsMethod), unannotatedMark(s.dpsInfo.has_value())});
      },
      [](const S&, const utils::Doc& k) { return k; }, p);
}

}  // namespace diduro
