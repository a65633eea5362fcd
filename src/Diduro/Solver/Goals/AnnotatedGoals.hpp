// Which goals of a system are still open, in goal order, and how useful solving each looks. The
// goal map keeps every goal ever given, solved or pointless ones included; each kind of goal has
// its own open test (solved flags, the equation store's splits, the positive subterm constraints,
// the shape of intruder-knowledge facts). Every proof step lists open goals, so the listing is
// lazy: the tests run in goal order only as far as the caller reads, the values several tests
// share are computed at most once per listing and only when a test needs them, and a goal's
// usefulness is computed only when it is read.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Constraint/Usefulness.hpp"

namespace diduro {

// The goals whose solved flag is false, with their status, in goal order. No other test.
std::vector<std::pair<Goal, GoalStatus>> plainOpenGoals(const System& s);

// The open goals in goal order, each with its creation number and its usefulness, which is
// computed on first read. A chain goal whose conclusion is not a KD fact is fatal
// ("openChainGoals: impossible fact: ..."), when its test runs.
std::vector<AnnotatedGoal> openGoals(const System& s);

// Visits the open goals in goal order until `visit` returns false; the tests of later goals do
// not run then.
void visitOpenGoals(const System& s, const std::function<bool(AnnotatedGoal)>& visit);

// Visits the open goals in goal order, as the system's goal map holds them and with their status,
// until `visit` returns false: the listing without usefulness, for a caller that picks a goal by
// its kind and copies only the one it picks. A loop breaker is a goal whose status says so.
void visitOpenGoalEntries(const System& s,
                          const std::function<bool(const Goal&, const GoalStatus&)>& visit);

// Whether some goal is open: the tests run up to the first open goal only.
// `visitOpenGoalEntries` over the entries of the given goals only, in the order given; a goal
// without an entry in the system is skipped.
void visitOpenGoalEntriesOf(const System& s, const std::vector<const Goal*>& goals,
                            const std::function<bool(const Goal&, const GoalStatus&)>& visit);
bool hasOpenGoal(const System& s);

}  // namespace diduro
