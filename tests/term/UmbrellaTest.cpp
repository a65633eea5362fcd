// The umbrella header compiles on its own and reaches every part of the layer.
#include <gtest/gtest.h>

#include "term/TermLib.hpp"

namespace umbrella_test {

TEST(Umbrella, OneIncludeServesTheCommonRoundTrip) {
  using namespace term;
  LNTerm t = fAppPair(varTerm(LVar("x", LSortMsg, 1)), pubTerm("a"));
  utils::FreshState s(5);
  LNTerm r = rename(t, s);
  EXPECT_EQ(utils::show(r), "<x.5,'a'>");
  EXPECT_EQ(utils::render(prettyNTerm(r)), "<x.5, 'a'>");
  EXPECT_EQ(utils::fromBytes<LNTerm>(utils::toBytes(r)), r);
  EXPECT_TRUE(unifiableLNTerms(t, r, nullptr));
}

}  // namespace umbrella_test
