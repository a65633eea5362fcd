// Walks over terms shared within themselves (far larger as trees than in nodes), long chains of
// bindings, and terms too deep for walks that recurse once per level.
#include <gtest/gtest.h>

#include <memory>

#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "term/Position.hpp"
#include "term/Pretty.hpp"
#include "term/Rename.hpp"
#include "term/UnifyImpl.hpp"
#include "tests/term/WalkTestUtil.hpp"

namespace walk_test {

using namespace term;

constexpr int kDag = 24;

TEST(SharedTerms, ApplyRebuildsEachNodeOnce) {
  LNTerm s = dag(v("x"), kDag);
  ASSERT_EQ(s.size(), (std::uint64_t{1} << (kDag + 1)) - 1);
  LNSubst sub = substFromList<Name, LVar>({{lv("x"), h(v("y"))}});
  EXPECT_EQ(term::apply(sub, s), dag(h(v("y")), kDag));
  // A substitution of other variables leaves the term as it is.
  LNSubst other = substFromList<Name, LVar>({{lv("z"), v("y")}, {lv("w"), v("y")}});
  EXPECT_EQ(term::apply(other, s), s);
  // Formula terms: only free variables are substituted.
  EXPECT_EQ(term::apply(sub, freeTerm(s)), freeTerm(dag(h(v("y")), kDag)));
  // Generic rebuilds.
  LNTerm d = dag(fAppDiff(v("x"), v("y")), kDag);
  EXPECT_EQ(getLeftTerm(d), s);
  EXPECT_EQ(getRightTerm(d), dag(v("y"), kDag));
}

TEST(SharedTerms, VariablesAndPredicatesVisitEachNodeOnce) {
  LNTerm s = fAppPair(dag(f(v("y"), v("x")), kDag), fAppPair(dag(v("z"), kDag), v("x")));
  EXPECT_EQ(varsVTerm(s), (std::vector<LVar>{lv("y"), lv("x"), lv("z")}));
  EXPECT_FALSE(containsPrivate(s));
  EXPECT_TRUE(containsPrivate(
      dag(fAppNoEq<LNTerm>(NoEq{"k", 0, Private, Constructor}, std::vector<LNTerm>{}), kDag)));
  EXPECT_TRUE(elemNotBelowReducible(FunSig{}, v("z"), s));
  EXPECT_FALSE(elemNotBelowReducible(FunSig{FunSym(kF)}, v("z"), s));
  std::map<LVar, LNTerm> dom{{lv("z"), v("a")}};
  EXPECT_TRUE((mentionsDomainOf<Name, LVar>(dom, domainFingerprint(dom), s)));
  EXPECT_FALSE((mentionsDomainOf<Name, LVar>(dom, ~std::uint64_t{0}, dag(v("x"), kDag))));
}

TEST(SharedTerms, UnificationAndMatchingVisitEachPairOnce) {
  LNTerm sx = dag(v("x"), kDag);
  auto us = unifyLNTerm({{sx, dag(h(v("y")), kDag)}}, nullptr);
  ASSERT_EQ(us.size(), 1u);
  EXPECT_EQ(us[0].svMap.at(lv("x")), h(v("y")));
  EXPECT_TRUE(unifyLNTerm({{dag(pubTerm("a"), kDag), dag(pubTerm("b"), kDag)}}, nullptr).empty());
  // A variable bound to a shared term, and resolved through a second binding.
  us = unifyLNTerm({{v("z"), dag(h(v("y")), kDag)}, {v("y"), pubTerm("a")}}, nullptr);
  ASSERT_EQ(us.size(), 1u);
  EXPECT_EQ(us[0].svMap.at(lv("z")), dag(h(pubTerm("a")), kDag));
  // Occurs checks too large for a glance are settled by the final check of the bindings.
  EXPECT_FALSE(unifiableLNTerms(v("x"), dag(h(v("x")), kDag), nullptr));
  EXPECT_FALSE(unifiableLNTerms(f(v("x"), v("y")), f(v("y"), dag(h(v("x")), kDag)), nullptr));
  EXPECT_TRUE(unifiableLNTerms(f(v("x"), v("y")), f(v("y"), dag(h(v("z")), kDag)), nullptr));
  // Terms made cyclic by such bindings are still unified to the end, then rejected.
  EXPECT_FALSE(unifiableLNTerms(
      fAppList<LNTerm>({v("x"), v("y"), v("x")}),
      fAppList<LNTerm>({dag(h(v("x")), kDag), dag(h(v("y")), kDag), v("y")}), nullptr));
  auto ms = solveMatchLNTerm(matchWith(dag(pubTerm("a"), kDag), sx), nullptr);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].sMap.at(lv("x")), pubTerm("a"));
  EXPECT_TRUE(
      solveMatchLNTerm(matchWith(f(dag(pubTerm("a"), kDag), pubTerm("b")), f(sx, v("x"))), nullptr)
          .empty());
}

// One list equation whose bindings chain n variables: x_k ↦ h(x_{k-1}), bound in either order.
TEST(BindingChains, LongChainsResolveInLinearTime) {
  constexpr int n = 16000;
  for (bool backward : {false, true}) {
    std::vector<LNTerm> xs, hs;
    for (int k = 1; k <= n; ++k) {
      xs.push_back(v("x", k));
      hs.push_back(h(v("x", k - 1)));
    }
    if (backward) {
      std::reverse(xs.begin(), xs.end());
      std::reverse(hs.begin(), hs.end());
    }
    auto us = unifyLNTerm({{fAppList(xs), fAppList(hs)}}, nullptr);
    ASSERT_EQ(us.size(), 1u) << backward;
    for (int k : {1, 2, 777, n})
      EXPECT_EQ(us[0].svMap.at(lv("x", k)), tower(v("x", 0), k)) << backward;
    // Closing the chain into a cycle leaves no unifier.
    xs.push_back(v("x", 0));
    hs.push_back(h(v("x", n)));
    EXPECT_TRUE(unifyLNTerm({{fAppList(xs), fAppList(hs)}}, nullptr).empty()) << backward;
  }
  // Chains of variables alone.
  std::vector<LNTerm> xs, ys;
  for (int k = 1; k <= n; ++k) {
    xs.push_back(v("x", n - k + 1));
    ys.push_back(v("x", n - k));
  }
  auto us = unifyLNTermFactored({{fAppList(xs), fAppList(ys)}}, nullptr);
  ASSERT_EQ(us.fresh.size(), 1u);
  EXPECT_EQ(us.common.sMap.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(us.common.sMap.at(lv("x", n)), v("x", 0));
}

// Replacement offers every occurrence in pre-order (an offer may depend on how many came
// before), and a term shared within itself is searched once per node.
TEST(Positions, EveryOccurrenceOfferedAndSharedTermsSearchedOnce) {
  int offered = 0;
  LNTerm r = replaceSubterm(
      [&](const LNTerm& s) -> std::optional<LNTerm> {
        ++offered;
        if (s == v("x")) return v("z", offered);
        return std::nullopt;
      },
      f(v("x"), h(v("x"))));
  EXPECT_EQ(r, f(v("z", 2), h(v("z", 4))));
  const LNTerm big = dag(v("x"), 40);
  EXPECT_TRUE(occursIn(v("x"), big));
  EXPECT_FALSE(occursIn(v("y"), big));
}

}  // namespace walk_test
