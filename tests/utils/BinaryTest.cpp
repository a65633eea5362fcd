/*
 * Pins down the binary format byte by byte and checks that damaged input is refused with the right
 * message. Fixed tables compare encodings with literal bytes, round trips cover nested types, and
 * the error cases turn a thrown DecodeError into its text for comparison. Containers and strings
 * start with an eight-byte count, highest byte first, and most of the error cases play with that
 * count, a tag byte or a missing end. Changing an expected byte here means changing the format for
 * data already written.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "utils/Binary.hpp"

namespace binary_test {

using Bytes = std::vector<std::uint8_t>;
using utils::DecodeError;
using utils::fromBytes;
using utils::Integer;
using utils::toBytes;

// Takes well-formed decimal text only, as the parse result is dereferenced at once.
Integer integer(const char* text) {
  return *Integer::fromString(text);
}

// Decodes through an explicit Decoder so that atEnd can show that the value used up its bytes;
// equality alone would not reveal leftovers.
template <class T>
void expectRoundTrip(const T& x) {
  const Bytes bytes = toBytes(x);
  utils::Decoder d(bytes);
  EXPECT_EQ(d.get<T>(), x);
  EXPECT_TRUE(d.atEnd());
}

// Success yields "no error", which matches none of the expected messages. Exceptions other than
// DecodeError pass through and fail the test.
std::string decodeErrorOf(auto decodeFn) {
  try {
    decodeFn();
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "no error";
}

// Values that fit 32 signed bits take a 0 byte and four bytes, highest first. Others take a 1, a
// sign byte, an eight-byte length and the magnitude, lowest byte first: -2147483649 has magnitude
// 0x80000001, hence length 4 and the bytes 1, 0, 0, 0x80.
TEST(Binary, IntegerForms) {
  const struct {
    Integer value;
    Bytes bytes;
  } cases[] = {
      {0, {0, 0, 0, 0, 0}},
      {7, {0, 0, 0, 0, 7}},
      {-1, {0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {2147483647, {0, 0x7F, 0xFF, 0xFF, 0xFF}},
      {-2147483648LL, {0, 0x80, 0, 0, 0}},
      {2147483648LL, {1, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0x80}},
      {-2147483649LL, {1, 0xFF, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0x80}},
      {integer("18446744073709551616"), {1, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toBytes(c.value), c.bytes) << c.value.toString();
    EXPECT_EQ(fromBytes<Integer>(c.bytes), c.value) << c.value.toString();
  }
  // Any first byte but 0 selects the long form; any sign byte but 1 means negative.
  EXPECT_EQ(fromBytes<Integer>(Bytes{2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 5}), 5);
  EXPECT_EQ(fromBytes<Integer>(Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5}), -5);
  expectRoundTrip(integer("-123456789012345678901234567890"));
  // The magnitude of this value does not fit a signed 64-bit integer, so negating it in that type
  // would overflow.
  expectRoundTrip(Integer(INT64_MIN));
}

TEST(Binary, ScalarAndContainerBytes) {
  EXPECT_EQ(toBytes(true), Bytes{1});
  EXPECT_EQ(toBytes(std::int64_t{-2}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
  // Characters are counted, not bytes: "é" is one character of two bytes.
  EXPECT_EQ(toBytes(std::string("a\u00e9")), (Bytes{0, 0, 0, 0, 0, 0, 0, 2, 'a', 0xC3, 0xA9}));
  EXPECT_EQ(toBytes(std::string("\U0001F600")),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0xF0, 0x9F, 0x98, 0x80}));
  // The same two bytes as for "é" above, but a byte string counts bytes, so the count is 2 and not
  // 1.
  EXPECT_EQ(toBytes(utils::ByteString{"\xC3\xA9"}), (Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0xC3, 0xA9}));
  EXPECT_EQ(toBytes(std::optional<bool>{}), Bytes{0});
  EXPECT_EQ(toBytes(std::optional<bool>{false}), (Bytes{1, 0}));
  EXPECT_EQ(toBytes(std::pair<bool, bool>{true, false}), (Bytes{1, 0}));
  EXPECT_EQ(toBytes(std::vector<bool>{true, true}), (Bytes{0, 0, 0, 0, 0, 0, 0, 2, 1, 1}));
  // Machine integers take 64 bits whatever their C++ width; a byte list takes a byte each.
  EXPECT_EQ(toBytes(int{-1}), Bytes(8, 0xFF));
  EXPECT_EQ(toBytes(Bytes{7, 0x80}), (Bytes{0, 0, 0, 0, 0, 0, 0, 2, 7, 0x80}));
  // Elements are written in ascending order whatever the order of insertion: 1 comes before 3,
  // each in the five-byte short form.
  EXPECT_EQ(toBytes(std::set<Integer>{3, 1}),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3}));
  // Each key is followed directly by its value, and false sorts before true, giving 0, 1 and then
  // 1, 0.
  EXPECT_EQ(toBytes(std::map<bool, bool>{{true, false}, {false, true}}),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 1, 0}));
  using V = std::variant<bool, std::int64_t>;
  // The leading byte is the position of the alternative in the variant, counted from 0.
  EXPECT_EQ(toBytes(V{true}), (Bytes{0, 1}));
  EXPECT_EQ(toBytes(V{std::int64_t{1}}), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 1}));
  // One constructor: no tag byte.
  EXPECT_EQ(toBytes(std::variant<bool>{true}), Bytes{1});
}

TEST(Binary, RoundTrips) {
  expectRoundTrip(std::string("caf\u00e9 \u2080 \U0001F600 \"\\"));
  expectRoundTrip(std::string());
  expectRoundTrip(std::vector<std::string>{"", "x", "\u00e9"});
  expectRoundTrip(
      std::map<std::string, std::vector<Integer>>{{"a", {1, integer("-99999999999")}}, {"b", {}}});
  expectRoundTrip(std::set<std::pair<int, bool>>{{1, true}, {-1, false}});
  // The outer optional is present and the inner one empty, which must not collapse into an empty
  // outer one: the bytes are 1, 0 rather than 0.
  expectRoundTrip(std::optional<std::optional<int>>{std::optional<int>{}});
  expectRoundTrip(std::tuple<int, std::string, bool>{-7, "t", true});
  expectRoundTrip(std::variant<bool, std::string, Integer>{std::string("s")});
  expectRoundTrip(std::variant<bool, std::string, Integer>{Integer(-3)});
  // The explicit length is needed because the first byte is zero and would end a plain C string.
  expectRoundTrip(utils::ByteString{std::string("\0\xff", 2)});
  expectRoundTrip(Bytes{0, 0xFF, 3});
}

TEST(Binary, DecodeErrors) {
  using utils::kNotEnoughBytes;
  using utils::kUnknownConstructor;
  // Eight count bytes plus "a", two bytes for "é" and "b" make twelve. Dropping the last two below
  // leaves the first half of "é" at the end.
  const Bytes aString = toBytes(std::string("a\u00e9b"));
  const struct {
    std::string got;
    std::string_view want;
  } cases[] = {
      {decodeErrorOf([] { fromBytes<Integer>(Bytes{}); }), kNotEnoughBytes},
      {decodeErrorOf([] {
         fromBytes<Integer>(Bytes{0, 0, 0, 0});
       }),
       kNotEnoughBytes},
      {decodeErrorOf([] { fromBytes<Integer>(Bytes{1}); }), kNotEnoughBytes},
      {decodeErrorOf([] {
         // The length announces two magnitude bytes, but only one follows.
         fromBytes<Integer>(Bytes{1, 1, 0, 0, 0, 0, 0, 0, 0, 2, 1});
       }),
       kNotEnoughBytes},
      {decodeErrorOf([] {
         fromBytes<std::int64_t>(Bytes{0, 0, 0});
       }),
       kNotEnoughBytes},
      // Truncated inside the multi-byte character.
      {decodeErrorOf([&] { fromBytes<std::string>(Bytes(aString.begin(), aString.end() - 2)); }),
       kNotEnoughBytes},
      {decodeErrorOf([] {
         fromBytes<std::string>(Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0xFF});
       }),
       "invalid UTF-8 character"},
      {decodeErrorOf([] { fromBytes<bool>(Bytes{2}); }), kUnknownConstructor},
      {decodeErrorOf([] {
         fromBytes<std::optional<bool>>(Bytes{7, 1});
       }),
       kUnknownConstructor},
      {decodeErrorOf([] {
         fromBytes<std::variant<bool, std::string>>(Bytes{2, 1});
       }),
       kUnknownConstructor},
      {decodeErrorOf([] {
         // The count is read as a signed number, so a set top bit makes it negative.
         fromBytes<std::vector<bool>>(Bytes{0xFF, 0, 0, 0, 0, 0, 0, 0});
       }),
       "negative count"},
      {decodeErrorOf([] {
         // The eight bytes hold 4294967296, which a 32-bit int cannot represent; it must be
         // refused, not truncated to 0.
         fromBytes<int>(Bytes{0, 0, 0, 1, 0, 0, 0, 0});
       }),
       "integer out of range"},
      // Sets and maps are written strictly ascending; anything else is refused, not repaired.
      {decodeErrorOf([] {
         // The elements descend here; the next case repeats one, so equal neighbours are refused
         // too.
         fromBytes<std::set<bool>>(Bytes{0, 0, 0, 0, 0, 0, 0, 2, 1, 0});
       }),
       utils::kNotAscending},
      {decodeErrorOf([] {
         fromBytes<std::set<bool>>(Bytes{0, 0, 0, 0, 0, 0, 0, 2, 1, 1});
       }),
       utils::kNotAscending},
      {decodeErrorOf([] {
         fromBytes<std::map<bool, bool>>(Bytes{0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0});
       }),
       utils::kNotAscending},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Binary, HugeCountsAreRefusedBeforeAllocating) {
  // Counts that no input of this length can hold; were they trusted, the reservation alone
  // would exhaust memory (or throw length_error rather than a decode error).
  const Bytes huge = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 1, 1};
  EXPECT_EQ(decodeErrorOf([&] { fromBytes<std::vector<bool>>(huge); }), "not enough bytes");
  EXPECT_EQ(decodeErrorOf([&] { fromBytes<std::string>(huge); }), "not enough bytes");
  EXPECT_EQ(decodeErrorOf([&] { fromBytes<utils::ByteString>(huge); }), "not enough bytes");
  EXPECT_EQ(decodeErrorOf([&] { fromBytes<std::map<Integer, bool>>(huge); }), "not enough bytes");
  // The length inside a long-form integer needs the same check as a container's count.
  EXPECT_EQ(decodeErrorOf([&] {
              fromBytes<Integer>(Bytes{1, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1});
            }),
            "not enough bytes");
  // The check knows the element size: four 8-byte elements need 32 bytes, not 4.
  Bytes four = {0, 0, 0, 0, 0, 0, 0, 4};
  // 31 bytes are one short of the 32 that four elements need.
  four.resize(four.size() + 31, 0);
  EXPECT_EQ(decodeErrorOf([&] { fromBytes<std::vector<std::int64_t>>(four); }), "not enough bytes");
}

TEST(Binary, DecodeErrorKnowsWhereItFailed) {
  const Bytes bytes = {0, 0, 0, 0, 0, 0, 0, 2, 1, 9};
  try {
    fromBytes<std::vector<bool>>(bytes);
    FAIL();
  } catch (const DecodeError& e) {
    // The count fills offsets 0 to 7 and the valid first element is at 8. The reported offset is
    // that of the bad byte 9 itself, not the position after it.
    EXPECT_EQ(e.offset(), 9u);
  }
}

}  // namespace binary_test
