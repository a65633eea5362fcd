/*
 * Merges a second system into the current one, carrying a list of cases from step to step because
 * inserting formulas, nodes or equations can split a case or refute it. Formula sets, lemmas and
 * edges are joined while there is still a single case; the other constraints are then added to
 * every case. Equations come near the end, and the resulting substitution is applied last.
 */
#include "Diduro/Solver/Reduction/Conjoin.hpp"

#include <utility>
#include <vector>

#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "Diduro/Solver/Reduction/Substitution.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

namespace {

// `step` run on every case in order, its results dropped.
template <class S>
Cases<Unit> onEveryCase(const ProofContext& pc, Cases<Unit> cs, const S& step) {
  // A case for which the step yields nothing vanishes, and several results stay in place of their
  // case. Once the list is empty, later steps have nothing to run on and the result is no case.
  Cases<Unit> out;
  for (auto& c : cs) {
    Cases<Unit> more = then(step, unit())(pc, std::move(c.second));
    for (auto& m : more) out.push_back(std::move(m));
  }
  return out;
}

template <class Set>
void unionInto(utils::Shared<Set>& into, const utils::Shared<Set>& from) {
  // Skips the copy when there is nothing to add. Otherwise a new set is built, as the held one may
  // be shared with other systems.
  if (from->empty() || into.sameAs(from)) return;
  Set next = *into;
  next.insert(from->begin(), from->end());
  into = utils::Shared<Set>(std::move(next));
}

// The added store's disjunctions under new numbers of the current store, the subterm stores
// conjoined, and one split goal per new number.
System conjoinStores(System s, const System& added) {
  EqStore store = *s._sEqStore;
  std::vector<SplitId> ids;
  // Each addition works on the store the previous one returned, so the new numbers are distinct
  // within the final store. Goals follow only once that store is in the system.
  for (const auto& [_, alts] : added._sEqStore->_eqsConj) {
    auto [next, n] = addDisj(store, alts);
    store = std::move(next);
    ids.push_back(n);
  }
  s = sEqStore.set(std::move(s), std::move(store));
  s._sSubtermStore =
      utils::Shared<SubtermStore>(conjoinSubtermStores(*added._sSubtermStore, *s._sSubtermStore));
  for (const auto& n : ids)
    s = insertGoalEntryIn(std::move(s), SplitG{n}, GoalStatus{false, utils::Integer(0), false});
  return s;
}

}  // namespace

Cases<Unit> ConjoinSystem::operator()(const ProofContext& pc, RedState st) const {
  if (st.sys._sSourceKind != added._sSourceKind)
    utils::fatal("conjoinSystem: source-kind mismatch");
  unionInto(st.sys._sSolvedFormulas, added._sSolvedFormulas);
  unionInto(st.sys._sLemmas, added._sLemmas);
  for (const Edge& e : added._sEdges) st.sys._sEdges.insert(e);

  Cases<Unit> cs;
  cs.emplace_back(Unit{}, std::move(st));
  if (added._sLastAtom) cs = onEveryCase(pc, std::move(cs), insertLastNode(*added._sLastAtom));
  for (auto& [_, c] : cs)
    for (const LessAtom& a : added._sLessAtoms) c.sys = insertLessIn(std::move(c.sys), a);
  // Split goals are left out since their numbers refer to the added system's store;
  // `conjoinStores` makes new ones. The others keep their solved flag but are numbered by this
  // system's counter.
  for (auto& [_, c] : cs)
    for (const auto& [g, status] : added._sGoals)
      if (!isSplitGoal(g)) c.sys = insertGoalEntryIn(std::move(c.sys), g, status);
  for (const LNGuarded& f : *added._sFormulas)
    cs = onEveryCase(pc, std::move(cs), insertFormula(f));

  Cases<Unit> merged;
  for (auto& [_, c] : cs) {
    // The added nodes come first, then the case's own, and a node id in both appears twice in the
    // list given to `setNodes`. The own nodes are copied before the case is moved away.
    std::vector<NodeEntry> entries = added._sNodes.toList();
    for (const auto& e : c.sys._sNodes) entries.push_back(e);
    for (auto& m : then(setNodes(std::move(entries)), unit())(pc, std::move(c)))
      merged.push_back(std::move(m));
  }
  for (auto& [_, c] : merged) c.sys = conjoinStores(std::move(c.sys), added);
  // With `SplitNow`, each alternative that is not contradictory becomes its own case instead of a
  // split goal.
  cs = onEveryCase(pc, std::move(merged), solveSubstEqs(SplitNow, added._sEqStore->_eqsSubst()));
  return onEveryCase(pc, std::move(cs), substSystem());
}

}  // namespace diduro
