// The contradiction checks consumed whole on a consistent 30-node system of the solver tests'
// theory (pairing, a hash, symmetric encryption with its decryption equation): every check runs
// to its end. Each node holds decryptions that may be non-normal, so NonNormalTerms asks the
// normal-form question for every one of them; the counters report those questions per call and
// the Maude round trips that the bridge's memo did not answer (none once it is warm).
#include "Diduro/Solver/Simplify/Contradictions.hpp"

#include <benchmark/benchmark.h>

#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/NonNormalTerms.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace bench_contradictions {

namespace {

using namespace diduro;
using term::LNTerm;
using term::LVar;

LNTerm var(const char* n, term::LSort s, int i) {
  return term::varTerm(LVar(n, s, i));
}
LNTerm msg(const char* n, int i) {
  return var(n, term::LSortMsg, i);
}
LNTerm sdec(const LNTerm& m, const LNTerm& k) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"sdec", 2, term::Public, term::Constructor}, {m, k});
}
LNTerm hash(const LNTerm& m) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {m});
}
NodeId node(int i) {
  return NodeId("n", term::LSortNode, i);
}
// St(~n_i, sdec(x_i, k_i)): an injective state fact whose second term may be non-normal.
LNFact state(int i) {
  return protoFact(
      Linear, "St",
      std::vector<LNTerm>{var("n", term::LSortFresh, i), sdec(msg("x", i), msg("k", i))});
}

const term::MaudeSig& sig() {
  static const term::MaudeSig s = term::mappend(
      term::pairMaudeSig(),
      term::mappend(term::funSymMaudeSig(term::NoEq{"h", 1, term::Public, term::Constructor}),
                    term::symEncMaudeSig()));
  return s;
}

const ProofContext& context() {
  static const ProofContext pc = [] {
    ProofContext p{SignatureWithMaude(term::startMaude("maude", sig())),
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
    p._pcInjectiveFactInsts = {{state(0).factTag, {}}};
    return p;
  }();
  return pc;
}

// A line of nodes: each consumes its state and a deduced hash and produces the next state and a
// deduced message, learning z_i on the way; state edges and solved chain goals join neighbours,
// and the last node is the last one of the trace.
System consistentSystem(int n) {
  System s = emptySystem(SourceKind::RawSource, false);
  for (int i = 0; i < n; ++i) {
    ProtoRuleACInstInfo info{StandRule{"R"}, {}, {}};
    const RuleACInst r{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{info}},
                       {state(i), kdFact(hash(msg("x", i)))},
                       {state(i + 1), kdFact(msg("x", i))},
                       {kuFact(msg("z", i))},
                       {}};
    s._sNodes.insert_or_assign(node(i), r);
    if (i == 0) continue;
    s._sEdges.insert(Edge{{node(i - 1), ConcIdx{0}}, {node(i), PremIdx{0}}});
    s._sGoals.insert_or_assign(ChainG{{node(i - 1), ConcIdx{1}}, {node(i), PremIdx{1}}},
                               GoalStatus{true, s._sNextGoalNr, false});
    s._sNextGoalNr = s._sNextGoalNr + 1;
  }
  s._sLastAtom = node(n - 1);
  return s;
}

void BM_ContradictionsConsistent30(benchmark::State& state) {
  const ProofContext& pc = context();
  const System sys = consistentSystem(30);
  const term::MaudeHandle& h = pcMaudeHandle.get(pc);
  // Warm the memo: the first call asks Maude about every candidate.
  const auto before = h.process().stats();
  if (!contradictions(pc, sys).empty()) state.SkipWithError("the system is contradictory");
  const auto afterFirst = h.process().stats();
  std::uint64_t missesAfterWarm = 0;
  for (auto _ : state) {
    const auto m0 = h.process().stats().misses;
    benchmark::DoNotOptimize(contradictions(pc, sys));
    missesAfterWarm += h.process().stats().misses - m0;
  }
  state.counters["nf_questions_per_call"] = static_cast<double>(maybeNonNormalTerms(h, sys).size());
  state.counters["maude_misses_first_call"] =
      static_cast<double>(afterFirst.misses - before.misses);
  state.counters["maude_misses_per_warm_call"] =
      benchmark::Counter(static_cast<double>(missesAfterWarm), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ContradictionsConsistent30)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_contradictions

BENCHMARK_MAIN();
