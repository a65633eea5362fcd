// The formula printers the rest of the system calls.
#include "Diduro/Model/FormulaText.hpp"

namespace diduro {

namespace {

// Equalities of two literals take the short way; the document is the same.
template <class A, class AtomP>
utils::Doc atomOrLiteralEquality(const A& a, AtomP&& atomDoc) {
  const auto* e = std::get_if<1>(&a);
  if (e && e->left.isLit() && e->right.isLit())
    return prettyLiteralEquality(utils::show(e->left.getLit()), utils::show(e->right.getLit()));
  return atomDoc(a);
}

template <class F, class AtomP>
utils::Doc prettyWithAvoidance(AtomP&& atomDoc, const F& f) {
  utils::PreciseFreshState supply = term::avoidPrecise(freesSorted(f));
  return prettyLFormula(atomDoc, supply, f);
}

}  // namespace

utils::Doc prettyLiteralEquality(const std::string& left, const std::string& right) {
  thread_local std::vector<utils::Doc> sides(2);
  sides[0] = utils::besideSp(utils::text(left), opEqual());
  sides[1] = utils::text(right);
  utils::Doc d = utils::sep(sides);
  sides[0] = sides[1] = utils::Doc();
  return d;
}

utils::Doc prettyLNFormula(const LNFormula& f) {
  auto atomDoc = [](const auto& b) { return prettyNAtom(b); };
  return prettyWithAvoidance([&](const auto& a) { return atomOrLiteralEquality(a, atomDoc); }, f);
}

utils::Doc prettySyntacticLNFormula(const SyntacticLNFormula& f) {
  auto atomDoc = [](const auto& b) { return prettySyntacticNAtom(b); };
  return prettyWithAvoidance([&](const auto& a) { return atomOrLiteralEquality(a, atomDoc); }, f);
}

}  // namespace diduro
