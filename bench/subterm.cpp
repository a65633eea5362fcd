// One simplification pass of a subterm store with 50 constraints: new negatives split fully,
// positives split one step, negatives met with positives, the cycle test and the
// natural-number solver, as the solver runs it on every pass.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Tools/SubtermStore.hpp"

namespace bench_subterm {

namespace {

using diduro::SubtermPair;
using diduro::SubtermStore;
using term::LNTerm;

LNTerm v(const std::string& n, int i, term::LSort s = term::LSortMsg) {
  return term::varTerm(term::LVar(n, s, i));
}
LNTerm f(const std::string& name, std::vector<LNTerm> args) {
  term::NoEq sym{name, static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(sym, std::move(args));
}

// 20 new negatives against nested pairs, 20 pending positives (messages and natural numbers) and
// 10 solved ones sharing larger terms with the negatives.
SubtermStore store50() {
  SubtermStore s;
  for (int i = 0; i < 20; ++i)
    s._negSubterms.insert({v("k", i), f("senc", {f("pair", {v("a", i), v("b", i)}), v("m", i)})});
  for (int i = 0; i < 10; ++i) s._posSubterms.insert({v("s", i), f("h", {v("t", i), v("u", i)})});
  for (int i = 0; i < 10; ++i) {
    const LNTerm x = v("n", i, term::LSortNat), y = v("n", i + 1, term::LSortNat);
    s._posSubterms.insert({x, term::fAppAC(term::NatPlus, {y, term::fAppNatOne<LNTerm>()})});
  }
  for (int i = 0; i < 10; ++i)
    s._solvedSubterms.insert(
        {v("r", i), f("senc", {f("pair", {v("a", i), v("b", i)}), v("m", i)})});
  return s;
}

void BM_SimpSubtermStore50(benchmark::State& state) {
  const SubtermStore s = store50();
  const term::FunSig reducible{term::FunSym(term::NoEq{"sdec", 2, term::Public, term::Destructor})};
  for (auto _ : state) {
    utils::FreshState supply(1000);
    auto r = diduro::simpSubtermStore(supply, reducible, s);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SimpSubtermStore50);

// The second pass over the result: only positives and the global checks remain.
void BM_SimpSubtermStore50SecondPass(benchmark::State& state) {
  const term::FunSig reducible;
  utils::FreshState first(1000);
  const SubtermStore s = diduro::simpSubtermStore(first, reducible, store50()).store;
  for (auto _ : state) {
    utils::FreshState supply(2000);
    auto r = diduro::simpSubtermStore(supply, reducible, s);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SimpSubtermStore50SecondPass);

}  // namespace

}  // namespace bench_subterm

BENCHMARK_MAIN();
