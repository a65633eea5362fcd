// The number of one disjunction of an equation store. Numbers are issued counting up from 0; -1
// belongs only to the one disjunction of the contradictory conjunction and is never issued.
#pragma once

#include <compare>

#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "utils/Binary.hpp"
#include "utils/Integer.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// Debug text "SplitId {unSplitId = 3}"; encoded as the bare integer.
struct SplitId {
  utils::Integer unSplitId;

  friend bool operator==(const SplitId&, const SplitId&) = default;
  friend std::strong_ordering operator<=>(const SplitId&, const SplitId&) = default;
};
ORVEL_RECORD(SplitId, unSplitId)

inline const utils::Integer& unSplitId(const SplitId& s) {
  return s.unSplitId;
}
// Enumeration: the number one above and one below.
inline SplitId succ(const SplitId& s) {
  return SplitId{s.unSplitId + 1};
}
inline SplitId pred(const SplitId& s) {
  return SplitId{s.unSplitId - 1};
}

}  // namespace diduro

namespace term {

// A split number holds no variables and no substitution reaches it.
template <>
struct HasFrees<diduro::SplitId> : NoFrees<diduro::SplitId> {};
template <>
struct Apply<diduro::SplitId> : ApplyNothing<diduro::SplitId> {};

}  // namespace term
