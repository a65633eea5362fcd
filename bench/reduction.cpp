// The overhead of the reduction computation on a 30-node system (three-premise rule instances,
// their premise goals, edges between neighbours): 1,000 chained one-case steps, composed as
// templates and type-erased in a change list, with the heap allocations they make; and an 8-way
// split followed by 10 steps per case on systems of 30 and 300 nodes, whose equal times show that
// a split copies a System in O(fields).
#include "Diduro/Solver/Reduction/Reduction.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace {
std::atomic<std::size_t> gAllocs{0};
}  // namespace

void* operator new(std::size_t n) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The replaced operators pair malloc with free, which g++ cannot see through at the call sites.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace bench_reduction {

namespace {

using namespace diduro;
using term::LNTerm;
using term::LVar;

LNTerm v(const char* n, int i) {
  return term::varTerm(LVar(n, term::LSortMsg, i));
}
NodeId node(int i) {
  return NodeId("n", term::LSortNode, i);
}
LNFact st(const char* n, std::vector<LNTerm> ts) {
  return protoFact(Linear, n, std::move(ts));
}

System systemOf(int n) {
  System s = emptySystem(SourceKind::RawSource, false);
  for (int i = 0; i < n; ++i) {
    ProtoRuleACInstInfo info{StandRule{"R"}, {}, {}};
    const RuleACInst r{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{info}},
                       {st("A", {v("x", i)}), st("B", {v("y", i)}), inFact(v("z", i))},
                       {st("A", {v("x", i + 1)}), st("B", {v("y", i + 1)})},
                       {st("Act", {v("x", i)})},
                       {}};
    s._sNodes.insert_or_assign(node(i), r);
    for (std::int64_t p = 0; p < 3; ++p) {
      s._sGoals.insert_or_assign(PremiseG{{node(i), PremIdx{p}}, r._rPrems[p]},
                                 GoalStatus{false, s._sNextGoalNr, false});
      s._sNextGoalNr = s._sNextGoalNr + 1;
    }
    if (i > 0) s._sEdges.insert(Edge{{node(i - 1), ConcIdx{0}}, {node(i), PremIdx{0}}});
  }
  return s;
}

const ProofContext& context() {
  static const ProofContext pc{
      ._pcSignature = SignatureWithMaude(term::startMaude("maude", term::pairMaudeSig()))};
  return pc;
}

// One cheap one-case step: a fresh draw (a short name, no heap).
auto draw() {
  return then(freshVar("x", term::LSortMsg), unit());
}
template <Step S>
auto ten(S s) {
  return seq(s, s, s, s, s, s, s, s, s, s);
}
// `s` run n times over the one case, as sequencing does with a one-case step.
template <Step S>
auto times(int n, S s) {
  return [n, s](const ProofContext& pc, RedState st) {
    Cases<StepResult<S>> cs;
    cs.emplace_back(StepResult<S>{}, std::move(st));
    for (int i = 0; i < n && cs.size() == 1; ++i) cs = s(pc, std::move(cs.front().second));
    return cs;
  };
}

void ChainedStepsTemplate(benchmark::State& state) {
  const System s = systemOf(30);
  const auto step = times(100, ten(draw()));
  std::size_t allocs = 0;
  for (auto _ : state) {
    const std::size_t before = gAllocs.load(std::memory_order_relaxed);
    Cases<Unit> cs = step(context(), RedState{s, utils::FreshState(0)});
    allocs += gAllocs.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(cs);
  }
  state.counters["allocs_per_1000_steps"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}
BENCHMARK(ChainedStepsTemplate)->Unit(benchmark::kMicrosecond);

void ChainedStepsErased(benchmark::State& state) {
  const System s = systemOf(30);
  std::vector<Reduction<Unit>> steps(1000, Reduction<Unit>(draw()));
  const Reduction<ChangeIndicator> all = applyChangeList(steps);
  std::size_t allocs = 0;
  for (auto _ : state) {
    const std::size_t before = gAllocs.load(std::memory_order_relaxed);
    Cases<ChangeIndicator> cs = all(context(), RedState{s, utils::FreshState(0)});
    allocs += gAllocs.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(cs);
  }
  state.counters["allocs_per_1000_steps"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}
BENCHMARK(ChainedStepsErased)->Unit(benchmark::kMicrosecond);

// Eight cases, each bumping the goal counter and inserting one ordering atom ten times.
void SplitThenSteps(benchmark::State& state) {
  const System s = systemOf(static_cast<int>(state.range(0)));
  std::vector<int> alts{0, 1, 2, 3, 4, 5, 6, 7};
  auto perCase = [](int k) {
    auto one = modifySystem([k](System sys) {
      sys._sNextGoalNr = sys._sNextGoalNr + 1;
      sys._sLessAtoms.insert(LessAtom{node(k), node(k + 1), Reason::Formula});
      return sys;
    });
    return ten(one);
  };
  const auto step = bind(disjunctionOfList(alts), perCase);
  for (auto _ : state) {
    Cases<Unit> cs = step(context(), RedState{s, utils::FreshState(0)});
    benchmark::DoNotOptimize(cs);
  }
}
BENCHMARK(SplitThenSteps)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_reduction

BENCHMARK_MAIN();
