// Properties against brute force. The natural-number solver on small values: no result exactly
// when no assignment of 1..6 satisfies the constraints, and every equation it returns holds in
// every satisfying assignment. The full split on ground terms of free symbols.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/diduro/Tools/SubtermTestUtil.hpp"

namespace subterm_property_test {

using namespace diduro;
using namespace diduro::stest;

struct Side {
  std::vector<int> vars;  // variable numbers, repeats allowed
  int ones = 0;
};

LNTerm build(const Side& s, const std::vector<LNTerm>& vs) {
  std::vector<LNTerm> xs;
  for (int v : s.vars) xs.push_back(vs[v]);
  for (int i = 0; i < s.ones; ++i) xs.push_back(one());
  return plus(xs);
}

std::int64_t valueOf(const LNTerm& t, const std::map<LNTerm, int>& val) {
  std::int64_t sum = 0;
  for (const auto& x : term::flattenedACTerms(term::NatPlus, t)) sum += isNatOne(x) ? 1 : val.at(x);
  return sum;
}

TEST(SubtermNat, AgreesWithBruteForce) {
  std::mt19937 rng(7);
  const std::vector<LNTerm> vs{nat("x"), nat("y"), nat("z")};
  for (int round = 0; round < 800; ++round) {
    std::vector<SubtermPair> pairs;
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
      Side s, t;
      const int occ = 1 + static_cast<int>(rng() % 2);
      for (int k = 0; k < occ; ++k) (rng() % 2 ? s : t).vars.push_back(static_cast<int>(rng() % 3));
      s.ones = static_cast<int>(rng() % 3);
      t.ones = static_cast<int>(rng() % 4);
      if (s.vars.empty() && s.ones == 0) s.ones = 1;
      if (t.vars.empty() && t.ones == 0) t.ones = 1;
      pairs.push_back({build(s, vs), build(t, vs)});
    }
    // Every variable bounded above so that 1..6 covers all solutions' shapes.
    for (const auto& v : vs) pairs.push_back({v, natConstants(5)});
    std::vector<std::map<LNTerm, int>> sols;
    for (int a = 1; a <= 6; ++a)
      for (int b = 1; b <= 6; ++b)
        for (int c = 1; c <= 6; ++c) {
          std::map<LNTerm, int> val{{vs[0], a}, {vs[1], b}, {vs[2], c}};
          bool ok = true;
          for (const auto& [s, t] : pairs) ok = ok && valueOf(s, val) < valueOf(t, val);
          if (ok) sols.push_back(val);
        }
    const auto r = solveNatSubterms(pairs);
    std::string text;
    for (const auto& [s, t] : pairs) text += utils::show(s) + " < " + utils::show(t) + "; ";
    ASSERT_EQ(r.has_value(), !sols.empty()) << text;
    if (!r) continue;
    for (const auto& e : *r)
      for (const auto& val : sols)
        ASSERT_EQ(valueOf(e.eqLHS, val), valueOf(e.eqRHS, val))
            << text << " equation " << utils::show(e.eqLHS) << " = " << utils::show(e.eqRHS);
  }
}

}  // namespace subterm_property_test

namespace subterm_property_test {

bool properSubterm(const LNTerm& s, const LNTerm& t) {
  if (!t.isApp()) return false;
  for (const auto& a : t.args())
    if (a == s || properSubterm(s, a)) return true;
  return false;
}

LNTerm randomGround(std::mt19937& rng, int depth) {
  const int k = static_cast<int>(rng() % (depth > 0 ? 4 : 2));
  if (k == 0) return pubN("a");
  if (k == 1) return freshN("b");
  if (k == 2) return fn("g", {randomGround(rng, depth - 1)});
  return fn("f", {randomGround(rng, depth - 1), randomGround(rng, depth - 1)});
}

// On ground terms of free symbols the full split decides the subterm relation: it holds a TrueD
// case exactly when s is a proper subterm of t, and otherwise only equalities that cannot hold.
TEST(SubtermSplit, FullSplitDecidesGroundTerms) {
  std::mt19937 rng(11);
  utils::FreshState supply;
  for (int round = 0; round < 500; ++round) {
    const LNTerm t = randomGround(rng, 4);
    const LNTerm s = rng() % 2 ? randomGround(rng, 2) : t.isApp() ? t.args()[0] : t;
    const auto cs = splitSubterm(supply, {}, false, {s, t});
    const bool hasTrue = std::find(cs.begin(), cs.end(), SubtermSplit(TrueD{})) != cs.end();
    const auto decided = isTrueFalse({}, nullptr, {s, t});
    EXPECT_EQ(hasTrue, properSubterm(s, t)) << utils::show(s) << " in " << utils::show(t);
    // What is left are equalities between different ground terms, which unification refutes.
    if (!hasTrue) {
      for (const auto& c : cs) {
        const auto* e = std::get_if<EqualD>(&c);
        EXPECT_TRUE(e && e->pair.first != e->pair.second) << utils::show(c);
      }
    }
    if (decided) {
      EXPECT_EQ(*decided, properSubterm(s, t)) << utils::show(s) << " in " << utils::show(t);
    }
  }
}

}  // namespace subterm_property_test
