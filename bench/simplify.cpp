// The simplification rules on a system of 30 nodes at their fixed point, where every rule answers
// Unchanged: the cost of a pass that finds nothing to do, paid at the end of every simplification.
// Aim: all six together under 0.3 ms. `orderFreshVariables` asks at most one unification per node
// pair per call (counter "unifications", against "node_pairs"); with the memo of one simplifier
// call warm it asks none.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Diduro/Constraint/Solver/SimplifyRules.hpp"
#include "Diduro/Constraint/System/GuardedConvert.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Text/Parser/Formula.hpp"
#include "term/MaudeSig.hpp"

namespace {

using namespace diduro;
using term::LNTerm;
using term::LVar;

const term::MaudeSig& sig() {
  static const term::MaudeSig s = term::mappend(
      term::pairMaudeSig(),
      term::mappend(term::funSymMaudeSig(term::NoEq{"h", 1, term::Public, term::Constructor}),
                    term::symEncMaudeSig()));
  return s;
}
const ProofContext& context() {
  static const ProofContext pc{SignatureWithMaude(term::startMaude("maude", sig())),
                               {},
                               {},
                               SourceKind::RefinedSource,
                               {},
                               InductionHint::AvoidInduction,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               {},
                               false,
                               false,
                               false,
                               false,
                               false};
  return pc;
}

LNGuarded formula(const char* text) {
  auto r = text::parser::parseStringWState(text::parser::mkStateSig(sig()), "bench",
                                           text::parser::plainFormula(), text);
  return formulaToGuarded_(std::get<1>(r));
}

RuleACInst inst(const char* name, std::vector<LNFact> ps, std::vector<LNFact> as,
                std::vector<LNFact> cs, std::vector<LNTerm> nv = {}) {
  ProtoRuleACInstInfo info{StandRule{name}, {}, {}};
  return RuleACInst{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{info}}, std::move(ps),
                    std::move(cs), std::move(as), std::move(nv)};
}

// Ten sessions of three nodes: vf.k creates ~n.k for the sender vr.k, which passes it on to the
// receiver vu.k; the sender runs Secret(~n.k), the receiver deduces h(~n.k) and the adversary
// knows it; one restriction on Secret.
System sessions() {
  System s = emptySystem(SourceKind::RawSource, false);
  const term::NoEq h{"h", 1, term::Public, term::Constructor};
  for (int k = 0; k < 10; ++k) {
    const LNTerm n = term::varTerm(LVar("n", term::LSortFresh, 100 + k));
    const LNTerm hn = term::fAppNoEq(h, {n});
    const NodeId vf("vf", term::LSortNode, k), vr("vr", term::LSortNode, k),
        vu("vu", term::LSortNode, k);
    RuleACInst fresh{
        RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{ProtoRuleACInstInfo{FreshRule{}, {}, {}}}},
        {},
        {freshFact(n)},
        {},
        {n}};
    s._sNodes.insert_or_assign(vf, fresh);
    s._sNodes.insert_or_assign(
        vr, inst("Send", {freshFact(n)}, {protoFact<LNTerm>(Linear, "Secret", {n})},
                 {protoFact<LNTerm>(Linear, "St", {n})}));
    s._sNodes.insert_or_assign(
        vu, inst("Recv", {protoFact<LNTerm>(Linear, "St", {n})},
                 {protoFact<LNTerm>(Linear, "Got", {n}), kuFact(hn)}, {kdFact(hn)}));
    s._sEdges.insert(Edge{{vf, ConcIdx{0}}, {vr, PremIdx{0}}});
    s._sEdges.insert(Edge{{vr, ConcIdx{0}}, {vu, PremIdx{0}}});
  }
  s._sFormulas = FormulaSet{formula("All n #i #j. Secret(n) @ #i & Secret(n) @ #j ==> #i = #j")};
  return s;
}

// The sessions after the rules have run until none reports a change.
const RedState& fixedPoint() {
  static const RedState st = [] {
    RedState cur{sessions(), utils::FreshState(1000)};
    for (int pass = 0; pass < 20; ++pass) {
      bool changed = false;
      auto step = [&](auto s) {
        auto cs = s(context(), cur);
        if (cs.size() != 1) std::abort();
        cur = std::move(cs[0].second);
        return cs[0].first;
      };
      const auto u = step(enforceUniqueness());
      changed |=
          std::get<0>(u) == Changed || std::get<1>(u) == Changed || std::get<2>(u) == Changed;
      changed |= step(exploitEdgeProps()) == Changed;
      changed |= step(decomposeFormulas()) == Changed;
      changed |= step(saturateForallClauses()) == Changed;
      changed |= step(orderFreshVariables()) == Changed;
      if (!changed) break;
    }
    auto cs = orderDeducedMessages()(context(), cur);
    cur = std::move(cs[0].second);
    return cur;
  }();
  return st;
}

template <class S>
void runRule(benchmark::State& state, S step) {
  const RedState& st = fixedPoint();
  for (auto _ : state) {
    auto cs = step(context(), st);
    benchmark::DoNotOptimize(cs);
  }
  auto cs = step(context(), st);
  if (cs.size() != 1 || !(cs[0].second == st)) state.SkipWithError("the rule changed the system");
}

void EnforceUniqueness(benchmark::State& state) {
  runRule(state, enforceUniqueness());
}
BENCHMARK(EnforceUniqueness)->Unit(benchmark::kMicrosecond);

void ExploitEdgeProps(benchmark::State& state) {
  runRule(state, exploitEdgeProps());
}
BENCHMARK(ExploitEdgeProps)->Unit(benchmark::kMicrosecond);

void DecomposeFormulas(benchmark::State& state) {
  runRule(state, decomposeFormulas());
}
BENCHMARK(DecomposeFormulas)->Unit(benchmark::kMicrosecond);

void SaturateForallClauses(benchmark::State& state) {
  runRule(state, saturateForallClauses());
}
BENCHMARK(SaturateForallClauses)->Unit(benchmark::kMicrosecond);

// A fresh memo per call: every pair the call asks is counted once.
void OrderFreshVariables(benchmark::State& state) {
  const RedState& st = fixedPoint();
  std::size_t asked = 0;
  for (auto _ : state) {
    RuleUnifiabilityMemo memo;
    auto cs = orderFreshVariables(&memo)(context(), st);
    benchmark::DoNotOptimize(cs);
    asked = memo.computed();
  }
  const double nodes = static_cast<double>(st.sys._sNodes.size());
  state.counters["unifications"] = static_cast<double>(asked);
  state.counters["node_pairs"] = nodes * (nodes - 1) / 2;
  if (static_cast<double>(asked) > nodes * (nodes - 1) / 2)
    state.SkipWithError("more than one unification per node pair");
}
BENCHMARK(OrderFreshVariables)->Unit(benchmark::kMicrosecond);

void OrderFreshVariablesWarmMemo(benchmark::State& state) {
  RuleUnifiabilityMemo memo;
  orderFreshVariables (&memo)(context(), fixedPoint());
  runRule(state, orderFreshVariables(&memo));
}
BENCHMARK(OrderFreshVariablesWarmMemo)->Unit(benchmark::kMicrosecond);

void OrderDeducedMessages(benchmark::State& state) {
  runRule(state, orderDeducedMessages());
}
BENCHMARK(OrderDeducedMessages)->Unit(benchmark::kMicrosecond);

// One pass as the simplifier runs it, with the memo of its call warm, and the finishing step.
void AllSix(benchmark::State& state) {
  const RedState& st = fixedPoint();
  RuleUnifiabilityMemo memo;
  orderFreshVariables (&memo)(context(), st);
  for (auto _ : state) {
    benchmark::DoNotOptimize(enforceUniqueness()(context(), st));
    benchmark::DoNotOptimize(exploitEdgeProps()(context(), st));
    benchmark::DoNotOptimize(decomposeFormulas()(context(), st));
    benchmark::DoNotOptimize(saturateForallClauses()(context(), st));
    benchmark::DoNotOptimize(orderFreshVariables(&memo)(context(), st));
    benchmark::DoNotOptimize(orderDeducedMessages()(context(), st));
  }
}
BENCHMARK(AllSix)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
