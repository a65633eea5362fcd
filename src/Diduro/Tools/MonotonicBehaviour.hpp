// How one component of a term position of an injective fact evolves when a rule copies an
// instance, and the set of injective fact instances that closing records in the rule cache.
//
// Kept apart from the analysis that computes it (InjectiveFacts.hpp) so that the proof context
// and the solver can hold these values without pulling in rule analysis.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Model/FactType.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// The order of the values is the type's order and its encoding index.
enum class MonotonicBehaviour : std::uint8_t {
  Constant,            // "=": the copy keeps the value
  Increasing,          // "≤": keeps it or makes it strictly grow
  Decreasing,          // "≥": keeps it or makes it strictly shrink
  StrictlyIncreasing,  // "<": the old value lies inside the new one
  StrictlyDecreasing,  // ">": the new value lies inside the old one
  Unstable,            // ".": none of these holds for every copy
  Unspecified,         // "?": no rule copies the fact
};
ORVEL_ENUM(MonotonicBehaviour, Constant, Increasing, Decreasing, StrictlyIncreasing,
           StrictlyDecreasing, Unstable, Unspecified)

// The one symbol of the value, whatever the precedence.
inline const char* monotonicSymbol(MonotonicBehaviour b) {
  switch (b) {
    case MonotonicBehaviour::Constant:
      return "=";
    case MonotonicBehaviour::Increasing:
      return "≤";
    case MonotonicBehaviour::Decreasing:
      return "≥";
    case MonotonicBehaviour::StrictlyIncreasing:
      return "<";
    case MonotonicBehaviour::StrictlyDecreasing:
      return ">";
    case MonotonicBehaviour::Unstable:
      return ".";
    case MonotonicBehaviour::Unspecified:
      return "?";
  }
  return "?";
}

inline void showsPrec(std::string& out, int, MonotonicBehaviour b) {
  out += monotonicSymbol(b);
}

// Per tag: one inner list per term position after the first (the identifier), one behaviour per
// pair component of that position. Ordered by tag, then by the lists.
using InjectiveFactInstances =
    std::set<std::pair<FactTag, std::vector<std::vector<MonotonicBehaviour>>>>;

}  // namespace diduro
