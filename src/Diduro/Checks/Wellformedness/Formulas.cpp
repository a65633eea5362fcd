// The formulas of lemmas and restrictions: quantifiers over sorts the prover cannot quantify, atom
// terms of forms a formula may not hold, and formulas without a guarded form.
#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "term/Codec.hpp"
#include "utils/Show.hpp"

namespace diduro::wf {

namespace wf_formulas {

using F = LNFormula;

// Decides recursively whether a term may stand in a formula. Among literals, public names and
// bound variables pass; any other constant and every variable still free are refused. For an
// application, one refused argument refuses the whole term.
bool allowedFormulaTerm(const term::FunSig& irreducible, const F::TermT& t) {
  if (t.isLit()) {
    const auto l = t.getLit();
    if (l.isCon()) return l.getCon().tag == term::PubName;
    return std::holds_alternative<term::Bound>(l.getVar());
  }
  // Unions are accepted before the symbol lookup, so they pass even if the union symbol is not in
  // the irreducible set. Their arguments must still be allowed.
  if (term::isUnion(t)) {
    for (const auto& a : t.args())
      if (!allowedFormulaTerm(irreducible, a)) return false;
    return true;
  }
  // A constant written as a function symbol without arguments is decided by this lookup alone, as
  // the loop below then has nothing to visit.
  if (!irreducible.count(t.sym())) return false;
  for (const auto& a : t.args())
    if (!allowedFormulaTerm(irreducible, a)) return false;
  return true;
}

// Words of the hint, one text each, so that the paragraph fills the page.
const utils::Doc& formulaTermsHint() {
  // Built on the first call and then shared by reference, since the text is the same for all
  // formulas.
  static const utils::Doc hint = [] {
    const std::string s =
        "The only allowed terms are public constants and bound node and message variables. If you "
        "encounter free message variables, then you might have forgotten a #-prefix. Sort prefixes "
        "can only be dropped where this is unambiguous. Moreover, reducible function symbols are "
        "disallowed.";
    std::vector<utils::Doc> words;
    std::size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && s[i] == ' ') ++i;
      std::size_t j = i;
      while (j < s.size() && s[j] != ' ') ++j;
      if (j > i) words.push_back(utils::text(s.substr(i, j - i)));
      i = j;
    }
    return utils::fsep(words);
  }();
  return hint;
}

// Sets the heading and the comma-separated items as one filled paragraph. Callers pass a non-empty
// list; with none, the heading would stand alone.
utils::Doc headedList(const std::string& head, const std::vector<std::string>& items) {
  std::vector<utils::Doc> entries;
  for (const auto& x : items) entries.push_back(utils::nest(2, utils::text(x)));
  std::vector<utils::Doc> all{utils::text(head)};
  for (auto& d : utils::punctuate(utils::comma(), entries)) all.push_back(std::move(d));
  return utils::fsep(all);
}

// Quantifiers over message, node and natural number variables are accepted, and any other sort is
// listed with the variable's name. All hits go into one document, so the result has zero or one
// element.
std::vector<utils::Doc> checkQuantifierSorts(const std::string& header, const F& f) {
  std::vector<std::string> wrong;
  walkFormula(f, [&](const F& g) {
    if (const auto* q = g.ifQua()) {
      const term::LSort s = q->hint.second;
      if (s != term::LSortMsg && s != term::LSortNode && s != term::LSortNat)
        wrong.push_back("(" + wf::quoted(q->hint.first) + "," + utils::show(s) + ")");
    }
  });
  if (wrong.empty()) return {};
  return {headedList(header + " uses quantifiers with wrong sort:", wrong)};
}

// Tests the terms directly below the atoms. If a subterm is at fault, the whole atom term is
// shown, and a term that occurs in two atoms is listed twice.
std::vector<utils::Doc> checkFormulaTerms(const std::string& header, const term::MaudeSig& sig,
                                          const F& f) {
  std::vector<std::string> wrong;
  for (const auto& t : formulaTerms(f))
    if (!allowedFormulaTerm(sig.irreducibleFunSyms, t)) wrong.push_back("`" + utils::show(t) + "'");
  if (wrong.empty()) return {};
  return {utils::aboveNoOverlap(
      utils::aboveNoOverlap(headedList(header + " uses terms of the wrong form:", wrong),
                            emptyLine()),
      formulaTermsHint())};
}

std::vector<utils::Doc> checkFormulaGuardedness(const std::string& header, const F& f) {
  auto g = formulaToGuarded(f);
  // The conversion returns either the guarded formula or a document that explains the failure.
  // Only the explanation is used here; a successful result is discarded.
  const auto* e = std::get_if<utils::Doc>(&g);
  if (!e) return {};
  return {utils::aboveNoOverlap(utils::text(header + " cannot be converted to a guarded formula:"),
                                utils::nest(2, *e))};
}

}  // namespace wf_formulas

}  // namespace diduro::wf

namespace diduro {

// Collects the facts of action atoms and passes over all other atoms, such as equalities. Repeated
// facts are kept, so callers that want one message per fact remove duplicates themselves. The
// facts may contain bound variables, because the formula is not opened.
std::vector<Fact<LNFormula::TermT>> formulaFacts(const LNFormula& f) {
  std::vector<Fact<LNFormula::TermT>> out;
  wf::walkFormula(f, [&](const LNFormula& g) {
    if (const auto* a = g.ifAto())
      if (const auto* act = std::get_if<Action<LNFormula::TermT>>(a)) out.push_back(act->fact);
  });
  return out;
}

// Gathers the terms of all kinds of atoms, facts included, with repeats. Terms are not split into
// subterms; allowedFormulaTerm does that descent.
std::vector<LNFormula::TermT> formulaTerms(const LNFormula& f) {
  std::vector<LNFormula::TermT> out;
  wf::walkFormula(f, [&](const LNFormula& g) {
    if (const auto* a = g.ifAto())
      forEachAtomTerm([&](const LNFormula::TermT& t) { out.push_back(t); }, *a);
  });
  return out;
}

}  // namespace diduro

namespace diduro::wf {

// The three checks are independent, so one formula can give up to three entries: sorts, terms,
// guardedness. The topic of the last is a parameter because trace and diff theories file it under
// different ones. Macros must be expanded by the caller, as any left in the formula would be
// judged as they stand.
WfErrorReport checkFormula(const std::string& header, const term::MaudeSig& sig, const LNFormula& f,
                           const std::string& guardednessTopic) {
  using namespace wf_formulas;
  WfErrorReport out;
  for (auto& d : checkQuantifierSorts(header, f))
    out.push_back({topicQuantifierSorts(), std::move(d)});
  for (auto& d : checkFormulaTerms(header, sig, f))
    out.push_back({topicFormulaTerms(), std::move(d)});
  for (auto& d : checkFormulaGuardedness(header, f))
    out.push_back({guardednessTopic, std::move(d)});
  return out;
}

}  // namespace diduro::wf
