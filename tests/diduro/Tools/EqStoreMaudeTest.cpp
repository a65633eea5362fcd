// The equation store against a running Maude: free equations compose into the substitution,
// equations modulo xor and Diffie-Hellman open numbered disjunctions that split in set order.
#include <gtest/gtest.h>

#include "Diduro/Tools/EquationStore.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/Tools/EqStoreTestUtil.hpp"
#include "tests/term/Print.hpp"

namespace diduro {
namespace eq_store_maude_test {

using namespace eqtest;

// Solves equations with a live Maude process and follows the resulting store through splitting and
// simplification. A handle is started on the first request for a signature and kept in a static
// map, so tests with the same signature share one process, and the returned reference survives
// later insertions. Adding equations yields a new store and, when there are alternatives, the id
// of their disjunction. Splitting on that id gives one store per alternative, and simplifying such
// a store moves its alternative into the free substitution.
const term::MaudeHandle& maudeFor(const term::MaudeSig& extra) {
  static std::map<term::MaudeSig, term::MaudeHandle> started;
  auto it = started.find(extra);
  if (it == started.end())
    it = started
             .emplace(extra, term::startMaude("maude", term::mappend(term::pairMaudeSig(), extra)))
             .first;
  return it->second;
}

const LVar x = mv("x"), y = mv("y", 1), z = mv("z", 2);
const LNTerm a = term::pubTerm("a"), b = term::pubTerm("b");
LNTerm xr(std::vector<LNTerm> xs) {
  return term::fAppAC<LNTerm>(term::Xor, std::move(xs));
}

TEST(EqStoreMaude, FreeEquationGivesASubstitutionWithoutASplit) {
  const auto& h = maudeFor(term::xorMaudeSig());
  // The local h is the Maude handle and hides the term helper of the same name, which is why the
  // helper is called as eqtest::h.
  auto [s, n] =
      addEqs(h, {{term::fAppPair(v(x), v(y)), term::fAppPair(a, eqtest::h(v(z)))}}, emptyEqStore());
  EXPECT_FALSE(n.has_value());
  // Pairs unify component by component, giving x = a and y = h(z). That is a single solution, so
  // no disjunction is opened and the next split id stays 0.
  EXPECT_EQ(s, store(sub({{x, a}, {y, eqtest::h(v(z))}}), {}, 0));
}

TEST(EqStoreMaude, XorEquationOpensANumberedDisjunctionThatSplitsInOrder) {
  const auto& h = maudeFor(term::xorMaudeSig());
  // The store already holds disjunction 3 and will hand out id 4 next, so the test can tell a
  // correctly numbered new disjunction from the old one.
  const EqStore s0 = store({}, {{SplitId{3}, {alt({{z, a}}), alt({{z, b}})}}}, 4);
  auto [s, n] = addEqs(h, {{xr({v(x), v(y)}), xr({a, b})}}, s0);
  ASSERT_EQ(n, SplitId{4});
  EXPECT_EQ(s._eqsNextSplitId, SplitId{5});
  ASSERT_EQ(s._eqsConj.size(), 2u);
  // The new disjunction is placed in front of the existing one.
  EXPECT_EQ(s._eqsConj.getConj[0].first, SplitId{4});
  const EqAlternatives& alts = s._eqsConj.getConj[0].second;
  // Only a lower bound is set, since the exact number of xor unifiers is not what this test is
  // about. The later checks use the actual size.
  ASSERT_GE(alts.size(), 2u);
  EXPECT_EQ(splitSize(s, SplitId{4}), alts.size());
  auto cases = performSplit(s, SplitId{4});
  ASSERT_TRUE(cases.has_value());
  ASSERT_EQ(cases->size(), alts.size());
  std::size_t i = 0;
  for (const auto& alt : alts) {
    const EqStore& c = (*cases)[i++];
    // Case i keeps just the i-th alternative in set order. The disjunction is renumbered from 4 to
    // 5 in each case, 3 stays untouched behind it, and the next id becomes 6.
    EXPECT_EQ(c._eqsConj.getConj[0], (EqDisjunction{SplitId{5}, {alt}}));
    EXPECT_EQ(c._eqsConj.getConj[1].first, SplitId{3});
    EXPECT_EQ(c._eqsNextSplitId, SplitId{6});
  }
  // Each case simplifies to a store whose substitution solves the equation modulo xor.
  utils::FreshState st(100);
  // With one alternative left there is no choice any more, so simplification folds it into the
  // substitution and only disjunction 3 remains.
  const EqStore first = simp(h, never, cases->front(), st);
  ASSERT_EQ(first._eqsConj.size(), 1u);
  EXPECT_EQ(first._eqsConj.getConj[0].first, SplitId{3});
  // Applies the substitution to the left side and compares with the right, so the check holds
  // whichever unifier Maude listed first.
  EXPECT_EQ(term::applyVTerm(first._eqsSubst(), xr({v(x), v(y)})), xr({a, b}));
}

TEST(EqStoreMaude, DiffieHellmanProductSplitsIntoItsTwoAssignments) {
  const auto& h = maudeFor(term::dhMaudeSig());
  const LNTerm g = term::pubTerm("g"), k = term::freshTerm("k"), l = term::freshTerm("l");
  auto mult = [](std::vector<LNTerm> xs) {
    return term::fAppAC<LNTerm>(term::Mult, std::move(xs));
  };
  auto [s, n] = addEqs(h, {{term::fAppExp(g, mult({v(x), v(y)})), term::fAppExp(g, mult({k, l}))}},
                       emptyEqStore());
  ASSERT_EQ(n, SplitId{0});
  // The base g is the same on both sides, so x * y must equal k * l. Multiplication commutes,
  // which leaves two assignments: x = k with y = l, or x = l with y = k. The store was empty, so
  // the disjunction gets id 0 and the next is 1.
  EXPECT_EQ(s, store({}, {{SplitId{0}, {alt({{x, k}, {y, l}}), alt({{x, l}, {y, k}})}}}, 1));
  // Nothing is shared by the two alternatives: simplification keeps the disjunction, and each
  // case of the split folds into the free substitution.
  utils::FreshState st(100);
  EXPECT_EQ(simp(h, never, s, st), s);
  auto cases = performSplit(s, SplitId{0});
  ASSERT_TRUE(cases.has_value());
  ASSERT_EQ(cases->size(), 2u);
  // The next id is 2 because the split itself used up id 1 for the renumbered disjunction, even
  // though simplification then removed it.
  EXPECT_EQ(simp(h, never, (*cases)[0], st), store(sub({{x, k}, {y, l}}), {}, 2));
  EXPECT_EQ(simp(h, never, (*cases)[1], st), store(sub({{x, l}, {y, k}}), {}, 2));
}

}  // namespace eq_store_maude_test
}  // namespace diduro
