// Open goals and goal solving on the main road of every proof step: listing the open goals of a
// 40-node system with 150 goals (a third of them knowledge goals) and reading every usefulness;
// and solving one premise goal against 20 free-theory protocol rules, which must ask Maude
// nothing (the handle's query counters are checked after the run).
#include "Diduro/Solver/Goals/Goals.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace bench_goals {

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
LNFact st(const std::string& n, std::vector<LNTerm> ts) {
  return protoFact(Linear, n, std::move(ts));
}
LNTerm h(const LNTerm& t) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Private, term::Constructor}, {t});
}
RuleACInst proto(const std::string& name, std::vector<LNFact> ps, std::vector<LNFact> cs,
                 std::vector<LNFact> as = {}) {
  return RuleACInst{
      RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{ProtoRuleACInstInfo{StandRule{name}, {}, {}}}},
      std::move(ps),
      std::move(cs),
      std::move(as),
      {}};
}

void addGoal(System& s, const Goal& g, bool solved = false) {
  s._sGoals.insert_or_assign(g, GoalStatus{solved, s._sNextGoalNr, false});
  s._sNextGoalNr = s._sNextGoalNr + 1;
}

// 40 nodes in a line, each sending h(x_i) and consuming the previous node's state; 150 goals:
// 50 KU goals on h(x_i) (deducible from an earlier node, or not), 60 premise goals, 40 actions.
System bigSystem() {
  System s = emptySystem(SourceKind::RawSource, false);
  for (int i = 0; i < 40; ++i) {
    s._sNodes.insert_or_assign(node(i), proto("R", {st("S", {v("x", i)})},
                                              {st("S", {v("x", i + 1)}), outFact(h(v("x", i)))},
                                              {st("Act", {v("x", i)})}));
    if (i > 0) s._sEdges.insert(Edge{{node(i - 1), ConcIdx{0}}, {node(i), PremIdx{0}}});
  }
  for (int k = 0; k < 50; ++k) addGoal(s, ActionG{node(k % 40), kuFact(h(v("x", (k * 7) % 40)))});
  for (int k = 0; k < 60; ++k)
    addGoal(s, PremiseG{{node(k % 40), PremIdx{k / 40 + 1}}, st("P", {v("y", k)})}, k % 3 == 0);
  for (int k = 0; k < 40; ++k) addGoal(s, ActionG{node(k), st("Act", {v("x", k)})});
  return s;
}

void BM_OpenGoalsWithUsefulness(benchmark::State& state) {
  const System s = bigSystem();
  std::size_t n = 0;
  for (auto _ : state) {
    auto gs = openGoals(s);
    int sum = 0;
    for (const auto& g : gs) sum += static_cast<int>(g.second.second.get());
    n = gs.size();
    benchmark::DoNotOptimize(sum);
  }
  state.counters["open"] = static_cast<double>(n);
}
BENCHMARK(BM_OpenGoalsWithUsefulness)->Unit(benchmark::kMicrosecond);

void BM_OpenGoalsCreationNumbersOnly(benchmark::State& state) {
  const System s = bigSystem();
  for (auto _ : state) {
    auto gs = openGoals(s);
    benchmark::DoNotOptimize(gs.data());
  }
}
BENCHMARK(BM_OpenGoalsCreationNumbersOnly)->Unit(benchmark::kMicrosecond);

const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude("maude", term::pairMaudeSig());
  return h;
}

// 20 protocol rules R0..R19, rule k concluding P(k-th pair shape) and Q(x): the premise P(<a, b>)
// unifies syntactically with some conclusions; nothing needs Maude.
ProofContext context20() {
  ProofContext pc{._pcSignature = SignatureWithMaude(maude())};
  ClassifiedRules rules;
  for (int k = 0; k < 20; ++k) {
    const LNTerm x = v("x", 0), y = v("y", 1);
    const LNTerm c = k % 2 ? term::fAppPair(x, y) : h(x);
    rules._crProtocol.push_back(RuleAC{
        RuleACInfo{ProtoInfo<ProtoRuleACInfo>{ProtoRuleACInfo{
            StandRule{"R" + std::to_string(k)}, {}, utils::Disj<term::LNSubstVFresh>{{{}}}, {}}}},
        {st("In" + std::to_string(k), {x})},
        {st("P", {c}), st("Q", {x})},
        {},
        {}});
  }
  pc._pcRules = std::move(rules);
  return pc;
}

void BM_SolvePremiseGoal(benchmark::State& state) {
  const ProofContext pc = context20();
  const Goal g =
      PremiseG{{node(0), PremIdx{0}}, st("P", {term::fAppPair(term::pubTerm("a"), v("z", 5))})};
  System s = emptySystem(SourceKind::RawSource, false);
  s._sNodes.insert_or_assign(node(0), proto("U", {std::get<PremiseG>(g).fact}, {}));
  addGoal(s, g);
  const auto before = maude().process().stats();
  std::size_t cases = 0;
  for (auto _ : state) {
    auto cs = runReduction(solveGoal(g), pc, s, utils::FreshState(100));
    cases = cs.size();
    benchmark::DoNotOptimize(cs.data());
  }
  const auto after = maude().process().stats();
  state.counters["cases"] = static_cast<double>(cases);
  state.counters["maudeQueries"] =
      static_cast<double>((after.hits + after.misses) - (before.hits + before.misses));
}
BENCHMARK(BM_SolvePremiseGoal)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_goals

BENCHMARK_MAIN();
