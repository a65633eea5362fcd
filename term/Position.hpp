// Positions in terms (lists of argument indices counted from 0) and the subterm operations over
// them. Every listing is in pre-order: a term before its arguments, arguments left to right.
#pragma once

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <optional>
#include <vector>

#include "term/LTerm.hpp"
#include "utils/Fatal.hpp"

namespace term {

using Position = std::vector<std::int64_t>;

namespace detail {

// Pre-order walks that keep the position of the current node: `visit(t, at)` says whether to
// descend into t's arguments. An explicit stack, so no term is too deep.
template <class T, class Visit>
void walkPositions(const T& root, Visit&& visit) {
  struct Frame {
    const T* t;
    std::size_t next;
  };
  Position at;
  boost::container::small_vector<Frame, 32> frames;
  if (visit(root, at) && root.isApp()) frames.push_back({&root, 0});
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next == f.t->arity()) {
      frames.pop_back();
      if (!at.empty()) at.pop_back();
      continue;
    }
    const std::size_t i = f.next++;
    const T& c = f.t->args()[i];
    at.push_back(static_cast<std::int64_t>(i));
    if (visit(c, at) && c.isApp()) {
      frames.push_back({&c, 0});
    } else {
      at.pop_back();
    }
  }
}

}  // namespace detail

// All positions of a term, the root `[]` first.
template <class T>
std::vector<Position> positions(const T& t) {
  std::vector<Position> out;
  detail::walkPositions(t, [&](const T&, const Position& at) {
    out.push_back(at);
    return true;
  });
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

// The positions at which `e` occurs in `t`.
template <class T>
std::vector<Position> findPos(const T& e, const T& t) {
  std::vector<Position> out;
  detail::walkPositions(t, [&](const T& x, const Position& at) {
    if (x == e) out.push_back(at);
    return x.size() > e.size();
  });
  return out;
}

// Whether `e` is `t` or one of its subterms; a term shared within itself is searched once per
// node.
template <class T>
bool occursIn(const T& e, const T& t) {
  detail::NodeWalk<typename T::Literal> walk;
  return walk.run(t, [&](const T& x) {
    if (x == e) return detail::Step::Stop;
    return x.size() > e.size() ? detail::Step::Descend : detail::Step::Skip;
  });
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
  using L = typename T::Literal;
  // Every occurrence is offered, in pre-order: `f` may answer differently for equal subterms.
  return detail::rebuildTerm<L>(
      t, detail::Memo::None,
      [&](const T& x) -> detail::Rebuild<L, L> {
        if (std::optional<T> r = f(x)) return {std::move(r)};
        if (x.isLit()) return {x};
        return {};
      },
      [](const T&, const T&) {});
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

// Every occurrence of a protected subterm, in pre-order.
template <class T>
std::vector<T> allProtSubterms(const T& t) {
  std::vector<T> out;
  detail::forEachNode(t, [&](const T& x) {
    if (isProtSubterm(x)) out.push_back(x);
  });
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
