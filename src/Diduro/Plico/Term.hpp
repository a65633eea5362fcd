// Typed variables of the process language and the terms, facts and formulas built over them. The
// optional type is written by the user and checked by the front end; everything past the process
// language works on the untyped variable inside, so the conversions here drop it.
#pragma once

#include <compare>
#include <concepts>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Model/FactType.hpp"
#include "Diduro/Model/Formula.hpp"
#include "term/Apply.hpp"
#include "term/Codec.hpp"
#include "term/LTerm.hpp"
#include "term/Pretty.hpp"
#include "term/Subst.hpp"
#include "utils/Binary.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"
#include "utils/Fresh.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

struct PlicoLVar {
  term::LVar slvar;
  std::optional<std::string> stype;

  friend bool operator==(const PlicoLVar&, const PlicoLVar&) = default;
  // The untyped variable first (index, sort, name), then the type: absent before present.
  friend std::strong_ordering operator<=>(const PlicoLVar&, const PlicoLVar&) = default;
};
ORVEL_RECORD(PlicoLVar, slvar, stype)

inline const term::LVar& toLVar(const PlicoLVar& v) {
  return v.slvar;
}

// The absent type of a variable written without one.
inline const std::optional<std::string> defaultPlicoType = std::nullopt;
// How the absent type is written in the concrete syntax.
inline constexpr std::string_view defaultPlicoTypeS = "Any";
// The type the reader gives to time-point variables.
inline const std::optional<std::string> defaultPlicoNodeType = std::string("node");

inline std::uint64_t hashValue(const PlicoLVar& v) {
  return term::hashMix(term::hashValue(v.slvar), v.stype ? term::hashBytes(*v.stype) + 1 : 0);
}
// A typed variable contributes its untyped index to the cached largest index of a term.
inline const utils::Integer* varIndexOf(const PlicoLVar& v) {
  return &v.slvar.idx;
}
inline term::LSort lvarSort(const PlicoLVar& v) {
  return v.slvar.sort;
}

// The untyped variable's text, then ":" and the type; never parenthesised.
void showsPrec(std::string& out, int prec, const PlicoLVar& v);

// The name and sort of the untyped variable; the type plays no part.
inline std::pair<std::string, term::LSort> hint(const PlicoLVar& v) {
  return {v.slvar.name, v.slvar.sort};
}

using PlicoLit = term::Lit<term::Name, PlicoLVar>;
// A term over names and typed variables.
using PlicoTerm = term::Term<PlicoLit>;
// A substitution of typed variables by terms over typed variables.
using PlicoSubst = term::Subst<term::Name, PlicoLVar>;

PlicoTerm plicoVarTerm(const PlicoLVar& v);
PlicoTerm plicoNameTerm(const term::Name& n);

// Renames the untyped part, keeps the type. The image of the untyped variable must be a variable
// (the term layer's fatal error otherwise).
PlicoLVar apply(const term::LNSubst& s, const PlicoLVar& v);
// Renames every typed variable of the term; constants stay.
PlicoTerm apply(const term::LNSubst& s, const PlicoTerm& t);

// Every variable occurrence, left to right, depth first, repetitions kept.
std::vector<PlicoLVar> freesPlicoTerm(const PlicoTerm& t);

using PlicoFact = Fact<PlicoTerm>;
// The match variables of a stored pattern, ascending.
using MatchVars = std::set<PlicoLVar>;

template <class Fct>
std::vector<PlicoLVar> freesPlicoFact(const Fct& f) {
  std::vector<PlicoLVar> out;
  for (const auto& t : f.factTerms) {
    auto vs = freesPlicoTerm(t);
    out.insert(out.end(), vs.begin(), vs.end());
  }
  return out;
}

// A new index for the same name and sort; the type is kept.
template <utils::FreshSupply S>
PlicoLVar freshPlicoLVarCopy(S& supply, const PlicoLVar& v) {
  term::LVar w(v.slvar.name, v.slvar.sort, supply.freshIdent(v.slvar.name));
  return PlicoLVar{std::move(w), v.stype};
}

// The same term with every variable stripped of its type.
term::LNTerm toLNTerm(const PlicoTerm& t);

// Tag and annotations kept, every variable stripped of its type.
LNFact toLNFact(const PlicoFact& f);

// The same formula over untyped variables: free variables lose their types; bound indices,
// hints and constants stay.
template <template <class> class Syn, class H>
ProtoFormula<Syn, H, term::Name, term::LVar> toLFormula(
    const ProtoFormula<Syn, H, term::Name, PlicoLVar>& f) {
  return fmapFormula<ProtoFormula<Syn, H, term::Name, term::LVar>>(
      [](const PlicoLVar& v) { return v.slvar; }, f);
}

// The term printer with each leaf as its own text: names as the term layer writes them, typed
// variables with ":" and their type.
template <class V>
utils::Doc prettyPlicoTerm(const term::VTerm<term::Name, V>& t) {
  return term::prettyTerm(
      [](const term::Lit<term::Name, V>& l) {
        return l.isCon() ? utils::text(utils::show(l.getCon()))
                         : utils::text(utils::show(l.getVar()));
      },
      t);
}
// A fact whose variables carry their types.
utils::Doc prettyPlicoFact(const PlicoFact& f);

// (argument types, result type) as "Nothing" / Just "T" texts joined by " * " and " -> ".
std::string prettyPlicoFunType(
    const std::pair<std::vector<std::optional<std::string>>, std::optional<std::string>>& ty);

}  // namespace diduro

template <>
struct term::Apply<diduro::PlicoLVar> {
  static diduro::PlicoLVar apply(const LNSubst& s, const diduro::PlicoLVar& v) {
    return diduro::apply(s, v);
  }
};
template <>
struct term::Apply<diduro::PlicoTerm> {
  static diduro::PlicoTerm apply(const LNSubst& s, const diduro::PlicoTerm& t) {
    return diduro::apply(s, t);
  }
};
