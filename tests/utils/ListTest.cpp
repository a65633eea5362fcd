/*
 * Checks helpers for lists and text: sorting without duplicates, grouping, splitting in two, edit
 * distance, subscripts and cutting at separators. Most expected results are written out in full,
 * so their order is checked along with their content. Empty input is tried on most of the list
 * helpers, since each has its own answer for it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "utils/List.hpp"

namespace list_test {

using namespace utils;
using Tagged =
    std::pair<int, char>;  // compared by the number only; the letter shows which survived

// Only the helpers use this ordering. EXPECT_EQ compares whole pairs, letters included, so keeping
// the wrong duplicate fails the test.
auto byNumber = [](const Tagged& a, const Tagged& b) { return a.first <=> b.first; };

TEST(List, SortednubByKeepsTheFirstOfEachRunInInputOrder) {
  std::vector<Tagged> xs{{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}, {3, 'f'}};
  // The number 3 occurs with a, c and f, and the pair with a stays because it comes first in the
  // input.
  EXPECT_EQ(sortednubBy(byNumber, xs), (std::vector<Tagged>{{1, 'b'}, {2, 'd'}, {3, 'a'}}));
  EXPECT_EQ(sortednubBy(byNumber, std::vector<Tagged>{}), std::vector<Tagged>{});
  EXPECT_EQ(sortednub(std::vector<int>{5, 1, 5, 5, 0}), (std::vector<int>{0, 1, 5}));
}

TEST(List, GroupingKeepsInputOrderInsideGroups) {
  std::vector<Tagged> xs{{2, 'a'}, {1, 'b'}, {2, 'c'}, {0, 'd'}, {1, 'e'}};
  auto key = [](const Tagged& t) { return t.first; };
  // Groups come out by ascending key, not by first appearance: key 2 opens the input but its group
  // is last.
  EXPECT_EQ(groupSortOn(key, xs), (std::vector<std::vector<Tagged>>{
                                      {{0, 'd'}}, {{1, 'b'}, {1, 'e'}}, {{2, 'a'}, {2, 'c'}}}));
  EXPECT_TRUE(groupSortOn(key, std::vector<Tagged>{}).empty());

  auto collected = collectBy(key, xs);
  EXPECT_EQ(collected, (std::map<int, std::vector<Tagged>>{
                           {0, {{0, 'd'}}}, {1, {{1, 'b'}, {1, 'e'}}}, {2, {{2, 'a'}, {2, 'c'}}}}));

  // The number names the class. Classes are ordered by it, so y and w (1) precede x and z (2),
  // while members keep their input order.
  std::vector<std::pair<std::string, int>> classOf{{"x", 2}, {"y", 1}, {"z", 2}, {"w", 1}};
  EXPECT_EQ(eqClasses(classOf), (std::vector<std::vector<std::string>>{{"y", "w"}, {"x", "z"}}));
}

TEST(List, TwoPartitionsOrder) {
  using Split = std::pair<std::vector<char>, std::vector<char>>;
  // The first element stays on the left, so mirrored splits don't appear and n elements give
  // 2^(n-1) splits: 4 for three, 32 for six. The others move right like a binary counter, with b
  // as the lowest bit.
  EXPECT_EQ(twoPartitions(std::vector<char>{'a', 'b', 'c'}),
            (std::vector<Split>{{{'a', 'b', 'c'}, {}},  // the coercion case comes first
                                {{'a', 'c'}, {'b'}},
                                {{'a', 'b'}, {'c'}},
                                {{'a'}, {'b', 'c'}}}));
  EXPECT_EQ(twoPartitions(std::vector<char>{'a'}), (std::vector<Split>{{{'a'}, {}}}));
  EXPECT_TRUE(twoPartitions(std::vector<char>{}).empty());
  EXPECT_EQ(twoPartitions(std::vector<int>(6, 0)).size(), 32u);
}

TEST(List, WhileTrueRunsAtLeastOnce) {
  int runs = 0;
  // The result counts the calls that returned true: calls 1 to 3 do, the fourth ends the loop,
  // giving 3 from 4 runs.
  EXPECT_EQ(whileTrue([&] { return ++runs < 4; }), 3u);
  EXPECT_EQ(runs, 4);
  runs = 0;
  EXPECT_EQ(whileTrue([&] { return ++runs < 0; }), 0u);
  EXPECT_EQ(runs, 1);
}

TEST(List, EditDistance) {
  struct Case {
    std::string a, b;
    std::size_t d;
  };
  for (const auto& c : std::vector<Case>{{"", "", 0},
                                         {"", "abc", 3},
                                         {"kitten", "sitting", 3},
                                         {"lemma", "lemma", 0},
                                         {"flaw", "lawn", 2},
                                         {"a⊕b", "a+b", 1},  // counts characters, not bytes
                                         {"▶₀", "▶₁", 1}}) {
    EXPECT_EQ(editDistance(c.a, c.b), c.d) << c.a << " / " << c.b;
    // The distance must not depend on the argument order.
    EXPECT_EQ(editDistance(c.b, c.a), c.d) << c.b << " / " << c.a;
  }
  // Dropping the 1 and appending a 4 makes two edits.
  EXPECT_EQ(editDistance(std::vector<int>{1, 2, 3}, std::vector<int>{2, 3, 4}), 2u);
}

TEST(List, Subscripts) {
  EXPECT_EQ(subscriptChar('0'), "₀");
  EXPECT_EQ(subscriptChar('9'), "₉");
  // A character without a subscript form here comes back unchanged.
  EXPECT_EQ(subscriptChar('x'), "x");
  EXPECT_EQ(subscriptText("0123456789"), "₀₁₂₃₄₅₆₇₈₉");
  EXPECT_EQ(subscriptText(std::to_string(12)), "₁₂");
}

TEST(List, SplitOnKeepsEmptyPieces) {
  // The number of pieces is one more than the number of separators, so empty text gives one empty
  // piece, not none.
  EXPECT_EQ(splitOn(',', "a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(splitOn(',', ""), (std::vector<std::string>{""}));
  EXPECT_EQ(splitOn(',', ","), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(splitOn(0, std::vector<int>{1, 0, 0, 2}),
            (std::vector<std::vector<int>>{{1}, {}, {2}}));
}

}  // namespace list_test
