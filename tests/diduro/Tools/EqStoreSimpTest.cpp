// Simplification of the equation store: the factoring steps on single disjunctions, the store
// steps, the pass loop with its fresh draws, and simplification of one disjunction.
#include <gtest/gtest.h>

#include "Diduro/Tools/EquationStore.hpp"
#include "tests/diduro/Tools/EqStoreTestUtil.hpp"
#include "tests/term/Print.hpp"

namespace diduro {
namespace eq_store_simp_test {

using namespace eqtest;
using Alts = std::vector<LNSubstVFresh>;

// Runs the callback and returns the text of the FatalError it throws. A callback that returns
// normally yields "no fatal error", so a missing failure shows up as a readable string mismatch.
// Exceptions of other types pass through to the test framework.
std::string fatalText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "no fatal error";
}

const LNTerm a = term::pubTerm("a"), b = term::pubTerm("b"), c = term::pubTerm("c"),
             d = term::pubTerm("d"), e = term::pubTerm("e");
// The variable most disjunctions below bind is called vv because v is already the helper that
// turns a variable into a term.
const LVar vv = mv("v"), w = mv("w", 1);

// The alternatives of a disjunction in set order, as the steps receive them.
Alts sorted(Alts xs) {
  // Going through the set orders the alternatives and merges equal ones, so a step sees the same
  // list the store would hand it, whatever order a test writes them in.
  EqAlternatives s(xs.begin(), xs.end());
  return Alts(s.begin(), s.end());
}

// Builds an expected result: the bindings that move into the free substitution, and the single
// disjunction that replaces the one examined.
DisjRewrite rw(LNSubst s, Alts xs) {
  return DisjRewrite{std::move(s), {EqAlternatives(xs.begin(), xs.end())}};
}

// ASSERT_TRUE leaves this helper before an empty optional is dereferenced. It does not end the
// calling test, whose later checks still run.
void expectRewrite(const std::optional<DisjRewrite>& got, const DisjRewrite& want) {
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->subst, want.subst);
  EXPECT_EQ(got->disjs, want.disjs);
}

using Step = std::optional<DisjRewrite> (*)(const Alts&, FreshDraw&);

TEST(EqStoreFactoring, EmptyListYieldsNothingAndNoDraw) {
  for (Step step :
       {&simpAbstractVar, &simpIdentify, &simpAbstract, &simpAbstractName, &simpSingleton}) {
    utils::FreshState st(10);
    FreshDraw draw(st);
    EXPECT_FALSE(step({}, draw).has_value());
    // The supply started at 10, so reading 10 here proves that the step took no number before
    // giving up.
    EXPECT_EQ(st.next(), 10);
  }
}

TEST(EqStoreFactoring, AbstractVarBindsToAFreshVariableOfTheSmallerSort) {
  utils::FreshState st(10);
  // The draw object takes its numbers from st, so st shows afterwards how many a step consumed.
  FreshDraw draw(st);
  const LVar x1 = fv("k", 1), x2 = fv("l", 2);
  // The expected variable takes its name from the bound variable v, its sort from the images, and
  // its number from the first draw.
  const LVar y("v", term::LSortFresh, 10);
  // Both images of the message variable v are fresh-sorted variables. The free substitution
  // therefore maps v to the new v.10, and the alternatives go on to distinguish k.1 from l.2 as
  // images of v.10.
  expectRewrite(simpAbstractVar(sorted({alt({{vv, v(x1)}}), alt({{vv, v(x2)}})}), draw),
                rw(sub({{vv, v(y)}}), {alt({{y, v(x1)}}), alt({{y, v(x2)}})}));
  // The others must match the sort of the first image; equal sorts are no candidate.
  EXPECT_FALSE(simpAbstractVar(sorted({alt({{vv, v(x1)}}), alt({{vv, v(pv("p", 2))}})}), draw));
  // Here the images are message variables like v itself, so a new variable would not narrow the
  // sort and the step declines.
  EXPECT_FALSE(
      simpAbstractVar(sorted({alt({{vv, v(mv("m", 3))}}), alt({{vv, v(mv("n", 4))}})}), draw));
  // One number is gone, taken by the successful call; the two rejected calls drew nothing.
  EXPECT_EQ(st.next(), 11);
}

TEST(EqStoreFactoring, IdentifyKeepsTheSmallerSortAndRejectsIncomparableOnes) {
  utils::FreshState st(10);
  FreshDraw draw(st);
  const LNTerm t = h(a), r = h(b);
  const LVar p = mv("p"), q = mv("q", 1);
  // p and q share an image in both alternatives, h(a) in one and h(b) in the other, so q is bound
  // to p. The alternatives keep the entry of the variable just bound: solving q = h(a) under q ↦ p
  // hands the image over to p.
  expectRewrite(simpIdentify(sorted({alt({{p, t}, {q, t}}), alt({{p, r}, {q, r}})}), draw),
                rw(sub({{q, v(p)}}), {alt({{q, t}}), alt({{q, r}})}));
  const LVar qf = fv("q", 1);
  // With q of the smaller fresh sort the direction turns round: p is bound to q, and p's entry
  // stays in the alternatives.
  expectRewrite(simpIdentify(sorted({alt({{p, t}, {qf, t}}), alt({{p, r}, {qf, r}})}), draw),
                rw(sub({{p, v(qf)}}), {alt({{p, t}}), alt({{p, r}})}));
  // An alternative mapping only one of the pair rules the pair out.
  EXPECT_FALSE(simpIdentify(sorted({alt({{p, t}, {q, t}}), alt({{p, r}})}), draw));
  // Public and fresh sorts are not ordered, so neither variable can stand for the other. Sharing
  // an image is then a fatal error instead of a declined step.
  const LVar pp = pv("p"), qq = fv("q", 1);
  EXPECT_EQ(fatalText([&] {
              simpIdentify(sorted({alt({{pp, t}, {qq, t}})}), draw);
            }),
            "EquationStore.simpIdentify: impossible, variables with incomparable sorts: " +
                utils::show(pp) + " and " + utils::show(qq));
  // Identification reuses existing variables, so the supply is still at its start.
  EXPECT_EQ(st.next(), 10);
}

TEST(EqStoreFactoring, AbstractSharedSymbolDrawsArgumentsInOrder) {
  utils::FreshState st(10);
  FreshDraw draw(st);
  const LVar x1("x", term::LSortMsg, 10), x2("x", term::LSortMsg, 11);
  // Both images of v have f at the top. The free substitution gets v ↦ f(x.10, x.11), and the
  // alternatives map x.10 and x.11 to their own arguments: a and b, or c and d. The binding of w,
  // present in one alternative, is carried along untouched.
  expectRewrite(
      simpAbstract(sorted({alt({{vv, f(a, b)}, {w, a}}), alt({{vv, f(c, d)}})}), draw),
      rw(sub({{vv, f(v(x1), v(x2))}}), {alt({{x1, a}, {x2, b}, {w, a}}), alt({{x1, c}, {x2, d}})}));
  // AC symbols of different arities: the first argument, and the rest under the symbol.
  const LVar y1("x", term::LSortMsg, 12), y2("x", term::LSortMsg, 13);
  auto x = [](std::vector<LNTerm> xs) { return term::fAppAC<LNTerm>(term::Xor, std::move(xs)); };
  // Arities three and two still give two variables: a ⊕ b ⊕ c splits into a and b ⊕ c, while d ⊕ e
  // splits into d and e.
  expectRewrite(simpAbstract(sorted({alt({{vv, x({a, b, c})}}), alt({{vv, x({d, e})}})}), draw),
                rw(sub({{vv, x({v(y1), v(y2)})}}),
                   {alt({{y1, a}, {y2, x({b, c})}}), alt({{y1, d}, {y2, e}})}));
  // Two draws for f and two for xor bring the supply from 10 to 14.
  EXPECT_EQ(st.next(), 14);
  auto l = [](std::vector<LNTerm> xs) { return term::fAppList<LNTerm>(std::move(xs)); };
  // Lists of lengths one and two share a symbol but have no common argument count, and unlike xor
  // they cannot be regrouped, so the step aborts.
  EXPECT_EQ(fatalText([&] {
              simpAbstract(sorted({alt({{vv, l({a})}}), alt({{vv, l({b, c})}})}), draw);
            }),
            "simpAbstract: impossible, invalid arities or List operator encountered.");
  // An empty xor is zero; an empty union has no unit and stays an application.
  auto u = [](std::vector<LNTerm> xs) { return term::fAppAC<LNTerm>(term::Union, std::move(xs)); };
  EXPECT_EQ(fatalText([&] {
              simpAbstract(sorted({alt({{vv, u({})}}), alt({{vv, u({b, c})}})}), draw);
            }),
            "simpAbstract: impossible, AC symbols must have arity >= 2.");
}

TEST(EqStoreFactoring, AbstractNameBindsTheSharedConstant) {
  utils::FreshState st(10);
  FreshDraw draw(st);
  // Both alternatives map v to the name c, which moves to the free substitution and leaves them.
  // The images of w are applications, so this step ignores them although they share h.
  expectRewrite(
      simpAbstractName(sorted({alt({{vv, c}, {w, h(a)}}), alt({{vv, c}, {w, h(b)}})}), draw),
      rw(sub({{vv, c}}), {alt({{w, h(a)}}), alt({{w, h(b)}})}));
  EXPECT_FALSE(simpAbstractName(sorted({alt({{vv, c}}), alt({{vv, d}})}), draw));
}

// ---- Store steps and the pass loop --------------------------------------------------------------

bool always(const LNSubst&, const LNSubstVFresh&) {
  // True marks an alternative as contradictory, so this test prunes whatever it is asked about;
  // never is its counterpart.
  return true;
}

TEST(EqStoreSimp, StoresWithoutDisjunctionsOrFalseAtTheStartStayAsTheyAre) {
  utils::FreshState st(10);
  const EqStore plain = store(sub({{vv, h(v(w))}}), {}, 3);
  EXPECT_EQ(simp(noTheory(), never, plain, st), plain);
  // Split 1 is empty, which already makes the store false. Simplification leaves it as it stands:
  // split 2 is not pruned despite the always test, and the conjunction is not rewritten to its
  // canonical form.
  const EqStore no = store({}, {{SplitId{2}, {alt({{vv, a}})}}, {SplitId{1}, {}}}, 3);
  EXPECT_EQ(simp(noTheory(), always, no, st), no);
  EXPECT_EQ(st.next(), 10);
}

TEST(EqStoreSimp, PruningEveryAlternativeGivesTheCanonicalFalseConjunction) {
  utils::FreshState st(10);
  FreshDraw draw(st);
  EqStore s = store(sub({{w, c}}), {{SplitId{4}, {alt({{vv, a}}), alt({{vv, b}})}}}, 6);
  EXPECT_TRUE(simpPass(noTheory(), always, s, draw));
  // The split numbered 4 gives way to the canonical false conjunction, while the substitution and
  // the counter 6 survive.
  EXPECT_EQ(s, store(sub({{w, c}}), falseEqConstrConj().getConj, 6));
  // A pass returns whether it changed anything, and a false store gives it nothing more to do,
  // which is what lets the loop stop.
  EXPECT_FALSE(simpPass(noTheory(), always, s, draw));
}

TEST(EqStoreSimp, EmptyAlternativeCollapsesItsDisjunctionWhichIsFoldedInTheSamePass) {
  utils::FreshState st(10);
  FreshDraw draw(st);
  const EqDisjunction other{SplitId{5}, {alt({{w, a}}), alt({{w, b}})}};
  // An alternative without bindings holds under any assignment, so it makes v ↦ a beside it
  // irrelevant. Split 2 shrinks to the empty alternative and folds away without adding a binding,
  // and split 5 stays because a and b have nothing in common.
  EqStore s = store({}, {{SplitId{2}, {alt({}), alt({{vv, a}})}}, other}, 6);
  EXPECT_TRUE(simpPass(noTheory(), never, s, draw));
  EXPECT_EQ(s, store({}, {other}, 6));
}

TEST(EqStoreSimp, OneAlternativeDisjunctionsFoldOnePerPassInConjunctionOrder) {
  utils::FreshState st(10);
  FreshDraw draw(st);
  EqStore s = store({}, {{SplitId{1}, {alt({{vv, h(a)}})}}, {SplitId{0}, {alt({{w, h(b)}})}}}, 2);
  // The first pass folds the front disjunction; the other one is only factored (h, then the
  // name, move into the free substitution) down to the empty alternative, folded next pass.
  const LVar x10("x", term::LSortMsg, 10);
  EXPECT_TRUE(simpPass(noTheory(), never, s, draw));
  // Factoring w ↦ h(b) draws x.10 and binds w to h(x.10); the name step then binds x.10 to b, and
  // composition turns w's image back into h(b). The binding of x.10 remains in the domain.
  EXPECT_EQ(s, store(sub({{vv, h(a)}, {w, h(b)}, {x10, b}}), {{SplitId{0}, {alt({})}}}, 2));
  EXPECT_TRUE(simpPass(noTheory(), never, s, draw));
  EXPECT_EQ(s, store(sub({{vv, h(a)}, {w, h(b)}, {x10, b}}), {}, 2));
  EXPECT_FALSE(simpPass(noTheory(), never, s, draw));
}

TEST(EqStoreSimp, RenamingsAreDroppedAndEqualResultsMerge) {
  // Mapping v to the bound variable r.9 says nothing about v. Without that entry the first
  // alternative equals the second, and the set keeps one.
  EqStore s = store({}, {{SplitId{0}, {alt({{vv, v(mv("r", 9))}, {w, a}}), alt({{w, a}})}}}, 1);
  EXPECT_TRUE(simpRemoveRenamings(s));
  EXPECT_EQ(s, store({}, {{SplitId{0}, {alt({{w, a}})}}}, 1));
  EXPECT_FALSE(simpRemoveRenamings(s));
}

TEST(EqStoreSimp, RewriteReplacesTheDisjunctionInPlaceUnderItsNumber) {
  utils::FreshState st(10);
  FreshDraw draw(st);
  const LVar z = mv("z", 2), u = mv("u", 3);
  const EqDisjunction d5{SplitId{5}, {alt({{vv, a}}), alt({{vv, b}})}};
  const EqDisjunction d7{SplitId{7}, {alt({{u, a}}), alt({{u, b}})}};
  EqStore s = store({}, {d5, {SplitId{3}, {alt({{w, c}, {z, a}}), alt({{w, c}, {z, b}})}}, d7}, 8);
  // Split 5 offers no shared name, so the search moves on to split 3, where w is c in both
  // alternatives.
  EXPECT_TRUE(applyToFirstDisj(noTheory(), simpAbstractName, s, draw));
  EXPECT_EQ(s, store(sub({{w, c}}), {d5, {SplitId{3}, {alt({{z, a}}), alt({{z, b}})}}, d7}, 8));
}

TEST(EqStoreSimp, SingletonConversionDrawsBeforeTheFactoringSteps) {
  utils::FreshState st(10);
  const LVar r = mv("r", 3), x = mv("x", 4);
  const EqStore s = store({},
                          {{SplitId{0}, {alt({{x, h(v(r))}})}},
                           {SplitId{1}, {alt({{vv, f(a, b)}}), alt({{vv, f(c, d)}})}}},
                          2);
  const LVar r10("r", term::LSortMsg, 10), x11("x", term::LSortMsg, 11),
      x12("x", term::LSortMsg, 12);
  // Split 0 has one alternative, whose bound r becomes the free r.10. The arguments of f in split
  // 1 are drawn afterwards as x.11 and x.12; the other order would shift these numbers.
  EXPECT_EQ(simp(noTheory(), never, s, st),
            store(sub({{x, h(v(r10))}, {vv, f(v(x11), v(x12))}}),
                  {{SplitId{1}, {alt({{x11, a}, {x12, b}}), alt({{x11, c}, {x12, d}})}}}, 2));
  EXPECT_EQ(st.next(), 13);
}

TEST(EqStoreSimp, SimpDisjunctionOnNoneOneAndTooManyDisjunctions) {
  utils::FreshState st(10);
  // No alternatives means false, reported as a present but empty set. An absent set, as in the
  // next case, means that nothing is left to choose.
  auto [s0, none] = simpDisjunction(noTheory(), always, {}, st);
  EXPECT_EQ(s0, LNSubst{});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  const LVar r = mv("r", 3);
  auto [s1, folded] = simpDisjunction(noTheory(), never, {alt({{vv, h(v(r))}})}, st);
  EXPECT_EQ(s1, sub({{vv, h(v(LVar("r", term::LSortMsg, 10)))}}));
  EXPECT_FALSE(folded.has_value());
  // A test that never answers true drops nothing; factoring still applies.
  auto [s2, kept] = simpDisjunction(noTheory(), never, {alt({{vv, h(a)}}), alt({{vv, h(b)}})}, st);
  // The shared h moves out as v ↦ h(x.11), numbered after the r.10 drawn above, and the two
  // alternatives now differ in x.11.
  EXPECT_EQ(s2, sub({{vv, h(v(LVar("x", term::LSortMsg, 11)))}}));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->size(), 2u);
  // The result has room for one disjunction at most, so a store holding two is a fatal error.
  const EqStore two = store({}, {{SplitId{1}, {alt({{vv, a}})}}, {SplitId{0}, {alt({{w, b}})}}}, 2);
  const std::string msg = fatalText([&] { simpDisjunctionResult(two); });
  EXPECT_EQ(msg.rfind("simplifyDisjunction: imposible, unexpected conjunction `Conj {getConj = "
                      "[(SplitId {unSplitId = 1},",
                      0),
            0u)
      << msg;
  EXPECT_EQ(msg.back(), '\'');
}

}  // namespace eq_store_simp_test
}  // namespace diduro
