// The simplification rules once, in the simplifier's order, on a system of the fixture theory's
// rules built by the solver's own steps, with the printed result pinned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/Solver/SimplifyRules.hpp"
#include "tests/diduro/Constraint/Solver/SimplifyTestUtil.hpp"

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
  // What the pass's substitution does to nodes, edges and formulas; goals keep their terms.
  b.substitute();

  RedState st = b.state();
  EXPECT_EQ(runOne(enforceUniqueness(), st), (UniquenessChanges{Changed, Unchanged, Changed}));
  EXPECT_EQ(runOne(exploitEdgeProps(), st), Changed);
  EXPECT_EQ(runOne(decomposeFormulas(), st), Unchanged);
  EXPECT_EQ(runOne(saturateForallClauses(), st), Changed);
  EXPECT_EQ(runOne(orderFreshVariables(), st), Changed);
  runOne(orderDeducedMessages(), st);
  EXPECT_EQ(utils::render(prettySystem(st.sys)), R"txt(nodes:
  #k1: instance (modulo AC) Key:
          [ Fr(~k.106) ] --> [ !Key(~k.106) ]
  #k2: instance (modulo AC) Key:
          [ Fr(~k.106) ] --> [ !Key(~k.106) ]
  #s1: instance (modulo AC) Send:
          [ !Key(~k.106), Fr(~n.104) ]
         --[ Secret(~n.104) ]->
          [ Out(senc(<~n.104, h(~n.104)>, ~k.106)), St(~n.104) ]
  #s2: instance (modulo AC) Send:
          [ !Key(k.103), Fr(~n.104) ]
         --[ Secret(~n.104) ]->
          [ Out(senc(<~n.104, h(~n.104)>, k.103)), St(~n.104) ]
  #vf.102: instance (modulo AC) Fresh:
              [ ] --> [ Fr(~n.104) ]
  #vf.105: instance (modulo AC) Fresh:
              [ ] --> [ Fr(~n.104) ]
  #vf.107: instance (modulo AC) Fresh:
              [ ] --> [ Fr(~k.106) ]
  #vf.109: instance (modulo AC) Fresh:
              [ ] --> [ Fr(~k.106) ]
actions: !KU(h(~n.101)) @ #a, !KU(h(~n.101)) @ #c
edges:
  (#k1, 0) >--> (#s1, 0), (#k2, 0) >--> (#s1, 0),
  (#vf.102, 0) >--> (#s1, 1), (#vf.105, 0) >--> (#s2, 1),
  (#vf.107, 0) >--> (#k1, 0), (#vf.109, 0) >--> (#k2, 0)
less:
  #k1 < #s1: induced by fresh value,
  #k2 < #s1: induced by fresh value
unsolved constraints:
  !KU(h(~n.101)) @ #a // nr: 6" (useful2)"
  
  !KU(h(~n.101)) @ #c // nr: 7" (useful2)"
  
  !Key(k.100) ▶₀ #s1 // nr: 1 (from rule Send)" (useful2)"
  
  !Key(k.103) ▶₀ #s2 // nr: 3 (from rule Send)" (useful2)"
  
  splitEqs(0) // nr: 0" (useful2)"
  
  splitEqs(1) // nr: 2" (useful2)"
  
  splitEqs(2) // nr: 4" (useful2)"
  
  splitEqs(3) // nr: 5" (useful2)"
last: none

formulas: ∀ n #i #j. (Secret(n) @ #i) ∧ (Secret(n) @ #j) ⇒ #i = #j

subterms:

equations:
  subst:
    #a <~ #c
    #k1 <~ #k2
    #s1 <~ #s2
    k.100 <~ ~k.106
    ~n.101 <~ ~n.104
    #vf.102 <~ #vf.105
    #vf.107 <~ #vf.109
    ~k.108 <~ ~k.106
  conj:

lemmas:

allowed cases: refined

solved formulas:
  #s1 = #s1
  
  #s1 = #s2
  
  #s2 = #s1
  
  #s2 = #s2

unsolved constraints:
  !KU(h(~n.101)) @ #a // nr: 6" (useful2)"
  
  !KU(h(~n.101)) @ #c // nr: 7" (useful2)"
  
  !Key(k.100) ▶₀ #s1 // nr: 1 (from rule Send)" (useful2)"
  
  !Key(k.103) ▶₀ #s2 // nr: 3 (from rule Send)" (useful2)"
  
  splitEqs(0) // nr: 0" (useful2)"
  
  splitEqs(1) // nr: 2" (useful2)"
  
  splitEqs(2) // nr: 4" (useful2)"
  
  splitEqs(3) // nr: 5" (useful2)"

solved constraints:)txt");
}

}  // namespace simplify_road_live_test
}  // namespace diduro::simptest
