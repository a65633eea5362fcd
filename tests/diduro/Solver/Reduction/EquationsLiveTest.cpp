// Equation solving against a running Maude: identities, one and several unifiers under both
// strategies, no unifier, fact and rule mismatches, pruning of alternatives that make a node's
// term non-normal, node-id and substitution equations, and edge insertion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Solver/Reduction/NonNormalTerms.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"

namespace diduro::soltest {
namespace equations_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;
using systest::fct;
using systest::msg;
using systest::protoInst;
using term::LNTerm;
using utils::FreshState;
using utils::Integer;

// Each test builds a small system, runs a solving step on it and inspects the list of cases that
// comes back. A case nests as ((result, system), fresh supply), so first.first is the change
// indicator, first.second the new system and second the supply. An empty list means that the step
// was refuted. Where the expected store is not obvious, the tests compute it by calling addEqs,
// performSplit and simp directly and compare it with what the reduction produced.
const LNTerm kA = term::pubTerm("a"), kB = term::pubTerm("b"), kK = term::pubTerm("k");

template <class S>
auto run(S step, const System& s = empty()) {
  // The supply starts at 100, above the index of every variable the tests write by hand, so a
  // drawn variable cannot clash with one of them.
  return runReduction(step, context(), s, FreshState(100));
}
std::vector<Goal> splitGoals(const System& s) {
  std::vector<Goal> out;
  for (const auto& [g, _] : s._sGoals)
    if (isSplitGoal(g)) out.push_back(g);
  return out;
}

TEST(EquationsLive, IdentitiesChangeNothingAndAskNoMaude) {
  System s = empty();
  // The store already binds z.9 to a, so the equality checks below also show that an existing
  // substitution survives.
  s = sEqStore.set(s, addEqs(maude(), {{msg("z", 9), kA}}, *s._sEqStore).first);
  // The count is read after addEqs, because setting up the store may itself query Maude.
  const std::uint64_t before = maudeQueries();
  for (auto how : {SplitNow, SplitLater}) {
    // The inputs are the empty list and a list whose equations have identical sides, one of them
    // an xor term that would otherwise need unification modulo AC.
    for (const auto& eqs :
         {std::vector<TermEq>{},
          std::vector<TermEq>{{msg("x", 1), msg("x", 1)},
                              {xor_({kA, msg("y", 2)}), xor_({kA, msg("y", 2)})}}}) {
      auto cs = run(solveTermEqs(how, eqs), s);
      ASSERT_EQ(cs.size(), 1u);
      EXPECT_EQ(cs[0].first.first, Unchanged);
      EXPECT_EQ(cs[0].first.second, s);
      EXPECT_EQ(cs[0].second, FreshState(100));
    }
  }
  // This comparison stands before the substitution and node-id calls, so the query count covers
  // solveTermEqs only.
  EXPECT_EQ(maudeQueries(), before);
  auto noBinding = run(solveSubstEqs(SplitNow, term::LNSubst{}), s);
  ASSERT_EQ(noBinding.size(), 1u);
  EXPECT_EQ(noBinding[0].first.first, Unchanged);
  auto sameNode = run(solveNodeIdEqs({{node("i", 1), node("i", 1)}}), s);
  ASSERT_EQ(sameNode.size(), 1u);
  EXPECT_EQ(sameNode[0].first.first, Unchanged);
}

// With a single unifier the strategy makes no difference: x.1 = <a, y.2> goes straight into the
// substitution as x.1 bound to the pair, and y.2 stays free.
TEST(EquationsLive, OneUnifierIsChangedWithoutSplitGoal) {
  for (auto how : {SplitNow, SplitLater}) {
    auto cs = run(solveTermEqs(how, {{msg("x", 1), term::fAppPair(kA, msg("y", 2))}}));
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].first.first, Changed);
    const System& s = cs[0].first.second;
    EXPECT_TRUE(splitGoals(s).empty());
    // The goal counter is still 0, so no goal was numbered and dropped again along the way.
    EXPECT_EQ(s._sNextGoalNr, Integer(0));
    EXPECT_EQ(utils::show(s._sEqStore->_eqsSubst()),
              utils::show(term::LNSubst{
                  {{term::LVar("x", term::LSortMsg, 1), term::fAppPair(kA, msg("y", 2))}}}));
  }
  // Node ids: one binds the other.
  auto cs = run(solveNodeIdEqs({{node("i", 1), node("j", 2)}}));
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].first.first, Changed);
  // Only the number of bindings is checked, because either node may be the one that gets replaced.
  EXPECT_EQ(cs[0].first.second._sEqStore->_eqsSubst().sMap.size(), 1u);
  // A substitution's bindings as equations.
  auto sub =
      run(solveSubstEqs(SplitNow, term::LNSubst{{{term::LVar("x", term::LSortMsg, 1), kA}}}));
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].first.first, Changed);
}

TEST(EquationsLive, XorEquationSplitsNowOrLater) {
  const std::vector<TermEq> eqs{{xor_({msg("x", 1), msg("y", 2)}), xor_({kA, kB})}};
  System s = empty();
  // Starting at 4 instead of 0 makes the goal number visible: the split goal must take 4 and leave
  // the counter at 5.
  s._sNextGoalNr = Integer(4);

  // The store after addEqs, split by hand: the cases must come in this order.
  auto [added, split] = addEqs(maude(), eqs, *s._sEqStore);
  ASSERT_TRUE(split.has_value());
  const auto alts = performSplit(added, *split);
  // At least two alternatives are needed, as a single one would leave no split goal for the
  // SplitLater half to find.
  ASSERT_TRUE(alts && alts->size() >= 2);

  auto now = run(solveTermEqs(SplitNow, eqs), s);
  ASSERT_EQ(now.size(), alts->size());
  for (std::size_t i = 0; i < now.size(); ++i) {
    // Every alternative gets its own supply starting at 100, as in run, because cases do not share
    // draws. One supply carried through the loop could give later alternatives different variable
    // indices and break the comparison.
    FreshState f(100);
    // The non-normality test is built from the system before the step, and simp uses it to drop
    // alternatives.
    const EqStore expected = simp(maude(), substCreatesNonNormalTerms(maude(), s), (*alts)[i], f);
    EXPECT_EQ(*now[i].first.second._sEqStore, expected) << i;
    EXPECT_EQ(now[i].first.first, Changed);
    EXPECT_TRUE(splitGoals(now[i].first.second).empty());
  }

  auto later = run(solveTermEqs(SplitLater, eqs), s);
  ASSERT_EQ(later.size(), 1u);
  const System& l = later[0].first.second;
  // The goal carries the same split id that addEqs returned above, since both started from the
  // same store.
  EXPECT_EQ(splitGoals(l), std::vector<Goal>{SplitG{*split}});
  EXPECT_EQ(*l._sGoals.lookup(SplitG{*split}), (GoalStatus{false, Integer(4), false}));
  EXPECT_EQ(l._sNextGoalNr, Integer(5));
  // The goal holds just the id. The alternatives stay in the store, so the two must be kept in
  // step.
  EXPECT_TRUE(splitExists(*l._sEqStore, *split));
}

TEST(EquationsLive, NoUnifierAndMismatchesGiveNoCase) {
  const LNFact f = fct("St", {msg("x", 1)});
  const RuleACInst r1 = protoInst("R", {f}, {outFact(msg("x", 1))}, {fct("A", {msg("x", 1)})});
  // r2 differs from r1 only in using z.3 for x.1 in the conclusion and the action, so the two
  // rules unify with one binding.
  const RuleACInst r2 = protoInst("R", {f}, {outFact(msg("z", 3))}, {fct("A", {msg("z", 3)})});
  struct Row {
    const char* name;
    Reduction<ChangeIndicator> step;
  };
  // The rows fail at different levels: terms, fact tags, multiplicity, number of actions, rule
  // name and kind of rule.
  const std::vector<Row> rows = {
      {"terms without unifier", solveTermEqs(SplitNow, {{term::fAppPair(kA, msg("x", 1)), kB}})},
      {"In against Out", solveFactEqs(SplitNow, {{inFact(kA), outFact(kA)}})},
      {"multiplicities",
       solveFactEqs(SplitNow, {{protoFact(Linear, "F", std::vector<LNTerm>{kA}),
                                protoFact(Persistent, "F", std::vector<LNTerm>{kA})}})},
      {"two actions against one",
       solveRuleEqs(SplitNow,
                    {{r1, protoInst("R", {f}, {outFact(msg("x", 1))},
                                    {fct("A", {msg("x", 1)}), fct("A", {msg("x", 1)})})}})},
      {"other rule name", solveRuleEqs(SplitNow, {{r1, protoInst("S", {f}, {outFact(msg("x", 1))},
                                                                 {fct("A", {msg("x", 1)})})}})},
      {"intruder against protocol",
       solveRuleEqs(SplitNow, {{systest::intrInst(IntrRuleACInfo{CoerceRule{}}, {}, {}), r1}})},
  };
  for (const auto& r : rows) EXPECT_TRUE(run(r.step).empty()) << r.name;

  // Annotations are ignored; new variables are never equated.
  auto ann = run(
      solveFactEqs(SplitNow, {{inFactAnn(FactAnnotations{SolveFirst}, msg("x", 1)), inFact(kA)}}));
  ASSERT_EQ(ann.size(), 1u);
  EXPECT_EQ(ann[0].first.first, Changed);
  // r1 has no new variables and withNew has n.7. They still unify, and the single binding comes
  // from x.1 and z.3, so n.7 takes no part.
  RuleACInst withNew = r2;
  withNew._rNewVars = {msg("n", 7)};
  auto rules = run(solveRuleEqs(SplitNow, {{r1, withNew}}));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].first.first, Changed);
  EXPECT_EQ(rules[0].first.second._sEqStore->_eqsSubst().sMap.size(), 1u);
}

TEST(EquationsLive, AlternativeMakingANodeTermNonNormalIsPruned) {
  // x ⊕ y = senc(m, k) ⊕ b has two unifiers: x = b, or x = senc(m, k); the latter makes the
  // node's sdec(x, k) reducible.
  const LNTerm x = msg("x", 1), y = msg("y", 2), m = msg("m", 3);
  const std::vector<TermEq> eqs{{xor_({x, y}), xor_({senc(m, kK), kB})}};
  auto [added, split] = addEqs(maude(), eqs, emptyEqStore());
  ASSERT_TRUE(split.has_value());
  // This pins down the count of two, so the single case found later is due to pruning and not to
  // Maude returning fewer unifiers.
  ASSERT_EQ(splitSize(added, *split), std::optional<std::size_t>(2));

  // Without a node there is no term to become reducible, and both cases survive.
  EXPECT_EQ(run(solveTermEqs(SplitNow, eqs)).size(), 2u);

  // The premise St(sdec(x, k)) is what rules out x = senc(m, k): the instance sdec(senc(m, k), k)
  // would reduce to m.
  const System withNode =
      systest::addNode(empty(), node("i", 3), protoInst("Dec", {fct("St", {sdec(x, kK)})}, {}));
  for (auto how : {SplitNow, SplitLater}) {
    auto cs = run(solveTermEqs(how, eqs), withNode);
    ASSERT_EQ(cs.size(), 1u);
    const EqStore& st = *cs[0].first.second._sEqStore;
    // No disjunction is left under either strategy. With SplitLater too, the one surviving
    // alternative is folded into the substitution, which is why x can be looked up there.
    EXPECT_TRUE(st._eqsConj.getConj.empty());
    ASSERT_TRUE(term::imageOf(st._eqsSubst(), term::LVar("x", term::LSortMsg, 1)).has_value());
    EXPECT_EQ(*term::imageOf(st._eqsSubst(), term::LVar("x", term::LSortMsg, 1)), kB);
  }
}

TEST(EquationsLive, InsertEdges) {
  const NodeId i = node("i", 1), j = node("j", 2);
  const System s = empty();
  auto none = run(insertEdges({}), s);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].first.second, s);

  // An entry lists source conclusion, its fact, target fact and target premise. Out against In
  // fails on the fact tags, so no edge is added and the case is gone.
  EXPECT_TRUE(run(insertEdges({{conc(i, 0), outFact(kA), inFact(kA), prem(j, 0)}}), s).empty());

  const EqStore split =
      addEqs(maude(), {{xor_({msg("x", 1), msg("y", 2)}), xor_({kA, kB})}}, emptyEqStore()).first;
  // The expected number of cases comes from the same equation added to an empty store, where the
  // first split has id 0.
  const std::size_t n = *splitSize(split, SplitId{0});
  auto two = run(insertEdges({{conc(i, 0), fct("X", {xor_({msg("x", 1), msg("y", 2)})}),
                               fct("X", {xor_({kA, kB})}), prem(j, 0)}}),
                 s);
  // One case per unifier means that insertEdges splits at once and does not leave a split goal.
  ASSERT_EQ(two.size(), n);
  ASSERT_GE(two.size(), 2u);
  // The edge itself does not depend on the unifier, so each case holds the same single edge.
  for (const auto& c : two)
    EXPECT_EQ(c.first.second._sEdges.toList(), (std::vector<Edge>{Edge{conc(i, 0), prem(j, 0)}}));
}

}  // namespace equations_live_test
}  // namespace diduro::soltest
