// The candidates that may be non-normal and the test of unifiers against them: which unifiers
// make a candidate reducible, which cost no Maude question, and the candidates computed once per
// handle and system however many copies ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "Diduro/Solver/Reduction/NonNormalTerms.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"

namespace diduro::soltest {
namespace non_normal_terms_live_test {

using ctest::node;
using systest::addNode;
using systest::fct;
using systest::msg;
using systest::protoInst;
using term::LNSubst;
using term::LNSubstVFresh;
using term::LNTerm;
using term::LVar;

const LNTerm kK = term::pubTerm("k");
const LVar kX("x", term::LSortMsg, 1), kM("m", term::LSortMsg, 3);

LNSubstVFresh unifier(const LVar& v, const LNTerm& t) {
  return LNSubstVFresh{{{v, t}}};
}

TEST(NonNormalTermsLive, Candidates) {
  EXPECT_TRUE(maybeNonNormalTerms(maude(), empty()).empty());

  const LNTerm dx = sdec(term::varTerm(kX), kK), dz = sdec(msg("z", 5), kK);
  System s = empty();
  // The same term in two facts of two nodes counts once; new variables count with every fact of
  // their instance, and not at all in an instance without facts.
  s = addNode(s, node("i", 1),
              protoInst("A", {fct("St", {dx, term::pubTerm("h")})}, {outFact(dx)}));
  s = addNode(s, node("j", 2), protoInst("B", {}, {outFact(dx)}, {}, {dz}));
  s = addNode(s, node("l", 4), protoInst("C", {}, {}, {}, {sdec(msg("w", 6), kK)}));
  std::vector<LNTerm> expected{dx, dz};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(maybeNonNormalTerms(maude(), s), expected);
}

TEST(NonNormalTermsLive, UnifiersAgainstCandidates) {
  const LNTerm dx = sdec(term::varTerm(kX), kK);
  System s = addNode(empty(), node("i", 1), protoInst("A", {fct("St", {dx})}, {}));
  // A ground candidate, reducible itself, is left to the contradiction check.
  s = addNode(s, node("j", 2),
              protoInst("G", {fct("St", {sdec(senc(term::pubTerm("a"), kK), kK)})}, {}));
  const NonNormalTermsTest test = substCreatesNonNormalTerms(maude(), s);
  const std::uint64_t before = maudeQueries();

  struct Row {
    const char* name;
    LNSubst fsubst;
    LNSubstVFresh u;
    bool expected;
  };
  const std::vector<Row> rows = {
      {"empty unifier", {}, {}, false},
      {"unifier on other variables", {}, unifier(kM, kK), false},
  };
  for (const auto& r : rows) EXPECT_EQ(test(r.fsubst, r.u), r.expected) << r.name;
  EXPECT_EQ(maudeQueries(), before);  // no candidate changed: no question

  EXPECT_FALSE(test({}, unifier(kX, term::pubTerm("b"))));  // sdec('b', 'k') is normal

  EXPECT_TRUE(test({}, unifier(kX, senc(term::varTerm(kM), kK))));
  // A unifier binding more variables than the candidates hold (a rule's variants bind hundreds)
  // is looked up from the candidates' side; the bindings of other variables change nothing.
  {
    const LVar kA("a", term::LSortMsg, 8), kB("b", term::LSortMsg, 9);
    const LNTerm other = senc(term::varTerm(kM), kK);
    const LNSubstVFresh wide{{{kX, senc(term::varTerm(kM), kK)}, {kA, other}, {kB, other}}};
    EXPECT_TRUE(test({}, wide));
    const LNSubstVFresh wideNormal{{{kX, term::pubTerm("b")}, {kA, other}, {kB, other}}};
    EXPECT_FALSE(test({}, wideNormal));
    EXPECT_FALSE(test({}, LNSubstVFresh{{{kM, other}, {kA, other}, {kB, other}}}));
  }
  // Through the free substitution: x is already y, and the unifier binds y.
  const LVar y("y", term::LSortMsg, 2);
  EXPECT_TRUE(test(LNSubst{{{kX, term::varTerm(y)}}}, unifier(y, senc(term::varTerm(kM), kK))));
  EXPECT_FALSE(test(LNSubst{{{kX, term::varTerm(y)}}}, unifier(kX, senc(term::varTerm(kM), kK))));

  // The unifier's range is renamed apart from the variables of every candidate, not only of its
  // own: renamed above the unifier's domain alone, its y.7 would become the candidate's y.2 and
  // sdec(senc(y, y), y) would look reducible. A key equal to the candidate's own one is reducible.
  {
    const LVar kY("y", term::LSortMsg, 2), kY2("y", term::LSortMsg, 7);
    const LNTerm dxy = sdec(term::varTerm(kX), term::varTerm(kY));
    System sy = addNode(empty(), node("i", 1), protoInst("A", {fct("St", {dxy})}, {}));
    sy = addNode(sy, node("j", 2), protoInst("B", {fct("St", {sdec(msg("z", 5), kK)})}, {}));
    const NonNormalTermsTest ty = substCreatesNonNormalTerms(maude(), sy);
    EXPECT_FALSE(ty({}, unifier(kX, senc(term::varTerm(kY2), term::varTerm(kY2)))));
    const LNSubst yToKey{{{kY, kK}}};
    EXPECT_TRUE(ty(yToKey, unifier(kX, senc(term::varTerm(kM), kK))));
  }

  // Without nodes nothing is ever non-normal, and Maude is not asked.
  const std::uint64_t before2 = maudeQueries();
  EXPECT_FALSE(
      substCreatesNonNormalTerms(maude(), empty())({}, unifier(kX, senc(term::varTerm(kM), kK))));
  EXPECT_EQ(maudeQueries(), before2);

  // The predicate for a fixed free substitution.
  EXPECT_TRUE(
      substCreatesNonNormalTerms(maude(), s, LNSubst{})(unifier(kX, senc(term::varTerm(kM), kK))));
}

TEST(NonNormalTermsLive, CandidatesComputedOnceForAllCopies) {
  const System s = addNode(empty(), node("i", 1),
                           protoInst("A", {fct("St", {sdec(term::varTerm(kX), kK)})}, {}));
  const NonNormalTermsTest test = substCreatesNonNormalTerms(maude(), s);
  EXPECT_EQ(test.candidateComputations(), 0u);  // nothing before the first question
  const EqContradictionTest asStoreTest = test;
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([copy = test, asStoreTest] {
      for (int k = 0; k < 50; ++k) {
        copy({}, unifier(kM, kK));
        asStoreTest({}, unifier(kM, kK));
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(test.candidateComputations(), 1u);
  EXPECT_EQ(test.substitutionChanges(), 1u);
  // A new free substitution puts the same candidates under it; they are not listed again.
  test(LNSubst{{{kX, term::varTerm(kM)}}}, unifier(kM, kK));
  EXPECT_EQ(test.candidateComputations(), 1u);
  EXPECT_EQ(test.substitutionChanges(), 2u);
}

}  // namespace non_normal_terms_live_test
}  // namespace diduro::soltest
