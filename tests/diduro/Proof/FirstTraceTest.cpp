// The first found trace of a proof: the step and the case path a front end draws for a falsified
// lemma, in the order the printed proof shows the steps.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Proof/FirstTrace.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"

namespace diduro {
namespace first_trace_test {

using prooftest::contradiction;
using prooftest::diffStep;
using prooftest::solved;
using prooftest::step;
using Inc = Proof<std::optional<int>>;
using IncDiff = DiffProof<std::optional<int>>;

TEST(FirstTrace, FirstSolvedLeafInCaseOrderWithItsPath) {
  // Two solved leaves: the one under the smaller case name is found, whatever came first in the
  // list the tree was built from; an unannotated solved step (not replayed) is no trace.
  const Inc p = step<std::optional<int>>(
      Simplify{}, 0,
      {{"", step<std::optional<int>>(
                SolveGoal{SplitG{SplitId{0}}}, 1,
                {{"b_case", step<std::optional<int>>(solved(), 2)},
                 {"a_case", step<std::optional<int>>(
                                Simplify{}, 3,
                                {{"", step<std::optional<int>>(contradiction(), 4)},
                                 {"x", step<std::optional<int>>(solved(), 5)}})},
                 {"0_case", step<std::optional<int>>(solved(), std::nullopt)}})}});
  const auto found = firstFoundTrace(p);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, (std::vector<CaseName>{"", "a_case", "x"}));
  EXPECT_EQ(found->step.root().psInfo, 5);

  EXPECT_FALSE(
      firstFoundTrace(step<std::optional<int>>(Simplify{}, 0,
                                               {{"", step<std::optional<int>>(contradiction(), 1)},
                                                {"y", step<std::optional<int>>(Sorry{}, 2)}}))
          .has_value());
  // A root that is itself solved: the empty path.
  const auto root = firstFoundTrace(step<std::optional<int>>(solved(), 7));
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(root->path.empty());
}

TEST(FirstTrace, DeepChainNeedsNoDeepStack) {
  Inc p = step<std::optional<int>>(solved(), -1);
  for (int i = 0; i < 100000; ++i) p = step<std::optional<int>>(Simplify{}, i, {{"", p}});
  const auto found = firstFoundTrace(p);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path.size(), 100000u);
  EXPECT_EQ(found->step.root().psInfo, -1);
}

TEST(FirstTrace, DiffAttack) {
  const IncDiff p = diffStep<std::optional<int>>(
      DiffBackwardSearch{}, 0,
      {{"Rule_A", diffStep<std::optional<int>>(DiffMirrored{}, 1)},
       {"Rule_B",
        diffStep<std::optional<int>>(DiffUnfinishable{}, 2,
                                     {{"c", diffStep<std::optional<int>>(DiffAttack{}, 3)}})}});
  const auto found = firstDiffAttack(p);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, (std::vector<CaseName>{"Rule_B", "c"}));
  EXPECT_EQ(found->step.root().dpsInfo, 3);
  EXPECT_FALSE(firstDiffAttack(diffStep<std::optional<int>>(DiffMirrored{}, 0)).has_value());
}

// A proof without a trace: the steps down through single cases, named or not, to the first step
// that splits (or ends the proof), with the cases that lead there.
TEST(FirstTrace, SingleCaseChainEndsWhereTheProofSplits) {
  const Inc split = step<std::optional<int>>(
      SolveGoal{SplitG{SplitId{0}}}, 2,
      {{"b", step<std::optional<int>>(contradiction(), 3)},
       {"a", step<std::optional<int>>(Simplify{}, 4,
                                      {{"", step<std::optional<int>>(contradiction(), 5)}})}});
  const auto chain = singleCaseChain(step<std::optional<int>>(
      Simplify{}, 0,
      {{"", step<std::optional<int>>(SolveGoal{SplitG{SplitId{1}}}, 1, {{"only", split}})}}));
  ASSERT_EQ(chain.steps.size(), 3u);
  EXPECT_EQ(chain.steps.back().root().psInfo, 2);
  EXPECT_EQ(chain.labels, (std::vector<CaseName>{"", "only"}));
  EXPECT_EQ(chain.pathTo(1), (std::vector<CaseName>{""}));
  EXPECT_TRUE(chain.pathTo(0).empty());
  // A proof of one step: the root alone.
  const auto leaf = singleCaseChain(step<std::optional<int>>(contradiction(), 7));
  ASSERT_EQ(leaf.steps.size(), 1u);
  EXPECT_TRUE(leaf.labels.empty());
}

}  // namespace first_trace_test
}  // namespace diduro
