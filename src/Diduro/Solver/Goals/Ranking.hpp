// Choosing the order in which a proof step tries the open goals: the ranking a heuristic uses at
// a proof depth, the dispatcher from a goal ranking to its ordering, and the explanation printed
// beside each ranked goal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Constraint/Usefulness.hpp"
#include "Diduro/Solver/Goals/ProofMethod.hpp"

namespace diduro {

// The ranked goals, best first, and what the ranking asks besides (only oracle and tactic
// rankings ever ask for anything).
struct Ranking {
  std::vector<AnnotatedGoal> ranked;
  std::optional<ProofInstruction> instruction;
};

// Orders `goals`, the open goals of `sys`, by the ranking. `tactics` are the theory's tactics,
// read only by the tactic ranking. The oracle rankings run their program on every call: a caller
// that reads one ranking twice keeps the value.
Ranking rankGoals(const ProofContext& ctxt, const GoalRanking& ranking,
                  const std::vector<Tactic>& tactics, const System& sys,
                  std::vector<AnnotatedGoal> goals);

// The ranking for a proof depth, taking the heuristic's rankings round robin from depth 0. An
// empty heuristic is fatal whatever the depth ("useHeuristic: empty list of rankings"), then a
// negative depth ("useHeuristic: negative proof depth " and the depth).
GoalRanking useHeuristic(const Heuristic& h, std::int64_t depth);
Heuristic roundRobinHeuristic(std::vector<GoalRanking> rankings);

// The text beside a ranked goal: "nr. " and its creation number, " (from rule R)" when it is an
// action or premise goal of a node that has a rule instance, and the usefulness unless `Useful`
// (" (loop breaker)", " (probably constructible)", " (currently deducible)").
std::string goalExplanation(const System& sys, const AnnotatedGoal& g);

}  // namespace diduro
