// Variables: a name hint, a sort and an arbitrary-precision index; and formula variables, which
// are either de Bruijn indices or free variables.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "term/Hash.hpp"
#include "term/LSort.hpp"
#include "utils/Integer.hpp"

namespace term {

struct LVar {
  std::string name;
  LSort sort = LSortMsg;
  utils::Integer idx;

  LVar() = default;
  LVar(std::string n, LSort s, utils::Integer i) : name(std::move(n)), sort(s), idx(std::move(i)) {}
  // Copies the name once, where the constructor above copies it into its parameter and then
  // moves it: variables are unpacked from leaves on every answer built.
  LVar(std::in_place_t, const std::string& n, LSort s, std::int64_t i) : name(n), sort(s), idx(i) {}

  friend bool operator==(const LVar& a, const LVar& b) {
    return a.idx == b.idx && a.sort == b.sort && a.name == b.name;
  }
  // Index first: it is the cheapest field and nearly always decides.
  friend std::strong_ordering operator<=>(const LVar& a, const LVar& b) {
    if (auto c = a.idx <=> b.idx; c != 0) return c;
    if (auto c = a.sort <=> b.sort; c != 0) return c;
    return a.name <=> b.name;
  }
};

inline std::uint64_t hashValue(const LVar& v) {
  return hashMix(hashMix(hashBytes(v.name), static_cast<std::uint64_t>(v.sort)), v.idx.hash());
}

inline LSort lvarSort(const LVar& v) {
  return v.sort;
}

// The index a variable type contributes to the cached largest index of a term; variable types
// without indices give none.
template <class V>
const utils::Integer* varIndexOf(const V&) {
  return nullptr;
}
inline const utils::Integer* varIndexOf(const LVar& v) {
  return &v.idx;
}

// A de Bruijn index counted from the innermost binder.
struct Bound {
  utils::Integer index;
  friend bool operator==(const Bound&, const Bound&) = default;
  friend std::strong_ordering operator<=>(const Bound&, const Bound&) = default;
};

template <class V>
struct Free {
  V var;
  friend bool operator==(const Free&, const Free&) = default;
  friend std::strong_ordering operator<=>(const Free& a, const Free& b) { return a.var <=> b.var; }
};

// Bound before Free, as declared.
template <class V>
using BVar = std::variant<Bound, Free<V>>;

template <class V>
std::uint64_t hashValue(const BVar<V>& b) {
  if (const auto* bd = std::get_if<Bound>(&b)) return hashMix(11, bd->index.hash());
  return hashMix(12, hashValue(std::get<Free<V>>(b).var));
}

template <class V>
const utils::Integer* varIndexOf(const BVar<V>& b) {
  if (const auto* f = std::get_if<Free<V>>(&b)) return varIndexOf(f->var);
  return nullptr;
}

}  // namespace term
