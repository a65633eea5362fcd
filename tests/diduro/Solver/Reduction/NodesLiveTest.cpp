// Rule-instance nodes: the draws and the printed system of a fresh node whose premises take every
// path, the cases over rules and conclusions, loop-breaker flags, relabelling, and the remaining
// applications a destruction rule inherits from its parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "Diduro/Solver/Reduction/Nodes.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro::soltest {
namespace nodes_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;
using systest::fct;
using term::LNTerm;
using utils::FreshState;

LNTerm var(const char* n, term::LSort s, int i = 0) {
  return term::varTerm(term::LVar(n, s, i));
}
LNTerm h(const LNTerm& t) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {t});
}
// A protocol rule with the identity as its only variant.
RuleAC protoRule(const char* name, std::vector<LNFact> ps, std::vector<LNFact> cs,
                 std::vector<PremIdx> breakers = {}) {
  return RuleAC{RuleACInfo{ProtoInfo<ProtoRuleACInfo>{
                    ProtoRuleACInfo{StandRule{name},
                                    {},
                                    utils::Disj<term::LNSubstVFresh>{{term::LNSubstVFresh{}}},
                                    std::move(breakers)}}},
                std::move(ps),
                std::move(cs),
                {},
                {}};
}
const ProofContext& pc() {
  return solvertest::plainTheory().context;
}
std::string printed(const System& s) {
  const std::string t = utils::render(prettySystem(s));
  const auto eqs = t.find("equations:"), lemmas = t.find("\nlemmas:");
  return t.substr(0, t.find("\nformulas:")) + "\n" + t.substr(eqs, lemmas - eqs);
}

TEST(NodesLive, FreshNodeDrawsInOrderAndHandlesEveryPremise) {
  const LNTerm x = var("x", term::LSortFresh), y = var("y", term::LSortMsg),
               m = var("m", term::LSortMsg), t = var("t", term::LSortMsg);
  const RuleAC r = protoRule("R",
                             {freshFact(x), freshFact(y), inFactAnn(FactAnnotations{SolveFirst}, m),
                              kuFact(term::fAppPair(t, y)), fct("St", {x})},
                             {outFact(t)}, {PremIdx{4}});
  auto cs = runReduction(insertFreshNodeConc({r}), pc(), empty(), FreshState(20));
  ASSERT_EQ(cs.size(), 1u);
  const auto& [inst, nc, f] = cs[0].first.first;
  // vr, the rule's four variables, then premise by premise: vf; vf, n; vf, vk; vk and the pair's
  // two.
  EXPECT_EQ(cs[0].second, FreshState(33));
  EXPECT_EQ(printed(cs[0].first.second), R"txt(nodes:
  #vr.20: instance (modulo AC) R:
             [ Fr(~x.21), Fr(y.22), In(m.23)[+], !KU(<t.24, y.22>), St(~x.21) ]
            -->
             [ Out(t.24) ]
  #vf.25: instance (modulo AC) Fresh:
             [ ] --> [ Fr(~x.21) ]
  #vf.26: instance (modulo AC) Fresh:
             [ ] --> [ Fr(y.22) ]
  #vf.28: instance (modulo AC) isend:
             [ !KU(m.23)[+] ] --[ K(m.23) ]-> [ In(m.23) ]
actions:
  !KU(m.23)[+] @ #vk.29, !KU(<t.24, y.22>) @ #vk.30,
  !KU(t.24) @ #vk.31, !KU(y.22) @ #vk.32
edges:
  (#vf.25, 0) >--> (#vr.20, 0), (#vf.26, 0) >--> (#vr.20, 1),
  (#vf.28, 0) >--> (#vr.20, 2)
less:
  #vk.29 < #vf.28: induced by adversary,
  #vk.30 < #vr.20: induced by adversary,
  #vk.31 < #vk.30: induced by adversary,
  #vk.32 < #vk.30: induced by adversary
unsolved constraints:
  !KU(m.23)[+] @ #vk.29 // nr: 1" (probably constructible)"
  
  !KU(<t.24, y.22>) @ #vk.30 // nr: 2" (probably constructible)"
  
  !KU(t.24) @ #vk.31 // nr: 3" (probably constructible)"
  
  !KU(y.22) @ #vk.32 // nr: 4" (probably constructible)"
  
  St(~x.21) ▶₄ #vr.20 // nr: 5 (from rule R) (loop breaker)" (loop breaker)"
  
  splitEqs(0) // nr: 0" (useful2)"
last: none

equations:
  subst: y.22 <~ ~n.27
  conj:
)txt");
  EXPECT_EQ(nc, conc(node("vr", 20), 0));
  EXPECT_EQ(f, inst._rConcs[0]);

  // A fresh premise over a term that cannot be a fresh value kills the case.
  EXPECT_TRUE(runReduction(insertFreshNodeConc({protoRule("H", {freshFact(h(y))}, {outFact(y)})}),
                           pc(), empty(), FreshState(0))
                  .empty());
}

TEST(NodesLive, CasesOverRulesAndConclusions) {
  const LNTerm x = var("x", term::LSortMsg);
  const RuleAC two = protoRule("Two", {}, {outFact(x), fct("St", {x})});
  const RuleAC none = protoRule("None", {}, {});
  EXPECT_TRUE(runReduction(insertFreshNodeConc({}), pc(), empty(), FreshState(0)).empty());
  EXPECT_TRUE(runReduction(insertFreshNodeConc({none}), pc(), empty(), FreshState(0)).empty());
  auto cs = runReduction(insertFreshNodeConc({two, none, two}), pc(), empty(), FreshState(0));
  ASSERT_EQ(cs.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& [inst, nc, f] = cs[k].first.first;
    EXPECT_EQ(nc, conc(node("vr", 0), static_cast<std::int64_t>(k % 2)));
    EXPECT_EQ(f, inst._rConcs[k % 2]);
    // Each protocol instance brings exactly one split goal for its variants.
    EXPECT_EQ(cs[k].first.second._sGoals.size(), 1u);
  }
}

TEST(NodesLive, PremiseGoalsLoopBreakersAndRelabelling) {
  const LNTerm x = var("x", term::LSortMsg);
  const LNFact twoTerms{FreshFact{}, {}, {x, x}}, noTerm{InFact{}, {}, {}};
  const RuleAC r =
      protoRule("R", {fct("A", {x}), fct("B", {x}), twoTerms, noTerm}, {}, {PremIdx{1}});
  const NodeId i = node("i", 1);
  System s = empty();
  s._sEdges.insert(Edge{conc(node("j", 2), 0), prem(i, 0)});
  auto cs = runReduction(labelNodeId(i, {r}), pc(), s, FreshState(5));
  ASSERT_EQ(cs.size(), 1u);
  const System& out = cs[0].first.second;
  // Relabelling keeps the old edge; Fr and In without one term become goals, no node.
  EXPECT_EQ(out._sEdges.size(), 1u);
  EXPECT_EQ(out._sNodes.size(), 1u);
  const auto& inst = cs[0].first.first;
  std::vector<std::pair<std::int64_t, bool>> premGoals;
  for (const auto& [g, st] : out._sGoals)
    if (const auto* p = std::get_if<PremiseG>(&g))
      premGoals.emplace_back(p->prem.second.getPremIdx, st._gsLoopBreaker);
  EXPECT_EQ(premGoals, (std::vector<std::pair<std::int64_t, bool>>{
                           {0, false}, {1, true}, {2, false}, {3, false}}));
  EXPECT_EQ(*out._sNodes.lookup(i), inst);
}

// The identity variant: labelling leaves the store as adding the variants and simplifying does,
// on an empty store (where the disjunction folds away) and on one whose own disjunction is not
// simplified yet (a single alternative, which the simplifier folds too).
TEST(NodesLive, IdentityVariantStoreAsAddedAndSimplified) {
  const LNTerm x = var("x", term::LSortMsg);
  const RuleAC r = protoRule("R", {}, {fct("St", {x})});
  term::LNSubstVFresh alt;
  alt.svMap.emplace(term::LVar("z", term::LSortMsg, 3), term::pubTerm("a"));
  System pending = empty();
  pending._sEqStore = utils::Shared<EqStore>(addDisj(emptyEqStore(), EqAlternatives{alt}).first);
  const EqContradictionTest never = [](const term::LNSubst&, const term::LNSubstVFresh&) {
    return false;
  };
  for (const System& s : {empty(), pending}) {
    auto cs = runReduction(labelNodeId(node("i", 1), {r}), pc(), s, FreshState(5));
    ASSERT_EQ(cs.size(), 1u);
    const System& out = cs[0].first.second;
    auto [added, k] = addRuleVariants({term::LNSubstVFresh{}}, *s._sEqStore);
    FreshState supply(100);
    EXPECT_EQ(*out._sEqStore, simp(pcMaudeHandle.get(pc()), never, added, supply));
    EXPECT_TRUE(out._sGoals.lookup(SplitG{k}));
  }
}

TEST(NodesLive, InheritRemainingApplications) {
  const auto destr = [](const char* n, std::int64_t left) {
    return systest::intrInst(IntrRuleACInfo{DestrRule{utils::ByteString{n}, left, true, false}}, {},
                             {});
  };
  const RuleACInst child = destr("sdec", 5);
  const RuleACInst proto = systest::protoInst("sdec", {}, {});
  struct Row {
    const char* name;
    std::optional<RuleACInst> parent;
    RuleACInst inst;
    RuleACInst want;
  };
  const std::vector<Row> rows = {
      {"no parent", std::nullopt, child, child},
      {"parent with 3 left", destr("sdec", 3), child, destr("sdec", 2)},
      {"parent with 1 left", destr("sdec", 1), child, child},
      {"parent of another name", destr("fst", 3), child, child},
      {"parent not a destructor", proto, child, child},
      {"instance not a destructor", destr("sdec", 3),
       systest::intrInst(IntrRuleACInfo{CoerceRule{}}, {}, {}),
       systest::intrInst(IntrRuleACInfo{CoerceRule{}}, {}, {})},
  };
  for (const auto& r : rows)
    EXPECT_EQ(inheritRemainingApplications(r.parent, r.inst), r.want) << r.name;
}

}  // namespace nodes_live_test
}  // namespace diduro::soltest

namespace diduro::soltest {
namespace nodes_live_test {

// The secrecy lemma, negated and inserted, then its Secret action explained by a Send node whose
// key premise is solved with a fresh node of each rule that concludes a key.
TEST(NodesLive, RoadFromTheSecrecyLemma) {
  const auto& th = solvertest::plainTheory();
  const LNGuarded lemma =
      gnot(solvertest::parseGuarded(th.sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)"));
  auto inserted = runReduction(insertFormula(lemma), th.context, empty(), FreshState(0));
  ASSERT_EQ(inserted.size(), 1u);
  const System& s0 = inserted[0].first.second;
  std::vector<ActionG> actions;
  for (const auto& [g, _] : s0._sGoals)
    if (const auto* a = std::get_if<ActionG>(&g)) actions.push_back(*a);
  ASSERT_EQ(actions.size(), 2u);
  const auto isSecret = [](const ActionG& a) {
    return utils::show(a.action.factTag).find("Secret") != std::string::npos;
  };
  ASSERT_NE(isSecret(actions[0]), isSecret(actions[1]));
  const ActionG secret = isSecret(actions[0]) ? actions[0] : actions[1];

  // Label #i with Send and equate its action with the goal's fact.
  auto labelled = runReduction(bind(labelNodeId(secret.node, {th.rule("Send")}),
                                    [f = secret.action](const RuleACInst& r) {
                                      return solveFactEqs(SplitNow, {{r._rActs[0], f}});
                                    }),
                               th.context, s0, inserted[0].second);
  ASSERT_EQ(labelled.size(), 1u);
  const System& s1 = labelled[0].first.second;
  const RuleACInst& send = *s1._sNodes.lookup(secret.node);
  // The variants' split goal, and a "vf" node with its edge for the Fr premise.
  std::size_t splits = 0;
  for (const auto& [g, _] : s1._sGoals) splits += std::holds_alternative<SplitG>(g) ? 1 : 0;
  EXPECT_EQ(splits, 1u);
  ASSERT_EQ(s1._sEdges.size(), 1u);
  const Edge fr = s1._sEdges.toList()[0];
  EXPECT_EQ(fr.eTgt, prem(secret.node, 1));
  EXPECT_EQ(fr.eSrc.first.name, "vf");
  const PremiseG keyGoal{prem(secret.node, 0), send._rPrems[0]};
  ASSERT_NE(s1._sGoals.lookup(keyGoal), nullptr);

  // Solve the key premise with every rule concluding a key: Key only.
  auto solved = runReduction(
      bind(insertFreshNodeConc({th.rule("Key")}),
           [keyGoal](const FreshConc& c) {
             return insertEdges({{std::get<1>(c), std::get<2>(c), keyGoal.fact, keyGoal.prem}});
           }),
      th.context, s1, labelled[0].second);
  ASSERT_EQ(solved.size(), 1u);
  // The store binds n and the key; applying it to the graph is a later step.
  EXPECT_EQ(printed(solved[0].first.second), R"txt(nodes:
  #i.1: instance (modulo AC) Send:
           [ !Key(k.3), Fr(~n.4) ]
          --[ Secret(~n.4) ]->
           [ Out(senc(<~n.4, h(~n.4)>, k.3)), St(~n.4) ]
  #vf.5: instance (modulo AC) Fresh:
            [ ] --> [ Fr(~n.4) ]
  #vr.6: instance (modulo AC) Key:
            [ Fr(~k.7) ] --> [ !Key(~k.7) ]
  #vf.8: instance (modulo AC) Fresh:
            [ ] --> [ Fr(~k.7) ]
actions: Secret(n) @ #i.1, K(n) @ #j.2
edges:
  (#vf.5, 0) >--> (#i.1, 1), (#vr.6, 0) >--> (#i.1, 0),
  (#vf.8, 0) >--> (#vr.6, 0)
less:
unsolved constraints:
  Secret(n) @ #i.1 // nr: 0 (from rule Send)" (useful2)"
  
  K(n) @ #j.2 // nr: 1" (useful2)"
  
  !Key(k.3) ▶₀ #i.1 // nr: 3 (from rule Send)" (useful2)"
  
  splitEqs(0) // nr: 2" (useful2)"
  
  splitEqs(1) // nr: 4" (useful2)"
last: none

equations:
  subst:
    n <~ ~n.4
    k.3 <~ ~k.7
  conj:
)txt");
}

}  // namespace nodes_live_test
}  // namespace diduro::soltest
