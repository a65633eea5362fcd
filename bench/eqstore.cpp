// Equation store throughput: adding many free-theory equations one after the other (independent
// ones and chains in both directions, each store printed once at the end), and simplifying a
// store of many disjunctions to its fixed point.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Tools/EquationStore.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Doc.hpp"

namespace bench_eqstore {

namespace {

using namespace diduro;
using term::LNSubstVFresh;
using term::LNTerm;
using term::LVar;

const term::MaudeHandle& freeMaude() {
  static const term::MaudeHandle h = term::startMaude("maude", term::pairMaudeSig());
  return h;
}

LNTerm hash(const LNTerm& a) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {a});
}
LNTerm var(const char* n, std::int64_t i) {
  return term::varTerm(LVar(n, term::LSortMsg, i));
}

// Each equation binds a new variable to a term over another new one: the free substitution
// grows by one binding per equation and every composition walks all of it.
void BM_AddFreeEquations(benchmark::State& state) {
  const auto n = state.range(0);
  const auto& h = freeMaude();
  std::vector<term::Equal<LNTerm>> eqs;
  for (std::int64_t i = 0; i < n; ++i)
    eqs.push_back({var("x", i), hash(term::fAppPair(var("y", n + i), term::pubTerm("a")))});
  for (auto _ : state) {
    EqStore s = emptyEqStore();
    for (const auto& e : eqs) s = addEqs(h, {e}, s).first;
    benchmark::DoNotOptimize(utils::render(prettyEqStore(s)).size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddFreeEquations)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Printing alone, the store of `BM_AddFreeEquations` built once (its idempotent form too): the
// text is linear in the number of bindings, so this should be as well.
void BM_PrintFreeStore(benchmark::State& state) {
  const auto n = state.range(0);
  const auto& h = freeMaude();
  EqStore s = emptyEqStore();
  for (std::int64_t i = 0; i < n; ++i)
    s = addEqs(h, {{var("x", i), hash(term::fAppPair(var("y", n + i), term::pubTerm("a")))}}, s)
            .first;
  (void)s._eqsSubst();
  for (auto _ : state) benchmark::DoNotOptimize(utils::render(prettyEqStore(s)).size());
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PrintFreeStore)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Chains, one equation at a time: 0 gives x_i = h(x_{i+1}) (each new binding lies under every
// earlier image), 1 gives x_{i+1} = h(x_i) (each new image holds the earlier ones), 2 gives
// x_i = x_{i+1}. With `print` the resolved store is printed once at the end; for the first two
// shapes that text grows with the square of n (x_0 = h(h(...(x_n)))), its document does not: the
// images share their subterms.
void BM_AddChain(benchmark::State& state) {
  const auto n = state.range(0), shape = state.range(1), print = state.range(2);
  const auto& h = freeMaude();
  std::vector<term::Equal<LNTerm>> eqs;
  for (std::int64_t i = 0; i < n; ++i) {
    const LNTerm a = var("x", i), b = var("x", i + 1);
    eqs.push_back(shape == 0   ? term::Equal<LNTerm>{a, hash(b)}
                  : shape == 1 ? term::Equal<LNTerm>{b, hash(a)}
                               : term::Equal<LNTerm>{a, b});
  }
  for (auto _ : state) {
    EqStore s = emptyEqStore();
    for (const auto& e : eqs) s = addEqs(h, {e}, s).first;
    if (print) {
      benchmark::DoNotOptimize(utils::render(prettyEqStore(s)).size());
    } else {
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddChain)
    ->ArgNames({"n", "shape", "print"})
    ->Args({1000, 0, 0})
    ->Args({1000, 0, 1})
    ->Args({10000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({1000, 1, 1})
    ->Args({10000, 1, 0})
    ->Args({1000, 2, 1})
    ->Args({10000, 2, 1})
    ->Unit(benchmark::kMillisecond);

// Disjunction i binds v.i to f(c_j, r) in alternative j: every pass factors one shared f out of
// one disjunction, drops the renamings left behind, and solves every alternative again.
void BM_SimpDisjunctions(benchmark::State& state) {
  const auto disjs = state.range(0), alts = state.range(1);
  const auto& h = freeMaude();
  const term::NoEq f{"f", 2, term::Public, term::Constructor};
  EqStore s0 = emptyEqStore();
  for (std::int64_t i = 0; i < disjs; ++i) {
    EqAlternatives as;
    for (std::int64_t j = 0; j < alts; ++j) {
      LNSubstVFresh x;
      x.svMap.emplace(
          LVar("v", term::LSortMsg, i),
          term::fAppNoEq<LNTerm>(f, {term::pubTerm("c" + std::to_string(j)), var("r", 500)}));
      as.insert(std::move(x));
    }
    s0 = addDisj(s0, std::move(as)).first;
  }
  const EqContradictionTest never = [](const term::LNSubst&, const LNSubstVFresh&) {
    return false;
  };
  for (auto _ : state) {
    utils::FreshState st(1000);
    EqStore s = simp(h, never, s0, st);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SimpDisjunctions)->Args({20, 5})->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_eqstore

BENCHMARK_MAIN();
