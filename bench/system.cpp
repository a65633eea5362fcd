// The costs of the constraint system's updates and precedence test on systems of 100 and 1,000
// nodes (three-premise rule instances, their premise goals, an edge into every premise): a
// one-field update must not depend on the size, a one-entry update only logarithmically.
#include "Diduro/Constraint/System.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench_system {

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

// The conclusions of instance i are premises 0 and 1 of instance i + 1: instance 4 concludes
// A(x_5) and B(y_5), which instance 5 takes. The edges of systemOf therefore join equal facts.
RuleACInst instance(int i) {
  ProtoRuleACInstInfo info{StandRule{"R"}, {}, {}};
  return RuleACInst{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{info}},
                    {st("A", {v("x", i)}), st("B", {v("y", i)}), inFact(v("z", i))},
                    {st("A", {v("x", i + 1)}), st("B", {v("y", i + 1)})},
                    {st("Act", {v("x", i)})},
                    {}};
}

System systemOf(int n) {
  System s = emptySystem(SourceKind::RawSource, false);
  for (int i = 0; i < n; ++i) {
    const RuleACInst r = instance(i);
    s._sNodes.insert_or_assign(node(i), r);
    for (std::int64_t p = 0; p < 3; ++p) {
      s._sGoals.insert_or_assign(PremiseG{{node(i), PremIdx{p}}, r._rPrems[p]},
                                 GoalStatus{p == 2, s._sNextGoalNr, false});
      s._sNextGoalNr = s._sNextGoalNr + 1;
    }
    // Node 0 has no predecessor, so 100 nodes give 2 * 99 = 198 edges; premise 2 gets none.
    if (i > 0) {
      s._sEdges.insert(Edge{{node(i - 1), ConcIdx{0}}, {node(i), PremIdx{0}}});
      s._sEdges.insert(Edge{{node(i - 1), ConcIdx{1}}, {node(i), PremIdx{1}}});
    }
  }
  return s;
}

void SetNextGoalNr(benchmark::State& state) {
  const System s = systemOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // s stays as built, so each pass starts from the same system; making and dropping t is timed
    // too.
    System t = sNextGoalNr.set(s, 7);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(SetNextGoalNr)->Arg(100)->Arg(1000);

void InsertGoal(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const System s = systemOf(n);
  // systemOf enters only premise goals, so this action goal is a new key and the map grows.
  const Goal g = ActionG{node(n / 2), st("Act", {v("w", 0)})};
  for (auto _ : state) {
    // A fresh copy per pass keeps the insertion new; inserting into one system would overwrite the
    // entry from the second pass on.
    System t = s;
    t._sGoals.insert_or_assign(g, GoalStatus{false, t._sNextGoalNr, false});
    t._sNextGoalNr = t._sNextGoalNr + 1;
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(InsertGoal)->Arg(100)->Arg(1000);

void MarkSolved(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const System s = systemOf(n);
  // Rebuilds the key systemOf stored: for n = 100, premise 0 of node 50 with A(x_50). The lookup
  // below is dereferenced unchecked, so the two must stay equal.
  const Goal g = PremiseG{{node(n / 2), PremIdx{0}}, instance(n / 2)._rPrems[0]};
  for (auto _ : state) {
    System t = s;
    GoalStatus st = *t._sGoals.lookup(g);
    st._gsSolved = true;
    t._sGoals.insert_or_assign(g, st);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(MarkSolved)->Arg(100)->Arg(1000);

void AddNode(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const System s = systemOf(n);
  // systemOf uses the indices 0 to n - 1, so node n is new; its instance is built outside the
  // timed loop.
  const RuleACInst r = instance(n);
  for (auto _ : state) {
    System t = sNodes.modify(s, [&](NodeMap m) {
      m.insert_or_assign(node(n), r);
      return m;
    });
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(AddNode)->Arg(100)->Arg(1000);

// Prepared once, asked 1,000 times about pairs spread over the chain.
void AlwaysBefore1000(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const System s = systemOf(n);
  for (auto _ : state) {
    // Built inside the timed loop, so a measurement covers the preparation plus the 1,000
    // questions.
    const AlwaysBefore before = alwaysBefore(s);
    int yes = 0;
    // 7 and 13 share no factor with 100 or 1,000, so every node occurs on both sides. With n =
    // 100, q = 1 asks (7, 13), q = 10 asks (70, 30) against the chain, and q = 50 asks node 50
    // about itself.
    for (int q = 0; q < 1000; ++q) yes += before(node((q * 7) % n), node((q * 13) % n));
    benchmark::DoNotOptimize(yes);
  }
}
BENCHMARK(AlwaysBefore1000)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_system

BENCHMARK_MAIN();
