// Skolemisation: the variables of terms, facts and guarded formulas frozen into constants, so that
// matching a pattern against them binds the pattern's variables only; and the matching of action
// and equality guards against such frozen values.
#pragma once

#include <compare>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Guarded/Guarded.hpp"
#include "term/EqTheory.hpp"
#include "term/Equal.hpp"
#include "term/Subst.hpp"

namespace utils {
struct DataTypeDesc;
}  // namespace utils

namespace diduro {

// A constant of a skolemised term: a name of the input (`SkName`) or a frozen variable
// (`SkConst`), every name before every variable.
struct SkConst {
  std::variant<term::Name, term::LVar> value;

  static SkConst skName(term::Name n) { return SkConst{std::move(n)}; }
  static SkConst skConst(term::LVar v) { return SkConst{std::move(v)}; }
  bool isSkName() const { return value.index() == 0; }
  const term::Name* ifSkName() const { return std::get_if<0>(&value); }
  const term::LVar* ifSkConst() const { return std::get_if<1>(&value); }

  friend bool operator==(const SkConst&, const SkConst&) = default;
  friend std::strong_ordering operator<=>(const SkConst& a, const SkConst& b) {
    if (auto c = a.value.index() <=> b.value.index(); c != 0) return c;
    if (a.isSkName()) return *a.ifSkName() <=> *b.ifSkName();
    return *a.ifSkConst() <=> *b.ifSkConst();
  }
};

// For generic traversal (utils/Generic.hpp): `SkName` and `SkConst`, one field each.
const utils::DataTypeDesc& genericDataType(utils::Tag<SkConst>);
inline const std::variant<term::Name, term::LVar>& genericSum(const SkConst& c) {
  return c.value;
}
void genericPlainSum(utils::Tag<SkConst>);

void showsPrec(std::string& out, int prec, const SkConst& c);
std::uint64_t hashValue(const SkConst& c);
term::LSort sortOfSkConst(const SkConst& c);

using SkTerm = term::LTerm<SkConst>;
using SkFact = Fact<SkTerm>;
using SkAction = std::pair<SkTerm, SkFact>;
using SkGuarded = Guarded<Hint, SkConst, term::LVar>;
using SkMatcher = term::LSubst<SkConst>;

SkTerm skolemizeTerm(const term::LNTerm& t);
SkFact skolemizeFact(const LNFact& f);
SkGuarded skolemizeGuarded(const LNGuarded& g);

SkTerm applySkTerm(const SkMatcher& m, const SkTerm& t);
SkAction applySkAction(const SkMatcher& m, const SkAction& a);
SkGuarded applySkGuarded(const SkMatcher& m, const SkGuarded& g);

// The formula with its skolem constants turned back into names and free variables; a free
// variable left in it is a broken invariant.
LNGuarded unskolemizeLNGuarded(const SkGuarded& g);

// A matching problem over skolemised terms; run it with the context for matching modulo the
// theory (none is needed while no AC or C symbol is involved).
struct SkMatching {
  term::Match<SkTerm> problem;
  std::vector<SkMatcher> operator()(const term::EqTheorySolver* solver) const;
};

// The action to be matched, then the pattern action.
SkMatching matchAction(const SkAction& action, const SkAction& pattern);
SkMatching matchTerm(const SkTerm& t, const SkTerm& pattern);

}  // namespace diduro
