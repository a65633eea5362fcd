// Whether the open trivial fact goals of a system are independent: no two share a variable, and
// nothing outside what depends on a goal uses its variables. A diff proof may stop on such a
// system and mirror it.
#pragma once

#include <utility>

#include "Diduro/Constraint/System.hpp"

namespace diduro {

// No two open trivial fact goals share a variable, and each passes `checkIndependence`, in goal
// order.
bool allOpenFactGoalsAreIndependent(const System& s);

// False when the ordering relation has a cycle. Otherwise the nodes that do not depend on the goal
// (a premise goal: its own node and what it feeds; an action goal: the nodes of the premises
// carrying its fact right after it, and what they feed) may use none of the fact's variables in a
// premise or a conclusion. A fact that is not trivial is fatal.
bool checkIndependence(const System& s, const std::pair<TrivialGoalPlace, LNFact>& goal);

}  // namespace diduro
