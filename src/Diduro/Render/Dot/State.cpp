// The memory of which dot node stands for which node, premise and conclusion.
#include "Diduro/Render/Dot.hpp"
#include "utils/Fatal.hpp"

namespace diduro::dot {

DotState emptyDotState() {
  return {};
}

// The register functions take the state by value and return the changed copy; callers move state_
// in and assign the result back. Registering a key again replaces its id, so later edges use the
// newer node.
DotState registerDotNode(DotState s, const NodeId& v, const DotNodeId& id) {
  s._dsNodes.insert_or_assign(v, id);
  return s;
}

DotState registerDotPrem(DotState s, const NodePrem& p, const DotNodeId& id) {
  s._dsPrems.insert_or_assign(p, id);
  return s;
}

DotState registerDotConc(DotState s, const NodeConc& c, const DotNodeId& id) {
  s._dsConcs.insert_or_assign(c, id);
  return s;
}

// Splits the ports of one rule over the three maps. Each index is paired with v, because premise
// and conclusion indices are unique only within a rule.
DotState registerRuleRecord(DotState s, const NodeId& v, const PortList& ports) {
  const DotNodeId* main = nullptr;
  for (const auto& [tag, id] : ports) {
    if (std::holds_alternative<std::monostate>(tag)) {
      main = &id;
      break;
    }
  }
  // Checked before anything is stored, since the node's own entry needs an id.
  if (main == nullptr) utils::fatal("registerRuleRecord: no field stands for the whole node");
  s._dsNodes.insert_or_assign(v, *main);
  for (const auto& [tag, id] : ports) {
    if (const auto* p = std::get_if<PremIdx>(&tag))
      s._dsPrems.insert_or_assign(NodePrem{v, *p}, id);
    if (const auto* c = std::get_if<ConcIdx>(&tag))
      s._dsConcs.insert_or_assign(NodeConc{v, *c}, id);
  }
  return s;
}

namespace {
// Shared lookup for the three require functions: a missing key ends in a fatal error with the
// caller's message.
template <class M, class K>
DotNodeId require(const M& m, const K& k, std::string_view error) {
  auto it = m.find(k);
  if (it == m.end()) utils::fatal(error);
  return it->second;
}
}  // namespace

DotNodeId requireDotNode(const DotState& s, const NodeId& v, std::string_view error) {
  return require(s._dsNodes, v, error);
}
DotNodeId requireDotPrem(const DotState& s, const NodePrem& p, std::string_view error) {
  return require(s._dsPrems, p, error);
}
DotNodeId requireDotConc(const DotState& s, const NodeConc& c, std::string_view error) {
  return require(s._dsConcs, c, error);
}

// For callers that can go on without the node, as dotLegend does.
std::optional<DotNodeId> lookupDotNode(const DotState& s, const NodeId& v) {
  auto it = s._dsNodes.find(v);
  if (it == s._dsNodes.end()) return std::nullopt;
  return it->second;
}

}  // namespace diduro::dot
