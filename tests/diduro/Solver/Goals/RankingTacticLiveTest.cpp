// The tactic ranking with hand-built tactics whose filters are closures: prio and deprio groups,
// the quit flag, the lookup's fatal texts and the log. Live because a proof context holds a
// running Maude.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Diduro/Solver/Goals/Ranking.hpp"
#include "Diduro/Solver/Goals/RankingTactic.hpp"
#include "tests/diduro/Solver/Goals/RankingTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "utils/Fatal.hpp"
#include "utils/Warn.hpp"

namespace diduro {
namespace ranking_tactic_live_test {

using namespace ranktest;  // NOLINT(google-build-using-namespace)

// The three goals share one node and one term and differ only in the fact name, so the comparisons
// in the filters and in the expected lists all rest on that name.
const Goal g1 = actionG(proto("A"));
const Goal g2 = actionG(proto("B"));
const Goal g3 = actionG(proto("C"));

// g1, g2, g3 with the creation numbers 1, 2, 3, handed over in reverse so that the presort by
// number matters.
std::vector<AnnotatedGoal> goals() {
  // The second component of each entry is the creation number with the usefulness; the usefulness
  // is the same throughout, so it cannot influence an order.
  return {{g3, {utils::Integer(3), U}}, {g2, {utils::Integer(2), U}}, {g1, {utils::Integer(1), U}}};
}

// The goal is captured by value because the closure is stored in a tactic and outlives the
// argument. Only the goal is compared; number and usefulness are ignored.
GoalPredicate is(const Goal& g) {
  return [g](const AnnotatedGoal& a, const ProofContext&, const System&) { return a.first == g; };
}
// A block holding just this test exists but matches nothing, which the quit flag has to treat like
// having no block at all.
const GoalPredicate never = [](const AnnotatedGoal&, const ProofContext&, const System&) {
  return false;
};
// As the order of a block it receives that block's group, not the whole goal list.
const GoalListRanking reversed = [](const std::vector<AnnotatedGoal>& gs) {
  return std::vector<AnnotatedGoal>(gs.rbegin(), gs.rend());
};

// Without an order the group stays in presort order. A goal belongs to the block as soon as one of
// the tests accepts it.
Prio prio(std::vector<GoalPredicate> tests, std::optional<GoalListRanking> order = std::nullopt) {
  return Prio{std::move(order), "", std::move(tests), {}};
}
Deprio deprio(std::vector<GoalPredicate> tests,
              std::optional<GoalListRanking> order = std::nullopt) {
  return Deprio{std::move(order), "", std::move(tests), {}};
}

// The presort is by goal number, so the reversed input 3, 2, 1 becomes g1, g2, g3 before any block
// is looked at.
Tactic tactic(std::string name, std::vector<Prio> prios, std::vector<Deprio> deprios = {}) {
  return Tactic{std::move(name), GoalNrRanking{}, std::move(prios), std::move(deprios)};
}

// Ranks through the dispatcher; the log goes to the captured standard error.
Ranking rank(const Tactic& t, bool quit, std::vector<Tactic> theory = {}) {
  // An empty theory is replaced by one where t stands second, so the lookup has to pass over
  // another name first. The case of a theory without tactics therefore cannot go through this
  // helper and calls rankGoalsWithTactic directly.
  if (theory.empty()) theory = {tactic("other", {}), t};
  ::testing::internal::CaptureStderr();
  Ranking r = rankGoals(soltest::context(), InternalTacticRanking{quit, utils::Shared<Tactic>(t)},
                        theory, soltest::empty(), goals());
  ::testing::internal::GetCapturedStderr();
  return r;
}

// Drops number and usefulness, so a comparison covers the order of the goals and their
// repetitions, nothing else.
std::vector<Goal> goalsOf(const Ranking& r) {
  std::vector<Goal> out;
  for (const auto& a : r.ranked) out.push_back(a.first);
  return out;
}

// Only a FatalError is turned into text; other exceptions reach the test framework. The fallback
// text makes a missing error show up as a plain string mismatch.
std::string fatalText(const std::function<void()>& f) {
  try {
    f();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(TacticRanking, PrioAndDeprioGroupsTable) {
  struct Case {
    std::string name;
    Tactic tactic;
    std::vector<Goal> ranked;
  };
  // The ranking is the prio groups, then the goals no block took, then the deprio groups. In the
  // third row g2 goes to the second prio and g1 to the third, so the last prio is left with g3
  // although it also tests for g2. In the last row the prio yields g2, the middle is g3, and the
  // deprio group g1, g2 is reversed: four entries come from three goals.
  const std::vector<Case> cases{
      {"no blocks: the presort", tactic("t", {}), {g1, g2, g3}},
      {"first prio takes g3, second g1",
       tactic("t", {prio({is(g3)}), prio({is(g1)})}),
       {g3, g1, g2}},
      {"of two matching prios the first wins",
       tactic("t", {prio({never}), prio({is(g2)}), prio({is(g1)}), prio({is(g2), is(g3)})}),
       {g2, g1, g3}},
      {"a prio keeps presort order", tactic("t", {prio({is(g3), is(g1)})}), {g1, g3, g2}},
      {"its ordering function reorders the group in its place",
       tactic("t", {prio({is(g2)}), prio({is(g3), is(g1)}, reversed)}),
       {g2, g3, g1}},
      {"deprios go last, in block order",
       tactic("t", {}, {deprio({is(g1)}), deprio({is(g2)})}),
       {g3, g1, g2}},
      {"a goal of a prio and a deprio stays in both parts",
       tactic("t", {prio({is(g2)})}, {deprio({is(g2), is(g1)}, reversed)}),
       {g2, g3, g2, g1}},
  };
  for (const auto& c : cases) EXPECT_EQ(goalsOf(rank(c.tactic, false)), c.ranked) << c.name;
}

TEST(TacticRanking, QuitFlagAsksForSorryWhenNoBlockMatched) {
  struct Case {
    std::string name;
    Tactic tactic;
    bool quit;
    bool sorry;
  };
  // An instruction needs both the flag and the absence of any match; a match in a deprio is enough
  // to suppress it.
  const std::vector<Case> cases{
      {"no blocks, flag set", tactic("t", {}), true, true},
      {"no blocks, flag off", tactic("t", {}), false, false},
      {"blocks that match nothing, goals left in the middle",
       tactic("t", {prio({never})}, {deprio({never})}), true, true},
      {"a prio matched", tactic("t", {prio({is(g1)})}), true, false},
      {"only a deprio matched", tactic("t", {}, {deprio({is(g3)})}), true, false},
  };
  for (const auto& c : cases) {
    const Ranking r = rank(c.tactic, c.quit);
    EXPECT_EQ(r.instruction.has_value(), c.sorry) << c.name;
    // The goals are still returned in full when the instruction is set.
    EXPECT_EQ(r.ranked.size(), 3u) << c.name;
  }
}

// A block's tests stop at the first that accepts a goal, and a goal matched by a prio is not
// offered to later prios.
TEST(TacticRanking, TestsStopAtTheFirstMatch) {
  int later = 0;
  // Counts by reference and rejects each goal, so a goal that reaches it always goes on to the
  // next test or block.
  const GoalPredicate counting = [&later](const AnnotatedGoal&, const ProofContext&,
                                          const System&) {
    ++later;
    return false;
  };
  // g1 is accepted by the first test and must never reach the counter: offering it to the second
  // test or to the second prio would already give 5 instead of 4.
  rank(tactic("t", {prio({is(g1), counting}), prio({counting})}), false);
  // g2 and g3 each go through both tests of the first prio and the one of the second.
  EXPECT_EQ(later, 4);
}

TEST(TacticRanking, SelectionIsByExactName) {
  // Only this tactic puts g3 first. A lookup that ignored case, took the last T, or used the
  // blocks of the tactic passed in instead of the theory's would each give g1, g2, g3.
  const Tactic wanted = tactic("T", {prio({is(g3)})});
  const Ranking r = rank(tactic("T", {}), false, {tactic("t", {}), wanted, tactic("T", {})});
  EXPECT_EQ(goalsOf(r), (std::vector<Goal>{g3, g1, g2})) << "the first tactic named T";
}

TEST(TacticRanking, FatalTexts) {
  // An empty theory has its own text, which does not mention the name asked for.
  EXPECT_EQ(fatalText([] {
              rankGoalsWithTactic(false, tactic("d", {}), {}, soltest::context(), soltest::empty(),
                                  goals());
            }),
            "No tactic has been written in the theory file");
  // The available names are listed from last to first, joined by commas without spaces inside one
  // pair of quotes.
  EXPECT_EQ(fatalText([] {
              rankGoalsWithTactic(false, tactic("d", {}),
                                  {tactic("a", {}), tactic("b", {}), tactic("c", {})},
                                  soltest::context(), soltest::empty(), goals());
            }),
            "The tactic specified ( \"d\" ) is not written in the theory file, please chose among "
            "the following: \"c,b,a\"");
}

// Behind the debug switch: off, a call writes nothing.
TEST(TacticRanking, LogShowsPresortAndRankedIndices) {
  const Tactic t = tactic("t", {prio({is(g3)})});
  ::testing::internal::CaptureStderr();
  rankGoalsWithTactic(false, t, {t}, soltest::context(), soltest::empty(), goals());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  utils::setDebugTexts(true);
  // Turns the switch off again when the test is left, by whichever way, so that later tests do not
  // write the log.
  struct Off {
    ~Off() { utils::setDebugTexts(false); }
  } off;
  ::testing::internal::CaptureStderr();
  rankGoalsWithTactic(false, t, {t}, soltest::context(), soltest::empty(), goals());
  // The input part numbers the goals by their presort position, and the output part lists those
  // positions in ranked order: g3 has index 2 and comes first, then 0 and 1.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            ">>>>>>>>>>>>>>>>>>>>>>>> START INPUT\n"
            "0: A(x) @ #a\n1: B(x) @ #a\n2: C(x) @ #a\n"
            "\n>>>>>>>>>>>>>>>>>>>>>>>> START OUTPUT\n"
            "2\n0\n1\n"
            "\n>>>>>>>>>>>>>>>>>>>>>>>> END Tactic call\n"
            "\n");

  // A goal that an ordering function brings in from outside is logged as -1.
  const Goal foreign = actionG(proto("D"));
  // Puts the outside goal in front of the group it is given, so the ranking holds a goal that has
  // no presort position.
  const GoalListRanking addForeign = [&](const std::vector<AnnotatedGoal>& gs) {
    std::vector<AnnotatedGoal> out{{foreign, {utils::Integer(9), U}}};
    out.insert(out.end(), gs.begin(), gs.end());
    return out;
  };
  const Tactic u = tactic("u", {prio({is(g2)}, addForeign)});
  ::testing::internal::CaptureStderr();
  rankGoalsWithTactic(false, u, {u}, soltest::context(), soltest::empty(), goals());
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The group of g2 becomes the foreign goal and g2, logged as -1 and 1; the unmatched g1 and g3
  // follow as 0 and 2.
  EXPECT_NE(log.find("START OUTPUT\n-1\n1\n0\n2\n\n"), std::string::npos) << log;
}

}  // namespace ranking_tactic_live_test
}  // namespace diduro
