// How useful solving an open goal looks, and the goal as rankings receive it: with its creation
// number and its usefulness. Declared on their own so that tactics can name them; the goal
// ranking adds the computation of the usefulness.
#pragma once

#include <cstdint>
#include <utility>

#include "Diduro/Constraint/System/Constraints.hpp"
#include "utils/Integer.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// The order of the values is the type's order and its encoding index.
enum class Usefulness : std::uint8_t { Useful, LoopBreaker, ProbablyConstructible, CurrentlyDeducible };
ORVEL_ENUM(Usefulness, Useful, LoopBreaker, ProbablyConstructible, CurrentlyDeducible)

// A goal with its creation number and its usefulness.
using AnnotatedGoal = std::pair<Goal, std::pair<utils::Integer, Usefulness>>;

}  // namespace diduro
