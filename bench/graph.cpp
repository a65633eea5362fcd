// The cost of turning a constraint system into its graph with the default options (compression,
// reduction at SL2, clustering by role) and the abbreviation table forced, on a generated system
// of 300 rule instances (a third of them intruder receive and send steps), 600 edges and 1,000
// ordering atoms. Front ends draw systems of this size; the aim is well under 100 ms. The same
// system drawn as dot statements (graph included), those statements written as text, and the
// system as both JSON texts.
#include "Diduro/Render/Graph/Graph.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Render/Dot.hpp"
#include "Diduro/Render/JSON.hpp"

namespace bench_graph {

namespace {

using namespace diduro;
using term::LNTerm;
using term::LVar;

LNTerm var(const std::string& n, term::LSort s, int i) {
  return term::varTerm(LVar(n, s, i));
}
LNTerm fn(const char* f, std::vector<LNTerm> args) {
  term::NoEq sym{f, static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(sym, std::move(args));
}
NodeId node(int i) {
  return NodeId("n", term::LSortNode, i);
}
LNFact st(const char* n, std::vector<LNTerm> ts) {
  return protoFact(Linear, n, std::move(ts));
}

// The message node i sends: recurring between neighbours, so that it is worth abbreviating.
LNTerm message(int i) {
  return fn("senc",
            {term::fAppPair(var("nonce", term::LSortFresh, i), var("A", term::LSortPub, i % 7)),
             fn("pk", {var("ltk", term::LSortFresh, i % 5)})});
}

RuleACInst instance(int i) {
  const LNTerm in = message(i - 1), out = message(i);
  if (i % 3 == 1) {
    IntrRuleACInfo info = i % 2 ? IntrRuleACInfo{IRecvRule{}} : IntrRuleACInfo{ISendRule{}};
    return RuleACInst{RuleACInstInfo{IntrInfo<IntrRuleACInfo>{info}},
                      {st("Msg", {in}), st("Aux", {in})},
                      {st("Msg", {out}), st("Aux", {out})},
                      {},
                      {}};
  }
  RuleAttributes attrs;
  attrs.role = i % 2 ? "Initiator" : "Responder";
  ProtoRuleACInstInfo info{StandRule{"Step_" + std::to_string(i % 4)}, attrs, {}};
  return RuleACInst{
      RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{info}},
      {st("State", {in, var("s", term::LSortMsg, i)}), inFact(in)},
      {st("State", {out, var("s", term::LSortMsg, i + 1)}), outFact(out)},
      {st("Sent", {out}), st("Key", {fn("pk", {var("ltk", term::LSortFresh, i % 5)})})},
      {}};
}

System generated() {
  System s = emptySystem(SourceKind::RawSource, false);
  constexpr int kNodes = 300;
  for (int i = 0; i < kNodes; ++i) s._sNodes.insert_or_assign(node(i), instance(i));
  // Edges into every node from its two predecessors (597), and three into nodes the system
  // lacks, which the graph shows as missing nodes.
  for (int i = 1; i < kNodes; ++i) {
    s._sEdges.insert(Edge{{node(i - 1), ConcIdx{0}}, {node(i), PremIdx{0}}});
    if (i > 1) s._sEdges.insert(Edge{{node(i - 2), ConcIdx{1}}, {node(i), PremIdx{1}}});
  }
  for (int k = 0; k < 3; ++k)
    s._sEdges.insert(Edge{{node(kNodes - 1 - k), ConcIdx{0}}, {node(kNodes + k), PremIdx{0}}});
  // 1,000 forward ordering atoms of mixed reasons: no cycle, many implied.
  std::uint64_t x = 12345;
  const Reason reasons[] = {Reason::Formula, Reason::InjectiveFacts, Reason::Fresh,
                            Reason::Adversary, Reason::NormalForm};
  while (s._sLessAtoms.size() < 1000) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const int a = static_cast<int>((x >> 33) % kNodes);
    const int b = a + 1 + static_cast<int>((x >> 13) % 40);
    if (b < kNodes) s._sLessAtoms.insert(LessAtom{node(a), node(b), reasons[(x >> 7) % 5]});
  }
  return s;
}

void SystemToGraphDefault(benchmark::State& state) {
  const System s = generated();
  for (auto _ : state) {
    const graph::Graph g = graph::systemToGraph(s, graph::defaultGraphOptions);
    benchmark::DoNotOptimize(&g._gRepr.get());
    benchmark::DoNotOptimize(&g._gAbbreviations.get());
  }
  const graph::Graph g = graph::systemToGraph(s, graph::defaultGraphOptions);
  state.counters["clusters"] = static_cast<double>(g._gRepr.get()._grClusters.size());
  state.counters["abbreviations"] = static_cast<double>(g._gAbbreviations.get().size());
}
BENCHMARK(SystemToGraphDefault)->Unit(benchmark::kMillisecond);

void DotSystemCompactDefault(benchmark::State& state) {
  const System s = generated();
  for (auto _ : state) {
    utils::DotGen gen;
    dot::dotSystemCompact(graph::defaultGraphOptions, dot::defaultDotOptions, s, gen);
    benchmark::DoNotOptimize(gen.statements().data());
  }
  utils::DotGen gen;
  dot::dotSystemCompact(graph::defaultGraphOptions, dot::defaultDotOptions, s, gen);
  state.counters["statements"] = static_cast<double>(gen.statements().size());
}
BENCHMARK(DotSystemCompactDefault)->Unit(benchmark::kMillisecond);

void DotTextRendering(benchmark::State& state) {
  utils::DotGen gen;
  dot::dotSystemCompact(graph::defaultGraphOptions, dot::defaultDotOptions, generated(), gen);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = gen.render();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(DotTextRendering)->Unit(benchmark::kMillisecond);

// ---- JSON export ---------------------------------------------------------------------------
// Both JSON texts of the same system, graph building included: the compact one without printed
// texts, the indented one with them. Aim: under 50 ms each.

void SequentsToJSON(benchmark::State& state) {
  const diduro::json::LabelledSystems systems{{"generated", generated()}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = diduro::json::sequentsToJSON(graph::defaultGraphOptions, systems);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(SequentsToJSON)->Unit(benchmark::kMillisecond);

void SequentsToJSONPretty(benchmark::State& state) {
  const diduro::json::LabelledSystems systems{{"generated", generated()}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text =
        diduro::json::sequentsToJSONPretty(graph::defaultGraphOptions, systems);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(SequentsToJSONPretty)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_graph

BENCHMARK_MAIN();
