// Fact comparison and the knowledge view: the questions the solver asks of facts most often
// (ordered sets of premises and conclusions, and kFactView at every goal and edge).
#include "Diduro/Model/Fact.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace bench_fact {

namespace {

using diduro::LNFact;
using term::LNTerm;

LNTerm v(const std::string& n, int i) {
  return term::varTerm(term::LVar(n, term::LSortMsg, i));
}
LNTerm h(std::vector<LNTerm> args) {
  term::NoEq f{"h", static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(f, std::move(args));
}

// A protocol fact with `n` terms, each a small application; `last` varies the last term.
LNFact stateFact(const std::string& name, int n, int last) {
  std::vector<LNTerm> ts;
  for (int i = 0; i < n; ++i) ts.push_back(h({v("x", i), v("y", i == n - 1 ? last : i)}));
  return diduro::protoFact(diduro::Linear, name, ts);
}

void BM_CompareEqualFacts(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  LNFact a = stateFact("St_R1", n, 0);
  LNFact b = diduro::annotateFact({diduro::SolveFirst}, a);
  for (auto _ : st) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_CompareEqualFacts)->Arg(1)->Arg(4)->Arg(16);

void BM_OrderFactsDifferingInLastTerm(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  LNFact a = stateFact("St_R1", n, 0);
  LNFact b = stateFact("St_R1", n, 1);
  for (auto _ : st) benchmark::DoNotOptimize(a < b);
}
BENCHMARK(BM_OrderFactsDifferingInLastTerm)->Arg(1)->Arg(4)->Arg(16);

void BM_OrderFactsDifferingInName(benchmark::State& st) {
  LNFact a = stateFact("St_Responder_1", 4, 0);
  LNFact b = stateFact("St_Responder_2", 4, 0);
  for (auto _ : st) benchmark::DoNotOptimize(a < b);
}
BENCHMARK(BM_OrderFactsDifferingInName);

void BM_OrderBuiltinFacts(benchmark::State& st) {
  LNFact a = diduro::kuFact(h({v("x", 0), v("y", 0)}));
  LNFact b = diduro::kuFact(h({v("x", 0), v("y", 1)}));
  for (auto _ : st) benchmark::DoNotOptimize(a < b);
}
BENCHMARK(BM_OrderBuiltinFacts);

// Building and querying an ordered set of facts, as the system's rule and node sets do.
void BM_FactSetInsertFind(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  std::vector<LNFact> facts;
  std::mt19937 rng(7);
  for (int i = 0; i < n; ++i) {
    switch (rng() % 3) {
      case 0:
        facts.push_back(stateFact("St_" + std::to_string(rng() % 5), 3, i));
        break;
      case 1:
        facts.push_back(diduro::kuFact(h({v("m", i)})));
        break;
      default:
        facts.push_back(diduro::kdFact(v("k", i)));
        break;
    }
  }
  for (auto _ : st) {
    std::set<LNFact> s(facts.begin(), facts.end());
    std::size_t found = 0;
    for (const auto& f : facts) found += s.count(f);
    benchmark::DoNotOptimize(found);
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_FactSetInsertFind)->Arg(64)->Arg(1024);

void BM_KFactViewKU(benchmark::State& st) {
  LNFact f = diduro::kuFact(h({v("x", 0), v("y", 0)}));
  for (auto _ : st) {
    auto r = diduro::kFactView(f);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_KFactViewKU);

void BM_KFactViewOther(benchmark::State& st) {
  LNFact f = stateFact("St_R1", 3, 0);
  for (auto _ : st) {
    auto r = diduro::kFactView(f);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_KFactViewOther);

// The view over a mixed list, as a pass over a rule's premises does.
void BM_KFactViewMixed(benchmark::State& st) {
  std::vector<LNFact> facts;
  for (int i = 0; i < 64; ++i) {
    if (i % 3 == 0)
      facts.push_back(diduro::kuFact(v("m", i)));
    else if (i % 3 == 1)
      facts.push_back(diduro::kdFact(h({v("m", i)})));
    else
      facts.push_back(stateFact("St", 2, i));
  }
  for (auto _ : st) {
    std::size_t up = 0;
    for (const auto& f : facts)
      if (auto r = diduro::kFactView(f); r && r->first == diduro::UpK) ++up;
    benchmark::DoNotOptimize(up);
  }
  st.SetItemsProcessed(st.iterations() * 64);
}
BENCHMARK(BM_KFactViewMixed);

}  // namespace

}  // namespace bench_fact

BENCHMARK_MAIN();
