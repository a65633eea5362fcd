// Edges: dependency edges styled by the facts they carry, unsolved chains, and ordering atoms
// merged per pair of nodes.
#include <algorithm>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Render/Dot.hpp"
#include "utils/Fatal.hpp"

namespace diduro::dot {

std::string reasonColor(Reason r) {
  switch (r) {
    case Reason::Formula:
      return "black";
    case Reason::InjectiveFacts:
      return "purple";
    case Reason::Fresh:
      return "blue3";
    case Reason::Adversary:
      return "red";
    case Reason::NormalForm:
      return "darkorange3";
  }
  utils::unreachable("reasonColor");
}

std::string lessEdgeColor(const std::vector<LessAtom>& atoms) {
  if (atoms.empty()) utils::fatal("empty list");
  std::vector<Reason> reasons;
  for (const LessAtom& a : atoms) reasons.push_back(a._laReason);
  std::stable_sort(reasons.begin(), reasons.end(), [](Reason a, Reason b) { return a > b; });
  std::string weight;
  if (atoms.size() > 1) {
    weight = ";";
    utils::showDouble(weight, 0, 1.0 / static_cast<double>(atoms.size()));
  }
  std::string out;
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    if (i > 0) out += ':';
    out += reasonColor(reasons[i]) + weight;
  }
  return out;
}

utils::DotAttrs systemEdgeAttributes(const Graph& g, const NodeConc& src, const NodePrem& tgt) {
  const std::optional<LNFact> p = graph::resolveNodePremFact(tgt, g);
  const std::optional<LNFact> c = graph::resolveNodeConcFact(src, g);
  // The premise decides where it passes; the conclusion is asked otherwise.
  auto atAnEnd = [&](auto&& test) { return (p && test(*p)) || (c && test(*c)); };
  if (atAnEnd([](const LNFact& f) { return isProtoFact(f); })) {
    utils::DotAttrs attrs{{"style", "bold"}, {"weight", "10.0"}};
    if (atAnEnd([](const LNFact& f) { return isPersistentFact(f); }))
      attrs.emplace_back("color", "gray50");
    return attrs;
  }
  if (atAnEnd([](const LNFact& f) { return kFactView(f).has_value(); }))
    return {{"color", "orangered2"}};
  return {{"color", "gray30"}};
}

void DotRenderer::dotEdges(const std::vector<graph::Edge>& edges) {
  std::vector<LessAtom> atoms;
  for (const graph::Edge& e : edges) {
    if (const auto* l = std::get_if<graph::LessEdge>(&e))
      atoms.push_back(l->atom);
    else
      dotEdge(e);
  }
  // Groups sorted by (smaller, larger), the atoms of a group in list order.
  std::map<std::pair<NodeId, NodeId>, std::vector<LessAtom>> groups;
  for (const LessAtom& a : atoms) groups[{a._laSmaller, a._laLarger}].push_back(a);
  for (const auto& [key, group] : groups) {
    if (group.empty()) utils::fatal("empty list");
    dotLessEdge(group.front()._laSmaller, group.front()._laLarger, lessEdgeColor(group));
  }
}

void DotRenderer::dotEdge(const graph::Edge& e) {
  if (const auto* s = std::get_if<graph::SystemEdge>(&e)) {
    dotConcPremEdge(systemEdgeAttributes(graph_, s->edge.first, s->edge.second), s->edge.first,
                    s->edge.second);
  } else if (const auto* u = std::get_if<graph::UnsolvedChain>(&e)) {
    dotConcPremEdge({{"style", "dotted"}, {"color", "green"}}, u->chain.first, u->chain.second);
  } else {
    utils::fatal("LessEdges are handled by dotLessEdge");
  }
}

// An end that no node drew (a system edge whose node is drawn elsewhere, say) gets the node a
// missing premise or conclusion would get, so the edge can still be drawn.
void DotRenderer::dotConcPremEdge(const utils::DotAttrs& attrs, const NodeConc& src,
                                  const NodePrem& tgt) {
  if (!state_._dsConcs.contains(src))
    state_ =
        registerDotConc(std::move(state_), src, dotShapedNode("trapezium", prettyNodeConc(src)));
  const DotNodeId from =
      requireDotConc(state_, src, "Source node of edge not found: " + utils::show(src));
  if (!state_._dsPrems.contains(tgt))
    state_ =
        registerDotPrem(std::move(state_), tgt, dotShapedNode("invtrapezium", prettyNodePrem(tgt)));
  const DotNodeId to =
      requireDotPrem(state_, tgt, "Target node of edge not found: " + utils::show(tgt));
  gen_.edge(from, to, attrs);
}

// An ordering atom may name a bare time point, or a node drawn only as a missing premise or
// conclusion: such an end gets a dashed ellipse with the node's name.
void DotRenderer::dotLessEdge(const NodeId& smaller, const NodeId& larger,
                              const std::string& colour) {
  auto ensure = [&](const NodeId& v) {
    if (!state_._dsNodes.contains(v))
      state_ = registerDotNode(std::move(state_), v,
                               dotEllipseNode(utils::show(v), {{"style", "dashed"}}));
  };
  ensure(smaller);
  const DotNodeId from = requireDotNode(
      state_, smaller, "Source node of less edge not found: " + utils::show(smaller));
  ensure(larger);
  const DotNodeId to =
      requireDotNode(state_, larger, "Target node of less edge not found: " + utils::show(larger));
  gen_.edge(from, to, {{"color", colour}, {"style", "dashed"}});
}

}  // namespace diduro::dot
