// The native free-theory unifier and matcher, and what reaches the equational solver.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "Print.hpp"
#include "term/Apply.hpp"
#include "term/Position.hpp"
#include "term/UnifyImpl.hpp"

namespace unify_test {

using namespace term;

LNTerm v(const char* n, LSort s = LSortMsg, int i = 0) {
  return varTerm(LVar(n, s, i));
}
LNTerm h(std::vector<LNTerm> args) {
  NoEq sym{"h", static_cast<std::int64_t>(args.size()), Public, Constructor};
  return fAppNoEq(sym, std::move(args));
}

TEST(Unify, SortsDecideFreeUnifiability) {
  struct Case {
    LNTerm a, b;
    bool unifiable;
  } cases[] = {
      {v("x"), freshTerm("n"), true},             // message variable takes a fresh name
      {v("n", LSortFresh), pubTerm("a"), false},  // fresh variable never a public name
      {v("n", LSortFresh), freshTerm("k"), true},
      {v("p", LSortPub), pubTerm("a"), true},
      {v("p", LSortPub), h({pubTerm("a")}), false},  // applications are messages
      {v("i", LSortNode), v("x"), false},            // node variables only with node terms
      {v("i", LSortNode), v("j", LSortNode), true},
      {v("n", LSortFresh), v("p", LSortPub), false},
      {v("k", LSortNat), fAppNatOne<LNTerm>(), true},
      {v("k", LSortNat), natTerm("one"), true},
      {v("x"), h({v("x")}), false},                            // occurs check
      {h({v("x"), v("y")}), h({v("y"), h({v("x")})}), false},  // occurs check through a binding
      {h({v("x")}), h({v("x"), v("y")}), false},               // arity
      {fAppPair(v("x"), v("y")), fAppPair(v("y"), pubTerm("a")), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unifiableLNTerms(c.a, c.b, nullptr), c.unifiable) << c.a.hash() << " " << c.b.hash();
  }
}

TEST(Unify, MessageVariableBoundToTheSmallerSort) {
  auto us = unifyLNTerm({{v("x"), v("n", LSortFresh)}}, nullptr);
  ASSERT_EQ(us.size(), 1u);
  // x is bound to the fresh variable, which itself stays open.
  EXPECT_EQ(us[0].svMap.at(LVar("x", LSortMsg, 0)), v("n", LSortFresh));
  EXPECT_EQ(us[0].svMap.at(LVar("n", LSortFresh, 0)), v("n", LSortFresh));
}

TEST(Unify, FactoredFormCoversEveryVariable) {
  // x = h(y), h(z) = h(a): σ binds x and z, and y stays linked through the fresh part.
  auto f = unifyLNTermFactored({{v("x"), h({v("y")})}, {h({v("z")}), h({pubTerm("a")})}}, nullptr);
  ASSERT_EQ(f.fresh.size(), 1u);
  EXPECT_EQ(f.common.sMap.size(), 2u);
  EXPECT_EQ(f.common.sMap.at(LVar("x", LSortMsg, 0)), h({v("y")}));
  EXPECT_EQ(f.fresh[0].svMap.size(), 1u);
  auto full = composeVFresh(f.fresh[0], f.common);
  EXPECT_EQ(full.svMap.size(), 3u);
  // The solved substitution is idempotent: chains of bindings are resolved.
  auto g = unifyLNTermFactored({{v("x"), h({v("y")})}, {v("y"), h({v("z")})}}, nullptr);
  EXPECT_EQ(g.common.sMap.at(LVar("x", LSortMsg, 0)), h({h({v("z")})}));
}

// The free part's own answer: a clash or a cycle is no unifier, a problem it solves alone gives
// its resolved most general unifier, and an AC pair left over is for the solver to decide.
TEST(Unify, FreePartAloneDecidesOrDefersToTheSolver) {
  using O = FreeOutcome;
  const LNTerm prod = fAppAC(Mult, {v("x"), v("y")});
  const struct {
    std::vector<Equal<LNTerm>> eqs;
    O outcome;
  } cases[] = {
      {{{h({v("x")}), pubTerm("a")}}, O::NoUnifier},
      {{{v("x"), h({v("x")})}}, O::NoUnifier},
      {{{v("x"), h({v("y")})}, {v("y"), pubTerm("a")}}, O::Solved},
      {{{h({v("z"), prod}), h({pubTerm("a"), fAppAC(Mult, {pubTerm("a"), v("w")})})}},
       O::NeedsTheory},
  };
  for (const auto& c : cases) EXPECT_EQ(unifyLNTermFree(c.eqs).outcome, c.outcome);
  const auto solved = unifyLNTermFree(cases[2].eqs);
  EXPECT_EQ(solved.mgu.sMap.at(LVar("x", LSortMsg, 0)), h({pubTerm("a")}));
  EXPECT_EQ(solved.mgu.sMap.at(LVar("y", LSortMsg, 0)), pubTerm("a"));
}

TEST(Unify, ManyVariablesComeInTheVariableOrderWithLongChainsResolved) {
  // More variables than are sorted by plain comparison, with equal indices across names and
  // sorts and one index beyond int64; a chain of bindings deeper than the resolver recurses.
  const int kChain = 200;
  std::vector<Equal<LNTerm>> eqs;
  std::vector<LVar> all;
  for (int i = 0; i < kChain; ++i)
    eqs.push_back({v("x", LSortMsg, i), h({v("x", LSortMsg, i + 1)})});
  for (int i = 0; i <= kChain; ++i) all.push_back(LVar("x", LSortMsg, i));
  for (int i = 0; i < 12; ++i) {
    eqs.push_back({v("y", LSortMsg, i), v("n", LSortFresh, i)});
    all.push_back(LVar("y", LSortMsg, i));
    all.push_back(LVar("n", LSortFresh, i));
  }
  const LVar big("x", LSortMsg, *utils::Integer::fromString("1180591620717411303424"));
  eqs.push_back({varTerm(big), varTerm(big)});
  all.push_back(big);
  std::sort(all.begin(), all.end());

  auto us = unifyLNTerm(eqs, nullptr);
  ASSERT_EQ(us.size(), 1u);
  std::vector<LVar> keys;
  for (const auto& [var, _] : us[0].svMap) keys.push_back(var);
  EXPECT_EQ(keys, all);
  LNTerm chain = v("x", LSortMsg, kChain);
  for (int i = 0; i < kChain; ++i) chain = h({chain});
  EXPECT_EQ(us[0].svMap.at(LVar("x", LSortMsg, 0)), chain);
  EXPECT_EQ(us[0].svMap.at(LVar("x", LSortMsg, kChain - 1)), h({v("x", LSortMsg, kChain)}));
  EXPECT_EQ(us[0].svMap.at(LVar("y", LSortMsg, 3)), v("n", LSortFresh, 3));
  EXPECT_EQ(us[0].svMap.at(big), varTerm(big));

  // A list equated with one in reverse order: the variables are met in descending order.
  const int kRev = 40;
  std::vector<LNTerm> xs, hs;
  for (int i = kRev; i >= 1; --i) {
    xs.push_back(v("x", LSortMsg, i));
    hs.push_back(h({v("x", LSortMsg, i - 1)}));
  }
  auto rev = unifyLNTerm({{h(xs), h(hs)}}, nullptr);
  ASSERT_EQ(rev.size(), 1u);
  ASSERT_EQ(rev[0].svMap.size(), static_cast<std::size_t>(kRev + 1));
  int next = 0;
  for (const auto& [var, _] : rev[0].svMap) EXPECT_EQ(var, LVar("x", LSortMsg, next++));
  LNTerm top = v("x", LSortMsg, 0);
  for (int i = 0; i < kRev; ++i) top = h({top});
  EXPECT_EQ(rev[0].svMap.at(LVar("x", LSortMsg, kRev)), top);
}

// Random problems of small and large terms (shared subterms, chains of variables, sorts):
// every variable of the problem is answered, in order, and the answer unifies each equation; a
// term always unifies with a generalisation of itself; the factored form and the yes/no question
// agree with it.
TEST(Unify, RandomProblemsAnswerEveryVariableWithAUnifier) {
  std::mt19937 rng(11);
  const NoEq g{"g", 1, Public, Constructor}, f{"f", 2, Public, Constructor};
  auto leaf = [&](int base) -> LNTerm {
    switch (rng() % 8) {
      case 0:
        return v("n", LSortFresh, base + static_cast<int>(rng() % 3));
      case 1:
        return v("p", LSortPub, base + static_cast<int>(rng() % 3));
      case 2:
        return pubTerm(rng() % 2 ? "a" : "b");
      case 3:
        return freshTerm("k");
      default:
        return v("x", LSortMsg, base + static_cast<int>(rng() % 6));
    }
  };
  // Subterms are drawn from a pool as well as built, so that large terms share nodes.
  std::function<LNTerm(int, int, std::vector<LNTerm>&)> term = [&](int size, int base,
                                                                   std::vector<LNTerm>& pool) {
    if (size <= 1) return leaf(base);
    if (!pool.empty() && rng() % 5 == 0) return pool[rng() % pool.size()];
    auto build = [&]() -> LNTerm {
      if (rng() % 3 == 0) return fAppNoEq(g, {term(size - 1, base, pool)});
      int left = 1 + static_cast<int>(rng() % static_cast<unsigned>(size - 1));
      LNTerm l = term(left, base, pool);
      LNTerm r = term(size - 1 - left, base, pool);
      return rng() % 2 ? fAppNoEq(f, {l, r}) : fAppPair(l, r);
    };
    pool.push_back(build());
    return pool.back();
  };
  // Subterms replaced by new variables, or variables renamed to other indices.
  int k = 0;
  auto generalise = [&](const LNTerm& t, bool rename) {
    return replaceSubterm(
        [&](const LNTerm& s) -> std::optional<LNTerm> {
          if (rename && isVarTerm(s) && rng() % 2) {
            LVar w = leafVar(s);
            return varTerm(LVar("y", w.sort, w.idx + 20));
          }
          if (!rename && s.size() > 1 && rng() % 4 == 0) return v("z", LSortMsg, 50 + k++);
          return std::nullopt;
        },
        t);
  };
  int unified = 0;
  for (int i = 0; i < 600; ++i) {
    std::vector<LNTerm> pool;
    k = 0;
    const int size = i % 10 == 9 ? 150 : 2 + i % 12;
    std::vector<Equal<LNTerm>> eqs;
    bool mustUnify = true;
    for (int e = 0; e < 1 + i % 3; ++e) {
      LNTerm a = term(size, 0, pool);
      switch (rng() % 4) {
        case 0:
          eqs.push_back({a, term(size, 0, pool)});
          mustUnify = false;
          break;
        case 1:
          eqs.push_back({generalise(a, true), a});
          break;
        default:
          eqs.push_back({a, generalise(a, false)});
      }
    }
    std::set<LVar> vars;
    for (const auto& e : eqs)
      for (const auto* side : {&e.eqLHS, &e.eqRHS})
        for (const auto& w : varsVTerm(*side)) vars.insert(w);
    auto us = unifyLNTerm(eqs, nullptr);
    if (eqs.size() == 1)
      EXPECT_EQ(unifiableLNTerms(eqs[0].eqLHS, eqs[0].eqRHS, nullptr), !us.empty()) << i;
    if (mustUnify) {
      ASSERT_EQ(us.size(), 1u) << i;
    }
    if (us.empty()) continue;
    ++unified;
    // The factored form composes to a unifier over the same variables (its open variables may
    // be renamed apart).
    auto fac = unifyLNTermFactored(eqs, nullptr);
    ASSERT_EQ(fac.fresh.size(), 1u) << i;
    for (const auto& u : {us[0], composeVFresh(fac.fresh[0], fac.common)}) {
      std::vector<LVar> keys;
      for (const auto& [w, _] : u.svMap) keys.push_back(w);
      EXPECT_EQ(keys, std::vector<LVar>(vars.begin(), vars.end())) << i;
      const LNSubst sigma{u.svMap};
      for (const auto& e : eqs)
        EXPECT_EQ(term::apply(sigma, e.eqLHS), term::apply(sigma, e.eqRHS)) << i;
    }
  }
  EXPECT_GT(unified, 300);
}

TEST(Unify, EquationalProblemsNeedASolver) {
  LNTerm p = fAppAC(Mult, {v("x"), v("y")});
  LNTerm q = fAppAC(Mult, {pubTerm("a"), pubTerm("b")});
  EXPECT_THROW(unifyLNTerm({{p, q}}, nullptr), utils::FatalError);
  // Syntactically equal AC terms need nothing.
  EXPECT_EQ(unifyLNTerm({{p, p}}, nullptr).size(), 1u);
  // Different heads never unify, even under AC.
  EXPECT_TRUE(unifyLNTerm({{p, fAppAC(Xor, {v("x"), v("y")})}}, nullptr).empty());
}

// A solver that records what reaches it and answers with given unifiers.
class FakeSolver : public EqTheorySolver {
 public:
  const MaudeSig& solverSig() const override { std::abort(); }
  std::vector<LNSubstVFresh> unifyModuloTheory(
      const std::vector<Equal<LNTerm>>& eqs) const override {
    seen = eqs;
    if (whileAnswering) whileAnswering();
    return answers;
  }
  std::vector<LNSubst> matchModuloTheory(
      const std::vector<std::pair<LNTerm, LNTerm>>& pairs) const override {
    seenMatch = pairs;
    return matchAnswers;
  }
  mutable std::vector<Equal<LNTerm>> seen;
  mutable std::vector<std::pair<LNTerm, LNTerm>> seenMatch;
  std::vector<LNSubstVFresh> answers;
  std::vector<LNSubst> matchAnswers;
  std::function<void()> whileAnswering;
};

TEST(Unify, OnlyTheEquationalRestReachesTheSolver) {
  FakeSolver s;
  LVar x("x", LSortMsg, 0), y("y", LSortMsg, 0), z("z", LSortMsg, 0), w("w", LSortMsg, 9);
  s.answers = {substFromListVFresh<Name, LVar>({{x, varTerm(w)}, {y, pubTerm("b")}})};
  // h(z, x*y) = h(a, a*b): z is solved natively and the product handed over.
  auto f = unifyLNTermFactored({{h({v("z"), fAppAC(Mult, {v("x"), v("y")})}),
                                 h({pubTerm("a"), fAppAC(Mult, {pubTerm("a"), pubTerm("b")})})}},
                               &s);
  ASSERT_EQ(s.seen.size(), 1u);
  EXPECT_EQ(s.seen[0].eqLHS, fAppAC(Mult, {v("x"), v("y")}));
  EXPECT_EQ(f.common.sMap.at(z), pubTerm("a"));
  ASSERT_EQ(f.fresh.size(), 1u);
  auto u = composeVFresh(f.fresh[0], f.common);
  EXPECT_EQ(u.svMap.at(x), varTerm(w));
  EXPECT_EQ(u.svMap.at(z), pubTerm("a"));
  // Variables met only under a handed-over product are answered too: open, where the
  // solver's unifier leaves them out.
  s.answers = {LNSubstVFresh{}};
  auto open = unifyLNTerm({{h({v("z"), fAppAC(Mult, {v("x"), v("y")})}),
                            h({pubTerm("a"), fAppAC(Mult, {varTerm(w), pubTerm("b")})})}},
                          &s);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].svMap,
            (VarMap<LVar, LNTerm>{{x, v("x")}, {y, v("y")}, {z, pubTerm("a")}, {w, varTerm(w)}}));
  s.answers.clear();
  EXPECT_TRUE(
      unifyLNTerm({{fAppAC(Mult, {v("x"), v("y")}), fAppAC(Mult, {pubTerm("a"), pubTerm("b")})}},
                  &s)
          .empty());
}

// A chain of bindings solved in one problem, whose bottom variable the solver binds: the images
// are nested in each other, and each is completed by the solver's answer.
TEST(Unify, ChainOfBindingsCompletedByTheSolver) {
  FakeSolver s;
  const int kChain = 300;
  const LVar bottom("x", LSortMsg, kChain), y("y", LSortMsg, 0);
  s.answers = {substFromListVFresh<Name, LVar>({{bottom, pubTerm("a")}, {y, pubTerm("b")}})};
  std::vector<Equal<LNTerm>> eqs;
  for (int i = 0; i < kChain; ++i)
    eqs.push_back({v("x", LSortMsg, i), h({v("x", LSortMsg, i + 1)})});
  eqs.push_back(
      {fAppAC(Mult, {varTerm(bottom), v("y")}), fAppAC(Mult, {pubTerm("a"), pubTerm("b")})});
  auto us = unifyLNTerm(eqs, &s);
  ASSERT_EQ(us.size(), 1u);
  LNTerm image = pubTerm("a");
  for (int i = kChain; i >= 0; --i) {
    ASSERT_EQ(us[0].svMap.at(LVar("x", LSortMsg, i)), image) << i;
    image = h({image});
  }
  auto f = unifyLNTermFactored(eqs, &s);
  ASSERT_EQ(f.fresh.size(), 1u);
  EXPECT_EQ(composeVFresh(f.fresh[0], f.common).svMap, us[0].svMap);
}

TEST(Unify, ASolverThatUnifiesWhileAnsweringLeavesTheOuterProblemIntact) {
  FakeSolver s;
  LVar x("x", LSortMsg, 0), y("y", LSortMsg, 0), z("z", LSortMsg, 0);
  s.answers = {substFromListVFresh<Name, LVar>({{x, pubTerm("a")}, {y, pubTerm("b")}})};
  std::vector<LNSubstVFresh> inner;
  s.whileAnswering = [&] {
    inner = unifyLNTerm({{h({v("x"), v("z")}), h({pubTerm("c"), v("x")})}}, nullptr);
  };
  auto outer = unifyLNTerm({{h({v("z"), fAppAC(Mult, {v("x"), v("y")})}),
                             h({pubTerm("d"), fAppAC(Mult, {pubTerm("a"), pubTerm("b")})})}},
                           &s);
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_EQ(outer[0].svMap,
            (VarMap<LVar, LNTerm>{{x, pubTerm("a")}, {y, pubTerm("b")}, {z, pubTerm("d")}}));
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].svMap, (VarMap<LVar, LNTerm>{{x, pubTerm("c")}, {z, pubTerm("c")}}));
}

TEST(Unify, NewVariablesOfTheSolverStayApartFromOpenVariables) {
  FakeSolver s;
  // The solver sees only x*y = z*w and may pick k.1 as a new variable: it is not one of its
  // variables, but it is the problem's open variable k.1, which must stay a different variable.
  LVar x("x", LSortMsg, 0), y("y", LSortMsg, 0), z("z", LSortMsg, 0), w("w", LSortMsg, 0);
  LVar k("k", LSortMsg, 1), m("m", LSortMsg, 2);
  s.answers = {substFromListVFresh<Name, LVar>(
      {{x, varTerm(k)}, {y, varTerm(m)}, {z, varTerm(k)}, {w, varTerm(m)}})};
  auto f = unifyLNTermFactored({{h({varTerm(k), fAppAC(Mult, {v("x"), v("y")})}),
                                 h({varTerm(k), fAppAC(Mult, {v("z"), v("w")})})}},
                               &s);
  ASSERT_EQ(f.fresh.size(), 1u);
  const auto& u = f.fresh[0].svMap;
  EXPECT_EQ(u.at(k), varTerm(k));
  EXPECT_NE(u.at(x), varTerm(k));
  EXPECT_EQ(u.at(x), u.at(z));
  EXPECT_EQ(u.at(y), varTerm(m));  // no clash, kept as the solver gave it
  auto all = unifyLNTerm({{h({varTerm(k), fAppAC(Mult, {v("x"), v("y")})}),
                           h({varTerm(k), fAppAC(Mult, {v("z"), v("w")})})}},
                         &s);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_NE(all[0].svMap.at(x), all[0].svMap.at(k));
}

TEST(Match, FreeMatchingWithSorts) {
  LVar x("x", LSortMsg, 0), n("n", LSortFresh, 0);
  struct Case {
    LNTerm term, pattern;
    std::optional<LNSubst> matcher;
  } cases[] = {
      {h({pubTerm("a"), pubTerm("a")}), h({v("x"), v("x")}),
       substFromList<Name, LVar>({{x, pubTerm("a")}})},
      {h({pubTerm("a"), pubTerm("b")}), h({v("x"), v("x")}), std::nullopt},  // consistency
      {pubTerm("a"), v("n", LSortFresh), std::nullopt},                      // sort of the pattern
      {freshTerm("k"), v("n", LSortFresh), substFromList<Name, LVar>({{n, freshTerm("k")}})},
      {v("y"), v("n", LSortFresh), std::nullopt},  // term variables are not bound
      {h({v("y")}), h({v("x")}), substFromList<Name, LVar>({{x, v("y")}})},
      {v("x"), h({pubTerm("a")}), std::nullopt},
  };
  for (const auto& c : cases) {
    auto ms = solveMatchLNTerm(matchWith(c.term, c.pattern), nullptr);
    if (c.matcher) {
      ASSERT_EQ(ms.size(), 1u);
      EXPECT_EQ(ms[0], *c.matcher);
    } else {
      EXPECT_TRUE(ms.empty());
    }
  }
  EXPECT_TRUE(solveMatchLNTerm(noMatch<LNTerm>(), nullptr).empty());
  EXPECT_EQ(solveMatchLNTerm(emptyMatch<LNTerm>(), nullptr).size(), 1u);
  // Combining with NoMatch gives no match; combining delayed matches solves both.
  auto both = combine(matchWith(pubTerm("a"), v("x")), matchWith(pubTerm("b"), v("y")));
  EXPECT_EQ(solveMatchLNTerm(both, nullptr)[0].sMap.size(), 2u);
  EXPECT_TRUE(solveMatchLNTerm(combine(both, noMatch<LNTerm>()), nullptr).empty());
}

TEST(Match, GenericConstantsReachTheSolverAsSortedNames) {
  // A constant type other than names: plain integers, all public.
  using T = LTerm<int>;
  SortOfConst<int> sortOf = [](const int&) { return LSortPub; };
  auto c = [](int i) { return T::lit(Lit<int, LVar>::con(i)); };
  auto var = [](const char* n) { return T::lit(Lit<int, LVar>::var(LVar(n, LSortMsg, 0))); };
  FakeSolver s;
  auto ms = solveMatchLTerm<int>(sortOf, matchWith(c(4), var("x")), nullptr);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].sMap.at(LVar("x", LSortMsg, 0)), c(4));
  s.matchAnswers.clear();
  solveMatchLTerm<int>(sortOf, matchWith(fAppAC(Xor, {c(1), c(2)}), fAppAC(Xor, {var("x"), c(2)})),
                       &s);
  ASSERT_EQ(s.seenMatch.size(), 1u);
  const Name frozen = *getCon(s.seenMatch[0].first.args()[0]);
  EXPECT_EQ(sortOfName(frozen), LSortPub);
}

}  // namespace unify_test
