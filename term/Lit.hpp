// Literals: the leaves of terms, a constant (`Con`) or a variable (`Var`), in this order.
#pragma once

#include <compare>
#include <cstdint>
#include <utility>
#include <variant>

#include "term/Hash.hpp"
#include "term/LVar.hpp"

namespace term {

template <class K, class V>
class Lit {
 public:
  using Const = K;
  using Var = V;

  static Lit con(K c) { return Lit(std::in_place_index<0>, std::move(c)); }
  static Lit var(V v) { return Lit(std::in_place_index<1>, std::move(v)); }

  bool isCon() const { return v_.index() == 0; }
  bool isVar() const { return v_.index() == 1; }
  const K& getCon() const { return std::get<0>(v_); }
  const V& getVar() const { return std::get<1>(v_); }
  const K* conIf() const { return std::get_if<0>(&v_); }
  const V* varIf() const { return std::get_if<1>(&v_); }
  std::size_t index() const { return v_.index(); }

  friend bool operator==(const Lit&, const Lit&) = default;
  friend auto operator<=>(const Lit& a, const Lit& b) { return a.v_ <=> b.v_; }

 private:
  template <std::size_t I, class T>
  Lit(std::in_place_index_t<I> i, T&& x) : v_(i, std::forward<T>(x)) {}
  std::variant<K, V> v_;
};

// What the term layer asks of a literal type: a content hash, whether it is a variable, and the
// index it contributes to a term's largest variable index.
template <class V>
std::uint64_t varLitHash(const V& v) {
  return hashMix(2, hashValue(v));
}
template <class K, class V>
std::uint64_t hashValue(const Lit<K, V>& l) {
  return l.isCon() ? hashMix(1, hashValue(l.getCon())) : varLitHash(l.getVar());
}

template <class K, class V>
bool litIsVar(const Lit<K, V>& l) {
  return l.isVar();
}

template <class K, class V>
const utils::Integer* litVarIndex(const Lit<K, V>& l) {
  return l.isVar() ? varIndexOf(l.getVar()) : nullptr;
}

}  // namespace term
