// The ranked proof methods of a system: a finished system's single verdict, the place of
// simplification and induction, the explanations, and that reading the first entry executes no
// candidate after it (the "solved goal" trace lines of a verbose context show what ran), once per
// candidate whatever the threads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Constraint/Solver/RankProofMethods.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace rank_proof_methods_live_test {

using systest::node;

// Puts small systems over the plain fixture theory through rankProofMethods and compares the
// texts, cases and explanations of the entries. The list runs a candidate when its entry is read,
// so the tests of that wrap the reads in captures of stderr and count the "solved goal" lines.
// Those lines need the context from verbose, and a capture has to be open before the read it
// measures.
const NodeId kI = node("i", 1), kJ = node("j", 2);

const solvertest::SolverTheory& theory() {
  return solvertest::plainTheory();
}
// Sets the flag on a copy, as theory() hands out a const reference that the other tests read too.
std::shared_ptr<const ProofContext> verbose() {
  auto pc = std::make_shared<ProofContext>(theory().context);
  pc->_pcVerbose = true;
  return pc;
}

// A solved formula makes isInitialSystem false, so the lists for such a system are expected to
// hold no simplify or induction entry.
System started(System s) {
  return sSolvedFormulas.modify(std::move(s), [](FormulaSet fs) {
    fs.insert(gtrue());
    return fs;
  });
}

// Two open action goals on unlabelled nodes, numbered 0 (Secret) and 1 (Got); each solves.
System twoGoals() {
  System s = started(solvertest::initialSystem());
  // Goal numbers follow the order of insertion, and GoalNrRanking ranks by them: swapping the two
  // inserts would swap the expected rules Send and Recv.
  s = systest::insertGoal(std::move(s), ActionG{kI, solvertest::parseFact(theory().sig, "Secret(~n)")});
  return systest::insertGoal(std::move(s), ActionG{kJ, solvertest::parseFact(theory().sig, "Got(x)")});
}

std::vector<std::string> methodTexts(const RankedMethods& l) {
  std::vector<std::string> out;
  for (const auto& e : l.toVector()) out.push_back(utils::render(prettyProofMethod(e.method)));
  return out;
}

// The search resumes one character after a match, so overlaps count: "aa" occurs twice in "aaa". A
// part ending in a number also matches longer numbers, as "nr. 1" does in "nr. 10".
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(RankProofMethodsLive, FinishedSystemGivesItsVerdictAlone) {
  // The oracle ranking is not available: consulting it would be fatal.
  for (const GoalRanking& r : {GoalRanking{GoalNrRanking{}}, GoalRanking{OracleRanking{false, Oracle{}}}}) {
    const auto l = rankProofMethods(r, {}, theory().context, started(solvertest::initialSystem()));
    const auto all = l.toVector();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].method, ProofMethod(Finished{Solved{}}));
    EXPECT_TRUE(all[0].cases.empty());
    EXPECT_EQ(all[0].explanation, "");
  }
}

TEST(RankProofMethodsLive, GoalsInRankingOrderWithExplanations) {
  const auto all = rankProofMethods(GoalNrRanking{}, {}, theory().context, twoGoals()).toVector();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].explanation, "nr. 0");
  EXPECT_EQ(all[1].explanation, "nr. 1");
  EXPECT_EQ(all[0].cases.begin()->first, "Send");
  EXPECT_EQ(all[1].cases.begin()->first, "Recv");
  // The solving step's cases are those of executing it alone.
  EXPECT_EQ(all[1].cases, execProofMethod(theory().context, all[1].method, twoGoals()));
}

TEST(RankProofMethodsLive, SimplifyAndInductionOnInitialSystems) {
  const LNFormula lemma = solvertest::parseFormula(
      theory().sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)");
  // Used without started, so the system is still initial and both methods are offered.
  const System init = formulaToSystem({}, SourceKind::RefinedSource,
                                      SystemTraceQuantifier::ExistsNoTrace, false, lemma);
  ProofContext pc = theory().context;
  pc._pcUseInduction = InductionHint::UseInduction;
  // methodTexts reads the whole list here, before the hint in pc changes for the second list.
  const auto use = methodTexts(rankProofMethods(GoalNrRanking{}, {}, pc, init));
  pc._pcUseInduction = InductionHint::AvoidInduction;
  const auto avoid = methodTexts(rankProofMethods(GoalNrRanking{}, {}, pc, init));
  EXPECT_EQ(use, (std::vector<std::string>{"induction", "simplify"}));
  EXPECT_EQ(avoid, (std::vector<std::string>{"simplify", "induction"}));
}

TEST(RankProofMethodsLive, TakingTheFirstEntryExecutesNoLaterCandidate) {
  testing::internal::CaptureStderr();
  const auto l = rankProofMethods(GoalNrRanking{}, {}, verbose(), twoGoals());
  const std::string before = testing::internal::GetCapturedStderr();
  EXPECT_EQ(before, "") << "nothing runs before an entry is read";

  testing::internal::CaptureStderr();
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.head().explanation, "nr. 0");
  const std::string first = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(first, "solved goal nr. 0"), 1u) << first;
  EXPECT_EQ(count(first, "solved goal nr. 1"), 0u) << first;

  // In this window the head is read again and must log nothing, while reading the second entry
  // runs goal 1 for the first time.
  testing::internal::CaptureStderr();
  EXPECT_EQ(l.head().explanation, "nr. 0");
  ASSERT_FALSE(l.tail().empty());
  EXPECT_EQ(l.tail().head().explanation, "nr. 1");
  EXPECT_TRUE(l.tail().tail().empty());
  const std::string rest = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(rest, "solved goal nr. 0"), 0u) << "the first entry is kept";
  EXPECT_EQ(count(rest, "solved goal nr. 1"), 1u) << rest;
}

TEST(RankProofMethodsLive, ThreadsShareOneExecutionPerCandidate) {
  const auto l = rankProofMethods(GoalNrRanking{}, {}, verbose(), twoGoals());
  testing::internal::CaptureStderr();
  // Sized before the threads start, so the references they hold stay valid and each thread writes
  // a slot of its own.
  std::vector<std::vector<RankedMethod>> seen(8);
  {
    std::vector<std::thread> ts;
    for (auto& out : seen) ts.emplace_back([&l, &out] { out = l.toVector(); });
    // Joining before the capture ends puts the lines of all eight threads into the log: one per
    // goal is expected, not eight.
    for (auto& t : ts) t.join();
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(log, "solved goal nr. 0"), 1u);
  EXPECT_EQ(count(log, "solved goal nr. 1"), 1u);
  for (const auto& out : seen) {
    // On the first pass this also guards the use of seen[0][0] below.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].cases, seen[0][0].cases);
  }
}

}  // namespace rank_proof_methods_live_test
}  // namespace diduro
