// The tactic parser: presorts, blocks, filter expressions and their texts, the tables and their
// listings, and the errors (unknown names, bad patterns, noise filters short of arguments).
#include <gtest/gtest.h>

#include "Diduro/Reader/Tactics.hpp"
#include "tests/diduro/Reader/DeclParserTestUtil.hpp"

namespace tactics_parser_test {

using namespace diduro;
using namespace diduro::reader;
using namespace decl_parser_test_util;
namespace ps = utils::parsec;

// The expected listing, one line per function in alphabetical order and each ended by a newline.
// Errors also builds its unknown-function text from it, so adding or rewording a table entry means
// changing this constant for both tests.
const char kFunctionListing[] =
    "'defaultNoise': match default facts (noise oracle)\n"
    "'dhreNoise': match diffie-hellman (noise oracle)\n"
    "'isFactName': match against the fact name\n"
    "'isInFactTerms': match against the fact terms\n"
    "'nonAbsurdConstraint': match non absurd constraints (noise oracle)\n"
    "'reasonableNoncesNoise': match reasonable noncesNoise (noise oracle)\n"
    "'regex': match between the pretty printed proof method and the given regex\n";
// The entries '' and 'id' have no description, yet their lines keep the blank after the colon.
// Errors expects this same text for an unknown name between braces.
const char kRankingListing[] =
    "'': \n'id': \n'smallest': return the smallest string first (pretty printing)\n";

TEST(TacticsParser, TablesAndTexts) {
  EXPECT_EQ(tacticFunctionListing(), kFunctionListing);
  EXPECT_EQ(tacticRankingListing(), kRankingListing);
  // The listing brings its own final newline and none is added after it: "L\n" ends the text with
  // a single line break.
  EXPECT_EQ(notDefinedText("f", "L\n"),
            "\nThe function f is not defined.\nUse one of the following:\nL\n");
}

TEST(TacticsParser, PresortsAndBlocks) {
  // `rest` is the input left unread after a successful parse; its empty default demands that the
  // whole text was consumed.
  struct Row {
    bool diff;
    std::string input;
    GoalRanking presort;
    std::size_t prios, deprios;
    std::string rest = "";
  };
  // With no presort the ranking depends on the grammar: SmartRanking for traces, SmartDiffRanking
  // for diff. A word that cannot continue the tactic, such as "lemma", is left unread and is no
  // error. The last row fixes the block order: once a deprio block has been read, a later prio
  // block is not taken and stays in `rest`.
  const std::vector<Row> rows{
      {false, "tactic: t", SmartRanking{false}, 0, 0},
      {true, "tactic: t", SmartDiffRanking{}, 0, 0},
      {false, "tactic: t lemma", SmartRanking{false}, 0, 0, "lemma"},
      {false, "tactic: t presort: C", GoalNrRanking{}, 0, 0},
      {false, "tactic: t presort: p", PlicoRanking{}, 0, 0},
      {true, "tactic: t presort: C", GoalNrRanking{}, 0, 0},
      {false, "tactic: t prio: regex \"a\"", SmartRanking{false}, 1, 0},
      {false,
       "tactic: t presort: s prio: regex \"a\" prio: {smallest} regex \"b\" regex \"c\" deprio: "
       "regex \"d\" "
       "deprio: regex \"e\"",
       SmartRanking{false}, 2, 2},
      {false, "tactic: t deprio: regex \"d\" prio: regex \"a\"", SmartRanking{false}, 0, 1,
       "prio: regex \"a\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    auto out = runOn(tactic(row.diff), row.input);
    // Fatal, because the checks below dereference the value.
    ASSERT_TRUE(out.value) << out.error.str();
    EXPECT_EQ(out.value->_name, "t");
    EXPECT_EQ(out.value->_presort, row.presort);
    EXPECT_EQ(out.value->_prios.size(), row.prios);
    EXPECT_EQ(out.value->_deprios.size(), row.deprios);
    EXPECT_EQ(ps::encodeUtf8(out.rest), row.rest);
  }
  auto t = readOk(tactic(false),
                  "tactic: t prio: regex \"a\" prio: {smallest} regex \"b\" isFactName \"F\" "
                  "deprio: {id} regex \"d\"");
  // A block without braces gets the ranking name "id", as if {id} had been written.
  EXPECT_EQ(t._prios[0].stringRankingPrio, "id");
  EXPECT_EQ(t._prios[1].stringRankingPrio, "smallest");
  // Expressions that merely follow one another become separate filters, and each text has its
  // function at the same count in functionsPrio.
  EXPECT_EQ(t._prios[1].stringsPrio, (std::vector<std::string>{"regex \"b\"", "isFactName \"F\""}));
  EXPECT_EQ(t._prios[1].functionsPrio.size(), 2u);
  EXPECT_TRUE(t._prios[1].rankingPrio);
  EXPECT_EQ(t._deprios[0].stringsDeprio, (std::vector<std::string>{"regex \"d\""}));
}

// The text of a filter expression: single blanks around the operators, "not " in front, the
// arguments as stored (leading blanks dropped by the quote token, trailing ones kept).
TEST(TacticsParser, FilterTexts) {
  // Each row pairs the input with its stored text. The second row writes the first with the
  // Unicode operators and no blanks, and must give the same ASCII text.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"regex \"a\" | regex \"b\" & not isFactName \"F\"",
       "regex \"a\" | regex \"b\" & not isFactName \"F\""},
      {"regex \"a\"∨regex \"b\"∧¬isFactName \"F\"",
       "regex \"a\" | regex \"b\" & not isFactName \"F\""},
      {"regex \"  a b  \"", "regex \"a b  \""},
      {"regex \"a\" \"b\"", "regex \"a\" \"b\""},
      {"regex \"x\ny\"", "regex \"x\ny\""},
      {"nonAbsurdConstraint \"c\"", "nonAbsurdConstraint \"c\""},
      {"defaultNoise \"~[a-z]+\" \"curve\"", "defaultNoise \"~[a-z]+\" \"curve\""},
  };
  for (const auto& [input, text] : rows) {
    auto t = readOk(tactic(false), "tactic: t prio: " + input);
    ASSERT_EQ(t._prios.size(), 1u);
    // A one-element list: operands joined by | and & stay one filter, unlike the juxtaposed
    // expressions below.
    EXPECT_EQ(t._prios[0].stringsPrio, std::vector<std::string>{text}) << input;
  }
  // Two expressions one after the other are two filters of the block.
  EXPECT_EQ(readOk(tactic(false), "tactic: t prio: regex \"a\" not regex \"b\"")
                ._prios[0]
                .stringsPrio.size(),
            2u);
}

TEST(TacticsParser, Errors) {
  const std::string notDefined = notDefinedText("bogus", kFunctionListing);
  // The numbers are line and column, counted from 1. An unknown function is reported where its
  // name starts: "tactic: t prio: " has 16 characters, so bogus is at column 17. A bad pattern is
  // reported at its first character, whatever offset the message gives: "(a" starts at column 24
  // though its message says offset 2. An unknown presort is reported after its letters, so "o" at
  // column 20 gives 21.
  const std::vector<ErrorRow> rows{
      {"trace", "tactic t", 1, 8, {"\":\""}, true},
      {"trace", "tactic: t prio: {smallest regex \"a\"", 1, 27, {}, true},
      {"trace",
       "tactic: t prio: {nope} regex \"a\"",
       1,
       18,
       {notDefinedText("nope", kRankingListing)},
       true},
      {"trace", "tactic: t prio: regex \"a", 1, 25, {}, true},
      {"trace", "tactic: t prio: not", 1, 20, {}, true},
      {"trace", "tactic: t prio: regex \"a\" |", 1, 28, {}, true},
      {"trace", "tactic: t prio: lemma", 1, 22, {}, true},
      {"trace", "tactic: t prio: bogus \"a\"", 1, 17, {notDefined}, true},
      {"trace", "tactic: t prio: regex \"a\" | bogus \"a\"", 1, 29, {notDefined}, true},
      {"trace",
       "tactic: t prio: regex \"(a\"",
       1,
       24,
       {"invalid regular expression: missing closing parenthesis at offset 2"},
       true},
      {"trace",
       "tactic: t prio: isInFactTerms \"[\"",
       1,
       32,
       {"invalid regular expression: missing terminating ] for character class at offset 1"},
       true},
      {"trace",
       "tactic: t prio: defaultNoise \"a\"",
       1,
       17,
       {"The function defaultNoise needs 2 arguments"},
       true},
      {"trace",
       "tactic: t prio: defaultNoise \"*\" \"curve\"",
       1,
       31,
       {"invalid regular expression: quantifier does not follow a repeatable item at offset 0"},
       true},
      {"trace", "tactic: t presort: o", 1, 21, {}, true},
      {"trace", "tactic: t presort: sC", 1, 22, {}, true},
      {"diff", "tactic: t presort: p", 1, 21, {}, true},
      {"trace", "tactic: t presort: 1", 1, 20, {"proof method ranking"}, true},
      {"trace", "tactics: t", 1, 7, {}, true},
      {"trace", "rule x: t", 1, 1, {"\"tactic\""}, false},
  };
  // The grammar is chosen by the row's kind: "diff" selects the diff grammar, and any other word
  // the trace one.
  checkErrors(rows, [](const std::string& kind, const std::string& input) -> ErrorOutcome {
    return outcomeOf(tactic(kind == "diff"), input);
  });
  // The unknown presort carries the text of the ranking table's lookup.
  for (bool diff : {false, true}) {
    const auto out = outcomeOf(tactic(diff), "tactic: t presort: o");
    std::string expected;
    // The lookup is expected to throw. If it returned instead, `expected` would stay empty and the
    // comparison below would fail against any real message.
    try {
      (void)(diff ? stringToGoalRankingDiff(true, "o") : stringToGoalRanking(true, "o"));
    } catch (const RankingError& e) {
      expected = e.what();
    }
    // Comparing whole vectors also requires that this is the sole message of its kind.
    EXPECT_EQ(out.error.texts(ps::MessageKind::Message), std::vector<std::string>{expected});
  }
}

TEST(TacticsParser, TruncationSweep) {
  // The outcomes are discarded, so nothing is claimed about which prefixes parse, only that both
  // grammars return on them. The text combines a presort, a braced ranking, operators and several
  // deprio filters, so that cuts fall inside each construct.
  sweep({"tactic: t presort: C prio: {smallest} regex \"a b\" | isFactName \"F\" & not "
         "isInFactTerms \"x\" "
         "deprio: dhreNoise \"curve\" defaultNoise \"~[a-z]+\" \"c\" nonAbsurdConstraint \"c\""},
        [](const std::string& prefix) {
          (void)outcomeOf(tactic(false), prefix);
          (void)outcomeOf(tactic(true), prefix);
        });
}

}  // namespace tactics_parser_test
