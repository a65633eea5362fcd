/*
 * Checks that the Conj and Disj wrappers behave as the list they hold: debug text wraps it,
 * comparison and bytes follow it, and map applies a function to its parts in order. Each case
 * compares whole values or byte strings, and encoded values are also read back and compared with
 * the original.
 */
#include <gtest/gtest.h>

#include <string>

#include "utils/Binary.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Fresh.hpp"
#include "utils/Show.hpp"

namespace conj_disj_test {

using utils::Conj;
using utils::Disj;
using Bytes = std::vector<std::uint8_t>;

TEST(ConjDisj, DebugTextWrapsTheList) {
  EXPECT_EQ(utils::show(Disj<int>{{1, -2}}), "Disj {getDisj = [1,-2]}");
  EXPECT_EQ(utils::show(Conj<std::string>{}), "Conj {getConj = []}");
  EXPECT_EQ(utils::show(std::optional<Disj<std::pair<std::vector<std::string>, bool>>>{
                Disj<std::pair<std::vector<std::string>, bool>>{{{{"c"}, true}}}}),
            "Just (Disj {getDisj = [([\"c\"],True)]})");
}

TEST(ConjDisj, OrderAndEncodingAreTheList) {
  // Element by element, a proper prefix first.
  EXPECT_LT((Disj<int>{{1, 2}}), (Disj<int>{{1, 2, 0}}));
  EXPECT_LT((Disj<int>{{1, 2, 9}}), (Disj<int>{{1, 3}}));
  EXPECT_LT((Conj<int>{}), (Conj<int>{{0}}));
  EXPECT_EQ((Conj<int>{{4, 5}}), (Conj<int>{{4, 5}}));

  const Disj<bool> d{{true, false}};
  EXPECT_EQ(utils::toBytes(d), utils::toBytes(d.getDisj));
  // The first eight bytes are the length 2, most significant byte first; each bool then takes one
  // byte, 1 for true and 0 for false.
  EXPECT_EQ(utils::toBytes(d), (Bytes{0, 0, 0, 0, 0, 0, 0, 2, 1, 0}));
  EXPECT_EQ(utils::fromBytes<Disj<bool>>(utils::toBytes(d)), d);
  const Conj<Disj<std::string>> nested{{Disj<std::string>{{"a", "\u00e9"}}, Disj<std::string>{}}};
  EXPECT_EQ(utils::fromBytes<Conj<Disj<std::string>>>(utils::toBytes(nested)), nested);
}

TEST(ConjDisj, MapVisitsPartsInOrder) {
  utils::FreshState fresh;
  const Conj<std::string> c{{"x", "y", "z"}};
  // The fresh counter hands out 0, 1, 2, so the suffixes record the order in which map called the
  // function.
  const Conj<std::string> named =
      c.map([&](const std::string& s) { return s + fresh.freshIdent().toString(); });
  EXPECT_EQ(named, (Conj<std::string>{{"x0", "y1", "z2"}}));
  EXPECT_EQ(c.map([](const std::string& s) { return s.size(); }).getConj,
            (std::vector<std::size_t>{1, 1, 1}));
}

}  // namespace conj_disj_test
