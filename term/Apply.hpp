// Applying a free substitution to values. Every value type of the library specialises `Apply`;
// this file gives the instances for variables, terms, equations and the standard containers.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "term/Codec.hpp"
#include "term/Equal.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"
#include "utils/Collections.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Fatal.hpp"

namespace term {

// Carries a substitution through a value by choosing an instance from the value's static type. The
// free function deduces that type and forwards to its instance; container instances call the
// instances of their elements until a variable, a term or a type without variables is reached.
// Inputs are taken by const reference and a result is returned by value, so the caller's value
// stays as it was. The primary template is only declared, so a type without an instance fails to
// compile.
template <class T, class Enable = void>
struct Apply;

template <class T>
T apply(const LNSubst& s, const T& x) {
  return Apply<T>::apply(s, x);
}

// Base for types that hold no variables: the substitution is ignored and a copy comes back.
template <class T>
struct ApplyNothing {
  static T apply(const LNSubst&, const T& x) { return x; }
};
// The second template parameter exists for this test: one partial specialisation covers the
// arithmetic and enumeration types.
template <class T>
struct Apply<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> : ApplyNothing<T> {
};
template <>
struct Apply<std::string> : ApplyNothing<std::string> {};
template <>
struct Apply<Name> : ApplyNothing<Name> {};

// A variable's image must be a variable: substitutions applied to variables (node ids) only
// ever rename them.
template <>
struct Apply<LVar> {
  static LVar apply(const LNSubst& s, const LVar& v) {
    auto it = s.sMap.find(v);
    // A variable outside the domain maps to itself. Under {x <~ y}, z stays z and x becomes y,
    // while {x <~ 'c'} ends in the fatal call below.
    if (it == s.sMap.end()) return v;
    if (auto w = getVar(it->second)) return *w;
    utils::fatal("apply (LVar): variable '" + utils::show(v) + "' substituted with term '" +
                 utils::show(it->second) + "'");
  }
};

template <>
struct Apply<LNTerm> {
  static LNTerm apply(const LNSubst& s, const LNTerm& t) { return applyVTerm(s, t); }
};

// Formula terms: only free variables are substituted.
template <>
struct Apply<BLTerm> {
  static BLTerm apply(const LNSubst& s, const BLTerm& t) {
    if (s.sMap.empty() || !t.hasVars()) return t;
    using BL = Lit<Name, BVar<LVar>>;
    return detail::rebuildTerm<BL>(
        t, detail::Memo::Shared,
        [&](const BLTerm& x) -> detail::Rebuild<BL, BL> {
          // A subterm without variables is kept whole, so the walk does not enter it.
          if (!x.hasVars()) return {x};
          // An empty result gives no replacement for the application, which leaves it to be
          // rebuilt from its arguments.
          if (x.isApp()) return {};
          // The two checks above leave only a literal that is a variable, so getVar is valid here.
          const auto l = x.getLit();
          if (const auto* f = std::get_if<Free<LVar>>(&l.getVar())) {
            auto it = s.sMap.find(f->var);
            if (it != s.sMap.end()) return {freeTerm(it->second)};
          }
          // Bound variables, and free ones outside the domain, stay as they are.
          return {x};
        },
        [](const BLTerm&, const BLTerm&) {});
  }
};

template <>
struct Apply<BVar<LVar>> {
  static BVar<LVar> apply(const LNSubst& s, const BVar<LVar>& b) {
    // Goes through the variable instance, so the image must again be a variable; inside a formula
    // term, a free variable may become a whole term.
    if (const auto* f = std::get_if<Free<LVar>>(&b))
      return Free<LVar>{Apply<LVar>::apply(s, f->var)};
    return b;
  }
};

template <class X>
struct Apply<std::vector<X>> {
  static std::vector<X> apply(const LNSubst& s, const std::vector<X>& xs) {
    std::vector<X> out;
    out.reserve(xs.size());
    // Order and length are kept, and elements whose images coincide are not merged.
    for (const auto& x : xs) out.push_back(Apply<X>::apply(s, x));
    return out;
  }
};
template <class X>
struct Apply<std::optional<X>> {
  static std::optional<X> apply(const LNSubst& s, const std::optional<X>& x) {
    if (!x) return std::nullopt;
    return Apply<X>::apply(s, *x);
  }
};
template <class A, class B>
struct Apply<std::pair<A, B>> {
  static std::pair<A, B> apply(const LNSubst& s, const std::pair<A, B>& p) {
    return {Apply<A>::apply(s, p.first), Apply<B>::apply(s, p.second)};
  }
};
template <class A, class B, class C3>
struct Apply<std::tuple<A, B, C3>> {
  static std::tuple<A, B, C3> apply(const LNSubst& s, const std::tuple<A, B, C3>& t) {
    return {Apply<A>::apply(s, std::get<0>(t)), Apply<B>::apply(s, std::get<1>(t)),
            Apply<C3>::apply(s, std::get<2>(t))};
  }
};
// Sets are rebuilt from the images in ascending order; equal images collapse into the image of
// the later element.
template <class X, class Cmp>
struct Apply<std::set<X, Cmp>> {
  static std::set<X, Cmp> apply(const LNSubst& s, const std::set<X, Cmp>& xs) {
    std::set<X, Cmp> out;
    // Images may sort differently from their elements, so each one is placed by comparison. The
    // set {x, y} under {x <~ y} ends as {y}.
    for (const auto& x : xs) utils::setInsert(out, Apply<X>::apply(s, x));
    return out;
  }
};
template <class Key, class X, class Cmp>
struct Apply<std::map<Key, X, Cmp>> {
  static std::map<Key, X, Cmp> apply(const LNSubst& s, const std::map<Key, X, Cmp>& m) {
    std::map<Key, X, Cmp> out;
    // Keys are substituted too and may collide. If x sorts before y, {x: 1, y: 2} under {x <~ y}
    // becomes {y: 2}, as the later entry overwrites.
    for (const auto& [k, x] : m)
      out.insert_or_assign(Apply<Key>::apply(s, k), Apply<X>::apply(s, x));
    return out;
  }
};
template <class X>
struct Apply<Equal<X>> {
  static Equal<X> apply(const LNSubst& s, const Equal<X>& e) {
    return {Apply<X>::apply(s, e.eqLHS), Apply<X>::apply(s, e.eqRHS)};
  }
};
template <class X>
struct Apply<utils::Disj<X>> {
  // Works through the vector instance, so disjuncts that become equal all remain and an empty
  // disjunction stays empty.
  static utils::Disj<X> apply(const LNSubst& s, const utils::Disj<X>& d) {
    return {Apply<std::vector<X>>::apply(s, d.getDisj)};
  }
};
template <class X>
struct Apply<utils::Conj<X>> {
  static utils::Conj<X> apply(const LNSubst& s, const utils::Conj<X>& d) {
    return {Apply<std::vector<X>>::apply(s, d.getConj)};
  }
};

}  // namespace term
