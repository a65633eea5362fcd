/*
 * Checks an arbitrary-size integer type, mostly around the int64 limits, where a value stops
 * fitting a machine word. Values too large for a literal are parsed from decimal text by a small
 * helper, then put through arithmetic, ordering, hashing and conversion to text and bytes. Large
 * results are mostly compared as decimal text or by converting back to an equal value.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "utils/Fatal.hpp"
#include "utils/Integer.hpp"

namespace integer_test {

using utils::Integer;

// The text must be a valid decimal number, because the parse result is dereferenced without a
// test.
Integer big(const char* text) {
  return *Integer::fromString(text);
}

TEST(Integer, ArithmeticAcrossTheInt64Boundary) {
  const Integer max = INT64_MAX;
  const Integer min = INT64_MIN;
  struct Case {
    Integer got;
    const char* want;
  };
  // Negating INT64_MIN or dividing it by -1 gives 2^63, one more than int64 can hold. Division
  // truncates toward zero and the remainder takes the dividend's sign: -7 / 2 is -3 and -7 % 2 is
  // -1, since -3 * 2 - 1 = -7.
  const Case cases[] = {
      {max + 1, "9223372036854775808"},
      {min - 1, "-9223372036854775809"},
      {-min, "9223372036854775808"},
      {min / -1, "9223372036854775808"},
      {min % -1, "0"},
      {max * max, "85070591730234615847396907784232501249"},
      {(max + 1) - 1, "9223372036854775807"},
      {big("-100000000000000000000") / 7, "-14285714285714285714"},
      {big("-100000000000000000000") % 7, "-2"},
      {Integer(-7) / 2, "-3"},
      {Integer(-7) % 2, "-1"},
      {Integer(0) - 0, "0"},
      {Integer(UINT64_MAX), "18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.toString(), c.want);
  // A result back in range takes the small form again, so the fast paths see it.
  EXPECT_TRUE(((max + 1) - 1).fitsInt64());
  EXPECT_EQ(((max + 1) - 1).toInt64(), INT64_MAX);
  // For a value out of range, toInt64 reports an empty result while asInt64 throws.
  EXPECT_FALSE((max + 1).toInt64().has_value());
  EXPECT_THROW((max + 1).asInt64(), utils::FatalError);
  EXPECT_THROW(Integer(1) / 0, utils::FatalError);
}

TEST(Integer, OrderAndEqualityAreNumeric) {
  // Strictly ascending, so comparing two indexes gives the order expected of the two values.
  const Integer ordered[] = {
      big("-100000000000000000000"), Integer(INT64_MIN),          -1, 0, 1, Integer(INT64_MAX),
      big("9223372036854775808"),    big("100000000000000000000")};
  const std::size_t n = std::size(ordered);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_EQ(ordered[i] <=> ordered[j], i <=> j) << i << " " << j;
    }
  }
  EXPECT_EQ(Integer(5), 5);
  EXPECT_LT(Integer(5), 6);
}

TEST(Integer, HashFollowsValue) {
  const Integer a = big("123456789012345678901234567890");
  const Integer b = (a + 1) - 1;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(Integer(42).hash(), (Integer(INT64_MAX) - (INT64_MAX - 42)).hash());
  // Equal values collapse however they were computed: a with b, and 1 with 0 + 1, which leaves two
  // elements.
  std::unordered_set<Integer> s = {a, b, 1, Integer(0) + 1};
  EXPECT_EQ(s.size(), 2u);
}

TEST(Integer, DecimalText) {
  for (const char* text : {"0", "-1", "9223372036854775807", "-9223372036854775808",
                           "9223372036854775808", "-123456789012345678901234567890"}) {
    auto i = Integer::fromString(text);
    ASSERT_TRUE(i) << text;
    EXPECT_EQ(i->toString(), text);
  }
  for (const char* bad : {"", "-", "+1", "1x", " 1", "1 ", "--1", "0x10"}) {
    EXPECT_FALSE(Integer::fromString(bad)) << bad;
  }
  // These parse but print differently from their input, so they can't join the round-trip list
  // above.
  EXPECT_EQ(Integer::fromString("-0"), Integer(0));
  EXPECT_EQ(Integer::fromString("007"), Integer(7));
}

TEST(Integer, MagnitudeBytesRoundTrip) {
  for (const char* text : {"0", "255", "-256", "2147483648", "-9223372036854775808",
                           "18446744073709551616", "-123456789012345678901234567890"}) {
    const Integer i = big(text);
    const auto bytes = i.magnitudeBytes();
    EXPECT_EQ(Integer::fromMagnitudeBytes(bytes, i.sign() < 0), i) << text;
  }
  // The lowest byte comes first: 2147483648 is 128 * 2^24, hence three zero bytes and then 128.
  EXPECT_EQ(Integer(2147483648LL).magnitudeBytes(), (std::vector<std::uint8_t>{0, 0, 0, 128}));
  EXPECT_TRUE(Integer(0).magnitudeBytes().empty());
}

}  // namespace integer_test
