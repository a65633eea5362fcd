// The triangular free substitution against the composition it replaces: random sequences of free
// and xor equations (a variable on either side, variables of two sorts, open disjunctions), added
// one by one, print after every addition exactly as a store that composes the whole substitution
// each time (kept here as the reference); and long chains of bindings resolve as that composition
// does.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Tools/EquationStore.hpp"
#include "term/Rename.hpp"
#include "term/Unify.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "tests/diduro/Tools/EqStoreTestUtil.hpp"

namespace diduro::eqtest {
namespace eq_store_triangular_live_test {

// ---- the reference: every composition rebuilds every image ------------------------------------

struct RefStore {
  LNSubst subst;
  std::vector<EqDisjunction> conj;
  SplitId next{0};

  EqStore asStore() const { return store(subst, conj, static_cast<int>(next.unSplitId.asInt64())); }
};

std::set<LVar> rangeVars(const LNSubst& s) {
  std::set<LVar> out;
  for (const auto& [_, t] : s.sMap)
    for (const auto& v : term::varsVTerm(t)) out.insert(v);
  return out;
}

RefStore refApply(const term::EqTheorySolver& h, const LNSubst& sigma, const RefStore& s) {
  RefStore out;
  out.subst = term::compose(sigma, s.subst);
  out.next = s.next;
  const std::set<LVar> a = rangeVars(out.subst);
  for (const auto& [n, alts] : s.conj) {
    EqAlternatives solved;
    for (const auto& x : alts) {
      utils::Integer k = term::avoid_n();
      bool any = false;
      auto raise = [&](const LVar& v) {
        if (!any || k < v.idx + 1) k = v.idx + 1;
        any = true;
      };
      for (const auto& v : a) raise(v);
      for (const auto& [v, _] : x.svMap) raise(v);
      utils::FreshState supply(k);
      std::vector<LNTerm> terms;
      for (const auto& [_, t] : x.svMap) terms.push_back(t);
      terms = term::rename(terms, supply);
      std::vector<term::Equal<LNTerm>> eqs;
      std::size_t i = 0;
      for (const auto& [v, _] : x.svMap)
        eqs.push_back({term::applyVTerm(out.subst, term::varTerm(v)), terms[i++]});
      auto [sigma2, us2] = term::unifyLNTermFactored(eqs, &h);
      for (const auto& u : us2)
        solved.insert(term::restrictVFresh(
            [&](const LVar& v) { return a.count(v) > 0 || x.svMap.count(v) > 0; },
            term::composeVFresh(u, sigma2)));
    }
    out.conj.emplace_back(n, std::move(solved));
  }
  return out;
}

RefStore refAddEqs(const term::EqTheorySolver& h, const std::vector<term::Equal<LNTerm>>& eqs,
                   const RefStore& s) {
  std::vector<term::Equal<LNTerm>> rewritten;
  for (const auto& e : eqs)
    rewritten.push_back({term::applyVTerm(s.subst, e.eqLHS), term::applyVTerm(s.subst, e.eqRHS)});
  auto [sigma, us] = term::unifyLNTermFactored(rewritten, &h);
  if (us.empty()) {
    RefStore out = s;
    out.conj = falseEqConstrConj().getConj;
    return out;
  }
  const bool nothing =
      us.size() == 1 && std::all_of(us[0].svMap.begin(), us[0].svMap.end(), [](const auto& b) {
        auto w = term::getVar(b.second);
        return w && *w == b.first;
      });
  RefStore out = refApply(h, sigma, s);
  if (nothing) return out;
  out.conj.insert(out.conj.begin(), EqDisjunction{out.next, EqAlternatives(us.begin(), us.end())});
  out.next = succ(out.next);
  return out;
}

// ---- random equations --------------------------------------------------------------------------

LNTerm xr(std::vector<LNTerm> xs) {
  return term::fAppAC<LNTerm>(term::Xor, std::move(xs));
}

struct Gen {
  std::mt19937 rng;
  bool withXor;
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  LNTerm leaf() {
    if (pick(4) == 0) return term::pubTerm(pick(2) ? "a" : "b");
    // Fresh variables: of two variables, the one of the larger sort is bound.
    if (pick(6) == 0) return v(fv("k", pick(3)));
    return v(mv("x", pick(8)));
  }
  LNTerm term(int depth) {
    if (depth == 0) return leaf();
    switch (pick(withXor ? 4 : 3)) {
      case 0:
        return leaf();
      case 1:
        return h(term(depth - 1));
      case 2:
        return term::fAppPair(term(depth - 1), term(depth - 1));
      default:
        return xr({leaf(), leaf()});
    }
  }
  // Mostly a variable on the left; also on the right, and (with xor) sums on both sides, which
  // open disjunctions without binding anything, so that later bindings solve them again.
  term::Equal<LNTerm> equation() {
    switch (pick(6)) {
      case 0:
        return {term(2), v(mv("x", pick(8)))};
      case 1:
        if (withXor) return {xr({leaf(), leaf()}), xr({leaf(), leaf()})};
        [[fallthrough]];
      default:
        return {v(mv("x", pick(8))), term(2)};
    }
  }
};

TEST(EqStoreTriangularLive, RandomSequencesPrintAsTheComposition) {
  const auto& h = solvertest::xorTheory().maude;
  for (int seed = 0; seed < 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Gen g{std::mt19937(seed), seed % 2 == 1};
    EqStore s = emptyEqStore();
    RefStore ref;
    for (int step = 0; step < 10 && !eqsIsFalse(s); ++step) {
      const std::vector<term::Equal<LNTerm>> eqs{g.equation()};
      s = addEqs(h, eqs, s).first;
      ref = refAddEqs(h, eqs, ref);
      ASSERT_EQ(utils::show(s), utils::show(ref.asStore())) << "after " << utils::show(eqs);
      ASSERT_EQ(s, ref.asStore());
    }
  }
}

TEST(EqStoreTriangularLive, ChainsResolveAsTheComposition) {
  const NoTheory none;
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE("order " + std::to_string(order));
    EqStore s = emptyEqStore();
    LNSubst ref;
    for (int i = 0; i < 40; ++i) {
      // x_i = h(x_{i+1}), x_{i+1} = h(x_i), x_i = x_{i+1}.
      const term::Equal<LNTerm> e =
          order == 0   ? term::Equal<LNTerm>{v(mv("x", i)), h(v(mv("x", i + 1)))}
          : order == 1 ? term::Equal<LNTerm>{v(mv("x", i + 1)), h(v(mv("x", i)))}
                       : term::Equal<LNTerm>{v(mv("x", i)), v(mv("x", i + 1))};
      s = addEqs(none, {e}, s).first;
      auto [sigma, _] = term::unifyLNTermFactored(
          {{term::applyVTerm(ref, e.eqLHS), term::applyVTerm(ref, e.eqRHS)}}, &none);
      ref = term::compose(sigma, ref);
    }
    EXPECT_EQ(s._eqsSubst(), ref);
    // Equality and encoding see the idempotent form, however the stores were built.
    EXPECT_EQ(s, store(ref, {}, 0));
    EXPECT_EQ(utils::fromBytes<EqStore>(utils::toBytes(s)), s);
  }
}

}  // namespace eq_store_triangular_live_test
}  // namespace diduro::eqtest
