// Labelled trees: path addressing, sharing of untouched subtrees, case order, laziness of derived
// trees across threads, the debug text and the encoding with its refusal of unordered labels.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Diduro/Proof/Tree.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace tree_test {

using T = LTree<CaseName, int>;
using Path = std::vector<CaseName>;

T leaf(int v) {
  return T(v);
}
T node(int v, std::vector<std::pair<CaseName, T>> cs) {
  T::Children m;
  for (auto& [k, t] : cs) m.insert_or_assign(k, t);
  return T(v, std::move(m));
}

// 0 ─ a:1 ─ x:3
//   └ b:2
T sample() {
  return node(0, {{"a", node(1, {{"x", leaf(3)}})}, {"b", leaf(2)}});
}

std::vector<int> preorder(const T& t) {
  std::vector<int> out{t.root()};
  for (const auto& [k, c] : t.children()) {
    auto sub = preorder(c);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

TEST(ProofTree, PathsAddressSubtreesAndMissAbsent) {
  const T t = sample();
  struct Case {
    Path path;
    std::optional<int> root;
  };
  const Case cases[] = {
      {{}, 0},  // the empty path is the tree itself
      {{"a"}, 1},
      {{"a", "x"}, 3},
      {{"b"}, 2},
      {{"c"}, std::nullopt},            // no such child
      {{"b", "y"}, std::nullopt},       // past a leaf
      {{"a", "x", "z"}, std::nullopt},  // past a leaf, deeper
  };
  for (const auto& c : cases) {
    auto at = atPath(t, c.path);
    ASSERT_EQ(at.has_value(), c.root.has_value()) << c.path.size();
    if (at) {
      EXPECT_EQ(at->root(), *c.root);
    }
    auto mod =
        modifyAtPath([](const T& s) { return std::optional<T>(leaf(s.root() + 100)); }, c.path, t);
    ASSERT_EQ(mod.has_value(), c.root.has_value());
    if (mod) {
      EXPECT_EQ(atPath(*mod, c.path)->root(), *c.root + 100);
    }
  }
  EXPECT_TRUE(atPath(t, {})->sameHandle(t));
}

TEST(ProofTree, ModifyAtPathSharesEverythingOffThePath) {
  const T t = sample();
  // f gives nothing: the whole result is absent although the path exists.
  EXPECT_FALSE(modifyAtPath([](const T&) { return std::optional<T>(); }, Path{"a"}, t));

  auto m = modifyAtPath([](const T&) { return std::optional<T>(leaf(9)); }, Path{"a", "x"}, t);
  ASSERT_TRUE(m);
  EXPECT_EQ(preorder(*m), (std::vector<int>{0, 1, 9, 2}));
  EXPECT_TRUE(m->children().at("b").sameHandle(t.children().at("b")));
  EXPECT_FALSE(m->sameHandle(t));
  EXPECT_EQ(m->root(), 0);  // parents on the path keep their own values
  EXPECT_EQ(m->children().at("a").root(), 1);
  EXPECT_EQ(preorder(t), (std::vector<int>{0, 1, 3, 2}));  // the input is unchanged
}

TEST(ProofTree, ChildrenGoInAscendingByteOrder) {
  const T t = node(0, {{"b", leaf(3)}, {"ab", leaf(2)}, {"a", leaf(1)}});
  EXPECT_EQ(preorder(t), (std::vector<int>{0, 1, 2, 3}));
  const T u = node(0, {{"a", leaf(2)}, {"B", leaf(1)}});
  EXPECT_EQ(preorder(u), (std::vector<int>{0, 1, 2}));
}

TEST(ProofTree, EqualityOrderAndDebugText) {
  EXPECT_EQ(sample(), sample());
  EXPECT_LT(leaf(1), leaf(2));
  EXPECT_LT(node(1, {{"a", leaf(0)}}), node(1, {{"b", leaf(0)}}));
  EXPECT_LT(leaf(1), node(1, {{"a", leaf(0)}}));  // a proper prefix of the children is smaller
  EXPECT_EQ(
      utils::show(node(1, {{"a", leaf(2)}})),
      "LNode {root = 1, children = fromList [(\"a\",LNode {root = 2, children = fromList []})]}");
  EXPECT_EQ(utils::show(std::optional<T>(leaf(1))),
            "Just (LNode {root = 1, children = fromList []})");
}

TEST(ProofTree, EncodingRoundTripsAndRefusesUnorderedLabels) {
  const auto leafBytes = utils::toBytes(leaf(7));
  // The root (an int64), then a zero count.
  EXPECT_EQ(leafBytes, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(utils::fromBytes<T>(leafBytes), leaf(7));
  EXPECT_EQ(utils::fromBytes<T>(utils::toBytes(sample())), sample());

  // Two children written 'b' then 'a'.
  utils::Encoder e;
  e.put(std::int64_t{0});
  e.count(2);
  e.put(std::string("b"));
  e.put(leaf(1));
  e.put(std::string("a"));
  e.put(leaf(2));
  EXPECT_THROW(utils::fromBytes<T>(e.bytes()), utils::DecodeError);
}

TEST(ProofTree, DerivedTreesComputeEachSourceNodeOnceWhateverTheThreads) {
  std::atomic<int> computed{0};
  // A lazily built source: a full binary tree of depth 8, each node counting its computation.
  std::function<T(int)> build = [&](int depth) {
    return T::lazy([&, depth] {
      ++computed;
      T::Node n{depth, {}};
      if (depth > 0) {
        n.children.emplace("l", build(depth - 1));
        n.children.emplace("r", build(depth - 1));
      }
      return n;
    });
  };
  const T source = build(8);
  const auto doubled = mapTree([](int v) { return 2 * v; }, source);
  EXPECT_EQ(computed.load(), 0);  // nothing before it is examined
  EXPECT_FALSE(doubled.isComputed());

  std::vector<std::thread> threads;
  std::atomic<long> sum{0};
  for (int k = 0; k < 8; ++k)
    threads.emplace_back([&] {
      long s = 0;
      std::vector<LTree<CaseName, int>> todo{doubled};
      while (!todo.empty()) {
        auto x = todo.back();
        todo.pop_back();
        s += x.root();
        for (const auto& [l, c] : x.children()) todo.push_back(c);
      }
      sum += s;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(computed.load(), (1 << 9) - 1);
  EXPECT_EQ(sum.load() % 8, 0);
}

TEST(ProofTree, PathWalksForceOnlyThePath) {
  std::atomic<int> computed{0};
  std::function<T(int)> build = [&](int depth) {
    return T::lazy([&, depth] {
      ++computed;
      T::Node n{depth, {}};
      if (depth > 0) {
        n.children.emplace("l", build(depth - 1));
        n.children.emplace("r", build(depth - 1));
      }
      return n;
    });
  };
  const T t = build(10);
  // The nodes above the target; the target itself is handed back as it is.
  ASSERT_TRUE(atPath(t, Path{"l", "r", "l"}));
  EXPECT_EQ(computed.load(), 3);
  auto m = modifyAtPath([](const T& s) { return std::optional<T>(s); }, Path{"r", "r"}, t);
  ASSERT_TRUE(m);
  EXPECT_EQ(computed.load(), 4);
}

}  // namespace tree_test
}  // namespace diduro
