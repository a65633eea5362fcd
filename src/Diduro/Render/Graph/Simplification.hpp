// Simplifications of a constraint system made only for display: dropping ordering atoms that
// other orderings imply, and contracting the intruder and fresh-value plumbing. Only the copy
// drawn as a graph is simplified; the solver never sees these systems.
#pragma once

#include <cstdint>

#include "Diduro/Constraint/System.hpp"

namespace diduro::graph {

// The system with the ordering atoms that a path of two or more steps (atoms, edges, unsolved
// chains) implies removed; with `all` false, atoms of reason `Formula` or `Adversary` are kept
// anyway. A cycle in that relation returns the system untouched.
System transitiveReduction(const System& s, bool all);

// Level 2: `transitiveReduction` sparing formula and adversary atoms; level 3: the full
// reduction; any other level: the system unchanged.
System simplifySystem(std::int64_t level, const System& s);

// Drops the ordering atoms that edges and unsolved chains imply, then in one pass over the
// system's node variables in ascending order contracts rule nodes that only pass a message on
// (receive, send, coerce, fresh, and action-free rules with at most one premise and one
// conclusion) and nodes that only stand for intruder knowledge of simple terms. Never fails.
System compressSystem(const System& s);

}  // namespace diduro::graph
