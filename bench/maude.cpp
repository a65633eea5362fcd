// The cost of asking Maude: a round trip for small unification problems, the native free-theory
// unifier on the same problems, and the memo's hit rate on a workload that repeats itself.
#include <benchmark/benchmark.h>

#include <random>

#include "term/MaudeSig.hpp"
#include "term/Unify.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "term/maude/Queries.hpp"

namespace bench_maude {

namespace {

using namespace term;

const NoEq kH{"h", 1, Public, Constructor};
const NoEq kSenc{"senc", 2, Public, Constructor};

MaudeSig freeSig() {
  return mappend(pairMaudeSig(), mappend(hashMaudeSig(), symEncMaudeSig()));
}

LNTerm randomTerm(std::mt19937& rng, int depth) {
  std::uniform_int_distribution<int> pick(0, depth > 0 ? 5 : 2);
  switch (pick(rng)) {
    case 0:
      return varTerm(LVar("x", LSortMsg, std::uniform_int_distribution<int>(0, 3)(rng)));
    case 1:
      return pubTerm(std::string(1, static_cast<char>('a' + rng() % 3)));
    case 2:
      return freshTerm("k");
    case 3:
      return fAppNoEq<LNTerm>(kH, {randomTerm(rng, depth - 1)});
    case 4:
      return fAppPair(randomTerm(rng, depth - 1), randomTerm(rng, depth - 1));
    default:
      return fAppNoEq<LNTerm>(kSenc, {randomTerm(rng, depth - 1), randomTerm(rng, depth - 1)});
  }
}

// The same term with some subterms replaced by variables, so that most pairs unify.
LNTerm generalise(std::mt19937& rng, const LNTerm& t) {
  if (rng() % 4 == 0) return varTerm(LVar("y", LSortMsg, static_cast<int>(rng() % 4)));
  if (t.isLit()) return t;
  std::vector<LNTerm> args;
  for (const auto& a : t.args()) args.push_back(generalise(rng, a));
  return LNTerm::fApp(t.sym(), std::move(args));
}

// Small free problems whose sides are applications (so that none is decided without Maude).
std::vector<std::pair<LNTerm, LNTerm>> problems(std::size_t n) {
  std::mt19937 rng(7);
  std::vector<std::pair<LNTerm, LNTerm>> out;
  while (out.size() < n) {
    LNTerm t = randomTerm(rng, 3);
    if (t.isLit() || !t.hasVars()) continue;
    out.emplace_back(t, generalise(rng, t));
  }
  return out;
}

void BM_FreeUnifyNative(benchmark::State& state) {
  auto ps = problems(256);
  std::size_t i = 0, unifiable = 0;
  for (auto _ : state) {
    const auto& [l, r] = ps[i++ % ps.size()];
    auto us = unifyLNTermFactored({{l, r}}, nullptr);
    unifiable += us.fresh.size();
    benchmark::DoNotOptimize(us);
  }
  state.counters["unifiable"] =
      static_cast<double>(unifiable) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FreeUnifyNative);

// The same problems through Maude, memo off: encoding, one round trip, reading and decoding.
void BM_FreeUnifyMaude(benchmark::State& state) {
  maude::MaudeProcess p("maude", moduleDesc(freeSig()), false);
  auto ps = problems(256);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& pr = ps[i++ % ps.size()];
    auto us =
        maude::detail::unify<Name>(p, maude::Limits{}, maude::NameSortOf{}, {pr}, false, false);
    benchmark::DoNotOptimize(us);
  }
}
BENCHMARK(BM_FreeUnifyMaude)->Unit(benchmark::kMicrosecond);

// An AC problem of the Diffie-Hellman theory through the handle, memo off.
void BM_AcUnifyMaude(benchmark::State& state) {
  maude::MaudeProcess p("maude", moduleDesc(mappend(pairMaudeSig(), dhMaudeSig())), false);
  LNTerm g = pubTerm("g"), x = varTerm(LVar("x", LSortMsg, 0)), y = varTerm(LVar("y", LSortMsg, 1));
  LNTerm z = varTerm(LVar("z", LSortMsg, 2));
  maude::TermPairs<Name> pr{{fAppExp(g, x), fAppExp(g, fAppAC(Mult, std::vector<LNTerm>{y, z}))}};
  for (auto _ : state) benchmark::DoNotOptimize(maude::unifyModuloAxioms(p, maude::Limits{}, pr));
}
BENCHMARK(BM_AcUnifyMaude)->Unit(benchmark::kMicrosecond);

// A workload of 100 distinct problems asked ten times each in shuffled order, as proof search
// asks the same unification and normal-form questions again and again.
void BM_MemoRepeatedWorkload(benchmark::State& state) {
  auto ps = problems(100);
  std::vector<std::size_t> order;
  for (std::size_t r = 0; r < 10; ++r)
    for (std::size_t i = 0; i < ps.size(); ++i) order.push_back(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  double rate = 0;
  for (auto _ : state) {
    maude::MaudeProcess p("maude", moduleDesc(freeSig()));
    for (std::size_t i : order) {
      auto us = maude::detail::unify<Name>(p, maude::Limits{}, maude::NameSortOf{}, {ps[i]}, false,
                                           false);
      benchmark::DoNotOptimize(us);
    }
    auto s = p.stats();
    rate = static_cast<double>(s.hits) / static_cast<double>(s.hits + s.misses);
  }
  state.counters["hit_rate"] = rate;
  state.counters["queries"] = static_cast<double>(order.size());
}
BENCHMARK(BM_MemoRepeatedWorkload)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

}  // namespace bench_maude

BENCHMARK_MAIN();
