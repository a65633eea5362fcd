// The simplification rules once, in the simplifier's order, on a system of the fixture theory's
// rules built by the solver's own steps; and the secrecy lemma taken four goal solutions deep,
// every case simplified. Printed results are pinned by golden files (ORVEL_UPDATE_GOLDEN=1
// rewrites them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Reduction/Substitution.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "Diduro/Solver/Simplify/SimplifyRules.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "tests/diduro/Solver/Simplify/SimplifyTestUtil.hpp"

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

// Per depth: the cases that solving the first open goal and simplifying left, and how many of
// them `contradictions` closes. Closed cases and cases without an open goal go no deeper.
struct Depth {
  int cases = 0, closed = 0;
  friend bool operator==(const Depth&, const Depth&) = default;
};
void PrintTo(const Depth& d, std::ostream* os) {
  *os << "{" << d.cases << ", " << d.closed << "}";
}

std::vector<RedState> simplified(RedState st) {
  std::vector<RedState> out;
  for (auto& [u, s] : simplifySystem()(pc(), std::move(st))) out.push_back(std::move(s));
  return out;
}

TEST(SimplifyRoadLive, SecrecyLemmaFourGoalSolutionsDeep) {
  const LNFormula lemma =
      solvertest::parseFormula(theory().sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)");
  const System init = formulaToSystem({}, SourceKind::RefinedSource,
                                      SystemTraceQuantifier::ExistsNoTrace, false, lemma);
  std::vector<RedState> level = simplified(RedState{init, utils::FreshState(0)});
  ASSERT_EQ(level.size(), 1U);
  std::vector<Depth> depths;
  std::string golden;
  for (int d = 1; d <= 4; ++d) {
    Depth row;
    std::vector<RedState> next;
    for (const RedState& st : level) {
      const auto open = openGoals(st.sys);
      if (open.empty()) continue;
      for (auto& [u, solved] : solveGoal(open.front().first)(pc(), st))
        for (RedState& c : simplified(std::move(solved))) {
          ++row.cases;
          if (!contradictions(pc(), c.sys).empty()) {
            ++row.closed;
            continue;
          }
          next.push_back(std::move(c));
        }
    }
    depths.push_back(row);
    level = std::move(next);
  }
  ASSERT_FALSE(level.empty());
  EXPECT_EQ(depths, (std::vector<Depth>{{1, 0}, {1, 0}, {2, 1}, {1, 0}}));
  goldentest::expectGolden("simplify/secrecy-depth-four.golden",
                           utils::render(prettySystem(level.front().sys)) + "\n");
}

// Every case of the secrecy lemma's walk, `depth` goal solutions deep, printed as simplified.
std::string walkPrinted(int depth) {
  const LNFormula lemma =
      solvertest::parseFormula(theory().sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)");
  const System init = formulaToSystem({}, SourceKind::RefinedSource,
                                      SystemTraceQuantifier::ExistsNoTrace, false, lemma);
  std::vector<RedState> level = simplified(RedState{init, utils::FreshState(0)});
  std::string out;
  for (int d = 1; d <= depth; ++d) {
    std::vector<RedState> next;
    for (const RedState& st : level) {
      const auto open = openGoals(st.sys);
      if (open.empty()) continue;
      for (auto& [u, solved] : solveGoal(open.front().first)(pc(), st))
        for (RedState& c : simplified(std::move(solved))) {
          out += utils::render(prettySystem(c.sys)) + "\n----\n";
          if (contradictions(pc(), c.sys).empty()) next.push_back(std::move(c));
        }
    }
    level = std::move(next);
  }
  return out;
}

// A rule whose inputs are those it left unchanged before is not run again, nor the substitution
// on a case it left clean: neither may change a case.
TEST(SimplifyRoadLive, SkippingRulesOnUnchangedInputsChangesNoCase) {
  struct Restore {
    ~Restore() { simplify_detail::setSkipUnchanged(true); }
  } restore;
  const std::string skipping = walkPrinted(6);
  simplify_detail::setSkipUnchanged(false);
  const std::string full = walkPrinted(6);
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(skipping, full);
}

}  // namespace simplify_road_live_test
}  // namespace diduro::simptest
