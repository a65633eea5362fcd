// The equation store's free substitution applied to the rest of a system: node identifiers
// renamed and nodes that meet merged (their instances equated, split later), edges, ordering
// atoms, the last node, the subterm store and the formula sets substituted, and the goals rebuilt,
// merging goals that meet and decomposing afresh every KU action whose message variable, product
// or union the substitution changes.
//
// These steps run at every simplifier pass, so they cost what they change: the store is asked
// only for the images of variables that occur in the system, an element that mentions no bound
// variable is kept as it is (terms rule themselves out by their cached fingerprint and largest
// index), and a container none of whose elements changed stays shared.
#pragma once

#include <utility>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"

namespace diduro {

// Changed only when nodes merged or a re-inserted KU action reported Changed. At most one case:
// none when merged nodes cannot be equated. A node-sort variable bound to a non-variable is the
// fatal error "substSystem: node identifier bound to a non-variable".
struct SubstSystem {
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline SubstSystem substSystem() {
  return {};
}

// Renaming passes until one merges nothing, then every rule instance substituted.
struct SubstNodes {
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline SubstNodes substNodes() {
  return {};
}

using NodeEntry = std::pair<NodeId, RuleACInst>;

// The node map rebuilt from the entries: of entries with one identifier the first stays, and each
// later one's instance is equated with it (`SplitLater`). Changed whenever something was equated.
struct SetNodes {
  std::vector<NodeEntry> entries;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline SetNodes setNodes(std::vector<NodeEntry> entries) {
  return {std::move(entries)};
}

// One field each, substituted; one case, never a change.
enum class SubstField : std::uint8_t { Edges, LastAtom, LessAtoms, Formulas, SolvedFormulas };
struct SubstOneField {
  SubstField field;
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};
inline SubstOneField substEdges() {
  return {SubstField::Edges};
}
inline SubstOneField substLastAtom() {
  return {SubstField::LastAtom};
}
inline SubstOneField substLessAtoms() {
  return {SubstField::LessAtoms};
}
inline SubstOneField substFormulas() {
  return {SubstField::Formulas};
}
inline SubstOneField substSolvedFormulas() {
  return {SubstField::SolvedFormulas};
}

namespace subst_detail {
// Off: every field is rebuilt with the whole substitution and the goal map from empty, with no
// element skipped or container kept. For tests that compare the two roads; not thread-safe to
// flip while steps run.
void setShortcuts(bool on);
bool shortcuts();
// How many nodes, edges, ordering atoms and goals the passes on this thread have asked the store
// about so far, for tests that check which elements a pass visits.
std::size_t elementsAsked();
}  // namespace subst_detail

}  // namespace diduro
