// Unambiguous actions, the valuation of atoms and its propagation, and the subterm-store step,
// against a live Maude.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Solver/Simplify/SimplifyTestUtil.hpp"

namespace diduro::simptest {
namespace valuation_live_test {

using systest::fct;
using systest::msg;
using systest::protoInst;

const NodeId ni = node("i", 1), nj = node("j", 2), nk = node("k", 3);
const LNTerm x = msg("x", 4), y = msg("y", 5);

ClassifiedRules protocolOnly(std::vector<RuleAC> rs) {
  ClassifiedRules c;
  c._crProtocol = std::move(rs);
  return c;
}

TEST(ValuationLive, UnambiguousSignatures) {
  const ActionSignature a2{ProtoFact{Linear, "A", 2}, 2}, a1{ProtoFact{Linear, "A", 1}, 1};
  using Sigs = std::set<ActionSignature>;
  EXPECT_EQ(unambiguousActionSignatures(protocolOnly({rule("R", {}, {"A(x, y)"}, {})})),
            (Sigs{a2}));
  EXPECT_EQ(unambiguousActionSignatures(
                protocolOnly({rule("R", {}, {"A(x)"}, {}), rule("S", {}, {"A(y)"}, {})})),
            Sigs{});
  EXPECT_EQ(unambiguousActionSignatures(protocolOnly({rule("R", {}, {"A(x)", "A(y)"}, {})})),
            Sigs{});
  EXPECT_EQ(unambiguousActionSignatures(
                protocolOnly({rule("R", {}, {"A(x)", "A(x, y)"}, {}), rule("S", {}, {}, {})})),
            (Sigs{a1, a2}));
}

TEST(ValuationLive, OnlyGoalsOfUnambiguousSignaturesAreSolved) {
  ProofContext c = pc();
  c._pcRules = protocolOnly({rule("R", {}, {"A(x, y)"}, {})});
  const LNTerm u = term::fAppAC<LNTerm>(term::Union, {x, y});
  const Goal two = ActionG{ni, fct("A", {x, y})}, one = ActionG{nj, fct("A", {x})},
             onUnion = ActionG{nk, fct("A", {u, y})};
  System s = emptySystem(SourceKind::RefinedSource, false);
  for (const auto& g : {two, one, onUnion}) s = systest::insertGoal(s, g);
  const auto cs = runReduction(solveUnambiguousActions(), c, s, utils::FreshState(50));
  ASSERT_EQ(cs.size(), 1U);
  EXPECT_EQ(cs[0].first.first, Changed);
  const System& out = cs[0].first.second;
  EXPECT_TRUE(out._sGoals.lookup(two)->_gsSolved);
  EXPECT_FALSE(out._sGoals.lookup(one)->_gsSolved);
  EXPECT_FALSE(out._sGoals.lookup(onUnion)->_gsSolved);
  EXPECT_TRUE(out._sNodes.lookup(ni));

  const auto none = runReduction(solveUnambiguousActions(), pc(), s, utils::FreshState(50));
  ASSERT_EQ(none.size(), 1U);
  EXPECT_EQ(none[0].first.first, Unchanged);
  EXPECT_EQ(none[0].first.second, s);
}

// A run after one that solved nothing looks at the changed goals only; it must solve what a run
// without that memory solves: a new goal, and an old one when the signatures are others now.
TEST(ValuationLive, ALaterRunSolvesWhatAWholeScanSolves) {
  ProofContext ofTwo = pc(), ofOne = pc();
  ofTwo._pcRules = protocolOnly({rule("R", {}, {"A(x, y)"}, {})});
  ofOne._pcRules = protocolOnly({rule("R", {}, {"A(x)"}, {})});
  const Goal two = ActionG{ni, fct("A", {x, y})}, one = ActionG{nj, fct("A", {x})};
  struct Step {
    const char* name;
    const ProofContext* second;  // the context of the second run
    std::vector<Goal> added;     // before the second run
    std::vector<Goal> solved;    // by it
  };
  const std::vector<Step> steps = {
      {"a new goal", &ofTwo, {two}, {two}},
      {"no new goal", &ofTwo, {}, {}},
      {"an old goal under other signatures", &ofOne, {}, {one}},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    RedState first{systest::insertGoal(emptySystem(SourceKind::RefinedSource, false), one),
                   utils::FreshState(50)};
    auto cs = solveUnambiguousActions()(ofTwo, first);
    ASSERT_EQ(cs.size(), 1U);
    ASSERT_EQ(cs[0].first, Unchanged);
    RedState later = std::move(cs[0].second);
    ASSERT_TRUE(later.unambiguousActionsMemo.p);
    for (const auto& g : st.added) later.sys = systest::insertGoal(later.sys, g);
    RedState forgetful = later;
    forgetful.unambiguousActionsMemo.p.reset();
    const auto got = solveUnambiguousActions()(*st.second, later);
    const auto want = solveUnambiguousActions()(*st.second, forgetful);
    ASSERT_EQ(got.size(), 1U);
    ASSERT_EQ(want.size(), 1U);
    EXPECT_EQ(got[0].first, st.solved.empty() ? Unchanged : Changed);
    EXPECT_EQ(got[0].first, want[0].first);
    EXPECT_EQ(got[0].second.sys, want[0].second.sys);
    for (const auto& g : st.solved) EXPECT_TRUE(got[0].second.sys._sGoals.lookup(g)->_gsSolved);
  }
}

LNTermAtom act(const NodeId& i, LNFact f) {
  return Action<LNTerm>{term::varTerm(i), std::move(f)};
}
LNTermAtom eq(LNTerm a, LNTerm b) {
  return EqE<LNTerm>{std::move(a), std::move(b)};
}
LNTermAtom less(const NodeId& i, const NodeId& j) {
  return Less<LNTerm>{term::varTerm(i), term::varTerm(j)};
}
LNTermAtom last(const NodeId& i) {
  return Last<LNTerm>{term::varTerm(i)};
}

TEST(ValuationLive, TheTableRowByRow) {
  const LNTerm a = term::pubTerm("a"), b = term::pubTerm("b");
  // i runs R (action A(x)), k runs S: the two can never be one node; j is unlabelled, its goal
  // B(y) open; i < j.
  System base = emptySystem(SourceKind::RefinedSource, false);
  base = systest::addNode(base, ni, protoInst("R", {}, {}, {fct("A", {x})}));
  base = systest::addNode(base, nk, protoInst("S", {}, {}, {}));
  base = systest::insertGoal(base, ActionG{nj, fct("B", {y})});
  base._sLessAtoms.insert(LessAtom{ni, nj, Reason::Formula});
  System lastI = base, lastK = base;
  lastI._sLastAtom = ni;
  lastK._sLastAtom = nk;
  const NodeId free = node("f", 20), free2 = node("g", 21);

  struct Row {
    const char* what;
    const System* s;
    LNTermAtom atom;
    std::optional<bool> expected;
  };
  const std::vector<Row> rows{
      {"action: a goal", &base, act(nj, fct("B", {y})), true},
      {"action: the node's own", &base, act(ni, fct("A", {x})), true},
      {"action: unifiable with the node's", &base, act(ni, fct("A", {y})), std::nullopt},
      {"action: not unifiable", &base, act(ni, fct("C", {y})), false},
      {"action: unlabelled node", &base, act(free, fct("A", {x})), std::nullopt},
      {"equation: equal", &base, eq(x, x), true},
      {"equation: distinct names", &base, eq(a, b), false},
      {"equation: ordered nodes", &base, eq(term::varTerm(nj), term::varTerm(ni)), false},
      {"equation: distinct instances", &base, eq(term::varTerm(ni), term::varTerm(nk)), false},
      {"equation: open nodes", &base, eq(term::varTerm(free), term::varTerm(free2)), std::nullopt},
      {"equation: open messages", &base, eq(x, y), std::nullopt},
      {"subterm", &base, Subterm<LNTerm>{x, term::fAppPair(x, y)}, true},
      {"less: same node", &base, less(ni, ni), false},
      {"less: after", &base, less(nj, ni), false},
      {"less: before", &base, less(ni, nj), true},
      {"less: from the last node", &lastK, less(nk, nj), false},
      {"less: to the last node, distinct", &lastK, less(ni, nk), true},
      {"less: open", &base, less(ni, nk), std::nullopt},
      {"last: the last node", &lastI, last(ni), true},
      {"last: a later node in the trace", &base, last(ni), false},
      {"last: another last node, distinct", &lastK, last(ni), false},
      {"last: open", &base, last(nk), std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(atomValuation(pc(), *r.s, r.atom), r.expected) << r.what;
}

TEST(ValuationLive, PropagationReplacesTheFormulasItSimplifies) {
  // A universal without variables whose guard is false, a disjunction one of whose atoms holds,
  // and a formula no atom of which is decided.
  const LNGuarded falseGuard = LNGuarded::gGuarded(
      Quantifier::All, {},
      {Less<BTermOf<term::Name>>{lTermToBTerm(term::varTerm(ni)), lTermToBTerm(term::varTerm(ni))}},
      gfalse());
  Builder b;
  b.sys() = systest::addNode(b.sys(), ni, protoInst("R", {}, {}, {fct("A", {x})}));
  b.insert("A(x.4) @ #i.1 | B(y.5) @ #j.2");
  const System before = b.sys();
  const LNGuarded disj = *before._sFormulas->begin();
  const LNGuarded open = formula("All z #t. B(z) @ #t ==> A(z) @ #t");
  FormulaSet fs = *before._sFormulas;
  fs.insert(falseGuard);
  fs.insert(open);
  b.sys()._sFormulas = utils::Shared<FormulaSet>(fs);

  const auto cs = runReduction(propagateAtomValuation(), pc(), b.sys(), utils::FreshState(50));
  ASSERT_EQ(cs.size(), 1U);
  EXPECT_EQ(cs[0].first.first, Changed);
  const System& out = cs[0].first.second;
  EXPECT_EQ(*out._sFormulas, (FormulaSet{open}));
  EXPECT_TRUE(out._sSolvedFormulas->count(falseGuard));
  EXPECT_TRUE(out._sSolvedFormulas->count(disj));
  EXPECT_TRUE(out._sGoals.lookup(DisjG{utils::Disj<LNGuarded>{*disj.ifGDisj()}})->_gsSolved);

  System untouched = before;
  untouched._sFormulas = utils::Shared<FormulaSet>(FormulaSet{open});
  const auto none = runReduction(propagateAtomValuation(), pc(), untouched, utils::FreshState(50));
  ASSERT_EQ(none.size(), 1U);
  EXPECT_EQ(none[0].first.first, Unchanged);
  EXPECT_EQ(none[0].first.second, untouched);
}

// ---- the subterm-store step ----------------------------------------------------------------

std::pair<ChangeIndicator, System> subtermStep(const System& s) {
  auto cs = runReduction(simplifySubtermConstraints(), pc(), s, utils::FreshState(50));
  EXPECT_EQ(cs.size(), 1U);
  return {cs.at(0).first.first, cs.at(0).first.second};
}
System withStore(System s, SubtermStore st) {
  s._sSubtermStore = utils::Shared<SubtermStore>(std::move(st));
  return s;
}

TEST(ValuationLive, SubtermStepIndicators) {
  const System empty = emptySystem(SourceKind::RefinedSource, false);
  // An undecided negative is only marked processed: no change.
  SubtermStore neg;
  neg._negSubterms = {{x, y}};
  const auto [c1, s1] = subtermStep(withStore(empty, neg));
  EXPECT_EQ(c1, Unchanged);
  EXPECT_EQ(s1._sSubtermStore->_oldNegSubterms, (SubtermSet{{x, y}}));

  // x ⊏ x cannot hold: the store flags itself, which counts.
  SubtermStore cyc;
  cyc._posSubterms = {{x, x}};
  const auto [c2, s2] = subtermStep(withStore(empty, cyc));
  EXPECT_EQ(c2, Changed);
  EXPECT_TRUE(s2._sSubtermStore->_isContradictory);

  // No goal asked for: an open subterm goal the store no longer holds stays.
  const Goal stale = SubtermG{{x, y}};
  const System withGoal = systest::insertGoal(empty, stale);
  const auto [c3, s3] = subtermStep(withGoal);
  EXPECT_EQ(c3, Unchanged);
  EXPECT_EQ(s3, withGoal);
}

TEST(ValuationLive, SubtermStepAlignsTheGoalsWithTheStore) {
  // x ⊏ h(y) needs a case split, so the store asks for its goal.
  const LNTerm hy =
      term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {y});
  SubtermStore pos;
  pos._posSubterms = {{x, hy}};
  const System base = withStore(emptySystem(SourceKind::RefinedSource, false), pos);
  const Goal wanted = SubtermG{{x, hy}}, stale = SubtermG{{x, y}}, done = SubtermG{{y, x}};

  // An open goal the store no longer asks for goes, a solved one stays, the asked one comes.
  System s = systest::insertGoal(systest::insertGoal(base, stale), done);
  s._sGoals.insert_or_assign(done, GoalStatus{true, s._sGoals.lookup(done)->_gsNr, false});
  const auto [c1, s1] = subtermStep(s);
  EXPECT_EQ(c1, Changed);
  EXPECT_EQ(s1._sGoals.lookup(stale), nullptr);
  ASSERT_NE(s1._sGoals.lookup(done), nullptr);
  EXPECT_TRUE(s1._sGoals.lookup(done)->_gsSolved);
  ASSERT_NE(s1._sGoals.lookup(wanted), nullptr);
  EXPECT_FALSE(s1._sGoals.lookup(wanted)->_gsSolved);

  // The asked goal there already: nothing to do.
  const System present = systest::insertGoal(base, wanted);
  const auto [c2, s2] = subtermStep(present);
  EXPECT_EQ(c2, Unchanged);
  EXPECT_EQ(s2, present);
}

TEST(ValuationLive, SubtermStepCountsOnlyNewFormulas) {
  // y ⊏ z is excluded and x ⊏ z is pending: y = x would break it, so the step asks for y ≠ x,
  // with the store as it was (y ⊏ x is excluded already, the negatives were all seen).
  const LNTerm z = msg("z", 6);
  SubtermStore st;
  st._posSubterms = {{x, z}};
  st._negSubterms = {{y, z}, {y, x}};
  st._oldNegSubterms = st._negSubterms;
  const auto [c1, s1] = subtermStep(withStore(emptySystem(SourceKind::RefinedSource, false), st));
  EXPECT_EQ(c1, Changed);
  EXPECT_EQ(*s1._sSubtermStore, st);
  EXPECT_EQ(s1._sFormulas->size(), 1U);
  // Once the formula is known the same store is no change.
  const auto [c2, s2] = subtermStep(s1);
  EXPECT_EQ(c2, Unchanged);
  EXPECT_EQ(s2, s1);
}

}  // namespace valuation_live_test
}  // namespace diduro::simptest
