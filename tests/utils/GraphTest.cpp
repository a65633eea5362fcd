#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "utils/Graph.hpp"

namespace graph_test {

using namespace utils;
using Edges = std::vector<std::pair<int, int>>;

// True when removing `cut` leaves no cycle.
bool breaksEveryCycle(const Edges& edges, const std::vector<int>& cut) {
  Edges rest;
  for (auto e : edges)
    if (std::find(cut.begin(), cut.end(), e.first) == cut.end() &&
        std::find(cut.begin(), cut.end(), e.second) == cut.end())
      rest.push_back(e);
  return !cyclic(rest);
}

TEST(Graph, LoopBreakersAreBackEdgeTargets) {
  struct Case {
    Edges edges;
    std::vector<int> breakers;
  };
  for (const auto& c : std::vector<Case>{
           {{}, {}},
           {{{1, 2}, {2, 3}}, {}},
           {{{1, 1}}, {1}},                             // a self-loop
           {{{2, 1}, {1, 2}}, {1}},                     // the search starts at the smallest node
           {{{3, 1}, {1, 2}, {2, 3}, {2, 1}}, {1}},     // two back edges into 1: listed once
           {{{1, 2}, {2, 1}, {3, 4}, {4, 3}}, {1, 3}},  // two separate cycles
           {{{1, 3}, {1, 2}, {2, 1}, {3, 2}}, {1}},
           // Successors in edge-list order: 1->3->2, then 2->3 is a back edge into 3.
           {{{1, 3}, {3, 2}, {2, 3}, {1, 2}}, {3}},
           // The same graph with 1->2 listed first: 1->2->3, then 3->2 is a back edge into 2.
           {{{1, 2}, {1, 3}, {3, 2}, {2, 3}}, {2}},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.edges));
    EXPECT_EQ(dfsLoopBreakers(c.edges), c.breakers);
    EXPECT_TRUE(breaksEveryCycle(c.edges, c.breakers));
    EXPECT_EQ(cyclic(c.edges), !c.breakers.empty());
  }
}

TEST(Graph, LoopBreakersOverAGivenOrder) {
  // Nodes (rule, premise) in rule order then premise order; a descending order flips the start.
  using Node = std::pair<int, int>;
  std::vector<std::pair<Node, Node>> edges{{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}};
  EXPECT_EQ(dfsLoopBreakers(edges), (std::vector<Node>{{0, 0}}));
  EXPECT_EQ(dfsLoopBreakers(edges, std::greater<Node>{}), (std::vector<Node>{{1, 0}}));
}

TEST(Graph, DeepChainNeedsNoRecursion) {
  Edges chain;
  for (int i = 0; i < 100000; ++i) chain.emplace_back(i, i + 1);
  EXPECT_FALSE(cyclic(chain));
  chain.emplace_back(100000, 0);
  EXPECT_EQ(dfsLoopBreakers(chain), std::vector<int>{0});
  EXPECT_EQ(reachableSet({50000}, chain).size(), 100001u);
}

// The hashed cycle test agrees with the ordered one, also when every node hashes alike (each
// lookup then walks the table past the others) and when the table must hold many nodes.
TEST(Graph, HashedCycleTestAgreesWithTheOrderedOne) {
  struct Same {
    std::size_t operator()(int) const { return 7; }
  };
  Edges longChain, longLoop;
  for (int i = 0; i < 3000; ++i) longChain.emplace_back(i, i + 1);
  longLoop = longChain;
  longLoop.emplace_back(3000, 1500);
  const std::vector<std::pair<const char*, Edges>> rows{
      {"a self loop", {{1, 2}, {3, 3}}},
      {"a ring of three behind a branch", {{0, 1}, {1, 2}, {2, 3}, {3, 1}}},
      {"a diamond", {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
      {"a repeated pair", {{0, 1}, {0, 1}, {1, 2}}},
      {"a long chain", longChain},
      {"a long chain closing on its middle", longLoop},
  };
  for (const auto& [what, edges] : rows) {
    const bool want = cyclic(edges);
    EXPECT_EQ(cyclicHashed(edges, std::hash<int>{}), want) << what;
    if (edges.size() < 100) EXPECT_EQ(cyclicHashed(edges, Same{}), want) << what;
  }
  EXPECT_FALSE(cyclicHashed(Edges{}, std::hash<int>{}));
}

TEST(Graph, ReachableSetHoldsTheStartNodes) {
  Edges edges{{1, 2}, {2, 3}, {3, 2}, {4, 1}, {5, 5}, {2, 3}};
  EXPECT_EQ(reachableSet({1}, edges), (std::set<int>{1, 2, 3}));  // 1 without a cycle back
  EXPECT_EQ(reachableSet({2}, edges), (std::set<int>{2, 3}));
  EXPECT_EQ(reachableSet({5}, edges), (std::set<int>{5}));
  EXPECT_EQ(reachableSet({4, 3}, edges), (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(reachableSet({9}, edges), (std::set<int>{9}));  // a node on no pair
  EXPECT_EQ(reachableSet(std::vector<int>{}, edges), (std::set<int>{}));
  EXPECT_EQ(reachableSet({1}, Edges{}), (std::set<int>{1}));
}

}  // namespace graph_test

namespace graph_test {

// Whether a path of two or more pairs leads from `from` to `to`: some successor's successors
// reach `to`.
bool longerPath(const Edges& edges, int from, int to) {
  auto succ = [&](int x) {
    std::vector<int> out;
    for (auto [a, b] : edges)
      if (a == x) out.push_back(b);
    return out;
  };
  for (int w : succ(from))
    if (reachableSet(succ(w), edges).contains(to)) return true;
  return false;
}

TEST(Graph, TransRedKeepsPairsWithoutLongerPath) {
  struct Case {
    Edges edges;
    Edges reduced;
  };
  for (const auto& c : std::vector<Case>{
           {{}, {}},
           {{{1, 2}, {2, 3}, {1, 3}}, {{1, 2}, {2, 3}}},
           {{{1, 2}, {1, 2}, {2, 3}}, {{1, 2}, {2, 3}}},  // repeats collapse
           {{{1, 2}, {2, 3}, {3, 4}, {1, 3}, {2, 4}, {1, 4}}, {{1, 2}, {2, 3}, {3, 4}}},
           {{{3, 4}, {1, 2}}, {{1, 2}, {3, 4}}},  // ascending
           // Diamond: both sides stay, the shortcut goes.
           {{{1, 2}, {1, 3}, {2, 4}, {3, 4}, {1, 4}}, {{1, 2}, {1, 3}, {2, 4}, {3, 4}}},
       }) {
    EXPECT_EQ(transRed(c.edges), c.reduced);
  }
}

TEST(Graph, TransRedAgreesWithPathsOnALayeredDag) {
  // Wider than one 64-bit word of nodes, so that the bitsets span several words.
  Edges edges;
  for (int i = 89; i >= 0; --i) {
    if (i + 1 < 90) edges.emplace_back(i, i + 1);
    if (i + 3 < 90 && i % 2 == 0) edges.emplace_back(i, i + 3);
    if (i % 7 == 0 && i + 65 < 90) edges.emplace_back(i, i + 65);
    if (i % 11 == 0 && i + 2 < 90) edges.emplace_back(i + 2, i + 1 < 90 ? 89 : i);
  }
  ASSERT_FALSE(cyclic(edges));
  const Edges reduced = transRed(edges);
  for (auto [a, b] : edges) {
    const bool kept = std::find(reduced.begin(), reduced.end(), std::pair{a, b}) != reduced.end();
    EXPECT_EQ(kept, !longerPath(edges, a, b)) << a << " -> " << b;
  }
}

}  // namespace graph_test
