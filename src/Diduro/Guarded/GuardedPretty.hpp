// Guarded formulas in logical notation ("∀ x. (g) ⇒ b", "¬(a)", "⊤", "⊥"). Binders have no names,
// so the printer opens each with fresh variables named after its hints, never taking the text
// of a free variable of the formula.
#pragma once

#include <functional>

#include "Diduro/Guarded/Guarded.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// How an atom over plain terms prints in the concrete syntax.
using GuardedAtomPrinter = std::function<utils::Doc(const LNTermAtom&)>;

// The formula's document; every `Bound` index must lie under a binder that covers it.
utils::Doc prettyGuardedWith(const GuardedAtomPrinter& atomDoc, const LNGuarded& f);
// The same with the atoms in the concrete syntax.
utils::Doc prettyGuarded(const LNGuarded& f);
// An atom over plain terms in the concrete syntax.
utils::Doc prettyGuardedAtom(const LNTermAtom& a);

}  // namespace diduro
