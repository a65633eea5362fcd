// Unification and matching of terms. The free part is solved natively (order-sorted, with occurs
// check); problems that need the equational theory go to the given solver, which may be absent
// when the terms use no AC or C symbol.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "term/EqTheory.hpp"
#include "term/Equal.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"

namespace term {

template <class K>
using SortOfConst = std::function<LSort(const K&)>;

// Factored unification: a common free substitution σ and fresh substitutions us; every unifier
// is composeVFresh(u, σ) for one u of us; an empty us means no unifier.
template <class K>
struct FactoredUnifiers {
  LSubst<K> common;
  std::vector<LSubstVFresh<K>> fresh;
};

template <class K>
FactoredUnifiers<K> unifyLTermFactored(const SortOfConst<K>& sortOf,
                                       const std::vector<Equal<LTerm<K>>>& eqs,
                                       const EqTheorySolver* solver);

template <class K>
std::vector<LSubstVFresh<K>> unifyLTerm(const SortOfConst<K>& sortOf,
                                        const std::vector<Equal<LTerm<K>>>& eqs,
                                        const EqTheorySolver* solver);

FactoredUnifiers<Name> unifyLNTermFactored(const std::vector<Equal<LNTerm>>& eqs,
                                           const EqTheorySolver* solver);
std::vector<LNSubstVFresh> unifyLNTerm(const std::vector<Equal<LNTerm>>& eqs,
                                       const EqTheorySolver* solver);
bool unifiableLNTerms(const LNTerm& a, const LNTerm& b, const EqTheorySolver* solver);

// What the free part alone says of the equations: no unifier (a clash or a cycle), their most
// general unifier when no AC or C pair is left for the solver (every bound variable of the
// problem, fully resolved), or a rest that only the solver can decide (also when a natural-number
// sum might be ill-sorted).
enum class FreeOutcome { NoUnifier, Solved, NeedsTheory };
struct FreeUnification {
  FreeOutcome outcome = FreeOutcome::NoUnifier;
  LNSubst mgu;  // with Solved only
};
FreeUnification unifyLNTermFree(const std::vector<Equal<LNTerm>>& eqs);

// All matchers of a problem (the pattern's variables bound, the term's variables kept), in
// order; none for `NoMatch`.
template <class K>
std::vector<LSubst<K>> solveMatchLTerm(const SortOfConst<K>& sortOf, const Match<LTerm<K>>& m,
                                       const EqTheorySolver* solver);
std::vector<LNSubst> solveMatchLNTerm(const Match<LNTerm>& m, const EqTheorySolver* solver);

}  // namespace term
