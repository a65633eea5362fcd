// The formula printers the rest of the system calls.
#include "Diduro/Model/FormulaText.hpp"

namespace diduro {

namespace {

template <class F, class AtomP>
utils::Doc prettyWithAvoidance(AtomP&& atomDoc, const F& f) {
  utils::PreciseFreshState supply = term::avoidPrecise(freesSorted(f));
  return prettyLFormula(atomDoc, supply, f);
}

}  // namespace

utils::Doc prettyLNFormula(const LNFormula& f) {
  return prettyWithAvoidance([](const auto& a) { return prettyNAtom(a); }, f);
}

utils::Doc prettySyntacticLNFormula(const SyntacticLNFormula& f) {
  return prettyWithAvoidance([](const auto& a) { return prettySyntacticNAtom(a); }, f);
}

}  // namespace diduro
