// The built-in goal orderings on hand-built goal tables. Each ranking's test table is checked as a
// whole by a table holding one goal per test, created in reverse order; the edge cases follow.
// Live only because a proof context holds a running Maude; the rankings never query it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Goals/RankingBuiltin.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Solver/Goals/RankingTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace ranking_builtin_live_test {

using namespace ranktest;  // NOLINT(google-build-using-namespace)
using Labels = std::vector<std::string>;

const LNTerm x = msgVar("x");
const LNTerm y = msgVar("y");

// A linear fact with the single argument x and exactly one annotation, so a test can ask for
// solve-first or solve-last without relying on a name prefix such as F_ or L_.
LNFact annotated(FactAnnotation a, const char* name) {
  return protoFactAnn(Linear, name, FactAnnotations{a}, std::vector<LNTerm>{x});
}
// The term g^(a*b): the exponent is a product of two variables, which is the shape the "exp of
// product" rows need.
LNTerm expOfProduct() {
  return term::fAppExp(term::pubTerm("g"), term::fAppAC(term::Mult, {msgVar("a"), msgVar("b")}));
}
// The sort matters to the smart ranking: a subterm goal whose larger side is a natural number goes
// to the very end, while one between messages does not.
LNTerm natVar(const char* n) {
  return testing::var(n, term::LSortNat);
}

// A context whose sources solve knowledge of pk(..) in one case and of h2(..) in two.
const ProofContext& contextWithSources() {
  // Built once, on first use, by the lambda called on the spot, then shared by reference. The
  // rankers below can therefore be plain functions that capture nothing.
  static const ProofContext pc = [] {
    ProofContext c = soltest::context();
    const System none = emptySystem(SourceKind::RefinedSource, false);
    // The cases hold the same empty system, so what separates the two symbols is the number of
    // cases: one for pk, the "one-case symbol" of the tables, and two for h2, the "two-case
    // symbol".
    c._pcSources = std::vector<Source>{
        Source{knowsG(fun("pk", {x})), utils::Disj<SourceCase>{{{{"pk"}, none}}}},
        Source{knowsG(fun("h2", {x})), utils::Disj<SourceCase>{{{{"a"}, none}, {{"b"}, none}}}}};
    return c;
  }();
  return pc;
}

// Splits 0..3 have 2, 3, 4 and 5 alternatives; split 9 does not exist.
const System& splits() {
  // The sizes lie on both sides of the bound that the tables pin: split 1 with 3 alternatives
  // still counts as small, split 2 with 4 as large.
  static const System s = systemWithSplits({2, 3, 4, 5});
  return s;
}

// Only the pair signature is available while parsing, so a formula that uses other function
// symbols does not belong in these tables.
LNGuarded guarded(const char* text) {
  return solvertest::parseGuarded(term::pairMaudeSig(), text);
}
// The standard progress formula: one ProgressTo_ action whose only argument is the free variable
// x. ProgressFormulasAreExact lists the variations that no longer count as progress.
const char* const kProgress = "Ex #t. ProgressTo_a(x) @ #t";

// Numbers the rows so that the groups of the table (rows whose labels share the first word)
// come in reverse creation order, and the rows of one group in ascending order: sorting by
// creation number alone would reverse the groups.
std::vector<Row> reversed(std::vector<std::pair<std::string, Goal>> goals) {
  // The first group starts at 900, the next at 800, and so on; from the eleventh group on the
  // numbers are negative, which still sorts as intended. Groups lie 100 apart, so a group of more
  // than 100 rows would run into the numbers of the group before it.
  std::vector<Row> rows;
  int group = 1000, within = 0;
  std::string last;
  for (auto& [l, g] : goals) {
    // For a label without a blank, find gives npos and the whole label is the word.
    std::string word = l.substr(0, l.find(' '));
    // The commas keep the three assignments under the one condition. Rows of a group must be
    // adjacent: a word that comes back after another one opens a new group with lower numbers.
    if (word != last) group -= 100, within = 0, last = word;
    rows.push_back({l, std::move(g), group + within++});
  }
  return rows;
}
// The expected result when a ranking restores the order in which the table is written.
Labels labelsInOrder(const std::vector<Row>& rows) {
  Labels out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

using Ranker = std::vector<AnnotatedGoal> (*)(const std::vector<AnnotatedGoal>&);
// The path of the table tests: rows become annotated goals, the ranking orders them, and the
// result is translated back into the labels of the rows for a readable comparison.
Labels rank(const std::vector<Row>& rows, Ranker r) {
  return labels(rows, r(annotated(rows)));
}
// This function and the ones after it fix the context and the split system so that each ranking
// fits the Ranker pointer. With false, a loop-breaker premise keeps its mark and waits.
std::vector<AnnotatedGoal> smart(const std::vector<AnnotatedGoal>& gs) {
  return rankGoalsSmart(contextWithSources(), false, splits(), gs);
}
// With true, a premise marked as loop breaker is turned into a useful goal before it is ranked.
std::vector<AnnotatedGoal> smartLB(const std::vector<AnnotatedGoal>& gs) {
  return rankGoalsSmart(contextWithSources(), true, splits(), gs);
}
std::vector<AnnotatedGoal> smartDiff(const std::vector<AnnotatedGoal>& gs) {
  return rankGoalsSmartDiff(contextWithSources(), splits(), gs);
}
std::vector<AnnotatedGoal> injective(const std::vector<AnnotatedGoal>& gs) {
  return rankGoalsInjective(contextWithSources(), false, splits(), gs);
}
std::vector<AnnotatedGoal> injectiveLB(const std::vector<AnnotatedGoal>& gs) {
  return rankGoalsInjective(contextWithSources(), true, splits(), gs);
}
// There is no loop-breaker flag to pass here; UsefulnessSortAndPremiseMarks shows that this
// ranking makes a marked premise useful without one.
std::vector<AnnotatedGoal> processes(const std::vector<AnnotatedGoal>& gs) {
  return rankGoalsForProcesses(contextWithSources(), splits(), gs);
}
std::vector<AnnotatedGoal> pkcs11(const std::vector<AnnotatedGoal>& gs) {
  return rankGoalsForPkcs11Processes(contextWithSources(), splits(), gs);
}

// ---- orderByTests ------------------------------------------------------------------------------

TEST(OrderByTests, GroupsByFirstPassingTestAndStopsTestingThere) {
  const std::vector<Row> rows{{"chain", chainG(1), 1},
                              {"split", splitG(0), 2},
                              {"chain2", chainG(2), 3},
                              {"prem", premiseG(proto("A")), 4}};
  // Counts the runs of both tests together, to show that a goal is not tested further once it has
  // passed.
  int calls = 0;
  // The second test would accept the premise goal too. That it still comes before the chains shows
  // that the first passing test decides the group.
  std::vector<AnnotatedGoalTest> tests{[&](const AnnotatedGoal& g) {
                                         ++calls;
                                         return isPremiseGoal(g.first);
                                       },
                                       [&](const AnnotatedGoal& g) {
                                         ++calls;
                                         return isChainGoal(g.first) || isPremiseGoal(g.first);
                                       }};
  EXPECT_EQ(labels(rows, orderByTests(tests, annotated(rows))),
            (Labels{"prem", "chain", "chain2", "split"}));
  // Four goals meet the first test and the three that fail it meet the second: 4 + 3 = 7.
  EXPECT_EQ(calls, 7);  // the premise goal passes the first test and meets no second
  // Without tests there are no groups, and the goals keep the order they came in.
  EXPECT_EQ(labels(rows, orderByTests({}, annotated(rows))), labelsInOrder(rows));
}

TEST(BuiltinRankings, EmptyListGivesEmptyList) {
  for (Ranker r : {smart, smartLB, smartDiff, injective, injectiveLB, processes, pkcs11})
    EXPECT_TRUE(r({}).empty());
}

// ---- smart -------------------------------------------------------------------------------------

TEST(SmartRanking, FrontTestsInTableOrder) {
  // The number in a label is the place of the front test that the goal passes; "none" rows pass
  // none. "1 chain" gets creation number 900 and the "none" rows -400 and -399, so sorting by
  // number would put the chain last.
  const auto rows = reversed({
      {"1 chain", chainG(0)},
      {"2 disj", disjG({guarded(kProgress)})},
      {"3 solve-first action", actionG(proto("F_go"))},
      {"4 useful plain premise", premiseG(proto("St"))},
      {"5 non-KU action", actionG(proto("Act"))},
      {"6 premise on KD", premiseG(kdFact(x))},
      {"7 private app", knowsG(fun("sk", {x}, term::Private))},
      {"8 fresh variable", knowsG(freshVar("n"))},
      {"9 small split", splitG(1)},
      {"10 one-case symbol", knowsG(fun("pk", {x}))},
      {"11 sign", knowsG(fun("sign", {x, y}))},
      {"12 exp of product", knowsG(expOfProduct())},
      {"13 two-case symbol", knowsG(fun("h2", {x}))},
      {"none: large split", splitG(3)},
      {"none: unknown split", splitG(9)},
  });
  EXPECT_EQ(rank(rows, smart), labelsInOrder(rows));
}

TEST(SmartRanking, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    Labels expected;
  };
  // The fourth value of a row, where given, is the usefulness mark of its goal: LB, PC or CD. The
  // creation numbers are chosen by hand here, so that a goal which moves ahead of an older one
  // does so because of the ranking.
  const std::vector<Case> cases{
      {"chain, premise, knowledge, large split",
       {{"split", splitG(3), 1},
        {"chain", chainG(0), 2},
        {"premise", premiseG(proto("St")), 3},
        {"ku", knowsG(freshVar("n")), 4}},
       {"chain", "premise", "ku", "split"}},
      {"chains before disjunctions, chains by creation number",
       {{"disj", disjG({guarded(kProgress)}), 1},
        {"chain9", chainG(9), 9},
        {"chain4", chainG(4), 4}},
       {"chain4", "chain9", "disj"}},
      {"solve-last premise after large splits, before rank 1 and subterm goals",
       {{"last", premiseG(annotated(SolveLast, "St")), 1},
        {"L_ last", premiseG(proto("L_St"), 1), 2},
        {"large split", splitG(2), 3},
        {"ku", knowsG(x), 4},
        {"pc", knowsG(y), 5, PC},
        {"nat", subtermG(natVar("n"), natVar("m")), 6}},
       {"ku", "large split", "last", "L_ last", "pc", "nat"}},
      {"natural-number subterm goals after deducible and solve-last goals",
       {{"nat", subtermG(x, natVar("m")), 1},
        {"msg subterm", subtermG(x, y), 2},
        {"cd", knowsG(y), 3, CD},
        {"last", actionG(annotated(SolveLast, "Act")), 4}},
       {"msg subterm", "last", "cd", "nat"}},
      {"loop breakers and probably constructible keep their order, deducible after",
       {{"cd", knowsG(x), 1, CD},
        {"pc", knowsG(y), 2, PC},
        {"lb", premiseG(proto("St")), 3, LB},
        {"pc2", knowsG(msgVar("z")), 4, PC}},
       {"lb", "pc", "pc2", "cd"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rank(c.rows, smart), c.expected) << c.name;
}

// Knowledge of a fresh value that a node of Setup draws, where the source's only case has Reader
// draw it: solving it ends the case at once, so it goes before the chain. Where Reader draws it
// in the system too, or no node draws it, the case may survive and the chain stays first.
TEST(SmartRanking, KnowledgeThatClosesAtOnceBeforeChains) {
  const LNTerm n = freshVar("n");
  // The only source is for a fresh variable, and its single case holds a node of Reader that draws
  // t. Knowledge of another fresh variable, such as n, is solved with this source.
  static const ProofContext pc = [] {
    const LNTerm t = freshVar("t");
    ProofContext c = soltest::context();
    const System readerDraws =
        systest::addNode(emptySystem(SourceKind::RefinedSource, false), ctest::node("r", 0),
                         systest::protoInst("Reader", {freshFact(t)}, {}));
    c._pcSources = std::vector<Source>{
        Source{knowsG(t), utils::Disj<SourceCase>{{{{"Reader"}, readerDraws}}}}};
    return c;
  }();
  // Builds the system being ranked: one node of the given rule that draws n, or no node at all for
  // a null rule. With Setup, the source's case would have a Reader node draw the same n, which two
  // different rules cannot do; with Reader, the two nodes may be the same one.
  const auto drawnBy = [&](const char* rule) {
    const System none = emptySystem(SourceKind::RefinedSource, false);
    return rule ? systest::addNode(none, ctest::node("s", 0),
                                   systest::protoInst(rule, {freshFact(n)}, {}))
                : none;
  };
  // The chain is the older goal, so "key" can come first only when the ranking sees that its case
  // closes.
  const std::vector<Row> rows{{"chain", chainG(0), 1}, {"key", knowsG(n), 2}};
  const auto ranked = [&](const System& sys) {
    return labels(rows, rankGoalsSmart(pc, false, sys, annotated(rows)));
  };
  EXPECT_EQ(ranked(drawnBy("Setup")), (Labels{"key", "chain"}));
  EXPECT_EQ(ranked(drawnBy("Reader")), (Labels{"chain", "key"}));
  EXPECT_EQ(ranked(drawnBy(nullptr)), (Labels{"chain", "key"}));
}

// Knowledge of h(<~esk, ~lk>) under an exponent dies in a few steps once ~esk's reveal is ruled
// out; solving g^(a*b) first unfolds the exponent destruction's variants, each waiting for it.
TEST(SmartRanking, ClosedHashBeforeExpOfProductOnlyWhileOneIsOpen) {
  // A pair made of fresh variables only, with no message variable left open, in contrast to the x
  // of the open hash.
  const LNTerm fresh = term::fAppPair(freshVar("n"), freshVar("m"));
  // Kept apart from the exponentiation so that the same three goals can be ranked with and without
  // it. The closed pair shows that closed content alone is not enough: the goal must be a hash.
  const std::vector<Row> others{{"open hash", knowsG(fun("h2", {x})), 2},
                                {"closed pair", knowsG(fresh), 3},
                                {"closed hash", knowsG(fun("h2", {fresh})), 4}};
  std::vector<Row> withExp{{"exp", knowsG(expOfProduct()), 1}};
  withExp.insert(withExp.end(), others.begin(), others.end());
  for (Ranker r : {smart, smartLB}) {
    // The closed hash is the newest goal with number 4 and still passes the exponentiation with
    // number 1; the open hash and the closed pair stay behind it.
    EXPECT_EQ(rank(withExp, r), (Labels{"closed hash", "exp", "open hash", "closed pair"}));
    // Without the exponentiation the goals keep their creation order.
    EXPECT_EQ(rank(others, r), (Labels{"open hash", "closed pair", "closed hash"}));
  }
}

TEST(SmartRanking, LoopBreakerPremiseWaitsUnlessAllowed) {
  // Held in a variable because the goal is looked up again in the ranked list to read the mark it
  // came out with.
  const Goal lb = premiseG(proto("St"));
  const std::vector<Row> rows{{"lb", lb, 1, LB},
                              {"ku", knowsG(x), 2},
                              {"large split", splitG(3), 3},
                              {"pc", knowsG(y), 4, PC},
                              {"nat", subtermG(natVar("n"), natVar("m")), 5}};
  // The mark outweighs age: the loop breaker has number 1 but waits behind the unmarked goals,
  // even the large split, and stays ahead of the probably constructible one.
  EXPECT_EQ(rank(rows, smart), (Labels{"ku", "large split", "lb", "pc", "nat"}));
  EXPECT_EQ(usefulnessOf(smart(annotated(rows)), lb), LB);

  // Now useful, the same premise leads the list, and its new mark is visible in the result.
  EXPECT_EQ(rank(rows, smartLB), (Labels{"lb", "ku", "large split", "pc", "nat"}));
  EXPECT_EQ(usefulnessOf(smartLB(annotated(rows)), lb), U);
  // Only premise goals lose their mark.
  const std::vector<Row> action{{"lb action", knowsG(x), 1, LB}, {"ku", knowsG(y), 2}};
  // The flag does not reach an action goal, so this older one stays behind the unmarked goal and
  // comes out with LB unchanged.
  EXPECT_EQ(rank(action, smartLB), (Labels{"ku", "lb action"}));
  EXPECT_EQ(usefulnessOf(smartLB(annotated(action)), knowsG(x)), LB);
}

// Test 4 reads the usefulness the goal came with, before the premise goals are made useful.
TEST(SmartRanking, PlainPremiseTestReadsInputUsefulness) {
  // The premise comes in as LB and so fails test 4, although the flag makes it useful afterwards.
  // The action passes test 5 and goes first despite its higher creation number.
  const std::vector<Row> rows{{"lb premise", premiseG(proto("St")), 1, LB},
                              {"action", actionG(proto("Act")), 2}};
  EXPECT_EQ(rank(rows, smartLB), (Labels{"action", "lb premise"}));
}

// The protocol's actions and state premises go before the chains (they fix what the chains would
// take apart); solve-last ones, loop breakers and knowledge premises stay where the smart ranking
// puts them.
TEST(SmartDiffRanking, SplitsFirstThenProtocolGoalsTrivialKnowledgeLast) {
  const std::vector<Row> rows{{"chain", chainG(0), 1},
                              {"ku var", knowsG(x), 2},
                              {"ku pair", knowsG(term::fAppPair(x, y)), 3},
                              {"large split", splitG(3), 4},
                              {"small split", splitG(0), 5},
                              {"premise", premiseG(proto("St")), 6},
                              {"action", actionG(proto("Act")), 7},
                              {"last action", actionG(annotated(SolveLast, "Done")), 8},
                              {"lb premise", premiseG(proto("Loop"), 9), 9, LB},
                              {"kd premise", premiseG(kdFact(x), 10), 10}};
  // Both splits lead, the small one first although it is newer. Premise 6 and action 7 then
  // overtake chain 1, while the KD premise stays behind the chain. Knowledge of the bare variable
  // x goes last, even after the loop breaker; knowledge of a pair is not trivial in this sense.
  EXPECT_EQ(rank(rows, smartDiff),
            (Labels{"small split", "large split", "premise", "action", "chain", "kd premise",
                    "ku pair", "last action", "lb premise", "ku var"}));
}

// ---- injective ---------------------------------------------------------------------------------

TEST(InjectiveRanking, FrontTestsInTableOrder) {
  // Here several kinds of goal share one test, so labels with the same number form a group that is
  // ordered by creation number alone. The "back" rows share one group as well, behind the goals
  // that pass no test; a split that does not exist belongs there with the large ones.
  const auto rows = reversed({
      {"1 I_ action", actionG(proto("I_Start"))},
      {"1 I_ premise", premiseG(proto("I_St"))},
      {"1 I_ fresh", knowsG(freshVar("I_n"))},
      {"2 chain", chainG(0)},
      {"2 solve-first premise", premiseG(annotated(SolveFirst, "St"), 1)},
      {"2 fresh", knowsG(freshVar("n"), 1)},
      {"3 non-KU action", actionG(proto("Act"))},
      {"3 disj", disjG({guarded(kProgress)})},
      {"3 private app", knowsG(fun("sk", {x}, term::Private))},
      {"3 small split", splitG(1)},
      {"3 one-case symbol", knowsG(fun("pk", {x}))},
      {"3 useful plain premise", premiseG(proto("St"), 2)},
      {"4 exp of product", knowsG(expOfProduct())},
      {"4 sign", knowsG(fun("sign", {x, y}))},
      {"4 AuthOut premise", premiseG(proto("AuthOut"), 3)},
      {"none: KD premise", premiseG(kdFact(x), 4)},
      {"none: KU premise", premiseG(kuFact(x), 5)},
      {"none: knowledge", knowsG(x)},
      {"none: subterm", subtermG(x, y)},
      {"back: L_ fresh", knowsG(freshVar("L_n"))},
      {"back: solve-last action", actionG(proto("L_Act"))},
      {"back: large split", splitG(2)},
      {"back: unknown split", splitG(9)},
  });
  EXPECT_EQ(rank(rows, injective), labelsInOrder(rows));
}

TEST(InjectiveRanking, EdgeCases) {
  // The I_ action overtakes the older chain. The split of 2, the disjunction and the action share
  // a group and follow their numbers 4, 6 and 7, while the KD premise with number 3 passes no test
  // and falls behind them. The split of 4 goes to the back.
  const std::vector<Row> rows{{"chain", chainG(0), 1},
                              {"I_ action", actionG(proto("I_Go")), 2},
                              {"kd premise", premiseG(kdFact(x)), 3},
                              {"split2", splitG(0), 4},
                              {"split4", splitG(2), 5},
                              {"disj", disjG({guarded(kProgress)}), 6},
                              {"action", actionG(proto("Act")), 7}};
  EXPECT_EQ(rank(rows, injective),
            (Labels{"I_ action", "chain", "split2", "disj", "action", "kd premise", "split4"}));

  // Loop breakers rank with the probably constructible goals unless allowed.
  const Goal lb = premiseG(proto("St"));
  const std::vector<Row> marked{{"pc", knowsG(x), 1, PC},
                                {"lb", lb, 2, LB},
                                {"cd", knowsG(y), 3, CD},
                                {"ku", knowsG(msgVar("z")), 4}};
  // The unmarked goal leads although it is the newest, and the deducible one comes last.
  EXPECT_EQ(rank(marked, injective), (Labels{"ku", "lb", "pc", "cd"}));
  // With the flag the premise becomes useful, passes a front test and overtakes the unmarked
  // knowledge goal, which passes none.
  EXPECT_EQ(rank(marked, injectiveLB), (Labels{"lb", "ku", "pc", "cd"}));
  EXPECT_EQ(usefulnessOf(injectiveLB(annotated(marked)), lb), U);
}

// ---- processes ---------------------------------------------------------------------------------

LNTerm key(const char* name) {
  // A pair with a public name in front, the key of an Insert action. The process rankings look at
  // that name: F_ moves the action forward, L_ to the back, and the PKCS#11 ranking looks for a
  // template name.
  return term::fAppPair(term::pubTerm(name), x);
}

TEST(ProcessRanking, FrontAndBackTestsInTableOrder) {
  // The back tests are listed from b4 down to b1 because the first back test has the last place of
  // all. A disjunction with one alternative that is not progress passes f2; the empty one has no
  // such alternative and waits in f12. An Insert without arguments has no key to inspect and must
  // still land in f18.
  const auto rows = reversed({
      {"f1 chain", chainG(0)},
      {"f2 disj with other", disjG({guarded(kProgress), guarded("Ex #t. A(x) @ #t")})},
      {"f3 solve-first premise", premiseG(proto("F_St"))},
      {"f4 MID_Receiver", premiseG(proto("MID_Receiver"), 1)},
      {"f5 MID_Sender", premiseG(proto("MID_Sender"), 2)},
      {"f6 state_", premiseG(proto("state_1"), 3)},
      {"f7 Unlock", actionG(proto("Unlock"))},
      {"f8 F_ fresh", knowsG(freshVar("F_n"))},
      {"f9 F_ Insert key", actionG(proto("Insert", {key("F_k"), y}))},
      {"f10 useful plain premise", premiseG(proto("St"), 4)},
      {"f11 plain action", actionG(proto("Act"))},
      {"f12 progress disj", disjG({guarded(kProgress)})},
      {"f12 empty disj", disjG({})},
      {"f13 KD premise", premiseG(kdFact(x), 5)},
      {"f14 private app", knowsG(fun("sk", {x}, term::Private))},
      {"f15 split of 3", splitG(1)},
      {"f16 one-case symbol", knowsG(fun("pk", {x}))},
      {"f17 exp of product", knowsG(expOfProduct())},
      {"f18 Insert, other key", actionG(proto("Insert", {key("k"), y}))},
      {"f18 Insert, no key", actionG(protoFact(Linear, "Insert", std::vector<LNTerm>{}))},
      {"f18 Receive", actionG(proto("Receive"))},
      {"f18 AuthOut premise", premiseG(proto("AuthOut"), 6)},
      {"none: split of 4", splitG(2)},
      {"none: unknown split", splitG(9)},
      {"b4 Event", actionG(proto("Event"))},
      {"b3 L_ fresh", knowsG(freshVar("L_n"))},
      {"b2 solve-last premise", premiseG(proto("L_St"), 7)},
      {"b1 L_ Insert key", actionG(proto("Insert", {key("L_k"), y}))},
  });
  EXPECT_EQ(rank(rows, processes), labelsInOrder(rows));
}

TEST(ProcessRanking, ProgressFormulasAreExact) {
  struct Case {
    const char* formula;
    bool progress;
  };
  // To count as progress, the formula needs a linear ProgressTo_ action with exactly one argument,
  // and that argument must not be the bound z. A negated subformula beside the action is accepted,
  // whereas a further equation or action is not.
  const std::vector<Case> cases{
      {kProgress, true},
      {"Ex #t. ProgressTo_b(x) @ #t & not (Ex #s. B(x) @ #s)", true},
      {"Ex #t. ProgressTo_a(x) @ #t & x = x", false},
      {"Ex #t. !ProgressTo_a(x) @ #t", false},
      {"Ex #t. ProgressTo_a(x, y) @ #t", false},
      {"Ex #t z. ProgressTo_a(z) @ #t", false},
      {"Ex #t. ProgressTo_a(x) @ #t & A(x) @ #t", false},
      {"All #t. ProgressTo_a(x) @ #t ==> F", false},
      {"Ex #t. Progress_a(x) @ #t", false},
  };
  for (const auto& c : cases) {
    // A progress-only disjunction waits for front test 12, behind the plain action goal.
    const std::vector<Row> rows{{"disj", disjG({guarded(c.formula)}), 1},
                                {"action", actionG(proto("Act")), 2}};
    // A disjunction that is not pure progress passes front test 2 and so goes before the plain
    // action, which passes test 11.
    const Labels expected = c.progress ? Labels{"action", "disj"} : Labels{"disj", "action"};
    EXPECT_EQ(rank(rows, processes), expected) << c.formula;
  }
}

TEST(ProcessRanking, UsefulnessSortAndPremiseMarks) {
  const Goal cdPremise = premiseG(proto("St"));
  // The loop-breaking action ranks with the useful goals here, while PC and CD goals come after
  // them whatever tests they pass: the chain would pass the first front test, yet it stays behind
  // the event, which a back test had moved to the end of the useful goals.
  const std::vector<Row> rows{{"pc chain", chainG(0), 1, PC},
                              {"cd premise", cdPremise, 2, CD},
                              {"lb action", actionG(proto("Act")), 3, LB},
                              {"event", actionG(proto("Event"), 1), 4},
                              {"useful action", actionG(proto("Act2")), 5},
                              {"cd ku", knowsG(x), 6, CD}};
  const auto ranked = processes(annotated(rows));
  // The premise is made useful but came in as CD, so it does not pass the test for useful plain
  // premises: it follows the two actions and precedes the event.
  EXPECT_EQ(labels(rows, ranked),
            (Labels{"lb action", "useful action", "cd premise", "event", "pc chain", "cd ku"}));
  // The returned mark is the raised one for the premise, whereas the action keeps LB: only premise
  // goals are made useful.
  EXPECT_EQ(usefulnessOf(ranked, cdPremise), U);
  EXPECT_EQ(usefulnessOf(ranked, actionG(proto("Act"))), LB);
}

TEST(Pkcs11Ranking, FrontAndBackTestsInTableOrder) {
  // In contrast to the process ranking, a disjunction of progress formulas comes second,
  // MID_Receiver is an ordinary premise without a place of its own, and Insert actions are told
  // apart by a template name or a fresh variable in the key. Fresh variables have rules by name
  // too: k is moved forward, and hk goes to the very end.
  const auto rows = reversed({
      {"f1 chain", chainG(0)},
      {"f2 progress disj", disjG({guarded(kProgress)})},
      {"f3 solve-first premise", premiseG(proto("F_St"))},
      {"f4 state_", premiseG(proto("state_1"), 1)},
      {"f5 Unlock", actionG(proto("Unlock"))},
      {"f6 template key", actionG(proto("Insert", {key("template1"), y}))},
      {"f7 useful plain premise", premiseG(proto("MID_Receiver"), 2)},
      {"f8 Receive", actionG(proto("Receive"))},
      {"f9 KD premise", premiseG(kdFact(x), 3)},
      {"f10 private app", knowsG(fun("sk", {x}, term::Private))},
      {"f11 split of 3", splitG(1)},
      {"f12 one-case symbol", knowsG(fun("pk", {x}))},
      {"f13 exp of product", knowsG(expOfProduct())},
      {"f14 fresh k", knowsG(freshVar("k"))},
      {"f14 F_ fresh", knowsG(freshVar("F_n"))},
      {"f14 Insert, fresh key", actionG(proto("Insert", {term::fAppPair(freshVar("t"), x)}))},
      {"none: split of 4", splitG(2)},
      {"b3 Event", actionG(proto("Event"))},
      {"b2 solve-last premise", premiseG(proto("L_St"), 4)},
      {"b1 h fresh", knowsG(freshVar("hk"))},
  });
  EXPECT_EQ(rank(rows, pkcs11), labelsInOrder(rows));
}

}  // namespace ranking_builtin_live_test
}  // namespace diduro
