// Goal numbering and merging, marking goals solved (with the standard-error lines), removal of
// stale split goals and ordering atoms replacing their reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"

namespace diduro::soltest {
namespace bookkeeping_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;
using systest::fct;
using systest::msg;
using term::LNTerm;
using utils::Integer;

// Keeps just the resulting system; the step's own result and the fresh supply are dropped.
System run(auto step, const System& s, const ProofContext& pc = context()) {
  return runOne(step, s, pc).first.second;
}
// An absent goal yields the number -1, which insertion never assigns as it counts from 0, so a
// missing goal appears as a readable mismatch.
GoalStatus status(const System& s, const Goal& g) {
  const GoalStatus* st = s._sGoals.lookup(g);
  return st ? *st : GoalStatus{false, Integer(-1), false};
}

const Goal kAct = ActionG{node("i", 1), fct("A", {msg("x", 2)})};
const Goal kOther = ActionG{node("j", 3), fct("B", {})};

TEST(BookkeepingLive, GoalsAreNumberedWithTheCounterWhichAlwaysAdvances) {
  // The second argument of insertGoal is the loop-breaker flag, found again in the third field of
  // the status.
  System s = run(then(insertGoal(kAct, false), insertGoal(kOther, true)), empty());
  EXPECT_EQ(status(s, kAct), (GoalStatus{false, Integer(0), false}));
  EXPECT_EQ(status(s, kOther), (GoalStatus{false, Integer(1), true}));
  EXPECT_EQ(s._sNextGoalNr, Integer(2));

  // A present goal #3, solved, with the counter at 7: one entry, number 3, still solved, now a
  // loop breaker; the counter moves to 8 all the same.
  System p = empty();
  p._sGoals.insert_or_assign(kAct, GoalStatus{true, Integer(3), false});
  p._sNextGoalNr = Integer(7);
  // Inserting a present goal merges the two statuses: the solved flag survives, the smaller number
  // 3 wins over 7, and the loop-breaker flag is taken on. Number 7 is used up without a goal, so
  // gaps in the numbering are normal.
  const System q = run(insertGoal(kAct, true), p);
  EXPECT_EQ(q._sGoals.size(), 1u);
  EXPECT_EQ(status(q, kAct), (GoalStatus{true, Integer(3), true}));
  EXPECT_EQ(q._sNextGoalNr, Integer(8));

  // A chain enters as an ordinary open goal, not a loop breaker, numbered from the same counter.
  const System c = run(insertChain(conc(node("i", 1), 0), prem(node("j", 3), 1)), empty());
  EXPECT_EQ(status(c, ChainG{conc(node("i", 1), 0), prem(node("j", 3), 1)}),
            (GoalStatus{false, Integer(0), false}));
}

TEST(BookkeepingLive, MarkGoalAsSolvedActsByKindOfGoal) {
  // The formula and the goal are built from the same disjuncts, so that marking the goal solved
  // can find the matching formula in the system.
  const LNGuarded d = gtest::disj({gtest::ato(gtest::act(gtest::fv("i"), "A", {})),
                                   gtest::ato(gtest::act(gtest::fv("j"), "B", {}))});
  const Goal disjG = DisjG{utils::Disj<LNGuarded>{*d.ifGDisj()}};
  struct Row {
    const char* name;
    Goal goal;
    // True when the goal stays in the map as solved, false when it is deleted from it.
    bool kept;
  };
  // Chains and KD premises are deleted once solved; the premise rows differ only in the fact,
  // which shows that its kind decides.
  const std::vector<Row> rows = {
      {"action", kAct, true},
      {"chain", ChainG{conc(node("i", 1), 0), prem(node("j", 3), 0)}, false},
      {"KD premise", PremiseG{prem(node("j", 3), 0), kdFact(msg("x", 2))}, false},
      {"KU premise", PremiseG{prem(node("j", 3), 0), kuFact(msg("x", 2))}, true},
      {"protocol premise", PremiseG{prem(node("j", 3), 0), fct("St", {})}, true},
      {"split", SplitG{SplitId{4}}, true},
      {"disjunction", disjG, true},
      {"subterm", SubtermG{{msg("x", 2), msg("y", 5)}}, true},
  };
  for (const auto& r : rows) {
    // Inserted as a loop breaker so that the check below also proves that marking leaves this flag
    // and the number alone.
    System s = run(insertGoal(r.goal, true), empty());
    // Each row starts with the formula present, so the rows other than the disjunction also prove
    // that it is left in place.
    s = sFormulas.set(s, FormulaSet{d});
    ::testing::internal::CaptureStderr();
    const System t = run(markGoalAsSolved("directly", r.goal), s);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << r.name;
    if (r.kept)
      EXPECT_EQ(status(t, r.goal), (GoalStatus{true, Integer(0), true})) << r.name;
    else
      EXPECT_FALSE(t._sGoals.lookup(r.goal)) << r.name;
    // Only a disjunction goal has a formula to retire: it leaves the open formulas and joins the
    // solved ones.
    const bool moved = std::holds_alternative<DisjG>(r.goal);
    EXPECT_EQ(*t._sFormulas, moved ? FormulaSet{} : FormulaSet{d}) << r.name;
    EXPECT_EQ(*t._sSolvedFormulas, moved ? FormulaSet{d} : FormulaSet{}) << r.name;
  }
  // Deleting an absent chain is silent.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(markGoalAsSolved("directly", ChainG{conc(node("i", 1), 0), prem(node("j", 3), 0)}),
                empty()),
            empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(BookkeepingLive, MarkGoalAsSolvedTexts) {
  // Absent: the line whatever the verbose flag, nothing changed.
  ::testing::internal::CaptureStderr();
  // Unlike the absent chain, an absent action is reported, and in its structural form rather than
  // in the readable form of the verbose line.
  EXPECT_EQ(run(markGoalAsSolved("directly", kAct), empty()), empty());
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "markGoalAsSolved: inexistent constraint ActionG #i.1 (Fact {factTag = ProtoFact Linear "
      "\"A\" 1, factAnnotations = fromList [], factTerms = [x.2]})\n");

  System s = empty();
  // Entered directly with number 12, so the text must take the number from the stored status and
  // not from the counter.
  s._sGoals.insert_or_assign(kAct, GoalStatus{false, Integer(12), false});
  ::testing::internal::CaptureStderr();
  run(markGoalAsSolved("directly", kAct), s, verboseContext());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "  solved goal nr. 12 (directly): A(x.2) @ #i.1\n");

  // A goal too long for the line starts the next one, two columns further in.
  std::vector<LNTerm> args;
  // Twelve arguments are too wide for one line. Index 0 prints without a suffix, hence the bare
  // first argument in the expected text.
  for (int k = 0; k < 12; ++k) args.push_back(msg("argument", k));
  const Goal longG = ActionG{node("i", 1), fct("LongActionName", args)};
  System l = empty();
  l._sGoals.insert_or_assign(longG, GoalStatus{false, Integer(3), false});
  ::testing::internal::CaptureStderr();
  run(markGoalAsSolved("simplified", longG), l, verboseContext());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "  solved goal nr. 3 (simplified):\n"
            "    LongActionName(argument, argument.1, argument.2, argument.3,\n"
            "                   argument.4, argument.5, argument.6, argument.7, argument.8,\n"
            "                   argument.9, argument.10, argument.11) @ #i.1\n");
}

TEST(BookkeepingLive, RemoveSolvedSplitGoalsKeepsExactlyTheSplitsStillInTheStore) {
  System s = empty();
  // Only the id given out for the disjunction matters here, not the content of its alternatives.
  auto [store, id] =
      addDisj(*s._sEqStore, EqAlternatives{term::LNSubstVFresh{}, term::LNSubstVFresh{}});
  s = sEqStore.set(s, store);
  // The solved flags run against the outcome on purpose: this split is solved and stays because
  // the store still holds it, while split 9 is open and goes because the store does not. The
  // solved action is no split and is not touched.
  s._sGoals.insert_or_assign(SplitG{id}, GoalStatus{true, Integer(0), false});
  s._sGoals.insert_or_assign(SplitG{SplitId{9}}, GoalStatus{false, Integer(1), false});
  s._sGoals.insert_or_assign(kAct, GoalStatus{true, Integer(2), false});
  const System t = run(removeSolvedSplitGoals(), s);
  EXPECT_TRUE(t._sGoals.lookup(SplitG{id}));
  EXPECT_FALSE(t._sGoals.lookup(SplitG{SplitId{9}}));
  EXPECT_TRUE(t._sGoals.lookup(kAct));
  EXPECT_EQ(t._sGoals.size(), 2u);
}

TEST(BookkeepingLive, InsertLessReplacesTheReasonOfItsPair) {
  const NodeId i = node("i", 1), j = node("j", 2);
  // Three insertions leave two atoms. The second one has the same pair as the first and overwrites
  // Formula with Adversary; the third is the reversed pair and counts as a different atom, so
  // insertion accepts the cycle between i and j.
  System s = run(seq(insertLess({i, j, Reason::Formula}), insertLess({i, j, Reason::Adversary}),
                     insertLess({j, i, Reason::Fresh})),
                 empty());
  const std::vector<LessAtom> as = s._sLessAtoms.toList();
  ASSERT_EQ(as.size(), 2u);
  EXPECT_EQ(as[0]._laReason, Reason::Adversary);
  EXPECT_EQ(as[1]._laReason, Reason::Fresh);
}

}  // namespace bookkeeping_live_test
}  // namespace diduro::soltest
