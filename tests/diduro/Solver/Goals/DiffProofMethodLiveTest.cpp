// Diff proof methods on hand-built diff systems over the solver fixture's theory: the three
// phases, the rule-equivalence cases (the intruder's send rule beside a protocol rule "Send"),
// the side systems with their restrictions, the step filters and the verdicts mirrored and
// attack. Live because the contexts hold a running Maude.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Solver/Goals/DiffProofMethod.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "Diduro/Tools/SubtermStore.hpp"
#include "tests/diduro/Constraint/MirrorTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"

namespace diduro {
namespace diff_proof_method_live_test {

using namespace systest;     // NOLINT(google-build-using-namespace)
using namespace mirrortest;  // NOLINT(google-build-using-namespace)

LNGuarded guarded(const char* src) {
  return solvertest::parseGuarded(theory().sig, src);
}

// Both sides with the fixture's protocol rules Key, Send and Recv after the intruder's receive and
// send rules.
DiffProofContext fixtureCtx() {
  const auto& t = theory();
  return diffCtx(t.protocol, t.protocol);
}

std::vector<std::string> keysOf(const DiffCaseMap& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

std::vector<DiffProofMethod> methodsOf(const RankedDiffMethods& l) {
  std::vector<DiffProofMethod> out;
  for (const auto& r : l.toVector()) out.push_back(r.method);
  return out;
}

std::vector<DiffProofMethod> ranked(const DiffProofContext& ctx, const DiffSystem& ds) {
  return methodsOf(rankDiffProofMethods(GoalNrRanking{}, {}, ctx, ds));
}

TEST(DiffRuleEquivalence, FreshSystemRanksOnlyRuleEquivalence) {
  const DiffProofContext ctx = fixtureCtx();
  const auto list = rankDiffProofMethods(GoalNrRanking{}, {}, ctx, emptyDiffSystem()).toVector();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].method, DiffProofMethod{DiffRuleEquivalence{}});
  EXPECT_EQ(list[0].explanation, "Prove equivalence using rule equivalence");
  // The intruder's receive rule has no case; its send rule and the protocol rule "Send" each
  // keep their own.
  EXPECT_EQ(keysOf(list[0].cases),
            (std::vector<std::string>{"Rule_Key", "Rule_Recv", "Rule_Send", "Rule_Send_1"}));
  EXPECT_EQ(list[0].cases.at("Rule_Send")._dsCurrentRule, "IntrSend");
  EXPECT_EQ(list[0].cases.at("Rule_Send_1")._dsCurrentRule, "ProtoSend");
  EXPECT_EQ(list[0].cases.at("Rule_Recv")._dsCurrentRule, "ProtoRecv");
  EXPECT_EQ(list[0].cases.at("Rule_Key")._dsProofType, DiffProofType::RuleEquivalence);

  DiffProofContext bare = ctx;
  bare._dpcPCLeft = pcRules.modify(bare._dpcPCLeft, [](ClassifiedRules rs) {
    rs._crProtocol.clear();
    return rs;
  });
  EXPECT_EQ(execDiffProofMethod(bare, DiffRuleEquivalence{}, emptyDiffSystem()), DiffCaseMap{});
}

TEST(DiffRuleEquivalence, DestructionRulesAndTheirNames) {
  const auto& t = theory();
  DiffProofContext ctx = fixtureCtx();
  const RuleAC destr = destrRuleOf(t, firstDestr(t));
  // Two destruction rules of one name give one case, without an error.
  ctx._dpcDestrRules = {destr, destr};
  ctx._dpcProtoRules = {solvertest::readRule(t.sig, solvertest::protocolText()[0])};
  const auto cases = execDiffProofMethod(ctx, DiffRuleEquivalence{}, emptyDiffSystem());
  ASSERT_TRUE(cases);
  const std::string name = "Rule_" + getRuleName(destr);
  ASSERT_TRUE(cases->count(name)) << name;
  EXPECT_EQ(cases->size(), 5u);
  const DiffSystem& c = cases->at(name);
  EXPECT_EQ(c._dsCurrentRule, getRuleNameDiff(destr));
  EXPECT_EQ(*c._dsDestrRules, (std::set<RuleAC>{destr}));
  EXPECT_EQ(c._dsProtoRules->size(), 1u);
  // Rule equivalence is chosen once: afterwards it no longer applies.
  EXPECT_FALSE(execDiffProofMethod(ctx, DiffRuleEquivalence{}, c));
}

TEST(DiffBackwardSearch, TwoSidesWithTheirRestrictionsAndLemmas) {
  DiffProofContext ctx = fixtureCtx();
  const LNGuarded a = guarded("All #i. A() @ #i ==> F"), b = guarded("All #i. B() @ #i ==> F");
  const LNGuarded c = guarded("All #i. C() @ #i ==> F");
  // Every entry of a side counts; the right side has none, only a reused lemma.
  ctx._dpcRestrictions = {{Side::LHS, {a}}, {Side::LHS, {b}}};
  ctx._dpcReuseLemmas = {{Side::RHS, c}};

  const auto list = rankDiffProofMethods(GoalNrRanking{}, {}, ctx, perRule("ProtoSend")).toVector();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].method, DiffProofMethod{DiffBackwardSearch{}});
  EXPECT_EQ(list[0].explanation, "Do backward search from rule");
  ASSERT_EQ(keysOf(list[0].cases), (std::vector<std::string>{"LHS", "RHS"}));

  const DiffSystem& l = list[0].cases.at("LHS");
  const DiffSystem& r = list[0].cases.at("RHS");
  EXPECT_EQ(l._dsSide, Side::LHS);
  EXPECT_EQ(r._dsSide, Side::RHS);
  EXPECT_EQ(l._dsCurrentRule, "ProtoSend");
  ASSERT_TRUE(l._dsSystem && r._dsSystem);
  EXPECT_EQ(*l._dsSystem->_sLemmas, (FormulaSet{a, b}));
  EXPECT_EQ(*r._dsSystem->_sLemmas, (FormulaSet{c}));
  const System expected =
      formulaToSystem({}, SourceKind::RefinedSource, SystemTraceQuantifier::ExistsSomeTrace, true,
                      solvertest::parseFormula(theory().sig, "Ex #i. DiffProtoSend() @ #i"));
  EXPECT_EQ(r._dsSystem->_sFormulas, expected._sFormulas);
  EXPECT_TRUE(r._dsSystem->_sDiffSystem);

  // Without a current rule, or once a side is chosen, there is no backward search.
  DiffSystem noRule = perRule("ProtoSend");
  noRule._dsCurrentRule.reset();
  EXPECT_FALSE(execDiffProofMethod(ctx, DiffBackwardSearch{}, noRule));
  EXPECT_FALSE(execDiffProofMethod(ctx, DiffBackwardSearch{}, l));
}

TEST(DiffProofMethods, SorryAlwaysAppliesAndIsNeverRanked) {
  const DiffProofContext ctx = fixtureCtx();
  DiffSystem none;
  none._dsProofType = DiffProofType::None;
  System contradictory = emptySystem(SourceKind::RefinedSource, true);
  contradictory._sFormulas = FormulaSet{gfalse()};
  for (const DiffSystem& ds : {emptyDiffSystem(), none, perRule("ProtoKey"),
                               perSide("ProtoKey", Side::RHS, contradictory)}) {
    EXPECT_EQ(execDiffProofMethod(ctx, DiffSorry{std::string("why")}, ds), DiffCaseMap{});
    for (const auto& m : ranked(ctx, ds)) EXPECT_FALSE(std::holds_alternative<DiffSorry>(m));
  }
  EXPECT_TRUE(ranked(ctx, none).empty());
}

// A contradictory side system: its steps are the side's ranked methods, only the contradiction
// kept; induction and a forbidden deduction never become steps.
TEST(DiffBackwardSearchStep, StepFilters) {
  const DiffProofContext ctx = fixtureCtx();
  System s = emptySystem(SourceKind::RefinedSource, true);
  s._sFormulas = FormulaSet{gfalse()};
  const DiffSystem ds = perSide("ProtoKey", Side::LHS, s);

  const auto list = rankDiffProofMethods(GoalNrRanking{}, {}, ctx, ds).toVector();
  const ProofMethod verdict = Finished{Contradictory{Contradiction{FormulasFalse{}}}};
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].method, DiffProofMethod{DiffBackwardSearchStep{verdict}});
  EXPECT_EQ(list[0].explanation, "Do backward search step");
  EXPECT_TRUE(list[0].cases.empty());

  auto step = [&](ProofMethod m, const DiffSystem& d) {
    return execDiffProofMethod(ctx, DiffBackwardSearchStep{std::move(m)}, d);
  };
  EXPECT_EQ(step(Finished{Contradictory{Contradiction{Cyclic{}}}}, ds), DiffCaseMap{})
      << "another contradiction of the same verdict applies";
  EXPECT_FALSE(step(Finished{Contradictory{Contradiction{ForbiddenKD{}}}}, ds));
  EXPECT_FALSE(step(Finished{Solved{}}, ds));

  // Induction would apply to a side's initial system, but not as a diff step.
  const DiffSystem initial =
      perSide("ProtoKey", Side::LHS, diffRuleInitialSystem(ctx, Side::LHS, "ProtoKey"));
  EXPECT_TRUE(checkAndExecProofMethod(ctx._dpcPCLeft, Induction{}, *initial._dsSystem));
  EXPECT_FALSE(step(Induction{}, initial));
  // Without a current rule no step applies.
  DiffSystem noRule = ds;
  noRule._dsCurrentRule.reset();
  EXPECT_FALSE(step(Finished{Contradictory{Contradiction{FormulasFalse{}}}}, noRule));
}

// The side's methods in their order, Sorry and Induction left out, each step's cases the side's.
TEST(DiffBackwardSearchStep, KeepsTheSidesOrder) {
  const DiffProofContext ctx = fixtureCtx();
  for (InductionHint hint : {InductionHint::UseInduction, InductionHint::AvoidInduction}) {
    DiffProofContext c = ctx;
    c._dpcPCLeft._pcUseInduction = hint;
    System s = diffRuleInitialSystem(c, Side::LHS, "ProtoSend");
    const DiffSystem ds = perSide("ProtoSend", Side::LHS, s);
    std::vector<DiffProofMethod> expected;
    std::vector<CaseMap> cases;
    for (const auto& r : rankProofMethods(GoalNrRanking{}, {}, c._dpcPCLeft, s).toVector()) {
      if (std::holds_alternative<Induction>(r.method) || std::holds_alternative<Sorry>(r.method))
        continue;
      expected.push_back(DiffBackwardSearchStep{r.method});
      cases.push_back(r.cases);
    }
    const auto list = rankDiffProofMethods(GoalNrRanking{}, {}, c, ds).toVector();
    std::vector<DiffProofMethod> got;
    for (const auto& r : list)
      if (std::holds_alternative<DiffBackwardSearchStep>(r.method)) got.push_back(r.method);
    EXPECT_EQ(got, expected);
    for (std::size_t k = 0; k < list.size() && k < cases.size(); ++k) {
      std::vector<std::string> names;
      for (const auto& [n, sys] : cases[k]) names.push_back(n);
      EXPECT_EQ(keysOf(list[k].cases), names);
    }
  }
}

// One node of rule R: left R acts Ok(), right R acts Bad() (or Ok() again), and the right side
// forbids Bad(). The left system is mirrored onto the right by R's counterpart.
struct VerdictFixture {
  DiffProofContext ctx;
  System sys;
};

VerdictFixture verdictFixture(const char* rightAction, bool solved) {
  const auto& t = theory();
  const RuleAC left = acRule(t, {"R", {}, {"Ok()"}, {}});
  const RuleAC right = acRule(t, {"R", {}, {rightAction}, {}});
  DiffProofContext ctx =
      diffCtx({left}, {right}, {{Side::RHS, {guarded("All #i. Bad() @ #i ==> F")}}});
  utils::FreshState supply(0);
  System s = emptySystem(SourceKind::RefinedSource, true);
  s = addNode(s, node("r", 1), instOf(left, supply));
  if (solved) s._sSolvedFormulas = FormulaSet{guarded("Ex #i. Ok() @ #i")};
  return {std::move(ctx), std::move(s)};
}

TEST(DiffVerdicts, MirroredAndAttack) {
  struct Case {
    const char* name;
    const char* rightAction;
    bool solved;
    std::vector<DiffProofMethod> ranked;
    const char* explanation;
  };
  const std::vector<Case> cases{
      {"the mirror keeps the restriction",
       "Ok()",
       true,
       {DiffMirrored{}},
       "Backward search completed"},
      {"the mirror breaks it", "Bad()", true, {DiffAttack{}}, "Found attack"},
      {"unsolved with only simple goals: the same verdict",
       "Bad()",
       false,
       {DiffAttack{}},
       "Found attack"},
  };
  for (const auto& c : cases) {
    const VerdictFixture f = verdictFixture(c.rightAction, c.solved);
    const DiffSystem ds = perSide("ProtoR", Side::LHS, f.sys);
    const auto list = rankDiffProofMethods(GoalNrRanking{}, {}, f.ctx, ds).toVector();
    std::vector<DiffProofMethod> verdicts;
    for (const auto& r : list)
      if (!std::holds_alternative<DiffBackwardSearchStep>(r.method)) verdicts.push_back(r.method);
    EXPECT_EQ(verdicts, c.ranked) << c.name;
    ASSERT_FALSE(list.empty()) << c.name;
    EXPECT_EQ(list[0].explanation, std::string(c.explanation)) << c.name;
    EXPECT_TRUE(list[0].cases.empty()) << c.name;
    EXPECT_FALSE(execDiffProofMethod(f.ctx, DiffUnfinishable{}, ds)) << c.name;
  }
}

// The left side has no reducible symbol, the right side reduces sdec: a system solved on the left
// whose subterm constraint has sdec on top cannot be finished on its mirror.
TEST(DiffVerdicts, UnfinishableOnTheMirrorsSide) {
  VerdictFixture f = verdictFixture("Ok()", true);
  static const term::MaudeHandle pairOnly = term::startMaude("maude", term::pairMaudeSig());
  f.ctx._dpcPCLeft = pcMaudeHandle.set(f.ctx._dpcPCLeft, pairOnly);
  SubtermStore store;
  store._solvedSubterms = {{msg("x", 1), soltest::sdec(msg("y", 2), msg("k", 3))}};
  f.sys._sSubtermStore = utils::Shared<SubtermStore>(store);
  const DiffSystem ds = perSide("ProtoR", Side::LHS, f.sys);
  ASSERT_EQ(isFinished(f.ctx._dpcPCLeft, f.sys), std::optional<Result>(Solved{}));

  const auto list = rankDiffProofMethods(GoalNrRanking{}, {}, f.ctx, ds).toVector();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].method, DiffProofMethod{DiffUnfinishable{}});
  EXPECT_EQ(list[0].explanation, "Proof cannot be finished");
  EXPECT_TRUE(list[0].cases.empty());
  // Not solved on the right either: no verdict at all there.
  EXPECT_FALSE(execDiffProofMethod(f.ctx, DiffUnfinishable{}, perSide("ProtoR", Side::RHS, f.sys)));
}

TEST(DiffVerdicts, NeverWithoutNodesUnlessSolved) {
  const VerdictFixture f = verdictFixture("Bad()", false);
  const DiffSystem empty =
      perSide("ProtoR", Side::LHS, emptySystem(SourceKind::RefinedSource, true));
  EXPECT_FALSE(execDiffProofMethod(f.ctx, DiffMirrored{}, empty));
  EXPECT_FALSE(execDiffProofMethod(f.ctx, DiffAttack{}, empty));
  // Without a current rule neither verdict is given.
  DiffSystem noRule = perSide("ProtoR", Side::LHS, f.sys);
  noRule._dsCurrentRule.reset();
  EXPECT_FALSE(execDiffProofMethod(f.ctx, DiffAttack{}, noRule));
  EXPECT_FALSE(execDiffProofMethod(f.ctx, DiffMirrored{}, noRule));
}

}  // namespace diff_proof_method_live_test
}  // namespace diduro
