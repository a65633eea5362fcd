// The triangular free substitution against plain composition: random sequences of unifiers (and
// of substitutions that break the triangular form) resolve, apply and report their range exactly
// as the composed substitution does, whether a binding is composed or taken directly; a long chain
// resolves without deep recursion; a substitution given from outside that is not idempotent keeps
// its images as given; a version tells what it binds beyond an earlier one it descends from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Tools/FreeSubst.hpp"
#include "term/Unify.hpp"
#include "tests/diduro/Tools/EqStoreTestUtil.hpp"
#include "utils/Binary.hpp"

namespace diduro::eqtest {
namespace free_subst_test {

std::set<LVar> rangeVars(const LNSubst& s) {
  std::set<LVar> out;
  for (const auto& [_, t] : s.sMap)
    for (const auto& x : term::varsVTerm(t)) out.insert(x);
  return out;
}

// Everything a reader can ask, compared with the composed substitution.
void expectSame(const FreeSubst& fs, const LNSubst& ref, const std::vector<LNTerm>& probes) {
  ASSERT_EQ(fs.subst(), ref);
  EXPECT_EQ(fs.size(), ref.sMap.size());
  EXPECT_TRUE(fs == FreeSubst(ref));
  EXPECT_EQ(fs <=> FreeSubst(ref), std::strong_ordering::equal);
  for (const auto& t : probes) {
    EXPECT_EQ(fs.applyTo(t), term::applyVTerm(ref, t)) << utils::show(t);
    if (auto x = term::getVar(t)) {
      EXPECT_EQ(fs.image(*x), term::imageOf(ref, *x));
      EXPECT_EQ(fs.binds(*x), ref.sMap.count(*x) > 0);
    }
  }
  const std::set<LVar> range = rangeVars(ref);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(fs.rangeHas(mv("x", i)), range.count(mv("x", i)) > 0) << i;
  const utils::Integer* hi = fs.maxRangeIdx();
  if (range.empty()) {
    EXPECT_EQ(hi, nullptr);
  } else {
    ASSERT_NE(hi, nullptr);
    EXPECT_EQ(*hi, std::prev(range.end())->idx);
  }
  if (!ref.sMap.empty() && fs.minDomainIdx()) {
    EXPECT_EQ(utils::Integer(*fs.minDomainIdx()), ref.sMap.begin()->first.idx);
  }
}

struct Gen {
  std::mt19937 rng;
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  LNTerm term(int depth) {
    if (depth == 0 || pick(3) == 0)
      return pick(5) == 0 ? term::pubTerm(pick(2) ? "a" : "b") : v(mv("x", pick(12)));
    return pick(2) ? h(term(depth - 1)) : f(term(depth - 1), term(depth - 1));
  }
};

TEST(FreeSubst, RandomCompositionsMatchTheComposedSubstitution) {
  for (int seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Gen g{std::mt19937(seed)};
    FreeSubst fs;
    LNSubst ref;
    std::vector<LNTerm> probes;
    for (int i = 0; i < 12; ++i) probes.push_back(v(mv("x", i)));
    for (int step = 0; step < 10; ++step) {
      const LNTerm l = g.term(2), r = g.term(2);
      probes.push_back(l);
      LNSubst sigma;
      if (g.pick(6) == 0) {
        // Breaks the triangular form: rebinds or mentions a bound variable.
        sigma.sMap.emplace(mv("x", g.pick(12)), g.term(1));
        if (term::mentionsDomainOf<term::Name, LVar>(sigma.sMap, ~std::uint64_t{0},
                                                     sigma.sMap.begin()->second))
          continue;
      } else {
        // What the store does: unify the resolved sides.
        auto [s, us] = term::unifyLNTermFactored({{fs.applyTo(l), fs.applyTo(r)}}, &noTheory());
        if (us.empty()) continue;
        sigma = s;
      }
      // A binding of one side's resolved variable to the other side is also taken directly.
      std::optional<FreeSubst> direct;
      if (sigma.sMap.size() == 1 && g.pick(2) == 0) {
        const auto& [x, t] = *sigma.sMap.begin();
        for (const auto& [side, src] : {std::pair{l, r}, std::pair{r, l}})
          if (term::getVar(fs.applyTo(side)) == x && fs.applyTo(src) == t)
            direct = fs.boundDirectly(x, t, src);
      }
      fs = direct ? *direct : fs.composedWith(sigma);
      ref = term::compose(sigma, ref);
      expectSame(fs, ref, probes);
    }
  }
}

// What a version binds beyond a marked one: only along additions, never past a rebuild, a
// sibling or a substitution taken as given.
TEST(FreeSubst, BoundSinceFollowsAdditionsOnly) {
  const LNTerm a = term::pubTerm("a");
  const FreeSubst base = FreeSubst().composedWith(sub({{mv("x", 3), h(v(mv("x", 4)))}}));
  const FreeSubst added = base.composedWith(sub({{mv("x", 5), a}, {mv("x", 7), a}}));
  const FreeSubst direct = *added.boundDirectly(mv("x", 6), a, a);
  const FreeSubst sibling = base.composedWith(sub({{mv("x", 8), a}}));
  // x5 is bound already: binding it again rebuilds the whole composition.
  const FreeSubst rebuilt = added.composedWith(sub({{mv("x", 5), h(a)}}));
  const FreeSubst given(sub({{mv("x", 1), f(v(mv("x", 2)), a)}, {mv("x", 2), a}}));
  // Named: a case holds references, which a temporary in the table would leave dangling.
  const FreeSubst empty;
  const FreeSubst fromBindings(base.subst());
  struct Case {
    const char* what;
    const FreeSubst& now;
    const FreeSubst& then;
    std::optional<std::vector<int>> since;  // the indices of the x variables bound since
  };
  const std::vector<Case> cases{
      {"same version", base, base, std::vector<int>{}},
      {"empty origin", base, empty, std::vector<int>{3}},
      {"composed", added, base, std::vector<int>{5, 7}},
      {"composed, then direct", direct, base, std::vector<int>{5, 6, 7}},
      {"direct", direct, added, std::vector<int>{6}},
      {"earlier than the mark", base, added, std::nullopt},
      {"sibling", sibling, added, std::nullopt},
      {"rebuilt", rebuilt, added, std::nullopt},
      {"rebuilt against itself", rebuilt, rebuilt, std::vector<int>{}},
      {"taken as given, against itself", given, given, std::nullopt},
      {"built from the same bindings", fromBindings, base, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<FreeSubst::Since> got = c.now.boundSince(c.then.mark());
    ASSERT_EQ(got.has_value(), c.since.has_value());
    if (!got) continue;
    std::uint64_t print = 0;
    for (int i : *c.since) print |= term::varFingerprintOf(mv("x", i));
    EXPECT_EQ(got->count, c.since->size());
    EXPECT_EQ(got->fingerprint, print);
    const std::optional<std::int64_t> lo =
        c.since->empty()
            ? std::nullopt
            : std::optional<std::int64_t>(*std::min_element(c.since->begin(), c.since->end()));
    EXPECT_EQ(got->minIdx, lo);
  }
  // A negative index leaves the smallest one unknown.
  const FreeSubst negative = base.composedWith(sub({{mv("x", -1), a}}));
  ASSERT_TRUE(negative.boundSince(base.mark()).has_value());
  EXPECT_EQ(negative.boundSince(base.mark())->minIdx, std::nullopt);
  EXPECT_FALSE(base.boundSince(nullptr).has_value());
}

// A binding taken directly walks only its source: it is refused whenever that does not tell
// enough, and where taken it equals the composition.
TEST(FreeSubst, DirectBindingsOnlyWhereTheSourceTellsEnough) {
  auto xr = [](LNTerm a, LNTerm b) {
    return term::fAppAC<LNTerm>(term::Xor, {std::move(a), std::move(b)});
  };
  const LNTerm a = term::pubTerm("a");
  // x1 ↦ h(x2): x2 is in the range.
  const FreeSubst base = FreeSubst().composedWith(sub({{mv("x", 1), h(v(mv("x", 2)))}}));
  const FreeSubst withXor = base.composedWith(sub({{mv("x", 5), xr(v(mv("x", 6)), a)}}));
  const FreeSubst given(sub({{mv("x", 1), f(v(mv("x", 2)), v(mv("x", 3)))}, {mv("x", 2), a}}));
  struct Case {
    const char* what;
    const FreeSubst& fs;
    LVar var;
    LNTerm src;
    bool taken;
  };
  const std::vector<Case> cases{
      {"open variable", base, mv("x", 3), f(v(mv("x", 2)), v(mv("x", 1))), true},
      {"range variable out of reach", base, mv("x", 2), h(v(mv("x", 4))), true},
      {"range variable reached through an image", base, mv("x", 2), f(v(mv("x", 1)), a), false},
      {"variable in the source", base, mv("x", 3), h(v(mv("x", 3))), false},
      {"bound variable", base, mv("x", 1), a, false},
      {"xor in the source", base, mv("x", 3), xr(v(mv("x", 4)), a), false},
      {"xor in an image", withXor, mv("x", 3), h(v(mv("x", 4))), false},
      {"substitution taken as given", given, mv("x", 4), a, false},
  };
  std::vector<LNTerm> probes;
  for (int i = 0; i < 8; ++i) probes.push_back(v(mv("x", i)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LNTerm t = c.fs.applyTo(c.src);
    const std::optional<FreeSubst> d = c.fs.boundDirectly(c.var, t, c.src);
    ASSERT_EQ(d.has_value(), c.taken);
    if (d) expectSame(*d, term::compose(sub({{c.var, t}}), c.fs.subst()), probes);
  }
  // The earlier image under the new binding is resolved anew, and the base keeps its own.
  const FreeSubst under = *base.boundDirectly(mv("x", 2), h(v(mv("x", 4))), h(v(mv("x", 4))));
  EXPECT_EQ(under.image(mv("x", 1)), h(h(v(mv("x", 4)))));
  EXPECT_EQ(base.image(mv("x", 1)), h(v(mv("x", 2))));
}

TEST(FreeSubst, LongChainsResolveWithoutRecursion) {
  constexpr int n = 3000;
  FreeSubst down, up;
  for (int i = 0; i < n; ++i) {
    down = down.composedWith(sub({{mv("x", i), h(v(mv("x", i + 1)))}}));
    // As the store adds it: the new image resolved first.
    up = up.composedWith(sub({{mv("y", i + 1), up.applyTo(v(mv("y", i)))}}));
  }
  LNTerm want = v(mv("x", n));
  for (int i = 0; i < n; ++i) want = h(want);
  EXPECT_EQ(down.image(mv("x", 0)), want);
  EXPECT_EQ(down.applyTo(f(v(mv("x", n - 1)), v(mv("z")))), f(h(v(mv("x", n))), v(mv("z"))));
  EXPECT_EQ(up.image(mv("y", n)), v(mv("y", 0)));
  EXPECT_EQ(down.subst().sMap.size(), static_cast<std::size_t>(n));
  EXPECT_TRUE(down.rangeHas(mv("x", n)));
  EXPECT_FALSE(down.rangeHas(mv("x", n - 1)));
}

// Versions built from one value share what it has resolved; none may see another's bindings,
// and a binding under an earlier image makes that image resolve again.
TEST(FreeSubst, VersionsKeepTheirOwnResolvedImages) {
  FreeSubst base;
  base = base.composedWith(sub({{mv("x", 1), h(v(mv("x", 2)))}}));
  ASSERT_EQ(base.image(mv("x", 1)), h(v(mv("x", 2))));
  const FreeSubst left = base.composedWith(sub({{mv("x", 3), term::pubTerm("a")}}));
  const FreeSubst right = base.composedWith(sub({{mv("x", 3), term::pubTerm("b")}}));
  const FreeSubst under = base.composedWith(sub({{mv("x", 2), term::pubTerm("c")}}));
  EXPECT_EQ(left.applyTo(f(v(mv("x", 1)), v(mv("x", 3)))), f(h(v(mv("x", 2))), term::pubTerm("a")));
  EXPECT_EQ(right.applyTo(f(v(mv("x", 1)), v(mv("x", 3)))),
            f(h(v(mv("x", 2))), term::pubTerm("b")));
  EXPECT_EQ(under.image(mv("x", 1)), h(term::pubTerm("c")));
  EXPECT_EQ(base.image(mv("x", 3)), std::nullopt);
  EXPECT_EQ(base.image(mv("x", 1)), h(v(mv("x", 2))));
}

TEST(FreeSubst, GivenSubstitutionsAreTakenAsGiven) {
  // Not idempotent: x's image keeps y although y is bound.
  const LNSubst given =
      sub({{mv("x", 1), f(v(mv("y", 2)), v(mv("z", 3)))}, {mv("y", 2), term::pubTerm("a")}});
  const FreeSubst fs(given);
  EXPECT_EQ(fs.subst(), given);
  EXPECT_EQ(fs.image(mv("x", 1)), f(v(mv("y", 2)), v(mv("z", 3))));
  EXPECT_TRUE(fs.rangeHas(mv("y", 2)));
  const LNSubst sigma = sub({{mv("z", 3), v(mv("w", 4))}});
  EXPECT_EQ(fs.composedWith(sigma).subst(), term::compose(sigma, given));
  // Node identifiers bound to anything but a variable are flagged.
  EXPECT_FALSE(fs.bindsNodeToNonVar());
  EXPECT_TRUE(
      FreeSubst(sub({{LVar("i", term::LSortNode, 0), term::pubTerm("a")}})).bindsNodeToNonVar());
  EXPECT_FALSE(FreeSubst(sub({{LVar("i", term::LSortNode, 0), v(LVar("j", term::LSortNode, 1))}}))
                   .bindsNodeToNonVar());
}

TEST(FreeSubst, EncodesAndPrintsItsIdempotentForm) {
  FreeSubst fs;
  fs = fs.composedWith(sub({{mv("x", 1), h(v(mv("y", 2)))}}));
  fs = fs.composedWith(sub({{mv("y", 2), term::pubTerm("a")}}));
  const LNSubst want = sub({{mv("x", 1), h(term::pubTerm("a"))}, {mv("y", 2), term::pubTerm("a")}});
  EXPECT_EQ(utils::toBytes(fs), utils::toBytes(want));
  EXPECT_EQ(utils::fromBytes<FreeSubst>(utils::toBytes(fs)), fs);
  EXPECT_EQ(utils::show(fs), utils::show(want));
  EXPECT_TRUE(FreeSubst().empty());
  EXPECT_EQ(FreeSubst().maxRangeIdx(), nullptr);
}

}  // namespace free_subst_test
}  // namespace diduro::eqtest
