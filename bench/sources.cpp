// Looking up and applying sources on a free-theory premise goal: the lookup over 200 sources of
// which only the last passes the quick test (the others are rejected by their fact tags, without
// renaming or matching), and applying a source of five cases (lookup, specialisation, and the
// reduction that conjoins each case). Neither asks Maude anything: the counter "maude" reports
// the queries per iteration.
// Then the precomputation of the solver tests' small protocol followed by its refinement under
// one sources lemma, as closing runs them (aim: under 200 ms with all threads), once with all
// threads and once in a one-thread arena, so that the parallel gain shows.
#include "Diduro/Solver/Sources/Sources.hpp"

#include <benchmark/benchmark.h>

// Applying sources needs the conjoining reduction; without it there is nothing to measure.

#include <oneapi/tbb/task_arena.h>

#include <string>
#include <vector>

#include "Diduro/Solver/Sources/SourcesPrecompute.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace bench_sources {

namespace {

using namespace diduro;
using term::LNTerm;
using term::LVar;

LNTerm v(const char* n, int i) {
  return term::varTerm(LVar(n, term::LSortMsg, i));
}
NodeId node(const char* n, int i) {
  return NodeId(n, term::LSortNode, i);
}
LNTerm h(const LNTerm& t) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {t});
}
LNFact st(const std::string& n, std::vector<LNTerm> ts) {
  return protoFact(Linear, n, std::move(ts));
}
RuleACInst inst(const char* name, std::vector<LNFact> ps, std::vector<LNFact> cs) {
  ProtoRuleACInstInfo info{StandRule{name}, {}, {}};
  return RuleACInst{
      RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{info}}, std::move(ps), std::move(cs), {}, {}};
}

const term::MaudeHandle& maude() {
  static const term::MaudeHandle m = term::startMaude(
      "maude", term::mappend(term::pairMaudeSig(), term::funSymMaudeSig(term::NoEq{
                                                       "h", 1, term::Public, term::Constructor})));
  return m;
}
const ProofContext& context() {
  static const ProofContext pc{._pcSignature = SignatureWithMaude(maude())};
  return pc;
}
std::uint64_t queries() {
  const auto s = maude().process().stats();
  return s.hits + s.misses;
}

// Case c: a node that concludes St(x) from A(x, y_c) into the goal's premise.
System caseSystem(int c) {
  System s = emptySystem(SourceKind::RawSource, false);
  const NodeId k = node("k", 1);
  s._sNodes.insert_or_assign(
      k, inst("K", {st("A", {v("x", 0), v("y", 2 + c)})}, {st("St", {v("x", 0)})}));
  s._sEdges.insert(Edge{{k, ConcIdx{0}}, {node("j", 0), PremIdx{0}}});
  return s;
}
Source stSource(int cases) {
  Source src{PremiseG{{node("j", 0), PremIdx{0}}, st("St", {v("x", 0)})}, {}};
  for (int c = 0; c < cases; ++c)
    src._cdCases.getDisj.push_back({{"case" + std::to_string(c)}, caseSystem(c)});
  return src;
}
// 199 sources on other premise facts, then the one for St.
std::vector<Source> sources(int cases) {
  std::vector<Source> out;
  for (int k = 0; k < 199; ++k) {
    Source s = stSource(1);
    std::get<PremiseG>(s._cdGoal).fact = st("F" + std::to_string(k), {v("x", 0)});
    out.push_back(std::move(s));
  }
  out.push_back(stSource(cases));
  return out;
}

const Goal kGoal = PremiseG{{node("i", 5), PremIdx{1}}, st("St", {h(v("a", 3))})};

System current() {
  System s = emptySystem(SourceKind::RawSource, false);
  s._sNodes.insert_or_assign(node("i", 5), inst("R", {st("P", {}), st("St", {h(v("a", 3))})}, {}));
  s._sGoals.insert_or_assign(kGoal, GoalStatus{false, utils::Integer(0), false});
  s._sNextGoalNr = utils::Integer(1);
  return s;
}

void BM_LookupLastOf200(benchmark::State& state) {
  const auto srcs = sources(1);
  const std::uint64_t q0 = queries();
  for (auto _ : state) {
    auto r = solveWithSourceAndReturn(context(), srcs, kGoal);
    benchmark::DoNotOptimize(r);
  }
  state.counters["maude"] =
      benchmark::Counter(double(queries() - q0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LookupLastOf200)->Unit(benchmark::kMicrosecond);

void BM_ApplyFiveCases(benchmark::State& state) {
  const std::vector<Source> srcs{stSource(5)};
  const System sys = current();
  const utils::FreshState fresh(term::avoid(sys));
  const std::uint64_t q0 = queries();
  std::size_t n = 0;
  for (auto _ : state) {
    auto r = solveWithSourceAndReturn(context(), srcs, kGoal);
    auto cs = runReduction(r->first, context(), sys, fresh);
    n = cs.size();
    benchmark::DoNotOptimize(cs);
  }
  if (n != 5) state.SkipWithError("expected five cases");
  state.counters["maude"] =
      benchmark::Counter(double(queries() - q0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ApplyFiveCases)->Unit(benchmark::kMicrosecond);

// The fixture's rules in the context closing precomputes with.
std::vector<Source> precomputeAndRefine() {
  const auto& th = solvertest::plainTheory();
  static const ProofContext pc = [&] {
    ProofContext p = th.context;
    p._pcSourceKind = SourceKind::RawSource;
    p._pcTraceQuantifier = std::nullopt;
    p._pcLemmaName = std::nullopt;
    return p;
  }();
  static const std::vector<LNGuarded> lemmas{
      solvertest::parseGuarded(th.sig, "All n #i. Secret(n) @ #i ==> F")};
  const IntegerParameters params{10, 5, false};
  return refineWithSourceAsms(params, lemmas, pc, precomputeSources(params, pc, {}));
}

void BM_PrecomputeAndRefine(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  tbb::task_arena arena(threads == 0 ? tbb::task_arena::automatic : threads);
  std::size_t n = 0;
  for (auto _ : state) {
    arena.execute([&] {
      auto srcs = precomputeAndRefine();
      n = srcs.size();
      benchmark::DoNotOptimize(srcs);
    });
  }
  state.counters["sources"] = static_cast<double>(n);
  state.SetLabel(threads == 0 ? "all threads" : std::to_string(threads) + " thread");
}
BENCHMARK(BM_PrecomputeAndRefine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace bench_sources

BENCHMARK_MAIN();
