// Formula insertion: what is reduced at once, what is kept, what is recorded as solved, the draw
// order of existentials, the negated atoms that turn into disjunctions, and the last node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro::soltest {
namespace formulas_live_test {

using ctest::node;
using systest::fct;
using term::LNTerm;
using utils::FreshState;
using utils::Integer;

// Formulas are parsed against the plain theory's signature, inserted into a system, and the
// resulting cases are compared field by field. Insertion spreads a formula over several parts of
// the system: the pending and solved formula sets, the goals, the ordering atoms, the last node,
// and the subterm and equation stores. The tests check which of these receive something and how
// many fresh variables were drawn. The last test covers reducibleFormula, the predicate that
// classifies formulas without inserting them.
const solvertest::SolverTheory& th() {
  return solvertest::plainTheory();
}
LNGuarded g(const char* text) {
  return solvertest::parseGuarded(th().sig, text);
}
// The mark flag decides whether the outermost formula is recorded as solved. The supply starts at
// 10, so the first drawn variable has index 10 and the number of draws is the final index minus
// 10.
auto run(const LNGuarded& f, const System& s = empty(), bool mark = true) {
  return runReduction(insertFormulaWithMark(mark, f), th().context, s, FreshState(10));
}
std::vector<std::string> shown(const FormulaSet& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(utils::renderOneLine(prettyGuarded(f)));
  return out;
}
// Texts follow the iteration order of the goal map, and a solved goal gets a suffix, so a goal
// that is unexpectedly solved also fails the comparison.
std::vector<std::string> goalTexts(const System& s) {
  std::vector<std::string> out;
  for (const auto& [gl, st] : s._sGoals)
    out.push_back(utils::show(gl) + (st._gsSolved ? " solved" : ""));
  return out;
}
LessAtom formulaLess(const NodeId& a, const NodeId& b) {
  return LessAtom{a, b, Reason::Formula};
}

// ∀ #k. last(#k) ⇒ ⊥, which the parser rejects as unguarded.
LNGuarded allLastFalse() {
  // Bound index 0 refers to the innermost binder, here the single node variable k declared in the
  // hints below.
  const auto k =
      LNGuarded::TermT::lit(LNGuarded::Lit::var(term::BVar<term::LVar>(term::Bound{Integer(0)})));
  return LNGuarded::gGuarded(Quantifier::All, {Hint{"k", term::LSortNode}},
                             {LNGuarded::Atom(Last<LNGuarded::TermT>{k})}, gfalse());
}

// Parsed free node variables carry index 0.
const NodeId kI = node("i", 0), kJ = node("j", 0), kL = node("l", 0);

TEST(FormulasLive, StoredOrSolvedFormulaIsANoOp) {
  for (const char* text : {"#i < #j | #j < #i", "#i < #j", "Ex #k. A() @ #k"}) {
    const LNGuarded f = g(text);
    // Field 0 puts the formula among the pending formulas and 1 among the solved ones. Either is
    // enough to stop a second insertion.
    for (auto field : {0, 1}) {
      System s = empty();
      s = (field == 0 ? sFormulas : sSolvedFormulas).modify(s, [&](FormulaSet fs) {
        fs.insert(f);
        return fs;
      });
      auto cs = run(f, s);
      ASSERT_EQ(cs.size(), 1u) << text;
      EXPECT_EQ(cs[0].first.second, s) << text;
      // The supply matters most for the existential, which would draw a variable for #k if it were
      // opened again.
      EXPECT_EQ(cs[0].second, FreshState(10)) << text;
    }
  }
}

TEST(FormulasLive, ConstantsConjunctionsAndExistentials) {
  {
    auto cs = run(gtrue());
    ASSERT_EQ(cs.size(), 1u);
    const System& s = cs[0].first.second;
    EXPECT_EQ(*s._sSolvedFormulas, FormulaSet{gtrue()});
    EXPECT_TRUE(s._sFormulas->empty() && s._sGoals.empty());
  }
  {
    auto cs = run(gfalse());
    ASSERT_EQ(cs.size(), 1u);
    const System& s = cs[0].first.second;
    // False stays among the pending formulas, unlike true, and it also yields a disjunction goal
    // with no alternatives, a goal that has no case to continue with.
    EXPECT_EQ(*s._sFormulas, FormulaSet{gfalse()});
    EXPECT_TRUE(s._sSolvedFormulas->empty());
    EXPECT_EQ(goalTexts(s),
              std::vector<std::string>{utils::show(Goal{DisjG{utils::Disj<LNGuarded>{{}}}})});
  }
  {
    // The conjunction is solved, its atoms are inserted but not recorded.
    const LNGuarded f = g("#i < #j & #j < #l");
    auto cs = run(f);
    ASSERT_EQ(cs.size(), 1u);
    const System& s = cs[0].first.second;
    EXPECT_EQ(*s._sSolvedFormulas, FormulaSet{f});
    EXPECT_EQ(s._sLessAtoms.toList(),
              (std::vector<LessAtom>{formulaLess(kI, kJ), formulaLess(kJ, kL)}));
    // Unmarked, nothing is recorded.
    auto un = run(f, empty(), false);
    EXPECT_TRUE(un[0].first.second._sSolvedFormulas->empty());
  }
  {
    // Two binders: x then k drawn in that order; index 0 (k) gets the last one.
    const LNGuarded ex = g("Ex x #k. A(x) @ #k");
    // Marking is off here, yet the existential is recorded as solved below. That record is what
    // prevents it from being opened twice with different variables.
    auto cs = run(ex, empty(), false);
    ASSERT_EQ(cs.size(), 1u);
    const System& s = cs[0].first.second;
    EXPECT_EQ(cs[0].second, FreshState(12));
    EXPECT_EQ(*s._sSolvedFormulas, FormulaSet{ex});
    // x takes 10 and k takes 11, and the supply ends at 12. Swapping the draws would give k.10 and
    // x.11 and change the goal.
    EXPECT_EQ(goalTexts(s), std::vector<std::string>{utils::show(
                                Goal{ActionG{node("k", 11), fct("A", {systest::msg("x", 10)})}})});

    // Inside a conjunction it is still recorded, and a second conjunction holding it draws nothing.
    const LNGuarded c1 = g("(Ex x #k. A(x) @ #k) & #i < #j");
    const LNGuarded c2 = g("(Ex x #k. A(x) @ #k) & #j < #l");
    auto first = run(c1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].first.second._sSolvedFormulas->contains(ex));
    auto second =
        runReduction(insertFormula(c2), th().context, first[0].first.second, first[0].second);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].second, first[0].second);
    // Still one goal: the action from the first conjunction. The second one adds only the ordering
    // of j and l.
    EXPECT_EQ(second[0].first.second._sGoals.size(), 1u);
  }
}

TEST(FormulasLive, NegatedAtoms) {
  struct Row {
    const char* name;
    const char* text;
    // A last node that is already present avoids the draw, because the negated atom can be stated
    // relative to it.
    std::optional<NodeId> last;  // of the system before
    int draws;
    std::vector<std::string> goals;
    std::vector<LessAtom> less;
    bool stored;  // kept in _sFormulas rather than solved
  };
  // With the supply at 10, a system without a last node gets this one.
  const NodeId last10 = node("last", 10);
  const auto disj = [](const char* t) {
    // The expected goal is made from parsed text and taken apart into its disjuncts, so it prints
    // in the same form as the goal produced by insertion.
    return utils::show(Goal{DisjG{utils::Disj<LNGuarded>{*g(t).ifGDisj()}}});
  };
  // A negated atom becomes the alternatives that remain in a total order: not i = j gives i < j or
  // j < i, and not i < j gives i = j or j < i. When i and j coincide, the equation's two
  // alternatives are the same atom, and i < i is inserted directly as an ordering. The negated
  // ordering keeps two different alternatives, i = i and i < i, so it remains a goal. The rows
  // marked as stored match none of these shapes and are kept whole.
  const std::vector<Row> rows = {
      {"last, none yet", "not(last(#i))", std::nullopt, 1, {}, {}, false},
      {"last, present", "not(last(#i))", kL, 0, {disj("#l < #i | #i < #l")}, {}, false},
      {"last of the last node itself", "not(last(#l))", kL, 0, {}, {formulaLess(kL, kL)}, false},
      {"node equation", "not(#i = #j)", std::nullopt, 0, {disj("#i < #j | #j < #i")}, {}, false},
      {"node equation with itself",
       "not(#i = #i)",
       std::nullopt,
       0,
       {},
       {formulaLess(kI, kI)},
       false},
      {"ordering", "not(#i < #j)", std::nullopt, 0, {disj("#i = #j | #j < #i")}, {}, false},
      {"ordering with itself",
       "not(#i < #i)",
       std::nullopt,
       0,
       {disj("#i = #i | #i < #i")},
       {},
       false},
      {"message equation", "not(x = 'a')", std::nullopt, 0, {}, {}, true},
      {"with a binder", nullptr, std::nullopt, 0, {}, {}, true},
      {"two guards", "All #k. A() @ #k & B() @ #k ==> F", std::nullopt, 0, {}, {}, true},
      {"body not false", "All #k. A() @ #k ==> B() @ #k", std::nullopt, 0, {}, {}, true},
      {"action guard", "not(A() @ #i)", std::nullopt, 0, {}, {}, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A null text selects the formula built by hand, as the parser cannot supply it.
    const LNGuarded f = r.text ? g(r.text) : allLastFalse();
    System s = empty();
    s._sLastAtom = r.last;
    auto cs = run(f, s);
    ASSERT_EQ(cs.size(), 1u);
    const System& out = cs[0].first.second;
    EXPECT_EQ(cs[0].second, FreshState(10 + r.draws));
    // The drawn last node has index 10, which parsed text cannot express, so this row's goal is
    // compared atom by atom and its goals column is not consulted.
    if (r.draws == 1) {
      EXPECT_EQ(out._sLastAtom, std::optional<NodeId>(last10));
      ASSERT_EQ(out._sGoals.size(), 1u);
      const auto& d = std::get<DisjG>(out._sGoals.begin()->first).disj.getDisj;
      ASSERT_EQ(d.size(), 2u);
      // The atoms are stored with bound-variable terms, so they are converted to ordinary
      // variables before the comparison.
      EXPECT_EQ(bvarToLVar<term::Name>(*d[0].ifGAto()),
                LNTermAtom(Less<LNTerm>{term::varTerm(last10), term::varTerm(kI)}));
      EXPECT_EQ(bvarToLVar<term::Name>(*d[1].ifGAto()),
                LNTermAtom(Less<LNTerm>{term::varTerm(kI), term::varTerm(last10)}));
    } else {
      EXPECT_EQ(out._sLastAtom, r.last);
      EXPECT_EQ(goalTexts(out), r.goals);
    }
    EXPECT_EQ(out._sLessAtoms.toList(), r.less);
    // A formula ends up in exactly one of the two sets, never in both and never in neither.
    EXPECT_EQ(out._sSolvedFormulas->contains(f), !r.stored);
    EXPECT_EQ(out._sFormulas->contains(f), r.stored);
  }
}

TEST(FormulasLive, SubtermAtoms) {
  const LNTerm x = systest::msg("x", 0), y = systest::msg("y", 0);
  SubtermStore st = emptySubtermStore();
  // The pair is placed in the solved set by hand, so the test does not depend on how the store
  // would solve it.
  st._solvedSubterms.insert({x, y});
  System s = sSubtermStore.set(empty(), st);
  // A solved pair leaves the store as it was; another pair is added.
  auto solvedPair = runOne(insertAtom(Subterm<LNTerm>{x, y}), s, th().context);
  EXPECT_EQ(*solvedPair.first.second._sSubtermStore, st);
  auto other = runOne(insertAtom(Subterm<LNTerm>{y, x}), s, th().context);
  // Pairs are ordered: y below x is new although x below y is solved.
  EXPECT_EQ(other.first.second._sSubtermStore->_posSubterms, (SubtermSet{{y, x}}));
  // A negated one goes to the negative set only.
  auto neg = run(g("not(x << y)"), s);
  ASSERT_EQ(neg.size(), 1u);
  EXPECT_EQ(neg[0].first.second._sSubtermStore->_negSubterms, (SubtermSet{{x, y}}));
  // The negated pair is the solved one, and its solved entry stays in place next to the new
  // negative entry.
  EXPECT_EQ(neg[0].first.second._sSubtermStore->_solvedSubterms, st._solvedSubterms);
  EXPECT_TRUE(neg[0].first.second._sSubtermStore->_posSubterms.empty());
  // Syntactic atoms change nothing.
  auto syn = runOne(insertAtom(LNTermAtom(Syntactic<Unit2, LNTerm>{})), s, th().context);
  EXPECT_EQ(syn.first.second, s);
}

TEST(FormulasLive, LastNodes) {
  System s = empty();
  auto first = runOne(insertLastNode(kI), s, th().context);
  // The indicator says Unchanged although the last node has just been set, so it must not be read
  // as proof that the system is the same.
  EXPECT_EQ(first.first.first, Unchanged);
  EXPECT_EQ(first.first.second._sLastAtom, std::optional<NodeId>(kI));
  // A second last node is equated with the first, which stays.
  auto second = runOne(insertAtom(LNTermAtom(Last<LNTerm>{term::varTerm(kJ)})), first.first.second,
                       th().context);
  EXPECT_EQ(second.first.second._sLastAtom, std::optional<NodeId>(kI));
  // The single binding identifies i and j. The last node is left as i, not replaced by j.
  EXPECT_EQ(second.first.second._sEqStore->_eqsSubst().sMap.size(), 1u);
  // A store that is already contradictory refutes the case.
  System dead = first.first.second;
  EqStore contradictory = emptyEqStore();
  // An entry with no alternatives is an empty disjunction, which cannot be satisfied.
  contradictory._eqsConj.getConj.push_back({SplitId{0}, {}});
  // The copy already has i as its last node, so inserting j must go through the equation between
  // them, and there the broken store ends the case.
  dead = sEqStore.set(dead, contradictory);
  EXPECT_TRUE(runReduction(insertLastNode(kJ), th().context, dead, FreshState(0)).empty());
}

TEST(FormulasLive, Reducible) {
  // Being reducible is not the same as being rewritten on insertion: a negated node equation is
  // turned into a disjunction in the NegatedAtoms test and is still classified as false here,
  // while a negated ordering is true.
  const std::vector<std::pair<const char*, bool>> rows = {
      {"#i < #j", true},         {"#i < #j & #j < #l", true}, {"#i < #j | #j < #i", false},
      {"Ex #k. A() @ #k", true}, {"not(#i < #j)", true},      {"not(last(#i))", true},
      {"not(x << y)", true},     {"not(#i = #j)", false},     {"not(A() @ #i)", false},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(reducibleFormula(g(text)), want) << text;
  EXPECT_FALSE(reducibleFormula(allLastFalse()));
  // The guard of "not(#i < #j)" with another body.
  const LNGuarded negLess = g("not(#i < #j)");
  const auto& q = *negLess.ifGGuarded();
  // A negated atom is a universal formula with no binders, the atom as its one guard and false as
  // its body. This check ensures that the next line changes nothing but the body.
  EXPECT_TRUE(q.hints.empty() && q.guards.size() == 1);
  // With j < i in place of false it is a real implication and no longer the negation of an atom,
  // so it does not count as reducible.
  EXPECT_FALSE(reducibleFormula(LNGuarded::gGuarded(Quantifier::All, {}, q.guards, g("#j < #i"))));
  EXPECT_TRUE(reducibleFormula(gtrue()));
  // This agrees with insertion, where true is recorded as solved and false is kept as pending.
  EXPECT_FALSE(reducibleFormula(gfalse()));
}

}  // namespace formulas_live_test
}  // namespace diduro::soltest
