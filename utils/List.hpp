// List helpers whose orders are part of the output: every sort here is stable, so the survivor
// of a run of equals and the order inside a group are the same on every run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/Fatal.hpp"

namespace utils {

// Sorts by the three-way comparison `cmp` (its result is compared with 0) and keeps the first
// element, in input order, of each run of elements that compare equal.
template <class T, class Cmp>
std::vector<T> sortednubBy(Cmp cmp, std::vector<T> xs) {
  // A bool "less" would compile against `< 0` and silently keep everything in input order.
  static_assert(!std::is_same_v<std::invoke_result_t<Cmp&, const T&, const T&>, bool>,
                "sortednubBy takes a three-way comparison, not a less-than predicate");
  std::stable_sort(xs.begin(), xs.end(), [&](const T& a, const T& b) { return cmp(a, b) < 0; });
  std::vector<T> out;
  out.reserve(xs.size());
  for (auto& x : xs) {
    if (out.empty() || cmp(out.back(), x) != 0) out.push_back(std::move(x));
  }
  return out;
}

// `sortednubBy` with the element type's own order.
template <class T>
std::vector<T> sortednub(std::vector<T> xs) {
  return sortednubBy(std::compare_three_way{}, std::move(xs));
}

// Groups by `key`: the groups in ascending key order, each non-empty and in input order.
template <class T, class Key>
std::vector<std::vector<T>> groupSortOn(Key key, std::vector<T> xs) {
  using K = std::decay_t<std::invoke_result_t<Key&, const T&>>;
  std::vector<std::pair<K, std::size_t>> keyed;
  keyed.reserve(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) keyed.emplace_back(std::invoke(key, xs[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::vector<T>> groups;
  for (std::size_t j = 0; j < keyed.size(); ++j) {
    if (j == 0 || keyed[j - 1].first < keyed[j].first) groups.emplace_back();
    groups.back().push_back(std::move(xs[keyed[j].second]));
  }
  return groups;
}

// The entries of `xs` by `key`: keys ascending, each key's members in input order.
template <class T, class Key>
auto collectBy(Key key, std::vector<T> xs) {
  using K = std::decay_t<std::invoke_result_t<Key&, const T&>>;
  std::map<K, std::vector<T>> out;
  for (auto& x : xs) {
    K k = std::invoke(key, x);
    out[std::move(k)].push_back(std::move(x));
  }
  return out;
}

// The classes of the first components of `pairs` (a list of pairs or a map) that share their
// second component: classes in ascending order of that component, members in input order.
template <class Pairs>
auto eqClasses(const Pairs& pairs) {
  using P = std::decay_t<decltype(*std::begin(pairs))>;
  using A = std::decay_t<typename P::first_type>;
  using B = std::decay_t<typename P::second_type>;
  std::map<B, std::vector<A>> byClass;
  for (const auto& [a, b] : pairs) byClass[b].push_back(a);
  std::vector<std::vector<A>> out;
  out.reserve(byClass.size());
  for (auto& [b, members] : byClass) out.push_back(std::move(members));
  return out;
}

// Every split of [x1..xn] into (A, B) with x1 in A: first B empty, then B running through the
// subsets of x2..xn by increasing bit pattern, x2 being the lowest bit. Both parts keep list
// order. The empty list has no such split.
template <class T>
std::vector<std::pair<std::vector<T>, std::vector<T>>> twoPartitions(const std::vector<T>& xs) {
  std::vector<std::pair<std::vector<T>, std::vector<T>>> out;
  if (xs.empty()) return out;
  std::size_t rest = xs.size() - 1;
  if (rest >= 63) fatal("twoPartitions: too many elements");
  std::uint64_t count = std::uint64_t{1} << rest;
  out.reserve(count);
  for (std::uint64_t bits = 0; bits < count; ++bits) {
    std::pair<std::vector<T>, std::vector<T>> split;
    split.first.push_back(xs[0]);
    for (std::size_t i = 0; i < rest; ++i) {
      auto& part = (bits >> i) & 1 ? split.second : split.first;
      part.push_back(xs[i + 1]);
    }
    out.push_back(std::move(split));
  }
  return out;
}

// Runs `step` until it yields false (at least once); returns how often it yielded true.
template <class Step>
std::size_t whileTrue(Step step) {
  std::size_t n = 0;
  while (step()) ++n;
  return n;
}

// Levenshtein distance of two sequences: insertions, deletions and substitutions each cost one.
template <class Seq>
requires(!std::is_convertible_v<const Seq&, std::string_view>) std::size_t
    editDistance(const Seq& a, const Seq& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t up = row[j];
      row[j] = std::min({up + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// The distance between two UTF-8 texts, counted in characters rather than bytes.
std::size_t editDistance(std::string_view a, std::string_view b);

// A character's subscript form: the digits give "₀".."₉"; any other character stays as it is.
std::string subscriptChar(char c);

// Every character of `text` by `subscriptChar`: the number 12 written out gives "₁₂".
std::string subscriptText(std::string_view text);

// Splits at every element equal to `sep`, keeping empty pieces: n separators give n + 1 pieces,
// and the empty list gives one empty piece.
template <class T>
std::vector<std::vector<T>> splitOn(const T& sep, const std::vector<T>& xs) {
  std::vector<std::vector<T>> out(1);
  for (const auto& x : xs) {
    if (x == sep)
      out.emplace_back();
    else
      out.back().push_back(x);
  }
  return out;
}

std::vector<std::string> splitOn(char sep, std::string_view text);

}  // namespace utils
