/*
 * Exercises two supplies of fresh numbers, the helper that rolls a supply back after a scope, and
 * a map lookup. FreshState draws from one counter whatever the name, while PreciseFreshState
 * counts per name. Each draw advances its supply, so the expected values depend on call order.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "utils/Fresh.hpp"

namespace fresh_test {

using utils::Integer;

TEST(Fresh, CounterSupplyDrawsInOrder) {
  utils::FreshState s = utils::nothingUsed();
  EXPECT_EQ(s.freshIdent("x"), 0);
  EXPECT_EQ(s.freshIdent("y"), 1);
  // Reserves 2, 3 and 4 and returns the first, so the next draw is 5.
  EXPECT_EQ(s.freshIdents(3), 2);
  EXPECT_EQ(s.freshIdent(), 5);
  utils::FreshState started(Integer(INT64_MAX));
  EXPECT_EQ(started.freshIdent(), INT64_MAX);
  EXPECT_EQ(started.freshIdent().toString(), "9223372036854775808");
}

TEST(Fresh, PreciseSupplyCountsPerName) {
  utils::PreciseFreshState s;
  // Braced initialisers run left to right, which fixes the order of the draws.
  const std::vector<Integer> draws = {s.freshIdent("x"), s.freshIdent("y"), s.freshIdent("x"),
                                      s.freshIdent("x")};
  EXPECT_EQ(draws, (std::vector<Integer>{0, 0, 1, 2}));
  // Marks 4 as used, so y continues at 5 although only 0 was drawn.
  s.avoid("y", 4);
  s.avoid("x", 0);  // below what is already drawn: no change
  EXPECT_EQ(s.freshIdent("y"), 5);
  EXPECT_EQ(s.freshIdent("x"), 3);
  EXPECT_EQ(s.next("z"), 0);
}

TEST(Fresh, ScopeFreshnessRestoresTheSupply) {
  utils::PreciseFreshState s;
  s.freshIdent("x");
  // Two sibling scopes draw the same names.
  auto draw = [](utils::PreciseFreshState& inner) { return inner.freshIdent("x"); };
  EXPECT_EQ(utils::scopeFreshness(s, draw), 1);
  EXPECT_EQ(utils::scopeFreshness(s, draw), 1);
  EXPECT_EQ(s.next("x"), 1);

  utils::FreshState c;
  // The ten draws are undone even though the callback leaves by an exception.
  EXPECT_THROW(utils::scopeFreshness(c,
                                     [](utils::FreshState& inner) -> int {
                                       inner.freshIdents(10);
                                       throw std::runtime_error("inside");
                                     }),
               std::runtime_error);
  EXPECT_EQ(c, utils::nothingUsed());
}

TEST(Fresh, LookupBindingIsGenericInTheKey) {
  const std::map<std::string, int> ordered = {{"t", 1}};
  EXPECT_EQ(utils::lookupBinding(std::string("t"), ordered), 1);
  EXPECT_EQ(utils::lookupBinding(std::string("u"), ordered), std::nullopt);
  const std::unordered_map<int, std::string> hashed = {{3, "v"}};
  EXPECT_EQ(utils::lookupBinding(3, hashed), "v");
}

}  // namespace fresh_test
