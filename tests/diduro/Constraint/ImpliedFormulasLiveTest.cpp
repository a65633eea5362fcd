// Implied formulas and initial systems against a running Maude: matching modulo xor, and the
// secrecy lemma of the solver fixture with its uniqueness restriction over two sessions.
#include <gtest/gtest.h>

#include "Diduro/Constraint/ImpliedFormulas.hpp"
#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "term/Unify.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Doc.hpp"

namespace diduro::systest {
namespace implied_formulas_live_test {

using solvertest::parseFormula;
using solvertest::parseGuarded;

std::vector<std::string> printed(const std::vector<LNGuarded>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(utils::renderOneLine(prettyGuarded(f)));
  return out;
}

TEST(ImpliedFormulasLive, AGuardMatchingTwoWaysGivesTwoInstancesInMatcherOrder) {
  const auto& th = solvertest::xorTheory();
  const LNTerm a = term::pubTerm("a"), b = term::pubTerm("b");
  System s = emptySystem(SourceKind::RawSource, false);
  s = addNode(s, node("n", 1),
              protoInst("R", {}, {}, {fct("A", {term::fAppAC<LNTerm>(term::Xor, {a, b})})}));
  const auto got = printed(impliedFormulas(
      th.maude, s, parseGuarded(th.sig, "All x y #i. A(x ⊕ y) @ #i ==> B(x, y) @ #i")));
  const LNTerm x = msg("x", 1), y = msg("y", 2);
  const auto ms = term::solveMatchLNTerm(term::matchWith(term::fAppAC<LNTerm>(term::Xor, {a, b}),
                                                         term::fAppAC<LNTerm>(term::Xor, {x, y})),
                                         &th.maude);
  ASSERT_EQ(ms.size(), 2u);
  std::vector<std::string> expected;
  for (const auto& m : ms)
    expected.push_back(
        "B(" + utils::renderOneLine(term::prettyLNTerm(m.sMap.at(x.getLit().getVar()))) + ", " +
        utils::renderOneLine(term::prettyLNTerm(m.sMap.at(y.getLit().getVar()))) + ") @ #n.1");
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got, (std::vector<std::string>{"B('a', 'b') @ #n.1", "B('b', 'a') @ #n.1"}));
}

TEST(ImpliedFormulasLive, SecrecyLemmaAndUniqueSecretsOverTwoSessions) {
  const auto& th = solvertest::plainTheory();
  const LNGuarded unique =
      parseGuarded(th.sig, "All n #i #j. Secret(n) @ #i & Secret(n) @ #j ==> #i = #j");
  const LNGuarded begins = parseGuarded(th.sig, "Ex #i. Begin() @ #i");
  const System init = formulaToSystem(
      {unique, begins}, SourceKind::RefinedSource, SystemTraceQuantifier::ExistsNoTrace, false,
      parseFormula(th.sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)"));
  EXPECT_EQ(printed({init._sFormulas->begin(), init._sFormulas->end()}),
            (std::vector<std::string>{
                "(∃ n #i. (Secret(n) @ #i) ∧ ∃ #j. (K(n) @ #j)) ∧ (∃ #i. (Begin() @ #i))"}));
  EXPECT_EQ(*init._sLemmas, FormulaSet{unique});
  EXPECT_EQ(init._sSourceKind, SourceKind::RefinedSource);

  // Two sessions of Send, each under a node of its own, drawn as the solver draws them.
  utils::FreshState supply(0);
  System s = init;
  std::vector<NodeId> nodes;
  for (int k = 0; k < 2; ++k) {
    const NodeId v = term::freshLVar(supply, "vr", term::LSortNode);
    s = addNode(s, v, someRuleACInst(th.rule("Send"), supply).first);
    nodes.push_back(v);
  }
  ASSERT_EQ(s._sNodes.size(), 2u);
  const auto misses = th.maude.process().stats().misses;
  const auto got = printed(impliedFormulas(th.maude, s, unique));
  // Each session's secret equals only itself: the two diagonal pairs, in node order (the first
  // session's variables took the indices 1 and 2).
  ASSERT_EQ(nodes, (std::vector<NodeId>{node("vr", 0), node("vr", 3)}));
  EXPECT_EQ(got, (std::vector<std::string>{"#vr = #vr", "#vr.3 = #vr.3"}));
  // Once the two secrets are made equal, every pair matches, the first action's pairs first.
  auto secretOf = [&](const NodeId& v) { return nodeRule(v, s)._rActs.at(0).factTerms.at(0); };
  term::LNSubst same;
  same.sMap.emplace(*term::getVar(secretOf(nodes[1])), secretOf(nodes[0]));
  EXPECT_EQ(printed(impliedFormulas(th.maude, term::Apply<System>::apply(same, s), unique)),
            (std::vector<std::string>{"#vr = #vr", "#vr = #vr.3", "#vr.3 = #vr", "#vr.3 = #vr.3"}));
  // Nothing of this needs the theory: no query reached Maude.
  EXPECT_EQ(th.maude.process().stats().misses, misses);
}

}  // namespace implied_formulas_live_test
}  // namespace diduro::systest
