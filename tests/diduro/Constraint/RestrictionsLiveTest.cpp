// The other side's restrictions on mirrors, with a live Maude: the verdict combination, the solved
// flag, the atom valuation, the fixed point and its cap, and the narrowing against each mirror.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Constraint/DiffSystemPretty.hpp"
#include "Diduro/Constraint/Mirror.hpp"
#include "Diduro/Constraint/Restrictions.hpp"
#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "tests/diduro/Constraint/MirrorTestUtil.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"

namespace diduro {
namespace restrictions_live_test {

using namespace systest;     // NOLINT(google-build-using-namespace)
using namespace mirrortest;  // NOLINT(google-build-using-namespace)

LNGuarded guarded(const char* src) {
  return solvertest::parseGuarded(theory().sig, src);
}

// One node "n.1" whose rule instance has the given actions.
System withActions(std::vector<LNFact> acts) {
  System s = emptySystem(SourceKind::RefinedSource, true);
  return addNode(s, node("n", 1), protoInst("R", {}, {}, std::move(acts)));
}

// A false pair's system is the system under the instance's unifier; the node map stays.
std::vector<NodeMap> nodesOf(const std::vector<System>& ss) {
  std::vector<NodeMap> out;
  for (const System& s : ss) out.push_back(s._sNodes);
  return out;
}

DiffSystem leftDiffSystem(const System& s) {
  DiffSystem ds;
  ds._dsSide = Side::LHS;
  ds._dsSystem = s;
  return ds;
}

TEST(Restrictions, MirrorVerdictsCombine) {
  // The left side's restriction would fail the mirror holding Ok(): it must never be used.
  const DiffProofContext ctx =
      diffCtx({}, {},
              {{Side::LHS, {guarded("All #i. Ok() @ #i ==> F")}},
               {Side::RHS, {guarded("All #i. Bad() @ #i ==> F")}},
               {Side::RHS, {guarded("All #i. Fin() @ #i ==> Ex #j. Start() @ #j")}}});
  const System ok = withActions({fct("Ok", {})}), ok2 = withActions({fct("Ok2", {})});
  const System bad = withActions({fct("Bad", {})}),
               bad2 = withActions({fct("Bad", {}), fct("X", {})});
  const System unk = withActions({fct("Fin", {})});
  const DiffSystem ds = leftDiffSystem(ok);
  struct Row {
    const char* what;
    std::vector<System> mirrors;
    Trivalent verdict;
    std::vector<System> systems;
  };
  const std::vector<Row> rows{
      {"no mirrors", {}, TFalse, {}},
      {"a true mirror wins, true systems in mirror order", {bad, ok, unk, ok2}, TTrue, {ok, ok2}},
      {"else an unknown one", {bad, unk}, TUnknown, {unk}},
      {"all false: every mirror's systems", {bad, bad2}, TFalse, {bad, bad2}},
  };
  for (const Row& r : rows) {
    const auto [t, ss] = evaluateRestrictions(ctx, ds, r.mirrors, false);
    EXPECT_EQ(t, r.verdict) << r.what;
    EXPECT_EQ(nodesOf(ss), nodesOf(r.systems)) << r.what;
  }
  EXPECT_EQ(evaluateRestrictions(ctx, DiffSystem{}, {ok}, false).first, TFalse);
  EXPECT_EQ(getMirrorDGandEvaluateRestrictions(ctx, DiffSystem{}, false).first, TFalse);
}

TEST(Restrictions, SolvedFlagAndEmptyRestrictions) {
  const ProofContext& pc = theory().context;
  const System s = withActions({fct("Ok", {})});
  const std::vector<LNGuarded> never{guarded("All #i. Never() @ #i ==> F")};
  EXPECT_EQ(doRestrictionsHold(pc, s, {}, false), (RestrictionVerdict{TTrue, {s}}));
  EXPECT_EQ(doRestrictionsHold(pc, s, never, false), (RestrictionVerdict{TUnknown, {s}}));
  EXPECT_EQ(doRestrictionsHold(pc, s, never, true), (RestrictionVerdict{TTrue, {}}));
  // A true and a false pair at the end: false, with only the false pair's system.
  const System two = withActions({fct("Ok", {}), fct("Bad", {})});
  const auto [t, ss] = doRestrictionsHold(
      pc, two, {guarded("All #i. Ok() @ #i ==> T"), guarded("All #i. Bad() @ #i ==> F")}, false);
  EXPECT_EQ(t, TFalse);
  EXPECT_EQ(nodesOf(ss), nodesOf({two}));
}

TEST(Restrictions, AtomValuation) {
  const NodeId i = node("n", 1), j = node("j", 2), k = node("k", 3);
  System s = withActions({fct("A", {term::pubTerm("a")})});
  s = addNode(s, j, protoInst("S", {}, {}, {}));
  s._sLessAtoms.insert(LessAtom{i, j, Reason::Formula});
  s._sLastAtom = i;
  const auto v = restrictionAtomValuation(theory().context, s);
  const auto ti = term::varTerm(i), tj = term::varTerm(j), tk = term::varTerm(k);
  auto act = [](const term::LNTerm& t, const term::LNTerm& x) {
    return LNTermAtom(Action<term::LNTerm>{t, fct("A", {x})});
  };
  struct Row {
    const char* what;
    LNTermAtom atom;
    std::optional<bool> want;
  };
  const std::vector<Row> rows{
      {"action on a non-node", act(tk, term::pubTerm("a")), std::nullopt},
      {"action present", act(ti, term::pubTerm("a")), true},
      {"action unifiable", act(ti, msg("x", 7)), std::nullopt},
      {"action absent", act(ti, term::pubTerm("b")), false},
      {"t = t", LNTermAtom(EqE<term::LNTerm>{msg("x", 7), msg("x", 7)}), true},
      {"distinct constants", LNTermAtom(EqE<term::LNTerm>{term::pubTerm("a"), term::pubTerm("b")}),
       false},
      {"ordered nodes are not equal", LNTermAtom(EqE<term::LNTerm>{ti, tj}), false},
      {"i before i", LNTermAtom(Less<term::LNTerm>{ti, ti}), false},
      {"forced order", LNTermAtom(Less<term::LNTerm>{ti, tj}), true},
      {"against the order", LNTermAtom(Less<term::LNTerm>{tj, ti}), false},
      {"the last node is last", LNTermAtom(Last<term::LNTerm>{ti}), true},
      {"a node before a trace node is not last", LNTermAtom(Last<term::LNTerm>{tk}), std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(v(r.atom), r.want) << r.what;
  // An equation of a term with itself is decided without a question to Maude, memoised or not.
  const auto queries = [] {
    const auto st = theory().maude.process().stats();
    return st.hits + st.misses;
  };
  const auto before = queries();
  EXPECT_EQ(v(LNTermAtom(EqE<term::LNTerm>{msg("y", 8), msg("y", 8)})), std::optional<bool>(true));
  const term::LNTerm hx = solvertest::parseFact(theory().sig, "A(h(<x, 'a'>))").factTerms.at(0);
  EXPECT_EQ(v(LNTermAtom(EqE<term::LNTerm>{hx, hx})), std::optional<bool>(true));
  EXPECT_EQ(queries(), before);
  // j lies after i and is in the trace: i cannot be last without the last atom.
  s._sLastAtom.reset();
  EXPECT_EQ(restrictionAtomValuation(theory().context, s)(LNTermAtom(Last<term::LNTerm>{ti})),
            std::optional<bool>(false));
}

TEST(Restrictions, FixedPointPropertiesAndCap) {
  const auto& t = theory();
  // One unifier binding nothing; made free it renames nothing and draws nothing.
  const auto us = term::unifyLNTerm({}, &t.maude);
  ASSERT_EQ(us.size(), 1u);
  EXPECT_TRUE(us[0].svMap.empty());
  utils::FreshState st(5);
  EXPECT_TRUE(term::freshToFree(us[0], st).sMap.empty());
  EXPECT_EQ(st.next(), utils::Integer(5));
  // Normalising node rules is idempotent.
  const System raw = withActions({solvertest::parseFact(t.sig, "A(sdec(senc(x, k), k))")});
  const System once = normalizeNodeRules(t.maude, raw);
  EXPECT_NE(once, raw);
  EXPECT_EQ(normalizeNodeRules(t.maude, once), once);

  // A nested universal needs two passes: a cap of one leaves it undecided and says so.
  const System fin = withActions({fct("Fin", {})});
  const std::vector<LNGuarded> nested{
      guarded("All #i. Fin() @ #i ==> All #j. Fin() @ #j ==> #i = #j")};
  ::testing::internal::CaptureStderr();
  const auto capped = doRestrictionsHold(t.context, fin, nested, false, 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(capped, (RestrictionVerdict{TUnknown, {fin}}));
  EXPECT_NE(err.find("doRestrictionsHold: no fixed point after 1 passes; restrictions left "
                     "undecided"),
            std::string::npos)
      << err;
  // Without the cap the passes settle, and nothing is written.
  ::testing::internal::CaptureStderr();
  doRestrictionsHold(t.context, fin, nested, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Instances are taken on the system as it stands: a guard that holds only if the adversary's
// message had some form, or if two distinct nodes were one, does not make a restriction fail.
TEST(Restrictions, InstancesNeitherGuessMessagesNorMergeNodes) {
  const auto& t = theory();
  const System twoNodes =
      addNode(withActions({fct("A", {})}), node("j", 2), protoInst("S", {}, {}, {fct("B", {})}));
  const LNGuarded apart = guarded("All #t #i. A() @ #t & B() @ #i ==> not (#t = #i)");
  const System anyMessage = withActions({fct("Got", {msg("x", 7)})});
  const System hashed = withActions({solvertest::parseFact(t.sig, "Got(h('a'))")});
  const LNGuarded noHash = guarded("All c #i. Got(c) @ #i ==> not (Ex m. c = h(m))");
  struct Row {
    const char* what;
    System s;
    LNGuarded r;
    Trivalent want;
  };
  const std::vector<Row> rows{
      {"two nodes of different rules", twoNodes, apart, TTrue},
      // only the adversary's choice of its message could meet the guard, unfinished or not
      {"a message of any form", anyMessage, noHash, TTrue},
      {"a hash", hashed, noHash, TFalse},
  };
  for (const Row& r : rows)
    EXPECT_EQ(doRestrictionsHold(t.context, r.s, {r.r}, false).first, r.want) << r.what;
}

// The diff rule's left side acts Neq('a','c'), its right side Neq('c','c'); both sides forbid
// Neq(x, x). The right mirror of the left system violates it.
TEST(Restrictions, NarrowedAgainstEachMirror) {
  const auto& t = theory();
  const term::MaudeSig diffSig = term::enableDiffMaudeSig(t.sig);
  const LNFact neq = solvertest::parseFact(diffSig, "Neq(diff('a','c'), 'c')");
  const RuleAC diffRule = manualRule("D", {neq}, {}, 1);
  const RuleAC left = getLeftRule(diffRule), right = getRightRule(diffRule);
  const LNGuarded r = guarded("All x #i. Neq(x, x) @ #i ==> F");
  const DiffProofContext ctx = diffCtx({left}, {right}, {{Side::LHS, {r}}, {Side::RHS, {r}}});
  utils::FreshState supply(0);
  System s = emptySystem(SourceKind::RefinedSource, true);
  s = addNode(s, node("i", 1), instOf(left, supply));
  const auto mirrors = getMirrorDG(ctx, Side::LHS, s);
  ASSERT_EQ(mirrors.size(), 1u);
  EXPECT_EQ(mirrors[0]._sNodes.at(node("i", 1))._rActs[0],
            fct("Neq", {term::pubTerm("c"), term::pubTerm("c")}));
  EXPECT_EQ(evaluateRestrictions(ctx, leftDiffSystem(s), mirrors, false).first, TFalse);
  EXPECT_EQ(getMirrorDGandEvaluateRestrictions(ctx, leftDiffSystem(s), false).first, TFalse);
}

}  // namespace restrictions_live_test
}  // namespace diduro

namespace diduro {
namespace restrictions_live_test {

using namespace systest;     // NOLINT(google-build-using-namespace)
using namespace mirrortest;  // NOLINT(google-build-using-namespace)

// A two-rule diff theory: Send outputs diff('a','b'), Recv takes it. The left system's edge
// carries 'a'; its right mirror carries 'b', and the right restriction about 'b' holds there.
TEST(Restrictions, RealRoadDiffTheory) {
  const auto& t = theory();
  const term::MaudeSig diffSig = term::enableDiffMaudeSig(t.sig);
  auto side = [&](const solvertest::RuleText& rt, bool left) {
    const ProtoRuleE e = solvertest::readRule(diffSig, rt);
    auto ac = variantsProtoRule(t.maude, left ? getLeftRule(e) : getRightRule(e));
    return withInfo(RuleACInfo{ProtoInfo<ProtoRuleACInfo>{ac->_rInfo}}, *ac);
  };
  const solvertest::RuleText send{"Send", {}, {"Sent(diff('a','b'))"}, {"M(diff('a','b'))"}};
  const solvertest::RuleText recv{"Recv", {"M(x)"}, {"Got(x)"}, {}};
  const DiffProofContext ctx =
      diffCtx({side(send, true), side(recv, true)}, {side(send, false), side(recv, false)},
              {{Side::RHS, {guarded("All x #i. Got(x) @ #i ==> x = 'b'")}}});
  utils::FreshState supply(0);
  const NodeId s1 = node("s", 1), r2 = node("r", 2);
  System sys = emptySystem(SourceKind::RefinedSource, true);
  sys = addNode(sys, s1, instOf(side(send, true), supply));
  sys = addNode(sys, r2, instOf(side(recv, true), supply));
  sys._sEdges.insert(Edge{conc(s1, 0), prem(r2, 0)});
  const auto mirrors = getMirrorDG(ctx, Side::LHS, sys);
  ASSERT_EQ(mirrors.size(), 1u);
  const LNTerm b = term::pubTerm("b");
  EXPECT_EQ(mirrors[0]._sNodes.at(s1)._rActs, std::vector<LNFact>{fct("Sent", {b})});
  EXPECT_EQ(mirrors[0]._sNodes.at(r2)._rActs, std::vector<LNFact>{fct("Got", {b})});
  EXPECT_EQ(mirrors[0]._sNodes.at(r2)._rPrems, std::vector<LNFact>{fct("M", {b})});
  DiffSystem ds;
  ds._dsSide = Side::LHS;
  ds._dsSystem = sys;
  EXPECT_EQ(evaluateRestrictions(ctx, ds, mirrors, false).first, TTrue);
  EXPECT_EQ(getMirrorDGandEvaluateRestrictions(ctx, ds, false).first, TTrue);
  goldentest::expectGolden("mirror/real-road.golden",
                           "== mirror\n" + utils::render(prettySystem(mirrors[0])) +
                               "\n== diff system\n" +
                               utils::render(prettyNonGraphSystemDiff(ctx, ds)) + "\n");
}

}  // namespace restrictions_live_test
}  // namespace diduro
