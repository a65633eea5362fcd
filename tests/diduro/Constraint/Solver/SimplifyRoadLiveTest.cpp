// The simplification rules once, in the simplifier's order, on a system of the fixture theory's
// rules built by the solver's own steps, with the printed result pinned by a golden file
// (ORVEL_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/Solver/SimplifyRules.hpp"
#include "Diduro/Constraint/Solver/Substitution.hpp"
#include "tests/diduro/Constraint/Solver/SimplifyTestUtil.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"

namespace diduro::simptest {
namespace simplify_road_live_test {

template <class S>
auto runOne(S step, RedState& st) {
  auto cs = step(pc(), st);
  EXPECT_EQ(cs.size(), 1u);
  st = std::move(cs.at(0).second);
  return std::move(cs.at(0).first);
}

TEST(SimplifyRoadLive, OnePassOverTheFixtureTheory) {
  const auto& th = theory();
  const NodeId s1 = node("s1"), s2 = node("s2"), k1 = node("k1"), k2 = node("k2"), a = node("a"),
               c = node("c");
  Builder b;
  const LNTerm n1 = b.label(s1, th.rule("Send"))._rPrems.at(1).factTerms.at(0);
  const LNTerm n2 = b.label(s2, th.rule("Send"))._rPrems.at(1).factTerms.at(0);
  b.label(k1, th.rule("Key"));
  b.label(k2, th.rule("Key"));
  // Two keys into the first sender's key premise (DG2).
  b.edge(conc(k1, 0), prem(s1, 0));
  b.edge(conc(k2, 0), prem(s1, 0));
  // The senders' fresh values are one, so their Fresh nodes are identical instances (DG4).
  b.equate(n1, n2);
  // Two deductions of one message (N5↑).
  const LNTerm hn =
      term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {n1});
  b.run(insertAction(a, kuFact(hn)));
  b.run(insertAction(c, kuFact(hn)));
  b.insert("All n #i #j. Secret(n) @ #i & Secret(n) @ #j ==> #i = #j");
  // The pass begins by applying the store's substitution to the rest of the system.
  EXPECT_EQ(b.run(substSystem()), Unchanged);

  RedState st = b.state();
  EXPECT_EQ(runOne(enforceUniqueness(), st), (UniquenessChanges{Changed, Unchanged, Changed}));
  EXPECT_EQ(runOne(exploitEdgeProps(), st), Changed);
  EXPECT_EQ(runOne(decomposeFormulas(), st), Unchanged);
  EXPECT_EQ(runOne(saturateForallClauses(), st), Changed);
  EXPECT_EQ(runOne(orderFreshVariables(), st), Changed);
  runOne(orderDeducedMessages(), st);
  goldentest::expectGolden("simplify/one-pass-road.golden",
                           utils::render(prettySystem(st.sys)) + "\n");
}

}  // namespace simplify_road_live_test
}  // namespace diduro::simptest
