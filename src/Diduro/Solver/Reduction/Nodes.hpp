// Rule instances entering a system as nodes. Labelling a node takes a fresh instance of each
// candidate rule (one case per rule), adds a protocol rule's variants under a split goal, and at
// once handles what needs no search among its premises: Fr and In premises get their own nodes
// and edges, KU premises become KU actions at earlier nodes, the rest become premise goals. The
// order of the draws fixes the indices printed systems show.
#pragma once

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"

namespace diduro {

// [] --> [Fr(m)], with m as its new variable.
RuleACInst freshRuleFor(const term::LNTerm& m);
// [KU(m) with the annotations] --[K(m)]-> [In(m)].
RuleACInst sendRuleFor(const term::LNTerm& m, const FactAnnotations& as);

// A destruction rule applied under a parent application of the same rule has one application
// fewer left; anything else is returned as it is.
RuleACInst inheritRemainingApplications(const std::optional<RuleACInst>& parent, RuleACInst r);

// One case per rule in list order (none for an empty list), each labelling i with a fresh
// instance; an earlier label of i is replaced, its edges and goals kept.
struct LabelNodeId {
  NodeId node;
  std::vector<RuleAC> rules;
  std::optional<RuleACInst> parent;
  Cases<RuleACInst> operator()(const ProofContext& pc, RedState st) const;
};
inline LabelNodeId labelNodeId(NodeId i, std::vector<RuleAC> rules,
                               std::optional<RuleACInst> parent = std::nullopt) {
  return {std::move(i), std::move(rules), std::move(parent)};
}

// The same for a node "vr" drawn once, before the split over the rules.
struct InsertFreshNode {
  std::vector<RuleAC> rules;
  std::optional<RuleACInst> parent;
  Cases<std::pair<NodeId, RuleACInst>> operator()(const ProofContext& pc, RedState st) const;
};
inline InsertFreshNode insertFreshNode(std::vector<RuleAC> rules,
                                       std::optional<RuleACInst> parent = std::nullopt) {
  return {std::move(rules), std::move(parent)};
}

// Then one case per conclusion of the new instance, in index order.
using FreshConc = std::tuple<RuleACInst, NodeConc, LNFact>;
struct InsertFreshNodeConc {
  std::vector<RuleAC> rules;
  Cases<FreshConc> operator()(const ProofContext& pc, RedState st) const;
};
inline InsertFreshNodeConc insertFreshNodeConc(std::vector<RuleAC> rules) {
  return {std::move(rules)};
}

// The same three steps over rules that the caller keeps, in the order given: solver steps label
// with the context's rule lists, which are not copied for that.
using RuleRefs = std::vector<const RuleAC*>;
Cases<RuleACInst> labelNodeIdRefs(const ProofContext& pc, const NodeId& i, const RuleRefs& rules,
                                  const std::optional<RuleACInst>& parent, RedState st);
Cases<std::pair<NodeId, RuleACInst>> insertFreshNodeRefs(const ProofContext& pc,
                                                         const RuleRefs& rules,
                                                         const std::optional<RuleACInst>& parent,
                                                         RedState st);
Cases<FreshConc> insertFreshNodeConcRefs(const ProofContext& pc, const RuleRefs& rules,
                                         RedState st);
RuleRefs ruleRefs(const std::vector<RuleAC>& rules);

}  // namespace diduro
