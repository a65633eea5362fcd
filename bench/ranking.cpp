// The smart and injective goal rankings over 150 open goals of every kind whose usefulness is
// already known: knowledge of variables, fresh values, private and public applications, protocol
// actions and premises (some solve-first or solve-last), chains, splits of 2 to 6 alternatives,
// disjunctions and subterm goals, with twenty sources in the context for the one-case test.
// Then the first entry of the ranked proof methods (aim: under 1 ms) on every system that the
// prover meets on its way through the two one-rule secrecy proofs of the solver tests.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "Diduro/Solver/Goals/RankingBuiltin.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "term/MaudeSig.hpp"
#include "term/Subst.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace bench_ranking {

namespace {

using namespace diduro;
using term::LNTerm;
using term::LVar;

LNTerm var(const std::string& n, term::LSort s, int i) {
  return term::varTerm(LVar(n, s, i));
}
LNTerm app(const std::string& f, std::vector<LNTerm> args, term::Privacy p = term::Public) {
  // The arity is read before the call: an argument list may move `args` first.
  const term::NoEq sym{f, static_cast<std::int64_t>(args.size()), p, term::Constructor};
  return term::fAppNoEq(sym, std::move(args));
}
NodeId node(int i) {
  return NodeId("n", term::LSortNode, i);
}

const System& system() {
  static const System s = [] {
    EqStore st = emptyEqStore();
    for (int k = 0; k < 10; ++k) {
      EqAlternatives alts;
      for (int a = 0; a < 2 + k % 5; ++a)
        alts.insert(term::substFromListVFresh<term::Name, term::LVar>(
            {{LVar("x", term::LSortMsg, k), term::pubTerm("c" + std::to_string(a))}}));
      st = addDisj(st, std::move(alts)).first;
    }
    System sys = emptySystem(SourceKind::RefinedSource, false);
    sys._sEqStore = utils::Shared<EqStore>(std::move(st));
    return sys;
  }();
  return s;
}

const ProofContext& context() {
  static const ProofContext pc = [] {
    ProofContext c{SignatureWithMaude(term::startMaude("maude", term::pairMaudeSig())),
                   {},
                   {},
                   SourceKind::RefinedSource,
                   {},
                   InductionHint::AvoidInduction,
                   std::nullopt,
                   std::nullopt,
                   SystemTraceQuantifier::ExistsNoTrace,
                   std::string("bench"),
                   {},
                   false,
                   false,
                   false,
                   false,
                   false,
                   {}};
    std::vector<Source> sources;
    for (int k = 0; k < 20; ++k) {
      Source src{
          ActionG{node(k), kuFact(app("f" + std::to_string(k), {var("x", term::LSortMsg, 0)}))},
          {}};
      for (int n = 0; n < 1 + k % 2; ++n) src._cdCases.getDisj.push_back({{"c"}, System{}});
      sources.push_back(std::move(src));
    }
    c._pcSources = std::move(sources);
    return c;
  }();
  return pc;
}

Goal goalOf(int i) {
  const LNTerm x = var("x", term::LSortMsg, i);
  switch (i % 15) {
    case 0:
      return ActionG{node(i), kuFact(x)};
    case 1:
      return ActionG{node(i), kuFact(var("n", term::LSortFresh, i))};
    case 2:
      return ActionG{node(i), kuFact(app("f" + std::to_string(i % 30), {x}))};
    case 3:
      return ActionG{node(i), kuFact(app("sk", {x}, term::Private))};
    case 4:
      return ActionG{node(i), kuFact(term::fAppPair(x, x))};
    case 5:
      return ActionG{node(i), protoFact<LNTerm>(Linear, "Act", {x})};
    case 6:
      return PremiseG{{node(i), PremIdx{0}}, protoFact<LNTerm>(Linear, "St", {x})};
    case 7:
      return PremiseG{{node(i), PremIdx{1}}, kdFact(x)};
    case 8:
      return PremiseG{{node(i), PremIdx{0}}, protoFact<LNTerm>(Linear, "L_St", {x})};
    case 9:
      return ChainG{{node(i), ConcIdx{0}}, {node(i + 1), PremIdx{0}}};
    case 10:
      return SplitG{SplitId{utils::Integer(i % 10)}};
    case 11:
      return PremiseG{{node(i), PremIdx{0}}, protoFact<LNTerm>(Linear, "F_St", {x})};
    case 12:
      return ActionG{node(i), kuFact(app("sign", {x, x}))};
    case 13:
      return SubtermG{{x, var("y", term::LSortMsg, i)}};
    default:
      return ActionG{node(i), kuFact(app("h", {x}))};
  }
}

std::vector<AnnotatedGoal> goals() {
  static const Usefulness uses[] = {Usefulness::Useful, Usefulness::Useful, Usefulness::LoopBreaker,
                                    Usefulness::ProbablyConstructible,
                                    Usefulness::CurrentlyDeducible};
  std::vector<AnnotatedGoal> gs;
  // Creation numbers out of goal order, as the goal map lists them.
  for (int i = 0; i < 150; ++i)
    gs.push_back({goalOf(i), {utils::Integer((i * 37) % 150), uses[i % 5]}});
  return gs;
}

void RankGoalsSmart(benchmark::State& state) {
  const auto gs = goals();
  for (auto _ : state) benchmark::DoNotOptimize(rankGoalsSmart(context(), false, system(), gs));
}
BENCHMARK(RankGoalsSmart)->Unit(benchmark::kMicrosecond);

void RankGoalsInjective(benchmark::State& state) {
  const auto gs = goals();
  for (auto _ : state) benchmark::DoNotOptimize(rankGoalsInjective(context(), false, system(), gs));
}
BENCHMARK(RankGoalsInjective)->Unit(benchmark::kMicrosecond);

// What each iteration above spends on copying its input: the rankings take the goal list by
// value, and the prover hands over the list it got from the goal listing without a copy.
void CopyGoals(benchmark::State& state) {
  const auto gs = goals();
  for (auto _ : state) {
    auto copy = gs;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(CopyGoals)->Unit(benchmark::kMicrosecond);

// Every system of the proof tree that taking the first method at each node builds, depth first.
void collectRoad(const std::shared_ptr<const ProofContext>& ctx, const System& s, int depth,
                 std::vector<System>& out) {
  out.push_back(s);
  const auto l = rankProofMethods(SmartRanking{false}, {}, ctx, s);
  if (l.empty() || depth == 20) return;
  for (const auto& [_, sc] : l.head().cases) collectRoad(ctx, sc, depth + 1, out);
}

std::vector<System> road(const solvertest::SolverTheory& th) {
  const LNFormula lemma =
      solvertest::parseFormula(th.sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)");
  std::vector<System> out;
  collectRoad(std::make_shared<const ProofContext>(th.context),
              formulaToSystem({}, SourceKind::RefinedSource, SystemTraceQuantifier::ExistsNoTrace,
                              false, lemma),
              0, out);
  return out;
}

// One iteration takes the first entry on every system of the road, each time afresh.
void firstMethodOnRoad(benchmark::State& state, const solvertest::SolverTheory& th) {
  const auto ctx = std::make_shared<const ProofContext>(th.context);
  const std::vector<System> systems = road(th);
  for (auto _ : state)
    for (const System& s : systems)
      benchmark::DoNotOptimize(rankProofMethods(SmartRanking{false}, {}, ctx, s).first());
  const double n = static_cast<double>(systems.size());
  state.counters["systems"] = n;
  state.counters["per_system"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void FirstMethodHashedSecret(benchmark::State& state) {
  firstMethodOnRoad(state, solvertest::hashedSecretTheory());
}
BENCHMARK(FirstMethodHashedSecret)->Unit(benchmark::kMillisecond);
void FirstMethodLeakedSecret(benchmark::State& state) {
  firstMethodOnRoad(state, solvertest::leakedSecretTheory());
}
BENCHMARK(FirstMethodLeakedSecret)->Unit(benchmark::kMillisecond);

// The slowest single system of both roads.
void FirstMethodSlowestSystem(benchmark::State& state) {
  std::shared_ptr<const ProofContext> worstCtx;
  System worst;
  double worstTime = -1;
  for (const auto* th : {&solvertest::hashedSecretTheory(), &solvertest::leakedSecretTheory()}) {
    const auto ctx = std::make_shared<const ProofContext>(th->context);
    for (const System& s : road(*th)) {
      const auto start = std::chrono::steady_clock::now();
      for (int k = 0; k < 5; ++k)
        benchmark::DoNotOptimize(rankProofMethods(SmartRanking{false}, {}, ctx, s).first());
      const double t =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (t > worstTime) {
        worstTime = t;
        worst = s;
        worstCtx = ctx;
      }
    }
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(rankProofMethods(SmartRanking{false}, {}, worstCtx, worst).first());
}
BENCHMARK(FirstMethodSlowestSystem)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_ranking

BENCHMARK_MAIN();
