// The constraint system a proof starts from: a lemma's formula in guarded form, negated when the
// solver searches for a counterexample, together with the theory's restrictions; and the lemma set
// into which earlier lemmas and source assumptions go.
#pragma once

#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Model/Formula.hpp"

namespace diduro {

// The initial system of a lemma. `_sFormulas` holds exactly one formula: the lemma's guarded
// formula (negated for `ExistsNoTrace`, after the conversion) conjoined through `gconj` with the
// restrictions that are not closed safety formulas, in their order; the safety restrictions go to
// `_sLemmas`. A formula outside the guarded fragment is the conversion's fatal error, its rendered
// document unchanged.
System formulaToSystem(const std::vector<LNGuarded>& restrictions, SourceKind kind,
                       SystemTraceQuantifier quantifier, bool diff, const LNFormula& formula);

// The formulas added to `_sLemmas`, conjunctions split at any depth (so `gtrue` adds nothing);
// nothing else changes.
System insertLemmas(const std::vector<LNGuarded>& lemmas, System s);

}  // namespace diduro
