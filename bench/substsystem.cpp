// Applying the free substitution to a system: a 30-node system that the substitution does not
// touch, the same system when one new binding merges two of its nodes, and a long chain of
// bindings solved equation by equation and then applied to a node that holds its first variable.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Solver/Reduction/Substitution.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace bench_substsystem {

namespace {

using namespace diduro;
using term::LNTerm;
using term::LVar;

const ProofContext& context() {
  static const term::MaudeHandle h = term::startMaude("maude", term::pairMaudeSig());
  static const ProofContext pc{._pcSignature = SignatureWithMaude(h)};
  return pc;
}

LNTerm hash(const LNTerm& a) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {a});
}
LNTerm msg(std::int64_t i) {
  return term::varTerm(LVar("x", term::LSortMsg, i));
}
NodeId node(std::int64_t i) {
  return NodeId("n", term::LSortNode, i);
}
LNFact fact(const char* tag, std::vector<LNTerm> ts) {
  return protoFact(Linear, tag, std::move(ts));
}
RuleACInst inst(const LNTerm& m) {
  ProtoRuleACInstInfo info{StandRule{"R"}, {}, {}};
  return RuleACInst{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{std::move(info)}},
                    {fact("In", {m})},
                    {fact("Out", {hash(m)})},
                    {fact("Act", {m, term::pubTerm("a")})},
                    {}};
}

// Node k holds R(x_k), with an edge to node k + 1 and an open premise goal.
System thirtyNodes() {
  System s = emptySystem(SourceKind::RawSource, false);
  for (std::int64_t k = 0; k < 30; ++k) {
    s._sNodes.insert_or_assign(node(k), inst(msg(k)));
    if (k + 1 < 30) s._sEdges.insert(Edge{{node(k), ConcIdx{0}}, {node(k + 1), PremIdx{0}}});
    s._sGoals.insert_or_assign(PremiseG{{node(k), PremIdx{0}}, fact("In", {msg(k)})},
                               GoalStatus{false, utils::Integer(k), false});
  }
  s._sNextGoalNr = utils::Integer(30);
  return s;
}

// Twenty bindings of variables that the system does not hold.
System withUnrelatedBindings(System s) {
  term::LNSubst sub;
  for (std::int64_t j = 0; j < 20; ++j)
    sub.sMap.emplace(LVar("y", term::LSortMsg, 1000 + j), term::pubTerm("a"));
  return sSubst.set(std::move(s), sub);
}

void BM_SubstSystemUnchanged(benchmark::State& state) {
  const System s = withUnrelatedBindings(thirtyNodes());
  for (auto _ : state) {
    auto cs = runReduction(substSystem(), context(), s, utils::FreshState(2000));
    benchmark::DoNotOptimize(cs);
  }
}
BENCHMARK(BM_SubstSystemUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SubstSystemMergesTwoNodes(benchmark::State& state) {
  System s = withUnrelatedBindings(thirtyNodes());
  term::LNSubst sub = s._sEqStore->_eqsSubst();
  sub.sMap.emplace(node(29), term::varTerm(node(28)));
  s = sSubst.set(std::move(s), sub);
  for (auto _ : state) {
    auto cs = runReduction(substSystem(), context(), s, utils::FreshState(2000));
    benchmark::DoNotOptimize(cs);
  }
}
BENCHMARK(BM_SubstSystemMergesTwoNodes)->Unit(benchmark::kMicrosecond);

// x_i = h(x_{i+1}) solved one equation per step, then one application to a node holding x_0.
void BM_ChainThenSubstSystem(benchmark::State& state) {
  const auto n = state.range(0);
  System s0 = emptySystem(SourceKind::RawSource, false);
  s0._sNodes.insert_or_assign(node(0), inst(msg(0)));
  for (auto _ : state) {
    System s = s0;
    utils::FreshState fresh(10 * n);
    for (std::int64_t i = 0; i < n; ++i) {
      auto cs = runReduction(solveTermEqs(SplitNow, {{msg(i), hash(msg(i + 1))}}), context(),
                             std::move(s), fresh);
      s = std::move(cs.front().first.second);
      fresh = cs.front().second;
    }
    auto cs = runReduction(substSystem(), context(), std::move(s), fresh);
    benchmark::DoNotOptimize(cs);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChainThenSubstSystem)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_substsystem

BENCHMARK_MAIN();
