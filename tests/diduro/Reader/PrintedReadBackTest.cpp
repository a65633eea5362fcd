// The theory printers against the readers: export texts, macro blocks and predicates printed by
// the item printers and read back by the declaration parsers, and a whole theory read from a
// fixture, printed, read again and printed again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Diduro/Reader/Macro.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/Signature.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "tests/diduro/Reader/DeclTestUtil.hpp"
#include "tests/diduro/Reader/ReadBackUtil.hpp"
#include "tests/diduro/Reader/ReaderTestUtil.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace printed_read_back_test {

using namespace diduro;
namespace tp = diduro::reader;
using decltest::runOk;
using read_back_util::withoutLemmaTexts;
using utils::render;

OpenDiduro emptyTheory() {
  return defaultOpenDiduro(false);
}

// The printed export block reads back to the same text, whatever the text holds.
TEST(PrintedReadBack, ExportTexts) {
  const std::string texts[] = {
      " leading blank",
      "// not a comment",
      "a \"quoted\" word",
      "back\\slash and \\\" both",
      "\\",
      "\"",
      "two\nlines\n",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string printed =
        render(prettyTranslationElement(ExportInfoItem{ExportInfo{"tag", text}}));
    const OpenDiduro thy = runOk(tp::export_(emptyTheory()), printed);
    EXPECT_EQ(lookupExportInfo("tag", thy), (std::vector<ExportInfo>{ExportInfo{"tag", text}}));
  }
}

TEST(PrintedReadBack, MacroBlocks) {
  const std::string blocks[] = {
      "macros: m(x) = x",
      "macros: k() = 'c'",
      "macros: m(x, y) = <x, ~y>, n(z) = m(z, 'c'), k() = <$p, n(n('d'))>",
  };
  for (const std::string& block : blocks) {
    SCOPED_TRACE(block);
    const auto ms = runOk(tp::macros(), block);
    const std::string printed = render(prettyMacros(ms));
    EXPECT_EQ(runOk(tp::macros(), printed), ms) << printed;
  }
}

TEST(PrintedReadBack, Predicates) {
  const std::string decls[] = {
      "predicate: P(x) <=> T",
      "predicate: Eq(x, y) <=> x = y",
      "predicate: !Later(#i, #j) <=> #i < #j | #i = #j",
      "predicate: Fresh(n) <=> All #i #j. Sent(n) @ #i & Sent(n) @ #j ==> #i = #j",
      "predicate: Honest(a) <=> not (Ex #r. Reveal(a) @ #r) & F",
  };
  for (const std::string& decl : decls) {
    SCOPED_TRACE(decl);
    const auto ps = diduroPredicates(runOk(tp::preddeclaration(emptyTheory()), decl));
    ASSERT_EQ(ps.size(), 1u);
    const std::string printed = render(prettyPredicate(ps[0]));
    EXPECT_EQ(diduroPredicates(runOk(tp::preddeclaration(emptyTheory()), printed)), ps) << printed;
  }
}

std::string fixtureText(const std::string& name) {
  std::ifstream in(goldentest::fixturePath(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A theory of values the reader produces: its printed text reads back to the same theory and
// prints the same again.
TEST(PrintedReadBack, ATheoryReadPrintsToATextThatReadsBack) {
  const OpenDiduro thy = reader_test_util::readOk(fixtureText("print/readback.lorx"));
  ASSERT_EQ(diduroLemmas(thy).size(), 2u);
  const std::string printed = render(prettyOpenDiduro(thy));
  const OpenDiduro back = reader_test_util::readOk(printed);
  EXPECT_EQ(render(prettyOpenDiduro(back)), printed);
  // A lemma keeps the text it was read from, which printing rewrites; everything else is equal.
  const OpenDiduro a = withoutLemmaTexts(back), b = withoutLemmaTexts(thy);
  ASSERT_EQ(a._thyItems.size(), b._thyItems.size());
  for (std::size_t i = 0; i < a._thyItems.size(); ++i)
    EXPECT_EQ(utils::show(a._thyItems[i]), utils::show(b._thyItems[i])) << "item " << i;
  EXPECT_EQ(a, b);
}

TEST(PrintedReadBack, ADiffTheoryReadPrintsToATextThatReadsBack) {
  const OpenDiffDiduro thy = reader_test_util::readDiffOk(fixtureText("print/readback_diff.lorx"));
  const std::string printed = render(prettyOpenDiffDiduro(thy));
  const OpenDiffDiduro back = reader_test_util::readDiffOk(printed);
  EXPECT_EQ(render(prettyOpenDiffDiduro(back)), printed);
  const OpenDiffDiduro a = withoutLemmaTexts(back), b = withoutLemmaTexts(thy);
  ASSERT_EQ(a._diffThyItems.size(), b._diffThyItems.size());
  for (std::size_t i = 0; i < a._diffThyItems.size(); ++i)
    EXPECT_EQ(utils::show(a._diffThyItems[i]), utils::show(b._diffThyItems[i])) << "item " << i;
  EXPECT_EQ(a, b);
}

}  // namespace printed_read_back_test
