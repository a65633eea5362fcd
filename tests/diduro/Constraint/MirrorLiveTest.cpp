// Mirroring a diff system onto the other side with a live Maude: the premise queries, the
// counterpart instances of one node and the mirror dependency graphs of whole systems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Constraint/Mirror.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "tests/diduro/Constraint/MirrorTestUtil.hpp"

namespace diduro {
namespace mirror_live_test {

using namespace systest;     // NOLINT(google-build-using-namespace)
using namespace mirrortest;  // NOLINT(google-build-using-namespace)

TEST(PremiseQueries, PremisesWithFactAndOpenSources) {
  const NodeId a = node("a", 1), b = node("b", 2), c = node("c", 3), ghost = node("g", 4);
  const LNFact f = fct("F", {msg("x", 1)}), g = fct("G", {msg("y", 1)});
  System s = emptySystem(SourceKind::RawSource, true);
  s = addNode(s, a, protoInst("A", {}, {f, g}));
  s = addNode(s, b, protoInst("B", {f, f, g}, {}));
  // Non-nodes are skipped; both premises of b carry f, in premise order.
  EXPECT_EQ(premisesWithFact(s, f, {ghost, b, a}), (std::vector<NodePrem>{prem(b, 0), prem(b, 1)}));
  EXPECT_TRUE(premisesWithFact(emptySystem(SourceKind::RawSource, true), f, {a}).empty());

  EXPECT_TRUE(openPremiseSources(s).empty()) << "no ordering atom ends at b";
  // The edge feeds G whatever its source carries; c is an action goal with f; the ghost is
  // neither a node nor an action goal with f.
  s._sEdges.insert(Edge{conc(a, 0), prem(b, 2)});
  s._sLessAtoms.insert(LessAtom{a, b, Reason::Formula});
  s._sLessAtoms.insert(LessAtom{c, b, Reason::Formula});
  s._sLessAtoms.insert(LessAtom{ghost, b, Reason::Formula});
  s = insertGoal(s, ActionG{c, f});
  // Only atoms ending at b itself count: a node before a gives nothing.
  s._sLessAtoms.insert(LessAtom{node("d", 5), a, Reason::Formula});
  const std::vector<PremiseSource> want{Edge{conc(a, 0), prem(b, 0)}, std::pair{prem(b, 0), c},
                                        Edge{conc(a, 0), prem(b, 1)}, std::pair{prem(b, 1), c}};
  EXPECT_EQ(openPremiseSources(s), want);
}

TEST(MirrorInstances, CandidatesPerKindOfNode) {
  const auto& t = theory();
  // The right side holds two rules named "Twin"; the left node is an instance of the first.
  const RuleAC twin1 = acRule(t, {"Twin", {"In(x)"}, {"One(x)"}, {"Out(x)"}});
  const RuleAC twin2 = acRule(t, {"Twin", {"In(x)"}, {"Two(x)"}, {"Out(x)"}});
  const DiffProofContext ctx = diffCtx({twin1}, {twin1, twin2});
  utils::FreshState supply(100);
  const RuleACInst x = instOf(twin1, supply);

  struct Row {
    const char* what;
    RuleACInst node;
    std::vector<std::string> names;  // getRuleName of each instance, in order
    std::size_t premises;            // of the first instance
  };
  const IntrRuleACInfo sdec = firstDestr(t);
  IntrRuleACInfo sdecOther = sdec;
  std::get<DestrRule>(sdecOther).remaining = 7;
  std::get<DestrRule>(sdecOther).subterm = !std::get<DestrRule>(sdecOther).subterm;
  const std::vector<Row> rows{
      {"two same-name rules, first first", x, {"Twin", "Twin"}, 1},
      {"_mult with three premises",
       kuNode(ConstrRule{utils::ByteString{"_mult"}}, 3),
       {getRuleName(multRuleInstance(3))},
       3},
      {"_union with two premises",
       kuNode(ConstrRule{utils::ByteString{"_union"}}, 2),
       {getRuleName(unionRuleInstance(2))},
       2},
      {"a destructor whatever its count and flags",
       kuNode(sdecOther, 2),
       {getRuleName(destrRuleOf(t, sdec))},
       1},
  };
  for (const Row& r : rows) {
    utils::FreshState s(100);
    const auto insts = mirrorInstances(ctx, Side::LHS, r.node, s);
    std::vector<std::string> names;
    for (const auto& i : insts) names.push_back(getRuleName(i));
    EXPECT_EQ(names, r.names) << r.what;
    if (!insts.empty()) EXPECT_EQ(insts.front()._rInfo.index(), r.node._rInfo.index()) << r.what;
    if (!insts.empty() && r.node._rInfo.index() == 1)
      EXPECT_EQ(insts.front()._rPrems.size(), r.premises) << r.what << utils::show(insts.front());
  }
  // The two "Twin" instances differ in their actions, in rule order.
  utils::FreshState s1(100);
  const auto twins = mirrorInstances(ctx, Side::LHS, x, s1);
  ASSERT_EQ(twins.size(), 2u);
  EXPECT_EQ(twins[0]._rActs[0].factTag, fct("One", {msg("x")}).factTag);
  EXPECT_EQ(twins[1]._rActs[0].factTag, fct("Two", {msg("x")}).factTag);
  // The same supply state gives the same instances with the same indices.
  utils::FreshState s2(100);
  EXPECT_EQ(mirrorInstances(ctx, Side::LHS, x, s2), twins);
  EXPECT_EQ(s1, s2);
}

TEST(MirrorInstances, XorConstructionAndDestruction) {
  const auto& t = solvertest::xorTheory();
  const DiffProofContext ctx = diffCtxOf(t, {}, {});
  const std::vector<RuleAC> o = joinAllRules(*ctx._dpcPCRight._pcRules);
  const IntrRuleACInfo xorDestr = DestrRule{utils::ByteString{"_xor"}, 0, false, false};
  std::size_t derivedConstr = 0, derivedDestr = 0;
  for (const RuleAC& d : intruderRulesWithSameInfo(o, xorDestr)) {
    derivedConstr += destrRuleToConstrRule(term::FunSym(term::AC{term::ACSym::Xor}), 3, d).size();
    derivedDestr += destrRuleToDestrRule(d).size();
  }
  utils::FreshState s(50);
  const auto cs =
      mirrorInstances(ctx, Side::LHS, kuNode(ConstrRule{utils::ByteString{"_xor"}}, 3), s);
  ASSERT_EQ(cs.size(), 1 + derivedConstr);
  // The plain constructor first.
  EXPECT_EQ(getRuleName(cs.front()), getRuleName(xorRuleInstance(3)));
  const auto ds = mirrorInstances(ctx, Side::LHS, kuNode(xorDestr, 2), s);
  EXPECT_EQ(ds.size(),
            constrRuleToDestrRule(xorRuleInstance(2), 0, false, false).size() + derivedDestr);
}

TEST(MirrorInstances, VariantsAndNewVariables) {
  const auto& t = theory();
  const term::LNTerm n = term::varTerm(term::LVar("n", term::LSortPub, 1));
  RuleAC two = manualRule("R", {fct("A", {n, msg("y")})}, {n}, 2);
  RuleAC none = manualRule("R", {fct("A", {n, msg("y")})}, {n}, 0);
  const term::LNTerm k = msg("k", 1);
  RuleAC fixedConst = manualRule("R", {fct("A", {n, msg("y")})}, {k}, 1);
  const RuleACInst x =
      protoInst("R", {}, {}, {fct("A", {term::varTerm(term::LVar("m", term::LSortPub, 9))})},
                {term::varTerm(term::LVar("m", term::LSortPub, 9))});
  struct Row {
    const char* what;
    RuleAC right;
    std::size_t count;
  };
  for (const Row& r : std::vector<Row>{{"one per variant", two, 2},
                                       {"no variant, no instance", none, 0},
                                       {"new variable cannot be fixed", fixedConst, 0}}) {
    utils::FreshState s(20);
    const auto is = mirrorInstances(diffCtx({}, {r.right}), Side::LHS, x, s);
    ASSERT_EQ(is.size(), r.count) << r.what;
    // The node's new variable is kept in every instance, the others are fresh and distinct.
    for (const auto& i : is) EXPECT_EQ(i._rNewVars, x._rNewVars) << r.what;
    if (is.size() == 2) EXPECT_NE(is[0]._rActs, is[1]._rActs);
  }
  (void)t;
}

TEST(MirrorInstances, FatalTexts) {
  const auto& t = theory();
  const DiffProofContext ctx = diffCtx({t.rule("Key")}, {t.rule("Send")});
  utils::FreshState s(0);
  const RuleACInst key = instOf(t.rule("Key"), s);
  struct Row {
    const char* what;
    std::function<void()> run;
    std::string prefix;
  };
  const std::vector<Row> rows{
      {"protocol", [&] { mirrorInstances(ctx, Side::LHS, key, s); },
       "No other rule found for protocol rule StandRule \"Key\"["},
      {"intruder", [&] { mirrorInstances(ctx, Side::LHS, kuNode(IEqualityRule{}, 1), s); },
       "No other rule found for intruder rule IEqualityRule["},
      {"original rule", [&] { getOriginalRule(ctx, Side::RHS, key._rInfo); },
       "getOriginalRule: No or more than one other rule found for protocol rule StandRule "
       "\"Key\"["},
      {"original of intruder",
       [&] { getOriginalRule(ctx, Side::LHS, kuNode(CoerceRule{}, 1)._rInfo); },
       "getOriginalRule: This should be a protocol rule: IntrInfo CoerceRule"},
  };
  for (const Row& r : rows) {
    try {
      r.run();
      ADD_FAILURE() << r.what << ": no error";
    } catch (const utils::FatalError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(r.prefix, 0), 0u) << r.what << ": " << e.what();
    }
  }
  EXPECT_EQ(getOriginalRule(ctx, Side::LHS, key._rInfo), t.rule("Key"));
}

TEST(MirrorDG, KeptNodesMirrorToThemselves) {
  const auto& t = theory();
  const DiffProofContext ctx = diffCtx({t.rule("Key")}, {});
  System s = emptySystem(SourceKind::RefinedSource, true);
  s = addNode(s, node("f", 1), freshInst(term::LVar("n", term::LSortFresh, 3)));
  const auto ms = getMirrorDG(ctx, Side::LHS, s);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0], normalizeNodeRules(t.maude, s));
}

TEST(MirrorDG, CandidateProductEdgesGoalsAndNewVariables) {
  const auto& t = theory();
  const RuleAC a1 = acRule(t, {"A", {}, {"A1()"}, {"F(h($c))"}});
  const RuleAC a2 = acRule(t, {"A", {}, {"A2()"}, {"G(h($c))"}});
  const RuleAC b1 = acRule(t, {"B", {"F(y)"}, {"B1(y)"}, {}});
  const RuleAC b2 = acRule(t, {"B", {"F(y)"}, {"B2(y)"}, {}});
  const DiffProofContext ctx = diffCtx({a1, b1}, {a1, a2, b1, b2});
  utils::FreshState supply(0);
  const NodeId i = node("i", 1), j = node("j", 2);
  System s = emptySystem(SourceKind::RefinedSource, true);
  s = addNode(s, i, instOf(a1, supply));
  s = addNode(s, j, instOf(b1, supply));
  auto tags = [](const System& m) {
    return std::vector<std::string>{utils::show(m._sNodes.at(node("i", 1))._rActs[0].factTag),
                                    utils::show(m._sNodes.at(node("j", 2))._rActs[0].factTag)};
  };
  auto tag = [](const char* n) { return utils::show(fct(n, {}).factTag); };
  auto tag1 = [](const char* n) { return utils::show(fct(n, {msg("y")}).factTag); };
  // No edge: 2x2 candidates (j varies slowest: it is visited first), mirrors reversed.
  const auto four = getMirrorDG(ctx, Side::LHS, s);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(tags(four[0]), (std::vector<std::string>{tag("A2"), tag1("B2")}));
  EXPECT_EQ(tags(four[1]), (std::vector<std::string>{tag("A1"), tag1("B2")}));
  EXPECT_EQ(tags(four[2]), (std::vector<std::string>{tag("A2"), tag1("B1")}));
  EXPECT_EQ(tags(four[3]), (std::vector<std::string>{tag("A1"), tag1("B1")}));

  // An edge from i's F to j's F: the candidates with A2 (a G conclusion) drop out, and the edge
  // binds j's premise to h(c) in the surviving mirrors.
  s._sEdges.insert(Edge{conc(i, 0), prem(j, 0)});
  s._sLessAtoms.insert(LessAtom{i, j, Reason::Formula});
  s._sFormulas = FormulaSet{gtrue<LNGuarded>()};
  s._sNextGoalNr = 7;
  const auto two = getMirrorDG(ctx, Side::LHS, s);
  ASSERT_EQ(two.size(), 2u);
  for (const System& m : two) {
    EXPECT_EQ(tags(m)[0], tag("A1"));
    EXPECT_EQ(m._sNodes.at(j)._rPrems[0], m._sNodes.at(i)._rConcs[0]);
    System rest = m;
    rest._sNodes = s._sNodes;
    EXPECT_EQ(rest, s) << "only the node map may differ";
  }
}

// The mirrors come in the combinations' order whatever order the nodes are placed in: here the
// single-instance node k feeds i, so i is placed before j, though j's instance changes slowest.
// i's counterpart with a G premise is dropped as soon as i meets k's F conclusion.
TEST(MirrorDG, PlacementOrderLeavesTheCombinationOrder) {
  const auto& t = theory();
  const RuleAC k = acRule(t, {"K", {}, {}, {"F(h($c))"}});
  const RuleAC a1 = acRule(t, {"A", {"F(y)"}, {"A1(y)"}, {}});
  const RuleAC a2 = acRule(t, {"A", {"G(y)"}, {"A2(y)"}, {}});
  const RuleAC a3 = acRule(t, {"A", {"F(y)"}, {"A3(y)"}, {}});
  const RuleAC b1 = acRule(t, {"B", {}, {"B1()"}, {}});
  const RuleAC b2 = acRule(t, {"B", {}, {"B2()"}, {}});
  const DiffProofContext ctx = diffCtx({k, a1, b1}, {k, a1, a2, a3, b1, b2});
  utils::FreshState supply(0);
  const NodeId i = node("i", 1), j = node("j", 2), kn = node("k", 3);
  System s = emptySystem(SourceKind::RefinedSource, true);
  s = addNode(s, i, instOf(a1, supply));
  s = addNode(s, j, instOf(b1, supply));
  s = addNode(s, kn, instOf(k, supply));
  s._sEdges.insert(Edge{conc(kn, 0), prem(i, 0)});
  auto tags = [&](const System& m) {
    return std::vector<std::string>{utils::show(m._sNodes.at(j)._rActs[0].factTag),
                                    utils::show(m._sNodes.at(i)._rActs[0].factTag)};
  };
  auto tag = [](const char* n) { return utils::show(fct(n, {}).factTag); };
  auto tag1 = [](const char* n) { return utils::show(fct(n, {msg("y")}).factTag); };
  const auto ms = getMirrorDG(ctx, Side::LHS, s);
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_EQ(tags(ms[0]), (std::vector<std::string>{tag("B2"), tag1("A3")}));
  EXPECT_EQ(tags(ms[1]), (std::vector<std::string>{tag("B2"), tag1("A1")}));
  EXPECT_EQ(tags(ms[2]), (std::vector<std::string>{tag("B1"), tag1("A3")}));
  EXPECT_EQ(tags(ms[3]), (std::vector<std::string>{tag("B1"), tag1("A1")}));
}

// A chain of sixteen nodes with three counterparts each, of which only one takes the F its
// predecessor gives: one mirror out of 43 million combinations, found without walking them.
TEST(MirrorDG, AChainOfBranchingNodesIsCutAtEachLink) {
  const auto& t = theory();
  const RuleAC start = acRule(t, {"S", {}, {}, {"F(h($c))"}});
  const RuleAC cf = acRule(t, {"C", {"F(x)"}, {}, {"F(x)"}});
  const RuleAC cg = acRule(t, {"C", {"G(x)"}, {}, {"F(x)"}});
  const RuleAC ch = acRule(t, {"C", {"H(x)"}, {}, {"F(x)"}});
  const DiffProofContext ctx = diffCtx({start, cf}, {start, cg, ch, cf});
  utils::FreshState supply(0);
  System s = emptySystem(SourceKind::RefinedSource, true);
  NodeId prev = node("c", 0);
  s = addNode(s, prev, instOf(start, supply));
  for (int n = 1; n <= 16; ++n) {
    const NodeId c = node("c", n);
    s = addNode(s, c, instOf(cf, supply));
    s._sEdges.insert(Edge{conc(prev, 0), prem(c, 0)});
    prev = c;
  }
  const auto ms = getMirrorDG(ctx, Side::LHS, s);
  ASSERT_EQ(ms.size(), 1u);
  for (int n = 1; n <= 16; ++n)
    EXPECT_EQ(ms[0]._sNodes.at(node("c", n))._rPrems[0].factTag, fct("F", {msg("x")}).factTag);
}

// Three premises an action goal's time point may feed must stay equal, each frozen to the goal's
// copy: the copy is one for the whole search, so a node placed later meets the constants an
// earlier one was frozen to, and the prefix checks keep the combinations whose premises agree.
TEST(MirrorDG, AnActionGoalFreezesEveryUserAlike) {
  const auto& t = theory();
  const RuleAC f = acRule(t, {"A", {"F(x)"}, {"A1(x)"}, {}});
  const RuleAC g = acRule(t, {"A", {"G(x)"}, {"A2(x)"}, {}});
  const DiffProofContext ctx = diffCtx({f}, {f, g});
  utils::FreshState supply(0);
  const RuleACInst x = instOf(f, supply);
  const NodeId j = node("j", 9);
  System s = emptySystem(SourceKind::RefinedSource, true);
  for (int k = 1; k <= 3; ++k) {
    s = addNode(s, node("i", k), x);
    s._sLessAtoms.insert(LessAtom{j, node("i", k), Reason::Formula});
  }
  s = insertGoal(s, ActionG{j, x._rPrems[0]});
  const auto ms = getMirrorDG(ctx, Side::LHS, s);
  ASSERT_EQ(ms.size(), 2u);
  for (const System& m : ms) {
    const LNFact& p = m._sNodes.at(node("i", 1))._rPrems[0];
    EXPECT_TRUE(isTrivialFact(p).has_value());
    EXPECT_EQ(m._sNodes.at(node("i", 2))._rPrems[0], p);
    EXPECT_EQ(m._sNodes.at(node("i", 3))._rPrems[0], p);
  }
}

TEST(MirrorDG, TrivialGoalsAndNewVariablesStayFrozen) {
  const auto& t = theory();
  // The left rule takes any message; one right rule wants a pair, the other any message.
  const RuleAC left = acRule(t, {"R", {"In(x)"}, {"Got(x)"}, {}});
  const RuleAC pairR = acRule(t, {"R", {"In(<y, z>)"}, {"Got(y)"}, {}});
  const DiffProofContext ctx = diffCtx({left}, {pairR, left});
  utils::FreshState supply(0);
  const NodeId i = node("i", 1);
  System s = emptySystem(SourceKind::RefinedSource, true);
  const RuleACInst x = instOf(left, supply);
  s = addNode(s, i, x);
  s = insertGoal(s, PremiseG{prem(i, 0), x._rPrems[0]});
  // The pair counterpart has no trivial premise: that candidate has no mirror.
  const auto ms = getMirrorDG(ctx, Side::LHS, s);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_TRUE(isTrivialFact(ms[0]._sNodes.at(i)._rPrems[0]).has_value());

  // A node's new variable stays that variable in the mirror.
  const RuleAC fresh = acRule(t, {"N", {}, {"Made($a)"}, {"Out($a)"}});
  const DiffProofContext nctx = diffCtx({fresh}, {fresh});
  System ns = emptySystem(SourceKind::RefinedSource, true);
  const RuleACInst nx = instOf(fresh, supply);
  ns = addNode(ns, node("k", 1), nx);
  const auto nm = getMirrorDG(nctx, Side::LHS, ns);
  ASSERT_EQ(nm.size(), 1u);
  EXPECT_EQ(nm[0]._sNodes.at(node("k", 1)), nx);
}

// An instance that cannot meet the fixed nodes (here the single source s) goes before the search,
// and a node left with one instance then fixes the next: the same mirrors as the combinations
// give, none when every instance of a node fails or the fixed nodes alone do.
TEST(MirrorDG, InstancesAreCheckedAgainstTheFixedNodesFirst) {
  const auto& t = theory();
  const RuleAC src = acRule(t, {"S", {}, {}, {"F(h($c))"}});
  const RuleAC a1 = acRule(t, {"A", {"F(x)"}, {"A1(x)"}, {"P(x)"}});
  const RuleAC a2 = acRule(t, {"A", {"G(x)"}, {"A2(x)"}, {"P(x)"}});
  const RuleAC a3 = acRule(t, {"A", {"F(x)"}, {"A3(x)"}, {"Q(x)"}});
  const RuleAC a4 = acRule(t, {"A", {"H(x)"}, {"A4(x)"}, {"P(x)"}});
  const RuleAC b1 = acRule(t, {"B", {"P(y)"}, {"B1(y)"}, {}});
  const RuleAC b2 = acRule(t, {"B", {"Q(y)"}, {"B2(y)"}, {}});
  const RuleAC s2 = acRule(t, {"S", {}, {}, {"G(h($c))"}});
  utils::FreshState supply(0);
  const NodeId sn = node("s", 1), i = node("i", 2), j = node("j", 3);
  System s = emptySystem(SourceKind::RefinedSource, true);
  s = addNode(s, sn, instOf(src, supply));
  s = addNode(s, i, instOf(a1, supply));
  s = addNode(s, j, instOf(b1, supply));
  s._sEdges.insert(Edge{conc(sn, 0), prem(i, 0)});
  s._sEdges.insert(Edge{conc(i, 0), prem(j, 0)});
  auto tag = [](const char* n) { return utils::show(fct(n, {msg("y")}).factTag); };
  struct Row {
    const char* what;
    std::vector<RuleAC> right;
    std::vector<std::pair<const char*, const char*>> mirrors;  // i's and j's action
  };
  const std::vector<Row> rows{
      {"one instance of i dropped", {src, a1, a2, a3, b1, b2}, {{"A3", "B2"}, {"A1", "B1"}}},
      {"i fixed, then j", {src, a1, a2, b1, b2}, {{"A1", "B1"}}},
      {"every instance of i fails", {src, a2, a4, b1, b2}, {}},
      {"the fixed nodes fail", {s2, a1, b1, b2}, {}},
  };
  for (const Row& r : rows) {
    const DiffProofContext ctx = diffCtx({src, a1, b1}, r.right);
    const auto ms = getMirrorDG(ctx, Side::LHS, s);
    ASSERT_EQ(ms.size(), r.mirrors.size()) << r.what;
    for (std::size_t k = 0; k < ms.size(); ++k) {
      EXPECT_EQ(utils::show(ms[k]._sNodes.at(i)._rActs[0].factTag), tag(r.mirrors[k].first))
          << r.what;
      EXPECT_EQ(utils::show(ms[k]._sNodes.at(j)._rActs[0].factTag), tag(r.mirrors[k].second))
          << r.what;
      EXPECT_EQ(ms[k]._sNodes.at(j)._rPrems[0], ms[k]._sNodes.at(i)._rConcs[0]) << r.what;
    }
  }
}

}  // namespace mirror_live_test
}  // namespace diduro
