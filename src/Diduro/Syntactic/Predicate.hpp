// Predicate declarations: a head written like a fact over parameter variables and a defining
// formula; the built-in "Smaller"; and the expansion of every predicate atom of a formula into its
// definition.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Diduro/Model/FactType.hpp"
#include "Diduro/Model/Formula.hpp"
#include "utils/Accessor.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

struct Predicate {
  Fact<term::LVar> _pFact;
  LNFormula _pFormula;

  friend bool operator==(const Predicate&, const Predicate&) = default;
  friend std::strong_ordering operator<=>(const Predicate& a, const Predicate& b) {
    if (auto c = a._pFact <=> b._pFact; c != 0) return c;
    return a._pFormula <=> b._pFormula;
  }
};
ORVEL_RECORD(Predicate, _pFact, _pFormula)

inline constexpr auto pFact = utils::field(&Predicate::_pFact);
inline constexpr auto pFormula = utils::field(&Predicate::_pFormula);

// The tag of the built-in "Smaller": a linear protocol fact of arity 2.
FactTag smallerTag();

// The "Smaller" fact over two terms of any type.
template <class T>
Fact<T> smallerFact(T a, T b) {
  return Fact<T>{smallerTag(), {}, {std::move(a), std::move(b)}};
}

// The built-in definitions: only "Smaller"(x, y), meaning ∃ z. y = x ∪ z.
const std::vector<Predicate>& builtinPredicates();

// The first definition whose head has the fact's tag; the built-in ones only when no declared one
// matches. The fact's terms play no part. The pointer is into `defs` or the built-in list.
const Predicate* findPredicate(const FactTag& tag, const std::vector<Predicate>& defs);
std::optional<Predicate> lookupPredicateByTag(const FactTag& tag,
                                              const std::vector<Predicate>& defs);
template <class T>
std::optional<Predicate> lookupPredicate(const Fact<T>& fact, const std::vector<Predicate>& defs) {
  return lookupPredicateByTag(fact.factTag, defs);
}

// Every predicate atom replaced by its definition with the parameters bound to the arguments;
// every other atom kept. Fails with the tag of the first undefined predicate in formula order.
using PredicateExpansion = std::variant<FactTag, LNFormula>;
PredicateExpansion expandFormula(const std::vector<Predicate>& defs, const SyntacticLNFormula& f);

}  // namespace diduro
