// The equation store's record: splits and their numbering, the encoding, adding equations and
// variants over free terms, applying substitutions, renaming bound variables, free variables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Diduro/Tools/EquationStore.hpp"
#include "tests/diduro/Tools/EqStoreTestUtil.hpp"
#include "tests/term/Print.hpp"
#include "utils/Binary.hpp"

namespace diduro {
namespace eq_store_test {

using namespace eqtest;
using Bytes = std::vector<std::uint8_t>;

// Turns a fatal error into its message so that tests can compare the whole text. If nothing is
// thrown, the fallback string makes that comparison fail.
std::string fatalText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "no fatal error";
}

const LVar x = mv("x"), y = mv("y", 1), z = mv("z", 2);
const LNTerm a = term::pubTerm("a"), b = term::pubTerm("b"), c = term::pubTerm("c");
// altA and altB give x different constants and so exclude each other, while altC concerns y alone.
// Expected lists below rely on altA sorting before altB.
const LNSubstVFresh altA = alt({{x, a}}), altB = alt({{x, b}}), altC = alt({{y, c}});

TEST(EqStoreSplits, EmptyStoreHasNoSplitsAndNumbersFromZero) {
  const EqStore e = emptyEqStore();
  EXPECT_TRUE(splits(e).empty());
  EXPECT_FALSE(eqsIsFalse(e));
  // An unknown number is answered with an absent value, not an error; -1 is tried too because the
  // false conjunction uses it.
  for (int n : {-1, 0, 1}) {
    EXPECT_FALSE(splitSize(e, SplitId{n}).has_value());
    EXPECT_FALSE(performSplit(e, SplitId{n}).has_value());
    EXPECT_FALSE(splitExists(e, SplitId{n}));
  }
  // The new disjunction takes the counter's current value as its number, and the counter then
  // moves on by one. It goes to the front of the conjunction, so the latest split comes first.
  auto [s1, n0] = addDisj(e, {altA});
  auto [s2, n1] = addDisj(s1, {altB, altC});
  EXPECT_EQ(n0, SplitId{0});
  EXPECT_EQ(s1._eqsNextSplitId, SplitId{1});
  EXPECT_EQ(n1, SplitId{1});
  ASSERT_EQ(s2._eqsConj.size(), 2u);
  EXPECT_EQ(s2._eqsConj.getConj[0].first, SplitId{1});
  EXPECT_EQ(s2._eqsConj.getConj[1].first, SplitId{0});
  // A one-element disjunction stays one; an empty one makes the store false.
  EXPECT_EQ(splitSize(s2, SplitId{0}), 1u);
  EXPECT_TRUE(eqsIsFalse(addDisj(s2, {}).first));
}

TEST(EqStoreSplits, FalseConjunctionIsOneEmptyDisjunctionNumberedMinusOne) {
  EqStore s = emptyEqStore();
  s._eqsConj = falseEqConstrConj();
  EXPECT_TRUE(eqsIsFalse(s));
  EXPECT_EQ(splits(s), std::vector<SplitId>{SplitId{-1}});
  // Size zero differs from the absent size of an unknown split: this one exists and has no
  // alternatives.
  EXPECT_EQ(splitSize(s, SplitId{-1}), 0u);
  EXPECT_TRUE(splitExists(s, SplitId{-1}));
  // Likewise the list of cases is present but empty, so a caller that walks the cases finds no
  // branch to continue with.
  auto cases = performSplit(s, SplitId{-1});
  ASSERT_TRUE(cases.has_value());
  EXPECT_TRUE(cases->empty());
  // An empty disjunction anywhere makes the store false.
  EXPECT_TRUE(
      eqsIsFalse(store({}, {{SplitId{4}, {altA}}, {SplitId{9}, {}}, {SplitId{2}, {altB}}}, 10)));
}

TEST(EqStoreSplits, PerformSplitGivesOneCaseEachUnderTheNextNumber) {
  const LNSubst free = sub({{z, c}});
  const EqStore s = store(free, {{SplitId{3}, {altB, altA}}, {SplitId{1}, {altC}}}, 5);
  auto at3 = performSplit(s, SplitId{3});
  ASSERT_TRUE(at3.has_value());
  // Two alternatives give two stores in set order, altA first although it was written second. The
  // chosen alternative stays as a disjunction of its own under number 5, the counter becomes 6,
  // and the free substitution is left alone.
  EXPECT_EQ(*at3,
            (std::vector<EqStore>{store(free, {{SplitId{5}, {altA}}, {SplitId{1}, {altC}}}, 6),
                                  store(free, {{SplitId{5}, {altB}}, {SplitId{1}, {altC}}}, 6)}));
  // Splitting a disjunction with one alternative still renumbers it, and the result moves to the
  // front, ahead of split 3.
  EXPECT_EQ(
      performSplit(s, SplitId{1}),
      (std::vector<EqStore>{store(free, {{SplitId{5}, {altC}}, {SplitId{3}, {altA, altB}}}, 6)}));
  EXPECT_FALSE(performSplit(s, SplitId{7}).has_value());
}

TEST(EqStoreSplits, SplitsListFewestAlternativesFirstStably) {
  const EqAlternatives three{altA, altB, altC};
  const EqStore s = store({}, {{SplitId{5}, three}, {SplitId{4}, {altA}}, {SplitId{3}, three}}, 6);
  // Split 4 has one alternative and leads; 5 and 3 tie at three and keep their order in the
  // conjunction.
  EXPECT_EQ(splits(s), (std::vector<SplitId>{SplitId{4}, SplitId{5}, SplitId{3}}));
  // A number that occurs twice with one size is listed once.
  const EqStore d = store({}, {{SplitId{2}, {altA}}, {SplitId{2}, {altB}}, {SplitId{2}, three}}, 3);
  // The sizes under number 2 are 1, 1 and 3. The two equal pairs of size and number collapse,
  // leaving one entry for size 1 and one for size 3.
  EXPECT_EQ(splits(d), (std::vector<SplitId>{SplitId{2}, SplitId{2}}));
}

TEST(EqStoreEncoding, FieldsInOrderWithoutConstructorBytes) {
  // Two eight-byte counts, both zero here, are followed by five bytes for the counter.
  EXPECT_EQ(utils::toBytes(emptyEqStore()), (Bytes{0, 0, 0, 0, 0, 0, 0, 0,  // bindings
                                                   0, 0, 0, 0, 0, 0, 0, 0,  // disjunctions
                                                   0, 0, 0, 0, 0}));        // counter
  EqStore s = store(sub({{z, h(v(x))}}), {{SplitId{1}, {altA, altB}}, {SplitId{0}, {}}}, 2);
  Bytes bytes = utils::toBytes(s);
  EXPECT_EQ(utils::fromBytes<EqStore>(bytes), s);
  // The counter closes the encoding.
  EXPECT_EQ(Bytes(bytes.end() - 5, bytes.end()), (Bytes{0, 0, 0, 0, 2}));
  // Cutting off the last byte truncates the counter, and decoding must then throw instead of
  // returning a partial store.
  bytes.pop_back();
  EXPECT_THROW(utils::fromBytes<EqStore>(bytes), utils::DecodeError);
}

// ---- Adding equations over free terms -----------------------------------------------------------

TEST(EqStoreAddEqs, FreeUnifierComposesWithoutASplit) {
  // The equation has a single unifier, so it goes straight into the free substitution: no split
  // number is returned and the counter stays at 0.
  auto [s, n] = addEqs(noTheory(), {{v(x), h(v(y))}}, emptyEqStore());
  EXPECT_FALSE(n.has_value());
  EXPECT_EQ(s, store(sub({{x, h(v(y))}}), {}, 0));
  // The free substitution rewrites new equations first: x = h(z) is solved as h(y) = h(z).
  auto [s2, n2] = addEqs(noTheory(), {{v(x), h(v(z))}}, s);
  EXPECT_FALSE(n2.has_value());
  // Either of y and z may end up bound to the other, so the check compares their resolved forms
  // instead of fixing a direction.
  EXPECT_EQ(term::applyVTerm(s2._eqsSubst(), v(y)), term::applyVTerm(s2._eqsSubst(), v(z)));
  // One binding for x and one for whichever of y and z was eliminated.
  EXPECT_EQ(s2._eqsSubst().sMap.size(), 2u);
}

TEST(EqStoreAddEqs, NoUnifierKeepsSubstitutionAndCounter) {
  const EqStore s0 = store(sub({{z, c}}), {{SplitId{3}, {altA}}}, 4);
  // h and f are different free symbols, so unification fails. The whole conjunction, split 3
  // included, is replaced by the false one, and no split number is returned.
  auto [s, n] = addEqs(noTheory(), {{h(v(x)), f(v(x), v(y))}}, s0);
  EXPECT_FALSE(n.has_value());
  EXPECT_EQ(s, store(sub({{z, c}}), falseEqConstrConj().getConj, 4));
  // The substitution applies before unifying: z is c, and c is not h(x).
  EXPECT_TRUE(eqsIsFalse(addEqs(noTheory(), {{v(z), h(v(x))}}, s0).first));
}

TEST(EqStoreApply, ResolvesEveryAlternativeAndDropsContradictoryOnes) {
  // Under x ↦ b the alternative x ↦ a asks for b = a, which has no solution. Its disjunction loses
  // its last alternative and the store becomes false.
  const EqStore s0 = store({}, {{SplitId{0}, {alt({{x, a}})}}}, 1);
  EXPECT_TRUE(eqsIsFalse(applyEqStore(noTheory(), sub({{x, b}}), s0)));
  // The empty substitution still solves again: a renaming-only alternative keeps its meaning.
  const EqStore s1 = store({}, {{SplitId{0}, {alt({{x, h(v(mv("w", 7)))}})}}}, 1);
  const EqStore r = applyEqStore(noTheory(), {}, s1);
  ASSERT_EQ(r._eqsConj.size(), 1u);
  ASSERT_EQ(r._eqsConj.getConj[0].second.size(), 1u);
  const LNSubstVFresh& got = *r._eqsConj.getConj[0].second.begin();
  ASSERT_EQ(got.svMap.size(), 1u);
  // Solving again may rename the bound w.7, so the test looks at the shape of the image and not at
  // its variable.
  EXPECT_TRUE(got.svMap.at(x).isApp());
  // σ's image is kept in the alternative: y ↦ h(x') re-solved under {x ↦ a} keeps x's binding out.
  const EqStore s2 = store({}, {{SplitId{0}, {alt({{x, h(v(z))}})}}}, 1);
  const EqStore r2 = applyEqStore(noTheory(), sub({{x, h(a)}}), s2);
  EXPECT_EQ(r2._eqsSubst(), sub({{x, h(a)}}));
  ASSERT_EQ(r2._eqsConj.getConj[0].second.size(), 1u);
  // The alternative becomes h(a) = h(z'), where z' is its renamed bound variable. The solution z'
  // ↦ a concerns nothing visible outside, so an empty alternative remains; applying a substitution
  // does not fold it away.
  EXPECT_EQ(*r2._eqsConj.getConj[0].second.begin(), alt({}));
  EXPECT_EQ(r2._eqsNextSplitId, SplitId{1});
}

TEST(EqStoreApply, OwnRangeInDomainIsFatal) {
  EXPECT_EQ(
      fatalText([] {
        // A substitution whose images mention its own domain would need applying more than once to
        // settle. It is refused even for a store with nothing in it.
        applyEqStore(noTheory(), sub({{x, h(v(x))}}), emptyEqStore());
      }),
      "applyEqStore: dom and vrange not disjoint for `" + utils::show(sub({{x, h(v(x))}})) + "'");
}

TEST(EqStoreApply, PlainApplyComposesWithoutUnifying) {
  const EqStore s0 = store(sub({{y, h(v(x))}}), {{SplitId{2}, {alt({{x, a}}), alt({{z, b}})}}}, 3);
  // Unlike applyEqStore, term::apply composes the substitution into every part of the store and
  // solves nothing.
  const EqStore r = term::apply(sub({{x, b}}), s0);
  // y's image h(x) becomes h(b), and the new binding x ↦ b joins the domain.
  EXPECT_EQ(r._eqsSubst(), sub({{x, b}, {y, h(b)}}));
  // No check: σ overrides the alternative's x ↦ a instead of contradicting it.
  EXPECT_EQ(r._eqsConj.getConj[0].second, (EqAlternatives{alt({{x, b}}), alt({{x, b}, {z, b}})}));
  EXPECT_EQ(r._eqsNextSplitId, SplitId{3});
}

TEST(EqStoreVariants, AddedUnchangedUnderTheOldCounter) {
  const EqStore s0 = store(sub({{z, c}}), {}, 2);
  // The z in the image is bound inside the variant, so the free binding z ↦ c does not rewrite it.
  // The domain is just x, which the free substitution leaves unbound.
  auto [s, n] = addRuleVariants({alt({{x, h(v(z))}})}, s0);
  EXPECT_EQ(n, SplitId{2});
  EXPECT_EQ(s, store(sub({{z, c}}), {{SplitId{2}, {alt({{x, h(v(z))}})}}}, 3));
  // An empty list of variants still takes a number, and its empty disjunction makes the store
  // false.
  auto [e, m] = addRuleVariants({}, s0);
  EXPECT_EQ(m, SplitId{2});
  EXPECT_TRUE(eqsIsFalse(e));
  // One variant that binds z is enough to abort, since the free substitution binds z as well; the
  // variant for x alone would be accepted.
  EXPECT_EQ(fatalText([&] {
              addRuleVariants({alt({{x, a}}), alt({{z, a}})}, s0);
            }),
            "addRuleVariants: Nonempty intersection between domain of variants and free "
            "substitution. This case has not been implemented, add rule variants earlier.");
}

TEST(EqStoreRename, DropNameHintsBoundNumbersEachAlternativeAfresh) {
  const LNSubstVFresh p = alt({{x, f(v(mv("u", 8)), v(mv("w", 9)))}});
  const LNSubstVFresh q = alt({{x, f(v(mv("k", 3)), v(mv("m", 5)))}});
  const EqStore s0 = store(sub({{z, h(v(y))}}), {{SplitId{4}, {p, q}}}, 5);
  // p and q differ only in how their bound variables are named. Numbering restarts at 0 for each
  // alternative, so u.8, w.9 and k.3, m.5 both turn into 0, 1, and the two alternatives merge into
  // one.
  const EqStore r = dropNameHintsBound(s0);
  EXPECT_EQ(r._eqsSubst(), s0._eqsSubst());
  EXPECT_EQ(r._eqsNextSplitId, s0._eqsNextSplitId);
  const LNSubstVFresh canon = alt({{x, f(v(mv("", 0)), v(mv("", 1)))}});
  EXPECT_EQ(r._eqsConj.getConj, (std::vector<EqDisjunction>{{SplitId{4}, {canon}}}));
}

TEST(EqStoreFrees, FoldVisitsSubstitutionThenAlternativesAndMapRebuilds) {
  const EqStore s0 =
      store(sub({{z, h(v(y))}}), {{SplitId{4}, {alt({{x, a}})}}, {SplitId{1}, {alt({{y, b}})}}}, 5);
  std::vector<LVar> seen;
  term::foldFrees([&](const LVar& w) { seen.push_back(w); }, s0);
  // z and y come from the free binding, key before image; then x from split 4 and y from split 1,
  // in conjunction order. A variable met twice is reported twice.
  EXPECT_EQ(seen, (std::vector<LVar>{z, y, x, y}));
  int occ = 0;
  term::foldFreesOcc([&](const term::Occurrence&, const LVar&) { ++occ; }, {}, s0);
  // The fold that tracks occurrences reports nothing for a store, although the plain fold above
  // visits four variables.
  EXPECT_EQ(occ, 0);
  // Renaming y to x reaches the image in the free substitution and the key in split 1, while split
  // numbers and counter are copied.
  const EqStore m = term::mapFrees([&](const LVar& w) { return w == y ? x : w; }, s0);
  EXPECT_EQ(m, store(sub({{z, h(v(x))}}),
                     {{SplitId{4}, {alt({{x, a}})}}, {SplitId{1}, {alt({{x, b}})}}}, 5));
}

}  // namespace eq_store_test
}  // namespace diduro
