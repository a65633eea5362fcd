// Equations, disequalities and orderings from injective facts against a live Maude: the cutting
// of terms, the consequence of each behaviour, the finishing step's orderings, and a theory whose
// analysis leaves a position uncut.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "Diduro/Tools/InjectiveFacts.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Solver/Simplify/SimplifyTestUtil.hpp"
#include "utils/Fatal.hpp"

namespace diduro::simptest {
namespace simplify_injective_live_test {

using enum MonotonicBehaviour;
using systest::fct;
using systest::msg;
using systest::protoInst;
using BTerm = BTermOf<term::Name>;

// Places instances of a linear fact St, tied together by the fresh identifier id in their first
// term, on nodes and checks what follows for their second terms and the order of the nodes. The
// tests of single steps write the behaviour of the second term into the context by hand and read
// back the indicator, the formulas and the ordering atoms. The last test derives the behaviours
// from rule texts, runs the whole simplifier and reads the equation store. The shared variables
// have distinct indices below 50, where the runs start numbering new ones.
const LNTerm id = term::varTerm(term::LVar("id", term::LSortFresh, 1));
const LNTerm x = msg("x", 2), y = msg("y", 3), z = msg("z", 4);
const NodeId na = node("a", 5), nb = node("b", 6), nk = node("k", 7), nj = node("j", 8),
             ni = node("i", 9);
const FactTag stTag = ProtoFact{Linear, "St", 2};

LNTerm pr(LNTerm l, LNTerm r) {
  return term::fAppPair(std::move(l), std::move(r));
}
LNFact St(LNTerm v) {
  return fct("St", {id, std::move(v)});
}
LNGuarded eqFormula(const LNTerm& s, const LNTerm& t) {
  return LNGuarded::gAto(EqE<BTerm>{lTermToBTerm(s), lTermToBTerm(t)});
}
// The negation of s = t in guarded form: with no variables bound, the guard s = t leads to
// falsity.
LNGuarded diseq(const LNTerm& s, const LNTerm& t) {
  return LNGuarded::gGuarded(Quantifier::All, {}, {EqE<BTerm>{lTermToBTerm(s), lTermToBTerm(t)}},
                             gfalse());
}
// Copies the fixture's context and replaces its injective facts by this one entry, so results
// depend on the behaviours given here.
ProofContext injectiveContext(BehaviourLists bs, FactTag tag = stTag) {
  ProofContext c = pc();
  c._pcInjectiveFactInsts = {{std::move(tag), std::move(bs)}};
  return c;
}
// Returns the message of the fatal error fn raises. If fn returns normally, the text at the end
// makes the caller's comparison fail with a readable reason.
std::string fatalText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "no fatal error";
}

// The number says how many pieces to cut: 3 turns <a, <b, c>> into a, b, c, while with 2 the last
// piece keeps the remaining pair <b, c>.
TEST(SimplifyInjectiveLive, ShapeTermCutsAlongRightNestedPairs) {
  const LNTerm a = msg("a"), b = msg("b"), c = msg("c");
  const BehaviourLists bs{{Constant}, {Increasing, Unstable}};
  EXPECT_EQ(shapeTerm(3, pr(a, pr(b, c)), stTag, bs), (std::vector<LNTerm>{a, b, c}));
  EXPECT_EQ(shapeTerm(2, pr(a, pr(b, c)), stTag, bs), (std::vector<LNTerm>{a, pr(b, c)}));
  EXPECT_EQ(shapeTerm(1, a, stTag, bs), (std::vector<LNTerm>{a}));
  EXPECT_EQ(fatalText([&] { shapeTerm(0, pr(a, b), stTag, bs); }),
            "shapeTerm: cannot take an integer with size less than 1");
  // Three pieces of <a, b> need a second cut, but the rest after a is b, which is no pair; the
  // message names that rest, not the whole term.
  EXPECT_EQ(fatalText([&] { shapeTerm(3, pr(a, b), stTag, bs); }),
            "shapeTerm: the term (" + utils::show(b) +
                ") does not have enough pairs.\nOccured in fact: (ProtoFact Linear \"St\" 2) "
                "with behavior [[=],[≤,.]]");
}

TEST(SimplifyInjectiveLive, AFactWithoutTermsCannotBeInjective) {
  System s = systest::addNode(emptySystem(SourceKind::RefinedSource, false), na,
                              protoInst("A", {fct("E", {})}, {}));
  const ProofContext c = injectiveContext({{Constant}}, ProtoFact{Linear, "E", 0});
  EXPECT_EQ(fatalText([&] {
              exploitInjectiveFacts()(c, RedState{s, utils::FreshState(50)});
            }),
            "a fact with no terms cannot be injective");
}

// One St fact on node a with second term va and one on node b with vb, under the single behaviour
// b.
struct Row {
  const char* what;
  MonotonicBehaviour b;
  LNTerm va, vb;
  bool ordered;                        // a < b holds beforehand
  std::vector<LNGuarded> knownBefore;  // formulas in the system beforehand
  ChangeIndicator expected;
  std::vector<LNGuarded> expectFormulas;  // among the known formulas afterwards
  std::vector<std::string> expectLess;    // the ordering atoms afterwards
  bool nodesMerged = false;
};

// A term counts as smaller than one that contains it, so with x and <x, z> Increasing puts a
// before b and Decreasing puts b before a. Under a strict behaviour equal terms mean one node,
// while the unrelated x and y yield nothing until the nodes are ordered; then they must differ.
TEST(SimplifyInjectiveLive, EachBehaviourHasItsConsequence) {
  const std::string ab = "#a.5 < #b.6: injective facts";
  const std::string ba = "#b.6 < #a.5: injective facts";
  const std::string given = "#a.5 < #b.6: formula";
  const std::vector<Row> rows{
      {"constant, unequal",
       Constant,
       x,
       y,
       false,
       {},
       Changed,
       {eqFormula(x, y), eqFormula(y, x)},
       {}},
      {"constant, equal", Constant, x, x, false, {}, Unchanged, {}, {}},
      {"strict, equal: one node", StrictlyIncreasing, x, x, false, {}, Changed, {}, {}, true},
      {"strict, unordered", StrictlyIncreasing, x, y, false, {}, Unchanged, {}, {}},
      {"strict, ordered",
       StrictlyIncreasing,
       x,
       y,
       true,
       {},
       Changed,
       {diseq(x, y), diseq(y, x)},
       {given}},
      {"strict, ordered, known",
       StrictlyIncreasing,
       x,
       y,
       true,
       {diseq(x, y)},
       Unchanged,
       {},
       {given}},
      {"strict, ordered, known reversed",
       StrictlyDecreasing,
       x,
       y,
       true,
       {diseq(y, x)},
       Unchanged,
       {},
       {given}},
      {"increasing", Increasing, x, pr(x, z), false, {}, Changed, {}, {ab}},
      {"decreasing", Decreasing, x, pr(x, z), false, {}, Changed, {}, {ba}},
      {"increasing, implied", Increasing, x, pr(x, z), true, {}, Unchanged, {}, {given}},
      {"unstable", Unstable, x, pr(x, z), false, {}, Unchanged, {}, {}},
  };
  for (const auto& r : rows) {
    System s = emptySystem(SourceKind::RefinedSource, false);
    s = systest::addNode(s, na, protoInst("A", {St(r.va)}, {}));
    s = systest::addNode(s, nb, protoInst("B", {St(r.vb)}, {}));
    if (r.ordered) s._sLessAtoms.insert(LessAtom{na, nb, Reason::Formula});
    // A disequality placed here in either direction is enough to keep the step from adding one, as
    // the two rows marked known show.
    s._sFormulas =
        utils::Shared<FormulaSet>(FormulaSet(r.knownBefore.begin(), r.knownBefore.end()));
    // With one behaviour for the second term, <x, z> is compared whole and not cut into x and z.
    const auto cs =
        runReduction(exploitInjectiveFacts(), injectiveContext({{r.b}}), s, utils::FreshState(50));
    ASSERT_EQ(cs.size(), 1U) << r.what;
    const System& out = cs[0].first.second;
    EXPECT_EQ(cs[0].first.first, r.expected) << r.what;
    // The formula may be open or already solved by the time the step returns, so either set will
    // do.
    for (const auto& f : r.expectFormulas)
      EXPECT_TRUE(out._sFormulas->count(f) || out._sSolvedFormulas->count(f)) << r.what;
    EXPECT_EQ(lessTexts(out), r.expectLess) << r.what;
    EXPECT_EQ(merged(out, na, nb), r.nodesMerged) << r.what;
    if (r.expected == Unchanged) {
      EXPECT_EQ(out, s) << r.what;
    }
  }
}

TEST(SimplifyInjectiveLive, TheFinishingStepOrdersTheOtherHolders) {
  // k passes St(~id, x) to j; i lies before j and holds the same instance.
  struct Case {
    const char* what;
    RuleACInst i;
    bool kBeforeI;
    std::vector<std::string> expected;
  };
  const RuleACInst k = protoInst("K", {}, {St(x)});
  const std::vector<Case> cases{
      {"i and k never one node",
       protoInst("I", {St(y)}, {}),
       false,
       {"#i.9 < #k.7: injective facts", "#i.9 < #j.8: formula"}},
      {"i could be k, k before i",
       protoInst("K", {}, {St(y)}),
       true,
       {"#k.7 < #i.9: formula", "#j.8 < #i.9: injective facts", "#i.9 < #j.8: formula"}},
      {"i could be k or j", protoInst("K", {}, {St(y)}), false, {"#i.9 < #j.8: formula"}},
      {"another identifier",
       protoInst("I", {fct("St", {x, y})}, {}),
       false,
       {"#i.9 < #j.8: formula"}},
  };
  for (const auto& c : cases) {
    System s = emptySystem(SourceKind::RefinedSource, false);
    s = systest::addNode(s, nk, k);
    s = systest::addNode(s, nj, protoInst("J", {St(x)}, {}));
    s = systest::addNode(s, ni, c.i);
    // This edge makes k and j consecutive holders of the fact; without it there is no pair for i
    // to be ordered against.
    s._sEdges.insert(Edge{conc(nk, 0), prem(nj, 0)});
    s._sLessAtoms.insert(LessAtom{ni, nj, Reason::Formula});
    if (c.kBeforeI) s._sLessAtoms.insert(LessAtom{nk, ni, Reason::Formula});
    const auto cs = execReduction(orderInjectiveFactInstances(), injectiveContext({{Unstable}}), s,
                                  utils::FreshState(50));
    ASSERT_EQ(cs.size(), 1U);
    EXPECT_EQ(lessTexts(cs[0].first), c.expected) << c.what;
  }
}

// Compares images under the store's substitution, because an equation may be solved by binding
// either side.
bool sameImage(const System& s, const LNTerm& l, const LNTerm& r) {
  const auto& sub = s._sEqStore->_eqsSubst();
  return term::apply(sub, l) == term::apply(sub, r);
}

// Two instances of St with one identifier, under the behaviours that closing finds for the rules.
std::vector<ExecCase> simplifyTwoInstances(const std::vector<solvertest::RuleText>& rules,
                                           const LNTerm& va, const LNTerm& vb,
                                           InjectiveFactInstances* found) {
  const auto& th = theory();
  std::vector<ProtoRuleE> rs;
  for (const auto& t : rules) rs.push_back(solvertest::readRule(th.sig, t));
  *found = simpleInjectiveFactInstances(th.maude.sig().reducibleFunSyms, rs);
  ProofContext c = pc();
  c._pcInjectiveFactInsts = *found;
  System s = emptySystem(SourceKind::RefinedSource, false);
  s = systest::addNode(s, na, protoInst("A", {St(va)}, {}));
  s = systest::addNode(s, nb, protoInst("B", {St(vb)}, {}));
  return execReduction(simplifySystem(), c, s, utils::FreshState(50));
}

TEST(SimplifyInjectiveLive, APositionWithoutPairsInEveryRuleStaysUncut) {
  const LNTerm a = msg("a", 10), b = msg("b", 11), a2 = msg("a", 12), b2 = msg("b", 13);
  InjectiveFactInstances found;
  // Create and Keep hold a plain variable where Pair holds a pair, so the position keeps one
  // behaviour. The whole terms are equated and x becomes <a, b>.
  const auto mixed = simplifyTwoInstances({{"Create", {"Fr(~id)", "In(x)"}, {}, {"St(~id, x)"}},
                                           {"Keep", {"St(~id, x)"}, {}, {"St(~id, x)"}},
                                           {"Pair", {"St(~id, <a, b>)"}, {}, {"St(~id, <a, b>)"}}},
                                          x, pr(a, b), &found);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found.begin()->second, (BehaviourLists{{Constant}}));
  ASSERT_EQ(mixed.size(), 1U);
  EXPECT_TRUE(sameImage(mixed[0].first, x, pr(a, b)));

  // Now both rules hold a pair, so the position is cut in two and the parts are equated one by
  // one: a.10 with a.12 and b.11 with b.13.
  const auto paired =
      simplifyTwoInstances({{"Create", {"Fr(~id)", "In(a)", "In(b)"}, {}, {"St(~id, <a, b>)"}},
                            {"Pair", {"St(~id, <a, b>)"}, {}, {"St(~id, <a, b>)"}}},
                           pr(a, b), pr(a2, b2), &found);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found.begin()->second, (BehaviourLists{{Constant, Constant}}));
  ASSERT_EQ(paired.size(), 1U);
  EXPECT_TRUE(sameImage(paired[0].first, a, a2));
  EXPECT_TRUE(sameImage(paired[0].first, b, b2));
}

}  // namespace simplify_injective_live_test
}  // namespace diduro::simptest
