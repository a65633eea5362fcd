// What a read pays for its stack: running in place on the caller's stack, and on a thread of its
// own with the stack of 10,000 nesting levels (the start and the join of the thread, and the first
// touch of the stack it uses). Short texts run in place; longer ones and files take the thread.
#include "utils/Stack.hpp"

#include <benchmark/benchmark.h>

#include <string>

#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Term.hpp"

namespace bench_stack {

namespace {

using namespace diduro::reader;
namespace ps = utils::parsec;

void BM_WithStackInPlace(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(utils::withStack(std::size_t{64} << 10, [] { return 1; }));
}
BENCHMARK(BM_WithStackInPlace);

void BM_WithStackOnAThread(benchmark::State& state) {
  const std::size_t bytes = parseStack(ps::kMaxNesting);
  for (auto _ : state) benchmark::DoNotOptimize(utils::withStack(bytes, [] { return 1; }));
  state.counters["stack MiB"] = static_cast<double>(bytes >> 20);
}
BENCHMARK(BM_WithStackOnAThread)->Unit(benchmark::kMicrosecond);

// A short term read through the entry point (in place), against the same read forced onto a thread.
const std::string kTerm = "<pair(a, b), f(x), 'c'>";

void BM_ReadShortTerm(benchmark::State& state) {
  const ParserState st = mkStateSig(term::pairMaudeSig());
  for (auto _ : state) benchmark::DoNotOptimize(parseStringWState(st, "t", lnterm(), kTerm));
}
BENCHMARK(BM_ReadShortTerm)->Unit(benchmark::kMicrosecond);

void BM_ReadShortTermOnAThread(benchmark::State& state) {
  const ParserState st = mkStateSig(term::pairMaudeSig());
  for (auto _ : state)
    benchmark::DoNotOptimize(utils::withStack(parseStack(ps::kMaxNesting), [&] {
      return ps::runParser(ps::then(whiteSpace(), lnterm()), st, "t", kTerm);
    }));
}
BENCHMARK(BM_ReadShortTermOnAThread)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_stack

BENCHMARK_MAIN();
