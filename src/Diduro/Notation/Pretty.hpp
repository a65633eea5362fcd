// The keyword, operator and comment documents of the concrete syntax. Every printer writes its
// keywords and operators through these, so each has one text and one highlight style everywhere
// and a front end can mark them without knowing the syntax.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/Doc.hpp"

namespace diduro {

// ---- Keywords (style Keyword) --------------------------------------------------------------
utils::Doc kwDiduroBegin();  // "begin"
utils::Doc kwEnd();          // "end"
utils::Doc kwBy();           // "by"
utils::Doc kwCase();         // "case"
utils::Doc kwNext();         // "next"
utils::Doc kwQED();          // "qed"
utils::Doc kwRestriction();  // "restriction"
utils::Doc kwTactic();       // "tactic"
utils::Doc kwPresort();      // "presort"
utils::Doc kwPrio();         // "prio"
utils::Doc kwDeprio();       // "deprio"
utils::Doc kwLemma();        // "lemma"
utils::Doc kwPredicates();   // "predicates"
utils::Doc kwPredicate();    // "predicate"
utils::Doc kwDiffLemma();    // "diffLemma"
utils::Doc kwLeft();         // "left"
utils::Doc kwRight();        // "right"
utils::Doc kwVariants();     // "variants"
utils::Doc kwMacros();       // "macros:"

// ---- Operators (style Operator) ------------------------------------------------------------
// Only the two quantifiers carry a blank of their own, after the symbol.
utils::Doc opProvides();   // ":>"
utils::Doc opRequires();   // "<:"
utils::Doc opAction();     // "@"
utils::Doc opPath();       // ">+>"
utils::Doc opLess();       // "<"
utils::Doc opSubterm();    // "⊏"
utils::Doc opEqual();      // "="
utils::Doc opDedBefore();  // "--|"
utils::Doc opEdge();       // ">->"
utils::Doc opExists();     // "∃ "
utils::Doc opForall();     // "∀ "
utils::Doc opLAnd();       // "∧"
utils::Doc opLOr();        // "∨"
utils::Doc opImp();        // "⇒"
utils::Doc opIff();        // "⇔"
utils::Doc opDot();        // "."

// ---- Keyword phrases: only the keyword words are highlighted --------------------------------
// "diduro" n
utils::Doc kwDiduroName(const utils::Doc& name);
// "diduro" n "begin"
utils::Doc kwDiduroHeader(const utils::Doc& name);
// k "(modulo" t ")", e.g. "rule (modulo E)"; k and "modulo" are keywords, whatever k is.
utils::Doc kwModulo(std::string_view kind, std::string_view theory);
utils::Doc kwRuleModulo(std::string_view theory);
utils::Doc kwInstanceModulo(std::string_view theory);
utils::Doc kwTypesModulo(std::string_view theory);
utils::Doc kwVariantsModulo(std::string_view theory);

// ---- Comments: the whole comment, markers included, in one Comment highlight ----------------
utils::Doc lineComment(const utils::Doc& d);   // "//" d
utils::Doc lineComment_(std::string_view s);   // "//" s
utils::Doc multiComment(const utils::Doc& d);  // "/*" d "*/", filled
utils::Doc multiComment_(const std::vector<std::string>& lines);
utils::Doc closedComment(const utils::Doc& d);  // as multiComment
utils::Doc closedComment_(std::string_view s);

// ---- List layouts --------------------------------------------------------------------------
// Documents one below the other, an empty line between each two.
using utils::vsep;

// The items' documents separated by commas and filled onto lines.
template <class F, class Item>
utils::Doc fsepList(F&& f, const std::vector<Item>& items) {
  std::vector<utils::Doc> ds;
  ds.reserve(items.size());
  for (const auto& i : items) ds.push_back(f(i));
  return utils::fsep(utils::punctuate(utils::char_(','), ds));
}

}  // namespace diduro
