// Record accessors: get, set and modify one part of an immutable value, returning an updated copy
// that shares the rest. Accessors compose, so a list element inside a record field is one
// accessor (`compose(field(&Rule::_rPrems), nthL<Fact>(i))`).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "utils/Fatal.hpp"

namespace utils {

// The field `member` of a record `R`.
template <class R, class F>
struct FieldAccessor {
  using Whole = R;
  using Part = F;
  F R::*member;

  const F& get(const R& r) const { return r.*member; }
  R set(R r, F value) const {
    r.*member = std::move(value);
    return r;
  }
  template <class Fn>
  R modify(R r, Fn&& fn) const {
    r.*member = std::invoke(std::forward<Fn>(fn), std::move(r.*member));
    return r;
  }
};

template <class R, class F>
constexpr FieldAccessor<R, F> field(F R::*member) {
  return FieldAccessor<R, F>{member};
}

// The element at `index` of a list. Callers pass indices inside the list; any other index is an
// internal error.
template <class T>
struct ListElementAccessor {
  using Whole = std::vector<T>;
  using Part = T;
  std::size_t index;

  const T& get(const std::vector<T>& xs) const {
    check(xs);
    return xs[index];
  }
  std::vector<T> set(std::vector<T> xs, T value) const {
    check(xs);
    xs[index] = std::move(value);
    return xs;
  }
  template <class Fn>
  std::vector<T> modify(std::vector<T> xs, Fn&& fn) const {
    check(xs);
    xs[index] = std::invoke(std::forward<Fn>(fn), std::move(xs[index]));
    return xs;
  }

 private:
  void check(const std::vector<T>& xs) const {
    if (index >= xs.size())
      fatal("nthL: index " + std::to_string(index) + " outside a list of " +
            std::to_string(xs.size()) + " elements");
  }
};

template <class T>
constexpr ListElementAccessor<T> nthL(std::size_t index) {
  return ListElementAccessor<T>{index};
}

// `inner` applied to the part that `outer` gives.
template <class Outer, class Inner>
struct ComposedAccessor {
  using Whole = typename Outer::Whole;
  using Part = typename Inner::Part;
  Outer outer;
  Inner inner;

  const Part& get(const Whole& w) const { return inner.get(outer.get(w)); }
  Whole set(Whole w, Part value) const {
    return outer.modify(std::move(w), [&](typename Outer::Part mid) {
      return inner.set(std::move(mid), std::move(value));
    });
  }
  template <class Fn>
  Whole modify(Whole w, Fn&& fn) const {
    return outer.modify(std::move(w), [&](typename Outer::Part mid) {
      return inner.modify(std::move(mid), std::forward<Fn>(fn));
    });
  }
};

template <class Outer, class Inner>
constexpr ComposedAccessor<Outer, Inner> compose(Outer outer, Inner inner) {
  return ComposedAccessor<Outer, Inner>{outer, inner};
}

}  // namespace utils
