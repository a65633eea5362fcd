// Conjoining a system into another: the source-kind check, the empty addition, split goals and
// disjunctions renumbered, goals, nodes and last nodes present in both, and the real road of a
// fresh node case conjoined into the system whose premise it solves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/Conjoin.hpp"
#include "Diduro/Solver/Reduction/Nodes.hpp"
#include "Diduro/Solver/Reduction/Substitution.hpp"
#include "term/Rename.hpp"
#include "tests/diduro/Solver/Reduction/SubstitutionTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro::soltest {
namespace conjoin_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;
using systest::addNode;
using systest::fct;
using systest::msg;
using systest::protoInst;
using term::LNTerm;
using utils::FreshState;
using utils::Integer;

const LNTerm kA = term::pubTerm("a"), kB = term::pubTerm("b");
const NodeId kI = node("i", 1), kJ = node("j", 2);

RuleACInst r(const char* name, std::vector<LNTerm> ts) {
  return protoInst(name, {}, {fct("F", std::move(ts))});
}
term::LNSubstVFresh alt(const char* v, int i, const LNTerm& t) {
  term::LNSubstVFresh x;
  x.svMap.emplace(term::LVar(v, term::LSortMsg, i), t);
  return x;
}
// Both runs, shortcuts on and off, must agree; the first is returned.
std::vector<RunCase<Unit>> conjoin(const System& into, const System& added,
                                   const ProofContext& pc = context()) {
  std::vector<std::vector<RunCase<Unit>>> runs;
  for (bool on : {true, false}) {
    substtest::ShortcutsScope scope(on);
    runs.push_back(runReduction(conjoinSystem(added), pc, into, FreshState(100)));
  }
  EXPECT_EQ(substtest::printedCases(runs[0]), substtest::printedCases(runs[1]));
  return runs[0];
}

TEST(ConjoinLive, SourceKindMismatchIsFatalEvenForEmptySystems) {
  try {
    runReduction(conjoinSystem(emptySystem(SourceKind::RefinedSource, false)), context(), empty(),
                 FreshState(0));
    ADD_FAILURE() << "no fatal error";
  } catch (const utils::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "conjoinSystem: source-kind mismatch");
  }
}

TEST(ConjoinLive, EmptyAdditionIsSubstSystem) {
  System s = addNode(addNode(empty(), kI, r("R", {msg("x", 5)})), kJ, r("R", {msg("y", 6)}));
  s = sSubst.set(s, term::LNSubst{{{kJ, term::varTerm(kI)}}});
  const auto cs = conjoin(s, empty());
  const auto want = runReduction(substSystem(), context(), s, FreshState(100));
  ASSERT_EQ(cs.size(), 1u);
  ASSERT_EQ(want.size(), 1u);
  EXPECT_EQ(cs[0].first.second, want[0].first.second);
  EXPECT_EQ(cs[0].second, want[0].second);
}

TEST(ConjoinLive, DisjunctionsGetNewNumbersAndSplitGoals) {
  // The current store has issued 0 to 2 and holds disjunction 1.
  EqStore cur = emptyEqStore();
  for (int n = 0; n < 3; ++n) cur = addDisj(cur, {alt("c", n, kA), alt("c", n, kB)}).first;
  cur._eqsConj.getConj.erase(cur._eqsConj.getConj.begin());
  cur._eqsConj.getConj.pop_back();
  System into = sEqStore.set(empty(), cur);
  // The added store issued 0 and 1 (1 in front) and counts on to 40.
  EqStore add = emptyEqStore();
  add = addDisj(add, {alt("u", 7, kA), alt("u", 7, kB)}).first;
  add = addDisj(add, {alt("w", 8, kA), alt("w", 8, kB)}).first;
  add._eqsNextSplitId = SplitId{40};
  System added = sEqStore.set(empty(), add);
  added = systest::insertGoal(systest::insertGoal(added, SplitG{SplitId{0}}), SplitG{SplitId{1}});
  into._sNextGoalNr = Integer(5);

  const auto cs = conjoin(into, added);
  ASSERT_EQ(cs.size(), 1u);
  const System& o = cs[0].first.second;
  const auto& conj = o._sEqStore->_eqsConj.getConj;
  ASSERT_EQ(conj.size(), 3u);
  EXPECT_EQ(conj[0].first, SplitId{4});
  EXPECT_EQ(conj[0].second, add._eqsConj.getConj[1].second);
  EXPECT_EQ(conj[1].first, SplitId{3});
  EXPECT_EQ(conj[1].second, add._eqsConj.getConj[0].second);
  EXPECT_EQ(conj[2].first, SplitId{1});
  EXPECT_EQ(o._sEqStore->_eqsNextSplitId, SplitId{5});
  // Only the new split goals, numbered from the current counter.
  ASSERT_EQ(o._sGoals.size(), 2u);
  EXPECT_EQ(o._sGoals.at(SplitG{SplitId{3}}), (GoalStatus{false, Integer(5), false}));
  EXPECT_EQ(o._sGoals.at(SplitG{SplitId{4}}), (GoalStatus{false, Integer(6), false}));
}

TEST(ConjoinLive, GoalsNodesAndLastNodesOfBothSystems) {
  const LNFact p = fct("P", {msg("x", 5)}), q = fct("Q", {kA});
  System into = addNode(empty(), kI, r("R", {msg("x", 5)}));
  into = systest::insertGoal(into, PremiseG{prem(kI, 0), p});
  into._sNextGoalNr = Integer(3);
  into._sLastAtom = kI;
  System added = addNode(empty(), kI, r("R", {kA}));
  added = systest::markSolved(systest::insertGoal(added, PremiseG{prem(kI, 0), p}),
                              PremiseG{prem(kI, 0), p});
  added = systest::insertGoal(added, PremiseG{prem(kJ, 0), q}, true);
  added._sLastAtom = kJ;

  const auto cs = conjoin(into, added);
  ASSERT_EQ(cs.size(), 1u);
  const System& o = cs[0].first.second;
  // The last nodes equated: one of i and j is left, and every node reference follows it.
  ASSERT_TRUE(o._sLastAtom.has_value());
  const NodeId last = *o._sLastAtom;
  EXPECT_TRUE(last == kI || last == kJ);
  // The shared goal merged (solved, the smaller number); the other one numbered here, its flag
  // kept; both substituted.
  EXPECT_EQ(o._sGoals.at(PremiseG{prem(last, 0), fct("P", {kA})}),
            (GoalStatus{true, Integer(0), false}));
  EXPECT_EQ(o._sGoals.at(PremiseG{prem(last, 0), q}), (GoalStatus{false, Integer(4), true}));
  // One node, the two instances equated: x is a.
  ASSERT_EQ(o._sNodes.size(), 1u);
  EXPECT_EQ(o._sNodes.at(last), r("R", {kA}));

  // Only the added system has a last node: it becomes the last node.
  System lone = empty();
  lone._sLastAtom = kJ;
  const auto cs2 = conjoin(empty(), lone);
  ASSERT_EQ(cs2.size(), 1u);
  EXPECT_EQ(cs2[0].first.second._sLastAtom, std::optional<NodeId>(kJ));
}

// The fixture's Key rule concludes !Key(~k): a case of a fresh Key node, its variables moved
// apart, conjoined into a system whose receiver premise !Key(k) waits for it, with the added
// store equating k with the case's ~k.
TEST(ConjoinLive, FreshNodeCaseSolvesAPremise) {
  const auto& th = solvertest::plainTheory();
  const ProofContext& pc = th.context;
  const LNFact keyPrem = solvertest::parseFact(th.sig, "!Key(k)");
  System into = emptySystem(SourceKind::RefinedSource, false);
  into = addNode(into, kI, protoInst("Recv", {keyPrem}, {}));
  into = systest::insertGoal(into, PremiseG{prem(kI, 0), keyPrem});

  auto made = runReduction(insertFreshNodeConc({th.rule("Key")}), pc,
                           emptySystem(SourceKind::RefinedSource, false), FreshState(10));
  ASSERT_EQ(made.size(), 1u);
  const auto& [inst, nc, concFact] = made[0].first.first;
  System added = made[0].first.second;
  // Apart from the current system: every index moved up by 100.
  added = term::mapFrees(
      [](const term::LVar& v) { return term::LVar(v.name, v.sort, v.idx + utils::Integer(100)); },
      added);
  const NodeId vr(nc.first.name, nc.first.sort, nc.first.idx + Integer(100));
  const LNTerm keyTerm = term::mapFrees(
      [](const term::LVar& v) { return term::LVar(v.name, v.sort, v.idx + utils::Integer(100)); },
      concFact.factTerms[0]);
  added._sEdges.insert(Edge{conc(vr, 0), prem(kI, 0)});
  added = sSubst.set(added, term::LNSubst{{{term::LVar("k", term::LSortMsg, 0), keyTerm}}});

  const auto cs = conjoin(into, added, pc);
  ASSERT_EQ(cs.size(), 1u);
  // k is ~k.111 everywhere: in the premise of i and in its goal.
  EXPECT_EQ(utils::render(prettySystem(cs[0].first.second)), R"txt(nodes:
  #i.1: instance (modulo AC) Recv:
           [ !Key(~k.111) ] --> [ ]
  #vr.110: instance (modulo AC) Key:
              [ Fr(~k.111) ] --> [ !Key(~k.111) ]
  #vf.112: instance (modulo AC) Fresh:
              [ ] --> [ Fr(~k.111) ]
actions:
edges: (#vr.110, 0) >--> (#i.1, 0), (#vf.112, 0) >--> (#vr.110, 0)
less:
unsolved constraints:
  !Key(~k.111) ▶₀ #i.1 // nr: 0 (from rule Recv)" (useful2)"
last: none

formulas:

subterms:

equations:
  subst: k <~ ~k.111
  conj:

lemmas:

allowed cases: refined

solved formulas:

unsolved constraints:
  !Key(~k.111) ▶₀ #i.1 // nr: 0 (from rule Recv)" (useful2)"

solved constraints:)txt");
}

}  // namespace conjoin_live_test
}  // namespace diduro::soltest
