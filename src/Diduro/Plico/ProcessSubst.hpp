// Substitution into processes: renaming of the untyped variables, substitution of typed
// variables by terms, and the substitution the reader applies behind a let binding, which refuses
// to let a later binder (a new name, a lookup, the input of a single variable) capture a variable
// the binding replaces.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Plico/ProcessWalk.hpp"
#include "Diduro/Plico/Substitution.hpp"

namespace diduro {

// ---- Terms, facts and formulas --------------------------------------------------------------

namespace plico_detail {

inline PlicoFormula::TermT toFormulaTerm(const PlicoTerm& t) {
  using FL = PlicoFormula::Lit;
  return term::mapLits<FL>(t, [](const PlicoLit& l) {
    if (l.isCon()) return FL::con(l.getCon());
    return FL::var(term::BVar<PlicoLVar>(term::Free<PlicoLVar>{l.getVar()}));
  });
}

// Free variables replaced by their images; bound indices are never touched.
inline PlicoFormula substFormula(const PlicoSubst& s, const PlicoFormula& f) {
  if (s.sMap.empty()) return f;
  using T = PlicoFormula::TermT;
  using FL = PlicoFormula::Lit;
  auto onTerm = [&](const T& t) -> T {
    if (!t.hasVars()) return t;
    return term::bindLits<FL>(t, [&](const FL& l) -> T {
      if (l.isVar())
        if (const auto* fr = std::get_if<term::Free<PlicoLVar>>(&l.getVar())) {
          auto it = s.sMap.find(fr->var);
          if (it != s.sMap.end()) return toFormulaTerm(it->second);
        }
      return T::lit(l);
    });
  };
  return mapAtoms([&](const utils::Integer&,
                      const PlicoFormula::Atom& a) { return mapAtomTermsSame(onTerm, a); },
                  f);
}

inline PlicoFact substFact(const PlicoSubst& s, const PlicoFact& f) {
  return mapFactTerms([&](const PlicoTerm& t) { return term::applyVTerm(s, t); }, f);
}
inline std::vector<PlicoFact> substFacts(const PlicoSubst& s, const std::vector<PlicoFact>& fs) {
  std::vector<PlicoFact> out;
  out.reserve(fs.size());
  for (const auto& f : fs) out.push_back(substFact(s, f));
  return out;
}

// The term layer's substitution of one variable: its image must be a variable.
PlicoLVar substVar(const PlicoSubst& s, const PlicoLVar& v);

}  // namespace plico_detail

// Each member in the domain contributes the variables of its image (none for a ground image),
// every other member itself.
MatchVars applyMatchVars(const PlicoSubst& s, const MatchVars& m);

// ---- Renaming of untyped variables (every occurrence, binders included) ------------------------

PlainAction apply(const term::LNSubst& s, const PlainAction& a);
PlainCombinator apply(const term::LNSubst& s, const PlainCombinator& c);
// Null nodes are returned as they are; other nodes have their annotation renamed too.
PlainProcess apply(const term::LNSubst& s, const PlainProcess& p);

// ---- Substitution of typed variables by terms
// ----------------------------------------------------

PlainAction apply(const PlicoSubst& s, const PlainAction& a);
PlainCombinator apply(const PlicoSubst& s, const PlainCombinator& c);
// Rebuilds a plain process node by node down its spine, without recursing along it: a
// combinator node takes `comb(combinator)`, then `ann(annotation)`, then `left(left process)`; an
// action node `act(action)`, then `ann(annotation)`. That is the order in which failures are met.
// Null nodes stay.
template <class CombF, class ActF, class AnnF, class LeftF>
PlainProcess mapPlainProcessSpine(const PlainProcess& p, CombF&& comb, ActF&& act, AnnF&& ann,
                                  LeftF&& left) {
  using P = PlainProcess;
  struct Frame {
    std::optional<PlainCombinator> comb;
    std::optional<PlainAction> act;
    ProcessParsedAnnotation ann;
    std::optional<P> left;
  };
  return plico_walk::spine(
      p, [](const P::Null& n) { return P(n); },
      [&](const P& n) {
        if (const auto* c = n.combIf()) {
          auto newComb = comb(c->comb);
          auto newAnn = ann(c->ann);
          auto newLeft = left(c->left);
          return Frame{std::move(newComb), std::nullopt, std::move(newAnn), std::move(newLeft)};
        }
        const auto* a = n.actionIf();
        auto newAct = act(a->act);
        auto newAnn = ann(a->ann);
        return Frame{std::nullopt, std::move(newAct), std::move(newAnn), std::nullopt};
      },
      [](Frame&& f, P&& below) -> P {
        if (f.comb)
          return P::Comb{std::move(*f.comb), std::move(f.ann), std::move(*f.left),
                         std::move(below)};
        return P::Action{std::move(*f.act), std::move(f.ann), std::move(below)};
      });
}

// The annotations of combinator and action nodes go through `annApply`; null nodes stay.
template <class AnnApply>
PlainProcess applySubst(const PlicoSubst& s, const PlainProcess& p, AnnApply&& annApply) {
  return mapPlainProcessSpine(
      p, [&](const PlainCombinator& c) { return apply(s, c); },
      [&](const PlainAction& a) { return apply(s, a); },
      [&](const ProcessParsedAnnotation& a) { return annApply(s, a); },
      [&](const PlainProcess& l) { return applySubst(s, l, annApply); });
}
// With the annotation's location substituted as a term.
PlainProcess apply(const PlicoSubst& s, const PlainProcess& p);

// ---- The substitution behind a let binding ----------------------------------------------------
// Raises LetExceptions when a binder would capture a variable of the domain, and
// PlicoApplyException when a variable that may only be renamed (a location's, an embedded rule's
// match variable) would become another term. The first error met ends the substitution: a node's
// action or combinator, then its annotation, then the left and the right subprocess.

PlainAction applyM(const PlicoSubst& s, const PlainAction& a);
PlainCombinator applyM(const PlicoSubst& s, const PlainCombinator& c);
PlainProcess applyM(const PlicoSubst& s, const PlainProcess& p);

// "Error: The variable x appears in a let-expression that is captured in input. ..."
std::string prettyLetExceptions(const CapturedEx& e);

}  // namespace diduro

template <>
struct term::Apply<diduro::PlainAction> {
  static diduro::PlainAction apply(const LNSubst& s, const diduro::PlainAction& a) {
    return diduro::apply(s, a);
  }
};
template <>
struct term::Apply<diduro::PlainCombinator> {
  static diduro::PlainCombinator apply(const LNSubst& s, const diduro::PlainCombinator& c) {
    return diduro::apply(s, c);
  }
};
template <>
struct term::Apply<diduro::PlainProcess> {
  static diduro::PlainProcess apply(const LNSubst& s, const diduro::PlainProcess& p) {
    return diduro::apply(s, p);
  }
};
