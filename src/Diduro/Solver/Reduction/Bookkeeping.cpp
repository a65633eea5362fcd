/*
 * Pure updates of a system's goal map, formula sets and ordering atoms. Each function takes the
 * system by value and returns the changed one, so callers move their system in and assign the
 * result back.
 */
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"

#include <utility>
#include <vector>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "utils/Show.hpp"
#include "utils/Warn.hpp"

namespace diduro {

System insertGoalEntryIn(System s, const Goal& g, GoalStatus st) {
  // The number in the passed status is overwritten, so callers can give 0. With the counter at 7,
  // a new goal gets 7 and the counter becomes 8, even if the goal was present and its statuses are
  // merged.
  st._gsNr = s._sNextGoalNr;
  if (const GoalStatus* old = s._sGoals.lookup(g)) st = combineGoalStatus(st, *old);
  s._sGoals.insert_or_assign(g, st);
  s._sNextGoalNr = s._sNextGoalNr + 1;
  return s;
}

utils::Doc solvedGoalTrace(const utils::Integer& nr, std::string_view reason, const Goal& g) {
  std::string head = "solved goal nr. " + nr.toString() + " (";
  head += reason;
  head += "):";
  return utils::nest(2, utils::fsep({utils::text(head), utils::nest(2, prettyGoal(g))}));
}

namespace {

System markSolved(System s, bool verbose, std::string_view reason, const Goal& g) {
  const GoalStatus* st = s._sGoals.lookup(g);
  if (!st) {
    utils::debugOutput("markGoalAsSolved: inexistent constraint " + utils::show(g));
    return s;
  }
  if (verbose) utils::debugOutput(utils::render(solvedGoalTrace(st->_gsNr, reason, g)));
  // A copy, since `st` points into the map that is written next; number and loop-breaker flag
  // survive.
  GoalStatus solved = *st;
  solved._gsSolved = true;
  s._sGoals.insert_or_assign(g, solved);
  return s;
}

}  // namespace

System markGoalAsSolvedIn(System s, bool verbose, std::string_view reason, const Goal& g) {
  // Chain goals, and KD premise goals below, are deleted instead of marked, and they return before
  // `markSolved`, so nothing is logged for them.
  if (isChainGoal(g)) {
    s._sGoals.erase(g);
    return s;
  }
  if (const auto* p = std::get_if<PremiseG>(&g); p && isKDFact(p->fact)) {
    s._sGoals.erase(g);
    return s;
  }
  if (const auto* d = std::get_if<DisjG>(&g)) {
    // The goal's disjunction is also held as a formula, which must move from the open to the
    // solved set along with the goal. Control then goes on to `markSolved` for the goal itself.
    const LNGuarded f = LNGuarded::gDisj(d->disj.getDisj);
    s = sFormulas.modify(std::move(s), [&](FormulaSet fs) {
      fs.erase(f);
      return fs;
    });
    s = sSolvedFormulas.modify(std::move(s), [&](FormulaSet fs) {
      fs.insert(f);
      return fs;
    });
  }
  return markSolved(std::move(s), verbose, reason, g);
}

System removeSolvedSplitGoalsIn(System s) {
  // Goals are collected first because erasing during the walk could invalidate the iteration.
  std::vector<Goal> gone;
  for (const auto& [g, _] : s._sGoals)
    if (const auto* sg = std::get_if<SplitG>(&g); sg && !splitSize(*s._sEqStore, sg->split))
      gone.push_back(g);
  for (const auto& g : gone) s._sGoals.erase(g);
  return s;
}

System insertLessIn(System s, const LessAtom& a) {
  s._sLessAtoms.insert(a);
  return s;
}

}  // namespace diduro
