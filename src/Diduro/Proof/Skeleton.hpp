// The two forms of a proof: the skeleton read from a script or kept by an open theory (steps
// without annotation) and the incremental proof of a closed theory (each step with the system it
// was taken on, absent until the step is replayed), the conversions between them, and the script
// printer that marks every unreplayed step "unannotated".
#pragma once

#include "Diduro/Proof/Step.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// One "sorry" step without a reason and without cases; one shared value each.
const ProofSkeleton& unprovenProof();
const DiffProofSkeleton& unprovenDiffProof();

// Methods, case names and shape are kept; only the annotations change (computed on first look).
IncrementalProof skeletonToIncrementalProof(const ProofSkeleton& p);
ProofSkeleton incrementalToSkeletonProof(const IncrementalProof& p);
IncrementalDiffProof skeletonToIncrementalDiffProof(const DiffProofSkeleton& p);
DiffProofSkeleton incrementalToSkeletonDiffProof(const IncrementalDiffProof& p);

// The proof script; a step without a system is followed by the comment "/* unannotated */".
utils::Doc prettyIncrementalProof(const IncrementalProof& p);
utils::Doc prettyIncrementalDiffProof(const IncrementalDiffProof& p);

}  // namespace diduro
