// The road of a secrecy proof over the small protocol: the actions Secret(~n)@i and KU(~n)@j as
// the lemma leaves them, their open goals, then solving Secret, KU(~n), the KD premise of its
// "coerce" case and the chain from the learning node. Case names and printed systems are pinned
// by a golden file (ORVEL_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Reduction/Actions.hpp"
#include "tests/SourceRoot.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace goals_road_live_test {

std::string goldenPath() {
  return std::string(orvel::testing::sourceRoot()) + "/tests/fixtures/goals/secrecy-road.golden";
}

struct Road {
  const solvertest::SolverTheory& th = solvertest::plainTheory();
  std::string out;

  // Solves g in s, writes every case, and returns the case of the given name.
  RunCase<std::string> step(const RunCase<std::string>& at, const Goal& g,
                            const std::string& pick) {
    out += "== solve( " + utils::render(prettyGoal(g)) + " )\n";
    auto cs = runReduction(solveGoal(g), th.context, at.first.second, at.second);
    std::optional<RunCase<std::string>> chosen;
    for (auto& c : cs) {
      out += "-- case " + c.first.first + "\n" + utils::render(prettySystem(c.first.second)) + "\n";
      if (!chosen && c.first.first == pick) chosen = c;
    }
    if (!chosen) {
      if (!pick.empty()) ADD_FAILURE() << "no case " << pick;
      return at;
    }
    return *chosen;
  }
};

TEST(GoalsRoadLive, SecrecyRoad) {
  Road r;
  const auto& sig = r.th.sig;
  const NodeId i("i", term::LSortNode, 1), j("j", term::LSortNode, 2);
  const LNFact secret = solvertest::parseFact(sig, "Secret(~n)");
  const LNFact know = solvertest::parseFact(sig, "KU(~n)");
  auto start = runReduction(then(insertAction(i, secret), insertAction(j, know)), r.th.context,
                            solvertest::initialSystem(), utils::FreshState(3));
  ASSERT_EQ(start.size(), 1U);
  RunCase<std::string> at{{"", start[0].first.second}, start[0].second};

  std::vector<Goal> open;
  for (const auto& [g, _] : openGoals(at.first.second)) open.push_back(g);
  ASSERT_EQ(open, (std::vector<Goal>{ActionG{i, secret}, ActionG{j, know}}));

  at = r.step(at, ActionG{i, secret}, "Send");
  at = r.step(at, ActionG{j, know}, "coerce");
  const Goal kd = PremiseG{{j, PremIdx{0}}, kdFact(know.factTerms[0])};
  at = r.step(at, kd, "Send");
  std::optional<Goal> chain;
  for (const auto& [g, st] : at.first.second._sGoals)
    if (isChainGoal(g) && !st._gsSolved) chain = g;
  ASSERT_TRUE(chain.has_value());
  EXPECT_EQ(std::get<ChainG>(*chain).conc.first.name, "vl");
  (void)r.step(at, *chain, "");

  if (std::getenv("ORVEL_UPDATE_GOLDEN")) {
    std::ofstream(goldenPath(), std::ios::binary) << r.out;
    GTEST_SKIP() << "golden file written";
  }
  std::ifstream in(goldenPath(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(r.out, ss.str());
}

}  // namespace goals_road_live_test
}  // namespace diduro
