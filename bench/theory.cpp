// Building a theory as the file reader does: 5,000 rules and 2,000 lemmas added one by one through
// the adders with the theory moved in, then its lemmas listed. Each append must cost the same
// whatever the number of items (no copy of the item list per addition); the aim is under 200 ms
// for the whole theory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"

namespace bench_theory {

namespace {

using namespace diduro;

LNFact fact(const std::string& name) {
  return LNFact{ProtoFact{Linear, name, 0}, {}, {}};
}

OpenProtoRule rule(int i) {
  ProtoRuleE e{
      ProtoRuleEInfo{StandRule{"R" + std::to_string(i)}, {}, {}}, {fact("A")}, {fact("B")}, {}, {}};
  return OpenProtoRule{std::move(e), {}};
}

ProtoLemma<LNFormula, ProofSkeleton> lemma(int i) {
  return unprovenLemma("L" + std::to_string(i), {}, AllTraces, LNFormula::tf(true));
}

void BuildTheory(benchmark::State& state) {
  const int rules = static_cast<int>(state.range(0));
  const int lemmas = static_cast<int>(state.range(1));
  std::vector<OpenProtoRule> rs;
  for (int i = 0; i < rules; ++i) rs.push_back(rule(i));
  std::vector<ProtoLemma<LNFormula, ProofSkeleton>> ls;
  for (int i = 0; i < lemmas; ++i) ls.push_back(lemma(i));
  for (auto _ : state) {
    OpenDiduro thy = defaultOpenDiduro(false);
    for (const auto& r : rs) thy = *addOpenProtoRule(r, std::move(thy));
    for (const auto& l : ls) thy = *addLemma(l, std::move(thy));
    auto listed = diduroLemmas(thy);
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BuildTheory)->Args({500, 200})->Args({5000, 2000})->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_theory

BENCHMARK_MAIN();
