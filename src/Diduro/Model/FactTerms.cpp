// Variables, unification and matching of facts through their terms.
#include "Diduro/Model/FactTerms.hpp"

#include <algorithm>

namespace diduro {

using term::LNTerm;
using term::LVar;

std::vector<LVar> getFactVariables(const LNFact& f) {
  std::vector<LVar> vs;
  for (const auto& t : f.factTerms) {
    // A ground term adds nothing, so its literals are not walked.
    if (!t.hasVars()) continue;
    term::foldLits(t, [&](const term::Lit<term::Name, LVar>& l) {
      if (l.isVar()) vs.push_back(l.getVar());
    });
  }
  // std::unique drops only adjacent duplicates, so the sort has to come first: y, x, y becomes x,
  // y, y and then x, y.
  std::sort(vs.begin(), vs.end());
  vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
  return vs;
}

// The result carries neither tag nor annotations, so callers compare the tags themselves first.
LNTerm factListTerm(const LNFact& f) {
  return term::fAppList<LNTerm>(f.factTerms);
}

std::vector<term::LNSubstVFresh> unifyLNFactEqs(const std::vector<term::Equal<LNFact>>& eqs,
                                                const term::EqTheorySolver* solver) {
  // The tags are compared before any term is built, since the equations must hold together and one
  // mismatch, such as Out against In, leaves no common unifier.
  for (const auto& e : eqs)
    if (e.eqLHS.factTag != e.eqRHS.factTag) return {};
  std::vector<term::Equal<LNTerm>> tes;
  tes.reserve(eqs.size());
  for (const auto& e : eqs) tes.push_back({factListTerm(e.eqLHS), factListTerm(e.eqRHS)});
  return term::unifyLNTerm(tes, solver);
}

bool unifiableLNFacts(const LNFact& a, const LNFact& b, const term::EqTheorySolver* solver) {
  if (a.factTag != b.factTag) return false;
  auto fu = term::unifyLNTermFactored({{factListTerm(a), factListTerm(b)}}, solver);
  // Every fresh substitution composed with the common one is a unifier; one is enough.
  return !fu.fresh.empty();
}

term::Match<LNTerm> matchFact(const LNFact& a, const LNFact& b) {
  if (a.factTag != b.factTag) return term::noMatch<LNTerm>();
  // Equal tags do not imply equal term counts, since a Fact is built unchecked. The loop below
  // indexes b by a's positions, so without this test two terms in a and one in b would read past
  // b's end.
  if (a.factTerms.size() != b.factTerms.size()) return term::noMatch<LNTerm>();
  term::DelayedMatches<LNTerm> m;
  m.pairs.reserve(a.factTerms.size());
  for (std::size_t i = 0; i < a.factTerms.size(); ++i)
    m.pairs.emplace_back(a.factTerms[i], b.factTerms[i]);
  return term::combine(term::Match<LNTerm>(std::move(m)), term::emptyMatch<LNTerm>());
}

LNFact normFact(const LNFact& f, const term::MaudeHandle& h) {
  return mapFactTerms([&](const LNTerm& t) { return term::norm_(t, h); }, f);
}

LNFact applyMacroInFact(const std::vector<term::LNMacro>& macros, const LNFact& f) {
  return mapFactTerms([&](const LNTerm& t) { return term::applyMacros(macros, t); }, f);
}

}  // namespace diduro
