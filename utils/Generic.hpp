// Generic traversal over a value's immediate fields: descriptions of data types and constructors,
// the fold, the maps and queries built on it, the building of a value from a constructor
// description, and the casts to a type constructor. Included only where a traversal is used: it
// pulls in Boost.Mp11 and is instantiated per type.
//
// A type T takes part by declaring, next to T (found by argument-dependent lookup):
//
//   const utils::DataTypeDesc& genericDataType(utils::Tag<T>);      // required
//   const std::variant<...>& genericSum(const T&);   // T is a sum held behind a handle
//   void genericPlainSum(utils::Tag<T>);  // declared only: each alternative is its one field
//   utils::TypeParams<A, B> genericParams(utils::Tag<T>);  // declared only: the type parameters
//   auto genericTie(const X& alt);  // std::tie of the fields of an undescribed alternative
//
// A `std::variant` is a sum of its alternatives, an enumeration a sum of its enumerators (without
// fields); any other T is a single constructor. An alternative's fields are its described members
// (utils/Reflect.hpp) in declaration order, or its genericTie; an alternative with neither is
// itself its constructor's one field (a sum of plain values). A field is one child whatever its
// own structure: a list, set or optional value is handed on whole. Alternatives are built by
// aggregate initialisation from the fields, which evaluates the field steps left to right.
//
// Effects: computations that may fail are `std::optional` results of the caller's step, as
// elsewhere in the library; any other effect (state, a fresh-name supply) lives in the step's
// captures and happens in child order.
#pragma once

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "utils/Fatal.hpp"
#include "utils/Reflect.hpp"

namespace utils {

struct DataTypeDesc;

enum class Fixity : std::uint8_t { Prefix, Infix };

// How a constructor is represented: only algebraic ones have an index that selects a constructor.
enum class ConstrRep : std::uint8_t { AlgRep, IntRep, FloatRep, CharRep };

struct ConstrDesc {
  int index;  // from 1, in declaration order
  std::string_view name;
  std::vector<std::string_view> fieldNames;  // empty for a constructor without field names
  Fixity fixity = Fixity::Prefix;
  const DataTypeDesc* dataType = nullptr;
};

struct DataTypeDesc {
  std::string_view name;
  std::vector<ConstrDesc> constrs;
};

// A description that lives as long as the program, its constructors numbered from 1 and linked to
// it. Meant for function-local statics.
const DataTypeDesc& internDataType(
    std::string_view name,
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> constrs);

template <class... Ps>
struct TypeParams {
  static constexpr std::size_t size = sizeof...(Ps);
};

template <class T>
concept HasGeneric = requires {
  genericDataType(Tag<T>{});
};

namespace generic_detail {

template <class T>
struct IsVariant : std::false_type {};
template <class... As>
struct IsVariant<std::variant<As...>> : std::true_type {};

// The sum a value holds its constructor in: the value itself when it is a variant, whatever
// genericSum gives when it has one, and no sum (a single constructor) otherwise.
template <class T>
const auto& sumOf(const T& x) {
  if constexpr (requires { genericSum(x); })
    return genericSum(x);
  else
    return x;
}
template <class T>
using SumOf = std::remove_cvref_t<decltype(sumOf(std::declval<const T&>()))>;
template <class T>
inline constexpr bool kIsSum = IsVariant<SumOf<T>>::value;
// A sum whose alternatives are plain values, each its constructor's one field.
template <class T>
inline constexpr bool kPlainSum = requires {
  genericPlainSum(Tag<T>{});
};

// T from one alternative of its sum.
template <class T, class X>
T fromAlt(X&& x) {
  if constexpr (std::is_constructible_v<T, X&&>)
    return T(std::forward<X>(x));
  else
    return T{SumOf<T>(std::forward<X>(x))};
}

template <class X>
using Members = boost::describe::describe_members<X, boost::describe::mod_public>;
template <class X>
inline constexpr bool kDescribed = boost::describe::has_describe_members<X>::value;

template <class X>
concept Tied = requires(const X& x) {
  genericTie(x);
};

template <class X, class F>
void forEachField(X& alt, F& f) {
  if constexpr (kDescribed<std::remove_const_t<X>>) {
    boost::mp11::mp_for_each<Members<std::remove_const_t<X>>>(
        [&](auto d) { f(alt.*decltype(d)::pointer); });
  } else if constexpr (!Tied<std::remove_const_t<X>>) {
    f(alt);
  } else {
    std::apply([&](auto&... fs) { (f(fs), ...); }, genericTie(alt));
  }
}

// The alternative with every field replaced by f(field), the steps run in field order.
template <class X, class F>
X rebuildAlt(const X& alt, F& f) {
  if constexpr (kDescribed<X>) {
    return [&]<template <class...> class L, class... Ds>(L<Ds...>) {
      return X{f(alt.*Ds::pointer)...};
    }(Members<X>{});
  } else if constexpr (!Tied<X>) {
    return X(f(alt));
  } else {
    return std::apply([&](const auto&... fs) { return X{f(fs)...}; }, genericTie(alt));
  }
}

template <class X, class D>
using MemberType = std::remove_cvref_t<decltype(std::declval<X&>().*D::pointer)>;

// The alternative built from k's fields, asked for in field order.
template <class X, class K>
X buildAlt(K& k) {
  if constexpr (kDescribed<X>) {
    return [&]<template <class...> class L, class... Ds>(L<Ds...>) {
      return X{k(Tag<MemberType<X, Ds>>{})...};
    }(Members<X>{});
  } else if constexpr (!Tied<X>) {
    return X(k(Tag<X>{}));
  } else {
    using Fields = decltype(genericTie(std::declval<X&>()));
    return [&]<class... Fs>(Tag<std::tuple<Fs...>>) {
      return X{k(Tag<std::remove_cvref_t<Fs>>{})...};
    }(Tag<Fields>{});
  }
}

template <class T, class F>
void forEachChild(const T& x, F&& f) {
  const auto& s = sumOf(x);
  if constexpr (std::is_enum_v<T>)
    (void)s;
  else if constexpr (kPlainSum<T>)
    std::visit([&](const auto& alt) { f(alt); }, s);
  else if constexpr (kIsSum<T>)
    std::visit([&](const auto& alt) { forEachField(alt, f); }, s);
  else
    forEachField(s, f);
}

// The value with the same constructor and every child replaced by f(child).
template <class T, class F>
T rebuild(const T& x, F&& f) {
  if constexpr (std::is_enum_v<T>)
    return x;
  else if constexpr (kPlainSum<T>)
    return std::visit([&](const auto& alt) -> T { return fromAlt<T>(f(alt)); }, sumOf(x));
  else if constexpr (kIsSum<T>)
    return std::visit([&](const auto& alt) -> T { return fromAlt<T>(rebuildAlt(alt, f)); },
                      sumOf(x));
  else
    return rebuildAlt(x, f);
}

template <class T>
std::size_t childCount(const T& x) {
  std::size_t n = 0;
  forEachChild(x, [&](const auto&) { ++n; });
  return n;
}

[[noreturn]] void gunfoldNonAlgebraic(std::string_view dataType);
[[noreturn]] void gmapQiMissing(int i, std::string_view constr);

}  // namespace generic_detail

// ---- descriptions ------------------------------------------------------------------------------

// The description of the type; the value is not looked at.
template <HasGeneric T>
const DataTypeDesc& dataTypeOf(const T&) {
  return genericDataType(Tag<T>{});
}

template <HasGeneric T>
const ConstrDesc& toConstr(const T& x) {
  const auto& d = genericDataType(Tag<T>{});
  if constexpr (std::is_enum_v<T>)
    return d.constrs[static_cast<std::size_t>(x)];
  else if constexpr (generic_detail::kIsSum<T>)
    return d.constrs[generic_detail::sumOf(x).index()];
  else
    return d.constrs[0];
}

// ---- the fold and the queries ------------------------------------------------------------------

// k(... k(k(z(constructor), child 1), child 2) ..., child n).
template <HasGeneric T, class K, class Z>
auto gfoldl(K&& k, Z&& z, const T& x) {
  auto r = z(toConstr(x));
  generic_detail::forEachChild(x, [&](const auto& c) { r = k(std::move(r), c); });
  return r;
}

template <class R, HasGeneric T, class Q>
std::vector<R> gmapQ(Q&& q, const T& x) {
  std::vector<R> out;
  generic_detail::forEachChild(x, [&](const auto& c) { out.push_back(q(c)); });
  return out;
}

// op(... op(op(r, q(child 1)), q(child 2)) ..., q(child n)).
template <HasGeneric T, class R, class Op, class Q>
R gmapQl(Op&& op, R r, Q&& q, const T& x) {
  generic_detail::forEachChild(x, [&](const auto& c) { r = op(std::move(r), q(c)); });
  return r;
}

// op(q(child 1), op(q(child 2), ... op(q(child n), r) ...)); the queries run in child order.
template <HasGeneric T, class R, class Op, class Q>
R gmapQr(Op&& op, R r, Q&& q, const T& x) {
  std::vector<R> qs = gmapQ<R>(q, x);
  for (auto it = qs.rbegin(); it != qs.rend(); ++it) r = op(std::move(*it), std::move(r));
  return r;
}

// q(child i), children counted from 0; an index that names no child is a FatalError.
template <class R, HasGeneric T, class Q>
R gmapQi(int i, Q&& q, const T& x) {
  std::optional<R> r;
  int k = 0;
  generic_detail::forEachChild(x, [&](const auto& c) {
    if (k++ == i) r.emplace(q(c));
  });
  if (!r) generic_detail::gmapQiMissing(i, toConstr(x).name);
  return std::move(*r);
}

// ---- the maps ----------------------------------------------------------------------------------

// The same constructor with every child replaced by f(child).
template <HasGeneric T, class F>
T gmapT(F&& f, const T& x) {
  return generic_detail::rebuild(x, f);
}

// f applied to the children in order, the value rebuilt from the results; nothing at the first
// child for which f gives nothing (f is not applied to the children after it).
template <HasGeneric T, class F>
std::optional<T> gmapM(F&& f, const T& x) {
  bool failed = false;
  T out = generic_detail::rebuild(x, [&](const auto& c) {
    using C = std::remove_cvref_t<decltype(c)>;
    if (failed) return C(c);
    std::optional<C> r = f(c);
    if (!r) {
      failed = true;
      return C(c);
    }
    return std::move(*r);
  });
  if (failed) return std::nullopt;
  return out;
}

namespace generic_detail {
// The children f replaces (after the first one only, when firstOnly), the others kept; nothing
// when f replaced none.
template <class T, class F>
std::optional<T> replaceChildren(F& f, const T& x, bool firstOnly) {
  bool changed = false;
  T out = rebuild(x, [&](const auto& c) {
    using C = std::remove_cvref_t<decltype(c)>;
    if (changed && firstOnly) return C(c);
    std::optional<C> r = f(c);
    if (!r) return C(c);
    changed = true;
    return std::move(*r);
  });
  if (!changed) return std::nullopt;
  return out;
}
}  // namespace generic_detail

// Each child replaced by f(child) where f gives one, kept where it gives nothing; nothing when no
// child was replaced.
template <HasGeneric T, class F>
std::optional<T> gmapMp(F&& f, const T& x) {
  return generic_detail::replaceChildren(f, x, false);
}

// As gmapMp, but only the first child that f replaces is replaced: f is not tried after it.
template <HasGeneric T, class F>
std::optional<T> gmapMo(F&& f, const T& x) {
  return generic_detail::replaceChildren(f, x, true);
}

// ---- building ----------------------------------------------------------------------------------

// The constructor the description selects, its fields asked from k (k(Tag<Field>) gives a field)
// in field order. In a sum of n constructors the indices 1 to n - 1 select their constructor and
// every other index the last one; a single constructor ignores the description. A sum cannot be
// built from a constructor that is not algebraic (FatalError).
template <HasGeneric T, class K>
T gunfold(K&& k, const ConstrDesc& c, ConstrRep rep = ConstrRep::AlgRep) {
  using namespace generic_detail;
  if constexpr (std::is_enum_v<T>) {
    const int n = static_cast<int>(genericDataType(Tag<T>{}).constrs.size());
    if (rep != ConstrRep::AlgRep) gunfoldNonAlgebraic(genericDataType(Tag<T>{}).name);
    return static_cast<T>(c.index >= 1 && c.index <= n - 1 ? c.index - 1 : n - 1);
  } else if constexpr (kIsSum<T>) {
    using S = SumOf<T>;
    constexpr int n = static_cast<int>(std::variant_size_v<S>);
    if (rep != ConstrRep::AlgRep) gunfoldNonAlgebraic(genericDataType(Tag<T>{}).name);
    const std::size_t sel = c.index >= 1 && c.index <= n - 1 ? c.index - 1 : n - 1;
    return boost::mp11::mp_with_index<n>(sel, [&](auto i) -> T {
      using X = std::variant_alternative_t<decltype(i)::value, S>;
      if constexpr (kPlainSum<T>)
        return fromAlt<T>(k(Tag<X>{}));
      else
        return fromAlt<T>(buildAlt<X>(k));
    });
  } else {
    (void)c;
    (void)rep;
    return buildAlt<T>(k);
  }
}

// ---- casts to a type constructor ---------------------------------------------------------------

// op(Tag<T>) when T is the one-parameter type constructor TC applied to T's parameter, else none.
template <template <class> class TC, HasGeneric T, class Op>
std::optional<std::invoke_result_t<Op&, Tag<T>>> dataCast1(Op&& op, const T&) {
  if constexpr (requires { genericParams(Tag<T>{}); }) {
    using Ps = decltype(genericParams(Tag<T>{}));
    if constexpr (Ps::size == 1) {
      if constexpr ([]<class P>(TypeParams<P>) { return std::is_same_v<TC<P>, T>; }(Ps{}))
        return op(Tag<T>{});
    }
  }
  return std::nullopt;
}

// The same for a two-parameter type constructor.
template <template <class, class> class TC, HasGeneric T, class Op>
std::optional<std::invoke_result_t<Op&, Tag<T>>> dataCast2(Op&& op, const T&) {
  if constexpr (requires { genericParams(Tag<T>{}); }) {
    using Ps = decltype(genericParams(Tag<T>{}));
    if constexpr (Ps::size == 2) {
      if constexpr ([]<class P, class Q>(TypeParams<P, Q>) {
                      return std::is_same_v<TC<P, Q>, T>;
                    }(Ps{}))
        return op(Tag<T>{});
    }
  }
  return std::nullopt;
}

}  // namespace utils
