// The ranked proof methods of a system: a finished system's single verdict, the place of
// simplification and induction, the explanations, and that reading the first entry executes no
// candidate after it (the "solved goal" trace lines of a verbose context show what ran), once per
// candidate whatever the threads.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace rank_proof_methods_live_test {

using systest::node;

const NodeId kI = node("i", 1), kJ = node("j", 2);

const solvertest::SolverTheory& theory() {
  return solvertest::plainTheory();
}
std::shared_ptr<const ProofContext> verbose() {
  auto pc = std::make_shared<ProofContext>(theory().context);
  pc->_pcVerbose = true;
  return pc;
}

System started(System s) {
  return sSolvedFormulas.modify(std::move(s), [](FormulaSet fs) {
    fs.insert(gtrue());
    return fs;
  });
}

// Two open action goals on unlabelled nodes, Secret(~n) and Got(x).
System twoGoals() {
  System s = started(solvertest::initialSystem());
  s = systest::insertGoal(std::move(s),
                          ActionG{kI, solvertest::parseFact(theory().sig, "Secret(~n)")});
  return systest::insertGoal(std::move(s),
                             ActionG{kJ, solvertest::parseFact(theory().sig, "Got(x)")});
}
// The same simplified: its nodes labelled, their premises open, simplification done.
System simplified() {
  const auto cases = execProofMethod(theory().context, Simplify{}, twoGoals());
  if (!cases || cases->size() != 1) ADD_FAILURE() << "expected one simplified case";
  return cases->begin()->second;
}

std::vector<std::string> methodTexts(const RankedMethods& l) {
  std::vector<std::string> out;
  for (const auto& e : l.toVector()) out.push_back(utils::render(prettyProofMethod(e.method)));
  return out;
}

// What `f` writes to standard error.
template <class F>
std::string traceOf(F&& f) {
  ::testing::internal::CaptureStderr();
  f();
  return ::testing::internal::GetCapturedStderr();
}

TEST(RankProofMethodsLive, FinishedSystemGivesItsVerdictAlone) {
  // The oracle ranking is not available: consulting it would be fatal.
  for (const GoalRanking& r :
       {GoalRanking{GoalNrRanking{}}, GoalRanking{OracleRanking{false, Oracle{}}}}) {
    const auto all =
        rankProofMethods(r, {}, theory().context, started(solvertest::initialSystem())).toVector();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].method, ProofMethod(Finished{Solved{}}));
    EXPECT_TRUE(all[0].cases.empty());
    EXPECT_EQ(all[0].explanation, "");
  }
}

TEST(RankProofMethodsLive, SimplifyComesFirstWhenItChangesTheSystem) {
  const auto all = rankProofMethods(GoalNrRanking{}, {}, theory().context, twoGoals()).toVector();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].method, ProofMethod(Simplify{}));
  EXPECT_EQ(all[0].explanation, "");
  EXPECT_EQ(all[1].explanation, "nr. 0");
  EXPECT_EQ(all[2].explanation, "nr. 1");
  // An entry's cases are those of executing its method alone.
  EXPECT_EQ(all[2].cases, execProofMethod(theory().context, all[2].method, twoGoals()));
  // Once simplified, simplification is no longer offered.
  for (const auto& e :
       rankProofMethods(GoalNrRanking{}, {}, theory().context, simplified()).toVector())
    EXPECT_TRUE(std::holds_alternative<SolveGoal>(e.method)) << e.explanation;
}

TEST(RankProofMethodsLive, SimplifyAndInductionOnInitialSystems) {
  const LNFormula lemma =
      solvertest::parseFormula(theory().sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)");
  const System init = formulaToSystem({}, SourceKind::RefinedSource,
                                      SystemTraceQuantifier::ExistsNoTrace, false, lemma);
  ProofContext pc = theory().context;
  pc._pcUseInduction = InductionHint::UseInduction;
  const auto use = methodTexts(rankProofMethods(GoalNrRanking{}, {}, pc, init));
  pc._pcUseInduction = InductionHint::AvoidInduction;
  const auto avoid = methodTexts(rankProofMethods(GoalNrRanking{}, {}, pc, init));
  EXPECT_EQ(use, (std::vector<std::string>{"induction", "simplify"}));
  EXPECT_EQ(avoid, (std::vector<std::string>{"simplify", "induction"}));
}

// Reading an entry writes exactly the trace of executing the candidates up to it: the
// simplification that does not apply and the entry's own goal, no later goal.
TEST(RankProofMethodsLive, TakingTheFirstEntryExecutesNoLaterCandidate) {
  const auto ctx = verbose();
  const System s = simplified();
  const auto all = rankProofMethods(GoalNrRanking{}, {}, theory().context, s).toVector();
  ASSERT_GE(all.size(), 2u);
  const std::string simplify = traceOf([&] { execProofMethod(*ctx, Simplify{}, s); });
  const std::string first = traceOf([&] { execProofMethod(*ctx, all[0].method, s); });
  const std::string second = traceOf([&] { execProofMethod(*ctx, all[1].method, s); });
  ASSERT_NE(first.find("solved goal nr. "), std::string::npos) << first;
  ASSERT_NE(second.find("solved goal nr. "), std::string::npos) << second;

  std::optional<RankedMethods> l;
  EXPECT_EQ(traceOf([&] { l = rankProofMethods(GoalNrRanking{}, {}, ctx, s); }), "");
  EXPECT_EQ(traceOf([&] { EXPECT_EQ(l->head().method, all[0].method); }), simplify + first);
  EXPECT_EQ(traceOf([&] { EXPECT_EQ(l->head().cases, all[0].cases); }), "") << "kept";
  EXPECT_EQ(traceOf([&] { EXPECT_EQ(l->tail().head().method, all[1].method); }), second);

  // Threads share the cells: the whole list is executed once, in order.
  std::string sequential;
  for (const auto& e : all) sequential += traceOf([&] { execProofMethod(*ctx, e.method, s); });
  const auto shared = rankProofMethods(GoalNrRanking{}, {}, ctx, s);
  std::vector<std::size_t> sizes(8);
  const std::string together = traceOf([&] {
    std::vector<std::thread> ts;
    for (auto& n : sizes) ts.emplace_back([&shared, &n] { n = shared.toVector().size(); });
    for (auto& t : ts) t.join();
  });
  EXPECT_EQ(together, simplify + sequential);
  for (std::size_t n : sizes) EXPECT_EQ(n, all.size());
}

}  // namespace rank_proof_methods_live_test
}  // namespace diduro
