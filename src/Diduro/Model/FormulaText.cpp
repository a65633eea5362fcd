// The formula printers the rest of the system calls.
#include "Diduro/Model/FormulaText.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/FormulaTextGeneric.hpp"
#include "Diduro/Model/TermFrees.hpp"
#include "utils/DocChain.hpp"

namespace diduro {

using formula_text::prettyLFormula;
using formula_text::prettyWithAvoidance;

// The operator is joined to the left side, so when the two parts don't fit on one line the break
// falls after it.
utils::Doc prettyLiteralEquality(const std::string& left, const std::string& right) {
  // Kept per thread so that repeated calls reuse one two-element buffer without sharing it between
  // threads.
  thread_local std::vector<utils::Doc> sides(2);
  sides[0] = utils::besideSp(utils::text(left), opEqual());
  sides[1] = utils::text(right);
  utils::Doc d = utils::sep(sides);
  // Emptied after the layout is built, so the buffer doesn't hold this call's documents until the
  // next one.
  sides[0] = sides[1] = utils::Doc();
  return d;
}

utils::Doc prettyLNFormula(const LNFormula& f) {
  return prettyWithAvoidance([](const auto& a) { return prettyNAtom(a); }, f);
}

// Differs from prettyLNFormula only in the final true argument; atoms go through the same printer.
utils::Doc prettyLNFormulaFlat(const LNFormula& f) {
  return prettyWithAvoidance([](const auto& a) { return prettyNAtom(a); }, f, true);
}

utils::Doc prettySyntacticLNFormula(const SyntacticLNFormula& f) {
  return prettyWithAvoidance([](const auto& a) { return prettySyntacticNAtom(a); }, f);
}

}  // namespace diduro
