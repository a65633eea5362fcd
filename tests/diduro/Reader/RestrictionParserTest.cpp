// Restriction declarations of trace and diff theories: side attributes, the retired keyword and
// its one warning per run, and the standalone text reader.
#include <gtest/gtest.h>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Reader/Restriction.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "tests/diduro/Reader/DeclTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"

namespace restriction_parser_test {

using namespace diduro;
using namespace diduro::reader;
using namespace diduro::decltest;

// Fixes the message and time-point variable parsers once, so the tests of trace restrictions below
// share one configuration. The formula type is the syntactic one, which still admits sugar such as
// predicates.
Parser<ProtoRestriction<SyntacticLNFormula>> traceRestriction() {
  return restriction(msgvar(), nodevar());
}

TEST(TraceRestriction, ReadsNameAndFormula) {
  const auto r = runOk(traceRestriction(),
                       "restriction once : \"All #i #j. A() @ #i & A() @ #j ==> #i = #j\"");
  EXPECT_EQ(r._rstrName, "once");
  EXPECT_EQ(r._rstrFormula, theorytest::syntactic("All #i #j. A() @ #i & A() @ #j ==> #i = #j"));
  // The original formula is a separate optional slot, and reading a declaration leaves it empty.
  EXPECT_FALSE(r._rstrOriginalFormula);
}

TEST(TraceRestriction, MalformedDeclarations) {
  // Each row gives the text, line, column and expected messages. In the first, "restriction r "
  // fills columns 1 to 14, so the bracket at 15 is where a colon was due: the trace form takes no
  // side list. The last row fails at 18, just past the end of the unclosed formula.
  checkBad(traceRestriction(), {
                                   {"restriction r [left]: \"F\"", 1, 15, "", {"\":\""}},
                                   {"restriction r: F", 1, 16, "", {"\"\"\""}},
                                   {"restriction : \"F\"", 1, 13, "", {"identifier"}},
                                   {"restriction r: \"F", 1, 18, "", {}},
                               });
}

TEST(DiffRestriction, SideAttributes) {
  using A = RestrictionAttribute;
  // The attributes are kept as written, order and duplicates included. Left and right ask only for
  // their own attribute, so "both" makes neither true: [left, left, both] is left but not right.
  // An empty list equals none, and a trailing comma is accepted.
  const struct {
    std::string head;
    std::vector<A> attrs;
    bool left, right;
  } rows[] = {
      {"restriction r", {}, false, false},
      {"restriction r []", {}, false, false},
      {"restriction r [both]", {A::BothRestriction}, false, false},
      {"restriction r [left, right]", {A::LHSRestriction, A::RHSRestriction}, true, true},
      {"restriction r [right,]", {A::RHSRestriction}, false, true},
      {"axiom r [left, left, both]",
       {A::LHSRestriction, A::LHSRestriction, A::BothRestriction},
       true,
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.head);
    const Parser<ParseRestriction> p =
        row.head.starts_with("axiom") ? legacyDiffAxiom() : diffRestriction();
    const ParseRestriction r = runOk(p, row.head + ": \"All #i. A() @ #i ==> F\"");
    EXPECT_EQ(r.pRstrName, "r");
    EXPECT_EQ(r.pRstrAttributes, row.attrs);
    EXPECT_EQ(isLeftRestriction(r), row.left);
    EXPECT_EQ(isRightRestriction(r), row.right);
    EXPECT_FALSE(r.pRstrOgFormula);
    // The conversion keeps the name and formula and drops the side attributes, so sides must be
    // looked up on the parsed record beforehand.
    EXPECT_EQ(toRestriction(r),
              (Restriction{"r", theorytest::plain("All #i. A() @ #i ==> F"), std::nullopt}));
  }
}

TEST(DiffRestriction, RecordTextAndErrors) {
  const ParseRestriction r{
      "r", {RestrictionAttribute::LHSRestriction}, theorytest::plain("F"), std::nullopt};
  // Only the text around the formula is compared, so the formula's own printed form can change
  // without touching this test.
  EXPECT_TRUE(utils::show(r).starts_with(
      "ParseRestriction {pRstrName = \"r\", pRstrAttributes = [LHSRestriction], "
      "pRstrFormula = "))
      << utils::show(r);
  EXPECT_TRUE(utils::show(r).ends_with(", pRstrOgFormula = Nothing}")) << utils::show(r);
  checkBad(diffRestriction(), {
                                  {"restriction r [up]: \"F\"", 1, 16, "", {}},
                                  {"restriction r [left: \"F\"", 1, 20, "", {}},
                              });
  // Diff theories have no predicates.
  auto o = run(diffRestriction(), "restriction r: \"Ex x. P(x)\"");
  ASSERT_FALSE(o.value);
  // The search accepts the text anywhere among the messages, so others reported at the same place
  // do no harm.
  const auto ms = o.error.texts(utils::parsec::MessageKind::Message);
  EXPECT_NE(
      std::find(ms.begin(), ms.end(), "Syntactic sugar is not allowed, guarded formula expected."),
      ms.end())
      << o.error.str();
}

TEST(ParseRestriction, StandaloneText) {
  // Leading blanks and a trailing comment are skipped, but the rest must be used up: in the first
  // bad row below, "lemma" after the closing quote fails at column 20.
  auto ok = parseRestriction("  restriction r: \"F\"  // done\n");
  ASSERT_EQ(ok.index(), 1u) << std::get<0>(ok).str();
  EXPECT_EQ(std::get<1>(ok)._rstrName, "r");
  const struct {
    std::string text;
    long line, column;
  } bad[] = {{"restriction r: \"F\" lemma", 1, 20}, {"restriction r:\n\"F", 2, 3}, {"", 1, 1}};
  for (const auto& row : bad) {
    SCOPED_TRACE(row.text);
    auto r = parseRestriction(row.text);
    ASSERT_EQ(r.index(), 0u);
    EXPECT_EQ(std::get<0>(r).pos(),
              (utils::parsec::SourcePos{"<unknown source>", row.line, row.column}));
  }
}

// Three trace-theory axioms print the line once; two diff-theory axioms once more.
TEST(AxiomWarning, OncePerRunAndKindInAFreshProcess) {
  // The threadsafe style runs the test binary again for the child instead of only forking. A plain
  // fork would inherit the state of this process, where the side attribute test may already have
  // used up the diff warning.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string line =
      "Deprecation Warning: using 'axiom' is retired notation, replace all uses of 'axiom' by "
      "'restriction'\\.\n";
  // The pattern is anchored at both ends and matched against the child's standard error. Five
  // axioms must therefore give exactly two lines, and a repeated warning breaks the match as
  // surely as a lacking one.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 3; ++i) (void)run(legacyAxiom(), "axiom a: \"F\"");
        for (int i = 0; i < 2; ++i) (void)run(legacyDiffAxiom(), "axiom a [left]: \"F\"");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^" + line + line + "$");
}

TEST(RestrictionDeclarations, EveryPrefixReadsOrFails) {
  truncationSweep(traceRestriction(),
                  "restriction once: \"All #i #j. A(x) @ #i & A(x) @ #j ==> #i = #j\"");
  // The trailing comma in the side list adds a cut right after a separator, besides those inside
  // the quoted formula.
  truncationSweep(diffRestriction(), "restriction r [left, right,]: \"All #i. A() @ #i ==> F\"");
}

}  // namespace restriction_parser_test
