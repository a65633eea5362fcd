// Closing as the number of rules grows. A chain of rules, each taking the state of the one before,
// sending a fresh nonce under the chain's key and passing the state on: every deconstruction
// completes, and nothing in one rule makes another costlier to close. The CPU per rule
// ("per_rule") at 400 rules aims at within 2x of the figure at 25, and 400 rules at under 2 s.
// The Maude start and the intruder rules are outside the timing; the cache's lazy fields are
// forced, as the front end's report does. "source_nodes" counts the nodes of every raw source's
// cases: each premise's source unfolds the chain back to its start and the adversary's
// knowledge of a fresh value has a case per rule, so the sources alone grow with the square of
// the rules: computed in full, they cost at least that much.
#include <benchmark/benchmark.h>

#include <string>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "utils/Fatal.hpp"

namespace bench_closing {

namespace {

using namespace diduro;
namespace tp = reader;

std::string ruleChain(int rules) {
  std::string text = "diduro Chain\nbegin\nbuiltins: symmetric-encryption\n";
  text += "rule Init: [Fr(~k)] --> [A0(~k)]\n";
  for (int i = 0; i + 1 < rules; ++i) {
    const std::string k = std::to_string(i), next = std::to_string(i + 1);
    text += "rule R" + k + ": [A" + k + "(k), Fr(~n)] --[Sent" + k + "(~n)]-> [A" + next +
            "(k), Out(senc(~n, k))]\n";
  }
  return text + "end\n";
}

void CloseRuleChain(benchmark::State& state) {
  const int rules = static_cast<int>(state.range(0));
  auto r = tp::parseOpenDiduroString({}, ruleChain(rules));
  if (r.index() == 0) utils::fatal("bench theory does not parse");
  OpenDiduro thy = std::get<1>(std::move(r));
  const SignatureWithMaude sig = toSignatureWithMaude("maude", thy._thySignature);
  thy = addIntrRuleACs(builtinIntruderRules(false, sig._sigMaudeInfo), std::move(thy));
  std::size_t sources = 0, nodes = 0;
  for (auto _ : state) {
    ClosedDiduro closed = closeDiduroWithMaude(sig, thy, false, true);
    sources = getSource(SourceKind::RefinedSource, closed).size();
    benchmark::DoNotOptimize(getSource(SourceKind::RawSource, closed).size());
    benchmark::DoNotOptimize(getInjectiveFactInsts(closed).size());
    state.PauseTiming();
    nodes = 0;
    for (const Source& s : getSource(SourceKind::RawSource, closed))
      for (const SourceCase& c : s._cdCases) nodes += c.second._sNodes.size();
    state.ResumeTiming();
  }
  state.counters["sources"] = static_cast<double>(sources);
  state.counters["source_nodes"] = static_cast<double>(nodes);
  state.counters["per_rule"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * rules,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// CPU of every thread: closing computes the rules and the sources on worker threads.
BENCHMARK(CloseRuleChain)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// The chain of scripts/gen-chain: each rule also receives a message under the chain's key, so the
// precomputation saturates every state fact's source along the chain, and the adversary's
// knowledge of a fresh value has a case per rule that unfolds the chain too. The sources hold a
// number of nodes that grows with the square of the rules ("source_nodes"); the time of the
// precomputation should grow with that, not faster: 200 rules within 4.5 times 100.
std::string receivingChain(int rules) {
  std::string text = "diduro chain\nbegin\nbuiltins: symmetric-encryption\n";
  text += "rule Setup: [Fr(~k), Fr(~n_0)] --[Key(~k)]-> [S_0(~k), Out(senc(~n_0, ~k))]\n";
  for (int i = 1; i <= rules; ++i) {
    const std::string k = std::to_string(i), prev = std::to_string(i - 1);
    text += "rule Step_" + k + ": [S_" + prev + "(k), In(senc(n, k)), Fr(~n_" + k + ")] --[Step_" +
            k + "(n)]-> [S_" + k + "(k), Out(senc(~n_" + k + ", k))]\n";
  }
  return text + "end\n";
}

void PrecomputeReceivingChain(benchmark::State& state) {
  const int rules = static_cast<int>(state.range(0));
  auto r = tp::parseOpenDiduroString({}, receivingChain(rules));
  if (r.index() == 0) utils::fatal("bench theory does not parse");
  OpenDiduro thy = std::get<1>(std::move(r));
  const SignatureWithMaude sig = toSignatureWithMaude("maude", thy._thySignature);
  thy = addIntrRuleACs(builtinIntruderRules(false, sig._sigMaudeInfo), std::move(thy));
  std::size_t nodes = 0;
  for (auto _ : state) {
    ClosedDiduro closed = closeDiduroWithMaude(sig, thy, false, false);
    benchmark::DoNotOptimize(getSource(SourceKind::RefinedSource, closed).size());
    state.PauseTiming();
    nodes = 0;
    for (const Source& s : getSource(SourceKind::RawSource, closed))
      for (const SourceCase& c : s._cdCases) nodes += c.second._sNodes.size();
    state.ResumeTiming();
  }
  state.counters["source_nodes"] = static_cast<double>(nodes);
}
BENCHMARK(PrecomputeReceivingChain)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);

}  // namespace

}  // namespace bench_closing

BENCHMARK_MAIN();
