// Dependence follows the edges and the possible sources of open premises, both from a conclusion
// to the premise it may feed.
#include "Diduro/Constraint/Independence.hpp"

#include <algorithm>
#include <set>
#include <vector>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Constraint/Mirror.hpp"
#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Model/FactView.hpp"
#include "utils/Graph.hpp"

namespace diduro {

namespace {

std::vector<NodePair> dependencyEdges(const System& s) {
  // Ordered set, so an edge that is both present and a possible source, or found as a source
  // twice, counts once. Sources that are not an `Edge` (a premise paired with an open action's
  // node) add no dependency.
  std::set<Edge> edges(s._sEdges.begin(), s._sEdges.end());
  for (const PremiseSource& src : openPremiseSources(s))
    if (const auto* e = std::get_if<Edge>(&src)) edges.insert(*e);
  std::vector<NodePair> out;
  out.reserve(edges.size());
  // Premise and conclusion indices are dropped: reachability runs between whole nodes, so edges a
  // to b and b to c make c depend on a.
  for (const Edge& e : edges) out.emplace_back(e.eSrc.first, e.eTgt.first);
  return out;
}

bool mentions(const std::vector<LNFact>& facts, const std::vector<term::LVar>& vars) {
  for (const LNFact& f : facts)
    for (const term::LVar& v : getFactVariables(f))
      if (std::find(vars.begin(), vars.end(), v) != vars.end()) return true;
  return false;
}

}  // namespace

bool checkIndependence(const System& s, const std::pair<TrivialGoalPlace, LNFact>& goal) {
  if (utils::cyclic(rawLessRel(s))) return false;
  const auto& [place, f] = goal;
  const auto vars = isTrivialFact(f);
  // `vars` is dereferenced below, which relies on this call not returning.
  if (!vars) checkIndependenceError(f, s);

  std::vector<NodeId> starts;
  if (const auto* p = std::get_if<0>(&place)) {
    starts.push_back(p->first);
  } else {
    const NodeId& i = std::get<1>(place);
    std::vector<NodeId> later;
    // Direct atoms only: with just i < j and j < k, the goal at i collects j but not k.
    for (const LessAtom& a : s._sLessAtoms)
      if (a._laSmaller == i) later.push_back(a._laLarger);
    for (const NodePrem& q : premisesWithFact(s, f, later)) starts.push_back(q.first);
  }
  std::set<NodeId> removed;
  // An action goal whose fact no later premise carries has no starts, so nothing is removed and
  // every node is checked below.
  if (!starts.empty()) removed = utils::reachableSet(starts, dependencyEdges(s));
  // The goal's own node goes whether or not an edge reaches it.
  if (const auto* p = std::get_if<0>(&place)) removed.insert(p->first);

  for (const auto& [k, r] : s._sNodes) {
    if (removed.count(k)) continue;
    if (mentions(r._rPrems, *vars) || mentions(r._rConcs, *vars)) return false;
  }
  return true;
}

bool allOpenFactGoalsAreIndependent(const System& s) {
  const auto goals = unsolvedTrivialGoals(s);
  std::vector<std::vector<term::LVar>> vars;
  vars.reserve(goals.size());
  for (const auto& g : goals) vars.push_back(getFactVariables(g.second));
  // Compares the goals' variables alone, before the loop walks the system's graph once per goal.
  if (!allOpenFactGoalsAreIndependent_noCommonVars(vars)) return false;
  for (const auto& g : goals)
    if (!checkIndependence(s, g)) return false;
  return true;
}

}  // namespace diduro
