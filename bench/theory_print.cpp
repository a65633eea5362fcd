// Printing a large open theory to text: 2,000 rules, 200 restrictions and 500 lemmas with proofs of
// about 50 steps (and the same at half size, to see the cost grow linearly with the items). The
// parallel text renders the item documents in parallel; the aim is at least 1.6 times faster on
// two threads than on one. `Render` is the sequential rendering of the whole document.
#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <string>
#include <vector>

#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "term/Term.hpp"
#include "utils/Parsec.hpp"

namespace bench_theory_print {

namespace theory_print_bench {

using namespace diduro;

LNFormula formula(const std::string& text) {
  auto o =
      utils::parsec::runOutcome(reader::plainFormula(), reader::mkStateSig(term::pairMaudeSig()),
                                utils::parsec::Input("bench", text));
  return *o.value;
}

term::LNTerm msg(const std::string& name) {
  return term::varTerm(term::LVar(name, term::LSortMsg, 0));
}

LNFact fact(const std::string& name, std::vector<term::LNTerm> ts) {
  const auto n = static_cast<std::int64_t>(ts.size());
  return LNFact{ProtoFact{Linear, name, n}, {}, std::move(ts)};
}

OpenProtoRule rule(int i) {
  const std::string s = std::to_string(i);
  ProtoRuleE e{ProtoRuleEInfo{StandRule{"Rule_" + s}, {}, {}},
               {fact("St_" + s, {msg("x"), msg("y")}), fact("In", {msg("m")})},
               {fact("St_" + s + "_next", {msg("x"), msg("m")}), fact("Out", {msg("y")})},
               {fact("Step", {msg("x"), msg("m")})},
               {}};
  return OpenProtoRule{std::move(e), {}};
}

// Induction with two cases, each a chain of simplification steps ending in a contradiction.
ProofSkeleton proof(int steps) {
  const auto chain = [](int n) {
    typename ProofSkeleton::Children none;
    ProofSkeleton t(ProofStep<NoInfo>{Finished{Contradictory{}}, {}}, none);
    for (int i = 0; i < n; ++i) {
      typename ProofSkeleton::Children cs;
      cs.insert_or_assign("", t);
      t = ProofSkeleton(ProofStep<NoInfo>{Simplify{}, {}}, cs);
    }
    return t;
  };
  typename ProofSkeleton::Children cs;
  cs.insert_or_assign("empty_trace", chain(steps / 2 - 1));
  cs.insert_or_assign("non_empty_trace", chain(steps / 2 - 1));
  return ProofSkeleton(ProofStep<NoInfo>{Induction{}, {}}, cs);
}

OpenDiduro theory(int rules, int restrictions, int lemmas) {
  OpenDiduro thy = defaultOpenDiduro(false);
  thy._thyName = "Bench";
  // Every item its own formula and proof, as read from a file: no item shares its values with
  // another beyond what the term layer shares.
  for (int i = 0; i < rules; ++i) thy = *addOpenProtoRule(rule(i), std::move(thy));
  for (int i = 0; i < restrictions; ++i) {
    const std::string s = std::to_string(i);
    thy = *addRestriction(Restriction{"restr_" + s,
                                      formula("All x #i #j. Step_" + s + "(x, x) @ #i & Step_" + s +
                                              "(x, x) @ #j ==> #i = #j"),
                                      std::nullopt},
                          std::move(thy));
  }
  for (int i = 0; i < lemmas; ++i) {
    const std::string s = std::to_string(i);
    auto l = unprovenLemma(
        "lemma_" + s, {}, AllTraces,
        formula("All x m #i. Step_" + s + "(x, m) @ #i ==> not (Ex #j. K(m) @ #j & #j < #i)"));
    l._lProof = proof(50);
    thy = *addLemma(std::move(l), std::move(thy));
  }
  return thy;
}

void ParallelText(benchmark::State& state) {
  const OpenDiduro thy = theory(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                static_cast<int>(state.range(2)));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                            static_cast<std::size_t>(state.range(3)));
  for (auto _ : state) {
    std::string text = prettyOpenDiduroText(thy);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(ParallelText)
    ->ArgNames({"rules", "restrictions", "lemmas", "threads"})
    ->Args({1000, 100, 250, 1})
    ->Args({2000, 200, 500, 1})
    ->Args({2000, 200, 500, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two halves of the parallel text: building the section documents, and rendering them.
void Sections(benchmark::State& state) {
  const OpenDiduro thy = theory(2000, 200, 500);
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                            static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto sections = openDiduroSections(thy);
    benchmark::DoNotOptimize(sections);
  }
}
BENCHMARK(Sections)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void RenderSections(benchmark::State& state) {
  const auto sections = openDiduroSections(theory(2000, 200, 500));
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                            static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = renderSections(sections);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(RenderSections)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void Render(benchmark::State& state) {
  const OpenDiduro thy = theory(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                static_cast<int>(state.range(2)));
  for (auto _ : state) {
    std::string text = utils::render(prettyOpenDiduro(thy));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(Render)
    ->ArgNames({"rules", "restrictions", "lemmas"})
    ->Args({2000, 200, 500})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace theory_print_bench

}  // namespace bench_theory_print

BENCHMARK_MAIN();
