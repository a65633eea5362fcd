// Contradictions of systems that the solver's own steps build from the fixture theory, under its
// running Maude: the reason a proof would record for each.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "Diduro/Solver/Reduction/Nodes.hpp"
#include "Diduro/Solver/Reduction/Substitution.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace contradictions_road_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;

const solvertest::SolverTheory& theory() {
  return solvertest::plainTheory();
}

// The single case the step leaves.
template <class S>
System runStep(S&& step, const System& s, utils::FreshState& fresh) {
  auto cs = execReduction(std::forward<S>(step), theory().context, s, fresh);
  if (cs.size() != 1) {
    ADD_FAILURE() << "expected one case, got " << cs.size();
    return s;
  }
  fresh = cs[0].second;
  return std::move(cs[0].first);
}

const RuleAC& intruderRule(std::string_view name) {
  for (const RuleAC& r : theory().intruder)
    if (showRuleCaseName(r) == name) return r;
  utils::fatal("fixture has no intruder rule " + std::string(name));
}

std::string shown(const System& s) {
  return utils::show(contradictions(theory().context, s));
}

// Key at k, Send at s: Key's !Key conclusion feeds Send's first premise.
System keyAndSend(const NodeId& k, const NodeId& s, utils::FreshState& fresh) {
  System sys = emptySystem(SourceKind::RefinedSource, false);
  sys =
      runStep(seq(labelNodeId(k, {theory().rule("Key")}), labelNodeId(s, {theory().rule("Send")})),
              sys, fresh);
  return sys;
}

TEST(ContradictionsRoadLive, OrderingAtomClosingACycleThroughAnEdge) {
  utils::FreshState fresh(0);
  const NodeId k = node("k", 100), s = node("s", 101);
  System sys = keyAndSend(k, s, fresh);
  const LNFact out = nodeRule(k, sys)._rConcs.at(0), in = nodeRule(s, sys)._rPrems.at(0);
  sys = runStep(insertEdges({{conc(k, 0), out, in, prem(s, 0)}}), sys, fresh);
  EXPECT_EQ(shown(sys), "[]");
  sys = runStep(insertLess(LessAtom{s, k, Reason::Formula}), sys, fresh);
  EXPECT_EQ(firstContradiction(theory().context, sys), Contradiction(Cyclic{}));
  EXPECT_EQ(shown(sys), "[Cyclic]");
}

TEST(ContradictionsRoadLive, FalseFormula) {
  utils::FreshState fresh(0);
  const System sys =
      runStep(insertFormula(gfalse()), emptySystem(SourceKind::RefinedSource, false), fresh);
  EXPECT_EQ(shown(sys), "[FormulasFalse]");
}

TEST(ContradictionsRoadLive, LabelledNodeAfterTheLastNode) {
  utils::FreshState fresh(0);
  const NodeId k = node("k", 100), s = node("s", 101);
  System sys = keyAndSend(k, s, fresh);
  sys = runStep(seq(insertLastNode(k), insertLess(LessAtom{k, s, Reason::Formula})), sys, fresh);
  EXPECT_EQ(shown(sys), "[NodeAfterLast (#k.100,#s.101)]");
  EXPECT_EQ(utils::render(prettyContradiction(*firstContradiction(theory().context, sys))),
            "node #s.101 after last node #k.100");
}

// The intruder constructs sdec(x, k); an equation then makes x an encryption under k, and once
// the store's substitution reaches the node its term can be reduced.
TEST(ContradictionsRoadLive, EquationMakesANodeTermNonNormal) {
  utils::FreshState fresh(0);
  const NodeId d = node("d", 100);
  System sys =
      runStep(labelNodeId(d, {intruderRule("c_sdec")}), solvertest::initialSystem(), fresh);
  const term::LNTerm dec = nodeRule(d, sys)._rConcs.at(0).factTerms.at(0);
  ASSERT_EQ(dec.arity(), 2U);
  const term::LNTerm x = dec.args()[0], k = dec.args()[1];
  EXPECT_EQ(shown(sys), "[]");
  const term::LNTerm m = term::varTerm(term::LVar("m", term::LSortMsg, 50));
  const term::LNTerm enc =
      term::fAppNoEq<term::LNTerm>(term::NoEq{"senc", 2, term::Public, term::Constructor}, {m, k});
  sys = runStep(solveTermEqs(SplitStrategy::SplitNow, {{x, enc}}), sys, fresh);
  // Still the unsubstituted node: nothing to reduce yet.
  EXPECT_EQ(shown(sys), "[]");
  sys = runStep(substSystem(), sys, fresh);
  EXPECT_EQ(nodeRule(d, sys)._rConcs.at(0).factTerms.at(0).args()[0], enc);
  EXPECT_EQ(firstContradiction(theory().context, sys), Contradiction(NonNormalTerms{}));
  EXPECT_EQ(shown(sys), "[NonNormalTerms]");
}

// A KD premise of a pair learnt from the sender's output: the chain decrypts the output to
// <~n, h(~n)>, where it may end; a chain grown one step further starts at ~n or h(~n), from which
// no destruction leads to a pair.
TEST(ContradictionsRoadLive, ChainFromADecomposedOutputToAPair) {
  const NodeId p = node("p", 100);
  utils::FreshState fresh(0);
  const System sys =
      runStep(labelNodeId(p, {intruderRule("d_fst_0")}), solvertest::initialSystem(), fresh);
  const Goal premGoal = PremiseG{prem(p, 0), nodeRule(p, sys)._rPrems.at(0)};
  ASSERT_NE(sys._sGoals.lookup(premGoal), nullptr);

  using Named = std::pair<std::string, ExecCase>;
  // The goal solved, then the store's substitution applied to each case, as the simplifier's
  // next pass begins.
  auto solve = [](const ExecCase& at, const Goal& g) {
    std::vector<Named> out;
    for (const auto& c : runReduction(solveGoal(g), theory().context, at.first, at.second)) {
      auto subst = execReduction(substSystem(), theory().context, c.first.second, c.second);
      if (subst.size() != 1) ADD_FAILURE() << "substitution left " << subst.size() << " cases";
      for (auto& sc : subst) out.emplace_back(c.first.first, std::move(sc));
    }
    return out;
  };
  auto pick = [](const std::vector<Named>& cs, const std::string& name) {
    for (const auto& c : cs)
      if (c.first == name) return c.second;
    ADD_FAILURE() << "no case " << name;
    return cs.at(0).second;
  };
  auto chainInto = [&](const System& s) -> std::optional<ChainG> {
    for (const auto& [g, st] : s._sGoals)
      if (const auto* c = std::get_if<ChainG>(&g); c && !st._gsSolved && c->prem == prem(p, 0))
        return *c;
    return std::nullopt;
  };
  auto nextChain = [&](const ExecCase& at) -> Goal {
    const auto c = chainInto(at.first);
    if (!c) ADD_FAILURE() << "no open chain into #p";
    return c ? Goal(*c) : Goal(SplitG{SplitId{utils::Integer(99)}});
  };

  ExecCase at = pick(solve({sys, fresh}, premGoal), "Send");
  at = pick(solve(at, nextChain(at)), "d_sdec_0");
  // Each case: its name, where an open chain into p starts, the contradictions.
  std::vector<std::string> rows;
  for (const auto& [name, c] : solve(at, nextChain(at))) {
    const auto chain = chainInto(c.first);
    rows.push_back(name + " " +
                   (chain ? utils::render(prettyLNFact(nodeConcFact(chain->conc, c.first))) : "-") +
                   " " + shown(c.first));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"pair - []", "d_fst_0 !KD(~n.6) [ImpossibleChain]",
                                            "d_snd_0 !KD(h(~n.6)) [ImpossibleChain]"}));
}

}  // namespace contradictions_road_live_test
}  // namespace diduro
