// Conversion of trace formulas into guarded formulas, or a document that explains why a formula
// is not guarded. Lemmas and restrictions pass through here on their way into constraint systems.
#pragma once

#include <functional>
#include <variant>

#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Model/Formula.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// An error message of the conversion; the caller gets the document itself back.
struct ErrorDoc {
  utils::Doc doc;
};
inline const utils::Doc& unErrorDoc(const ErrorDoc& e) {
  return e.doc;
}

// How the error documents show a trace formula (in the concrete syntax).
using LNFormulaPrinter = std::function<utils::Doc(const LNFormula&)>;

// The guarded form of f, or the document of the first reason it has none, followed by
// "in the formula" and f itself.
std::variant<utils::Doc, LNGuarded> formulaToGuardedWith(const LNFormulaPrinter& pretty,
                                                         const LNFormula& f);
// The same; a formula that is not guarded is a fatal error carrying the rendered document.
LNGuarded formulaToGuardedWith_(const LNFormulaPrinter& pretty, const LNFormula& f);

// Both with the formulas in the concrete syntax.
std::variant<utils::Doc, LNGuarded> formulaToGuarded(const LNFormula& f);
LNGuarded formulaToGuarded_(const LNFormula& f);

}  // namespace diduro
