// Proof status: the combination by rank (not declaration order) with its lazy right operand, the
// step statuses, the folded status of whole proofs and the texts users see.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Diduro/Proof/Status.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace status_test {

using prooftest::step;
using Inc = Proof<std::optional<int>>;

// One-letter names keep the 6 by 6 table below readable.
constexpr ProofStatus U = UndeterminedProof, C = CompleteProof, I = IncompleteProof, T = TraceFound,
                      F = UnfinishableProof, V = InvalidatedProof;

TEST(ProofStatus, CombinationTable) {
  // Both the rows and the columns of the table are indexed by this array, so the two must be kept
  // in the same order.
  const ProofStatus order[] = {U, C, I, T, F, V};
  // Row x, column y, in declaration order.
  const ProofStatus table[6][6] = {
      {U, C, I, T, F, V}, {C, C, I, T, F, V}, {I, I, I, T, I, V},
      {T, T, T, T, T, V}, {F, F, I, T, F, V}, {V, V, V, V, V, V},
  };
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 6; ++y)
      EXPECT_EQ(combine(order[x], order[y]), table[x][y])
          << utils::show(order[x]) << " + " << utils::show(order[y]);
  // The right operand is never evaluated after an invalidated left one.
  const auto boom = []() -> ProofStatus { throw std::logic_error("right operand evaluated"); };
  // V has the highest rank, so no right operand could change the result and the callable is left
  // alone. Every other left operand, T included, must still evaluate it, since the right side
  // could turn out to be V.
  EXPECT_EQ(combine(V, boom), V);
  for (ProofStatus x : {U, C, I, T, F}) EXPECT_THROW(combine(x, boom), std::logic_error);

  EXPECT_EQ(combineAll({}), C);
  EXPECT_EQ(combineAll({U}), C);
  EXPECT_EQ(combineAll({F, I, C}), I);
}

TEST(ProofStatus, DebugTextAndEncodingFollowDeclarationOrder) {
  EXPECT_EQ(utils::show(F), "UnfinishableProof");
  // The encoding is one byte holding the position in the declaration, so F is 4 and V is 5.
  // Reordering the enumerators would change the meaning of bytes already written.
  EXPECT_EQ(utils::toBytes(F), std::vector<std::uint8_t>{4});
  EXPECT_EQ(utils::fromBytes<ProofStatus>(std::vector<std::uint8_t>{5}), V);
}

// The annotation is looked at before the method: without one, even a solved step is U. With one,
// only sorry, the finished results and Invalidated have their own status, and ordinary steps count
// as C.
TEST(ProofStatus, StepStatuses) {
  struct Case {
    ProofMethod m;
    bool annotated;
    ProofStatus s;
  };
  const Case cases[] = {
      {Sorry{}, false, U},
      {prooftest::solved(), false, U},
      {Sorry{"why"}, true, I},
      {Simplify{}, true, C},
      {SolveGoal{SplitG{SplitId{0}}}, true, C},
      {Induction{}, true, C},
      {prooftest::solved(), true, T},
      {prooftest::contradiction(), true, C},
      {prooftest::unfinishable(), true, F},
      {Invalidated{}, true, V},
  };
  // The value 0 has no meaning of its own; only the presence of an annotation matters to the
  // status.
  for (const auto& c : cases)
    EXPECT_EQ(proofStepStatus(ProofStep<std::optional<int>>{
                  c.m, c.annotated ? std::optional<int>(0) : std::nullopt}),
              c.s)
        << utils::show(c.m);

  struct DiffCase {
    DiffProofMethod m;
    ProofStatus s;
  };
  // In the last row the Invalidated method is wrapped in a backward search step and yields C,
  // whereas the bare method in a trace proof yields V.
  const DiffCase diffs[] = {
      {DiffSorry{}, I},
      {DiffMirrored{}, C},
      {DiffAttack{}, T},
      {DiffUnfinishable{}, F},
      {DiffRuleEquivalence{}, C},
      {DiffBackwardSearch{}, C},
      {DiffBackwardSearchStep{Invalidated{}}, C},
  };
  for (const auto& c : diffs) {
    EXPECT_EQ(diffProofStepStatus(DiffProofStep<std::optional<int>>{c.m, 0}), c.s);
    // As in trace proofs, a missing annotation gives U for each of these methods, the attack
    // included.
    EXPECT_EQ(diffProofStepStatus(DiffProofStep<std::optional<int>>{c.m, std::nullopt}), U);
  }
}

TEST(ProofStatus, FoldedStatusOfWholeProofs) {
  // Unreplayed: undetermined steps fold to complete.
  EXPECT_EQ(proofStatus(step<std::optional<int>>(Sorry{}, std::nullopt)), C);
  const Inc open =
      step<std::optional<int>>(Simplify{}, 0,
                               {{"a", step<std::optional<int>>(Sorry{}, 0)},
                                {"b", step<std::optional<int>>(prooftest::contradiction(), 0)}});
  EXPECT_EQ(proofStatus(open), I);
  const Inc found =
      step<std::optional<int>>(Simplify{}, 0,
                               {{"a", step<std::optional<int>>(Sorry{}, 0)},
                                {"b", step<std::optional<int>>(prooftest::solved(), 0)}});
  EXPECT_EQ(proofStatus(found), T);
}

// This relies on the lazy right operand of the combination: the children's status is only asked
// for when the status so far is not V.
TEST(ProofStatus, FoldStopsForcingAtAnInvalidatedStep) {
  // The root is invalidated; its only case throws when computed.
  const Inc poisoned = Inc::lazy([]() -> Inc::Node { throw std::logic_error("forced"); });
  Inc::Children cs;
  cs.emplace("a", poisoned);
  const Inc p(ProofStep<std::optional<int>>{Invalidated{}, 0}, std::move(cs));
  EXPECT_EQ(proofStatus(p), V);
  EXPECT_FALSE(poisoned.isComputed());

  // In pre-order: once an invalidated step is met, later siblings are not forced either.
  Inc::Children later;
  // The root is C here, so the fold must enter the children. It meets V at "a", which comes before
  // "b" in case order, and stops there.
  later.emplace("a", step<std::optional<int>>(Invalidated{}, 0));
  later.emplace("b", poisoned);
  EXPECT_EQ(proofStatus(Inc(ProofStep<std::optional<int>>{Simplify{}, 0}, later)), V);
  EXPECT_FALSE(poisoned.isComputed());
}

// C and T swap their verdicts with the quantifier: a found trace verifies an exists-some lemma and
// falsifies an exists-none one. The other four statuses read the same under both.
TEST(ProofStatus, UserTexts) {
  using Q = SystemTraceQuantifier;
  struct Case {
    ProofStatus s;
    const char* some;
    const char* none;
  };
  const Case cases[] = {
      {U, "analysis undetermined", "analysis undetermined"},
      {C, "falsified - no trace found", "verified"},
      {I, "analysis incomplete", "analysis incomplete"},
      {T, "verified", "falsified - found trace"},
      {F, "analysis cannot be finished (reducible operators in subterms)",
       "analysis cannot be finished (reducible operators in subterms)"},
      {V, "proof has been invalidated", "proof has been invalidated"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(showProofStatus(Q::ExistsSomeTrace, c.s), c.some);
    EXPECT_EQ(showProofStatus(Q::ExistsNoTrace, c.s), c.none);
    // Diff proofs have no quantifier and share the wording of ExistsNoTrace, so an attack reads as
    // falsified.
    EXPECT_EQ(showDiffProofStatus(c.s), c.none);
  }
}

}  // namespace status_test
}  // namespace diduro
