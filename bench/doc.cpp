// Rendering cost of long documents: a vcat of fsep paragraphs, and nested seps. The time per line
// must stay flat as the document grows (no quadratic or exponential expansion of alternatives).
#include "utils/Doc.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace utils;

// About `lines` lines at 100 columns: paragraphs of 60 words of 3 to 9 letters, 5 lines each.
Doc paragraphs(int lines) {
  std::vector<Doc> paras;
  int rendered = 0, seed = 1;
  while (rendered < lines) {
    std::vector<Doc> words;
    for (int w = 0; w < 60; ++w) {
      seed = seed * 1103515245 + 12345;
      words.push_back(text(std::string(3 + static_cast<unsigned>(seed >> 16) % 7, 'a' + w % 26)));
    }
    paras.push_back(nest(2, fsep(words)));
    rendered += 6;
  }
  return vcat(paras);
}

void BM_RenderParagraphs(benchmark::State& state) {
  const Doc d = paragraphs(static_cast<int>(state.range(0)));
  std::size_t lines = 0;
  for (auto _ : state) {
    std::string out = render(d);
    lines = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')) + 1;
    benchmark::DoNotOptimize(out);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetComplexityN(static_cast<int64_t>(lines));
}
BENCHMARK(BM_RenderParagraphs)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Nested seps that do not fit on one line: every level tries its one-line form first.
void BM_RenderNestedSep(benchmark::State& state) {
  Doc d = text("leaf");
  for (int i = 0; i < state.range(0); ++i)
    d = sep({text("node" + std::to_string(i)), text("mid" + std::to_string(i)), d});
  for (auto _ : state) {
    std::string out = render(d);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RenderNestedSep)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Many small renders, as term printers do.
void BM_RenderSmall(benchmark::State& state) {
  const Doc d =
      hcat({text("St("), fsep(punctuate(comma(), {text("x"), text("y"), text("z")})), text(")")});
  for (auto _ : state) {
    std::string out = render(d);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RenderSmall);

}  // namespace

BENCHMARK_MAIN();
