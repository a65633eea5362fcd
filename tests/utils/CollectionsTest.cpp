/*
 * Checks which of two equal elements survives in the set and map helpers. Inserting, building from
 * a list and mapping let the later one win, while union and intersection keep the first operand's.
 * The tests make this visible with elements that compare equal yet carry different text, which a
 * plain set comparison would not tell apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/Collections.hpp"

namespace collections_test {

using namespace utils;

// Compares by the node pair only, like an ordering atom whose reason takes no part: equal atoms
// can still differ, which is what the replacement rules decide.
struct Atom {
  int smaller;
  int larger;
  std::string reason;
  // Equality and ordering must leave out the same field, otherwise a set and a direct comparison
  // would disagree on what a duplicate is.
  friend bool operator==(const Atom& x, const Atom& y) {
    return x.smaller == y.smaller && x.larger == y.larger;
  }
  friend auto operator<=>(const Atom& x, const Atom& y) {
    return std::tie(x.smaller, x.larger) <=> std::tie(y.smaller, y.larger);
  }
};

// Lists number and reason in set order, because comparing the sets themselves would ignore the
// reason and pass with the wrong survivor.
std::vector<std::string> reasons(const std::set<Atom>& s) {
  std::vector<std::string> out;
  for (const auto& a : s) out.push_back(std::to_string(a.smaller) + a.reason);
  return out;
}

using Rs = std::vector<std::string>;

TEST(Collections, InsertReplacesTheEqualElement) {
  std::set<Atom> s{{1, 2, "a"}, {3, 4, "b"}};
  setInsert(s, Atom{1, 2, "new"});
  EXPECT_EQ(reasons(s), (Rs{"1new", "3b"}));
  setInsert(s, Atom{0, 9, "c"});
  EXPECT_EQ(reasons(s), (Rs{"0c", "1new", "3b"}));
  // Built from a list, the last of equal elements stays.
  EXPECT_EQ(reasons(setFromList(std::vector<Atom>{{2, 0, "x"}, {1, 1, "y"}, {2, 0, "z"}})),
            (Rs{"1y", "2z"}));
}

TEST(Collections, BinaryOperationsKeepTheFirstOperandsElements) {
  std::set<Atom> a{{1, 0, "a"}, {2, 0, "a"}, {3, 0, "a"}};
  std::set<Atom> b{{0, 0, "b"}, {2, 0, "b"}, {3, 0, "b"}, {4, 0, "b"}};
  EXPECT_EQ(reasons(setUnion(a, b)), (Rs{"0b", "1a", "2a", "3a", "4b"}));
  // With the operands swapped, the shared elements 2 and 3 now carry "b", while the numbers stay
  // the same.
  EXPECT_EQ(reasons(setUnion(b, a)), (Rs{"0b", "1a", "2b", "3b", "4b"}));
  EXPECT_EQ(reasons(setIntersection(a, b)), (Rs{"2a", "3a"}));
  EXPECT_EQ(reasons(setIntersection(b, a)), (Rs{"2b", "3b"}));
  EXPECT_EQ(reasons(setDifference(a, b)), (Rs{"1a"}));
  EXPECT_EQ(reasons(setDifference(b, a)), (Rs{"0b", "4b"}));
  EXPECT_EQ(reasons(setUnions(std::vector<std::set<Atom>>{a, b})),
            (Rs{"0b", "1a", "2a", "3a", "4b"}));
  EXPECT_EQ(reasons(setFilter([](const Atom& x) { return x.smaller % 2 == 0; }, b)),
            (Rs{"0b", "2b", "4b"}));
}

TEST(Collections, MapOverASetKeepsTheImageOfTheLaterElement) {
  std::set<Atom> s{{1, 0, "p"}, {2, 0, "q"}, {3, 0, "r"}, {4, 0, "s"}};
  // 1 and 3 collapse, so do 2 and 4: the images of 3 and 4 stay.
  auto images = setMap([](const Atom& x) { return Atom{x.smaller % 2, 0, x.reason}; }, s);
  EXPECT_EQ(reasons(images), (Rs{"0s", "1r"}));
  // Negation reverses the order, so the result has to be sorted anew rather than filled in the
  // source's order.
  EXPECT_EQ(setMap([](int x) { return -x; }, std::set<int>{1, 2}), (std::set<int>{-2, -1}));
}

TEST(Collections, MapsReplaceKeysAndKeepTheFirstOperand) {
  std::map<Atom, int> m{{{1, 0, "a"}, 10}};
  mapInsert(m, Atom{1, 0, "b"}, 11);
  ASSERT_EQ(m.size(), 1u);
  // The stored key is replaced along with the value; assigning through std::map alone would keep
  // the old key "a".
  EXPECT_EQ(m.begin()->first.reason, "b");
  EXPECT_EQ(m.begin()->second, 11);

  auto fromList =
      mapFromList(std::vector<std::pair<std::string, int>>{{"x", 1}, {"y", 2}, {"x", 3}});
  EXPECT_EQ(fromList, (std::map<std::string, int>{{"x", 3}, {"y", 2}}));

  std::map<std::string, int> a{{"x", 1}, {"y", 2}};
  std::map<std::string, int> b{{"y", 20}, {"z", 30}};
  // The shared key y keeps 2 from the first map, not 20.
  EXPECT_EQ(mapUnion(a, b), (std::map<std::string, int>{{"x", 1}, {"y", 2}, {"z", 30}}));
  EXPECT_EQ(mapIntersection(a, b), (std::map<std::string, int>{{"y", 2}}));
  EXPECT_EQ(mapDifference(a, b), (std::map<std::string, int>{{"x", 1}}));
  EXPECT_EQ(mapLookup(a, "y"), 2);
  EXPECT_EQ(mapLookup(a, "q"), std::nullopt);
  EXPECT_EQ(mapFindWithDefault(7, "q", a), 7);
  // Both keys collapse to 0, and the value of the larger key y stays, as in setMap.
  EXPECT_EQ(mapMapKeys([](const std::string&) { return 0; }, a), (std::map<int, int>{{0, 2}}));
  EXPECT_EQ(mapMap([](int v) { return v * 2; }, a),
            (std::map<std::string, int>{{"x", 2}, {"y", 4}}));
  EXPECT_EQ(mapKeysSet(b), (std::set<std::string>{"y", "z"}));
}

}  // namespace collections_test
