// Automatic loop breakers against a running Maude, over a small element type that may or may
// not carry a rule, as theory items do.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "Diduro/Tools/LoopBreakers.hpp"
#include "term/MaudeSig.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"

namespace diduro {
namespace loop_breakers_live_test {

using namespace diduro::testing;
using term::LNTerm;

const term::MaudeSig& xorSig() {
  static const term::MaudeSig s = term::mappend(term::pairMaudeSig(), term::xorMaudeSig());
  return s;
}
const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude("maude", xorSig());
  return h;
}

// Ordered by key alone, so two elements with one key are one element to the graph.
struct Elem {
  int key = 0;
  std::optional<ProtoRuleAC> rule;
};

const LNTerm x = var("x"), y = var("y"), k = var("k", term::LSortFresh);
LNTerm f(LNTerm t) {
  return app("f", {t});
}
LNFact St(LNTerm t) {
  return st("St", {t});
}

// A rule with `variants` empty variants (free theory: the rule is its only form).
Elem elem(int key, std::vector<LNFact> prems, std::vector<LNFact> concs, std::size_t variants = 1,
          std::vector<PremIdx> breakers = {}) {
  ProtoRuleACInfo info = acInfo(stand("R"));
  info._pracVariants.getDisj = std::vector<term::LNSubstVFresh>(variants);
  info._pracLoopBreakers = std::move(breakers);
  return Elem{key, ProtoRuleAC{info, std::move(prems), std::move(concs), {}, {}}};
}

struct Outcome {
  AutoLoopBreakers<Elem> result;
  int setterCalls = 0;
};

Outcome run(const std::vector<Elem>& es, const term::MaudeHandle& h = maude()) {
  Outcome out;
  out.result = useAutoLoopBreakersAC(
      [](const Elem& a, const Elem& b) { return a.key < b.key; },
      [](const Elem& e) {
        return e.rule ? enumPrems(*e.rule) : std::vector<std::pair<PremIdx, LNFact>>{};
      },
      [](const Elem& e) {
        return e.rule ? enumConcs(*e.rule) : std::vector<std::pair<ConcIdx, LNFact>>{};
      },
      [](const Elem& e) {
        return e.rule ? e.rule->_rInfo._pracVariants.getDisj : std::vector<term::LNSubstVFresh>{};
      },
      [&](std::vector<PremIdx> ps, Elem e) {
        ++out.setterCalls;
        if (e.rule) e.rule->_rInfo._pracLoopBreakers = std::move(ps);
        return e;
      },
      es, h);
  return out;
}

std::vector<PremIdx> breakersOf(const Elem& e) {
  return e.rule->_rInfo._pracLoopBreakers;
}
LoopNode node(std::size_t e, std::int64_t p) {
  return {e, PremIdx{p}};
}
using Edges = std::vector<std::pair<LoopNode, LoopNode>>;

TEST(AutoLoopBreakers, SelfSolvingPremiseIsItsOwnBreaker) {
  // The step's premise St(x) is solved by its own conclusion St(f(x)), renamed apart first.
  const Outcome r =
      run({elem(0, {St(x)}, {St(f(x))}), elem(1, {freshFact(k)}, {St(k)}, 1, {PremIdx{3}})});
  EXPECT_EQ(r.result.edges, (Edges{{node(0, 0), node(0, 0)}, {node(0, 0), node(1, 0)}}));
  EXPECT_EQ(r.result.loopBreakers, (std::vector<LoopNode>{node(0, 0)}));
  ASSERT_EQ(r.result.elements.size(), 2u);
  EXPECT_EQ(breakersOf(r.result.elements[0]), std::vector<PremIdx>{PremIdx{0}});
  // The earlier list of the creating rule is replaced by the empty one.
  EXPECT_TRUE(breakersOf(r.result.elements[1]).empty());
  EXPECT_EQ(r.result.elements[1].key, 1);
}

TEST(AutoLoopBreakers, EdgesComeOncePerPairOfRulesAndPremiseInLoopOrder) {
  // R0 consumes St and In and produces St; R1 consumes St and produces St twice, under two
  // variants: every combination unifies, yet each (r1, r2, p2) gives its edges once.
  const Elem r0 = elem(0, {St(x), inFact(y)}, {St(term::fAppPair(x, y))});
  const Elem r1 = elem(1, {St(x)}, {St(f(x)), St(x)}, 2);
  const Outcome r = run({r0, r1});
  EXPECT_EQ(r.result.edges, (Edges{{node(0, 0), node(0, 0)},
                                   {node(0, 0), node(0, 1)},
                                   {node(1, 0), node(0, 0)},
                                   {node(1, 0), node(0, 1)},
                                   {node(0, 0), node(1, 0)},
                                   {node(1, 0), node(1, 0)}}));
}

TEST(AutoLoopBreakers, NoSourcesPremiseIsOnlyATarget) {
  const LNFact hidden = protoFactAnn(Linear, "St", {NoSources}, std::vector<LNTerm>{x});
  const Outcome r = run({elem(0, {hidden}, {St(f(x))}), elem(1, {St(y)}, {outFact(y)})});
  EXPECT_EQ(r.result.edges, (Edges{{node(1, 0), node(0, 0)}}));
  EXPECT_TRUE(r.result.loopBreakers.empty());
}

TEST(AutoLoopBreakers, RulesThatCannotTakePartStayIsolated) {
  // A rule without premises solves St but ends no edge; a rule without variants neither solves
  // nor is solved; an element without a rule has nothing. The setter still runs on all.
  const Outcome r = run({elem(0, {}, {St(x)}), elem(1, {St(x)}, {St(x)}, 0, {PremIdx{0}}),
                         Elem{2, {}}, elem(3, {St(y)}, {outFact(y)})});
  EXPECT_TRUE(r.result.edges.empty());
  EXPECT_TRUE(r.result.loopBreakers.empty());
  EXPECT_EQ(r.setterCalls, 4);
  EXPECT_TRUE(breakersOf(r.result.elements[1]).empty());
  EXPECT_FALSE(r.result.elements[2].rule.has_value());
}

TEST(AutoLoopBreakers, EqualElementsAreOneNode) {
  const Elem step = elem(0, {St(x)}, {St(f(x))});
  const Outcome r = run({step, step});
  EXPECT_EQ(r.result.loopBreakers.size(), 1u);
  EXPECT_EQ(breakersOf(r.result.elements[0]), std::vector<PremIdx>{PremIdx{0}});
  EXPECT_EQ(breakersOf(r.result.elements[1]), std::vector<PremIdx>{PremIdx{0}});
}

// Unification is modulo AC (the rest of the theory lives in the variants): St(x ⊕ y) meets
// St(x ⊕ ⟨y, y⟩) through Maude, never St(⟨x ⊕ y, x⟩).
const LNTerm sum = term::fAppAC(term::Xor, {x, y});
const LNTerm sumF = term::fAppAC(term::Xor, {x, term::fAppPair(y, y)});

TEST(AutoLoopBreakers, UnifiesModuloAC) {
  EXPECT_EQ(run({elem(0, {St(sum)}, {St(sumF)})}).result.edges, (Edges{{node(0, 0), node(0, 0)}}));
  EXPECT_TRUE(run({elem(0, {St(sum)}, {St(term::fAppPair(sum, x))})}).result.edges.empty());
}

TEST(AutoLoopBreakers, FreeRulesAskMaudeNothing) {
  const term::MaudeHandle fresh = term::startMaude("maude", xorSig());
  std::vector<Elem> es;
  for (int i = 0; i < 6; ++i)
    es.push_back(elem(i, {St(x), inFact(term::fAppPair(x, y))}, {St(f(x)), outFact(y)}));
  const Outcome r = run(es, fresh);
  EXPECT_FALSE(r.result.edges.empty());
  const auto stats = fresh.process().stats();
  EXPECT_EQ(stats.hits + stats.misses, 0u);
}

TEST(AutoLoopBreakers, FailingMaudeIsNeverNotUnifiable) {
  term::MaudeHandle fresh = term::startMaude("maude", xorSig());
  term::maude::Limits limits = fresh.limits();
  limits.unify = std::chrono::milliseconds(0);
  fresh = fresh.withLimits(limits);
  std::optional<Outcome> r;
  try {
    r = run({elem(0, {St(sum)}, {St(sumF)})}, fresh);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("deadline"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(r.has_value());
}

}  // namespace loop_breakers_live_test
}  // namespace diduro
