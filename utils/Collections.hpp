// Ordered sets and maps are plain std::set and std::map; these functions give them the semantics
// the library relies on where elements that compare equal can still differ (an ordering atom's
// reason, say): an insertion replaces the equal element, binary operations keep the elements of
// their first operand, and mapping collapses equal images into the image of the later element.
#pragma once

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

namespace utils {

// Inserts `x`; an element equal to it is replaced by it.
template <class T, class C, class A, class U>
void setInsert(std::set<T, C, A>& s, U&& x) {
  auto node = s.extract(x);
  if (node) {
    node.value() = std::forward<U>(x);
    s.insert(std::move(node));
  } else {
    s.insert(std::forward<U>(x));
  }
}

// A set of the elements of `xs`; of equal elements the last one stays.
template <class Range, class T = std::decay_t<decltype(*std::begin(std::declval<Range&>()))>>
std::set<T> setFromList(Range&& xs) {
  std::set<T> s;
  for (auto&& x : xs) setInsert(s, x);
  return s;
}

// All elements of `a`, and those of `b` that have no equal in `a`.
template <class T, class C, class A>
std::set<T, C, A> setUnion(std::set<T, C, A> a, const std::set<T, C, A>& b) {
  auto hint = a.begin();
  for (const auto& x : b) hint = std::next(a.insert(hint, x));  // insert never replaces
  return a;
}

// The union of all sets in order: earlier sets win over later ones.
template <class Range>
auto setUnions(const Range& sets) {
  std::decay_t<decltype(*std::begin(sets))> out;
  for (const auto& s : sets) out = setUnion(std::move(out), s);
  return out;
}

// The elements of `a` that have an equal in `b`.
template <class T, class C, class A>
std::set<T, C, A> setIntersection(const std::set<T, C, A>& a, const std::set<T, C, A>& b) {
  std::set<T, C, A> out(a.key_comp());
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()),
                        a.key_comp());
  return out;
}

// The elements of `a` that have no equal in `b`.
template <class T, class C, class A>
std::set<T, C, A> setDifference(const std::set<T, C, A>& a, const std::set<T, C, A>& b) {
  std::set<T, C, A> out(a.key_comp());
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()),
                      a.key_comp());
  return out;
}

// The images of the elements taken in ascending order; equal images collapse into the image of
// the later element.
template <class F, class T, class C, class A>
auto setMap(F f, const std::set<T, C, A>& s) {
  std::set<std::decay_t<std::invoke_result_t<F&, const T&>>> out;
  for (const auto& x : s) setInsert(out, std::invoke(f, x));
  return out;
}

// The elements that satisfy `p`.
template <class P, class T, class C, class A>
std::set<T, C, A> setFilter(P p, const std::set<T, C, A>& s) {
  std::set<T, C, A> out(s.key_comp());
  for (const auto& x : s)
    if (std::invoke(p, x)) out.insert(out.end(), x);
  return out;
}

// Inserts the entry; an entry with an equal key is replaced, key and value.
template <class K, class V, class C, class A, class KK, class VV>
void mapInsert(std::map<K, V, C, A>& m, KK&& k, VV&& v) {
  auto node = m.extract(k);
  if (node) {
    node.key() = std::forward<KK>(k);
    node.mapped() = std::forward<VV>(v);
    m.insert(std::move(node));
  } else {
    m.emplace(std::forward<KK>(k), std::forward<VV>(v));
  }
}

// A map of the entries of `xs` (pairs); of entries with equal keys the last one stays.
template <class Range, class P = std::decay_t<decltype(*std::begin(std::declval<Range&>()))>>
std::map<std::decay_t<typename P::first_type>, typename P::second_type> mapFromList(Range&& xs) {
  std::map<std::decay_t<typename P::first_type>, typename P::second_type> m;
  for (auto&& [k, v] : xs) mapInsert(m, k, v);
  return m;
}

// All entries of `a`, and those of `b` whose key has no equal in `a`.
template <class K, class V, class C, class A>
std::map<K, V, C, A> mapUnion(std::map<K, V, C, A> a, const std::map<K, V, C, A>& b) {
  auto hint = a.begin();
  for (const auto& e : b) hint = std::next(a.insert(hint, e));
  return a;
}

// The entries of `a` whose key has an equal in `b`.
template <class K, class V, class C, class A, class W, class A2>
std::map<K, V, C, A> mapIntersection(const std::map<K, V, C, A>& a,
                                     const std::map<K, W, C, A2>& b) {
  std::map<K, V, C, A> out(a.key_comp());
  for (const auto& e : a)
    if (b.contains(e.first)) out.insert(out.end(), e);
  return out;
}

// The entries of `a` whose key has no equal in `b`.
template <class K, class V, class C, class A, class W, class A2>
std::map<K, V, C, A> mapDifference(const std::map<K, V, C, A>& a, const std::map<K, W, C, A2>& b) {
  std::map<K, V, C, A> out(a.key_comp());
  for (const auto& e : a)
    if (!b.contains(e.first)) out.insert(out.end(), e);
  return out;
}

// The value at `k`, if any.
template <class K, class V, class C, class A, class KK>
std::optional<V> mapLookup(const std::map<K, V, C, A>& m, const KK& k) {
  auto it = m.find(k);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

// The value at `k`, or `dflt` when there is none.
template <class K, class V, class C, class A, class KK>
V mapFindWithDefault(const V& dflt, const KK& k, const std::map<K, V, C, A>& m) {
  auto it = m.find(k);
  return it == m.end() ? dflt : it->second;
}

// The keys mapped by `f`, taken in ascending order; of keys with equal images the entry of the
// later key stays.
template <class F, class K, class V, class C, class A>
auto mapMapKeys(F f, const std::map<K, V, C, A>& m) {
  std::map<std::decay_t<std::invoke_result_t<F&, const K&>>, V> out;
  for (const auto& [k, v] : m) mapInsert(out, std::invoke(f, k), v);
  return out;
}

// The values mapped by `f`, keys unchanged.
template <class F, class K, class V, class C, class A>
auto mapMap(F f, const std::map<K, V, C, A>& m) {
  std::map<K, std::decay_t<std::invoke_result_t<F&, const V&>>, C> out(m.key_comp());
  for (const auto& [k, v] : m) out.emplace_hint(out.end(), k, std::invoke(f, v));
  return out;
}

// The keys in ascending order, as a set.
template <class K, class V, class C, class A>
std::set<K, C> mapKeysSet(const std::map<K, V, C, A>& m) {
  std::set<K, C> out(m.key_comp());
  for (const auto& e : m) out.insert(out.end(), e.first);
  return out;
}

}  // namespace utils
