/*
 * Turns equations between terms, facts and rule instances into changes of a system's equation
 * store, splitting the state into one case per remaining solution. Rule equations reduce to fact
 * equations and these to term equations, so the store is changed in the term step alone. The split
 * strategy is handed down unchanged through the levels. An empty result means that no case
 * survives, which differs from a single Unchanged case.
 */
#include "Diduro/Constraint/Solver/Equations.hpp"

#include <optional>

#include "Diduro/Constraint/Solver/Bookkeeping.hpp"
#include "Diduro/Constraint/Solver/NonNormalTerms.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

Cases<ChangeIndicator> SolveTermEqs::operator()(const ProofContext& pc, RedState st) const {
  std::vector<TermEq> rest;
  // Equations whose sides are already equal are dropped; if none remain, the state goes back
  // untouched as Unchanged. Otherwise each surviving case reports Changed.
  for (const auto& e : eqs)
    if (!(e.eqLHS == e.eqRHS)) rest.push_back(e);
  Cases<ChangeIndicator> out;
  if (rest.empty()) {
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  const term::MaudeHandle& h = pcMaudeHandle.get(pc);
  // The test looks at the system before these equations; one test serves every case, so its
  // candidates are computed at most once.
  const NonNormalTermsTest nonNormal = substCreatesNonNormalTerms(h, st.sys);
  const EqContradictionTest test = nonNormal;
  auto [store, split] = addEqs(h, rest, *st.sys._sEqStore);

  std::vector<EqStore> stores;
  if (!split) {
    stores.push_back(std::move(store));
  } else if (how == SplitStrategy::SplitNow) {
    std::optional<std::vector<EqStore>> alts = performSplit(store, *split);
    if (!alts) utils::fatal("solveTermEqs: split number of addEqs not found");
    stores = std::move(*alts);
  } else {
    // The split is postponed: the goal carries its identifier, and the store goes on as a single
    // case with the alternatives still inside it.
    st.sys = insertGoalEntryIn(std::move(st.sys), SplitG{*split},
                               GoalStatus{false, utils::Integer(0), false});
    stores.push_back(std::move(store));
  }

  out.reserve(stores.size());
  for (std::size_t i = 0; i < stores.size(); ++i) {
    // The last case takes the state over and the earlier ones copy it, so with three stores there
    // are two copies. Moving any sooner would leave later cases an emptied state.
    RedState c = i + 1 == stores.size() ? std::move(st) : st;
    EqStore simplified = simp(h, test, stores[i], c.fresh);
    // A store that simplifies to false drops its case; if this happens to all of them, the result
    // is empty.
    if (eqsIsFalse(simplified)) continue;
    c.sys = sEqStore.set(std::move(c.sys), std::move(simplified));
    out.emplace_back(Changed, std::move(c));
  }
  return out;
}

Cases<ChangeIndicator> SolveFactEqs::operator()(const ProofContext& pc, RedState st) const {
  std::vector<term::Equal<std::vector<term::LNTerm>>> lists;
  lists.reserve(eqs.size());
  for (const auto& e : eqs) {
    // Facts with different tags cannot be equal, so one such pair refutes the whole list before
    // any term is looked at.
    if (!(e.eqLHS.factTag == e.eqRHS.factTag)) return {};
    lists.push_back({e.eqLHS.factTerms, e.eqRHS.factTerms});
  }
  return solveListEqs<term::LNTerm>(
      [how = how](std::vector<TermEq> ts) { return solveTermEqs(how, std::move(ts)); },
      std::move(lists))(pc, std::move(st));
}

Cases<ChangeIndicator> SolveRuleEqs::operator()(const ProofContext& pc, RedState st) const {
  for (const auto& e : eqs)
    if (!(e.eqLHS._rInfo == e.eqRHS._rInfo)) return {};
  std::vector<term::Equal<std::vector<LNFact>>> lists;
  lists.reserve(3 * eqs.size());
  for (const auto& e : eqs) lists.push_back({e.eqLHS._rConcs, e.eqRHS._rConcs});
  for (const auto& e : eqs) lists.push_back({e.eqLHS._rPrems, e.eqRHS._rPrems});
  for (const auto& e : eqs) lists.push_back({e.eqLHS._rActs, e.eqRHS._rActs});
  return solveListEqs<LNFact>(
      [how = how](std::vector<term::Equal<LNFact>> fs) { return solveFactEqs(how, std::move(fs)); },
      std::move(lists))(pc, std::move(st));
}

Cases<Unit> InsertEdges::operator()(const ProofContext& pc, RedState st) const {
  std::vector<term::Equal<LNFact>> eqs;
  eqs.reserve(links.size());
  for (const auto& [c, fc, fp, p] : links) eqs.push_back({fc, fp});
  Cases<ChangeIndicator> solved = solveFactEqs(SplitStrategy::SplitNow, std::move(eqs))(pc, std::move(st));
  Cases<Unit> out;
  out.reserve(solved.size());
  for (auto& [_, c] : solved) {
    // Edges are added only after their facts were equated, so a link whose facts cannot be made
    // equal leaves no case to carry it.
    for (const auto& [nc, fc, fp, np] : links) c.sys._sEdges.insert(Edge{nc, np});
    out.emplace_back(Unit{}, std::move(c));
  }
  return out;
}

}  // namespace diduro
