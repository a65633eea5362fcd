// The ranking dispatcher, the heuristic's choice of ranking by depth and the explanations beside
// ranked goals. Live only because a proof context holds a running Maude.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Diduro/Solver/Goals/Ranking.hpp"
#include "Diduro/Solver/Goals/RankingBuiltin.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Solver/Goals/RankingTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace ranking_live_test {

using namespace ranktest;  // NOLINT(google-build-using-namespace)
using Labels = std::vector<std::string>;

// Checks the ranking dispatcher on a small table of labelled goals, whose creation numbers and
// usefulness differ from row to row. The tests send the rows through `rankGoals` and compare label
// order, either with a list written out here or with a direct call of the ordering that the
// ranking should reach. Two further tests cover picking a ranking by proof depth and the text
// shown beside a goal. The tests share the solver context and the goal table and change neither,
// so they can run in any order.
const LNTerm x = msgVar("x");

// Gives the message of a fatal error, or a marker text when `f` returns normally, so that a
// missing error shows up as a failed text comparison. Exceptions of other types pass through and
// fail the test.
std::string fatalText(const std::function<void()>& f) {
  try {
    f();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "(no error)";
}

// The rows go in unsorted, as listed, so any order in the result comes from the ranking.
Ranking dispatch(const GoalRanking& r, const std::vector<Row>& rows,
                 const System& sys = soltest::empty()) {
  return rankGoals(soltest::context(), r, {}, sys, annotated(rows));
}

// The numbers 1 to 6 are out of order and the two knowledge goals use different variables, so no
// two rows hold the same goal.
const std::vector<Row>& mixedRows() {
  static const std::vector<Row> rows{{"pc ku", knowsG(x), 3, PC},
                                     {"split", splitG(0), 5},
                                     {"chain", chainG(0), 4},
                                     {"lb premise", premiseG(proto("St")), 1, LB},
                                     {"cd ku", knowsG(msgVar("y")), 2, CD},
                                     {"action", actionG(proto("Act")), 6}};
  return rows;
}

TEST(RankGoals, CreationNumberRankings) {
  const Ranking byNr = dispatch(GoalNrRanking{}, mixedRows());
  EXPECT_EQ(labels(mixedRows(), byNr.ranked),
            (Labels{"lb premise", "cd ku", "pc ku", "chain", "split", "action"}));
  EXPECT_FALSE(byNr.instruction);

  // Usefulness decides first and the number breaks ties: chain 4, split 5 and action 6 come before
  // the loop breaker, although that has number 1. Likewise "pc ku" with 3 precedes "cd ku" with 2.
  const Ranking byUse = dispatch(UsefulGoalNrRanking{}, mixedRows());
  EXPECT_EQ(labels(mixedRows(), byUse.ranked),
            (Labels{"chain", "split", "action", "lb premise", "pc ku", "cd ku"}));
  EXPECT_FALSE(byUse.instruction);

  for (const GoalRanking& r : {GoalRanking{GoalNrRanking{}}, GoalRanking{UsefulGoalNrRanking{}}})
    EXPECT_TRUE(dispatch(r, {}).ranked.empty());
}

// The creation-number ranking never reads a usefulness, which the goal listing computes lazily.
TEST(RankGoals, CreationNumberRankingLeavesUsefulnessUncomputed) {
  // Number 2 stands before number 1, so the goals must swap places, which proves that sorting took
  // place without the lazy value being forced.
  std::vector<AnnotatedGoal> goals{
      {chainG(0), {utils::Integer(2), GoalUsefulness(utils::Lazy<Usefulness>([] {
                     return Usefulness::LoopBreaker;
                   }))}},
      {chainG(1), {utils::Integer(1), Usefulness::Useful}}};
  const Ranking r = rankGoals(soltest::context(), GoalNrRanking{}, {}, soltest::empty(), goals);
  ASSERT_EQ(r.ranked.size(), 2u);
  EXPECT_EQ(r.ranked[0].first, chainG(1));
  EXPECT_FALSE(r.ranked[1].second.second.isComputed());
}

TEST(RankGoals, BuiltinRankingsDispatchToTheirOrderings) {
  const ProofContext& pc = soltest::context();
  const System sys = systemWithSplits({5});
  const auto goals = annotated(mixedRows());
  struct Case {
    GoalRanking ranking;
    std::vector<AnnotatedGoal> expected;
  };
  // Both sides get the same context, system and goals, so this tests the dispatch and not the
  // orderings themselves. The checks after the loop address cases by position: 0 and 1, 3 and 4
  // must stay the pairs that differ only in their flag.
  const std::vector<Case> cases{
      {SmartRanking{false}, rankGoalsSmart(pc, false, sys, goals)},
      {SmartRanking{true}, rankGoalsSmart(pc, true, sys, goals)},
      {SmartDiffRanking{}, rankGoalsSmartDiff(pc, sys, goals)},
      {InjRanking{false}, rankGoalsInjective(pc, false, sys, goals)},
      {InjRanking{true}, rankGoalsInjective(pc, true, sys, goals)},
      {PlicoRanking{}, rankGoalsForProcesses(pc, sys, goals)},
      {PlicoPKCS11Ranking{}, rankGoalsForPkcs11Processes(pc, sys, goals)},
  };
  for (const auto& c : cases) {
    const Ranking r = rankGoals(pc, c.ranking, {}, sys, goals);
    EXPECT_EQ(labels(mixedRows(), r.ranked), labels(mixedRows(), c.expected))
        << prettyGoalRanking(c.ranking);
    EXPECT_FALSE(r.instruction);
  }
  // The flags reach the orderings: the two flag values order these goals differently.
  EXPECT_NE(labels(mixedRows(), cases[0].expected), labels(mixedRows(), cases[1].expected));
  EXPECT_NE(labels(mixedRows(), cases[3].expected), labels(mixedRows(), cases[4].expected));
}

TEST(UseHeuristic, RoundRobinAndFatalTexts) {
  const GoalRanking a = GoalNrRanking{}, b = SmartRanking{true}, c = InjRanking{false};
  const Heuristic h = roundRobinHeuristic({a, b, c});
  EXPECT_EQ(h.rankings, (std::vector<GoalRanking>{a, b, c}));
  EXPECT_EQ(useHeuristic(h, 0), a);
  // The depth wraps around the three rankings: 4 mod 3 is 1, giving `b`, and 5 mod 3 is 2, giving
  // `c`.
  EXPECT_EQ(useHeuristic(h, 4), b);
  EXPECT_EQ(useHeuristic(h, 5), c);
  EXPECT_EQ(fatalText([&] { useHeuristic(h, -1); }), "useHeuristic: negative proof depth -1");
  const Heuristic none = roundRobinHeuristic({});
  EXPECT_EQ(fatalText([&] { useHeuristic(none, 0); }), "useHeuristic: empty list of rankings");
  // With both faults present the empty list is reported, so that check has to come before the one
  // for a negative depth.
  EXPECT_EQ(fatalText([&] { useHeuristic(none, -1); }), "useHeuristic: empty list of rankings");
}

TEST(GoalExplanation, RuleAndUsefulnessSuffixes) {
  const NodeId i = ctest::node("p", 0);
  // The system's single node carries rule R, so goals at other nodes, or at none, get no rule
  // suffix.
  const System sys = systest::addNode(soltest::empty(), i, systest::protoInst("R", {}, {}));
  struct Case {
    Goal goal;
    int nr;
    Usefulness useful;
    std::string expected;
  };
  // The rule comes before the usefulness, and a useful goal adds no suffix: the chain goal stays
  // "nr. 12". The action goal is built directly to place it at node `i`.
  const std::vector<Case> cases{
      {premiseG(proto("St")), 7, LB, "nr. 7 (from rule R) (loop breaker)"},
      {chainG(0), 12, U, "nr. 12"},
      {ActionG{i, proto("Act")}, 3, PC, "nr. 3 (from rule R) (probably constructible)"},
      {knowsG(x, 4), 30, CD, "nr. 30 (currently deducible)"},
      {premiseG(proto("St"), 1), 8, U, "nr. 8"},
      {splitG(0), 123456789, LB, "nr. 123456789 (loop breaker)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(goalExplanation(sys, {c.goal, {utils::Integer(c.nr), c.useful}}), c.expected);
}

}  // namespace ranking_live_test
}  // namespace diduro
