// Why Integer keeps an int64 fast path: variable indices and counters are small, and the
// solver increments and compares them constantly. Compares against plain GMP numbers.
#include "utils/Integer.hpp"

#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <vector>

namespace bench_integer {

namespace {

template <class N>
void countAndCompare(benchmark::State& state) {
  std::vector<N> xs;
  for (int i = 0; i < 256; ++i) xs.emplace_back(i * 7 - 300);
  for (auto _ : state) {
    N acc(0);
    long below = 0;
    for (const N& x : xs) {
      acc = acc + x;
      acc = acc + 1;
      if (x < acc) ++below;
    }
    benchmark::DoNotOptimize(acc);
    benchmark::DoNotOptimize(below);
  }
}

void BM_IntegerSmall(benchmark::State& state) {
  countAndCompare<utils::Integer>(state);
}
void BM_MpzSmall(benchmark::State& state) {
  countAndCompare<mpz_class>(state);
}
BENCHMARK(BM_IntegerSmall);
BENCHMARK(BM_MpzSmall);

void BM_IntegerCopy(benchmark::State& state) {
  const std::vector<utils::Integer> xs(256, utils::Integer(12345));
  for (auto _ : state) {
    auto copy = xs;
    benchmark::DoNotOptimize(copy);
  }
}
void BM_MpzCopy(benchmark::State& state) {
  const std::vector<mpz_class> xs(256, mpz_class(12345));
  for (auto _ : state) {
    auto copy = xs;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_IntegerCopy);
BENCHMARK(BM_MpzCopy);

}  // namespace

}  // namespace bench_integer

BENCHMARK_MAIN();
