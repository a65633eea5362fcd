// Term shapes that once cost far more than their size: the normal-form test on a term shared
// within itself and on a long chain, a chain of equations solved in one call rather than one by
// one, and left-nested pairs printed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Tools/EquationStore.hpp"
#include "term/MaudeSig.hpp"
#include "term/Pretty.hpp"
#include "term/Unify.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Doc.hpp"

namespace bench_shapes {

namespace {

using term::LNTerm;
using term::LVar;

const term::NoEq kF{"f", 2, term::Public, term::Constructor};
const term::NoEq kH{"h", 1, term::Public, term::Constructor};

// Pairing's projections are reducible: a term of pairs and f alone is normal without Maude.
const term::MaudeHandle& pairMaude() {
  static const term::MaudeHandle h = term::startMaude("maude", term::pairMaudeSig());
  return h;
}

LNTerm var(std::int64_t i) {
  return term::varTerm(LVar("x", term::LSortMsg, i));
}
LNTerm hash(const LNTerm& a) {
  return term::fAppNoEq<LNTerm>(kH, {a});
}

// s_0 = x, s_d = f(s_{d-1}, s_{d-1}): d + 1 nodes, a tree of 2^(d+1) - 1.
void BM_NormalFormShared(benchmark::State& state) {
  LNTerm t = var(0);
  for (std::int64_t d = 0; d < state.range(0); ++d) t = term::fAppNoEq<LNTerm>(kF, {t, t});
  const auto& h = pairMaude();
  for (auto _ : state) benchmark::DoNotOptimize(term::nf_(t, h));
}
BENCHMARK(BM_NormalFormShared)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

// h(h(...h(x)...)), n deep.
void BM_NormalFormChain(benchmark::State& state) {
  LNTerm t = var(0);
  for (std::int64_t d = 0; d < state.range(0); ++d) t = hash(t);
  const auto& h = pairMaude();
  for (auto _ : state) benchmark::DoNotOptimize(term::norm_(t, h));
}
BENCHMARK(BM_NormalFormChain)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// x_i = h(x_{i+1}) ("down": each binding lies under every earlier image) or x_{i+1} = h(x_i)
// ("up"), n of them.
std::vector<term::Equal<LNTerm>> chain(std::int64_t n, bool down) {
  std::vector<term::Equal<LNTerm>> eqs;
  for (std::int64_t i = 0; i < n; ++i)
    eqs.push_back(down ? term::Equal<LNTerm>{var(i), hash(var(i + 1))}
                       : term::Equal<LNTerm>{var(i + 1), hash(var(i))});
  return eqs;
}

// The whole chain in one unification problem.
void BM_UnifyChainBatch(benchmark::State& state) {
  const auto eqs = chain(state.range(0), state.range(1) == 0);
  for (auto _ : state) benchmark::DoNotOptimize(term::unifyLNTermFactored(eqs, &pairMaude()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnifyChainBatch)
    ->ArgNames({"n", "up"})
    ->Args({4000, 0})
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond);

// The whole chain added to the equation store at once, against one equation at a time.
void BM_AddChainBatch(benchmark::State& state) {
  const auto eqs = chain(state.range(0), state.range(1) == 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(diduro::addEqs(pairMaude(), eqs, diduro::emptyEqStore()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddChainBatch)
    ->ArgNames({"n", "up"})
    ->Args({4000, 0})
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_AddChainOneByOne(benchmark::State& state) {
  const auto eqs = chain(state.range(0), state.range(1) == 0);
  for (auto _ : state) {
    diduro::EqStore s = diduro::emptyEqStore();
    for (const auto& e : eqs) s = diduro::addEqs(pairMaude(), {e}, s).first;
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddChainOneByOne)
    ->ArgNames({"n", "up"})
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->Unit(benchmark::kMillisecond);

// <<<x_0, x_1>, x_2>, ..., x_n>, its document and its text.
void BM_PrintLeftNestedPairs(benchmark::State& state) {
  LNTerm t = var(0);
  for (std::int64_t i = 1; i <= state.range(0); ++i) t = term::fAppPair(t, var(i));
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = utils::render(term::prettyLNTerm(t)).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrintLeftNestedPairs)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_shapes

BENCHMARK_MAIN();
