// The instance search of universal formulas over a system of 30 nodes with 60 actions, in the free
// theory: a formula whose guard tags occur nowhere must cost almost nothing (target under 50 µs),
// one with two matching action guards under 0.5 ms, and nothing may reach Maude (the counter
// "maude_misses" stays 0; a run that asks Maude fails).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/ImpliedFormulas.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "term/MaudeSig.hpp"

namespace bench_implied {

namespace {

using namespace diduro;
using term::LNTerm;
using term::LVar;

// Built on first use and shared by the Maude handle and the formula reader. It declares h with the
// same arity and attributes as the term that sessions() builds, so h('r1') in a formula can match
// h('r1') in a node.
const term::MaudeSig& sig() {
  static const term::MaudeSig s =
      term::mappend(term::pairMaudeSig(),
                    term::funSymMaudeSig(term::NoEq{"h", 1, term::Public, term::Constructor}));
  return s;
}
// One handle serves every benchmark here, so its miss counter keeps growing from one run to the
// next; run() therefore compares against a baseline.
const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude("maude", sig());
  return h;
}

LNGuarded formula(const char* text) {
  auto r =
      reader::parseStringWState(reader::mkStateSig(sig()), "bench", reader::plainFormula(), text);
  return formulaToGuarded_(std::get<1>(r));
}

// Node vr.k runs Secret(~n.k) and Run(~n.k, h('rj')) with j = k mod 3.
System sessions() {
  System s = emptySystem(SourceKind::RawSource, false);
  for (int k = 0; k < 30; ++k) {
    // The index 100 + k gives each node its own fresh name, so Secret(n) at #i and at #j can only
    // match the same node: 30 instances for the first formula, not 30 * 30.
    const LNTerm n = term::varTerm(LVar("n", term::LSortFresh, 100 + k));
    // The argument cycles through 'r0', 'r1' and 'r2'; 'r1' falls on k = 1, 4, ..., 28, ten nodes
    // in all.
    const LNTerm r = term::fAppNoEq(term::NoEq{"h", 1, term::Public, term::Constructor},
                                    {term::pubTerm("r" + std::to_string(k % 3))});
    ProtoRuleACInstInfo info{StandRule{"Send"}, {}, {}};
    s._sNodes.insert_or_assign(NodeId("vr", term::LSortNode, k),
                               RuleACInst{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{info}},
                                          {freshFact(n)},
                                          {outFact(n)},
                                          {protoFact<LNTerm>(Linear, "Secret", {n}),
                                           protoFact<LNTerm>(Linear, "Run", {n, r})},
                                          {}});
  }
  return s;
}

// The benchmarks pick formulas by position and pair each with a fixed count, so reordering this
// list means changing them too. In order the expected counts are 30, 0, 30, 10 and 0.
const std::vector<LNGuarded>& five() {
  static const std::vector<LNGuarded> fs{
      formula("All n #i #j. Secret(n) @ #i & Secret(n) @ #j ==> #i = #j"),
      formula("All x #i. Reveal(x) @ #i ==> F"),
      formula("All x y #i. Run(x, y) @ #i ==> Ex #j. Secret(x) @ #j & #j < #i"),
      formula("All x #i #j. Run(x, h('r1')) @ #i & Secret(x) @ #j ==> #i = #j"),
      formula("All x #i. Done(x) @ #i & x = 'c' ==> F"),
  };
  return fs;
}

void run(benchmark::State& state, const std::vector<LNGuarded>& fs, std::size_t expected) {
  const System s = sessions();
  // Read after maude() has started the process and before the timed loop, so only queries made by
  // the search count as misses.
  const auto before = maude().process().stats().misses;
  std::size_t n = 0;
  for (auto _ : state) {
    // Reset on each pass, so that n ends as the count of one pass over the formulas and does not
    // depend on the number of iterations.
    n = 0;
    for (const auto& f : fs) {
      auto out = impliedFormulas(maude(), s, f);
      n += out.size();
      benchmark::DoNotOptimize(out);
    }
  }
  const auto misses = maude().process().stats().misses - before;
  state.counters["instances"] = static_cast<double>(n);
  state.counters["maude_misses"] = static_cast<double>(misses);
  if (misses != 0) state.SkipWithError("a query reached Maude");
  if (n != expected) state.SkipWithError("unexpected number of instances");
}

void NoGuardTagOccurs(benchmark::State& state) {
  run(state, {five()[1]}, 0);
}
BENCHMARK(NoGuardTagOccurs)->Unit(benchmark::kMicrosecond);

// No node has a Done action either, so the expected count is zero whatever the equality x = 'c'
// would decide.
void GuardTagAndEqualityMiss(benchmark::State& state) {
  run(state, {five()[4]}, 0);
}
BENCHMARK(GuardTagAndEqualityMiss)->Unit(benchmark::kMicrosecond);

// Each of the 30 Run actions fixes x, y and #i once, which gives one existential conclusion per
// node.
void OneMatchingGuard(benchmark::State& state) {
  run(state, {five()[2]}, 30);
}
BENCHMARK(OneMatchingGuard)->Unit(benchmark::kMicrosecond);

void TwoMatchingActionGuards(benchmark::State& state) {
  run(state, {five()[0]}, 30);
}
BENCHMARK(TwoMatchingActionGuards)->Unit(benchmark::kMicrosecond);

void FiveFormulas(benchmark::State& state) {
  // The first formula gives 30, the third 30 and the fourth 10, as only ten nodes have h('r1') in
  // Run; the Reveal and Done formulas add nothing.
  run(state, five(), 30 + 30 + 10);
}
BENCHMARK(FiveFormulas)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_implied

BENCHMARK_MAIN();
