// Atoms, the leaves of trace formulas: an action at a time point, equality, subterm, ordering and
// last-time-point atoms, and sugar atoms (predicate applications before they are expanded).
// Generic in the sugar (a template over the term type) and the term type.
#pragma once

#include <algorithm>
#include <compare>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/FactType.hpp"
#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "utils/Binary.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// ---- sugar --------------------------------------------------------------------------------------

// A declared predicate applied to terms: the fact's tag names the predicate, its terms are the
// arguments. Its one constructor is `Pred`.
template <class T>
struct SyntacticSugar {
  Fact<T> fact;

  friend bool operator==(const SyntacticSugar&, const SyntacticSugar&) = default;
  friend std::strong_ordering operator<=>(const SyntacticSugar& a, const SyntacticSugar& b) {
    return a.fact <=> b.fact;
  }
  friend void showsPrec(std::string& out, int prec, const SyntacticSugar& s) {
    utils::showCon(out, prec, "Pred", s.fact);
  }
  ORVEL_CONSTRUCTOR_IN_CLASS(SyntacticSugar, fact)
};

template <class T>
SyntacticSugar<T> Pred(Fact<T> fact) {
  return SyntacticSugar<T>{std::move(fact)};
}

// The empty sugar: an atom over it holds a sugar atom only as a placeholder. Encodes to nothing.
template <class T>
struct Unit2 {
  friend bool operator==(const Unit2&, const Unit2&) { return true; }
  friend std::strong_ordering operator<=>(const Unit2&, const Unit2&) {
    return std::strong_ordering::equal;
  }
  ORVEL_CONSTRUCTOR_IN_CLASS(Unit2)
};

// ---- atoms --------------------------------------------------------------------------------------

template <class T>
struct Action {
  T time;
  Fact<T> fact;
  friend bool operator==(const Action&, const Action&) = default;
  friend std::strong_ordering operator<=>(const Action& a, const Action& b) {
    if (auto c = a.time <=> b.time; c != 0) return c;
    return a.fact <=> b.fact;
  }
  ORVEL_CONSTRUCTOR_IN_CLASS(Action, time, fact)
};

template <class T>
struct EqE {
  T left;
  T right;
  friend bool operator==(const EqE&, const EqE&) = default;
  friend std::strong_ordering operator<=>(const EqE&, const EqE&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(EqE, left, right)
};

template <class T>
struct Subterm {
  T small;
  T big;
  friend bool operator==(const Subterm&, const Subterm&) = default;
  friend std::strong_ordering operator<=>(const Subterm&, const Subterm&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Subterm, small, big)
};

template <class T>
struct Less {
  T smaller;
  T larger;
  friend bool operator==(const Less&, const Less&) = default;
  friend std::strong_ordering operator<=>(const Less&, const Less&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Less, smaller, larger)
};

template <class T>
struct Last {
  T time;
  friend bool operator==(const Last&, const Last&) = default;
  friend std::strong_ordering operator<=>(const Last&, const Last&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(Last, time)
};

template <template <class> class S, class T>
struct Syntactic {
  S<T> sugar;
  friend bool operator==(const Syntactic&, const Syntactic&) = default;
  friend std::strong_ordering operator<=>(const Syntactic& a, const Syntactic& b) {
    return a.sugar <=> b.sugar;
  }
  ORVEL_CONSTRUCTOR_IN_CLASS(Syntactic, sugar)
};

// The constructor order is the atoms' order and their encoding byte.
template <template <class> class S, class T>
using ProtoAtom = std::variant<Action<T>, EqE<T>, Subterm<T>, Less<T>, Last<T>, Syntactic<S, T>>;

template <template <class> class S, class T>
bool isActionAtom(const ProtoAtom<S, T>& a) {
  return a.index() == 0;
}
template <template <class> class S, class T>
bool isEqAtom(const ProtoAtom<S, T>& a) {
  return a.index() == 1;
}
template <template <class> class S, class T>
bool isSubtermAtom(const ProtoAtom<S, T>& a) {
  return a.index() == 2;
}
template <template <class> class S, class T>
bool isLessAtom(const ProtoAtom<S, T>& a) {
  return a.index() == 3;
}
template <template <class> class S, class T>
bool isLastAtom(const ProtoAtom<S, T>& a) {
  return a.index() == 4;
}
template <template <class> class S, class T>
bool isSyntacticSugar(const ProtoAtom<S, T>& a) {
  return a.index() == 5;
}

// The placeholder atom of the empty sugar.
template <class T>
ProtoAtom<Unit2, T> placeholderAtom() {
  return Syntactic<Unit2, T>{};
}

// ---- term-wise map and fold ---------------------------------------------------------------------
// `f` is called once per term, in field order (for an action the time point, then the fact's
// terms), each call in its own statement: callers thread state through `f` and rely on the order.

template <class T2, class T, class F>
SyntacticSugar<T2> mapSugarTerms(F& f, const SyntacticSugar<T>& s) {
  return SyntacticSugar<T2>{mapFactTerms(f, s.fact)};
}
template <class T2, class T, class F>
Unit2<T2> mapSugarTerms(F&, const Unit2<T>&) {
  return Unit2<T2>{};
}

template <class T, class F>
void forEachSugarTerm(F& f, const SyntacticSugar<T>& s) {
  for (const auto& t : s.fact.factTerms) f(t);
}
template <class T, class F>
void forEachSugarTerm(F&, const Unit2<T>&) {}

// The atom with every term replaced by f(term); the result's term type is T2.
template <class T2, template <class> class S, class T, class F>
ProtoAtom<S, T2> mapAtomTerms(F&& f, const ProtoAtom<S, T>& atom) {
  using R = ProtoAtom<S, T2>;
  switch (atom.index()) {
    case 0: {
      const auto& a = std::get<0>(atom);
      T2 time = f(a.time);
      Fact<T2> fact = mapFactTerms(f, a.fact);
      return R(std::in_place_index<0>, Action<T2>{std::move(time), std::move(fact)});
    }
    case 1: {
      const auto& a = std::get<1>(atom);
      T2 l = f(a.left);
      T2 r = f(a.right);
      return R(EqE<T2>{std::move(l), std::move(r)});
    }
    case 2: {
      const auto& a = std::get<2>(atom);
      T2 l = f(a.small);
      T2 r = f(a.big);
      return R(Subterm<T2>{std::move(l), std::move(r)});
    }
    case 3: {
      const auto& a = std::get<3>(atom);
      T2 l = f(a.smaller);
      T2 r = f(a.larger);
      return R(Less<T2>{std::move(l), std::move(r)});
    }
    case 4:
      return R(Last<T2>{f(std::get<4>(atom).time)});
    default:
      return R(Syntactic<S, T2>{mapSugarTerms<T2>(f, std::get<5>(atom).sugar)});
  }
}

// Same term type, the map applied in place.
template <template <class> class S, class T, class F>
ProtoAtom<S, T> mapAtomTermsSame(F&& f, const ProtoAtom<S, T>& atom) {
  return mapAtomTerms<T>(f, atom);
}

// Calls f on every term in field order.
template <template <class> class S, class T, class F>
void forEachAtomTerm(F&& f, const ProtoAtom<S, T>& atom) {
  switch (atom.index()) {
    case 0: {
      const auto& a = std::get<0>(atom);
      f(a.time);
      for (const auto& t : a.fact.factTerms) f(t);
      return;
    }
    case 1:
      f(std::get<1>(atom).left), f(std::get<1>(atom).right);
      return;
    case 2:
      f(std::get<2>(atom).small), f(std::get<2>(atom).big);
      return;
    case 3:
      f(std::get<3>(atom).smaller), f(std::get<3>(atom).larger);
      return;
    case 4:
      f(std::get<4>(atom).time);
      return;
    default:
      forEachSugarTerm(f, std::get<5>(atom).sugar);
      return;
  }
}

template <template <class> class S, class T>
std::vector<T> atomTerms(const ProtoAtom<S, T>& atom) {
  std::vector<T> out;
  forEachAtomTerm([&](const T& t) { out.push_back(t); }, atom);
  return out;
}

// The folds that start from a term; an atom without terms (the placeholder, a predicate without
// arguments) has none to start from.
template <template <class> class S, class T>
T maximumAtomTerm(const ProtoAtom<S, T>& atom) {
  auto ts = atomTerms(atom);
  if (ts.empty()) emptyFactFold("maximum");
  return *std::max_element(ts.begin(), ts.end());
}
template <template <class> class S, class T>
T minimumAtomTerm(const ProtoAtom<S, T>& atom) {
  auto ts = atomTerms(atom);
  if (ts.empty()) emptyFactFold("minimum");
  return *std::min_element(ts.begin(), ts.end());
}
template <template <class> class S, class T, class Fn>
T foldr1AtomTerms(Fn&& fn, const ProtoAtom<S, T>& atom) {
  auto ts = atomTerms(atom);
  if (ts.empty()) emptyFactFold("foldr1");
  T acc = ts.back();
  for (std::size_t i = ts.size() - 1; i-- > 0;) acc = fn(ts[i], std::move(acc));
  return acc;
}
template <template <class> class S, class T, class Fn>
T foldl1AtomTerms(Fn&& fn, const ProtoAtom<S, T>& atom) {
  auto ts = atomTerms(atom);
  if (ts.empty()) emptyFactFold("foldl1");
  T acc = ts.front();
  for (std::size_t i = 1; i < ts.size(); ++i) acc = fn(std::move(acc), ts[i]);
  return acc;
}

// ---- conversion and substitution ----------------------------------------------------------------

// Drops whatever a sugar atom held: it becomes the placeholder atom.
template <template <class> class S, class T>
ProtoAtom<Unit2, T> toAtom(const ProtoAtom<S, T>& atom) {
  using R = ProtoAtom<Unit2, T>;
  switch (atom.index()) {
    case 0:
      return R(std::get<0>(atom));
    case 1:
      return R(std::get<1>(atom));
    case 2:
      return R(std::get<2>(atom));
    case 3:
      return R(std::get<3>(atom));
    case 4:
      return R(std::get<4>(atom));
    default:
      return placeholderAtom<T>();
  }
}

// Substitution of an atom given the substitution of one term: every term, the sugar's included,
// goes through `applyTerm`; tags and annotations stay.
template <template <class> class S, class T, class ApplyTerm>
ProtoAtom<S, T> applyAtom(ApplyTerm&& applyTerm, const ProtoAtom<S, T>& atom) {
  return mapAtomTerms<T>(applyTerm, atom);
}

}  // namespace diduro

// The term layer's classes for atoms: substitution of every term (sugar included; the empty sugar
// stays), and free variables of atoms over the empty sugar, which never look inside a sugar atom
// and report no occurrences with context.
namespace term {

template <template <class> class S, class T>
struct Apply<diduro::ProtoAtom<S, T>> {
  static diduro::ProtoAtom<S, T> apply(const LNSubst& s, const diduro::ProtoAtom<S, T>& a) {
    return diduro::applyAtom([&](const T& t) { return Apply<T>::apply(s, t); }, a);
  }
};

template <class T>
struct HasFrees<diduro::ProtoAtom<diduro::Unit2, T>> {
  using A = diduro::ProtoAtom<diduro::Unit2, T>;
  template <class Fn>
  static void foldFrees(Fn& f, const A& a) {
    if (diduro::isSyntacticSugar(a)) return;
    diduro::forEachAtomTerm([&](const T& t) { HasFrees<T>::foldFrees(f, t); }, a);
  }
  template <class Fn>
  static void foldFreesOcc(Fn&, const Occurrence&, const A&) {}
  template <class Fn>
  static A mapFrees(Fn& f, const A& a) {
    if (diduro::isSyntacticSugar(a)) return a;
    return diduro::mapAtomTermsSame([&](const T& t) { return HasFrees<T>::mapFrees(f, t); }, a);
  }
};

}  // namespace term
