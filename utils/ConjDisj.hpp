// Conjunctions and disjunctions as their own types: a list of parts in a fixed order, compared,
// encoded and traversed exactly as that list. The empty conjunction is true, the empty
// disjunction false.
#pragma once

#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/Reflect.hpp"

namespace utils {

// Debug text "Conj {getConj = [a,b]}" / "Disj {getDisj = [a,b]}"; encoding: the list's.
template <class T>
struct Conj {
  std::vector<T> getConj;

  auto begin() const { return getConj.begin(); }
  auto end() const { return getConj.end(); }
  std::size_t size() const noexcept { return getConj.size(); }
  bool empty() const noexcept { return getConj.empty(); }

  // Applies f to the parts from first to last (effects of f happen in that order).
  template <class F>
  auto map(F&& f) const -> Conj<std::remove_cvref_t<std::invoke_result_t<F&, const T&>>> {
    Conj<std::remove_cvref_t<std::invoke_result_t<F&, const T&>>> out;
    out.getConj.reserve(getConj.size());
    for (const T& x : getConj) out.getConj.push_back(f(x));
    return out;
  }

  friend bool operator==(const Conj&, const Conj&) = default;
  friend auto operator<=>(const Conj&, const Conj&) = default;
  ORVEL_RECORD_IN_CLASS(Conj, getConj)
};

template <class T>
struct Disj {
  std::vector<T> getDisj;

  auto begin() const { return getDisj.begin(); }
  auto end() const { return getDisj.end(); }
  std::size_t size() const noexcept { return getDisj.size(); }
  bool empty() const noexcept { return getDisj.empty(); }

  // Applies f to the parts from first to last (effects of f happen in that order).
  template <class F>
  auto map(F&& f) const -> Disj<std::remove_cvref_t<std::invoke_result_t<F&, const T&>>> {
    Disj<std::remove_cvref_t<std::invoke_result_t<F&, const T&>>> out;
    out.getDisj.reserve(getDisj.size());
    for (const T& x : getDisj) out.getDisj.push_back(f(x));
    return out;
  }

  friend bool operator==(const Disj&, const Disj&) = default;
  friend auto operator<=>(const Disj&, const Disj&) = default;
  ORVEL_RECORD_IN_CLASS(Disj, getDisj)
};

}  // namespace utils
