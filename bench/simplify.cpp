// The simplification rules on a system of 30 nodes at their fixed point, where every rule answers
// Unchanged: the cost of a pass that finds nothing to do, paid at the end of every simplification.
// Aim: all six together under 0.3 ms. `orderFreshVariables` asks at most one unification per node
// pair per call (counter "unifications", against "node_pairs"); with the memo of one simplifier
// call warm it asks none.
//
// The whole simplifier on systems of an eight-round protocol (with symmetric encryption, and with
// Diffie-Hellman), reached from a lemma's initial system by a fixed sequence of goal solutions:
// the prover's first ranked goal that is not a disjunction each time (disjunctions are left
// open), its case with the most nodes, until 20 nodes or more with 2 to 4 open disjunctions, or
// no such goal is left (counters "nodes" and "open_disj" say where the road ended). Counters per
// call: simplifier passes and Maude round trips (misses of the Maude memo; "first_misses" for the
// first call, before the memo knows the system). Aims: re-simplifying a simplified system makes no
// round trip and takes under 0.5 ms; simplifying right after one goal solution takes under 3 ms
// with symmetric encryption, under 10 ms with Diffie-Hellman.
#include "Diduro/Solver/Simplify/Simplify.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "Diduro/Solver/Simplify/SimplifyRules.hpp"
#include "term/MaudeSig.hpp"

namespace bench_simplify {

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
                               false,
                               {}};
  return pc;
}

LNGuarded formula(const char* text) {
  auto r =
      reader::parseStringWState(reader::mkStateSig(sig()), "bench", reader::plainFormula(), text);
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

// ---- the whole simplifier on systems of example theories ------------------------------------

// A run of eight message rounds, each round's input the previous round's output: symmetric
// encryption under a shared key, or pairs carrying a Diffie-Hellman half-key. The two added
// restrictions give a disjunction for each of the messages of rounds 1 and 2 the adversary
// sends; it holds in every trace but stays open until a goal solution settles it. The road is
// walked from the initial system of the exists-trace lemma.
constexpr int kRounds = 8;

std::string roundTheory(bool dh) {
  auto msg = [&](int i, const char* n) {
    const std::string tag = "'" + std::to_string(i) + "'";
    return dh ? "<" + tag + ", 'g'^x, " + n + ">" : "senc(<" + tag + ", " + n + ">, k)";
  };
  const std::string st = dh ? "x" : "k";
  std::string t = std::string("diduro rounds\nbegin\nbuiltins: ") +
                  (dh ? "diffie-hellman" : "symmetric-encryption") + "\n";
  t += dh ? "rule Setup: [ Fr(~x) ] --> [ !Key(~x) ]\n"
          : "rule Setup: [ Fr(~k) ] --> [ !Key(~k) ]\n";
  t += "rule Start: [ !Key(" + st + "), Fr(~n) ] --[ Step0(~n) ]-> [ S0(" + st + ", ~n), Out(" +
       msg(0, "~n") + ") ]\n";
  for (int i = 1; i <= kRounds; ++i)
    t += "rule Step" + std::to_string(i) + ": [ S" + std::to_string(i - 1) + "(" + st +
         ", n), In(" + msg(i - 1, "n") + ") ] --[ Step" + std::to_string(i) + "(n) ]-> [ S" +
         std::to_string(i) + "(" + st + ", n), Out(" + msg(i, "n") + ") ]\n";
  for (int i = 1; i <= 2; ++i) {
    const std::string m = dh ? msg(i, "n") : msg(i, "n");
    t += "restriction settled" + std::to_string(i) + ": \"All n " + st + " #i. K(" + m +
         ") @ #i ==> (Ex #j. K(" + m + ") @ #j & #j < #i) | not (Ex #j. K(" + m +
         ") @ #j & #j < #i)\"\n";
  }
  t += "lemma executable: exists-trace \"Ex n #i. Step" + std::to_string(kRounds) +
       "(n) @ #i\"\nend\n";
  return t;
}

struct Fixture {
  std::shared_ptr<const ProofContext> ctx;
  // The simplified system the road reached, and the state right after the next goal solution
  // there (its first case), before simplification.
  RedState simplified, afterGoal;
};

std::size_t openDisjunctions(const System& s) {
  std::size_t n = 0;
  for (const auto& [g, st] : plainOpenGoals(s)) n += std::holds_alternative<DisjG>(g);
  return n;
}

OpenDiduro readRoadTheory(bool dh) {
  auto read = reader::parseOpenDiduroString({}, roundTheory(dh));
  if (read.index() == 0) {
    std::fprintf(stderr, "%s\n", std::get<0>(read).str().c_str());
    std::abort();
  }
  return std::get<1>(std::move(read));
}

const Fixture& fixture(int road) {
  static std::map<int, Fixture> done;
  if (auto it = done.find(road); it != done.end()) return it->second;
  static std::map<int, ClosedDiduro> theories;
  const ClosedDiduro& thy =
      theories.emplace(road, closeDiduro("maude", readRoadTheory(road == 1), false)).first->second;
  const std::string lemmaName = "executable";
  using ClosedLemma = ProtoLemma<LNFormula, IncrementalProof>;
  const std::vector<ClosedLemma> lemmas = diduroLemmas(thy);
  const std::size_t at = *lookupLemmaIndex(lemmaName, thy);
  const std::vector<ClosedDiduro::Item> before(
      thy._thyItems.begin(), thy._thyItems.begin() + static_cast<std::ptrdiff_t>(at - 1));
  const ClosedLemma* lemma = nullptr;
  for (const auto& l : lemmas)
    if (l._lName == lemmaName) lemma = &l;
  auto ctx = std::make_shared<const ProofContext>(getProofContext(*lemma, thy));
  System s = mkSystem(*ctx, diduroRestrictions(thy), before, lemma->_lFormula);
  s = simplifySystem()(*ctx, RedState{s, utils::FreshState(term::avoid(s))}).at(0).second.sys;

  // The fixed road (see the top of the file).
  std::optional<System> last;
  for (int step = 0; step < 200; ++step) {
    const std::size_t nodes = s._sNodes.size(), disj = openDisjunctions(s);
    last = s;
    // Checked before ranking, which runs the first method's step and so teaches the Maude memo
    // that step's queries.
    if (nodes >= 20 && disj >= 2 && disj <= 4) break;
    const auto ms = rankProofMethods(SmartRanking{false}, {}, ctx, s);
    const RankedMethod* chosen = nullptr;
    for (const RankedMethods* l = &ms; !chosen && !l->empty(); l = &l->tail()) {
      const auto* g = std::get_if<SolveGoal>(&l->head().method);
      if (g && !std::holds_alternative<DisjG>(g->goal) && !l->head().cases.empty())
        chosen = &l->head();
    }
    if (!chosen) break;
    const System* best = nullptr;
    for (const auto& [name, c] : chosen->cases)
      if (!best || c._sNodes.size() > best->_sNodes.size()) best = &c;
    s = *best;
  }
  s = *last;
  // The measured step solves the first open goal with a case, disjunctions included.
  Fixture f{ctx, RedState{s, utils::FreshState(term::avoid(s))}, {}};
  for (const auto& [g, st] : openGoals(s)) {
    auto cs = solveGoal(g)(*ctx, f.simplified);
    if (cs.empty()) continue;
    f.afterGoal = std::move(cs.front().second);
    break;
  }
  return done.emplace(road, std::move(f)).first->second;
}

std::uint64_t maudeMisses(const ProofContext& pc) {
  return pcMaudeHandle.get(pc).process().stats().misses;
}

void runSimplifier(benchmark::State& state, const ProofContext& pc, const RedState& st) {
  const std::uint64_t m0 = maudeMisses(pc);
  benchmark::DoNotOptimize(simplifySystem()(pc, st));
  state.counters["first_misses"] = static_cast<double>(maudeMisses(pc) - m0);
  const std::uint64_t p0 = simplify_detail::passesRun(), m1 = maudeMisses(pc);
  std::uint64_t calls = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(simplifySystem()(pc, st));
    ++calls;
  }
  state.counters["passes"] =
      static_cast<double>(simplify_detail::passesRun() - p0) / static_cast<double>(calls);
  state.counters["misses"] = static_cast<double>(maudeMisses(pc) - m1) / static_cast<double>(calls);
  state.counters["nodes"] = static_cast<double>(st.sys._sNodes.size());
  state.counters["open_disj"] = static_cast<double>(openDisjunctions(st.sys));
}

// Arg: 0 symmetric encryption, 1 Diffie-Hellman.
void Resimplify(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  runSimplifier(state, *f.ctx, f.simplified);
}
BENCHMARK(Resimplify)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void AfterOneGoalSolution(benchmark::State& state) {
  const Fixture& f = fixture(static_cast<int>(state.range(0)));
  runSimplifier(state, *f.ctx, f.afterGoal);
}
BENCHMARK(AfterOneGoalSolution)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench_simplify

BENCHMARK_MAIN();
