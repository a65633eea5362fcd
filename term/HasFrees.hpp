// Free variables of values: folding over them (with or without their occurrence context) and
// mapping them. Every value type of the library specialises `HasFrees`; this file gives the
// instances for variables, terms, substitutions, equations and the standard containers.
// Variables are visited in term order, every occurrence, left to right.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "term/Equal.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"
#include "utils/Collections.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Integer.hpp"

namespace term {

// Labels of an occurrence, innermost first.
using Occurrence = std::vector<std::string>;

template <class T, class Enable = void>
struct HasFrees;

// f: void(const LVar&)
template <class T, class F>
void foldFrees(F&& f, const T& x) {
  HasFrees<T>::foldFrees(f, x);
}
// f: void(const Occurrence&, const LVar&)
template <class T, class F>
void foldFreesOcc(F&& f, const Occurrence& ctx, const T& x) {
  HasFrees<T>::foldFreesOcc(f, ctx, x);
}
// f: LVar(const LVar&); called in visiting order, equal images for equal variables (a large
// term's repeated shared subterms are mapped once).
template <class T, class F>
T mapFrees(F&& f, const T& x) {
  return HasFrees<T>::mapFrees(f, x);
}

inline Occurrence pushLabel(const Occurrence& ctx, const char* label) {
  Occurrence out;
  out.reserve(ctx.size() + 1);
  out.emplace_back(label);
  out.insert(out.end(), ctx.begin(), ctx.end());
  return out;
}

// Values without variables.
template <class T>
struct NoFrees {
  template <class F>
  static void foldFrees(F&, const T&) {}
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const T&) {}
  template <class F>
  static T mapFrees(F&, const T& x) {
    return x;
  }
};
template <class T>
struct HasFrees<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> : NoFrees<T> {};
template <>
struct HasFrees<std::string> : NoFrees<std::string> {};
template <>
struct HasFrees<Name> : NoFrees<Name> {};
template <>
struct HasFrees<utils::Integer> : NoFrees<utils::Integer> {};

template <>
struct HasFrees<LVar> {
  template <class F>
  static void foldFrees(F& f, const LVar& v) {
    f(v);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const LVar& v) {
    f(ctx, v);
  }
  template <class F>
  static LVar mapFrees(F& f, const LVar& v) {
    return f(v);
  }
};

template <>
struct HasFrees<BVar<LVar>> {
  template <class F>
  static void foldFrees(F& f, const BVar<LVar>& v) {
    if (const auto* fr = std::get_if<Free<LVar>>(&v)) f(fr->var);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const BVar<LVar>& v) {
    if (const auto* fr = std::get_if<Free<LVar>>(&v)) f(ctx, fr->var);
  }
  template <class F>
  static BVar<LVar> mapFrees(F& f, const BVar<LVar>& v) {
    if (const auto* fr = std::get_if<Free<LVar>>(&v)) return Free<LVar>{f(fr->var)};
    return v;
  }
};

// Terms whose variable type has free variables (LVar, or BVar of LVar).
template <class K, class V>
struct HasFrees<Term<Lit<K, V>>> {
  using T = Term<Lit<K, V>>;
  template <class F>
  static void foldFrees(F& f, const T& t) {
    detail::forEachLit(
        t, [](const T& x) { return !x.hasVars(); },
        [&](const Lit<K, V>& l) {
          if (const V* v = l.varIf()) HasFrees<V>::foldFrees(f, *v);
        });
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const T& t) {
    auto plain = [&](const LVar& v) { f(ctx, v); };
    foldFrees(plain, t);
  }
  template <class F>
  static T mapFrees(F& f, const T& t) {
    if (!t.hasVars()) return t;
    return bindLits<Lit<K, V>>(t, [&](const Lit<K, V>& l) {
      if (const V* v = l.varIf()) return T::lit(Lit<K, V>::var(HasFrees<V>::mapFrees(f, *v)));
      return T::lit(l);
    });
  }
};

template <class X>
struct HasFrees<std::vector<X>> {
  template <class F>
  static void foldFrees(F& f, const std::vector<X>& xs) {
    for (const auto& x : xs) HasFrees<X>::foldFrees(f, x);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const std::vector<X>& xs) {
    for (const auto& x : xs) HasFrees<X>::foldFreesOcc(f, ctx, x);
  }
  template <class F>
  static std::vector<X> mapFrees(F& f, const std::vector<X>& xs) {
    std::vector<X> out;
    out.reserve(xs.size());
    for (const auto& x : xs) out.push_back(HasFrees<X>::mapFrees(f, x));
    return out;
  }
};

template <class X>
struct HasFrees<std::optional<X>> {
  template <class F>
  static void foldFrees(F& f, const std::optional<X>& x) {
    if (x) HasFrees<X>::foldFrees(f, *x);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const std::optional<X>& x) {
    if (x) HasFrees<X>::foldFreesOcc(f, ctx, *x);
  }
  template <class F>
  static std::optional<X> mapFrees(F& f, const std::optional<X>& x) {
    if (!x) return std::nullopt;
    return HasFrees<X>::mapFrees(f, *x);
  }
};

// Pairs: first, then second, each with its label.
template <class A, class B>
struct HasFrees<std::pair<A, B>> {
  template <class F>
  static void foldFrees(F& f, const std::pair<A, B>& p) {
    HasFrees<A>::foldFrees(f, p.first);
    HasFrees<B>::foldFrees(f, p.second);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const std::pair<A, B>& p) {
    HasFrees<A>::foldFreesOcc(f, pushLabel(ctx, "fst"), p.first);
    HasFrees<B>::foldFreesOcc(f, pushLabel(ctx, "snd"), p.second);
  }
  template <class F>
  static std::pair<A, B> mapFrees(F& f, const std::pair<A, B>& p) {
    A a = HasFrees<A>::mapFrees(f, p.first);
    B b = HasFrees<B>::mapFrees(f, p.second);
    return {std::move(a), std::move(b)};
  }
};

template <class A, class B, class C3>
struct HasFrees<std::tuple<A, B, C3>> {
  using Tup = std::tuple<A, B, C3>;
  template <class F>
  static void foldFrees(F& f, const Tup& t) {
    HasFrees<A>::foldFrees(f, std::get<0>(t));
    HasFrees<B>::foldFrees(f, std::get<1>(t));
    HasFrees<C3>::foldFrees(f, std::get<2>(t));
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const Tup& t) {
    HasFrees<A>::foldFreesOcc(f, pushLabel(ctx, "fst"), std::get<0>(t));
    HasFrees<B>::foldFreesOcc(f, pushLabel(ctx, "snd"), std::get<1>(t));
    HasFrees<C3>::foldFreesOcc(f, pushLabel(ctx, "thd"), std::get<2>(t));
  }
  template <class F>
  static Tup mapFrees(F& f, const Tup& t) {
    A a = HasFrees<A>::mapFrees(f, std::get<0>(t));
    B b = HasFrees<B>::mapFrees(f, std::get<1>(t));
    C3 c = HasFrees<C3>::mapFrees(f, std::get<2>(t));
    return {std::move(a), std::move(b), std::move(c)};
  }
};

// Sets: elements ascending; mapping rebuilds the set, equal images collapsing into the image of
// the later element.
template <class X, class Cmp>
struct HasFrees<std::set<X, Cmp>> {
  using S = std::set<X, Cmp>;
  template <class F>
  static void foldFrees(F& f, const S& xs) {
    for (const auto& x : xs) HasFrees<X>::foldFrees(f, x);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const S& xs) {
    for (const auto& x : xs) HasFrees<X>::foldFreesOcc(f, ctx, x);
  }
  template <class F>
  static S mapFrees(F& f, const S& xs) {
    S out;
    for (const auto& x : xs) utils::setInsert(out, HasFrees<X>::mapFrees(f, x));
    return out;
  }
};

// Maps: each entry, key then value, in ascending key order; mapping rebuilds the map, a later
// entry replacing an earlier one whose key maps to the same key.
template <class Key, class X, class Cmp>
struct HasFrees<std::map<Key, X, Cmp>> {
  using M = std::map<Key, X, Cmp>;
  template <class F>
  static void foldFrees(F& f, const M& m) {
    for (const auto& [k, x] : m) {
      HasFrees<Key>::foldFrees(f, k);
      HasFrees<X>::foldFrees(f, x);
    }
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const M& m) {
    for (const auto& [k, x] : m) {
      HasFrees<Key>::foldFreesOcc(f, ctx, k);
      HasFrees<X>::foldFreesOcc(f, ctx, x);
    }
  }
  template <class F>
  static M mapFrees(F& f, const M& m) {
    M out;
    for (const auto& [k, x] : m) {
      Key k2 = HasFrees<Key>::mapFrees(f, k);
      X x2 = HasFrees<X>::mapFrees(f, x);
      out.insert_or_assign(std::move(k2), std::move(x2));
    }
    return out;
  }
};

// Free substitutions: bindings in ascending order of their variables.
template <class K>
struct HasFrees<Subst<K, LVar>> {
  using S = Subst<K, LVar>;
  template <class F>
  static void foldFrees(F& f, const S& s) {
    for (const auto& [v, t] : s.sMap) {
      HasFrees<LVar>::foldFrees(f, v);
      HasFrees<LTerm<K>>::foldFrees(f, t);
    }
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const S& s) {
    for (const auto& [v, t] : s.sMap) {
      HasFrees<LVar>::foldFreesOcc(f, ctx, v);
      HasFrees<LTerm<K>>::foldFreesOcc(f, ctx, t);
    }
  }
  // Mapping may reorder the variables: the bindings are sorted once, and of two that map to the
  // same variable the later one is kept.
  template <class F>
  static S mapFrees(F& f, const S& s) {
    std::vector<std::pair<LVar, LTerm<K>>> items;
    items.reserve(s.sMap.size());
    for (const auto& [v, t] : s.sMap)
      items.emplace_back(HasFrees<LVar>::mapFrees(f, v), HasFrees<LTerm<K>>::mapFrees(f, t));
    return S{VarMap<LVar, LTerm<K>>::lastWins(std::move(items))};
  }
};

// Fresh substitutions: only the domain is free; the range variables are bound inside.
template <class K>
struct HasFrees<SubstVFresh<K, LVar>> {
  using S = SubstVFresh<K, LVar>;
  template <class F>
  static void foldFrees(F& f, const S& s) {
    for (const auto& [v, _] : s.svMap) f(v);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const S& s) {
    for (const auto& [v, _] : s.svMap) f(ctx, v);
  }
  template <class F>
  static S mapFrees(F& f, const S& s) {
    std::vector<std::pair<LVar, LTerm<K>>> items;
    items.reserve(s.svMap.size());
    for (const auto& [v, t] : s.svMap) items.emplace_back(f(v), t);
    return S{VarMap<LVar, LTerm<K>>::lastWins(std::move(items))};
  }
};

template <class X>
struct HasFrees<Equal<X>> {
  template <class F>
  static void foldFrees(F& f, const Equal<X>& e) {
    HasFrees<X>::foldFrees(f, e.eqLHS);
    HasFrees<X>::foldFrees(f, e.eqRHS);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const Equal<X>& e) {
    HasFrees<X>::foldFreesOcc(f, ctx, e.eqLHS);
    HasFrees<X>::foldFreesOcc(f, ctx, e.eqRHS);
  }
  template <class F>
  static Equal<X> mapFrees(F& f, const Equal<X>& e) {
    X l = HasFrees<X>::mapFrees(f, e.eqLHS);
    X r = HasFrees<X>::mapFrees(f, e.eqRHS);
    return {std::move(l), std::move(r)};
  }
};

template <class X>
struct HasFrees<utils::Disj<X>> {
  template <class F>
  static void foldFrees(F& f, const utils::Disj<X>& d) {
    HasFrees<std::vector<X>>::foldFrees(f, d.getDisj);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const utils::Disj<X>& d) {
    HasFrees<std::vector<X>>::foldFreesOcc(f, ctx, d.getDisj);
  }
  template <class F>
  static utils::Disj<X> mapFrees(F& f, const utils::Disj<X>& d) {
    return {HasFrees<std::vector<X>>::mapFrees(f, d.getDisj)};
  }
};

template <class X>
struct HasFrees<utils::Conj<X>> {
  template <class F>
  static void foldFrees(F& f, const utils::Conj<X>& d) {
    HasFrees<std::vector<X>>::foldFrees(f, d.getConj);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const utils::Conj<X>& d) {
    HasFrees<std::vector<X>>::foldFreesOcc(f, ctx, d.getConj);
  }
  template <class F>
  static utils::Conj<X> mapFrees(F& f, const utils::Conj<X>& d) {
    return {HasFrees<std::vector<X>>::mapFrees(f, d.getConj)};
  }
};

// ---- Derived queries ---------------------------------------------------------------------------

// The free variables once each, ascending.
template <class T>
std::set<LVar> frees(const T& x) {
  std::set<LVar> out;
  foldFrees([&](const LVar& v) { out.insert(v); }, x);
  return out;
}

// Every free variable with the set of its occurrence contexts, ascending by variable.
template <class T>
std::map<LVar, std::set<Occurrence>> varOccurences(const T& x) {
  std::map<LVar, std::set<Occurrence>> out;
  foldFreesOcc([&](const Occurrence& ctx, const LVar& v) { out[v].insert(ctx); }, Occurrence{}, x);
  return out;
}

// The starting value of a counter supply for a computation that has nothing to avoid.
inline utils::Integer avoid_n() {
  return 0;
}

// The first index above every variable index in the value (`avoid_n` without variables).
template <class T>
utils::Integer avoid(const T& x) {
  if constexpr (std::is_same_v<T, LNTerm>) {
    // The cached largest index answers unless some index is negative or beyond int64.
    if (!x.hasVars()) return avoid_n();
    if (auto m = x.maxVarIndexSmall(); m && !x.hasBigIndex()) return utils::Integer(*m) + 1;
  }
  std::optional<utils::Integer> best;
  foldFrees(
      [&](const LVar& v) {
        if (!best || *best < v.idx) best = v.idx;
      },
      x);
  return best ? *best + 1 : avoid_n();
}

// The smallest and the largest variable index of a value, if it has a variable.
template <class T>
std::optional<std::pair<utils::Integer, utils::Integer>> boundsVarIdx(const T& x) {
  std::optional<std::pair<utils::Integer, utils::Integer>> out;
  foldFrees(
      [&](const LVar& v) {
        if (!out) {
          out = std::pair{v.idx, v.idx};
        } else {
          if (v.idx < out->first) out->first = v.idx;
          if (out->second < v.idx) out->second = v.idx;
        }
      },
      x);
  return out;
}

}  // namespace term
