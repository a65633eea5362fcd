// Sorts of variables and names. The declaration order is the order of sorts everywhere (variable
// order, encodings), so the enumerators must never be reordered.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "utils/Reflect.hpp"

namespace term {

enum class LSort : std::uint8_t { LSortPub, LSortFresh, LSortMsg, LSortNode, LSortNat };
using enum LSort;
ORVEL_ENUM(LSort, LSortPub, LSortFresh, LSortMsg, LSortNode, LSortNat)

inline constexpr int kSortCount = 5;

// The constructor name, as in debug texts ("LSortMsg").
std::string_view sortName(LSort s);

// The word of the suffix notation `x:pub`.
std::string_view sortSuffix(LSort s);

// The prefix that marks a variable or name of the sort in the concrete syntax ('\0' for messages).
char sortPrefix(LSort s);

// The subsort order: equal sorts are equal, the node sort is comparable only with itself, the
// message sort lies above every other sort, all other pairs are incomparable.
std::optional<std::strong_ordering> sortCompare(LSort a, LSort b);

// Whether a value of sort `sub` may stand where sort `super` is expected.
inline bool sortGeq(LSort super, LSort sub) {
  return super == sub || (super == LSortMsg && sub != LSortNode);
}

}  // namespace term
