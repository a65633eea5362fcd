// Loop breakers of 100 free-theory protocol rules with three premises each, as closing computes
// them once per theory. Free unification never reaches Maude; the counter shows the queries.
#include "Diduro/Tools/LoopBreakers.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "term/MaudeSig.hpp"

namespace bench_loopbreakers {

namespace {

using diduro::LNFact;
using diduro::PremIdx;
using diduro::ProtoRuleAC;
using term::LNTerm;

LNTerm v(const char* n, term::LSort s = term::LSortMsg) {
  return term::varTerm(term::LVar(n, s, 0));
}
LNTerm f(LNTerm t) {
  return term::fAppNoEq(term::NoEq{"f", 1}, {t});
}
LNFact fact(diduro::Multiplicity m, std::string name, std::vector<LNTerm> ts) {
  return diduro::protoFact(m, std::move(name), std::move(ts));
}

// Rule i consumes a state S(i mod 10), a received pair and a key, and passes the state on to
// S(i+1 mod 10) under f: every state premise is solved by ten rules, and the states cycle.
std::vector<ProtoRuleAC> rules100() {
  std::vector<ProtoRuleAC> out;
  const LNTerm x = v("x"), y = v("y"), k = v("k", term::LSortFresh);
  for (int i = 0; i < 100; ++i) {
    const std::string s = "S" + std::to_string(i % 10), next = "S" + std::to_string((i + 1) % 10);
    const std::string key = "K" + std::to_string(i * 3 % 10), own = "K" + std::to_string(i % 10);
    diduro::ProtoRuleACInfo info{diduro::StandRule{"R" + std::to_string(i)}, {}, {}, {}};
    info._pracVariants.getDisj = {term::LNSubstVFresh{}};
    out.push_back(
        ProtoRuleAC{info,
                    {fact(diduro::Linear, s, {x, y}), diduro::inFact(term::fAppPair(x, y)),
                     fact(diduro::Persistent, key, {k})},
                    {fact(diduro::Linear, next, {f(x), y}), diduro::outFact(x),
                     fact(diduro::Persistent, own, {k})},
                    {},
                    {}});
  }
  return out;
}

void BM_AutoLoopBreakers100(benchmark::State& state) {
  const term::MaudeHandle h = term::startMaude(
      "maude", term::mappend(term::pairMaudeSig(), term::funSymMaudeSig(term::NoEq{"f", 1})));
  const std::vector<ProtoRuleAC> rules = rules100();
  std::size_t edges = 0;
  for (auto _ : state) {
    auto r = diduro::useAutoLoopBreakersAC(
        std::less<ProtoRuleAC>(), [](const ProtoRuleAC& r) { return diduro::enumPrems(r); },
        [](const ProtoRuleAC& r) { return diduro::enumConcs(r); },
        [](const ProtoRuleAC& r) { return r._rInfo._pracVariants.getDisj; },
        [](std::vector<PremIdx> ps, ProtoRuleAC r) {
          r._rInfo._pracLoopBreakers = std::move(ps);
          return r;
        },
        rules, h);
    edges = r.edges.size();
    benchmark::DoNotOptimize(r);
  }
  const auto stats = h.process().stats();
  state.counters["edges"] = static_cast<double>(edges);
  state.counters["maude_queries"] = static_cast<double>(stats.hits + stats.misses);
}
BENCHMARK(BM_AutoLoopBreakers100)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_loopbreakers

BENCHMARK_MAIN();
