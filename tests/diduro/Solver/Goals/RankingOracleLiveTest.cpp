// The oracle ranking against real programs: small shell scripts in a temporary folder that keep
// their arguments and their input beside them and print a fixed answer. Live because a proof
// context holds a running Maude.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "Diduro/Solver/Goals/Ranking.hpp"
#include "Diduro/Solver/Goals/RankingBuiltin.hpp"
#include "Diduro/Solver/Goals/RankingOracle.hpp"
#include "tests/diduro/Solver/Goals/RankingTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "utils/Doc.hpp"
#include "utils/Process.hpp"
#include "utils/Warn.hpp"

namespace diduro {
namespace ranking_oracle_live_test {

using namespace ranktest;  // NOLINT(google-build-using-namespace)
namespace fs = std::filesystem;

// A folder holding the script "oracle", which appends a line to "count" (and waits a little when
// the file "slow" exists), stores its argument
// count in "argc", its first argument in "arg" and its input in "input", prints the file "answer"
// and exits with the given status. Removed with everything in it at the end of the test.
class OracleDir {
 public:
  explicit OracleDir(const std::string& answer, int status = 0) {
    std::string tmpl = (fs::temp_directory_path() / "orvel-oracle-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = tmpl;
    write("answer", answer);
    write("oracle",
          "#!/bin/sh\n"
          "here=$(dirname \"$0\")\n"
          "echo run >> \"$here/count\"\n"
          "if [ -f \"$here/slow\" ]; then sleep 0.3; fi\n"
          "printf '%s\\n' \"$#\" > \"$here/argc\"\n"
          "printf '%s' \"$1\" > \"$here/arg\"\n"
          "cat > \"$here/input\"\n"
          "cat \"$here/answer\"\n"
          "exit " +
              std::to_string(status) + "\n");
    fs::permissions(dir_ / "oracle", fs::perms(0755));
  }
  ~OracleDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  OracleDir(const OracleDir&) = delete;
  OracleDir& operator=(const OracleDir&) = delete;

  Oracle oracle() const { return Oracle{std::nullopt, (dir_ / "oracle").string()}; }
  std::string program() const { return (dir_ / "oracle").string(); }
  const fs::path& dir() const { return dir_; }

  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

 private:
  fs::path dir_;
};

ProofContext lemmaContext(const std::string& lemma = "secrecy") {
  ProofContext pc = soltest::context();
  pc._pcLemmaName = lemma;
  return pc;
}

// Three goals of distinct texts, numbered 0, 1 and 2, so that both pre-orders keep them in this
// order.
const Goal g0 = actionG(proto("A"));
const Goal g1 = actionG(proto("B"));
const Goal g2 = actionG(proto("C"));

std::vector<AnnotatedGoal> threeGoals() {
  return {{g0, {utils::Integer(0), U}}, {g1, {utils::Integer(1), U}}, {g2, {utils::Integer(2), U}}};
}

std::vector<Goal> goalsOf(const std::vector<AnnotatedGoal>& ranked) {
  std::vector<Goal> out;
  for (const auto& a : ranked) out.push_back(a.first);
  return out;
}

// Ranks under the creation-number oracle ranking; the log goes to the captured standard error.
Ranking rankWith(const OracleDir& d, bool quit, std::vector<AnnotatedGoal> goals,
                 const ProofContext& pc = lemmaContext()) {
  ::testing::internal::CaptureStderr();
  try {
    Ranking r =
        rankGoals(pc, OracleRanking{quit, d.oracle()}, {}, soltest::empty(), std::move(goals));
    ::testing::internal::GetCapturedStderr();
    return r;
  } catch (...) {
    ::testing::internal::GetCapturedStderr();
    throw;
  }
}

TEST(OracleRanking, AnswersTable) {
  struct Case {
    std::string name;
    std::string answer;
    std::vector<Goal> ranked;
  };
  const std::vector<Case> cases{
      {"two lines pull their goals to the front", "1\n0\n", {g1, g0, g2}},
      {"a goal named twice comes twice", "0\n0\n", {g0, g0, g1, g2}},
      {"blanks and a carriage return around a number", "  2 \t\r\n", {g2, g0, g1}},
      {"no final line break, leading zeros", "002", {g2, g0, g1}},
      {"minus zero is zero", "-0\n", {g0, g1, g2}},
      {"empty and blank lines are skipped", "\n  \n1\n\n", {g1, g0, g2}},
  };
  for (const auto& c : cases) {
    OracleDir d(c.answer);
    const Ranking r = rankWith(d, false, threeGoals());
    EXPECT_EQ(goalsOf(r.ranked), c.ranked) << c.name;
    EXPECT_FALSE(r.instruction) << c.name;
  }
}

// A line that names no goal is the oracle's failure, named with the oracle and the line: ignored,
// it would rank the goals otherwise than the oracle meant.
TEST(OracleRanking, AnAnswerThatNamesNoGoalIsAnError) {
  for (const std::string& line : {"2: A", "x 1", "word", "7", "-1", "3",
                                  "99999999999999999999999999999999", "--1", "+1", "-"}) {
    OracleDir d("0\n" + line + "\n1\n");
    try {
      rankWith(d, false, threeGoals());
      ADD_FAILURE() << "no error for " << line;
    } catch (const utils::ProcessError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(d.program()), std::string::npos) << what;
      EXPECT_NE(what.find("the oracle answered `" + line +
                          "', which names no goal (one goal number per line, 0 to 2)"),
                std::string::npos)
          << what;
    }
  }
  EXPECT_EQ(badOracleLine(" 2 \r\n\n0", 3), std::nullopt);
  EXPECT_EQ(badOracleLine("0\n", 0), "0");
}

TEST(OracleRanking, QuitFlagAsksForSorryOnlyWhenNothingWasNamed) {
  struct Case {
    std::string answer;
    bool quit;
    bool goals;
    bool sorry;
  };
  const std::vector<Case> cases{
      {"", true, true, true},     {"", false, true, false}, {"\n\n", true, true, true},
      {"1\n", true, true, false}, {"", true, false, false}, {"0\n", true, false, false},
  };
  for (const auto& c : cases) {
    OracleDir d(c.answer);
    const Ranking r = rankWith(d, c.quit, c.goals ? threeGoals() : std::vector<AnnotatedGoal>{});
    const std::string what = "answer '" + c.answer + "' quit " + std::to_string(c.quit) +
                             " goals " + std::to_string(c.goals);
    EXPECT_EQ(r.instruction.has_value(), c.sorry) << what;
    if (c.answer.empty() && c.goals) {
      EXPECT_EQ(goalsOf(r.ranked), (std::vector<Goal>{g0, g1, g2})) << what;
    }
  }
}

TEST(OracleRanking, EmptyGoalListStillRunsTheProgram) {
  OracleDir d("0\n");
  const Ranking r = rankWith(d, true, {});
  EXPECT_TRUE(r.ranked.empty());
  EXPECT_EQ(d.read("count"), "run\n");
  EXPECT_EQ(d.read("input"), "");
  EXPECT_EQ(d.read("arg"), "secrecy");
}

TEST(OracleRanking, InputIsTheGoalsInCreationOrderOnePerLine) {
  OracleDir d("");
  std::vector<AnnotatedGoal> goals{
      {g0, {utils::Integer(7), U}}, {g1, {utils::Integer(3), LB}}, {g2, {utils::Integer(5), U}}};
  const Ranking r = rankWith(d, false, goals);
  EXPECT_EQ(goalsOf(r.ranked), (std::vector<Goal>{g1, g2, g0}));
  EXPECT_EQ(d.read("input"), "0: B(x) @ #a\n1: C(x) @ #a\n2: A(x) @ #a\n");
}

TEST(OracleRanking, SmartPreorderDecidesTheNumbers) {
  OracleDir d("0\n");
  const System sys = soltest::empty();
  // A split goal goes behind the action goals in the smart order, whatever its number.
  std::vector<AnnotatedGoal> goals{{splitG(0), {utils::Integer(0), U}},
                                   {g0, {utils::Integer(1), U}}};
  const Ranking r =
      rankGoals(lemmaContext(), OracleSmartRanking{false, d.oracle()}, {}, sys, goals);
  const auto smart = rankGoalsSmart(lemmaContext(), false, sys, goals);
  ASSERT_NE(smart[0].first, splitG(0)) << "the fixture must order apart from the numbers";
  ASSERT_EQ(r.ranked.size(), 2u);
  EXPECT_EQ(r.ranked[0].first, smart[0].first);
  EXPECT_EQ(d.read("input"), "0: " + oracleGoalText(smart[0].first) +
                                 "\n1: " + oracleGoalText(smart[1].first) + "\n");
}

TEST(OracleRanking, GoalOfTwoRenderedLinesIsSentAsOne) {
  std::vector<LNTerm> args;
  for (int i = 0; i < 12; ++i) args.push_back(msgVar("a_rather_long_variable_name", i));
  const Goal longGoal = actionG(proto("Long", args));
  const std::string rendered = utils::render(prettyGoal(longGoal));
  ASSERT_NE(rendered.find('\n'), std::string::npos) << "the fixture goal must span lines";
  std::string joined;
  for (char c : rendered)
    if (c != '\n') joined += c;
  // The continuation line is indented: its blanks follow the last text of the line before.
  EXPECT_NE(joined.find(",  "), std::string::npos) << joined;

  OracleDir d("");
  rankWith(d, false, {{longGoal, {utils::Integer(0), U}}});
  EXPECT_EQ(d.read("input"), "0: " + joined + "\n");
  EXPECT_EQ(oracleGoalText(longGoal), joined);
}

// Behind the debug switch: off, a call writes nothing.
TEST(OracleRanking, LogShowsInputAndOutputBetweenMarkers) {
  OracleDir d("1\n\n");
  ::testing::internal::CaptureStderr();
  rankGoals(lemmaContext(), OracleRanking{false, d.oracle()}, {}, soltest::empty(), threeGoals());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  utils::setDebugTexts(true);
  struct Off {
    ~Off() { utils::setDebugTexts(false); }
  } off;
  ::testing::internal::CaptureStderr();
  rankGoals(lemmaContext(), OracleRanking{false, d.oracle()}, {}, soltest::empty(), threeGoals());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            ">>>>>>>>>>>>>>>>>>>>>>>> START INPUT\n"
            "0: A(x) @ #a\n1: B(x) @ #a\n2: C(x) @ #a\n"
            "\n>>>>>>>>>>>>>>>>>>>>>>>> START OUTPUT\n"
            "1\n\n"
            "\n>>>>>>>>>>>>>>>>>>>>>>>> END Oracle call\n"
            "\n");
}

TEST(OracleRanking, LemmaNameIsOneUnchangedArgument) {
  const std::string lemma = "it's \"a\" lemma $(touch pwned) `touch pwned2` ; * \\ ▶";
  OracleDir d("");
  rankWith(d, false, threeGoals(), lemmaContext(lemma));
  EXPECT_EQ(d.read("argc"), "1\n");
  EXPECT_EQ(d.read("arg"), lemma);
  EXPECT_FALSE(fs::exists(d.dir() / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists("pwned2"));
}

TEST(OracleRanking, FailingOrMissingProgramIsAnErrorWithoutLog) {
  OracleDir failing("0\n", 3);
  ::testing::internal::CaptureStderr();
  try {
    rankGoals(lemmaContext(), OracleRanking{false, failing.oracle()}, {}, soltest::empty(),
              threeGoals());
    ADD_FAILURE() << "no error for exit status 3";
  } catch (const utils::ProcessError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(failing.program()), std::string::npos) << what;
    EXPECT_NE(what.find("\"secrecy\""), std::string::npos) << what;
    EXPECT_NE(what.find("status 3"), std::string::npos) << what;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  const std::string missing = (failing.dir() / "missing").string();
  ::testing::internal::CaptureStderr();
  try {
    rankGoals(lemmaContext(), OracleRanking{false, Oracle{std::nullopt, missing}}, {},
              soltest::empty(), threeGoals());
    ADD_FAILURE() << "no error for a missing program";
  } catch (const utils::ProcessError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(OracleRanking, ProgramPathNeverSearchesPath) {
  const std::vector<std::pair<Oracle, std::string>> cases{
      {Oracle{std::nullopt, "oracle"}, "./oracle"},
      {Oracle{"", "oracle"}, "./oracle"},
      {Oracle{"work", "bin/o"}, "work/bin/o"},
      {Oracle{"work", "/usr/bin/o"}, "/usr/bin/o"},
  };
  for (const auto& [o, path] : cases) EXPECT_EQ(oracleProgram(o), path);
}

// A system with the three goals open: not finished, so the proof-method list ranks them.
System systemWithGoals() {
  System s = soltest::empty();
  int nr = 0;
  for (const Goal& g : {g0, g1, g2}) s._sGoals.insert_or_assign(g, GoalStatus{false, nr++, false});
  return s;
}

TEST(OracleRanking, NothingNamedUnderTheQuitFlagLeavesOnlySorry) {
  OracleDir d("\n");
  const auto list =
      rankProofMethods(OracleRanking{true, d.oracle()}, {}, lemmaContext(), systemWithGoals())
          .toVector();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].method, ProofMethod{Sorry{std::string("Oracle ranked no proof methods")}});
  EXPECT_TRUE(list[0].cases.empty());
  EXPECT_EQ(list[0].explanation, "");
}

// One list of proof methods read by two threads at once runs the program once.
TEST(OracleRanking, OneValueRunsTheProgramOnceAcrossThreads) {
  OracleDir d("2\n");
  d.write("slow", "");  // so that the second reader arrives while the program runs
  const RankedMethods list =
      rankProofMethods(OracleRanking{false, d.oracle()}, {}, lemmaContext(), systemWithGoals());
  std::vector<ProofMethod> first, second;
  auto walk = [&list](std::vector<ProofMethod>& out) {
    for (const auto& r : list.toVector()) out.push_back(r.method);
  };
  std::thread a([&] { walk(first); });
  std::thread b([&] { walk(second); });
  a.join();
  b.join();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_EQ(d.read("count"), "run\n");
  // The oracle's choice comes first among the goals.
  const auto firstGoal = std::find_if(first.begin(), first.end(), [](const ProofMethod& m) {
    return std::holds_alternative<SolveGoal>(m);
  });
  ASSERT_NE(firstGoal, first.end());
  EXPECT_EQ(std::get<SolveGoal>(*firstGoal).goal, g2);
}

}  // namespace ranking_oracle_live_test
}  // namespace diduro
