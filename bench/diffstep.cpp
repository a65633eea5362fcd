// What one step of a diff proof costs beside a trace step on the same rules. The systems are the
// side systems of a signed Diffie-Hellman handshake whose responder confirms the key (the first
// levels of its diff proof). For each system: `DiffStep` is the diff ranking's first method (the
// diff prover's step: the closing tests, then the side's own ranking), `TraceStep` the side's own
// ranking's first method (what a trace lemma pays for the same system), `Mirrors` all mirrors of
// the first 40 systems (what a step paid when it mirrored every system it tested for
// finishability: some 0.3 s of processor time each, against about 2 ms for the step itself).
// Counters are per system. Aim: a diff step at most twice a trace step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Diduro/Constraint/Mirror.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Solver/Goals/DiffProofMethod.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "Diduro/Solver/Goals/Ranking.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "utils/Fatal.hpp"

namespace bench_diffstep {

namespace {

using namespace diduro;
namespace tp = reader;

const char* const kTheory = R"(diduro sdh_confirm
begin
builtins: diffie-hellman, signing, hashing
rule Register_pk:
    [ Fr(~ltk) ] --> [ !Ltk($A, ~ltk), !Pk($A, pk(~ltk)), Out(pk(~ltk)) ]
rule Init_1:
    [ Fr(~x), !Ltk($A, ltkA) ]
  --> [ Init_1($A, $B, ~x), Out(<'g'^~x, sign(<'g'^~x, $A, $B>, ltkA)>) ]
rule Resp:
    [ Fr(~y), !Ltk($B, ltkB), !Pk($A, pk(ltkA)), In(<X, sign(<X, $A, $B>, ltkA)>) ]
  --> [ Out(<'g'^~y, sign(<'g'^~y, X, $B, $A>, ltkB), h(X^~y)>) ]
rule Init_2:
    [ Init_1($A, $B, ~x), !Pk($B, pk(ltkB)), In(<Y, sign(<Y, 'g'^~x, $B, $A>, ltkB), h(Y^~x)>),
      Fr(~r) ]
  --> [ Out(diff(Y^~x, ~r)) ]
end
)";

struct Setup {
  std::shared_ptr<const DiffProofContext> ctx;
  Heuristic heuristic;
  std::vector<Tactic> tactics;
  // Side systems with their depth in the diff proof.
  std::vector<std::pair<DiffSystem, std::int64_t>> systems;
};

void collect(const IncrementalDiffProof& p, std::int64_t depth, std::size_t most,
             std::vector<std::pair<DiffSystem, std::int64_t>>& out) {
  if (out.size() >= most) return;
  const auto& info = p.root().dpsInfo;
  if (info && info->_dsSide && info->_dsSystem) out.emplace_back(*info, depth);
  for (const auto& [name, child] : p.children()) collect(child, depth + 1, most, out);
}

const Setup& setup() {
  static const Setup s = [] {
    auto parsed = tp::parseOpenDiffDiduroString({"diff"}, kTheory);
    if (parsed.index() == 0) utils::fatal("bench theory does not parse");
    OpenDiffDiduro thy = addDefaultDiffLemma(std::get<1>(std::move(parsed)));
    const SignatureWithMaude sig = toSignatureWithMaude("maude", thy._diffThySignature);
    const term::MaudeHandle& maude = sig._sigMaudeInfo;
    std::vector<IntrRuleAC> labelled = builtinIntruderRules(true, maude);
    for (IntrRuleAC& r : labelled) r = addIntrRuleLabels_addRuleLabel(std::move(r));
    thy = addIntrRuleACsDiffBothDiff(
        labelled, addIntrRuleACsDiffBoth(builtinIntruderRules(false, maude), std::move(thy)));
    const ClosedDiffDiduro closed = closeDiffDiduroWithMaude(sig, thy, false);
    auto ctx = std::make_shared<const DiffProofContext>(
        getDiffProofContextOf("Observational_equivalence", {}, closed));
    const AutoRoveru auto_(std::nullopt, std::nullopt, 9, SolutionExtractor::CutNothing, false);
    Setup out{ctx, selectDiffHeuristic(auto_, *ctx), selectDiffTactic(auto_, *ctx), {}};
    const auto proof = runAutoDiffRoveru(auto_).runDiffRoveru(
        *ctx, 0, emptyDiffSystem(), skeletonToIncrementalDiffProof(unprovenDiffProof()));
    collect(*proof, 0, 400, out.systems);
    return out;
  }();
  return s;
}

void perSystem(benchmark::State& state, std::size_t n) {
  state.counters["systems"] = static_cast<double>(n);
  state.counters["per_system"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void DiffStep(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state)
    for (const auto& [ds, depth] : s.systems) {
      const RankedDiffMethods ranked =
          rankDiffProofMethods(useHeuristic(s.heuristic, depth), s.tactics, s.ctx, ds);
      benchmark::DoNotOptimize(ranked.empty() ? nullptr : &ranked.head());
    }
  perSystem(state, s.systems.size());
}
BENCHMARK(DiffStep)->Unit(benchmark::kMillisecond);

void TraceStep(benchmark::State& state) {
  const Setup& s = setup();
  for (auto _ : state)
    for (const auto& [ds, depth] : s.systems) {
      std::shared_ptr<const ProofContext> side(s.ctx, &eitherProofContext(*s.ctx, *ds._dsSide));
      const RankedMethods ranked =
          rankProofMethods(useHeuristic(s.heuristic, depth), s.tactics, side, *ds._dsSystem);
      benchmark::DoNotOptimize(ranked.empty() ? nullptr : &ranked.head());
    }
  perSystem(state, s.systems.size());
}
BENCHMARK(TraceStep)->Unit(benchmark::kMillisecond);

void Mirrors(benchmark::State& state) {
  const Setup& s = setup();
  // The first systems only: all of them take minutes.
  const std::size_t n = std::min<std::size_t>(s.systems.size(), 40);
  for (auto _ : state)
    for (std::size_t i = 0; i < n; ++i) {
      const DiffSystem& ds = s.systems[i].first;
      auto ms = getMirrorDG(*s.ctx, *ds._dsSide, *ds._dsSystem);
      benchmark::DoNotOptimize(ms);
    }
  perSystem(state, n);
}
BENCHMARK(Mirrors)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_diffstep

BENCHMARK_MAIN();
