// How the prover's cost grows with the size of a model. n independent two-message protocols in one
// theory (3n rules, one secrecy lemma each): a lemma that only looks at its own protocol should
// cost about the same among 64 protocols as alone, so the CPU per lemma at n = 64 aims at within
// 2x of n = 1. Closing is measured apart from proving; the Maude start is outside the timing.
// Closing as the rules grow is bench/closing.cpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "bench/support/SourceRoot.hpp"
#include "utils/Fatal.hpp"

namespace bench_scale {

namespace {

using namespace diduro;
namespace tp = reader;
using ClosedLemma = ProtoLemma<LNFormula, IncrementalProof>;

std::string independentProtocols(int n) {
  std::string text = "diduro Independent\nbegin\nbuiltins: symmetric-encryption\n";
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    text += "rule Key" + k + ": [Fr(~k)] --> [!K" + k + "(~k)]\n";
    text +=
        "rule Send" + k + ": [!K" + k + "(k), Fr(~m)] --[Sent" + k + "(~m)]-> [Out(senc(~m, k))]\n";
    text += "rule Recv" + k + ": [!K" + k + "(k), In(senc(x, k))] --[Got" + k + "(x)]-> []\n";
    text +=
        "lemma secret" + k + ": \"All m #i. Sent" + k + "(m) @ #i ==> not (Ex #j. K(m) @ #j)\"\n";
  }
  return text + "end\n";
}

struct Prepared {
  OpenDiduro thy;
  SignatureWithMaude sig;
};

Prepared prepare(const std::string& text) {
  auto r = tp::parseOpenDiduroString({}, text);
  if (r.index() == 0) utils::fatal("bench theory does not parse");
  OpenDiduro thy = std::get<1>(std::move(r));
  SignatureWithMaude sig = toSignatureWithMaude("maude", thy._thySignature);
  thy = addIntrRuleACs(builtinIntruderRules(false, sig._sigMaudeInfo), std::move(thy));
  return {std::move(thy), std::move(sig)};
}

// The cache's fields are computed when first read: closing as the front end sees it reads them all.
void forceCache(const ClosedDiduro& closed) {
  benchmark::DoNotOptimize(getSource(SourceKind::RawSource, closed).size());
  benchmark::DoNotOptimize(getSource(SourceKind::RefinedSource, closed).size());
  benchmark::DoNotOptimize(getInjectiveFactInsts(closed).size());
}

void CloseIndependentProtocols(benchmark::State& state) {
  const Prepared p = prepare(independentProtocols(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    ClosedDiduro closed = closeDiduroWithMaude(p.sig, p.thy, false, true);
    forceCache(closed);
  }
}
BENCHMARK(CloseIndependentProtocols)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Proving every lemma of a closed theory; "per_lemma" is the CPU per lemma, of every thread (the
// search expands nodes on worker threads).
void ProveIndependentProtocols(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Prepared p = prepare(independentProtocols(n));
  const ClosedDiduro closed = closeDiduroWithMaude(p.sig, p.thy, false, true);
  const Roveru prover = runAutoRoveru(
      AutoRoveru{std::nullopt, std::nullopt, std::nullopt, SolutionExtractor::CutDFS, false});
  for (auto _ : state) {
    ClosedDiduro proved = proveDiduro([](const ClosedLemma&) { return true; }, prover, closed);
    benchmark::DoNotOptimize(proved);
  }
  state.counters["per_lemma"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ProveIndependentProtocols)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Closing the signed Diffie-Hellman example as the front end does it: the intruder rules, then
// the rule cache, each iteration on a Maude of its own started outside the timing (a Maude that
// answered once answers again from its memo). "maude_queries" counts the queries Maude computed.
// Wall time: Maude's work is in its own process.
void CloseSignedDh(benchmark::State& state) {
  // The example of the source folder, or the file ORVEL_SIGNED_DH names.
  const OpenDiduro thy = tp::parseOpenDiduro(
      {}, orvel::bench::projectFile("examples/signed_dh.lorx", "ORVEL_SIGNED_DH"));
  std::uint64_t queries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const SignatureWithMaude sig = toSignatureWithMaude("maude", thy._thySignature);
    const std::uint64_t before = sig._sigMaudeInfo.process().stats().misses;
    state.ResumeTiming();
    OpenDiduro withIntruder = addIntrRuleACs(builtinIntruderRules(false, sig._sigMaudeInfo), thy);
    ClosedDiduro closed = closeDiduroWithMaude(sig, withIntruder, false, true);
    forceCache(closed);
    state.PauseTiming();
    queries += sig._sigMaudeInfo.process().stats().misses - before;
    state.ResumeTiming();
  }
  state.counters["maude_queries"] =
      benchmark::Counter(static_cast<double>(queries), benchmark::Counter::kAvgIterations);
}
BENCHMARK(CloseSignedDh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

}  // namespace bench_scale

BENCHMARK_MAIN();
