/*
 * Checks a lazily computed value shared between threads, a parallel map that keeps input order,
 * and the two combined. The lazy tests release several threads together and count in atomics how
 * often the computation ran and how many readers saw the right outcome. The map tests compare
 * results by index and check which of several exceptions reaches the caller. The last test reads
 * one lazy value from many map tasks while that value runs a map of its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "utils/Lazy.hpp"
#include "utils/Parallel.hpp"

namespace lazy_parallel_test {

using utils::Lazy;
using utils::parallelMap;

// Starts `n` threads that all call `read` at the same moment.
template <class F>
void raceThreads(int n, F read) {
  // The count must equal the number of threads started, or arrive_and_wait would never release
  // them.
  std::latch start(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      read();
    });
  // The threads hold references to the latch and to read, so they must finish before this function
  // returns.
  for (auto& t : threads) t.join();
}

TEST(Lazy, ComputedOnceUnderConcurrentReaders) {
  std::atomic<int> runs{0};
  Lazy<std::vector<int>> lazy([&] {
    ++runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // readers arrive meanwhile
    return std::vector<int>{1, 2, 3};
  });
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(lazy.isComputed());
  const Lazy<std::vector<int>> copy = lazy;  // shares the cell
  std::atomic<int> good{0};
  std::atomic<int> turn{0};
  raceThreads(8, [&] {
    // Eight turns split evenly: even ones read the original and odd ones the copy. Comparing
    // addresses below proves that both give the same stored object, not equal ones.
    const auto& v = (turn++ % 2 == 0 ? lazy : copy).get();
    if (&v == &lazy.get() && v == std::vector<int>{1, 2, 3}) ++good;
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(good, 8);
  EXPECT_TRUE(lazy.isComputed());
  EXPECT_EQ(Lazy<int>::ready(5).get(), 5);
}

TEST(Lazy, ExceptionIsStoredAndRethrown) {
  std::atomic<int> runs{0};
  // The return type is spelled out because a body that only throws would be deduced as void.
  Lazy<int> lazy([&]() -> int {
    ++runs;
    throw std::runtime_error("no value");
  });
  std::atomic<int> thrown{0};
  raceThreads(6, [&] {
    try {
      lazy.get();
    } catch (const std::runtime_error& e) {
      if (std::string(e.what()) == "no value") ++thrown;
    }
  });
  // One run serves all six readers: the failure is kept and not retried, and it counts as
  // computed.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(thrown, 6);
  EXPECT_TRUE(lazy.isComputed());
}

TEST(Lazy, ShareHandsOutTheCellsValueAndKeepsItAlive) {
  std::shared_ptr<const std::vector<int>> shared;
  // Taken inside the block and compared after the Lazy is gone, when only the shared pointer still
  // holds the value.
  const std::vector<int>* inCell = nullptr;
  {
    Lazy<std::vector<int>> lazy([] { return std::vector<int>{4, 5}; });
    shared = lazy.share();  // computes
    inCell = &lazy.get();
  }
  EXPECT_EQ(shared.get(), inCell);               // no copy
  EXPECT_EQ(*shared, (std::vector<int>{4, 5}));  // the cell outlives its last Lazy
  Lazy<int> failing([]() -> int { throw std::runtime_error("no value"); });
  EXPECT_THROW(failing.share(), std::runtime_error);
}

TEST(Parallel, ResultsInInputOrder) {
  std::vector<int> xs(20000);
  // The inputs are distinct, -10000 to 9999, so a result in the wrong place can't match by chance.
  std::iota(xs.begin(), xs.end(), -10000);
  auto ys = parallelMap([](int x) { return std::to_string(x * 3); }, xs);
  ASSERT_EQ(ys.size(), xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) ASSERT_EQ(ys[i], std::to_string(xs[i] * 3));
  EXPECT_TRUE(parallelMap([](int x) { return x; }, std::vector<int>{}).empty());
}

TEST(Parallel, FirstExceptionInInputOrderPropagates) {
  std::vector<int> xs(5000);
  std::iota(xs.begin(), xs.end(), 0);
  // Thread timing differs from run to run, so one passing round would prove little.
  for (int round = 0; round < 20; ++round) {
    try {
      parallelMap(
          [](int x) {
            // 1234 comes first in the input though not in this test, so its exception must win
            // even if another element fails earlier in time.
            if (x == 4321 || x == 1234 || x == 4999) throw std::runtime_error(std::to_string(x));
            return x;
          },
          xs);
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      ASSERT_STREQ(e.what(), "1234");
    }
  }
}

TEST(Parallel, LazyValueSharedByParallelTasksThatItselfRunsInParallel) {
  // Tasks waiting for the lazy value must not deadlock with the parallel work inside it.
  std::atomic<int> runs{0};
  Lazy<long> total([&] {
    ++runs;
    std::vector<int> xs(1000, 1);
    auto ys = parallelMap([](int x) { return long{x}; }, xs);
    return std::accumulate(ys.begin(), ys.end(), 0L);
  });
  std::vector<int> outer(256);
  std::iota(outer.begin(), outer.end(), 0);
  auto sums = parallelMap([&](int i) { return total.get() + i; }, outer);
  EXPECT_EQ(runs, 1);
  // The inner map turns 1000 ones into a sum of 1000, so task i yields 1000 + i.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(sums[i], 1000 + i);
}

}  // namespace lazy_parallel_test
