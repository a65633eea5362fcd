#include <gtest/gtest.h>

#include <string>

#include "utils/StringTable.hpp"

namespace {

// Every key stays findable with its first value through many doublings; keys that are prefixes
// of each other, or differ in a byte, or are empty, are distinct.
TEST(StringTableTest, KeysSurviveGrowthAndKeepTheirFirstValue) {
  utils::StringMap<std::size_t> m;
  const std::size_t n = 5000;
  for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(m.tryEmplace("name_" + std::to_string(i), i));
  EXPECT_TRUE(m.tryEmplace("", n));
  EXPECT_EQ(m.size(), n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t* v = m.find("name_" + std::to_string(i));
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(*v, i);
  }
  EXPECT_FALSE(m.tryEmplace("name_7", 99));
  EXPECT_EQ(*m.find("name_7"), 7u);
  EXPECT_EQ(*m.find(""), n);
  for (const char* absent : {"name_", "name_5000", "name_07", "Name_7", "name_7 "})
    EXPECT_FALSE(m.contains(absent)) << absent;

  utils::StringSet s;
  s.reserve(3);
  EXPECT_TRUE(s.insert("a"));
  EXPECT_TRUE(s.insert("ab"));
  EXPECT_FALSE(s.insert("a"));
  EXPECT_TRUE(s.contains("ab"));
  EXPECT_FALSE(s.contains("b"));
  s.clear();
  EXPECT_FALSE(s.contains("a"));
  EXPECT_TRUE(s.insert("a"));
  EXPECT_EQ(s.size(), 1u);
}

}  // namespace
