/*
 * Turns lemmas into documents for the theory printers and maps a lemma's trace quantifier to the
 * one a constraint system uses. The main path is prettyLemmaWithoutProof: it takes the head from
 * prettyNameWithAttributes, which visits the attributes one at a time, puts the quantifier and the
 * written formula below it, and closes with a comment holding the guarded form of the current
 * formula. The functions share no state, so they need no call order.
 */
#include "Diduro/Theory/Lemma.hpp"

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Model/FormulaText.hpp"

namespace diduro {

// An all-traces formula holds when no trace satisfies its negation, hence ExistsNoTrace. Only the
// quantifier is mapped here; the formula is not negated.
SystemTraceQuantifier toSystemTraceQuantifier(TraceQuantifier q) {
  return q == ExistsTrace ? SystemTraceQuantifier::ExistsSomeTrace
                          : SystemTraceQuantifier::ExistsNoTrace;
}

namespace {

// Visitor with one overload per alternative of LemmaAttribute, so an alternative added without an
// overload stops std::visit from compiling.
struct LemmaAttributeDoc {
  utils::Doc operator()(const SourceLemma&) const { return utils::text("sources"); }
  utils::Doc operator()(const ReuseLemma&) const { return utils::text("reuse"); }
  utils::Doc operator()(const ReuseDiffLemma&) const { return utils::text("diff_reuse"); }
  utils::Doc operator()(const InvariantLemma&) const { return utils::text("use_induction"); }
  utils::Doc operator()(const HideLemma& h) const { return utils::text("hide_lemma=" + h.name); }
  utils::Doc operator()(const LHSLemma&) const { return utils::text("left"); }
  utils::Doc operator()(const RHSLemma&) const { return utils::text("right"); }
  utils::Doc operator()(const LemmaHeuristic& h) const {
    return utils::text("heuristic=" + prettyGoalRankings(h.rankings));
  }
  utils::Doc operator()(const LemmaTactic&) const { return utils::emptyDoc(); }
  // The brackets come from moduleTypesText: ModuleMsr and ModuleDeepSec give
  // "output=[msr,deepsec]".
  utils::Doc operator()(const LemmaModule& m) const {
    return utils::text("output=" + moduleTypesText(m.modules));
  }
};

// A formula that cannot be converted does not stop the printing: the error document is put into
// the comment instead.
utils::Doc lemmaGuardedComment(TraceQuantifier q, const LNFormula& f) {
  auto converted = formulaToGuarded(f);
  if (const auto* e = std::get_if<utils::Doc>(&converted))
    return multiComment(
        utils::above(utils::text("conversion to guarded formula failed:"), utils::nest(2, *e)));
  const LNGuarded& g = std::get<LNGuarded>(converted);
  if (q == ExistsTrace)
    return multiComment(
        utils::aboveNoOverlap(utils::text("guarded formula characterizing all satisfying traces:"),
                              utils::doubleQuotes(prettyGuarded(g))));
  // A counter-example satisfies the negated formula, so the guarded form passes through gnot
  // first.
  return multiComment(
      utils::aboveNoOverlap(utils::text("guarded formula characterizing all counter-examples:"),
                            utils::doubleQuotes(prettyGuarded(gnot(g)))));
}

}  // namespace

utils::Doc prettyLemmaAttribute(const LemmaAttribute& a) {
  return std::visit(LemmaAttributeDoc{}, a);
}

utils::Doc prettyTraceQuantifier(TraceQuantifier q) {
  return utils::text(q == ExistsTrace ? "exists-trace" : "all-traces");
}

utils::Doc prettyNameWithAttributes(const std::string& name,
                                    const std::vector<LemmaAttribute>& attributes) {
  std::vector<utils::Doc> docs;
  // Tactics are skipped before punctuate runs, since their empty document would still get a comma.
  for (const auto& a : attributes)
    if (!std::holds_alternative<LemmaTactic>(a)) docs.push_back(prettyLemmaAttribute(a));
  if (docs.empty()) return utils::text(name);
  return utils::besideSp(utils::text(name),
                         utils::brackets(utils::fsep(utils::punctuate(utils::char_(','), docs))));
}

utils::Doc prettyLemmaWithoutProof(const std::string& name,
                                   const std::vector<LemmaAttribute>& attributes, TraceQuantifier q,
                                   const LNFormula& formula,
                                   const std::optional<LNFormula>& originalFormula) {
  utils::Doc head = utils::besideSp(
      kwLemma(), utils::beside(prettyNameWithAttributes(name, attributes), utils::char_(':')));
  // After applyMacroInLemma the two formulas may differ: the statement keeps the macros as
  // written, while the comment below describes the expanded formula.
  const LNFormula& written = originalFormula ? *originalFormula : formula;
  utils::Doc statement = utils::nest(
      2, utils::sep({prettyTraceQuantifier(q), utils::doubleQuotes(prettyLNFormula(written))}));
  return utils::aboveNoOverlap(utils::aboveNoOverlap(head, statement),
                               lemmaGuardedComment(q, formula));
}

utils::Doc prettySide(Side s) {
  return utils::text(s == Side::LHS ? "[left]" : "[right]");
}

utils::Doc prettyFormalComment(const std::string& header, const std::string& body) {
  if (header.empty()) return multiComment_({body});
  return utils::text(header + "{*" + body + "*}");
}

utils::Doc emptyString() {
  return utils::emptyDoc();
}

}  // namespace diduro
