// The lemma parsers: attributes, trace quantifiers, lemmas with their source text and proof,
// diff lemmas, case tests and accountability lemmas, their errors and round trips.
#include <gtest/gtest.h>

#include "Diduro/Reader/Accountability.hpp"
#include "Diduro/Reader/Lemma.hpp"
#include "Diduro/Theory/AccLemmaItem.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "tests/diduro/Reader/DeclParserTestUtil.hpp"
#include "utils/Doc.hpp"

namespace lemma_parser_test {

using namespace diduro;
using namespace diduro::reader;
using namespace decl_parser_test_util;
namespace ps = utils::parsec;

// Reads lemma declarations of each kind, from their attributes to the proof, and compares the
// resulting values, source texts and errors. A lemma keeps the text it was read from with comments
// removed, so comment stripping is tested by itself first, and comparisons of lemmas written
// differently must first make those texts equal. The round trips print a value and read it again,
// turning proof skeletons into incremental proofs for the printer. Warnings and trace output
// appear once per process, which is why they are tested in child processes.
std::string shownAttributes(const std::vector<LemmaAttribute>& as) {
  std::string out;
  for (const auto& a : as)
    out += (out.empty() ? "" : ", ") + utils::renderOneLine(prettyLemmaAttribute(a));
  return out;
}

TEST(LemmaParser, Attributes) {
  struct Row {
    std::string input;
    std::string attributes;  // as printed
  };
  // Missing and empty brackets both mean no attributes, and a comma may follow the last one, also
  // within an output list. Blanks around "=" vanish in print, so "hide_lemma = b" is shown as
  // "hide_lemma=b".
  const std::vector<Row> rows{
      {"", ""},
      {"[]", ""},
      {"[sources, reuse]", "sources, reuse"},
      {"[reuse,]", "reuse"},
      {"[diff_reuse, use_induction]", "diff_reuse, use_induction"},
      {"[hide_lemma=a, hide_lemma = b]", "hide_lemma=a, hide_lemma=b"},
      {"[heuristic=S]", "heuristic=S"},
      {"[heuristic=C s]", "heuristic=C s"},
      {"[right, left]", "right, left"},
      {"[output=[lorx, proverif]]", "output=[lorx,proverif]"},
      {"[output=[lorxtyped, proverifequiv, msr, deepsec,]]",
       "output=[lorxtyped,proverifequiv,msr,deepsec]"},
      {"[output=[]]", "output=[]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    auto out = runOn(lemmaAttributes(false, std::nullopt), row.input);
    ASSERT_TRUE(out.value) << out.error.str();
    EXPECT_EQ(shownAttributes(*out.value), row.attributes);
  }
  // Compares the values themselves, since the printed rows above would not notice two module names
  // swapped in both reader and printer.
  EXPECT_EQ(readOk(lemmaAttributes(false, std::nullopt), "[output=[lorx, proverif]]"),
            (std::vector<LemmaAttribute>{LemmaModule{{ModuleLorx, ModuleRovEruif}}}));
  // The diff flag selects the ranking identifiers: "p" is a ranking of trace theories only.
  EXPECT_TRUE(runOn(lemmaAttributes(false, std::nullopt), "[heuristic=p]").value);
  EXPECT_FALSE(runOn(lemmaAttributes(true, std::nullopt), "[heuristic=p]").value);
}

TEST(LemmaParser, TraceQuantifiers) {
  EXPECT_EQ(readOk(traceQuantifier(), "all-traces"), AllTraces);
  EXPECT_EQ(readOk(traceQuantifier(), "exists-trace"), ExistsTrace);
  // Without a quantifier the result is AllTraces and nothing is consumed, so the opening quote is
  // still there for the formula that follows.
  auto none = runOn(traceQuantifier(), "\"F\"");
  ASSERT_TRUE(none.value);
  EXPECT_EQ(*none.value, AllTraces);
  EXPECT_FALSE(none.consumed);
}

TEST(LemmaParser, StripComments) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"a // c\nb", "a \nb"},
      {"a\n// only\nb", "a\nb"},
      {"a\n/* only */\nb", "ab"},
      {"a /* c */\nb", "a b"},
      {"a /* x /* y */ z */ b", "a  z */ b"},
      {"a /* never closed", "a "},
      {"a / b", "a / b"},
      {"\"x // y /* z\" // c", "\"x // y /* z\" "},
      {"\"open // rest", "\"open // rest"},
      {"a // c", "a "},
      {"x/\ny\n/", "x/\ny\n/"},
      {"∀ x /* ö */ y", "∀ x  y"},
      {"\"é // x\" // ü\nz▶₂", "\"é // x\" \nz▶₂"},
      {"a\n/* ▶₂ */\n b", "a b"},
  };
  for (const auto& [in, out] : rows) {
    EXPECT_EQ(stripComments(in), out) << in;
    // A lemma's source text is stripped from the decoded input, before it is encoded again.
    const std::u32string decoded = ps::decodeUtf8("t", in);
    // Must agree with stripComments on the same text. The bounds count code points here, not
    // bytes, which the rows with ö, é and ▶₂ would show if mixed up.
    EXPECT_EQ(lemma_parser::sourceText(decoded.data(), 0, decoded.size()), out) << in;
  }
}

TEST(LemmaParser, Lemmas) {
  auto l = readOk(lemma(std::nullopt), "lemma secret: \"All x #i. K(x) @ #i ==> F\"");
  EXPECT_EQ(l._lName, "secret");
  EXPECT_TRUE(l._lAttributes.empty());
  EXPECT_EQ(l._lTraceQuantifier, AllTraces);
  // A lemma written without a proof gets the unproven one instead of an empty value.
  EXPECT_EQ(l._lProof, unprovenProof());
  EXPECT_FALSE(l._lModified);
  // Right after reading, the original formula is set and equal to the current one.
  EXPECT_EQ(l._lOriginalFormula, std::optional(l._lFormula));
  EXPECT_EQ(l._lPlaintext, "lemma secret: \"All x #i. K(x) @ #i ==> F\"");

  auto modulo =
      readOk(lemma(std::nullopt), "lemma (modulo E) secret: \"All x #i. K(x) @ #i ==> F\"");
  // The source texts differ by "(modulo E)", so they are made equal first. The comparison then
  // shows that the annotation changes no other field.
  modulo._lPlaintext = l._lPlaintext;
  EXPECT_EQ(modulo, l);
  // The keyword needs no blank behind it: "lemmaex" is read as the keyword followed by the name
  // ex.
  EXPECT_EQ(readOk(lemma(std::nullopt), "lemmaex[reuse]: exists-trace \"T\"")._lName, "ex");
  EXPECT_EQ(readOk(lemma(std::nullopt), "lemma ex: exists-trace \"T\"")._lTraceQuantifier,
            ExistsTrace);
  EXPECT_EQ(readOk(lemma(std::nullopt), "lemma ex: all-traces \"T\"")._lTraceQuantifier, AllTraces);

  // The source text runs to where the reader stopped, comments removed, the quoted formula kept.
  auto text = readOk(lemma(std::nullopt),
                     "lemma t [sources]: // why\n  \"A(x) @ #i // not a comment\n\"\n// a line\n/* "
                     "a block */\nsimplify "
                     "by sorry /* tail */");
  // The first line comment leaves its line break. The "//" inside the quoted formula stays, and
  // the comments between formula and proof vanish with their breaks, which joins the closing quote
  // to simplify.
  EXPECT_EQ(text._lPlaintext,
            "lemma t [sources]: \n  \"A(x) @ #i // not a comment\n\"simplify by sorry ");
  EXPECT_NE(text._lProof, unprovenProof());

  // Sugar: the standard reader takes predicate atoms, the plain readers refuse them.
  EXPECT_TRUE(runOn(lemma(std::nullopt), "lemma p: \"P(x)\"").value);
  auto plain = runOn(plainLemma(std::nullopt), "lemma p: \"P(x)\"");
  ASSERT_FALSE(plain.value);
  // The reader that is given a signature must refuse sugar with the very same error as the plain
  // one.
  EXPECT_EQ(runOn(lemmaWithMsig(testSig(), std::nullopt), "lemma p: \"P(x)\"").error, plain.error);
}

TEST(LemmaParser, DiffLemmas) {
  auto l = readOk(diffLemma(std::nullopt), "diffLemma Obs:");
  EXPECT_EQ(l._lDiffName, "Obs");
  EXPECT_TRUE(l._lDiffAttributes.empty());
  // As with lemmas, a missing proof is filled in with an unproven one, here of the diff kind.
  EXPECT_EQ(l._lDiffProof, unprovenDiffProof());
  auto sides = readOk(diffLemma(std::nullopt), "diffLemma Obs [left, heuristic=c]: by sorry");
  EXPECT_EQ(shownAttributes(sides._lDiffAttributes), "left, heuristic=c");
}

TEST(LemmaParser, CaseTestsAndAccountabilityLemmas) {
  auto t = readOk(caseTest(), "test c1: \"Ex #i. P(x) @ #i\"");
  EXPECT_EQ(t._cName, "c1");
  auto a = readOk(lemmaAcc(std::nullopt),
                  "lemma acc[reuse]: c1, c2, accounts for \"All #i. A() @ #i ==> F\"");
  EXPECT_EQ(a._aName, "acc");
  EXPECT_EQ(a._aCaseIdentifiers, (std::vector<std::string>{"c1", "c2"}));
  // Reading records only the names of the case tests; the list of the tests themselves is still
  // empty.
  EXPECT_TRUE(a._aCaseTests.empty());
  auto b = readOk(lemmaAcc(std::nullopt),
                  "lemma acc[reuse]: c1, c2 account for \"All #i. A() @ #i ==> F\"");
  // "accounts for" after a trailing comma and "account for" without one give equal values, so
  // neither wording is kept.
  EXPECT_EQ(a, b);
  // Sugar is accepted in both.
  EXPECT_TRUE(runOn(caseTest(), "test c: \"P(x)\"").value);
  EXPECT_TRUE(runOn(lemmaAcc(std::nullopt), "lemma a: c accounts for \"P(x)\"").value);
}

TEST(LemmaParser, Errors) {
  // A row holds the parser, the input, the line and column, the expected tokens and whether input
  // was consumed. "accounts for" is one token with exactly one blank: with two blanks or a line
  // break the error falls back to its start, column 13. Without a case name, "accounts" itself is
  // taken as the name and the error moves on to "for" in column 19. A wrong keyword consumes
  // nothing, so another declaration parser can be tried.
  const std::vector<ErrorRow> rows{
      {"lemma", "lemma x \"T\"", 1, 9, {}, true},
      {"lemma", "lemma x: \"T", 1, 12, {}, true},
      {"lemma", "lemma x [bogus]: \"T\"", 1, 10, {}, true},
      {"lemma", "lemma x [hide_lemma]: \"T\"", 1, 20, {"\"=\""}, true},
      {"lemma", "lemma x [output=lorx]: \"T\"", 1, 17, {"\"[\""}, true},
      {"lemma", "lemma x: \"T\" simplify case", 1, 27, {}, true},
      {"lemma",
       "lemma x: \"T\" by lemma",
       1,
       17,
       {"\"sorry\"", "\"simplify\"", "\"solve\"", "\"contradiction\"", "\"induction\"",
        "\"INVALIDATED\"", "\"UNFINISHABLE\""},
       true},
      {"lemma", "rule x: \"T\"", 1, 1, {"\"lemma\""}, false},
      {"diff", "diffLemma x", 1, 12, {}, true},
      {"diff", "diffLemma x: by", 1, 16, {}, true},
      {"acc",
       "lemma a: c1 c2 \"T\"",
       1,
       13,
       {"\",\"", "\"accounts for\"", "\"account for\""},
       true},
      {"acc", "lemma a: c1 accounts  for \"T\"", 1, 13, {}, true},
      {"acc", "lemma a: c1 accounts\nfor \"T\"", 1, 13, {}, true},
      {"acc", "lemma a: accounts for \"T\"", 1, 19, {}, true},
      {"acc", "lemma a: \"T\"", 1, 10, {"identifier"}, true},
      {"test", "test c \"T\"", 1, 8, {"\":\""}, true},
  };
  // Any kind other than the three named ones goes to the case test parser, so a mistyped kind
  // would not be noticed here.
  checkErrors(rows, [](const std::string& kind, const std::string& input) -> ErrorOutcome {
    if (kind == "lemma") return outcomeOf(lemma(std::nullopt), input);
    if (kind == "diff") return outcomeOf(diffLemma(std::nullopt), input);
    if (kind == "acc") return outcomeOf(lemmaAcc(std::nullopt), input);
    return outcomeOf(caseTest(), input);
  });
}

TEST(LemmaParser, PrintedLemmasReadBack) {
  auto l = readOk(
      plainLemma(std::nullopt),
      "lemma l [sources, hide_lemma=h, heuristic=C, output=[msr]]: exists-trace "
      "\"Ex x #i. K(x) @ #i\" simplify solve( K(x) @ #i ) case c_pair by sorry next case other by "
      "contradiction qed");
  // The printer takes proofs in incremental form, so the skeleton from the reader is converted
  // first.
  auto proofDoc = [](const ProofSkeleton& p) {
    return prettyIncrementalProof(skeletonToIncrementalProof(p));
  };
  const std::string printed = utils::render(prettyLemma(proofDoc, l));
  auto back = readOk(plainLemma(std::nullopt), printed);
  // The second lemma holds the printed text as its source, which differs from the first input in
  // layout. It is replaced so that the comparison covers the remaining fields.
  back._lPlaintext = l._lPlaintext;
  EXPECT_EQ(back, l) << printed;

  auto d = readOk(diffLemma(std::nullopt), "diffLemma D [right, reuse]: by sorry");
  auto diffDoc = [](const DiffProofSkeleton& p) {
    return prettyIncrementalDiffProof(skeletonToIncrementalDiffProof(p));
  };
  const std::string printedDiff = utils::render(prettyDiffLemma(diffDoc, d));
  // Diff lemmas are compared directly, with no source text to align.
  EXPECT_EQ(readOk(diffLemma(std::nullopt), printedDiff), d) << printedDiff;

  auto t = readOk(caseTest(), "test c: \"Ex #i. Blame(x) @ #i\"");
  EXPECT_EQ(readOk(caseTest(), utils::render(prettyCaseTest(t))), t);
  auto a = readOk(lemmaAcc(std::nullopt),
                  "lemma acc [reuse]: c, d accounts for \"All #i. A() @ #i ==> F\"");
  EXPECT_EQ(readOk(lemmaAcc(std::nullopt), utils::render(prettyAccLemma(a))), a)
      << utils::render(prettyAccLemma(a));
}

// The warnings of one fresh process each.
TEST(LemmaParserDeathTest, TypingWarningOncePerRun) {
  // In this style each statement below runs in a newly started test process, so a warning already
  // given elsewhere in this binary cannot hide the one expected here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Two lemmas use the retired word, and the anchored pattern allows the warning only once. A
  // failed parse leaves with code 1, so it cannot be mistaken for a missing warning.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 2; ++i)
          if (!runOn(lemma(std::nullopt), "lemma t[typing]: \"T\"").value) std::exit(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^Deprecation Warning: using 'typing' is retired notation, replace all uses of 'typing' by "
      "'sources'\\.\n\n$");
  // Without a trace channel neither a successful parse nor one with the wrong keyword may print
  // anything.
  EXPECT_EXIT(
      {
        (void)runOn(diffLemma(std::nullopt), "diffLemma D:");
        (void)runOn(diffLemma(std::nullopt), "lemma x:");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  // With the parser channel on, two diff lemmas still leave a single trace line.
  EXPECT_EXIT(
      {
        (void)runOn(diffLemma(std::nullopt, utils::TraceChannels{"parser"}), "diffLemma D:");
        (void)runOn(diffLemma(std::nullopt, utils::TraceChannels{"parser"}), "diffLemma E:");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^diffLemma\n$");
}

TEST(LemmaParser, TruncationSweep) {
  // The samples cover the declaration kinds, and each parser also meets prefixes of the others'
  // samples. The outcomes are discarded: success and failure are both fine, as long as the parser
  // returns.
  sweep(
      {"lemma l [sources, hide_lemma=h, heuristic=C, output=[msr, lorx]]: exists-trace \"Ex x #i. "
       "K(x) @ #i\" "
       "simplify solve( K(x) @ #i ) case c by sorry qed",
       "diffLemma D [right]: by sorry", "test c: \"P(x)\"", "lemma acc: c, d, accounts for \"T\""},
      [](const std::string& prefix) {
        (void)outcomeOf(lemma(std::nullopt), prefix);
        (void)outcomeOf(plainLemma(std::nullopt), prefix);
        (void)outcomeOf(diffLemma(std::nullopt), prefix);
        (void)outcomeOf(caseTest(), prefix);
        (void)outcomeOf(lemmaAcc(std::nullopt), prefix);
      });
}

}  // namespace lemma_parser_test
