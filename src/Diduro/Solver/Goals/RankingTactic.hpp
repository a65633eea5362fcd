// A tactic written in the theory as a goal ranking: its presort orders the open goals, its prio
// blocks pull the goals they match to the front and its deprio blocks push theirs to the back.
#pragma once

#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Constraint/Usefulness.hpp"
#include "Diduro/Solver/Goals/Ranking.hpp"

namespace diduro {

// Finds the theory tactic named as `requested` (only its name is read; exact text equality, the
// first of that name wins) and ranks: the presort's goals that some prio matches, block by block
// in block order (a goal joins the first block one of whose tests accepts it, and a block with an
// ordering function is reordered by it), then the goals no block matched, then the deprio blocks
// formed the same way. A goal that a prio and a deprio both match appears in both parts. With
// `quit` set and no goal matched by any block, the ranking asks for `ApplySorry`.
//
// An empty tactic list is a FatalError "No tactic has been written in the theory file"; an
// unknown name one that lists the theory's tactic names, last first. The input and output of the
// ranking are logged on standard error once per call, after every test has run.
Ranking rankGoalsWithTactic(bool quit, const Tactic& requested, const std::vector<Tactic>& tactics,
                            const ProofContext& ctxt, const System& sys,
                            std::vector<AnnotatedGoal> goals);

}  // namespace diduro
