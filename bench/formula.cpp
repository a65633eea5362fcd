// Cost of the formula walks: binding a variable (an atom map with rebuilt terms), simplification,
// negation normal form and printing, over lemma-sized formulas and deep ones. The time per node
// must stay flat as formulas grow.
#include "Diduro/Model/Formula.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Model/FormulaNormal.hpp"
#include "Diduro/Model/FormulaText.hpp"

namespace bench_formula {

namespace {

using namespace diduro;
using term::BLTerm;
using term::LVar;
using F = LNFormula;

BLTerm fv(const LVar& v) {
  return BLTerm::lit(F::Lit::var(F::BV(term::Free<LVar>{v})));
}

// A conjunction of `n` implications Act(x, <k_i, y>) @ i ⇒ i < j, under ∀ x y.
F lemma(int n) {
  LVar x("x", term::LSortMsg, 0), y("y", term::LSortMsg, 0);
  std::vector<F> parts;
  for (int k = 0; k < n; ++k) {
    LVar i("i", term::LSortNode, k), j("j", term::LSortNode, k), kv("k", term::LSortMsg, k);
    F act = F::ato(Action<BLTerm>{
        fv(i), protoFact(Linear, "Act", std::vector{fv(x), term::fAppPair(fv(kv), fv(y))})});
    parts.push_back(fImp(act, F::ato(Less<BLTerm>{fv(i), fv(j)})));
  }
  F f = parts.back();
  for (int k = n - 2; k >= 0; --k) f = fAnd(parts[k], f);
  return forAll(hint(x), x, forAll(hint(y), y, f));
}

void BM_Quantify(benchmark::State& st) {
  F f = lemma(static_cast<int>(st.range(0)));
  LVar k0("k", term::LSortMsg, 0);
  for (auto _ : st) benchmark::DoNotOptimize(quantify(k0, f));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_Quantify)->Arg(8)->Arg(64)->Arg(1024);

void BM_NnfSimplify(benchmark::State& st) {
  F f = lemma(static_cast<int>(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(simplifyFormula(nnf(f)));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_NnfSimplify)->Arg(8)->Arg(64)->Arg(1024);

void BM_PrintOneLine(benchmark::State& st) {
  F f = lemma(static_cast<int>(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(utils::renderOneLine(prettyLNFormula(f)));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_PrintOneLine)->Arg(8)->Arg(64);

// The document alone, without laying it out.
void BM_PrintDocument(benchmark::State& st) {
  F f = lemma(static_cast<int>(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(prettyLNFormula(f));
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_PrintDocument)->Arg(8)->Arg(64)->Arg(1024);

}  // namespace

}  // namespace bench_formula

BENCHMARK_MAIN();
