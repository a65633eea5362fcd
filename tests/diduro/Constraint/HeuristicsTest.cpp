// Goal rankings, heuristic texts and tactics: reading identifiers and heuristic texts (with the
// error texts and offsets a declaration parser reports), descriptions, written forms, texts,
// orders and bytes, and the settings that fill in oracle names and tactic names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Diduro/Constraint/Heuristics.hpp"
#include "tests/SourceRoot.hpp"
#include "utils/Binary.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace heuristics_test {

using std::nullopt;
using R = std::vector<GoalRanking>;

// Builds the ranking that the reader is expected to produce for a call such as {mine}: the default
// tactic with its name replaced and the flag false.
GoalRanking tacticRanking(const std::string& name) {
  Tactic t = defaultTactic();
  t._name = name;
  return InternalTacticRanking{false, t};
}

// The golden files sit in tests/fixtures/, found from this file's own path.
std::string golden(const char* name) {
  const std::string dir = std::string(orvel::testing::sourceRoot()) + "/tests/fixtures/heuristics/";
  // Binary mode keeps the line feeds as stored. A file that cannot be opened yields an empty
  // string, so the comparison in the test fails instead of throwing here.
  std::ifstream in(dir + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Counts line feeds plus one, so a text that ends in a line feed counts one line more than it
// shows: "a\nb\n" gives 3. The tests on the listings rely on this.
std::size_t lines(const std::string& s) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')) + 1;
}

// ---- reading --------------------------------------------------------------------------------

TEST(FilterHeuristic, ReadsIdentifiersAndTacticCalls) {
  // A tactic name runs up to the first closing brace and may be empty or contain an opening one,
  // so "{a{b}" names the tactic a{b. The diff flag changes what "s" means, while "S" gives the
  // same ranking in the row that sets the flag.
  const struct {
    bool diff;
    const char* text;
    R expected;
  } cases[] = {
      {false, "", {}},
      {false, "sS", {SmartRanking{false}, SmartRanking{true}}},
      {true, "s", {SmartDiffRanking{}}},
      {true, "S", {SmartRanking{true}}},
      {false, "{mine}c", {tacticRanking("mine"), UsefulGoalNrRanking{}}},
      {false, "{}", {tacticRanking("")}},
      {false, "{a{b}", {tacticRanking("a{b")}},
      {true, "{p}C", {tacticRanking("p"), GoalNrRanking{}}},  // the diff flag spares tactic names
      {false, "o", {OracleRanking{false, Oracle{nullopt, nullopt}}}},
      {false,
       "OiI",
       {OracleSmartRanking{false, defaultOracle()}, InjRanking{false}, InjRanking{true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(filterHeuristic(c.diff, c.text), c.expected) << c.text;
  // The tactic of a call is the default tactic renamed: presort SmartRanking False, no blocks.
  const R read = filterHeuristic(false, "{mine}");
  // This is a reference into read, which therefore has to stay alive while t is used.
  const Tactic& t = *std::get<InternalTacticRanking>(read[0]).tactic;
  EXPECT_EQ(t._presort, GoalRanking(SmartRanking{false}));
  EXPECT_TRUE(t._prios.empty() && t._deprios.empty());
}

TEST(FilterHeuristic, FailsAtTheOffendingCharacterWithoutAFatalError) {
  // The space at the end belongs to the message, since the head of the text is compared exactly.
  const std::string tacticEnd = "A call to a tactic is supposed to end by '}' ";
  // An unclosed tactic call is reported at its opening brace, not at the end of the text: "s{abc"
  // gives 1. An unknown identifier adds the table to the message, one line per entry, so there are
  // 1 + 11 = 12 lines for a plain theory and 1 + 7 = 8 for a diff theory.
  const struct {
    bool diff;
    const char* text;
    std::size_t offset;
    std::string head;  // the first line of the text
    std::size_t lineCount;
  } cases[] = {
      {false, "s{abc", 1, tacticEnd, 1},
      {false, "s x", 1, "Unknown proof method ranking ' '. Use one of the following:", 12},
      {true, "p", 0, "Unknown proof method ranking 'p'. Use one of the following:", 8},
      {true, "sc{", 2, tacticEnd, 1},
      // Offsets count code points, not bytes: "é" is two bytes.
      {false, "{é}s{x", 4, tacticEnd, 1},
      {false, "sé", 1, "Unknown proof method ranking 'é'. Use one of the following:", 12},
  };
  for (const auto& c : cases) {
    try {
      filterHeuristic(c.diff, c.text);
      // Reached only if no error was thrown. It records the failure and lets the loop go on with
      // the next case.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const RankingError& e) {
      const std::string msg = e.what();
      EXPECT_EQ(e.offset(), c.offset) << c.text;
      // A message of one line has no line feed, so find returns npos and substr yields the whole
      // text.
      EXPECT_EQ(msg.substr(0, msg.find('\n')), c.head) << c.text;
      EXPECT_EQ(lines(msg), c.lineCount) << c.text;
      // Unlike the listing functions tested below, the error text does not end in a line feed.
      EXPECT_NE(msg.back(), '\n');
    }
  }
}

TEST(GoalRankingIdentifiers, UnknownIdentifierListsTheTable) {
  try {
    stringToGoalRanking(false, "x");
    ADD_FAILURE();
  } catch (const RankingError& e) {
    // The whole text is compared with a stored file, so a change to the wording or the table needs
    // the golden file changed as well.
    EXPECT_EQ(std::string(e.what()), golden("unknown-ranking-x.golden"));
  }
  // Passing true leaves out the oracle rankings, here and in the other listing and lookup
  // functions.
  EXPECT_EQ(listGoalRankingsDiff(true), golden("listing-diff-no-oracle.golden"));
  EXPECT_EQ(lines(listGoalRankings(true)), 8 + 1u);  // each line ends in a line feed
  EXPECT_EQ(lines(listGoalRankingsDiff(false)), 7 + 1u);
  // The lookup with true also refuses the identifiers that the listing leaves out, so "o" throws
  // even though it is known when oracles are allowed.
  EXPECT_THROW(stringToGoalRankingDiff(true, "o"), RankingError);
  EXPECT_EQ(stringToGoalRankingDiff(true, "s"), GoalRanking(SmartDiffRanking{}));
}

TEST(GoalRankingIdentifiers, MayLookupsMatchTheWholeIdentifier) {
  EXPECT_EQ(stringToGoalRankingMay(true, "o"), nullopt);
  EXPECT_EQ(stringToGoalRankingMay(false, "o"), GoalRanking(OracleRanking{false, defaultOracle()}));
  // Here "{.}" is a fixed identifier for the tactic named default. The text between the braces is
  // not taken as the name.
  EXPECT_EQ(stringToGoalRankingMay(false, "{.}"), GoalRanking(tacticRanking("default")));
  // These lookups take one identifier and nothing else, so neither a repeated letter nor a space
  // at the end matches. Splitting a longer text is the work of filterHeuristic.
  EXPECT_EQ(stringToGoalRankingMay(false, "ss"), nullopt);
  EXPECT_EQ(stringToGoalRankingMay(false, "s "), nullopt);
  EXPECT_EQ(stringToGoalRankingDiffMay(false, "p"), nullopt);
  EXPECT_EQ(stringToGoalRankingDiffMay(true, "C"), GoalRanking(GoalNrRanking{}));
  // Leaving out the oracle rankings removes three identifiers from either table: 11 become 8 and 7
  // become 4.
  EXPECT_EQ(goalRankingIdentifiers().size(), 11u);
  EXPECT_EQ(goalRankingIdentifiersNoOracle().size(), 8u);
  EXPECT_EQ(goalRankingIdentifiersDiff().size(), 7u);
  EXPECT_EQ(goalRankingIdentifiersDiffNoOracle().size(), 4u);
  // The combined table is the plain one followed by the diff one, 11 + 7 = 18. Identifiers that
  // occur in both are kept twice.
  EXPECT_EQ(combinedIdentifiers().size(), 18u);
  EXPECT_EQ(combinedIdentifiers().front().first, "C");
  EXPECT_EQ(combinedIdentifiers()[11].first, "C");  // the diff half starts again
}

// ---- descriptions and written forms ---------------------------------------------------------

TEST(GoalRankingName, DescribesFlagsAndOracleLocations) {
  auto endsWith = [](const std::string& s, const std::string& tail) {
    // The length is checked first because the subtraction is unsigned and would wrap around for a
    // tail longer than the text.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(endsWith(goalRankingName(SmartRanking{true}), "allowed)"));
  EXPECT_TRUE(endsWith(goalRankingName(InjRanking{false}), "delayed)"));
  // Without a relative path the description falls back to the name diduro_filename.oracle, joined
  // to the working directory by a slash. Without a working directory, as in the next case, the
  // path stands alone.
  EXPECT_EQ(goalRankingName(OracleRanking{false, Oracle{"w", nullopt}}),
            "Goals sorted according to an oracle for ranking, located at w/diduro_filename.oracle");
  EXPECT_TRUE(endsWith(goalRankingName(OracleSmartRanking{true, Oracle{nullopt, "./x"}}),
                       "based on 'smart' heuristic, located at ./x"));
  EXPECT_TRUE(endsWith(goalRankingName(tacticRanking("t1")), "theory file: t1"));
}

TEST(PrettyGoalRanking, WritesIdentifiersOraclesAndTactics) {
  const std::pair<GoalRanking, const char*> cases[] = {
      {GoalNrRanking{}, "C"},
      {PlicoRanking{}, "p"},
      {PlicoPKCS11Ranking{}, "P"},
      {UsefulGoalNrRanking{}, "c"},
      {SmartRanking{false}, "s"},
      {SmartRanking{true}, "S"},
      {SmartDiffRanking{}, "s"},
      {InjRanking{false}, "i"},
      {InjRanking{true}, "I"},
      {OracleRanking{true, Oracle{"w", "r"}}, "o \"r\""},
      {OracleRanking{false, Oracle{"w", nullopt}}, "o \"\""},
      {OracleSmartRanking{false, Oracle{nullopt, "a b"}}, "O \"a b\""},
      {tacticRanking("t"), "{t}"},
  };
  // The written form loses information. SmartRanking with false and SmartDiffRanking both give
  // "s", which only the diff flag tells apart on reading. An oracle is written with its quoted
  // relative path, without its flag or working directory, and an absent path looks like an empty
  // one.
  for (const auto& [r, text] : cases) EXPECT_EQ(prettyGoalRanking(r), text) << text;
  // Rankings are joined by a single space. filterHeuristic rejects spaces, as the "s x" case
  // shows, so this text cannot be handed to it whole.
  EXPECT_EQ(prettyGoalRankings({SmartRanking{false}, tacticRanking("t")}), "s {t}");
  EXPECT_EQ(prettyGoalRankings({}), "");
}

TEST(GoalRankingToChar, KnowsOnlyRankingsWithoutOracle) {
  EXPECT_EQ(goalRankingToChar(SmartDiffRanking{}), 's');
  EXPECT_EQ(goalRankingToChar(GoalNrRanking{}), 'C');
  EXPECT_EQ(goalRankingToChar(InjRanking{true}), 'I');
  try {
    goalRankingToChar(OracleRanking{false, defaultOracle()});
    ADD_FAILURE();
  } catch (const utils::FatalError& e) {
    // The ranking's debug text follows the full stop directly, with no space, and the comparison
    // is exact.
    EXPECT_EQ(std::string(e.what()),
              "Unknown proof method ranking.OracleRanking False (Oracle {oracleWorkDir = "
              "Nothing, oracleRelPath = Nothing})");
  }
  EXPECT_THROW(goalRankingToChar(tacticRanking("t")), utils::FatalError);
}

// ---- instances ------------------------------------------------------------------------------

TEST(GoalRanking, OrdersByConstructorThenFields) {
  EXPECT_LT(GoalRanking(OracleRanking{false, defaultOracle()}),
            GoalRanking(OracleRanking{true, defaultOracle()}));
  EXPECT_NE(GoalRanking(OracleRanking{false, defaultOracle()}),
            GoalRanking(OracleRanking{true, defaultOracle()}));
  // Runs over the identifiers of both theory kinds. GoalNrRanking has to come before the others
  // and InjRanking after them. Rankings of the same kind are skipped, since a ranking is not
  // strictly less than itself.
  for (const auto& [id, r] : combinedIdentifiers()) {
    if (!std::holds_alternative<GoalNrRanking>(r)) {
      EXPECT_LT(GoalRanking(GoalNrRanking{}), r) << id;
    }
    if (!std::holds_alternative<InjRanking>(r)) {
      EXPECT_LT(r, GoalRanking(InjRanking{false})) << id;
    }
  }
}

TEST(GoalRanking, DebugTexts) {
  const std::pair<GoalRanking, const char*> cases[] = {
      {GoalNrRanking{}, "GoalNrRanking"},
      {PlicoRanking{}, "PlicoRanking"},
      {SmartRanking{true}, "SmartRanking True"},
      {OracleRanking{false, defaultOracle()},
       "OracleRanking False (Oracle {oracleWorkDir = Nothing, oracleRelPath = Nothing})"},
      {tacticRanking("t"),
       "InternalTacticRanking False (Tactic {_name = \"t\", _presort = SmartRanking False, "
       "_prios = [], _deprios = []})"},
  };
  // Nested values are put in parentheses when they are arguments, as the oracle and the tactic are
  // here, but not when they stand inside a record field.
  for (const auto& [r, text] : cases) EXPECT_EQ(utils::show(r), text);
  EXPECT_EQ(utils::show(Heuristic{{SmartRanking{false}}}), "Heuristic [SmartRanking False]");
  EXPECT_EQ(
      utils::show(defaultTactic()),
      "Tactic {_name = \"default\", _presort = SmartRanking False, _prios = [], _deprios = []}");
  EXPECT_EQ(utils::show(std::vector{InductionHint::UseInduction, InductionHint::AvoidInduction}),
            "[UseInduction,AvoidInduction]");
}

TEST(GoalRanking, Bytes) {
  const auto h = utils::toBytes(Heuristic{{SmartRanking{true}, OracleRanking{false, {"w", "r"}}}});
  // The first eight bytes hold the length of the list, highest byte first, so two rankings give
  // seven zeros and a 2. The rankings themselves start at offset 8.
  EXPECT_EQ(std::vector<std::uint8_t>(h.begin(), h.begin() + 8),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(h[8], 7);  // SmartRanking's index, then its flag
  EXPECT_EQ(h[9], 1);
  EXPECT_EQ(utils::fromBytes<Heuristic>(h),
            (Heuristic{{SmartRanking{true}, OracleRanking{false, {"w", "r"}}}}));
  EXPECT_EQ(utils::fromBytes<GoalRanking>(utils::toBytes(GoalRanking(SmartRanking{true}))),
            GoalRanking(SmartRanking{true}));
  // The first byte of a ranking selects its constructor. 10 selects none, so the decoder must
  // throw rather than build some ranking.
  const std::vector<std::uint8_t> badIndex{10};
  EXPECT_THROW(utils::fromBytes<GoalRanking>(badIndex), utils::DecodeError);
}

TEST(InductionAndQuantifier, OrderAndBytes) {
  EXPECT_LT(InductionHint::UseInduction, InductionHint::AvoidInduction);
  EXPECT_LT(SystemTraceQuantifier::ExistsSomeTrace, SystemTraceQuantifier::ExistsNoTrace);
  // The value is a single byte, counted from 0 in declaration order. Reordering the enumerators
  // would change both the stored bytes and the comparisons above.
  EXPECT_EQ(utils::toBytes(SystemTraceQuantifier::ExistsNoTrace), std::vector<std::uint8_t>{1});
  // With two values per enum, 1 is the last valid byte and 2 the first that has to be refused.
  const std::vector<std::uint8_t> one{1}, two{2};
  EXPECT_EQ(utils::fromBytes<SystemTraceQuantifier>(one), SystemTraceQuantifier::ExistsNoTrace);
  EXPECT_THROW(utils::fromBytes<SystemTraceQuantifier>(two), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<InductionHint>(two), utils::DecodeError);
  EXPECT_EQ(utils::show(SystemTraceQuantifier::ExistsSomeTrace), "ExistsSomeTrace");
}

TEST(DefaultRankings, SmartForEachTheoryKind) {
  EXPECT_EQ(defaultRankings(false), R{SmartRanking{false}});
  EXPECT_EQ(defaultRankings(true), R{SmartDiffRanking{}});
  EXPECT_EQ(defaultHeuristic(true), Heuristic{R{SmartDiffRanking{}}});
}

// ---- tactics --------------------------------------------------------------------------------

Prio prio(std::vector<std::string> preds) {
  Prio p;
  p.stringRankingPrio = "smallest";
  p.rankingPrio = [](const std::vector<AnnotatedGoal>& gs) { return gs; };
  for (auto& s : preds) {
    p.functionsPrio.push_back(
        [](const AnnotatedGoal&, const ProofContext&, const System&) { return true; });
    p.stringsPrio.push_back(s);
  }
  return p;
}
Deprio deprio(std::vector<std::string> preds) {
  Deprio p;
  p.stringRankingDeprio = "smallest";
  p.stringsDeprio = std::move(preds);
  // Fills the function list with default values so that its length matches the names. Only the
  // names matter for the texts, comparisons and bytes tested here.
  p.functionsDeprio.resize(p.stringsDeprio.size());
  return p;
}

TEST(Tactic, BlockTextsAndEquality) {
  EXPECT_EQ(utils::show(prio({"a", "b"})), "smallest _ a, b");
  // A Prio block writes its predicates bare, a Deprio block puts each of them in quotes.
  EXPECT_EQ(utils::show(deprio({"a", "b"})), "smallest _ \"a\", \"b\"");
  EXPECT_EQ(utils::show(prio({})), "smallest _ ");
  std::string out;
  utils::showsPrec(out, 11, prio({"a"}));
  EXPECT_EQ(out, "smallest _ a");  // never parenthesised

  const Tactic one{"t", SmartRanking{false}, {prio({"a"})}, {}};
  const Tactic two{"t", SmartRanking{false}, {prio({"a"}), prio({"b"})}, {}};
  const Tactic other{"t", SmartRanking{false}, {prio({"x", "y"})}, {}};
  EXPECT_LT(one, two);  // any two blocks are equal: only the counts tell
  // Each has a single block, and the blocks differ in the number and names of their predicates.
  // The tactics are still equal, so equality says nothing about what a block contains.
  EXPECT_EQ(one, other);
  EXPECT_EQ(utils::show(one),
            "Tactic {_name = \"t\", _presort = SmartRanking False, _prios = [smallest _ a], "
            "_deprios = []}");
}

TEST(Tactic, DecodingKeepsNameAndPresortButEmptiesTheBlocks) {
  const Tactic t{"mine", InjRanking{true}, {prio({"a"}), prio({"b", "c"})}, {deprio({"d"})}};
  utils::Encoder e;
  // The string after the tactic checks that decoding consumes exactly the tactic's bytes. One byte
  // too many or too few would garble "after" or leave input over.
  e.put(t, std::string("after"));
  const auto bytes = std::move(e).take();
  utils::Decoder d(bytes);
  const Tactic back = d.get<Tactic>();
  EXPECT_EQ(d.get<std::string>(), "after");
  EXPECT_TRUE(d.atEnd());
  EXPECT_EQ(back._name, "mine");
  EXPECT_EQ(back._presort, GoalRanking(InjRanking{true}));
  // These have to be ASSERTs, because the code below uses element 0 and would read past the end if
  // the list were empty.
  ASSERT_EQ(back._prios.size(), 2u);
  ASSERT_EQ(back._deprios.size(), 1u);
  for (const auto& p : back._prios) {
    // Only the number of blocks survives, not their content. A decoded tactic therefore has no
    // ranking function and no predicates and cannot be used to rank goals as it is.
    EXPECT_FALSE(p.rankingPrio.has_value());
    EXPECT_TRUE(p.stringRankingPrio.empty() && p.functionsPrio.empty() && p.stringsPrio.empty());
  }
  EXPECT_TRUE(back._deprios[0].stringsDeprio.empty());
  // Holds although the blocks were emptied, because blocks compare as equal and the counts, two
  // and one, were kept. Equality with the source is thus no proof that a tactic was restored in
  // full.
  EXPECT_EQ(back, t);
}

TEST(Tactic, SettingsTouchOnlyTheirKindOfRanking) {
  const Tactic t = maybeSetInternalTacticName("x", defaultTactic());
  EXPECT_EQ(t._name, "x");
  EXPECT_EQ(t._presort, defaultTactic()._presort);
  // Without a name the tactic comes back unchanged and keeps "x". It does not fall back to the
  // default name.
  EXPECT_EQ(maybeSetInternalTacticName(nullopt, t), t);

  const GoalRanking oracle = OracleRanking{false, Oracle{"w", nullopt}};
  const GoalRanking tactic = tacticRanking("a");
  const auto rename = [](const Tactic& x) { return maybeSetInternalTacticName("b", x); };
  const auto setPath = [](const Oracle& o) { return maybeSetOracleRelPath("p", o); };
  // Each map function applies its argument to its own kind of ranking and passes the other kind
  // through, so a caller can run both over a mixed list.
  EXPECT_EQ(mapInternalTacticRanking(rename, oracle), oracle);
  EXPECT_EQ(mapInternalTacticRanking(rename, tactic), tacticRanking("b"));
  EXPECT_EQ(mapOracleRanking(setPath, tactic), tactic);
  // Only the relative path is set. The working directory "w" and the flag stay as they were.
  EXPECT_EQ(mapOracleRanking(setPath, oracle), GoalRanking(OracleRanking{false, Oracle{"w", "p"}}));
}

TEST(Tactic, UsesOracle) {
  EXPECT_TRUE(usesOracle(Heuristic{}));
  EXPECT_TRUE(
      usesOracle(Heuristic{{OracleSmartRanking{false, defaultOracle()}, tacticRanking("t")}}));
  EXPECT_FALSE(usesOracle(Heuristic{{OracleRanking{false, defaultOracle()}, SmartRanking{false}}}));
}

// ---- default oracle names -------------------------------------------------------------------

// Runs in a fresh temporary working directory and restores the old one.
class DefaultOracleNames : public ::testing::Test {
 protected:
  // The working directory belongs to the whole process, so tests of this class must not run in
  // parallel threads. Process id and test name make the directory unique, which keeps parallel
  // processes apart.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("orvel-oracle-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Has to exist before it can become the working directory.
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored first, so that the process is not left inside a directory that
    // is being deleted.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Runs the defaulting on a single oracle ranking without a path and returns the path it was
  // given. std::get throws if the ranking came back as another kind.
  static std::optional<std::string> named(const std::string& path) {
    const R out = defaultOracleNames(path, {OracleRanking{false, defaultOracle()}});
    return std::get<OracleRanking>(out[0]).oracle.oracleRelPath;
  }
  // The name is relative, so the file lands in the temporary directory set by SetUp. The stream is
  // a temporary that closes at the end of the statement, so the file exists once the call returns.
  static void touch(const char* name) { std::ofstream(name) << "#!/bin/sh\n"; }

  std::filesystem::path old_, dir_;
};

TEST_F(DefaultOracleNames, UsesTheTheoryFileNameOnlyWhenSuchAFileExists) {
  // Nothing has been created yet, so the name derived from the theory is passed over for the
  // fallback "oracle". The fallback itself need not exist.
  EXPECT_EQ(named("protocols/nsl.lorx"), "oracle");
  std::filesystem::create_directory("nsl.oracle");
  EXPECT_EQ(named("protocols/nsl.lorx"), "oracle");  // a directory does not count
  std::filesystem::remove("nsl.oracle");
  touch("target");
  // The target is relative to the directory of the link, which is the working directory, so the
  // link resolves to the file just made.
  std::filesystem::create_symlink("target", "nsl.oracle");
  EXPECT_EQ(named("protocols/nsl.lorx"), "nsl.oracle");  // links are followed
  std::filesystem::remove("target");
  EXPECT_EQ(named("protocols/nsl.lorx"), "oracle");  // a dangling link is absent
  // Removes the link itself. If it stayed, the next touch would write through it and create target
  // again instead of a regular nsl.oracle.
  std::filesystem::remove("nsl.oracle");
  touch("nsl.oracle");
  EXPECT_EQ(named("protocols/nsl.lorx"), "nsl.oracle");
}

TEST_F(DefaultOracleNames, DerivesTheNameFromTheLastComponent) {
  // The files must exist first, because a derived name without a file would give "oracle" and hide
  // what was derived. other.oracle is left out so that the last case shows the fallback.
  for (const char* f : {"nsl.oracle", ".hidden.oracle", "noext.oracle", "oracle"}) touch(f);
  // Directories are dropped, so the dot in "a.b/" does not matter, and the rest is cut at its
  // first dot, except that a leading dot belongs to the name: "nsl.alt.lorx" gives nsl and
  // ".hidden.lorx" gives .hidden. The file is looked up in the working directory even when the
  // theory path is absolute.
  const std::pair<const char*, const char*> cases[] = {
      {"nsl.alt.lorx", "nsl.oracle"},  {"./nsl.lorx", "nsl.oracle"},
      {"../x/nsl.lorx", "nsl.oracle"}, {"/abs/dir/nsl.lorx", "nsl.oracle"},
      {"a.b/nsl.lorx", "nsl.oracle"},  {".hidden.lorx", ".hidden.oracle"},
      {"noext", "noext.oracle"},       {"", "oracle"},
      {"other.lorx", "oracle"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(named(path), name) << path;
}

TEST_F(DefaultOracleNames, LeavesEverythingElseAlone) {
  touch("nsl.oracle");
  const R in{OracleRanking{true, Oracle{"w", ""}}, OracleSmartRanking{false, Oracle{"w", nullopt}},
             tacticRanking("t"), SmartRanking{false}};
  // With the path alone the function returns another function that takes the rankings. The helper
  // named above uses the form with both arguments.
  const R out = defaultOracleNames("nsl.lorx")(in);
  EXPECT_EQ(out[0], in[0]);  // an empty relative path is present
  // OracleSmartRanking is filled in as well and keeps its working directory "w". The file exists
  // only in the current directory, so that is where the check looks, not below "w".
  EXPECT_EQ(out[1], GoalRanking(OracleSmartRanking{false, Oracle{"w", "nsl.oracle"}}));
  EXPECT_EQ(out[2], in[2]);
  EXPECT_EQ(out[3], in[3]);
}

}  // namespace heuristics_test
}  // namespace diduro
