// Edges between instances of the fixture theory's rules, solved against its running Maude and
// printed as the proof output shows the systems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro::soltest {
namespace edges_road_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;
using systest::fct;
using systest::msg;
using term::LNTerm;

// The printed graph and equations of each case; the other sections are empty here.
std::vector<std::string> printed(const std::vector<ExecCase>& cs) {
  std::vector<std::string> out;
  for (const auto& [s, _] : cs) {
    const std::string t = utils::render(prettySystem(s));
    // Both searches must hit: a missing "equations:" would give npos and make the second substr
    // throw, while a missing "lemmas:" would let the slice run on to the end of the text.
    const auto eqs = t.find("equations:"), lemmas = t.find("\nlemmas:");
    // Sections are separated by a blank line. Cutting at "\nformulas:" leaves only one of the two
    // newlines after "last: none", so the added "\n" restores the blank line that the expected
    // texts have before "equations:".
    out.push_back(t.substr(0, t.find("\nformulas:")) + "\n" + t.substr(eqs, lemmas - eqs));
  }
  return out;
}

TEST(EdgesRoadLive, KeyInstanceFeedsTheSendersKeyPremise) {
  const auto& th = solvertest::plainTheory();
  utils::FreshState supply(0);
  // One supply numbers both instances, so their variables stay apart: Key's prints as ~k, Send's
  // as k.1 and ~n.2. Instantiating Send first would change the numbers in the expected text.
  const RuleACInst key = someRuleACInst(th.rule("Key"), supply).first;
  const RuleACInst send = someRuleACInst(th.rule("Send"), supply).first;
  const NodeId k = node("vr", 10), s = node("vr", 11);
  System sys = emptySystem(SourceKind::RefinedSource, false);
  sys = systest::addNode(sys, k, key);
  sys = systest::addNode(sys, s, send);
  // Guards the _rConcs[0] access below.
  ASSERT_EQ(key._rConcs.size(), 1u);
  // Inserting the edge equates !Key(~k) with !Key(k.1). The answer goes into the equation store
  // only; no substitution step runs here, so the Send node still prints k.1 while the store shows
  // k.1 <~ ~k.
  const auto cases =
      execReduction(insertEdges({{conc(k, 0), key._rConcs[0], send._rPrems[0], prem(s, 0)}}),
                    th.context, sys, supply);
  ASSERT_EQ(cases.size(), 1u);
  EXPECT_EQ(printed(cases), std::vector<std::string>{R"(nodes:
  #vr.10: instance (modulo AC) Key:
             [ Fr(~k) ] --> [ !Key(~k) ]
  #vr.11: instance (modulo AC) Send:
             [ !Key(k.1), Fr(~n.2) ]
            --[ Secret(~n.2) ]->
             [ Out(senc(<~n.2, h(~n.2)>, k.1)), St(~n.2) ]
actions:
edges: (#vr.10, 0) >--> (#vr.11, 0)
less:
unsolved constraints:
last: none

equations:
  subst: k.1 <~ ~k
  conj:
)"});
}

TEST(EdgesRoadLive, XorConclusionMeetsXorPremiseInSeveralCases) {
  const auto& th = solvertest::xorTheory();
  const LNTerm x = msg("x", 1), y = msg("y", 2), z = msg("z", 3), a = term::pubTerm("a");
  const auto xr = [](std::vector<LNTerm> ts) {
    return term::fAppAC<LNTerm>(term::Xor, std::move(ts));
  };
  // The edge poses x⊕y = 'a'⊕z, where the constant can fall to either side's variables.
  const LNFact out = fct("X", {xr({x, y})}), in = fct("X", {xr({a, z})});
  const NodeId i = node("i", 4), j = node("j", 5);
  System sys = emptySystem(SourceKind::RefinedSource, false);
  sys = systest::addNode(sys, i, systest::protoInst("Make", {}, {out}));
  sys = systest::addNode(sys, j, systest::protoInst("Use", {in}, {}));
  // The supply starts at 10, above the indices 1 to 5 used for terms and nodes, so variables
  // introduced by unification cannot clash with them.
  const auto cases = execReduction(insertEdges({{conc(i, 0), out, in, prem(j, 0)}}), th.context,
                                   sys, utils::FreshState(10));
  // Every case holds the edge; the unifiers come in the order the store splits them.
  const std::string graph = R"(nodes:
  #i.4: instance (modulo AC) Make:
           [ ] --> [ X(x.1⊕y.2) ]
  #j.5: instance (modulo AC) Use:
           [ X('a'⊕z.3) ] --> [ ]
actions:
edges: (#i.4, 0) >--> (#j.5, 0)
less:
unsolved constraints:
last: none

equations:
  subst:
)";
  // Each row makes the two facts equal. In the third, x⊕y becomes x.10⊕'a'⊕x.11 and 'a'⊕z becomes
  // 'a'⊕x.10⊕x.11, the same up to reordering.
  const std::vector<std::string> substs = {
      "    x.1 <~ 'a'\n    y.2 <~ y.10\n    z.3 <~ y.10\n",
      "    x.1 <~ x.10\n    y.2 <~ 'a'\n    z.3 <~ x.10\n",
      "    x.1 <~ x.10\n    y.2 <~ 'a'⊕x.11\n    z.3 <~ x.10⊕x.11\n",
      "    x.1 <~ 'a'⊕x.10\n    y.2 <~ y.11\n    z.3 <~ x.10⊕y.11\n",
  };
  std::vector<std::string> want;
  // The nodes keep their original terms in each case, so one graph text serves as prefix and only
  // the substitution differs.
  for (const auto& s : substs) want.push_back(graph + s + "  conj:\n");
  EXPECT_EQ(printed(cases), want);
}

}  // namespace edges_road_live_test
}  // namespace diduro::soltest
