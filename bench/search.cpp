// Cost of the search strategies themselves. (1) Bookkeeping: a lazy tree of 88,573 nodes
// (three cases per node, ten levels, contradiction leaves, no solved step) whose node work is
// trivial, searched by each strategy; `per_node` is the time per computed node of all layers
// together (expansion, depth bound, paths, task starts, releasing the tree), in processor time of
// the whole process, so that nodes computed by the parallel search's workers count too. Each
// strategy runs on one thread and on all: aim under 2 µs on one thread. On all threads the
// breadth-first search hands each node of a level to a task of its own, and on nodes that cost
// nothing the workers' time taking those tasks and waiting for the next level outweighs the
// bookkeeping: measured on the shared machine, 1.3 to 2.4 µs a node on four cores and 3.4 µs on
// thirteen, against 0.65 to 1.0 µs on one thread. That is the parallel search's overhead, which
// `BM_ParallelDFS` measures against an aim of its own; the all-thread rows here have none.
// (2) Parallel depth-first search over nodes that each spin about 100 µs, on a tree whose solved
// step lies in the last case of every level; aim: two threads take at most 0.65 of one thread.
#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/SolutionExtractor.hpp"
#include "Diduro/Proof/Status.hpp"

namespace bench_search {

namespace {

using namespace diduro;

struct Synth {
  std::string branching;
  std::size_t depth;
  // The path of the solved step; empty for none.
  std::string solved;
  std::chrono::nanoseconds work{0};
  System system = emptySystem(SourceKind::RefinedSource, false);
  std::atomic<std::size_t> computed{0};
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<std::size_t> byCaller{0};
};

// Work of the thread's own processor time, so that a loaded machine stretches the wall time of
// the search, not the amount of work.
std::chrono::nanoseconds threadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}
void spin(std::chrono::nanoseconds d) {
  const auto end = threadTime() + d;
  while (threadTime() < end) {
  }
}

// The prover's nodes apply the depth bound themselves; so do these.
IncrementalProof node(const std::shared_ptr<Synth>& g, std::string path,
                      std::optional<DepthBudget> budget = std::nullopt) {
  return IncrementalProof::lazy([g, path, budget]() -> IncrementalProof::Node {
    g->computed.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() == g->caller)
      g->byCaller.fetch_add(1, std::memory_order_relaxed);
    if (g->work.count() > 0) spin(g->work);
    const bool leaf = path.size() >= g->depth;
    const bool solved = !g->solved.empty() && path == g->solved;
    IncrementalProof::Node out{ProofStep<StepSystem>{Simplify{}, g->system}, {}};
    if (solved) out.root.psMethod = Finished{Solved{}};
    if (leaf && !solved) out.root.psMethod = Finished{Contradictory{}};
    if (!leaf && (g->solved.empty() || path != g->solved)) {
      std::optional<DepthBudget> next;
      if (budget) next = budget->below();
      for (char c : g->branching)
        out.children.emplace_hint(out.children.end(), std::string(1, c), node(g, path + c, next));
    }
    if (budget) return budget->apply(std::move(out));
    return out;
  });
}

// What the prover adds to the expansion: the depth bound (deep enough to cut nothing here).
IncrementalProof bounded(const std::shared_ptr<Synth>& g) {
  return node(g, "", DepthBudget(64));
}

void BM_Bookkeeping(benchmark::State& state) {
  const auto cut = static_cast<SolutionExtractor>(state.range(0));
  const bool oneThread = state.range(1) == 1;
  std::optional<tbb::global_control> limit;
  if (oneThread) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
  state.SetLabel(showSolutionExtractor(cut) + (oneThread ? " one thread" : " all threads"));
  std::size_t nodes = 0;
  for (auto _ : state) {
    auto g = std::make_shared<Synth>();
    g->branching = "abc";
    g->depth = 10;
    {
      IncrementalProof p = applySolutionExtractor(cut, bounded(g));
      if (cut == SolutionExtractor::CutNothing) benchmark::DoNotOptimize(proofStatus(p));
    }
    nodes = g->computed.load();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["per_node"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_Bookkeeping)
    ->ArgsProduct({{static_cast<int>(SolutionExtractor::CutDFS),
                    static_cast<int>(SolutionExtractor::CutSingleThreadDFS),
                    static_cast<int>(SolutionExtractor::CutBFS),
                    static_cast<int>(SolutionExtractor::CutNothing)},
                   {1, 0}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The solved step at "ccccc": the search goes through every earlier case first.
void BM_ParallelDFS(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  std::size_t nodes = 0;
  double byCaller = 0;
  for (auto _ : state) {
    auto g = std::make_shared<Synth>();
    g->branching = "abc";
    g->depth = 6;
    g->solved = "ccccc";
    g->work = std::chrono::microseconds(100);
    const IncrementalProof p = cutOnSolvedDFS(node(g, ""));
    benchmark::DoNotOptimize(p.isLeaf());
    nodes = g->computed.load();
    byCaller = static_cast<double>(g->byCaller.load()) / static_cast<double>(nodes);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  // The share of the nodes that the searching thread computed itself.
  state.counters["by_caller"] = byCaller;
}
BENCHMARK(BM_ParallelDFS)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_search

BENCHMARK_MAIN();
