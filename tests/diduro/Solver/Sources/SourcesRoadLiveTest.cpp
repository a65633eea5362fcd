// A source built the way precomputation builds one, by solving its goal in an empty system, and
// applied to the premise it serves in a system of the small protocol. Case names and printed
// systems are pinned by a golden file (ORVEL_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Nodes.hpp"
#include "Diduro/Solver/Sources/Sources.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace sources_road_live_test {

TEST(SourcesRoadLive, KeySourceAppliedToTheReceiversKeyPremise) {
  const auto& th = solvertest::plainTheory();
  const auto& pc = th.context;
  std::string out;

  // The source of !Key(t) at premise 0 of a node that is not in the system.
  const Goal keyGoal = PremiseG{{NodeId("i", term::LSortNode, 0), PremIdx{0}},
                                solvertest::parseFact(th.sig, "!Key(t)")};
  const auto solved = runReduction(then(insertGoal(keyGoal, false), solveGoal(keyGoal)), pc,
                                   solvertest::initialSystem(), utils::FreshState(1));
  std::vector<SourceCase> cases;
  for (const auto& c : solved) cases.emplace_back(CaseNameParts{c.first.first}, c.first.second);
  const Source src{keyGoal, utils::Disj<SourceCase>{cases}};
  out += "== source of " + utils::render(prettyGoal(keyGoal)) + "\n";
  for (const auto& [parts, s] : cases)
    out += "-- case " + utils::show(parts) + "\n" + utils::render(prettySystem(s)) + "\n";

  // A receiver: its In premise is settled when it is labelled, its !Key premise stays a goal.
  const NodeId r("r", term::LSortNode, 1);
  const auto labelled = runReduction(labelNodeId(r, {th.rule("Recv")}), pc,
                                     solvertest::initialSystem(), utils::FreshState(20));
  ASSERT_EQ(labelled.size(), 1U);
  const System& recv = labelled[0].first.second;
  const LNFact keyPrem = nodeRule(r, recv)._rPrems.at(0);
  const Goal g = PremiseG{{r, PremIdx{0}}, keyPrem};
  ASSERT_NE(recv._sGoals.lookup(g), nullptr);

  const auto served = solveWithSourceAndReturn(pc, {src}, g);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->second, src);
  const auto applied = runReduction(served->first, pc, recv, labelled[0].second);
  ASSERT_EQ(applied.size(), cases.size());
  out += "== " + utils::render(prettyGoal(g)) + " from the source\n";
  for (const auto& c : applied) {
    const System& s = c.first.second;
    // The source's fresh key reaches the receiver: its premise, and so the goal, is substituted.
    const LNFact prem = nodeRule(r, s)._rPrems.at(0);
    EXPECT_NE(prem, keyPrem);
    const auto* solvedGoal = s._sGoals.lookup(PremiseG{{r, PremIdx{0}}, prem});
    ASSERT_NE(solvedGoal, nullptr);
    EXPECT_TRUE(solvedGoal->_gsSolved);
    // Every edge joins equal facts.
    for (const Edge& e : s._sEdges)
      EXPECT_EQ(nodeConcFact(e.eSrc, s), nodePremFact(e.eTgt, s)) << utils::render(prettySystem(s));
    out += "-- case " + utils::show(c.first.first) + "\n" +
           utils::render(prettySystem(c.first.second)) + "\n";
  }
  goldentest::expectGolden("sources/key-premise-road.golden", out);
}

}  // namespace sources_road_live_test
}  // namespace diduro
