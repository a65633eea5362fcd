#include "Diduro/Constraint/InitialSystem.hpp"

#include <utility>

#include "Diduro/Guarded/GuardedConvert.hpp"

namespace diduro {

namespace {

// Conjunctions are split before insertion, so the lemma set never holds one and a conjunctive
// lemma is used conjunct by conjunct.
void insertSplit(FormulaSet& into, const LNGuarded& f) {
  if (const auto* cs = f.ifGConj()) {
    for (const auto& c : *cs) insertSplit(into, c);
    return;
  }
  into.insert(f);
}

}  // namespace

System insertLemmas(const std::vector<LNGuarded>& lemmas, System s) {
  if (lemmas.empty()) return s;
  FormulaSet ls = *s._sLemmas;
  for (const auto& f : lemmas) insertSplit(ls, f);
  s._sLemmas = utils::Shared<FormulaSet>(std::move(ls));
  return s;
}

System formulaToSystem(const std::vector<LNGuarded>& restrictions, SourceKind kind,
                       SystemTraceQuantifier quantifier, bool diff, const LNFormula& formula) {
  std::vector<LNGuarded> safety, others;
  for (const auto& r : restrictions) (isSafetyFormula(r) ? safety : others).push_back(r);
  // Negating the guarded form, not the trace formula: the conversion decides guardedness on the
  // formula as the user wrote it.
  LNGuarded g = formulaToGuarded_(formula);
  if (quantifier == SystemTraceQuantifier::ExistsNoTrace) g = gnot(g);
  std::vector<LNGuarded> parts;
  parts.reserve(others.size() + 1);
  parts.push_back(std::move(g));
  for (auto& r : others) parts.push_back(std::move(r));
  System s = emptySystem(kind, diff);
  s._sFormulas = utils::Shared<FormulaSet>(FormulaSet{gconj(std::move(parts))});
  return insertLemmas(safety, std::move(s));
}

}  // namespace diduro
