// Contradictions of systems that the solver's own steps build from the fixture theory, under its
// running Maude: the reason a proof would record for each.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Solver/Bookkeeping.hpp"
#include "Diduro/Constraint/Solver/Contradictions.hpp"
#include "Diduro/Constraint/Solver/Equations.hpp"
#include "Diduro/Constraint/Solver/Formulas.hpp"
#include "Diduro/Constraint/Solver/Nodes.hpp"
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
  // Each resulting case pairs a system with the supply of fresh variables as it stood after the
  // step.
  auto cs = execReduction(std::forward<S>(step), theory().context, s, fresh);
  if (cs.size() != 1) {
    // This records a failure without leaving the test, so the unchanged system is returned and an
    // empty case list is never indexed.
    ADD_FAILURE() << "expected one case, got " << cs.size();
    return s;
  }
  // The caller's supply moves on with the case, so a later step does not draw the same variables
  // again.
  fresh = cs[0].second;
  return std::move(cs[0].first);
}

std::string shown(const System& s) {
  return utils::show(contradictions(theory().context, s));
}

// Key at k, Send at s: Key's !Key conclusion feeds Send's first premise.
System keyAndSend(const NodeId& k, const NodeId& s, utils::FreshState& fresh) {
  // Each node is offered a single rule, so labelling leaves one case, as runStep requires.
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
  // The facts are read back from the labelled nodes because the edge must join the instances
  // actually in the system.
  const LNFact out = nodeRule(k, sys)._rConcs.at(0), in = nodeRule(s, sys)._rPrems.at(0);
  sys = runStep(insertEdges({{conc(k, 0), out, in, prem(s, 0)}}), sys, fresh);
  EXPECT_EQ(shown(sys), "[]");
  // The edge already puts k before s, so this atom, s before k, closes the cycle.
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
  // No edge is added: the ordering atom alone places s after k, the last node.
  sys = runStep(seq(insertLastNode(k), insertLess(LessAtom{k, s, Reason::Formula})), sys, fresh);
  EXPECT_EQ(shown(sys), "[NodeAfterLast (#k.100,#s.101)]");
  // The contradiction lists the last node first, while the message starts with the node that comes
  // after it.
  EXPECT_EQ(utils::render(prettyContradiction(*firstContradiction(theory().context, sys))),
            "node #s.101 after last node #k.100");
}

}  // namespace contradictions_road_live_test
}  // namespace diduro
