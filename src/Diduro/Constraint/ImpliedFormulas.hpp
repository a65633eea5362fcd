// The instances of a universal formula whose guards the actions of a system already satisfy: the
// simplifier turns every universal formula and lemma of a system into these in every pass.
#pragma once

#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Constraint/System/Guarded.hpp"
#include "term/EqTheory.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace diduro {

// One instance per way of matching the formula's action guards, in order, against the system's
// actions (`allActions` order, then the matchers' order, depth first) and then its equality guards
// (the ground side as term); equal instances are kept. Each instance is the body, or, when the
// guards held atoms that cannot be matched (ordering, last, subterm, predicates), a universal
// without variables whose guards are those atoms, instantiated. The formula's own free variables
// and names are never instantiated. Anything but a universal `GGuarded` gives nothing.
//
// Only what needs the equational theory reaches the solver; everything syntactic is matched here.
std::vector<LNGuarded> impliedFormulas(const term::MaudeHandle& h, const System& s,
                                       const LNGuarded& f);
// The same with any solver; null suffices while no guard needs an AC or C symbol.
std::vector<LNGuarded> impliedFormulasWith(const term::EqTheorySolver* solver, const System& s,
                                           const LNGuarded& f);

}  // namespace diduro
