// Persistent sets and maps against std::set / std::map: same contents and order after long random
// sequences of updates, every earlier version unchanged, AVL shape, texts and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "utils/Collections.hpp"
#include "utils/Persistent.hpp"

namespace persistent_test {

using utils::PersistentMap;
using utils::PersistentSet;

// An element whose order ignores its tag: replacing inserts must keep the later tag.
struct Tagged {
  int key;
  int tag;
  friend bool operator==(const Tagged& a, const Tagged& b) { return a.key == b.key; }
  friend std::strong_ordering operator<=>(const Tagged& a, const Tagged& b) {
    return a.key <=> b.key;
  }
};

template <class Tree, class Ref>
void expectSameElements(const Tree& t, const Ref& r) {
  ASSERT_EQ(t.size(), r.size());
  auto it = t.begin();
  for (const auto& x : r) {
    ASSERT_TRUE(it != t.end());
    EXPECT_EQ(*it, x);
    ++it;
  }
  EXPECT_TRUE(it == t.end());
}

TEST(PersistentMap, RandomUpdatesMatchStdMapAndKeepEveryVersion) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> key(0, 300), val(0, 1000), op(0, 9);
  PersistentMap<int, int> m;
  std::map<int, int> ref;
  std::vector<std::pair<PersistentMap<int, int>, std::map<int, int>>> versions;
  for (int step = 0; step < 20000; ++step) {
    const int k = key(rng);
    switch (op(rng)) {
      case 0:
      case 1:
      case 2: {
        EXPECT_EQ(m.erase(k), ref.erase(k) == 1);
        break;
      }
      case 3: {  // lookup only
        const int* v = m.lookup(k);
        auto it = ref.find(k);
        ASSERT_EQ(v != nullptr, it != ref.end());
        if (v) {
          EXPECT_EQ(*v, it->second);
        }
        break;
      }
      default: {
        const int v = val(rng);
        m.insert_or_assign(k, v);
        ref.insert_or_assign(k, v);
      }
    }
    if (step % 500 == 0) versions.emplace_back(m, ref);
  }
  using Entries = std::vector<std::pair<int, int>>;
  expectSameElements(m, Entries(ref.begin(), ref.end()));
  for (const auto& [pm, sm] : versions) {
    expectSameElements(pm, Entries(sm.begin(), sm.end()));
    using PM = PersistentMap<int, int>;
    EXPECT_EQ(pm, PM::fromList(Entries(sm.begin(), sm.end())));
  }
}

TEST(PersistentSet, RandomUpdatesMatchStdSetAndReplaceEqualElements) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> key(0, 200), op(0, 3);
  PersistentSet<Tagged> s;
  std::set<Tagged> ref;
  std::vector<std::pair<PersistentSet<Tagged>, std::vector<std::pair<int, int>>>> versions;
  auto snapshot = [](const std::set<Tagged>& r) {
    std::vector<std::pair<int, int>> out;
    for (const auto& t : r) out.emplace_back(t.key, t.tag);
    return out;
  };
  for (int step = 0; step < 20000; ++step) {
    const Tagged x{key(rng), step};
    if (op(rng) == 0) {
      EXPECT_EQ(s.erase(x), ref.erase(x) == 1);
    } else {
      s.insert(x);
      utils::setInsert(ref, x);
    }
    if (step % 400 == 0) versions.emplace_back(s, snapshot(ref));
  }
  EXPECT_EQ(s.size(), ref.size());
  for (const auto& [ps, snap] : versions) {
    std::vector<std::pair<int, int>> got;
    for (const auto& t : ps) got.emplace_back(t.key, t.tag);
    EXPECT_EQ(got, snap);  // tags too: the later insertion's element stayed
  }
}

// An element passed as an lvalue is copied and stays as it was; one passed as an rvalue is taken
// over; either way earlier versions keep their own values.
TEST(PersistentMap, InsertsCopyLvaluesAndTakeRvaluesOver) {
  PersistentMap<std::string, std::string> m;
  const std::string key = "k", value(40, 'a');  // longer than a short string's buffer
  m.insert_or_assign(key, value);
  EXPECT_EQ(value, std::string(40, 'a'));
  const PersistentMap<std::string, std::string> before = m;
  std::string moved(40, 'b');
  m.insert_or_assign(key, std::move(moved));
  ASSERT_NE(m.lookup("k"), nullptr);
  EXPECT_EQ(*m.lookup("k"), std::string(40, 'b'));
  EXPECT_EQ(*before.lookup("k"), std::string(40, 'a'));
  EXPECT_EQ(m.size(), 1U);

  PersistentSet<std::string> s;
  s.insert(value);
  EXPECT_EQ(value, std::string(40, 'a'));
  s.insert(std::string(40, 'c'));
  EXPECT_EQ(std::vector<std::string>(s.begin(), s.end()),
            (std::vector<std::string>{std::string(40, 'a'), std::string(40, 'c')}));
}

// Batches of every density: a few keys spread over the whole range, a run at either end (what a
// growing chain adds), and more keys than the tree holds, into empty and large trees alike.
TEST(PersistentSet, AscendingBatchesInsertAsOneByOneAndKeepEveryVersion) {
  std::mt19937 rng(5);
  struct Shape {
    int lo, hi, count;
  };
  const std::vector<Shape> shapes{{0, 1000, 3},   {0, 1000, 40}, {990, 1100, 60}, {-80, 5, 60},
                                  {0, 1000, 900}, {500, 501, 1}, {0, 0, 1}};
  PersistentSet<Tagged> s;
  std::set<Tagged> ref;
  std::vector<std::pair<PersistentSet<Tagged>, std::set<Tagged>>> versions;
  int tag = 0;
  for (int round = 0; round < 300; ++round) {
    const Shape& sh = shapes[rng() % shapes.size()];
    std::uniform_int_distribution<int> key(sh.lo, sh.hi);
    std::set<Tagged> batch;
    for (int i = 0; i < sh.count; ++i) utils::setInsert(batch, Tagged{key(rng), tag++});
    for (const Tagged& x : batch) utils::setInsert(ref, x);
    s.insertAscending(std::vector<Tagged>(batch.begin(), batch.end()));
    ASSERT_TRUE(s.wellShaped()) << "round " << round;
    if (round % 7 == 0) {
      versions.emplace_back(s, ref);
      // Thinned out now and then, so that batches meet sparse trees as well as dense ones.
      for (int k = 0; k < 1000; k += 2) {
        s.erase(Tagged{k, 0});
        ref.erase(Tagged{k, 0});
      }
    }
  }
  for (const auto& [ps, r] : versions) {
    ASSERT_EQ(ps.size(), r.size());
    EXPECT_TRUE(std::equal(ps.begin(), ps.end(), r.begin(), [](const Tagged& a, const Tagged& b) {
      return a.key == b.key && a.tag == b.tag;  // the later element of a key stayed
    }));
  }
}

// The differences between versions a few updates apart are exactly the updated elements.
TEST(PersistentMap, DifferencesAreTheUpdatedEntriesAndSkipSharedSubtrees) {
  std::mt19937 rng(3);
  utils::PersistentMap<int, int> base;
  for (int k = 0; k < 4000; k += 2) base.insert_or_assign(k, k);
  for (int round = 0; round < 200; ++round) {
    utils::PersistentMap<int, int> next = base;
    std::set<int> touched;
    const int updates = static_cast<int>(rng() % 4);
    for (int u = 0; u < updates; ++u) {
      const int k = static_cast<int>(rng() % 4000);
      touched.insert(k);
      switch (rng() % 3) {
        case 0:
          next.insert_or_assign(k, -k);
          break;  // a new key, or a replaced value
        case 1:
          next.erase(k);
          break;
        default:
          next.insert_or_assign(k, k);
          break;  // same value, new cell
      }
    }
    std::vector<int> olds, news;
    next.forEachDifference(
        base, [&](const auto& e) { olds.push_back(e.first); },
        [&](const auto& e) { news.push_back(e.first); });
    EXPECT_TRUE(std::is_sorted(olds.begin(), olds.end()));
    EXPECT_TRUE(std::is_sorted(news.begin(), news.end()));
    for (int k : olds) EXPECT_TRUE(touched.count(k)) << k;
    for (int k : news) EXPECT_TRUE(touched.count(k)) << k;
    for (int k : touched) {
      const int* was = base.lookup(k);
      const int* is = next.lookup(k);
      const bool inOld = std::count(olds.begin(), olds.end(), k) == 1;
      const bool inNew = std::count(news.begin(), news.end(), k) == 1;
      EXPECT_EQ(inOld, was && (!is || base.find(k) != next.find(k))) << k;
      EXPECT_EQ(inNew, is && (!was || base.find(k) != next.find(k))) << k;
    }
    base = std::move(next);
  }
  // A tree against itself, against the empty tree and the empty tree against it.
  std::size_t n = 0;
  base.forEachDifference(
      base, [&](const auto&) { ++n; }, [&](const auto&) { ++n; });
  EXPECT_EQ(n, 0U);
  base.forEachDifference(
      {}, [&](const auto&) { ADD_FAILURE(); }, [&](const auto&) { ++n; });
  EXPECT_EQ(n, base.size());
  utils::PersistentMap<int, int>{}.forEachDifference(
      base, [&](const auto&) { --n; }, [&](const auto&) { ADD_FAILURE(); });
  EXPECT_EQ(n, 0U);
}

// The partition point of a prefix predicate is the lower bound of every key, present or not, and
// iterating from it yields the rest in order.
TEST(PersistentSet, PartitionPointIsTheLowerBound) {
  PersistentSet<int> s;
  for (int i = 0; i < 500; i += 3) s.insert(i);
  const std::set<int> ref(s.begin(), s.end());
  for (int k = -2; k < 505; ++k) {
    auto it = s.partitionPoint([&](int x) { return x < k; });
    const std::vector<int> rest(it, s.end());
    EXPECT_EQ(rest, std::vector<int>(ref.lower_bound(k), ref.end())) << k;
  }
  EXPECT_TRUE(PersistentSet<int>{}.partitionPoint([](int) { return true; }) ==
              PersistentSet<int>{}.end());
}

TEST(PersistentSet, DifferencesOfUnrelatedTreesAreASymmetricDifference) {
  const utils::PersistentSet<int> a{1, 2, 3, 5, 8};
  const utils::PersistentSet<int> b{2, 3, 4, 8, 9};
  std::vector<int> olds, news;
  b.forEachDifference(
      a, [&](int x) { olds.push_back(x); }, [&](int x) { news.push_back(x); });
  // Equal elements in cells of their own are reported on both sides.
  EXPECT_EQ(olds, (std::vector<int>{1, 2, 3, 5, 8}));
  EXPECT_EQ(news, (std::vector<int>{2, 3, 4, 8, 9}));
}

TEST(PersistentSet, ShapeStaysBalanced) {
  PersistentSet<int> s;
  for (int i = 0; i < 100000; ++i) s.insert(i);  // ascending: the worst case of a plain tree
  EXPECT_EQ(s.size(), 100000u);
  EXPECT_EQ(s.back(), 99999);
  for (int i = 0; i < 100000; i += 2) s.erase(i);
  EXPECT_EQ(s.size(), 50000u);
  EXPECT_EQ(*s.begin(), 1);
  EXPECT_TRUE(s.contains(99999));
  EXPECT_FALSE(s.contains(50000));
}

TEST(PersistentSet, OrderAndEqualityAreThoseOfTheElementSequence) {
  PersistentSet<int> a{1, 2, 3}, b{1, 2}, c{1, 3};
  EXPECT_EQ(a, (PersistentSet<int>{3, 2, 1}));
  EXPECT_TRUE(b < a);  // proper prefix first
  EXPECT_TRUE(a < c);
  EXPECT_TRUE(PersistentSet<int>{} < b);
  PersistentMap<int, int> m{{1, 5}}, n{{1, 6}};
  EXPECT_TRUE(m < n);
}

TEST(PersistentSet, TextsAndBytesAreThoseOfStdContainers) {
  PersistentSet<int> s{3, 1, 2};
  std::set<int> rs{1, 2, 3};
  EXPECT_EQ(utils::show(s), utils::show(rs));
  EXPECT_EQ(utils::show(std::optional<PersistentSet<int>>(s)), "Just (fromList [1,2,3])");
  EXPECT_EQ(utils::toBytes(s), utils::toBytes(rs));
  PersistentMap<int, std::string> m{{2, "b"}, {1, "a"}};
  std::map<int, std::string> rm{{1, "a"}, {2, "b"}};
  EXPECT_EQ(utils::show(m), utils::show(rm));
  EXPECT_EQ(utils::toBytes(m), utils::toBytes(rm));
  using M = PersistentMap<int, std::string>;
  EXPECT_EQ(utils::fromBytes<M>(utils::toBytes(m)), m);
  EXPECT_EQ(utils::fromBytes<PersistentSet<int>>(utils::toBytes(s)), s);
}

TEST(PersistentSet, DecodingRefusesElementsOutOfOrder) {
  for (const std::vector<int>& xs : {std::vector<int>{2, 1}, std::vector<int>{1, 1}}) {
    try {
      utils::fromBytes<PersistentSet<int>>(utils::toBytes(xs));
      FAIL() << "decoded";
    } catch (const utils::DecodeError& e) {
      EXPECT_EQ(std::string(e.what()), utils::kNotAscending);
    }
  }
  auto bytes = utils::toBytes(std::vector<std::pair<int, int>>{{1, 0}, {1, 2}});
  using M = PersistentMap<int, int>;
  EXPECT_THROW(utils::fromBytes<M>(bytes), utils::DecodeError);
}

TEST(PersistentMap, MapValuesKeepsKeysAndMapEntriesMergesEqualImages) {
  PersistentMap<int, int> m{{1, 10}, {2, 20}, {3, 30}};
  auto doubled = m.mapValues([](int v) { return 2 * v; });
  EXPECT_EQ(doubled, (PersistentMap<int, int>{{1, 20}, {2, 40}, {3, 60}}));
  auto merged = m.mapEntries([](const std::pair<int, int>& e) {
    return std::pair{e.first / 2, e.second};
  });
  EXPECT_EQ(merged, (PersistentMap<int, int>{{0, 10}, {1, 30}}));  // 2 and 3 meet: the later stays
  EXPECT_EQ(m, (PersistentMap<int, int>{{1, 10}, {2, 20}, {3, 30}}));
}

TEST(Shared, ComparesAndShowsAsItsValue) {
  utils::Shared<std::set<int>> a(std::set<int>{1}), b(std::set<int>{1}), c;
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a.sameAs(b));
  EXPECT_TRUE(c < a);
  EXPECT_EQ(utils::show(a), "fromList [1]");
  EXPECT_EQ(utils::fromBytes<utils::Shared<std::set<int>>>(utils::toBytes(a)), a);
}

}  // namespace persistent_test
