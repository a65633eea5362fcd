// Strongly connected components: membership, completion order and first-visit order inside.
#include <gtest/gtest.h>

#include "utils/Scc.hpp"

namespace scc_test {

using Comps = std::vector<std::vector<std::size_t>>;

// The expected order is that of completion: with the edge 0 to 1, component {1} comes before {0},
// since 0 reaches it.
TEST(Scc, ComponentsTable) {
  struct Case {
    const char* name;
    // succ[i] lists the successors of vertex i.
    std::vector<std::vector<std::size_t>> succ;
    Comps want;
  };
  const std::vector<Case> cases{
      {"empty", {}, {}},
      {"singletons", {{1}, {}}, {{1}, {0}}},
      {"self loop", {{0}}, {{0}}},
      {"cycle", {{1}, {2}, {0}}, {{0, 1, 2}}},
      {"two cycles joined", {{1}, {0, 2}, {3}, {2}}, {{2, 3}, {0, 1}}},
      {"visit order inside", {{2}, {0}, {1}}, {{0, 2, 1}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utils::stronglyConnectedComponents(c.succ), c.want) << c.name;
}

TEST(Scc, DeepChainNeedsNoRecursion) {
  const std::size_t n = 200000;
  std::vector<std::vector<std::size_t>> succ(n);
  // Writing i + 1 < n keeps the last vertex out, as its successor would be n.
  for (std::size_t i = 0; i + 1 < n; ++i) succ[i].push_back(i + 1);
  // The closing edge turns the chain into one cycle, hence a single component, listed from vertex
  // 0.
  succ[n - 1].push_back(0);
  const auto comps = utils::stronglyConnectedComponents(succ);
  ASSERT_EQ(comps.size(), 1u);
  EXPECT_EQ(comps[0].size(), n);
  EXPECT_EQ(comps[0].front(), 0u);
}

}  // namespace scc_test
