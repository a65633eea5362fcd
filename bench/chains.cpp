// Long chains as a user writes them: a lemma of n conjuncts and a product of n factors, read,
// converted to the guarded form and printed, and the document shapes behind them. The time per
// operand must stay flat from a thousand to a hundred thousand operands.
#include <benchmark/benchmark.h>

#include <string>

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "term/MaudeSig.hpp"
#include "utils/Doc.hpp"

namespace bench_chains {

namespace {

using namespace diduro;
namespace ps = utils::parsec;
namespace tp = diduro::reader;

std::string conjunctionText(int n) {
  std::string s = "Ex x #i. K(x) @ #i";
  for (int i = 0; i < n; ++i) s += " & x = 'c" + std::to_string(i) + "'";
  return s;
}

std::string productText(int n) {
  std::string s = "Ex x #i. K(x";
  for (int i = 1; i < n; ++i) s += "*x";
  return s + ") @ #i";
}

LNFormula parse(const std::string& text) {
  static const term::MaudeSig sig = term::mappend(term::pairMaudeSig(), term::dhMaudeSig());
  auto r =
      tp::parseStringWState(tp::mkStateSig(sig), "<bench>",
                            ps::skipAfter(tp::plainFormula(), ps::eof<tp::ParserState>()), text);
  if (r.index() != 1) std::abort();
  return std::get<1>(std::move(r));
}

LNGuarded guarded(const LNFormula& f) {
  auto g = formulaToGuarded(f);
  if (g.index() != 1) std::abort();
  return std::get<1>(std::move(g));
}

template <class Make>
void parseChain(benchmark::State& st, Make make) {
  const std::string text = make(static_cast<int>(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(parse(text));
  st.SetComplexityN(st.range(0));
}

void BM_ParseConjunctionChain(benchmark::State& st) {
  parseChain(st, conjunctionText);
}
void BM_ParseProductChain(benchmark::State& st) {
  parseChain(st, productText);
}

void BM_GuardedConvertConjunctionChain(benchmark::State& st) {
  const LNFormula f = parse(conjunctionText(static_cast<int>(st.range(0))));
  for (auto _ : st) benchmark::DoNotOptimize(guarded(f));
  st.SetComplexityN(st.range(0));
}

// What the front end prints of the guarded form and its negation: one conjunct per line.
void BM_PrintGuardedConjunctionChain(benchmark::State& st) {
  const LNGuarded g = guarded(parse(conjunctionText(static_cast<int>(st.range(0)))));
  for (auto _ : st) {
    std::string a = utils::render(prettyGuarded(g));
    std::string b = utils::render(prettyGuarded(gnot(g)));
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  st.SetComplexityN(st.range(0));
}

// The two halves of printing the guarded form: building its document, and laying it out.
void BM_GuardedConjunctionChainDocument(benchmark::State& st) {
  const LNGuarded g = guarded(parse(conjunctionText(static_cast<int>(st.range(0)))));
  for (auto _ : st) benchmark::DoNotOptimize(prettyGuarded(g));
  st.SetComplexityN(st.range(0));
}
void BM_RenderGuardedConjunctionChain(benchmark::State& st) {
  const utils::Doc d =
      prettyGuarded(guarded(parse(conjunctionText(static_cast<int>(st.range(0))))));
  for (auto _ : st) {
    std::string s = utils::render(d);
    benchmark::DoNotOptimize(s);
  }
  st.SetComplexityN(st.range(0));
}

// The formula itself nests one connective per conjunct; on one line its text is linear.
void BM_PrintFormulaConjunctionChainOneLine(benchmark::State& st) {
  const LNFormula f = parse(conjunctionText(static_cast<int>(st.range(0))));
  for (auto _ : st) {
    std::string s = utils::renderOneLine(prettyLNFormula(f));
    benchmark::DoNotOptimize(s);
  }
  st.SetComplexityN(st.range(0));
}

void BM_PrintProductChain(benchmark::State& st) {
  const LNFormula f = parse(productText(static_cast<int>(st.range(0))));
  const LNGuarded g = guarded(f);
  for (auto _ : st) {
    std::string a = utils::render(prettyLNFormula(f));
    std::string b = utils::render(prettyGuarded(g));
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  st.SetComplexityN(st.range(0));
}

// The page layout of a printed connective chain without its parentheses, so that its text stays
// linear: n levels of sep, each holding the previous level beside its connective.
void BM_RenderNestedSepChainPage(benchmark::State& st) {
  utils::Doc d = utils::text("x");
  for (int i = 1; i < st.range(0); ++i)
    d = utils::sep({utils::besideSp(d, utils::operator_("∧")),
                    utils::text("(x = 'c" + std::to_string(i) + "')")});
  for (auto _ : st) {
    std::string s = utils::render(d);
    benchmark::DoNotOptimize(s);
  }
  st.SetComplexityN(st.range(0));
}

#define CHAIN_SIZES \
  ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)

BENCHMARK(BM_ParseConjunctionChain) CHAIN_SIZES;
BENCHMARK(BM_ParseProductChain) CHAIN_SIZES;
BENCHMARK(BM_GuardedConvertConjunctionChain) CHAIN_SIZES;
BENCHMARK(BM_PrintGuardedConjunctionChain) CHAIN_SIZES;
BENCHMARK(BM_GuardedConjunctionChainDocument) CHAIN_SIZES;
BENCHMARK(BM_RenderGuardedConjunctionChain) CHAIN_SIZES;
BENCHMARK(BM_PrintFormulaConjunctionChainOneLine) CHAIN_SIZES;
BENCHMARK(BM_PrintProductChain) CHAIN_SIZES;
BENCHMARK(BM_RenderNestedSepChainPage) CHAIN_SIZES;

}  // namespace

}  // namespace bench_chains

BENCHMARK_MAIN();
