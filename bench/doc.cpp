// Rendering cost of long documents: a vcat of fsep paragraphs, nested seps and nested parenthesised
// seps. The time per line must stay flat as the document grows (no quadratic or exponential
// expansion of alternatives).
#include "utils/Doc.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench_doc {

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

// The shape of printed formulas: (operand) & (rest), each level a sep whose parenthesised rest
// holds the next level, so the innermost text sits inside every enclosing `<>`.
Doc nestedParens(int levels) {
  auto paren = [](const Doc& d) { return opParens(d); };
  Doc d = text("x = y");
  for (int i = 0; i < levels; ++i) {
    Doc operand =
        hcat({text("Act("), fsep(punctuate(comma(), {text("x"), text("k" + std::to_string(i))})),
              text(") @ i")});
    d = sep({besideSp(paren(operand), operator_("&")), paren(d)});
  }
  return d;
}

void BM_RenderNestedParensOneLine(benchmark::State& state) {
  const Doc d = nestedParens(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string out = renderOneLine(d);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RenderNestedParensOneLine)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// On a page every level is indented one column further, so the text itself grows with the square
// of the depth (about 150 MB at 10,000 levels); the time per byte written is what must stay flat.
void BM_RenderNestedParensPage(benchmark::State& state) {
  const Doc d = nestedParens(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = render(d);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderNestedParensPage)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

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

}  // namespace bench_doc

BENCHMARK_MAIN();
