// The key-wise merge on which replaying rests: which function each key gets, and that values are
// computed only when read.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Diduro/Proof/Replay.hpp"

namespace diduro {
namespace replay_test {

using M = std::map<std::string, int>;

std::map<std::string, std::string> forced(
    const std::map<std::string, utils::Lazy<std::string>>& m) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : m) out.emplace(k, v.get());
  return out;
}

TEST(MergeMapsWith, EachKeyGetsTheFunctionOfItsOrigin) {
  int calls = 0;
  auto lo = [&](int a) {
    ++calls;
    return "L" + std::to_string(a);
  };
  auto ro = [&](int b) {
    ++calls;
    return "R" + std::to_string(b);
  };
  auto both = [&](int a, int b) {
    ++calls;
    return "B" + std::to_string(a) + std::to_string(b);
  };
  struct Case {
    M l, r;
    std::map<std::string, std::string> want;
  };
  const Case cases[] = {
      {{{"a", 1}, {"c", 3}}, {{"b", 2}}, {{"a", "L1"}, {"b", "R2"}, {"c", "L3"}}},
      {{{"a", 1}, {"b", 2}}, {{"a", 5}, {"b", 6}}, {{"a", "B15"}, {"b", "B26"}}},
      {{{"a", 1}}, {}, {{"a", "L1"}}},
      {{}, {{"z", 9}}, {{"z", "R9"}}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    calls = 0;
    const auto merged = mergeMapsWith(lo, ro, both, c.l, c.r);
    EXPECT_EQ(calls, 0);  // nothing before it is read
    EXPECT_EQ(forced(merged), c.want);
    EXPECT_EQ(calls, static_cast<int>(c.want.size()));
    forced(merged);
    EXPECT_EQ(calls, static_cast<int>(c.want.size()));  // each value once
  }
}

}  // namespace replay_test
}  // namespace diduro
