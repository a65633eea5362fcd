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

namespace walk_test {

using namespace term;

const NoEq kF{"f", 2, Public, Constructor};
const NoEq kH{"h", 1, Public, Constructor};

LNTerm v(const char* n, int i = 0) {
  return varTerm(LVar(n, LSortMsg, i));
}
LVar lv(const char* n, int i = 0) {
  return LVar(n, LSortMsg, i);
}
LNTerm f(const LNTerm& a, const LNTerm& b) {
  return fAppNoEq(kF, {a, b});
}
LNTerm h(const LNTerm& a) {
  return fAppNoEq(kH, {a});
}

// s_0 = base, s_d = f(s_{d-1}, s_{d-1}): d + 1 nodes, 2^(d+1) - 1 as a tree.
LNTerm dag(const LNTerm& base, int d) {
  LNTerm t = base;
  for (int i = 0; i < d; ++i) t = f(t, t);
  return t;
}

// h applied `depth` times.
LNTerm tower(const LNTerm& base, int depth) {
  LNTerm t = base;
  for (int i = 0; i < depth; ++i) t = h(t);
  return t;
}

// Terms 100,000 levels deep are built here and kept for the rest of the run (reachable from a
// static, so not reported as leaks): dropping one releases its nodes recursively, which such
// depths overflow until node release is iterative.
template <class T>
const T& keep(T x) {
  static auto* held = new std::vector<std::shared_ptr<const void>>;
  auto p = std::make_shared<const T>(std::move(x));
  held->push_back(p);
  return *p;
}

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

constexpr int kDeep = 100000;

TEST(DeepTerms, BuiltComparedAppliedAndUnified) {
  const LNTerm& tx = keep(tower(v("x"), kDeep));
  const LNTerm& ty = keep(tower(v("y"), kDeep));
  const LNTerm& ta = keep(tower(pubTerm("a"), kDeep));
  EXPECT_EQ(tx.size(), static_cast<std::uint64_t>(kDeep) + 1);
  EXPECT_TRUE(tx < ty);
  EXPECT_FALSE(ty < tx);
  LNSubst sub = substFromList<Name, LVar>({{lv("x"), pubTerm("a")}});
  EXPECT_TRUE(keep(term::apply(sub, tx)) == ta);
  EXPECT_TRUE(keep(term::apply(sub, keep(freeTerm(tx)))) == keep(freeTerm(ta)));
  EXPECT_TRUE(keep(mapFrees([](const LVar&) { return lv("y"); }, tx)) == ty);
  EXPECT_EQ(varsVTerm(tx), std::vector<LVar>{lv("x")});
  EXPECT_EQ(frees(tx), std::set<LVar>{lv("x")});

  const auto& us = keep(unifyLNTerm({{tx, ta}}, nullptr));
  ASSERT_EQ(us.size(), 1u);
  EXPECT_TRUE(us[0].svMap.at(lv("x")) == pubTerm("a"));
  EXPECT_FALSE(unifiableLNTerms(tx, h(tx), nullptr));
  const auto& uz = keep(unifyLNTerm({{v("z"), tx}, {v("x"), pubTerm("a")}}, nullptr));
  ASSERT_EQ(uz.size(), 1u);
  EXPECT_TRUE(uz[0].svMap.at(lv("z")) == ta);
  const auto& ms = keep(solveMatchLNTerm(matchWith(ta, tx), nullptr));
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_TRUE(ms[0].sMap.at(lv("x")) == pubTerm("a"));

  // A sum at the bottom: the unifier's message variables under it become natural numbers, found
  // by a walk over the whole binding.
  const LNTerm& sum = keep(tower(fAppAC<LNTerm>(NatPlus, {v("x"), v("y")}), kDeep));
  const auto& un = keep(unifyLNTerm({{v("z"), sum}}, nullptr));
  ASSERT_EQ(un.size(), 1u);
  const std::vector<LVar> summands = varsVTerm(un[0].svMap.at(lv("z")));
  ASSERT_EQ(summands.size(), 2u);
  EXPECT_EQ(summands[0].sort, LSortNat);
  EXPECT_EQ(summands[1].sort, LSortNat);
}

TEST(DeepTerms, PrintedAndEncoded) {
  const LNTerm& tx = keep(tower(v("x"), kDeep));
  std::string expected;
  for (int i = 0; i < kDeep; ++i) expected += "h(";
  expected += "x";
  expected.append(kDeep, ')');
  EXPECT_TRUE(utils::show(tx) == expected);
  EXPECT_TRUE(utils::renderOneLine(prettyLNTerm(tx)) == expected);
  // Right-nested pairs print as one tuple.
  LNTerm tuple = pubTerm("a");
  for (int i = 0; i < kDeep; ++i) tuple = fAppPair(v("x"), tuple);
  const LNTerm& kept = keep(tuple);
  std::string shown = utils::show(kept);
  EXPECT_EQ(shown.size(), 2 + 2 * static_cast<std::size_t>(kDeep) + 3);
  EXPECT_EQ(shown.substr(shown.size() - 8), "x,x,'a'>");
  EXPECT_TRUE(keep(utils::fromBytes<LNTerm>(utils::toBytes(tx))) == tx);
  EXPECT_TRUE(keep(utils::fromBytes<LNTerm>(utils::toBytes(kept))) == kept);
}

TEST(DeepTerms, PositionsReplacementAndRenaming) {
  const LNTerm& tx = keep(tower(v("x"), kDeep));
  const LNTerm& ta = keep(tower(pubTerm("a"), kDeep));
  const std::vector<Position> at = findPos(v("x"), tx);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at[0], Position(kDeep, 0));
  EXPECT_TRUE(atPos(tx, at[0]) == v("x"));
  EXPECT_TRUE(occursIn(v("x"), tx));
  EXPECT_FALSE(occursIn(v("y"), tx));
  EXPECT_EQ(allProtSubterms(tx).size(), static_cast<std::size_t>(kDeep));
  EXPECT_TRUE(keep(replaceSubterm(
                  [](const LNTerm& s) -> std::optional<LNTerm> {
                    if (s == v("x")) return pubTerm("a");
                    return std::nullopt;
                  },
                  tx)) == ta);
  utils::FreshState supply(5);
  const LNTerm& renamed = keep(rename(tx, supply));
  EXPECT_EQ(varsVTerm(renamed), std::vector<LVar>{lv("x", 5)});
  EXPECT_TRUE(keep(renameAvoiding(tx, tx)) == keep(tower(v("x", 1), kDeep)));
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
