// Proof skeletons and incremental proofs: the conversions keep methods, case names and shape, and
// the incremental printer marks exactly the steps that carry no system.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Diduro/Proof/Pretty.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace skeleton_test {

using prooftest::diffSkel;
using prooftest::diffStep;
using prooftest::skel;
using prooftest::step;
using OS = StepSystem;

// An empty system is enough for an annotation here, because the tests below only distinguish steps
// that carry a system from steps that hold std::nullopt.
System sys() {
  return emptySystem(SourceKind::RefinedSource, false);
}

// Covers both layouts of the printer: two named cases under the induction, and below the second
// one a simplify whose only case has the empty name.
ProofSkeleton twoCases() {
  return skel(Induction{}, {{"empty_trace", skel(prooftest::contradiction())},
                            {"non_empty_trace", skel(Simplify{}, {{"", skel(Sorry{})}})}});
}

TEST(Skeleton, ConversionsKeepMethodsCasesAndShape) {
  const ProofSkeleton s = twoCases();
  const IncrementalProof inc = skeletonToIncrementalProof(s);
  EXPECT_EQ(inc,
            (step<OS>(Induction{}, std::nullopt,
                      {{"empty_trace", step<OS>(prooftest::contradiction(), std::nullopt)},
                       {"non_empty_trace", step<OS>(Simplify{}, std::nullopt,
                                                    {{"", step<OS>(Sorry{}, std::nullopt)}})}})));
  EXPECT_EQ(incrementalToSkeletonProof(inc), s);
  // Systems are dropped; back again, every annotation is absent.
  const IncrementalProof annotated = step<OS>(Simplify{}, sys(), {{"a", step<OS>(Sorry{}, sys())}});
  // The way back cannot restore what was dropped, so starting from an annotated proof the round
  // trip is not the identity: the method and case "a" survive, both systems become std::nullopt.
  EXPECT_EQ(skeletonToIncrementalProof(incrementalToSkeletonProof(annotated)),
            (step<OS>(Simplify{}, std::nullopt, {{"a", step<OS>(Sorry{}, std::nullopt)}})));

  const DiffProofSkeleton d = diffSkel(DiffRuleEquivalence{}, {{"x", diffSkel(DiffSorry{})}});
  EXPECT_EQ(incrementalToSkeletonDiffProof(skeletonToIncrementalDiffProof(d)), d);
  // An unproven proof is a single sorry leaf without a reason and without cases, in the trace form
  // as in the diff form.
  EXPECT_EQ(unprovenProof(), skel(Sorry{}));
  EXPECT_EQ(unprovenDiffProof(), diffSkel(DiffSorry{}));
}

TEST(Skeleton, UnreplayedStepsAreMarkedUnannotated) {
  // Named cases each open with a case line, are separated by "next" and closed by one "qed". The
  // only case with the empty name gets none of these, so its "by sorry" follows at its parent's
  // indentation.
  EXPECT_EQ(utils::render(prettyIncrementalProof(skeletonToIncrementalProof(twoCases()))),
            "induction /* unannotated */\n"
            "  case empty_trace\n"
            "  by contradiction /* unannotated */\n"
            "next\n"
            "  case non_empty_trace\n"
            "  simplify /* unannotated */\n"
            "  by sorry /* unannotated */\n"
            "qed");
  // Only the step without a system is marked.
  const IncrementalProof mixed =
      step<OS>(Simplify{}, sys(), {{"", step<OS>(Sorry{}, std::nullopt)}});
  EXPECT_EQ(utils::render(prettyIncrementalProof(mixed)), "simplify\nby sorry /* unannotated */");
  const IncrementalProof all = step<OS>(Simplify{}, sys(), {{"", step<OS>(Sorry{}, sys())}});
  // With a system on every step the output equals that of the plain skeleton printer, so the mark
  // is the only text the incremental printer adds.
  EXPECT_EQ(utils::render(prettyIncrementalProof(all)),
            utils::render(prettyProof(incrementalToSkeletonProof(all))));
  EXPECT_EQ(utils::render(
                prettyIncrementalDiffProof(skeletonToIncrementalDiffProof(diffSkel(DiffSorry{})))),
            "by sorry /* unannotated */");
}

}  // namespace skeleton_test
}  // namespace diduro
