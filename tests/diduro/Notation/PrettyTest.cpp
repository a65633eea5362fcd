// The keyword, operator and comment documents: exact texts, exact UTF-8 bytes, and styles that
// cover exactly the text.
#include <gtest/gtest.h>

#include "Diduro/Notation/Pretty.hpp"

namespace diduro {
namespace pretty_test {

using utils::Doc;

// Makes the style of a document visible, so that one string comparison checks both the text and
// the exact extent of its highlighting. Keywords appear between k tags, operators between o tags
// and comments between c tags. The tables below compare this form for single symbols, phrases and
// comments, and plain rendering covers spacing and line breaks.
std::string marked(const Doc& d) {
  // The renderer calls this once where a style opens and once where it closes. Any style other
  // than keyword or operator is shown as c.
  const utils::StyleMarkup markup = [](utils::Style s, bool opening) {
    const char* name = s == utils::Style::Keyword ? "k" : s == utils::Style::Operator ? "o" : "c";
    return std::string(opening ? "<" : "</") + name + ">";
  };
  return utils::renderHighlighted(utils::RenderStyle{}, d, markup);
}

// The text between the tags is not escaped, so the operator for "less" reads <o><</o>. The
// non-ASCII symbols are given as UTF-8 bytes, which keeps the expectation independent of the
// source file's encoding.
TEST(Pretty, KeywordAndOperatorDocuments) {
  struct Row {
    Doc doc;
    const char* text;
  } rows[] = {
      {kwDiduroBegin(), "<k>begin</k>"},
      {kwEnd(), "<k>end</k>"},
      {kwBy(), "<k>by</k>"},
      {kwCase(), "<k>case</k>"},
      {kwNext(), "<k>next</k>"},
      {kwQED(), "<k>qed</k>"},
      {kwRestriction(), "<k>restriction</k>"},
      {kwTactic(), "<k>tactic</k>"},
      {kwPresort(), "<k>presort</k>"},
      {kwPrio(), "<k>prio</k>"},
      {kwDeprio(), "<k>deprio</k>"},
      {kwLemma(), "<k>lemma</k>"},
      {kwPredicates(), "<k>predicates</k>"},
      {kwPredicate(), "<k>predicate</k>"},
      {kwDiffLemma(), "<k>diffLemma</k>"},
      {kwLeft(), "<k>left</k>"},
      {kwRight(), "<k>right</k>"},
      {kwVariants(), "<k>variants</k>"},
      {opProvides(), "<o>:></o>"},
      {opRequires(), "<o><:</o>"},
      {opAction(), "<o>@</o>"},
      {opPath(), "<o>>+></o>"},
      {opLess(), "<o><</o>"},
      {opSubterm(), "<o>\xE2\x8A\x8F</o>"},
      {opEqual(), "<o>=</o>"},
      {opDedBefore(), "<o>--|</o>"},
      {opEdge(), "<o>>-></o>"},
      {opExists(), "<o>\xE2\x88\x83 </o>"},
      {opForall(), "<o>\xE2\x88\x80 </o>"},
      {opLAnd(), "<o>\xE2\x88\xA7</o>"},
      {opLOr(), "<o>\xE2\x88\xA8</o>"},
      {opImp(), "<o>\xE2\x87\x92</o>"},
      {opIff(), "<o>\xE2\x87\x94</o>"},
      {opDot(), "<o>.</o>"},
  };
  for (const auto& r : rows) EXPECT_EQ(marked(r.doc), r.text);
  // The quantifiers' own blank sits between the symbol and what follows.
  EXPECT_EQ(utils::render(utils::beside(opForall(), utils::text("x"))), "\xE2\x88\x80 x");
  // A connective brings no blank of its own, unlike the quantifiers, so a caller that wants space
  // around it must add it.
  EXPECT_EQ(utils::render(utils::beside(opLAnd(), utils::text("x"))), "\xE2\x88\xA7x");
}

TEST(Pretty, KeywordPhrases) {
  struct Row {
    Doc doc;
    // The same document is rendered both ways: plain must hold no trace of the styles, and marked
    // shows which words carry them. Only "rule" and "modulo" are highlighted in "rule (modulo E)",
    // while the parentheses and the theory name are not.
    const char *plain, *marked;
  } rows[] = {
      {kwDiduroName(utils::text("NSPK")), "diduro NSPK", "<k>diduro</k> NSPK"},
      {kwDiduroHeader(utils::text("NSPK")), "diduro NSPK begin", "<k>diduro</k> NSPK <k>begin</k>"},
      {kwRuleModulo("E"), "rule (modulo E)", "<k>rule</k> (<k>modulo</k> E)"},
      {kwInstanceModulo("AC"), "instance (modulo AC)", "<k>instance</k> (<k>modulo</k> AC)"},
      {kwTypesModulo("E"), "type assertions (modulo E)",
       "<k>type assertions</k> (<k>modulo</k> E)"},
      {kwVariantsModulo("AC"), "variants (modulo AC)", "<k>variants</k> (<k>modulo</k> AC)"},
      {kwModulo("any thing", "T"), "any thing (modulo T)", "<k>any thing</k> (<k>modulo</k> T)"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(utils::render(r.doc), r.plain);
    EXPECT_EQ(marked(r.doc), r.marked);
  }
}

TEST(Pretty, Comments) {
  struct Row {
    Doc doc;
    const char* marked;
  } rows[] = {
      {lineComment(utils::text("note")), "<c>// note</c>"},
      {lineComment_("simplify"), "<c>// simplify</c>"},
      {multiComment(utils::text("a b")), "<c>/* a b */</c>"},
      {closedComment(utils::text("a b")), "<c>/* a b */</c>"},
      {closedComment_("solved"), "<c>/* solved */</c>"},
      {multiComment_({}), "<c>/* */</c>"},
      {multiComment_({"one"}), "<c>/* one */</c>"},
      {multiComment_({"one", "two"}), "<c>/*\none\ntwo\n*/</c>"},
  };
  for (const auto& r : rows) EXPECT_EQ(marked(r.doc), r.marked);
  // A highlighted comment may hold other highlights.
  EXPECT_EQ(marked(lineComment(kwLemma())), "<c>// <k>lemma</k></c>");
}

TEST(Pretty, ListLayouts) {
  auto t = [](const char* s) { return utils::text(s); };
  // No elements give the empty document rather than a blank line, so an empty section adds nothing
  // to its surroundings.
  EXPECT_TRUE(vsep({}).isEmpty());
  EXPECT_EQ(utils::render(vsep({t("a")})), "a");
  // Elements are separated by an empty line, hence two line breaks between neighbours and none
  // after the last.
  EXPECT_EQ(utils::render(vsep({t("a"), t("b"), t("c")})), "a\n\nb\n\nc");

  auto num = [](int i) { return utils::integer(i); };
  EXPECT_TRUE(fsepList(num, std::vector<int>{}).isEmpty());
  EXPECT_EQ(utils::render(fsepList(num, std::vector<int>{7})), "7");
  EXPECT_EQ(utils::render(fsepList(num, std::vector<int>{1, 2, 3})), "1, 2, 3");
  // On one line this would take 60 times 5 digits plus 59 separators of two characters, 418
  // columns, so the layout is forced to break.
  std::vector<int> many(60, 12345);
  std::string filled = utils::render(fsepList(num, many));
  // A break comes after the comma, which stays at the end of the line it closes; the check below
  // rules out a blank before a comma.
  EXPECT_NE(filled.find(",\n"), std::string::npos);
  EXPECT_EQ(filled.find(" ,"), std::string::npos);
}

}  // namespace pretty_test
}  // namespace diduro
