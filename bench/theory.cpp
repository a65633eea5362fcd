// Building a theory as the file reader does: 5,000 rules and 2,000 lemmas added one by one through
// the adders with the theory moved in, then its lemmas listed. The aim is under 200 ms for the
// whole theory, and no copy of the item list per addition.
//
// The cost per item is not the same at every size, nor meant to be: an adder refuses a name that
// an item of the theory already bears, and the theory is a plain list of items, so each addition
// reads the items before it and the whole build grows with the square of the items. Measured on
// the shared machine: 0.96 to 1.3 ms for 700 items, 75 to 82 ms for 7,000 (about 8 times the cost
// per item), of which a profile puts 86 % in the two name checks (`lookupOpenProtoRule`,
// `lookupLemma` and the name comparisons under them); `NameCheck` times one check over the large
// theory (6.7 ns an item for a rule's name, 1.9 ns for a lemma's). What stays the same per item is
// the append itself.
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
  state.counters["per_item"] = benchmark::Counter(
      static_cast<double>(rules + lemmas),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BuildTheory)->Args({500, 200})->Args({5000, 2000})->Unit(benchmark::kMillisecond);

// The name check of one more rule (0) or lemma (1) over the large theory: a read of every item.
void NameCheck(benchmark::State& state) {
  OpenDiduro thy = defaultOpenDiduro(false);
  for (int i = 0; i < 5000; ++i) thy = *addOpenProtoRule(rule(i), std::move(thy));
  for (int i = 0; i < 2000; ++i) thy = *addLemma(lemma(i), std::move(thy));
  const double items = static_cast<double>(thy._thyItems.size());
  const bool ofRule = state.range(0) == 0;
  state.SetLabel(ofRule ? "rule" : "lemma");
  for (auto _ : state) {
    if (ofRule)
      benchmark::DoNotOptimize(lookupOpenProtoRule(ProtoRuleName{StandRule{"R9999"}}, thy));
    else
      benchmark::DoNotOptimize(lookupLemma("L9999", thy));
  }
  state.counters["per_item"] = benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(NameCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_theory

BENCHMARK_MAIN();
