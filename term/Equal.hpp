// Equations (a left and a right side of one type) and matching problems.
#pragma once

#include <compare>
#include <utility>
#include <variant>
#include <vector>

namespace term {

template <class T>
struct Equal {
  T eqLHS;
  T eqRHS;

  friend bool operator==(const Equal&, const Equal&) = default;
  friend auto operator<=>(const Equal&, const Equal&) = default;
};

// A matching problem: no match, or (term, pattern) pairs whose matching is delayed until the
// theory is at hand. The empty list of delayed matches is the identity of `combine`.
struct NoMatch {
  friend bool operator==(const NoMatch&, const NoMatch&) = default;
  friend auto operator<=>(const NoMatch&, const NoMatch&) = default;
};
template <class T>
struct DelayedMatches {
  std::vector<std::pair<T, T>> pairs;
  friend bool operator==(const DelayedMatches&, const DelayedMatches&) = default;
  friend auto operator<=>(const DelayedMatches&, const DelayedMatches&) = default;
};
template <class T>
using Match = std::variant<NoMatch, DelayedMatches<T>>;

template <class T>
Match<T> emptyMatch() {
  return DelayedMatches<T>{};
}
template <class T>
Match<T> noMatch() {
  return NoMatch{};
}
// The problem of matching `term` against `pattern`.
template <class T>
Match<T> matchWith(const T& term, const T& pattern) {
  return DelayedMatches<T>{{{term, pattern}}};
}
// Both problems at once; no match on either side is no match.
template <class T>
Match<T> combine(const Match<T>& a, const Match<T>& b) {
  const auto* x = std::get_if<DelayedMatches<T>>(&a);
  const auto* y = std::get_if<DelayedMatches<T>>(&b);
  if (!x || !y) return NoMatch{};
  DelayedMatches<T> out = *x;
  out.pairs.insert(out.pairs.end(), y->pairs.begin(), y->pairs.end());
  return out;
}

}  // namespace term
