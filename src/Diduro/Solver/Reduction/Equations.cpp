#include "Diduro/Solver/Reduction/Equations.hpp"

#include <optional>

#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/NonNormalTerms.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

namespace {

// Appends the equations between the facts' terms that are not identities; false when the facts
// can never be equal (their tags or their numbers of terms differ).
bool appendFactTermEqs(const LNFact& a, const LNFact& b, std::vector<TermEq>& out) {
  if (!(a.factTag == b.factTag) || a.factTerms.size() != b.factTerms.size()) return false;
  for (std::size_t i = 0; i < a.factTerms.size(); ++i)
    if (!(a.factTerms[i] == b.factTerms[i])) out.push_back({a.factTerms[i], b.factTerms[i]});
  return true;
}

// Term equations without identities: the work of `SolveTermEqs`, which fact and edge equations
// share without building their intermediate lists.
Cases<ChangeIndicator> solveNonIdentities(const ProofContext& pc, SplitStrategy how,
                                          std::vector<TermEq> rest, RedState st) {
  Cases<ChangeIndicator> out;
  if (rest.empty()) {
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  const term::MaudeHandle& h = pcMaudeHandle.get(pc);
  auto [store, split] = addEqs(h, rest, *st.sys._sEqStore);
  if (!split && store._eqsConj.empty()) {
    // A store without disjunctions is simplified already and not false: what syntactic
    // unification (every free-theory edge) leaves needs neither the test nor a pass.
    st.sys._sEqStore = utils::Shared<EqStore>(std::move(store));
    out.emplace_back(Changed, std::move(st));
    return out;
  }
  // The test looks at the system before these equations; one test serves every case, so its
  // candidates are computed at most once.
  const NonNormalTermsTest nonNormal = substCreatesNonNormalTerms(h, st.sys);
  const EqContradictionTest test = nonNormal;

  std::vector<EqStore> stores;
  if (!split) {
    stores.push_back(std::move(store));
  } else if (how == SplitStrategy::SplitNow) {
    std::optional<std::vector<EqStore>> alts = performSplit(store, *split);
    if (!alts) utils::fatal("solveTermEqs: split number of addEqs not found");
    stores = std::move(*alts);
  } else {
    st.sys = insertGoalEntryIn(std::move(st.sys), SplitG{*split},
                               GoalStatus{false, utils::Integer(0), false});
    stores.push_back(std::move(store));
  }

  out.reserve(stores.size());
  for (std::size_t i = 0; i < stores.size(); ++i) {
    RedState c = i + 1 == stores.size() ? std::move(st) : st;
    EqStore simplified = simp(h, test, stores[i], c.fresh);
    if (eqsIsFalse(simplified)) continue;
    c.sys = sEqStore.set(std::move(c.sys), std::move(simplified));
    out.emplace_back(Changed, std::move(c));
  }
  return out;
}

// The solved cases, each with the edges `insert` adds to its system.
template <class F>
Cases<Unit> withEdges(Cases<ChangeIndicator> solved, F insert) {
  Cases<Unit> out;
  out.reserve(solved.size());
  for (auto& [_, s] : solved) {
    insert(s.sys._sEdges);
    out.emplace_back(Unit{}, std::move(s));
  }
  return out;
}

}  // namespace

Cases<ChangeIndicator> SolveTermEqs::operator()(const ProofContext& pc, RedState st) const {
  std::vector<TermEq> rest;
  for (const auto& e : eqs)
    if (!(e.eqLHS == e.eqRHS)) rest.push_back(e);
  return solveNonIdentities(pc, how, std::move(rest), std::move(st));
}

Cases<ChangeIndicator> SolveFactEqs::operator()(const ProofContext& pc, RedState st) const {
  std::vector<TermEq> rest;
  for (const auto& e : eqs)
    if (!appendFactTermEqs(e.eqLHS, e.eqRHS, rest)) return {};
  return solveNonIdentities(pc, how, std::move(rest), std::move(st));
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
  std::vector<TermEq> rest;
  for (const auto& [c, fc, fp, p] : links)
    if (!appendFactTermEqs(fc, fp, rest)) return {};
  return withEdges(solveNonIdentities(pc, SplitNow, std::move(rest), std::move(st)),
                   [&](EdgeSet& edges) {
                     for (const auto& [nc, fc, fp, np] : links) edges.insert(Edge{nc, np});
                   });
}

Cases<Unit> insertEdgeOn(const ProofContext& pc, const NodeConc& c, const LNFact& concFact,
                         const LNFact& premFact, const NodePrem& p, RedState st) {
  std::vector<TermEq> rest;
  if (!appendFactTermEqs(concFact, premFact, rest)) return {};
  return withEdges(solveNonIdentities(pc, SplitNow, std::move(rest), std::move(st)),
                   [&](EdgeSet& edges) {
                     edges.insert(Edge{c, p});
                   });
}

}  // namespace diduro
