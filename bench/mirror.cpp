// The mirrors of a 12-node chain: node k consumes St(x) from node k-1 and passes it on; on the
// other side two of the rules exist twice, so there are four candidate node maps, each unified
// once through Maude. Target: under 5 ms per call.
#include "Diduro/Constraint/Mirror.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "term/MaudeSig.hpp"

namespace bench_mirror {

namespace {

using namespace diduro;
using term::LNTerm;
using term::LVar;

const term::MaudeSig& sig() {
  static const term::MaudeSig s = term::pairMaudeSig();
  return s;
}

LNFact fact(const std::string& n, std::vector<LNTerm> ts) {
  // The arity comes from the terms themselves, so tag and argument list cannot disagree; it is
  // read before ts is moved from.
  const auto arity = static_cast<std::int64_t>(ts.size());
  return LNFact{ProtoFact{Linear, n, arity}, {}, std::move(ts)};
}

// A protocol rule with one trivial variant.
RuleAC rule(const std::string& name, std::vector<LNFact> ps, std::vector<LNFact> cs,
            std::vector<LNFact> as) {
  utils::Disj<term::LNSubstVFresh> vs;
  // Adds one default-built substitution; without it the disjunction would be empty and the rule
  // would have no variant at all.
  vs.getDisj.emplace_back();
  ProtoRuleACInfo info{StandRule{name}, {}, std::move(vs), {}};
  return RuleAC{RuleACInfo{ProtoInfo<ProtoRuleACInfo>{std::move(info)}},
                std::move(ps),
                std::move(cs),
                std::move(as),
                {}};
}

// Only the protocol rules are filled in, the other rule classes staying empty. Both sides of the
// diff context are built by this function on the same handle, so they differ in their protocol
// rules alone.
ProofContext context(const term::MaudeHandle& h, std::vector<RuleAC> protocol) {
  ClassifiedRules rules;
  rules._crProtocol = std::move(protocol);
  return ProofContext{SignatureWithMaude(h),
                      rules,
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
                      true,
                      false,
                      false,
                      false,
                      {}};
}

struct Setup {
  DiffProofContext ctx;
  System sys;
};

Setup setup() {
  // Static because the library may call the benchmark function several times while it settles the
  // iteration count; Maude is then started only once.
  static const term::MaudeHandle h = term::startMaude("maude", sig());
  const LNTerm x = term::varTerm(LVar("x", term::LSortMsg, 0));
  std::vector<RuleAC> left, right;
  for (int k = 1; k <= 12; ++k) {
    const std::string n = "R" + std::to_string(k);
    std::vector<LNFact> ps;
    if (k > 1) ps.push_back(fact("St", {x}));
    // R1 has no premise to bind x, so it starts the chain with the constant 'a'; the later rules
    // pass on the x they consume.
    const LNTerm out = k == 1 ? term::pubTerm("a") : x;
    left.push_back(rule(n, ps, {fact("St", {out})}, {fact("A" + n, {out})}));
    right.push_back(rule(n, ps, {fact("St", {out})}, {fact("B" + n, {out})}));
    // The second R3 and R7 differ from the first only in their action (C instead of B). Premises
    // and conclusions agree, so either copy fits the node, which gives 2 * 2 = 4 node maps.
    if (k == 3 || k == 7) right.push_back(rule(n, ps, {fact("St", {out})}, {fact("C" + n, {out})}));
  }
  // left is copied into the context, not moved, because the loop below still instantiates the
  // nodes from it.
  Setup s{DiffProofContext{context(h, left), context(h, right), {}, {}, {}, {}, {}},
          emptySystem(SourceKind::RefinedSource, true)};
  // One supply for the whole chain: restarting it for each node could give the x of different
  // nodes the same name.
  utils::FreshState supply(0);
  for (int k = 1; k <= 12; ++k) {
    const NodeId i("vr", term::LSortNode, k);
    s.sys._sNodes.insert_or_assign(
        i, someRuleACInst(left[static_cast<std::size_t>(k - 1)], supply).first);
    // Links the only conclusion of node k-1 to the only premise of node k. Node 1 has no premise,
    // so twelve nodes get eleven edges.
    if (k > 1)
      s.sys._sEdges.insert(
          Edge{{NodeId("vr", term::LSortNode, k - 1), ConcIdx{0}}, {i, PremIdx{0}}});
  }
  return s;
}

void BM_MirrorTwelveNodes(benchmark::State& state) {
  const Setup s = setup();
  std::size_t n = 0;
  for (auto _ : state) {
    // The system is made of left-hand rules, so the mirrors are sought among the right-hand ones,
    // where the doubled rules are.
    auto ms = getMirrorDG(s.ctx, Side::LHS, s.sys);
    n = ms.size();
    benchmark::DoNotOptimize(ms);
  }
  // A wrong count fails the run, so a time is not reported for a search that lost or invented a
  // node map.
  if (n != 4) state.SkipWithError("expected four mirrors");
  state.counters["mirrors"] = static_cast<double>(n);
}
BENCHMARK(BM_MirrorTwelveNodes)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_mirror

BENCHMARK_MAIN();
