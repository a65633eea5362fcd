// Processes with very long action chains.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "Diduro/Plico/ProcessTraverse.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"

namespace diduro {
namespace process_scale_test {

using namespace plico_test;

// A process of 100,000 sequential actions, and one whose combinators continue on the right:
// nothing recurses along the chain.
PP longChain(std::size_t n, const PA& a) {
  // Builds from the end: each round makes the chain so far the continuation of a new action. The
  // result has n action nodes and one null node; with n = 0 it is just the null node.
  PP p = nil();
  for (std::size_t i = 0; i < n; ++i) p = act(a, p);
  return p;
}

TEST(ProcessLong, HundredThousandActions) {
  const std::size_t n = 100000;
  PlicoLVar x = pv("x");
  PP p = longChain(n, out(v(x)));
  // Built separately from p, so the equality check below compares two chains that do not come from
  // one another.
  PP q = longChain(n, out(v(x)));
  PP r = longChain(n, out(v(pv("y"))));
  EXPECT_EQ(p, q);
  // x against y in the first action already decides the order.
  EXPECT_LT(p, r);
  std::string text = utils::show(p);
  EXPECT_EQ(text.back(), ')');
  auto bytes = utils::toBytes(p);
  EXPECT_EQ(utils::fromBytes<PP>(bytes), p);
  // Each action contains x once, so the length counts n occurrences while the set below holds a
  // single variable.
  EXPECT_EQ(varsLength(p), n);
  EXPECT_EQ(varsProc(p), std::set<PlicoLVar>{x});
  PP mapped = mapTerms<PlicoLVar>([](const PlicoTerm& t) { return t; },
                                  [](const PlicoFormula& fm) { return fm; },
                                  [](const PlicoLVar& w) { return w; }, p);
  EXPECT_EQ(mapped, p);
  // The null step gives 0 and each action adds 1, so the result is the number of actions. The
  // context is passed down unchanged, and the combinator steps are required by the signature but
  // have no node to run on.
  std::size_t depth = foldProcess(
      [](const int&, const ProcessParsedAnnotation&) { return std::size_t{0}; },
      [](const int& d, const ProcessParsedAnnotation&, const PA&) { return d; },
      [](const int& d, const ProcessParsedAnnotation&, const PC&) { return d; },
      [](const int&, const ProcessParsedAnnotation&, std::size_t k, const PA&) { return k + 1; },
      [](const int&, const ProcessParsedAnnotation&, std::size_t l, std::size_t rr, const PC&) {
        return l + rr;
      },
      0, p);
  EXPECT_EQ(depth, n);
  // Here the closing null process counts as well, hence n + 1.
  std::size_t nodes = pfoldMap([](const PP&) { return std::size_t{1}; },
                               [](std::size_t a, std::size_t b) { return a + b; }, p);
  EXPECT_EQ(nodes, n + 1);

  PP rightChain = nil();
  // The left branch is a single null node, so all the depth is on the right.
  for (std::size_t i = 0; i < n; ++i) rightChain = comb(Parallel{}, nil(), rightChain);
  PP rightChain2 = rightChain;
  EXPECT_EQ(rightChain, rightChain2);
  // Decoding has to rebuild the whole right spine, not just encode it.
  EXPECT_EQ(utils::fromBytes<PP>(utils::toBytes(rightChain)), rightChain);
}

}  // namespace process_scale_test
}  // namespace diduro
