// Cost of whole-proof passes over a computed proof: the status fold (aim: under 0.2 µs per node),
// building the proof-script document, rendering it (both linear in the node count), and the
// binary encoding. The proof mixes case blocks of two to four cases with chains of single steps.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <string>

#include "Diduro/Proof/Pretty.hpp"
#include "Diduro/Proof/Status.hpp"
#include "utils/Binary.hpp"
#include "utils/Doc.hpp"

namespace bench_proof {

namespace {

using namespace diduro;
using Info = std::optional<int>;
using P = Proof<Info>;

// About n nodes; every step carries an annotation, the leaves are open or contradictory.
P build(std::size_t& budget, unsigned& seed) {
  seed = seed * 1103515245u + 12345u;
  const unsigned r = (seed >> 16) % 8;
  if (budget <= 1 || r == 0) {
    if (budget > 0) --budget;
    return P(
        ProofStep<Info>{r % 2 ? ProofMethod{Sorry{}} : ProofMethod{Finished{Contradictory{}}}, 1});
  }
  --budget;
  P::Children cs;
  if (r < 4) {
    cs.emplace("", build(budget, seed));
    return P(ProofStep<Info>{Simplify{}, 1}, std::move(cs));
  }
  const unsigned n = 2 + r % 3;
  for (unsigned k = 0; k < n && budget > 0; ++k)
    cs.emplace("case_" + std::to_string(k), build(budget, seed));
  return P(ProofStep<Info>{Induction{}, 1}, std::move(cs));
}

P proofOf(std::size_t nodes) {
  unsigned seed = 37;
  P::Children top;
  std::size_t k = 0;
  // Many shallow top-level cases keep the recursion of the builder itself bounded.
  while (nodes > 1) {
    std::size_t budget = std::min<std::size_t>(nodes - 1, 1000);
    nodes -= budget;
    top.emplace("part_" + std::to_string(k++), build(budget, seed));
    nodes += budget;  // what the part did not use
  }
  return P(ProofStep<Info>{Simplify{}, 1}, std::move(top));
}

void BM_StatusFold(benchmark::State& state) {
  const P p = proofOf(static_cast<std::size_t>(state.range(0)));
  const double n = static_cast<double>(treeSize(p));
  for (auto _ : state) benchmark::DoNotOptimize(proofStatus(p));
  state.counters["nodes"] = n;
  state.counters["per_node"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StatusFold)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PrettyDocument(benchmark::State& state) {
  const P p = proofOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(prettyProof(p));
  state.counters["nodes"] = static_cast<double>(treeSize(p));
}
// Linearity shows from 100,000 to 300,000 nodes. Give each size several iterations: a single
// iteration of the large sizes pays the first touch of every fresh heap page and looks
// quadratic (about three times slower per node at 100,000).
BENCHMARK(BM_PrettyDocument)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

void BM_PrettyRender(benchmark::State& state) {
  const P p = proofOf(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = utils::render(prettyProof(p));
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  const auto nodes = static_cast<double>(treeSize(p));
  state.counters["nodes"] = nodes;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["per_node"] = benchmark::Counter(
      nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrettyRender)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

// The floor under rendering: only writing the rendered text into a fresh string. Past a few
// tens of megabytes every render's text lands in freshly mapped pages, and the time per byte of
// both this copy and the render grows with the size by the cost of touching those pages.
//
// So rendering is linear when its `per_node` grows from 10,000 to 300,000 nodes by no more than
// this copy's `per_byte` (the text has a fixed size per node): a render with work of its own
// beyond linear would grow faster than the copy. Measured on the shared machine: per node 2.10,
// 2.28 and 2.87 µs (1.37 times) against 127, 165 and 198 ps a byte for the copy (1.56 times);
// again 2.21, 2.43 and 2.70 µs (1.22 times) against 151, 176 and 275 ps (1.82 times).
void BM_CopyRenderedText(benchmark::State& state) {
  const std::string text =
      utils::render(prettyProof(proofOf(static_cast<std::size_t>(state.range(0)))));
  for (auto _ : state) {
    std::string out;
    out.reserve(text.size());
    out.append(text);
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["per_byte"] = benchmark::Counter(
      static_cast<double>(text.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyRenderedText)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

void BM_Encode(benchmark::State& state) {
  const P p = proofOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(utils::toBytes(p));
  state.counters["nodes"] = static_cast<double>(treeSize(p));
}
BENCHMARK(BM_Encode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_proof

BENCHMARK_MAIN();
