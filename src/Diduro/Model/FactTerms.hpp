// Facts in the term machinery: their variables, substitution, size, and unification and matching
// of facts through their terms. The tag is compared first and a tag mismatch never reaches the
// term layer; the annotations are carried along and never influence a result.
#pragma once

#include <vector>

#include "Diduro/Model/FactType.hpp"
#include "term/Apply.hpp"
#include "term/EqTheory.hpp"
#include "term/Equal.hpp"
#include "term/HasFrees.hpp"
#include "term/Macro.hpp"
#include "term/Subst.hpp"
#include "term/Unify.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace diduro {

// The distinct variables of the fact's terms, in ascending variable order.
std::vector<term::LVar> getFactVariables(const LNFact& f);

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

// Every term in normal form modulo the theory of the running Maude; tag, annotations and term
// order kept.
LNFact normFact(const LNFact& f, const term::MaudeHandle& h);

// Every term with the given macros expanded; tag, annotations and term order kept.
LNFact applyMacroInFact(const std::vector<term::LNMacro>& macros, const LNFact& f);

}  // namespace diduro

namespace term {

// A fact's free variables are those of its terms, in term order. An occurrence inside a fact
// carries the tag's debug text as its innermost label ("KUFact", "ProtoFact Linear \"St\" 2").
template <class T>
struct HasFrees<diduro::Fact<T>> {
  using F = diduro::Fact<T>;
  template <class Fn>
  static void foldFrees(Fn& f, const F& x) {
    HasFrees<std::vector<T>>::foldFrees(f, x.factTerms);
  }
  template <class Fn>
  static void foldFreesOcc(Fn& f, const Occurrence& ctx, const F& x) {
    Occurrence inner;
    inner.reserve(ctx.size() + 1);
    inner.push_back(utils::show(x.factTag));
    inner.insert(inner.end(), ctx.begin(), ctx.end());
    HasFrees<std::vector<T>>::foldFreesOcc(f, inner, x.factTerms);
  }
  template <class Fn>
  static F mapFrees(Fn& f, const F& x) {
    return F{x.factTag, x.factAnnotations, HasFrees<std::vector<T>>::mapFrees(f, x.factTerms)};
  }
};

// The substitution applied to every term; tag, annotations and term order kept.
template <class T>
struct Apply<diduro::Fact<T>> {
  static diduro::Fact<T> apply(const LNSubst& s, const diduro::Fact<T>& x) {
    return diduro::Fact<T>{x.factTag, x.factAnnotations,
                           Apply<std::vector<T>>::apply(s, x.factTerms)};
  }
};

}  // namespace term
