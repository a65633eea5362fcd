#include "Diduro/Checks/Guardedness.hpp"

#include <variant>

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "utils/Doc.hpp"

namespace diduro {

namespace {

std::optional<UnguardedFormula> unguarded(const std::string& keyword, const std::string& name,
                                          const LNFormula& formula) {
  const auto g = formulaToGuarded(formula);
  if (g.index() != 0) return std::nullopt;
  return UnguardedFormula{keyword, name, utils::render(std::get<0>(g))};
}

}  // namespace

std::optional<UnguardedFormula> firstUnguardedFormula(const OpenDiduro& thy) {
  for (const auto& item : thy._thyItems) {
    std::optional<UnguardedFormula> found;
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item))
      found = unguarded("lemma", l->lemma._lName, l->lemma._lFormula);
    else if (const auto* r = std::get_if<RestrictionItem>(&item))
      found = unguarded("restriction", r->restriction._rstrName, r->restriction._rstrFormula);
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<UnguardedFormula> firstUnguardedFormula(const OpenDiffDiduro& thy) {
  for (const auto& item : thy._diffThyItems) {
    std::optional<UnguardedFormula> found;
    if (const auto* l = std::get_if<EitherLemmaItem<ProofSkeleton>>(&item))
      found = unguarded("lemma", l->lemma.second._lName, l->lemma.second._lFormula);
    else if (const auto* r = std::get_if<EitherRestrictionItem>(&item))
      found = unguarded("restriction", r->restriction.second._rstrName,
                        r->restriction.second._rstrFormula);
    if (found) return found;
  }
  return std::nullopt;
}

}  // namespace diduro
