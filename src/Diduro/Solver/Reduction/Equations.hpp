// Equations solved into a system's equation store modulo the theory: between terms, lists,
// facts, rule instances, node ids and the bindings of a substitution; and edges, whose two facts
// are made equal. Several unifiers split the case at once (`SplitNow`) or stay in the store under
// an open split goal (`SplitLater`); no unifier refutes it. The store's free substitution is not
// applied to the rest of the system here.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "term/Equal.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"

namespace diduro {

using TermEq = term::Equal<term::LNTerm>;

// Identities are dropped first: equations that are all identities give Unchanged without reading
// the handle. Otherwise Changed in every surviving case, even when the store ends as it was.
struct SolveTermEqs {
  SplitStrategy how;
  std::vector<TermEq> eqs;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline SolveTermEqs solveTermEqs(SplitStrategy how, std::vector<TermEq> eqs) {
  return {how, std::move(eqs)};
}

// Lists equated element by element and handed to `solver` in one call; lists of different
// lengths refute.
template <class X, class Solver>
auto solveListEqs(Solver solver, std::vector<term::Equal<std::vector<X>>> eqs) {
  using S = std::invoke_result_t<Solver&, std::vector<term::Equal<X>>>;
  using A = StepResult<S>;
  return [solver = std::move(solver), eqs = std::move(eqs)](const ProofContext& pc,
                                                            RedState st) -> Cases<A> {
    std::vector<term::Equal<X>> flat;
    for (const auto& e : eqs) {
      if (e.eqLHS.size() != e.eqRHS.size()) return {};
      for (std::size_t i = 0; i < e.eqLHS.size(); ++i) flat.push_back({e.eqLHS[i], e.eqRHS[i]});
    }
    return solver(std::move(flat))(pc, std::move(st));
  };
}

// Facts with different tags refute; annotations take no part.
struct SolveFactEqs {
  SplitStrategy how;
  std::vector<term::Equal<LNFact>> eqs;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline SolveFactEqs solveFactEqs(SplitStrategy how, std::vector<term::Equal<LNFact>> eqs) {
  return {how, std::move(eqs)};
}

// Equal infos, then one equation solving over all conclusions, then all premises, then all
// actions; the new variables are never equated.
struct SolveRuleEqs {
  SplitStrategy how;
  std::vector<term::Equal<RuleACInst>> eqs;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline SolveRuleEqs solveRuleEqs(SplitStrategy how, std::vector<term::Equal<RuleACInst>> eqs) {
  return {how, std::move(eqs)};
}

// Always `SplitNow`.
inline SolveTermEqs solveNodeIdEqs(const std::vector<term::Equal<NodeId>>& eqs) {
  std::vector<TermEq> ts;
  ts.reserve(eqs.size());
  for (const auto& e : eqs) ts.push_back({term::varTerm(e.eqLHS), term::varTerm(e.eqRHS)});
  return solveTermEqs(SplitStrategy::SplitNow, std::move(ts));
}
// Each binding as variable = image, in ascending order of the variable.
inline SolveTermEqs solveSubstEqs(SplitStrategy how, const term::LNSubst& s) {
  std::vector<TermEq> ts;
  ts.reserve(s.sMap.size());
  for (const auto& [v, t] : s.sMap) ts.push_back({term::varTerm(v), t});
  return solveTermEqs(how, std::move(ts));
}

// ---- edges ---------------------------------------------------------------------------------

using EdgeLink = std::tuple<NodeConc, LNFact, LNFact, NodePrem>;

// The conclusion facts equated with the premise facts (`SplitNow`), then every edge added to
// every surviving case.
struct InsertEdges {
  std::vector<EdgeLink> links;
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};
inline InsertEdges insertEdges(std::vector<EdgeLink> links) {
  return {std::move(links)};
}
// One edge, as `InsertEdges` inserts it, with the facts read where the caller holds them.
Cases<Unit> insertEdgeOn(const ProofContext& pc, const NodeConc& c, const LNFact& concFact,
                         const LNFact& premFact, const NodePrem& p, RedState st);

}  // namespace diduro
