// Atoms in the concrete syntax: "F(t) @ i", "a = b", "a ⊏ b", "i < j", "last(i)", and predicate
// applications in fact syntax. Time points print as their plain display text.
#pragma once

#include <string>

#include "Diduro/Model/Atom.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "term/Codec.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace diduro {

// The switch follows the position of each alternative in ProtoAtom, so reordering the variant
// means changing both the case numbers and the std::get indices. termDoc may run several times for
// one atom, so it is passed on as an lvalue and never forwarded.
template <template <class> class S, class T, class SugarP, class TermP>
utils::Doc prettyProtoAtom(SugarP&& sugarDoc, TermP&& termDoc, const ProtoAtom<S, T>& atom) {
  auto timeDoc = [](const T& t) { return utils::text(utils::show(t)); };
  switch (atom.index()) {
    case 0: {
      const auto& a = std::get<0>(atom);
      utils::Doc fact = prettyFact(termDoc, a.fact);
      return utils::besideSp(fact, utils::besideSp(opAction(), timeDoc(a.time)));
    }
    case 1: {
      const auto& a = std::get<1>(atom);
      utils::Doc l = termDoc(a.left);
      utils::Doc r = termDoc(a.right);
      return utils::sep({utils::besideSp(l, opEqual()), r});
    }
    case 2: {
      const auto& a = std::get<2>(atom);
      utils::Doc l = termDoc(a.small);
      utils::Doc r = termDoc(a.big);
      return utils::sep({utils::besideSp(l, opSubterm()), r});
    }
    case 3: {
      const auto& a = std::get<3>(atom);
      return utils::besideSp(timeDoc(a.smaller), utils::besideSp(opLess(), timeDoc(a.larger)));
    }
    case 4:
      return utils::beside(utils::operator_("last"),
                           utils::parens(timeDoc(std::get<4>(atom).time)));
    default:
      // The sixth alternative is the only one left; its payload goes to the caller's sugarDoc,
      // which decides whether anything is printed.
      return sugarDoc(std::get<5>(atom).sugar);
  }
}

// Sugar atoms print as nothing.
template <template <class> class S, class T, class TermP>
utils::Doc prettyAtom(TermP&& termDoc, const ProtoAtom<S, T>& atom) {
  return prettyProtoAtom([](const S<T>&) { return utils::Doc(); }, termDoc, atom);
}

// S stays open here, so atoms over SyntacticSugar are accepted too, but their predicates vanish
// from the output; prettySyntacticNAtom shows them.
template <template <class> class S, class T>
utils::Doc prettyNAtom(const ProtoAtom<S, T>& atom) {
  return prettyAtom([](const T& t) { return term::prettyNTerm(t); }, atom);
}

// Predicate atoms print as their fact.
template <class T>
utils::Doc prettySyntacticNAtom(const ProtoAtom<SyntacticSugar, T>& atom) {
  // One term printer serves both the ordinary cases and the predicate's fact. The sugar lambda can
  // capture it by reference because prettyFact calls it while building the document, before this
  // function returns.
  auto termDoc = [](const T& t) { return term::prettyNTerm(t); };
  return prettyProtoAtom([&](const SyntacticSugar<T>& s) { return prettyFact(termDoc, s.fact); },
                         termDoc, atom);
}

}  // namespace diduro
