/*
 * Checks the text utils::show gives for scalars, containers, strings, doubles and user types, and
 * the byte order of utils::ByteString. The types in showtest carry their own showsPrec hooks,
 * which the library finds by argument-dependent lookup, so each hook has to stay in its type's
 * namespace. Most tests are tables of an input and its wanted text, walked by one loop; showAt
 * covers the cases where the surrounding precedence decides about parentheses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "utils/Show.hpp"

namespace showtest {

// A hand-written hook, as a type with a stated text would have.
struct Reason {
  int code;
};
// The precedence is left unnamed because this text gets no parentheses at any level.
void showsPrec(std::string& out, int, const Reason& r) {
  out += r.code == 0 ? "formula" : "other";
}

struct Point {
  int x;
  int y;
};
// The labels px and py differ from the members x and y, so the wanted text shows that they come
// from the field calls.
void showsPrec(std::string& out, int prec, const Point& p) {
  utils::showRecord(out, prec, "Point", utils::field("px", p.x), utils::field("py", p.y));
}

struct Pair2 {
  int a;
  std::string b;
};
// Constructor arguments are shown tighter than record fields: -1 becomes `Pair2 (-1)`, while a
// field reads `py = -2`.
void showsPrec(std::string& out, int prec, const Pair2& p) {
  utils::showCon(out, prec, "Pair2", p.a, p.b);
}

}  // namespace showtest

namespace show_test {

using utils::show;

// Shows x as it would stand inside a larger expression. A negative number is bare at 6 and
// parenthesised from 7; 11 is the level of a constructor's argument, where `Just 4` needs
// parentheses too.
std::string showAt(int prec, const auto& x) {
  std::string out;
  utils::showsPrec(out, prec, x);
  return out;
}

TEST(Show, ScalarsAndContainers) {
  // Nothing stays bare even at 11, having no argument, but an empty set still reads `(fromList
  // [])`. Elements of lists and pairs start afresh, hence `(-1,True)`.
  const struct {
    std::string got;
    std::string want;
  } cases[] = {
      {show(true), "True"},
      {show(false), "False"},
      {show(42), "42"},
      {show(-3), "-3"},
      {showAt(6, -3), "-3"},
      {showAt(7, -3), "(-3)"},
      {showAt(11, -3), "(-3)"},
      {show(utils::Integer(-5)), "-5"},
      {showAt(11, utils::Integer(-5)), "(-5)"},
      {showAt(11, *utils::Integer::fromString("-100000000000000000000")),
       "(-100000000000000000000)"},
      {show(std::vector<int>{}), "[]"},
      {show(std::vector<int>{1, -2, 3}), "[1,-2,3]"},
      {show(std::vector<std::string>{"a", "b"}), "[\"a\",\"b\"]"},
      {show(std::set<int>{3, 1}), "fromList [1,3]"},
      {showAt(11, std::set<int>{}), "(fromList [])"},
      {show(std::map<int, std::string>{{2, "x"}, {1, "y"}}), "fromList [(1,\"y\"),(2,\"x\")]"},
      {show(std::pair<int, bool>{-1, true}), "(-1,True)"},
      {show(std::tuple<int, int, int>{1, 2, 3}), "(1,2,3)"},
      {show(std::optional<int>{}), "Nothing"},
      {show(std::optional<int>{-4}), "Just (-4)"},
      {showAt(11, std::optional<int>{4}), "(Just 4)"},
      {showAt(11, std::optional<int>{}), "Nothing"},
      {show(std::optional<std::optional<int>>{std::optional<int>{1}}), "Just (Just 1)"},
      {show(showtest::Reason{0}), "formula"},
      {show(std::vector<showtest::Reason>{{0}, {1}}), "[formula,other]"},
      {show(showtest::Point{1, -2}), "Point {px = 1, py = -2}"},
      {showAt(11, showtest::Point{1, 2}), "(Point {px = 1, py = 2})"},
      {show(showtest::Pair2{-1, "q"}), "Pair2 (-1) \"q\""},
      {showAt(11, showtest::Pair2{1, "q"}), "(Pair2 1 \"q\")"},
      {show(std::optional<showtest::Pair2>{{1, ""}}), "Just (Pair2 1 \"\")"},
      {show(utils::ByteString{"a\xff"}), "\"a\\255\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Show, StringEscapes) {
  // `\&` is wanted only where the next character would change the escape: `\SO` before H would
  // read as `\SOH`, and `\233` before 1 as `\2331`. The input with a NUL gives its length, as a
  // plain literal would end there.
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"quote\" back\\slash", R"("quote\" back\\slash")"},
      {"\n\t\r\a\b\f\v", R"("\n\t\r\a\b\f\v")"},
      {std::string("\0\x01\x1f", 3), R"("\NUL\SOH\US")"},
      {"\x7f", R"("\DEL")"},
      {"\x0eH", R"("\SO\&H")"},
      {"\x0eI", R"("\SOI")"},
      {"\x0e", R"("\SO")"},
      {"caf\u00e9", R"("caf\233")"},
      {"\u00e91", R"("\233\&1")"},
      {"\u00e9a", R"("\233a")"},
      {"\u00e9\u00e9", R"("\233\233")"},
      {"x\u2080y", R"("x\8320y")"},
      {"\U0001F600", R"("\128512")"},
      {"\x01"
       "1",
       R"("\SOH1")"},
      // A malformed byte is shown as the replacement character rather than lost.
      {"a\xffz", R"("a\65533z")"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(c.in), c.want) << c.in;
}

TEST(Show, DoublesInShortestReadBackForm) {
  // Plain notation holds from 0.1 up to, but not including, 10^7: 9999999.0 stays plain, 1e7 and
  // 0.09 take an exponent.
  const struct {
    double in;
    std::string want;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.2, "0.2"},
      {1.0 / 16.0, "6.25e-2"},
      {0.09, "9.0e-2"},
      {1e7, "1.0e7"},
      {9999999.0, "9999999.0"},
      {1234567.5, "1234567.5"},
      {12.5, "12.5"},
      {100.0, "100.0"},
      {1.5e300, "1.5e300"},
      {5e-324, "5.0e-324"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {std::nan(""), "NaN"},
  };
  // Comparing texts tells -0.0 from 0.0 and lets NaN be checked, which as numbers would fail.
  for (const auto& c : cases) EXPECT_EQ(show(c.in), c.want) << c.want;
  EXPECT_EQ(showAt(11, -2.5), "(-2.5)");
  // A float in its own shortest digits, not those of the double it widens to.
  EXPECT_EQ(show(0.1f), "0.1");
  EXPECT_EQ(show(1.0f / 3.0f), "0.33333334");
  EXPECT_EQ(showAt(11, -std::numeric_limits<double>::infinity()), "(-Infinity)");
}

}  // namespace show_test

namespace show_test {

// 0xff has to count as 255, above 'a' (97); as a signed char it would be -1 and sort first.
TEST(ByteString, OrdersByUnsignedByte) {
  EXPECT_LT(utils::ByteString{"a"}, utils::ByteString{"\xff"});
  EXPECT_LT(utils::ByteString{"ab"}, utils::ByteString{"ab\x01"});
}

}  // namespace show_test
