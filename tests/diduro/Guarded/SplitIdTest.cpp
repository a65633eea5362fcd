// Split numbers: their debug text, their integer encoding in both forms and enumeration.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Diduro/Guarded/SplitId.hpp"

namespace diduro {
namespace split_id_test {

TEST(SplitId, DebugTextKeepsNegativeNumbersBareAndParenthesisesAsArgument) {
  EXPECT_EQ(utils::show(SplitId{-1}), "SplitId {unSplitId = -1}");
  std::string out;
  // Precedence 11 is that of a function argument, where a record has to be wrapped in parentheses.
  utils::showsPrec(out, 11, SplitId{3});
  EXPECT_EQ(out, "(SplitId {unSplitId = 3})");
}

TEST(SplitId, EncodesShortAndLongIntegerForms) {
  using Bytes = std::vector<std::uint8_t>;
  // The short form is a zero byte followed by the value as four bytes, most significant first, in
  // two's complement.
  EXPECT_EQ(utils::toBytes(SplitId{7}), (Bytes{0, 0, 0, 0, 7}));
  EXPECT_EQ(utils::toBytes(SplitId{-1}), (Bytes{0, 0xff, 0xff, 0xff, 0xff}));
  // 2147483648 is 2^31, one more than a signed 32-bit integer can hold, so it is the smallest
  // positive value that needs the long form.
  const SplitId big{utils::Integer(std::int64_t{2147483648})};
  // The long form has tag 1, a sign byte, the length 4 in eight bytes, and then the digits with
  // the least significant first: 128 * 2^24 = 2^31.
  EXPECT_EQ(utils::toBytes(big), (Bytes{1, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 128}));
  for (const SplitId& s : {SplitId{7}, SplitId{-1}, big, SplitId{-big.unSplitId}})
    EXPECT_EQ(utils::fromBytes<SplitId>(utils::toBytes(s)), s);
}

TEST(SplitId, OrdersAndEnumeratesByInteger) {
  // Compared as text, "10" would come before "2"; the numbers must decide.
  EXPECT_LT(SplitId{2}, SplitId{10});
  EXPECT_EQ(succ(SplitId{-1}), SplitId{0});
  EXPECT_EQ(pred(SplitId{0}), SplitId{-1});
}

TEST(SplitId, HasNoFreeVariables) {
  int calls = 0;
  term::foldFrees([&](const term::LVar&) { ++calls; }, SplitId{4});
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(term::apply(term::LNSubst{}, SplitId{4}), SplitId{4});
}

}  // namespace split_id_test
}  // namespace diduro
