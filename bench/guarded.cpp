// The solver's guarded-formula hot paths: building conjunctions, replacing bound indices and
// opening binders, on formulas of 10 to 1,000 atoms; and the steps a lemma of a long chain goes
// through (read, converted to the guarded form, printed), on chains of 1,000 to 100,000 operands,
// each of which must stay linear.
#include "Diduro/Guarded/Guarded.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "term/MaudeSig.hpp"
#include "utils/Doc.hpp"
#include "utils/Fresh.hpp"

namespace bench_guarded {

namespace {

using namespace diduro;
using G = LNGuarded;
using T = term::BLTerm;
using L = G::Lit;

T freeT(const std::string& n, int i) {
  return T::lit(L::var(G::BV(term::Free<term::LVar>{term::LVar(n, term::LSortMsg, i)})));
}
T boundT(int i) {
  return T::lit(L::var(G::BV(term::Bound{i})));
}
T app(T a, T b) {
  return term::fAppNoEq(term::NoEq{"f", 2, term::Public, term::Constructor}, std::vector<T>{a, b});
}

// n distinct atoms over two bound indices and free variables.
std::vector<G> atoms(int n) {
  std::vector<G> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i)
    out.push_back(
        G::gAto(EqE<T>{app(boundT(i % 2), freeT("v", i)), app(freeT("w", i), boundT(1))}));
  return out;
}

// ∀ x y. A(x, y)@#i ⇒ the conjunction of the atoms.
G quantified(int n) {
  Action<T> guard{freeT("i", 0), protoFact(Linear, "A", std::vector<T>{boundT(1), boundT(0)})};
  return G::gGuarded(Quantifier::All, {Hint("x", term::LSortMsg), Hint("y", term::LSortMsg)},
                     {guard}, G::gConj(atoms(n)));
}

void BM_gconj(benchmark::State& state) {
  auto xs = atoms(static_cast<int>(state.range(0)));
  // Half of them nested one level, as conjunctions built from parts are.
  std::vector<G> in{G::gConj({xs.begin(), xs.begin() + xs.size() / 2})};
  in.insert(in.end(), xs.begin() + xs.size() / 2, xs.end());
  for (auto _ : state) benchmark::DoNotOptimize(gconj(in));
  state.SetComplexityN(state.range(0));
}

void BM_substBound(benchmark::State& state) {
  G body = G::gConj(atoms(static_cast<int>(state.range(0))));
  IndexList s{{0, term::LVar("x", term::LSortMsg, 7)}, {1, term::LVar("y", term::LSortMsg, 7)}};
  for (auto _ : state) benchmark::DoNotOptimize(substBound(s, body));
  state.SetComplexityN(state.range(0));
}

void BM_openGuarded(benchmark::State& state) {
  G f = quantified(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    utils::PreciseFreshState supply;
    benchmark::DoNotOptimize(openGuarded(supply, f));
  }
  state.SetComplexityN(state.range(0));
}

// "Ex x #i. K(x) @ #i & x = 'c0' & ... & x = 'c<n-1>'", as a user may write a long lemma.
std::string conjunctionChain(int n) {
  std::string s = "Ex x #i. K(x) @ #i";
  for (int i = 0; i < n; ++i) s += " & x = 'c" + std::to_string(i) + "'";
  return s;
}

LNFormula readChain(const std::string& text) {
  namespace tp = diduro::reader;
  namespace ps = utils::parsec;
  const term::MaudeSig sig = term::mappend(term::pairMaudeSig(), term::dhMaudeSig());
  auto parsed =
      tp::parseStringWState(tp::mkStateSig(sig), "<chain>",
                            ps::skipAfter(tp::plainFormula(), ps::eof<tp::ParserState>()), text);
  return std::get<1>(parsed);
}

LNGuarded guardedChain(const LNFormula& f) {
  return std::get<1>(formulaToGuarded(f));
}

void BM_ChainRead(benchmark::State& state) {
  const std::string text = conjunctionChain(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(readChain(text));
  state.SetComplexityN(state.range(0));
}

void BM_ChainConvert(benchmark::State& state) {
  const LNFormula f = readChain(conjunctionChain(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(formulaToGuarded(f));
  state.SetComplexityN(state.range(0));
}

void BM_ChainNegateAndPrintGuarded(benchmark::State& state) {
  const LNGuarded g = guardedChain(readChain(conjunctionChain(static_cast<int>(state.range(0)))));
  for (auto _ : state) benchmark::DoNotOptimize(utils::render(prettyGuarded(gnot(g))));
  state.SetComplexityN(state.range(0));
}

void BM_ChainPrintFormula(benchmark::State& state) {
  const LNFormula f = readChain(conjunctionChain(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(utils::renderOneLine(prettyLNFormula(f)));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_gconj)->RangeMultiplier(10)->Range(10, 1000)->Complexity();
BENCHMARK(BM_substBound)->RangeMultiplier(10)->Range(10, 1000)->Complexity();
BENCHMARK(BM_openGuarded)->RangeMultiplier(10)->Range(10, 1000)->Complexity();
BENCHMARK(BM_ChainRead)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ChainConvert)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ChainNegateAndPrintGuarded)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ChainPrintFormula)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

}  // namespace bench_guarded

BENCHMARK_MAIN();
