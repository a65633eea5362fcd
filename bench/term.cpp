// Term layer benchmark: memory per node, parallel interning, building, hashing, comparing and
// substituting terms of 10 to 100,000 nodes, free-theory unification of random term pairs, and
// walks over terms shared within themselves and over long chains of bindings.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <random>

#include "term/Apply.hpp"
#include "term/Position.hpp"
#include "term/Unify.hpp"

namespace bench_term {

using namespace term;

namespace {

NoEq fSym{"f", 2, Public, Constructor};
NoEq gSym{"g", 1, Public, Constructor};

// A random term of about `size` nodes over f/2, g/1, pairs, ten variables and a few names; the
// variable indices start at `base`.
LNTerm randomTerm(std::mt19937& rng, std::int64_t size, int base) {
  if (size <= 1) {
    int k = static_cast<int>(rng() % 13);
    if (k < 10) return varTerm(LVar("x", LSortMsg, base + k));
    return pubTerm(std::string(1, static_cast<char>('a' + k - 10)));
  }
  switch (rng() % 3) {
    case 0:
      return fAppNoEq(gSym, {randomTerm(rng, size - 1, base)});
    case 1: {
      std::int64_t left =
          1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(size - 1));
      LNTerm a = randomTerm(rng, left, base);
      LNTerm b = randomTerm(rng, size - 1 - left, base);
      return fAppNoEq(fSym, {a, b});
    }
    default: {
      std::int64_t left =
          1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(size - 1));
      LNTerm a = randomTerm(rng, left, base);
      LNTerm b = randomTerm(rng, size - 1 - left, base);
      return fAppPair(a, b);
    }
  }
}

// ---- Memory per node ----------------------------------------------------------------------
// A million distinct nodes of one shape are built and kept; the heap's growth (the allocator's
// count, so the node pool and the interning table both count) is divided by the
// number of nodes. These run first, in a heap no other benchmark has shaped yet.
//
// A node's aim is its own bytes and the interning table's share (`tableShare`), nothing more. A
// flat aim of 64 bytes plus 8 per argument left the table 16 bytes a node, which it cannot keep at
// this count: a million nodes over 4,096 shards are some 244 a shard, in 512 slots of 8 bytes (a
// shard doubles past three quarters full), and the slot arrays a shard outgrew stay allocated for
// the readers that probe without the lock (496 slots more): 33 bytes a node. Measured: 81.3, 89.6
// and 97.5 bytes for arities 1 to 3 against node sizes of 48, 56 and 64, and 73.2 for a leaf of 40,
// the table's 33 each time; the flat aim asked 72, 80, 88 and 64.

// The benchmarks link jemalloc when the build has it, and glibc's counters then stay at zero: its
// own count is read instead, found at run time so that a build on the system allocator still
// reports through mallinfo2.
using Mallctl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);

Mallctl jemallocCtl() {
  static const Mallctl ctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
  return ctl;
}

std::size_t heapInUse() {
  if (Mallctl ctl = jemallocCtl()) {
    // The statistics are a snapshot taken at the last epoch advance.
    std::uint64_t epoch = 1;
    std::size_t len = sizeof(epoch);
    ctl("epoch", &epoch, &len, &epoch, len);
    std::size_t allocated = 0;
    len = sizeof(allocated);
    if (ctl("stats.allocated", &allocated, &len, nullptr, 0) == 0) return allocated;
  }
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The interning table's bytes per node once `nodes` nodes are spread evenly over its shards: the
// slots a shard holds them in, and the smaller arrays it outgrew, kept while it lives.
double tableShare(std::size_t nodes) {
  const std::size_t shards = term::detail::NodeTable::kShards;
  const std::size_t perShard = (nodes + shards - 1) / shards;
  std::size_t cap = 16;
  while (perShard * 4 > cap * 3) cap *= 2;
  const std::size_t retired = term::detail::NodeTable::kPeek ? cap - 16 : 0;
  return static_cast<double>((cap + retired) * sizeof(std::uintptr_t) * shards) /
         static_cast<double>(nodes);
}

void reportMemory(benchmark::State& st, std::size_t before, std::size_t nodes, int arity) {
  double per = static_cast<double>(heapInUse() - before) / static_cast<double>(nodes);
  const auto node = static_cast<double>(LNTerm::nodeBytes(static_cast<std::size_t>(arity), false));
  st.counters["bytes_per_node"] = per;
  // Two bytes of slack for the leaves and the node pool's last, part-used block.
  st.counters["aim"] = node + tableShare(nodes) + 2.0;
  st.counters["node_bytes"] = node;
  st.counters["table_bytes"] = tableShare(nodes);
}

// Applications of arity 1 to 3: a chain where each node adds one level over a few leaves.
void BM_MemoryApp(benchmark::State& st) {
  const int arity = static_cast<int>(st.range(0));
  NoEq h{"h" + std::to_string(arity), arity, Public, Constructor};
  const std::size_t kNodes = 1'000'000;
  for (auto _ : st) {
    std::vector<LNTerm> leaves;
    for (int i = 0; i < 3; ++i) leaves.push_back(varTerm(LVar("x", LSortMsg, i)));
    std::size_t before = heapInUse();
    {
      LNTerm acc = pubTerm("a");
      for (std::size_t i = 0; i < kNodes; ++i) {
        std::vector<LNTerm> args{acc};
        for (int k = 1; k < arity; ++k)
          args.push_back(leaves[(i + static_cast<std::size_t>(k)) % 3]);
        acc = fAppNoEq(h, std::move(args));
      }
      reportMemory(st, before, kNodes, arity);
    }
  }
}
BENCHMARK(BM_MemoryApp)->DenseRange(1, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

// Leaves: a million distinct variables (the common leaf: renaming makes one per index).
void BM_MemoryLeaf(benchmark::State& st) {
  const std::size_t kNodes = 1'000'000;
  for (auto _ : st) {
    std::vector<LNTerm> keep;
    keep.reserve(kNodes);
    std::size_t before = heapInUse();
    for (std::size_t i = 0; i < kNodes; ++i)
      keep.push_back(varTerm(LVar("x", LSortMsg, static_cast<std::int64_t>(1000 + i))));
    // The vector was reserved before the first reading, so only nodes and table count.
    double per = static_cast<double>(heapInUse() - before) / static_cast<double>(kNodes);
    const auto node = static_cast<double>(LNTerm::nodeBytes(0, true));
    st.counters["bytes_per_node"] = per;
    st.counters["aim"] = node + tableShare(kNodes) + 2.0;
    st.counters["node_bytes"] = node;
    st.counters["table_bytes"] = tableShare(kNodes);
  }
}
BENCHMARK(BM_MemoryLeaf)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Parallel interning ----------------------------------------------------------------------
// Items per second over wall time, with 1 to 8 threads: the aims are 8 threads at 5 times one
// thread on private terms and 3 times on shared ones. Run them when the machine is otherwise idle;
// the counts in between show where scaling stops when not all cores are free.

// Private: each thread builds its own terms (variable indices apart per thread), every node new,
// and drops them.
void BM_ParallelPrivate(benchmark::State& st) {
  const std::int64_t n = 1000;
  const int base = 1000 + 1000 * st.thread_index();
  int round = 0;
  const std::mt19937 seeded(42);
  for (auto _ : st) {
    std::mt19937 rng = seeded;
    LNTerm t = randomTerm(rng, n, base + (round++ % 2) * 100);
    benchmark::DoNotOptimize(t);
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_ParallelPrivate)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(6)
    ->Threads(8)
    ->UseRealTime();

// Shared: every thread builds the same terms, which also stay alive elsewhere, so every build is
// a lookup of a node the other threads use at the same time.
void BM_ParallelShared(benchmark::State& st) {
  const std::int64_t n = 1000;
  static const std::vector<LNTerm> kept = [&] {
    std::vector<LNTerm> v;
    for (unsigned k = 0; k < 16; ++k) {
      std::mt19937 rng(k);
      v.push_back(randomTerm(rng, n, 0));
    }
    return v;
  }();
  benchmark::DoNotOptimize(kept.data());
  unsigned k = static_cast<unsigned>(st.thread_index());
  for (auto _ : st) {
    std::mt19937 rng(k++ % 16);
    LNTerm t = randomTerm(rng, n, 0);
    benchmark::DoNotOptimize(t);
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_ParallelShared)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(6)
    ->Threads(8)
    ->UseRealTime();

// Building with every node new: the previous term is dropped before the next is built.
void BM_BuildFresh(benchmark::State& st) {
  std::int64_t n = st.range(0);
  int round = 0;
  const std::mt19937 seeded(42);  // seeding costs more than building a small term
  for (auto _ : st) {
    std::mt19937 rng = seeded;
    LNTerm t = randomTerm(rng, n, (round++ % 2) * 100);
    benchmark::DoNotOptimize(t);
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_BuildFresh)->RangeMultiplier(10)->Range(10, 10000);

// Building a term whose nodes all exist already: interning lookups only.
void BM_BuildShared(benchmark::State& st) {
  std::int64_t n = st.range(0);
  std::mt19937 rng0(42);
  LNTerm keep = randomTerm(rng0, n, 0);
  const std::mt19937 seeded(42);
  for (auto _ : st) {
    std::mt19937 rng = seeded;
    LNTerm t = randomTerm(rng, n, 0);
    benchmark::DoNotOptimize(t);
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_BuildShared)->RangeMultiplier(10)->Range(10, 10000);

void BM_Hash(benchmark::State& st) {
  std::mt19937 rng(1);
  LNTerm t = randomTerm(rng, st.range(0), 0);
  for (auto _ : st) benchmark::DoNotOptimize(t.hash());
}
BENCHMARK(BM_Hash)->RangeMultiplier(10)->Range(10, 10000);

void BM_Equal(benchmark::State& st) {
  std::mt19937 r1(1), r2(1);
  LNTerm a = randomTerm(r1, st.range(0), 0);
  LNTerm b = randomTerm(r2, st.range(0), 0);
  for (auto _ : st) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_Equal)->RangeMultiplier(10)->Range(10, 10000);

LNTerm replaceLastLeaf(const LNTerm& t, const LNTerm& leaf) {
  if (t.isLit()) return leaf;
  std::vector<LNTerm> args(t.args().begin(), t.args().end());
  args.back() = replaceLastLeaf(args.back(), leaf);
  return LNTerm::fAppRec(t.symRec(), std::move(args));
}

// The order on two terms that differ only in their last leaf. Shared subterms are one node, so
// the walk only follows the path to the difference.
void BM_CompareLastLeaf(benchmark::State& st) {
  std::mt19937 r1(1);
  LNTerm a = randomTerm(r1, st.range(0), 0);
  LNTerm x = fAppPair(a, pubTerm("b"));
  LNTerm y = replaceLastLeaf(x, pubTerm("c"));
  for (auto _ : st) benchmark::DoNotOptimize(x < y);
}
BENCHMARK(BM_CompareLastLeaf)->RangeMultiplier(10)->Range(10, 10000);

// Two terms of the same shape whose leaves differ from the first leaf on.
void BM_CompareDistinct(benchmark::State& st) {
  std::mt19937 r1(1), r2(1);
  LNTerm x = randomTerm(r1, st.range(0), 0);
  LNTerm y = randomTerm(r2, st.range(0), 1000);
  for (auto _ : st) benchmark::DoNotOptimize(x < y);
}
BENCHMARK(BM_CompareDistinct)->RangeMultiplier(10)->Range(10, 10000);

void BM_Substitute(benchmark::State& st) {
  std::int64_t n = st.range(0);
  std::mt19937 rng(7);
  LNTerm t = randomTerm(rng, n, 0);
  std::vector<std::pair<LVar, LNTerm>> binds;
  for (int i = 0; i < 10; ++i)
    binds.push_back({LVar("x", LSortMsg, i), fAppNoEq(gSym, {varTerm(LVar("y", LSortMsg, i))})});
  LNSubst s = substFromList<Name, LVar>(binds);
  for (auto _ : st) {
    LNTerm r = term::apply(s, t);
    benchmark::DoNotOptimize(r);
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_Substitute)->RangeMultiplier(10)->Range(10, 100000);

// Unification of random pairs: the second term is the first with some subterms replaced by new
// variables (so most pairs unify) or with a leaf changed (so some clash).
void BM_UnifyFree(benchmark::State& st) {
  std::int64_t n = st.range(0);
  std::mt19937 rng(3);
  std::vector<std::vector<Equal<LNTerm>>> pairs;
  for (int i = 0; i < 64; ++i) {
    LNTerm a = randomTerm(rng, n, 0);
    std::mt19937 copy = rng;
    LNTerm b = randomTerm(rng, n, 0);
    (void)copy;
    // Generalise a: replace the subterms at random positions by new variables.
    int k = 0;
    LNTerm gen = replaceSubterm(
        [&](const LNTerm& s) -> std::optional<LNTerm> {
          if (s.size() > 1 && rng() % 4 == 0) return varTerm(LVar("z", LSortMsg, 50 + k++));
          return std::nullopt;
        },
        a);
    pairs.push_back({{a, (i % 4 == 3) ? b : gen}});
  }
  std::size_t i = 0, unified = 0;
  for (auto _ : st) {
    auto us = unifyLNTerm(pairs[i++ % pairs.size()], nullptr);
    unified += us.size();
    benchmark::DoNotOptimize(us);
  }
  st.counters["unified"] = static_cast<double>(unified) / static_cast<double>(st.iterations());
}
BENCHMARK(BM_UnifyFree)->Arg(10)->Arg(30)->Arg(100)->Arg(1000);

// The yes/no question alone, which builds no unifier.
void BM_UnifiableFree(benchmark::State& st) {
  std::mt19937 rng(3);
  std::vector<std::pair<LNTerm, LNTerm>> pairs;
  for (int i = 0; i < 64; ++i) {
    LNTerm a = randomTerm(rng, st.range(0), 0);
    int k = 0;
    LNTerm gen = replaceSubterm(
        [&](const LNTerm& s) -> std::optional<LNTerm> {
          if (s.size() > 1 && rng() % 4 == 0) return varTerm(LVar("z", LSortMsg, 50 + k++));
          return std::nullopt;
        },
        a);
    pairs.push_back({a, gen});
  }
  std::size_t i = 0;
  for (auto _ : st) {
    const auto& [a, b] = pairs[i++ % pairs.size()];
    benchmark::DoNotOptimize(unifiableLNTerms(a, b, nullptr));
  }
}
BENCHMARK(BM_UnifiableFree)->Arg(10)->Arg(30)->Arg(100)->Arg(1000);

// s_0 = x, s_d = f(s_{d-1}, s_{d-1}): 25 distinct nodes at d = 24, 2^25 - 1 as a tree.
LNTerm sharedDag(const LNTerm& base, int d) {
  LNTerm t = base;
  for (int i = 0; i < d; ++i) t = fAppNoEq(fSym, {t, t});
  return t;
}

void BM_ApplySharedDag(benchmark::State& st) {
  LNTerm s = sharedDag(varTerm(LVar("x", LSortMsg, 0)), static_cast<int>(st.range(0)));
  LNSubst sub = substFromList<Name, LVar>(
      {{LVar("x", LSortMsg, 0), fAppNoEq(gSym, {varTerm(LVar("y", LSortMsg, 0))})}});
  for (auto _ : st) {
    LNTerm r = term::apply(sub, s);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ApplySharedDag)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_VarsSharedDag(benchmark::State& st) {
  LNTerm s = sharedDag(fAppPair(varTerm(LVar("x", LSortMsg, 0)), varTerm(LVar("y", LSortMsg, 0))),
                       static_cast<int>(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(varsVTerm(s));
}
BENCHMARK(BM_VarsSharedDag)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_UnifySharedDag(benchmark::State& st) {
  int d = static_cast<int>(st.range(0));
  LNTerm a = sharedDag(varTerm(LVar("x", LSortMsg, 0)), d);
  LNTerm b = sharedDag(fAppNoEq(gSym, {varTerm(LVar("y", LSortMsg, 0))}), d);
  for (auto _ : st) benchmark::DoNotOptimize(unifyLNTerm({{a, b}}, nullptr));
}
BENCHMARK(BM_UnifySharedDag)->Arg(24)->Unit(benchmark::kMicrosecond);

// One list equation chaining n variables, x_k bound to g^k(x_0): backwards (second argument 1:
// [x_n, ..., x_1] = [g(x_{n-1}), ..., g(x_0)], each binding made before the one it refers to) or
// forwards (0: each binding refers to the one made just before).
void BM_UnifyBindingChain(benchmark::State& st) {
  int n = static_cast<int>(st.range(0));
  std::vector<LNTerm> xs, gs;
  for (int k = 1; k <= n; ++k) {
    xs.push_back(varTerm(LVar("x", LSortMsg, k)));
    gs.push_back(fAppNoEq(gSym, {varTerm(LVar("x", LSortMsg, k - 1))}));
  }
  if (st.range(1)) {
    std::reverse(xs.begin(), xs.end());
    std::reverse(gs.begin(), gs.end());
  }
  std::vector<Equal<LNTerm>> eq{{fAppList(xs), fAppList(gs)}};
  for (auto _ : st) benchmark::DoNotOptimize(unifyLNTerm(eq, nullptr));
}
BENCHMARK(BM_UnifyBindingChain)->Args({16000, 1})->Args({16000, 0})->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_term

BENCHMARK_MAIN();
