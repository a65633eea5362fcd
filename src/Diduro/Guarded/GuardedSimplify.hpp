// Simplification of guarded formulas under a valuation of atoms: the atoms the valuation decides
// become ⊤ or ⊥ and the normalising constructors collapse what follows.
#pragma once

#include <functional>
#include <optional>

#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"

namespace diduro {

// True, false, or no answer, for an atom over plain terms.
using AtomValuation = std::function<std::optional<bool>(const LNTermAtom&)>;

// Only atoms without bound variables are asked, and only at the top, in junctions and in
// universals without variables; parts nothing changed come back as given.
LNGuarded simplifyGuardedOrReturn(const AtomValuation& valuation, const LNGuarded& f);

// The simplified formula, or nothing when it equals the input. With `trace` on, a change is
// written to standard error, the formulas printed by `atomDoc`.
std::optional<LNGuarded> simplifyGuardedWith(const GuardedAtomPrinter& atomDoc,
                                             const AtomValuation& valuation, const LNGuarded& f,
                                             bool trace);

// The same, the formulas of the trace in the concrete syntax.
std::optional<LNGuarded> simplifyGuarded(const AtomValuation& valuation, const LNGuarded& f,
                                         bool trace);

// The trace text of one change, as written to standard error (without the final newline).
std::string simplifiedFormulaTrace(const GuardedAtomPrinter& atomDoc, const LNGuarded& before,
                                   const LNGuarded& after);

}  // namespace diduro
