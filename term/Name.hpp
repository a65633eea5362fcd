// Names (constants of the term algebra): a tag saying which kind of name, and its identifier.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "term/Hash.hpp"
#include "term/LSort.hpp"
#include "utils/Reflect.hpp"

namespace term {

// Declaration order is the order of names. FrozenName is internal: a constant that stands for a
// variable so that unification cannot bind it; its identifier encodes the variable.
enum class NameTag : std::uint8_t { FreshName, PubName, NodeName, NatName, FrozenName };
using enum NameTag;
ORVEL_ENUM(NameTag, FreshName, PubName, NodeName, NatName, FrozenName)

struct Name {
  NameTag tag;
  std::string ident;

  friend bool operator==(const Name&, const Name&) = default;
  friend std::strong_ordering operator<=>(const Name&, const Name&) = default;
};

inline std::uint64_t hashValue(const Name& n) {
  return hashMix(static_cast<std::uint64_t>(n.tag) + 1, hashBytes(n.ident));
}

// The sort of a name by its kind; a frozen constant carries the sort of the variable it froze.
LSort sortOfName(const Name& n);

}  // namespace term
