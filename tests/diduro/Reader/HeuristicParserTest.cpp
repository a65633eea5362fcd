// Heuristic declarations and goal-ranking items: letter runs, oracles with their paths and work
// directory, tactic references, and where a heuristic line ends.
#include <gtest/gtest.h>

#include "Diduro/Reader/Signature.hpp"
#include "tests/diduro/Reader/DeclTestUtil.hpp"

namespace heuristic_parser_test {

using namespace diduro;
using namespace diduro::reader;
using namespace diduro::decltest;
namespace ps = utils::parsec;

// Reads heuristic lines and single goal rankings and compares the rankings, the unread rest and
// the errors. The parsers take a diff flag, which changes what a letter means and which letters
// exist, and an optional work directory that ends up in oracle rankings. Expected tactic
// references are the default tactic under another name, as this helper builds them. The tables
// cover good and malformed lines, and the last test cuts longer samples short.
GoalRanking tactic(std::string name) {
  Tactic t = defaultTactic();
  t._name = std::move(name);
  return InternalTacticRanking{false, std::move(t)};
}

TEST(Heuristic, RankingItems) {
  const std::optional<std::string> dir = "/work/dir";
  // The oracle expected for a letter read as part of a run: it carries no work directory, unlike
  // the one expected for a separate "O".
  const Oracle table{};
  const struct {
    bool diff;
    std::string text;
    std::vector<GoalRanking> rankings;
    std::string rest;
  } rows[] = {
      {false, "heuristic: sSC", {SmartRanking{false}, SmartRanking{true}, GoalNrRanking{}}, ""},
      {false,
       "heuristic :  s S  C\nlemma",
       {SmartRanking{false}, SmartRanking{true}, GoalNrRanking{}},
       "lemma"},
      {true, "heuristic: sS", {SmartDiffRanking{}, SmartRanking{true}}, ""},
      {false,
       "heuristic: o \"ora cle.py\" s",
       {OracleRanking{false, Oracle{dir, "ora cle.py"}}, SmartRanking{false}},
       ""},
      {false, "heuristic: O", {OracleSmartRanking{false, Oracle{dir, std::nullopt}}}, ""},
      // Inside a run an oracle letter is a plain letter.
      {false, "heuristic: so", {SmartRanking{false}, OracleRanking{false, table}}, ""},
      // An empty or unclosed path gives the letter back to the run, and the quote to what follows.
      {false, "heuristic: o \"\"", {OracleRanking{false, table}}, "\"\""},
      {false, "heuristic: o \"x\n\"", {OracleRanking{false, table}}, "\"x\n\""},
      {false, "heuristic: { name }s", {tactic("name "), SmartRanking{false}}, ""},
      {false, "heuristic: {}", {tactic("default")}, "}"},
      {false, "heuristic: C\ts", {GoalNrRanking{}}, "s"},
      {false,
       "heuristic: pPiIc // comment\nrule",
       {PlicoRanking{}, PlicoPKCS11Ranking{}, InjRanking{false}, InjRanking{true},
        UsefulGoalNrRanking{}},
       "rule"},
  };
  // Blanks between letters do not end a line's rankings, but a tab, a line break or a comment
  // does: "C\ts" leaves "s" unread. A tactic name loses its leading blank and keeps the trailing
  // one, so "{ name }" refers to "name ".
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // With the diff flag set, "s" gives SmartDiffRanking while "S" is the same ranking in both
    // modes.
    auto o = run(heuristic(row.diff, dir), row.text);
    ASSERT_TRUE(o.value) << o.error.str();
    EXPECT_EQ(*o.value, row.rankings);
    EXPECT_EQ(ps::encodeUtf8(o.rest), row.rest);
  }
}

TEST(Heuristic, MalformedDeclarations) {
  // Builds the expected message from the list that belongs to the mode, so that new rankings need
  // no change here.
  const auto unknown = [](bool diff, const std::string& letter) {
    std::string text = "Unknown proof method ranking '" + letter +
                       "'. Use one of the following:\n" +
                       (diff ? listGoalRankingsDiff(false) : listGoalRankings(false));
    // The list ends in a line break that the reported message does not have.
    if (text.ends_with('\n')) text.pop_back();
    return text;
  };
  // The error points at the offending letter: "heuristic: " fills columns 1 to 11, s is 12 and X
  // is 13. The first ranking must stand on the line of the colon, hence the failure at the line
  // break in column 11. A word after a blank on the same line, like lemma, is still taken as a
  // ranking letter.
  checkBad(heuristic(false, std::nullopt),
           {
               {"heuristic: sX", 1, 13, unknown(false, "X")},
               {"heuristic: s lemma", 1, 14, unknown(false, "l")},
               {"heuristic: sé", 1, 13, unknown(false, "é")},
               {"heuristic:\ns", 1, 11, "", {"proof method ranking"}},
               {"heuristic: 1", 1, 12, "", {"proof method ranking"}},
               {"heuristic s", 1, 11, "", {"\":\""}},
               {"heuristic: {abc\n}", 1, 16, "", {}},
               {"heuristic: {a{b}", 1, 14, "", {}},
           });
  // The letter p is a ranking without the diff flag, and with it an unknown one.
  checkBad(heuristic(true, std::nullopt), {{"heuristic: sp", 1, 13, unknown(true, "p")}});
}

TEST(GoalRanking, OneItemAndItsLabel) {
  // A single call stops after one ranking, so the s behind the tactic gives no second entry.
  EXPECT_EQ(runOk(goalRanking(false, "/d"), "{t}s"), std::vector<GoalRanking>{tactic("t")});
  checkBad(goalRanking(false, std::nullopt), {{"\"x\"", 1, 1, "", {"proof method ranking"}}});
}

TEST(Heuristic, EveryPrefixReadsOrFails) {
  // The sample strings together oracles with a path, letter runs and tactic references, so that
  // cuts fall inside each of these forms.
  truncationSweep(heuristic(false, "/d"), "heuristic: o \"a/b.py\" O sSC {tac }{} pPiI");
  truncationSweep(heuristic(true, std::nullopt), "heuristic: sS o \"x\" {t} p");
}

}  // namespace heuristic_parser_test
