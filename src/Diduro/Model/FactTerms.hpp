// Facts in the term machinery: their variables, substitution, size, and unification and matching
// of facts through their terms. The tag is compared first and a tag mismatch never reaches the
// term layer; the annotations are carried along and never influence a result.
#pragma once

#include <vector>

#include "Diduro/Model/FactType.hpp"
#include "term/Equal.hpp"
#include "term/EqTheory.hpp"
#include "term/Subst.hpp"
#include "term/Unify.hpp"

namespace diduro {

// The distinct variables of the fact's terms, in ascending variable order.
std::vector<term::LVar> getFactVariables(const LNFact& f);

// The substitution applied to every term; tag, annotations and term order kept.
template <class K>
Fact<term::LTerm<K>> applyFact(const term::LSubst<K>& s, const Fact<term::LTerm<K>>& f) {
  return mapFactTerms([&](const term::LTerm<K>& t) { return term::applyVTerm(s, t); }, f);
}

// The size of the term list: the sum of the terms' sizes.
template <class T>
std::uint64_t factSize(const Fact<T>& f) {
  std::uint64_t n = 0;
  for (const auto& t : f.factTerms) n += t.size();
  return n;
}

// A fact's terms as one term: the list symbol applied to them, as they are.
term::LNTerm factListTerm(const LNFact& f);

// The unifiers of all the fact equations together; none at the first equation whose tags
// differ, without asking the solver. `solver` is the equational theory (may be null for terms
// that need none).
std::vector<term::LNSubstVFresh> unifyLNFactEqs(const std::vector<term::Equal<LNFact>>& eqs,
                                                const term::EqTheorySolver* solver);

// Whether the two facts unify modulo the theory.
bool unifiableLNFacts(const LNFact& a, const LNFact& b, const term::EqTheorySolver* solver);

// The matching problem of the first fact's terms against the second's, pair by pair; no match
// when the tags or the numbers of terms differ.
term::Match<term::LNTerm> matchFact(const LNFact& a, const LNFact& b);

}  // namespace diduro
