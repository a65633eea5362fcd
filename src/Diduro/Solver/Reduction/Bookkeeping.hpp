// Goals entering and leaving a system's goal map, and ordering atoms. Every step here yields
// exactly one case and draws nothing; each is a thin step over a pure function on `System`,
// which callers outside a reduction may use directly.
#pragma once

#include <string>
#include <string_view>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// ---- pure forms ----------------------------------------------------------------------------

// The goal numbered with the counter, merged with a present entry by `combineGoalStatus`; the
// counter advances in both cases, so numbers can have gaps.
System insertGoalEntryIn(System s, const Goal& g, GoalStatus st);
// Marks the goal solved or deletes it, by its kind. An absent goal writes the "inexistent
// constraint" line whatever `verbose` says; a present one writes the trace only when verbose.
System markGoalAsSolvedIn(System s, bool verbose, std::string_view reason, const Goal& g);
// Deletes every split goal whose split number the equation store no longer holds.
System removeSolvedSplitGoalsIn(System s);
// Replaces an atom of the same (smaller, larger) pair, and with it the reason.
System insertLessIn(System s, const LessAtom& a);

// The verbose trace of a solved goal, without its line break.
utils::Doc solvedGoalTrace(const utils::Integer& nr, std::string_view reason, const Goal& g);

// ---- steps ---------------------------------------------------------------------------------

inline auto insertGoalEntry(Goal g, GoalStatus st) {
  return modifySystem([g = std::move(g), st = std::move(st)](System s) {
    return insertGoalEntryIn(std::move(s), g, st);
  });
}
inline auto insertGoal(Goal g, bool loopBreaker) {
  return insertGoalEntry(std::move(g), GoalStatus{false, utils::Integer(0), loopBreaker});
}
inline auto insertChain(NodeConc c, NodePrem p) {
  return insertGoal(ChainG{std::move(c), std::move(p)}, false);
}
inline auto markGoalAsSolved(std::string reason, Goal g) {
  return withState(
      [reason = std::move(reason), g = std::move(g)](const ProofContext& pc, RedState& st) {
        st.sys = markGoalAsSolvedIn(std::move(st.sys), pc._pcVerbose, reason, g);
        return Unit{};
      });
}
inline auto removeSolvedSplitGoals() {
  return modifySystem([](System s) { return removeSolvedSplitGoalsIn(std::move(s)); });
}
inline auto insertLess(LessAtom a) {
  return modifySystem([a = std::move(a)](System s) { return insertLessIn(std::move(s), a); });
}

}  // namespace diduro
