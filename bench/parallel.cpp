// The proof search on several threads. A chain protocol of n messages, each receiver passing the
// value it got on under the shared key with a fresh nonce of its own, so that every received value
// needs the sources lemma, which covers all n of them: its proof is the heavy search (1,783 steps
// at n = 10, 3,123 at n = 12; the secrecy lemma beside it is left out, it takes minutes there). The
// theory is closed once, outside the timing; the sources lemma is then proved under a limit of 1, 2
// and 4 threads. Wall time, with the processor time of every thread in the CPU column. Aim: 2
// threads at most 1/1.7 and 4 threads at most 1/3 of the time of one. "same_output" is 1 when the
// printed theory, proofs included, is the one the one-thread run printed (the one-thread run is
// made first for each n).
#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <map>
#include <string>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"

namespace bench_parallel {

namespace {

using namespace diduro;
namespace tp = reader;
using ClosedLemma = ProtoLemma<LNFormula, IncrementalProof>;

std::string chainProtocol(int n) {
  std::string text = "diduro Chain\nbegin\nbuiltins: symmetric-encryption\n";
  text += "rule Key: [ Fr(~k) ] --> [ !Key(~k) ]\n";
  text += "rule Reveal: [ !Key(k) ] --[ Rev() ]-> [ Out(k) ]\n";
  text +=
      "rule M1: [ !Key(k), Fr(~n) ] --[ Sent1(senc(<'1', ~n>, k)), Secret(~n) ]-> [ Out(senc(<'1', "
      "~n>, k)) ]\n";
  for (int i = 1; i < n; ++i) {
    const std::string a = std::to_string(i), b = std::to_string(i + 1);
    text += "rule M" + b + ": [ !Key(k), In(senc(<'" + a + "', x>, k)), Fr(~n) ] --[ Got" + a +
            "(senc(<'" + a + "', x>, k), x), Sent" + b + "(senc(<'" + b +
            "', x, ~n>, k)), Secret(~n) ]-> [ Out(senc(<'" + b + "', x, ~n>, k)) ]\n";
  }
  const std::string last = std::to_string(n);
  text += "rule Last: [ !Key(k), In(senc(<'" + last + "', x>, k)) ] --[ Got" + last + "(senc(<'" +
          last + "', x>, k), x) ]-> [ ]\n";
  text += "lemma types [sources]:\n  \"";
  for (int i = 1; i <= n; ++i) {
    const std::string a = std::to_string(i);
    if (i > 1) text += " &\n   ";
    text += "(All m x #i. Got" + a +
            "(m, x) @ #i ==> (Ex #j. KU(x) @ #j & #j < #i) | (Ex #j. Sent" + a +
            "(m) @ #j & #j < #i))";
  }
  text += "\"\n";
  text += "lemma secrecy: \"All n #i #j. Secret(n) @ #i & K(n) @ #j ==> Ex #r. Rev() @ #r\"\n";
  return text + "end\n";
}

ClosedDiduro closedChain(int n) {
  auto r = tp::parseOpenDiduroString({}, chainProtocol(n));
  if (r.index() == 0) utils::fatal("bench theory does not parse");
  OpenDiduro thy = std::get<1>(std::move(r));
  const SignatureWithMaude sig = toSignatureWithMaude("maude", thy._thySignature);
  thy = addIntrRuleACs(builtinIntruderRules(false, sig._sigMaudeInfo), std::move(thy));
  return closeDiduroWithMaude(sig, thy, false, true);
}

// The one-thread run's text per n.
std::map<int, std::string>& referenceTexts() {
  static std::map<int, std::string> texts;
  return texts;
}

void ProveChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto threads = static_cast<std::size_t>(state.range(1));
  const ClosedDiduro closed = closedChain(n);
  const Roveru prover = runAutoRoveru(
      AutoRoveru{std::nullopt, std::nullopt, std::nullopt, SolutionExtractor::CutDFS, false});
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  std::string text;
  for (auto _ : state) {
    ClosedDiduro proved =
        proveDiduro([](const ClosedLemma& l) { return l._lName == "types"; }, prover, closed);
    // The proofs are computed as the printer reads them: printing is part of the search.
    text = utils::render(prettyClosedDiduro(proved));
  }
  auto& refs = referenceTexts();
  if (threads == 1) refs[n] = text;
  const auto ref = refs.find(n);
  state.counters["same_output"] = ref != refs.end() && ref->second == text ? 1 : 0;
}
BENCHMARK(ProveChain)
    ->ArgsProduct({{10, 12}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);

}  // namespace

}  // namespace bench_parallel

BENCHMARK_MAIN();
