// The shared keyword, operator and comment documents; each is built once and shared.
#include "Diduro/Notation/Pretty.hpp"

namespace diduro {

using utils::Doc;
using utils::Style;

// Builds the styled documents for the concrete syntax. This macro defines one function per fixed
// keyword or operator; its static document is made on the first call and later calls return a copy
// of it, so nothing depends on the initialisation order between source files. Phrases and comments
// depend on their arguments and are put together anew on each call, through the local helpers
// keyword and comment.
#define DIDURO_STYLED_DOC_(NAME, STYLE, TEXT)                               \
  Doc NAME() {                                                              \
    static const Doc d = utils::highlight(Style::STYLE, utils::text(TEXT)); \
    return d;                                                               \
  }

// Expands to a whole function definition, here kwDiduroBegin() returning "begin" in
// Style::Keyword, so no semicolon follows. The second argument must name a member of Style.
DIDURO_STYLED_DOC_(kwDiduroBegin, Keyword, "begin")
DIDURO_STYLED_DOC_(kwEnd, Keyword, "end")
DIDURO_STYLED_DOC_(kwBy, Keyword, "by")
DIDURO_STYLED_DOC_(kwCase, Keyword, "case")
DIDURO_STYLED_DOC_(kwNext, Keyword, "next")
DIDURO_STYLED_DOC_(kwQED, Keyword, "qed")
DIDURO_STYLED_DOC_(kwRestriction, Keyword, "restriction")
DIDURO_STYLED_DOC_(kwTactic, Keyword, "tactic")
DIDURO_STYLED_DOC_(kwPresort, Keyword, "presort")
DIDURO_STYLED_DOC_(kwPrio, Keyword, "prio")
DIDURO_STYLED_DOC_(kwDeprio, Keyword, "deprio")
DIDURO_STYLED_DOC_(kwLemma, Keyword, "lemma")
DIDURO_STYLED_DOC_(kwPredicates, Keyword, "predicates")
DIDURO_STYLED_DOC_(kwPredicate, Keyword, "predicate")
DIDURO_STYLED_DOC_(kwDiffLemma, Keyword, "diffLemma")
DIDURO_STYLED_DOC_(kwLeft, Keyword, "left")
DIDURO_STYLED_DOC_(kwRight, Keyword, "right")
DIDURO_STYLED_DOC_(kwVariants, Keyword, "variants")
DIDURO_STYLED_DOC_(kwMacros, Keyword, "macros:")

DIDURO_STYLED_DOC_(opProvides, Operator, ":>")
DIDURO_STYLED_DOC_(opRequires, Operator, "<:")
DIDURO_STYLED_DOC_(opAction, Operator, "@")
DIDURO_STYLED_DOC_(opPath, Operator, ">+>")
DIDURO_STYLED_DOC_(opLess, Operator, "<")
DIDURO_STYLED_DOC_(opSubterm, Operator, "\u228F")
DIDURO_STYLED_DOC_(opEqual, Operator, "=")
DIDURO_STYLED_DOC_(opDedBefore, Operator, "--|")
DIDURO_STYLED_DOC_(opEdge, Operator, ">->")
DIDURO_STYLED_DOC_(opExists, Operator, "\u2203 ")
DIDURO_STYLED_DOC_(opForall, Operator, "\u2200 ")
DIDURO_STYLED_DOC_(opLAnd, Operator, "\u2227")
DIDURO_STYLED_DOC_(opLOr, Operator, "\u2228")
DIDURO_STYLED_DOC_(opImp, Operator, "\u21D2")
DIDURO_STYLED_DOC_(opIff, Operator, "\u21D4")
DIDURO_STYLED_DOC_(opDot, Operator, ".")

#undef DIDURO_STYLED_DOC_

namespace {
Doc keyword(std::string_view s) {
  return utils::highlight(Style::Keyword, utils::text(s));
}
Doc comment(const Doc& d) {
  return utils::highlight(Style::Comment, d);
}
}  // namespace

Doc kwDiduroName(const Doc& name) {
  return utils::besideSp(keyword("diduro"), name);
}

Doc kwDiduroHeader(const Doc& name) {
  return utils::besideSp(kwDiduroName(name), kwDiduroBegin());
}

Doc kwModulo(std::string_view kind, std::string_view theory) {
  // The parentheses enclose the inner pair only: kind "rule" and theory "E" give rule (modulo E),
  // with E and the parentheses left unstyled.
  return utils::besideSp(keyword(kind),
                         utils::parens(utils::besideSp(keyword("modulo"), utils::text(theory))));
}
Doc kwRuleModulo(std::string_view theory) {
  return kwModulo("rule", theory);
}
Doc kwInstanceModulo(std::string_view theory) {
  return kwModulo("instance", theory);
}
Doc kwTypesModulo(std::string_view theory) {
  // Both words form one keyword document, so the blank between them lies inside the highlight.
  return kwModulo("type assertions", theory);
}
Doc kwVariantsModulo(std::string_view theory) {
  return kwModulo("variants", theory);
}

Doc lineComment(const Doc& d) {
  // Joined first and styled afterwards, so that the marker and the text share one highlight.
  return comment(utils::besideSp(utils::text("//"), d));
}
Doc lineComment_(std::string_view s) {
  return lineComment(utils::text(s));
}

Doc multiComment(const Doc& d) {
  // fsep fills, so the markers share a line with the body where it fits and otherwise go on lines
  // of their own.
  return comment(utils::fsep({utils::text("/*"), d, utils::text("*/")}));
}
Doc multiComment_(const std::vector<std::string>& lines) {
  std::vector<Doc> ds;
  ds.reserve(lines.size());
  for (const auto& l : lines) ds.push_back(utils::text(l));
  // The lines are stacked into one document first; handed to fsep one by one they could be filled
  // side by side and lose their line breaks.
  return multiComment(utils::vcat(ds));
}
Doc closedComment(const Doc& d) {
  return multiComment(d);
}
Doc closedComment_(std::string_view s) {
  return multiComment(utils::text(s));
}

}  // namespace diduro
