// The built-in goal orderings that look only at the shape of each goal: smart, smart-diff and
// injective, and the two orderings for theories translated from processes. Each returns the goals
// it was given, each exactly once, reordered by stable stages; the only annotation it may change
// is the usefulness of premise goals.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Constraint/Usefulness.hpp"

namespace diduro {

using AnnotatedGoalTest = std::function<bool(const AnnotatedGoal&)>;

// The goals that pass the first test, in their order, then of the rest those that pass the
// second, and so on; the goals that pass none come last, in their order. A goal is tested only
// until it passes one test; with no tests the list is unchanged.
std::vector<AnnotatedGoal> orderByTests(std::span<const AnnotatedGoalTest> tests,
                                        std::vector<AnnotatedGoal> goals);

// `allowLoopBreakers` makes every premise goal `Useful` before the usefulness sort; without it a
// loop-breaking premise waits behind every goal of rank 0.
std::vector<AnnotatedGoal> rankGoalsSmart(const ProofContext& ctxt, bool allowLoopBreakers,
                                          const System& sys, std::vector<AnnotatedGoal> goals);
// The smart order with split goals first and trivial knowledge goals (pairwise distinct message
// variables) last.
std::vector<AnnotatedGoal> rankGoalsSmartDiff(const ProofContext& ctxt, const System& sys,
                                              std::vector<AnnotatedGoal> goals);
std::vector<AnnotatedGoal> rankGoalsInjective(const ProofContext& ctxt, bool allowLoopBreakers,
                                              const System& sys, std::vector<AnnotatedGoal> goals);

// Orders for rules translated from processes: they know the translation's fact names ("Insert",
// "Unlock", "state_" ...) and its "F_" / "L_" naming of values to solve first or last. Every
// premise goal comes back `Useful`.
std::vector<AnnotatedGoal> rankGoalsForProcesses(const ProofContext& ctxt, const System& sys,
                                                 std::vector<AnnotatedGoal> goals);
std::vector<AnnotatedGoal> rankGoalsForPkcs11Processes(const ProofContext& ctxt, const System& sys,
                                                       std::vector<AnnotatedGoal> goals);

}  // namespace diduro
