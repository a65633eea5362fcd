// Positions in terms (lists of argument indices counted from 0) and the subterm operations over
// them. Every listing is in pre-order: a term before its arguments, arguments left to right.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "term/LTerm.hpp"
#include "utils/Fatal.hpp"

namespace term {

using Position = std::vector<std::int64_t>;

template <class T>
void positionsInto(const T& t, Position& at, std::vector<Position>& out) {
  out.push_back(at);
  if (!t.isApp()) return;
  for (std::size_t i = 0; i < t.arity(); ++i) {
    at.push_back(static_cast<std::int64_t>(i));
    positionsInto(t.args()[i], at, out);
    at.pop_back();
  }
}

// All positions of a term, the root `[]` first.
template <class T>
std::vector<Position> positions(const T& t) {
  std::vector<Position> out;
  Position at;
  positionsInto(t, at, out);
  return out;
}

template <class T>
std::optional<T> atPosMay(const T& t, const Position& p) {
  T cur = t;
  for (auto i : p) {
    if (!cur.isApp() || i < 0 || static_cast<std::size_t>(i) >= cur.arity()) return std::nullopt;
    T next = cur.args()[static_cast<std::size_t>(i)];
    cur = next;
  }
  return cur;
}

template <class T>
T atPos(const T& t, const Position& p) {
  if (auto r = atPosMay(t, p)) return *r;
  utils::fatal("atPos: invalid position given");
}

template <class T>
void findPosInto(const T& e, const T& t, Position& at, std::vector<Position>& out) {
  if (t == e) out.push_back(at);
  if (!t.isApp() || t.size() <= e.size()) return;
  for (std::size_t i = 0; i < t.arity(); ++i) {
    at.push_back(static_cast<std::int64_t>(i));
    findPosInto(e, t.args()[i], at, out);
    at.pop_back();
  }
}

// The positions at which `e` occurs in `t`.
template <class T>
std::vector<Position> findPos(const T& e, const T& t) {
  std::vector<Position> out;
  Position at;
  findPosInto(e, t, at, out);
  return out;
}

template <class T>
bool occursIn(const T& e, const T& t) {
  if (t == e) return true;
  if (!t.isApp() || t.size() <= e.size()) return false;
  for (const auto& a : t.args())
    if (occursIn(e, a)) return true;
  return false;
}

template <class T>
bool isProperSubterm(const T& a, const T& b) {
  return a != b && occursIn(a, b);
}

// Top-down: the first subterm the function offers a replacement for is replaced and not
// descended into; the whole term is offered too. AC and C applications are rebuilt in normal
// form.
template <class T, class F>
T replaceSubterm(F&& f, const T& t) {
  if (std::optional<T> r = f(t)) return *r;
  if (!t.isApp()) return t;
  return rebuildArgs(t, [&](const T& a) { return replaceSubterm(f, a); });
}

// A protected subterm: its top symbol is a free symbol other than pairing, its projections,
// inverse and diff.
template <class T>
bool isProtSubterm(const T& t) {
  if (!t.isApp() || !isNoEq(t.sym())) return false;
  auto r = t.symRec();
  return r != detail::pairRec() && r != detail::invRec() && r != detail::fstRec() &&
         r != detail::sndRec() && r != detail::diffRec();
}

template <class T>
void allProtSubtermsInto(const T& t, std::vector<T>& out) {
  if (isProtSubterm(t)) out.push_back(t);
  if (t.isApp())
    for (const auto& a : t.args()) allProtSubtermsInto(a, out);
}

template <class T>
std::vector<T> allProtSubterms(const T& t) {
  std::vector<T> out;
  allProtSubtermsInto(t, out);
  return out;
}

// The deepest protected subterm on the path to `p`, `p` itself included.
template <class T>
std::optional<T> deepestProtSubterm(const T& t, const Position& p) {
  std::optional<T> best;
  T cur = t;
  if (isProtSubterm(cur)) best = cur;
  for (auto i : p) {
    if (!cur.isApp() || i < 0 || static_cast<std::size_t>(i) >= cur.arity()) return std::nullopt;
    T next = cur.args()[static_cast<std::size_t>(i)];
    cur = next;
    if (isProtSubterm(cur)) best = cur;
  }
  return best;
}

}  // namespace term
