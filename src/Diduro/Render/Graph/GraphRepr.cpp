/*
 * Answers questions about graph nodes and edges and gathers nodes into named clusters. Clustering
 * keys nodes by role or by the base of their rule name, splits each key's group into components
 * linked by dependency edges, and turns each component into a numbered cluster. Edges then follow
 * their ends: into the clusters that hold both, or else to the top level, where nodes without a
 * cluster stay too. Inputs are left unchanged; results are built from copies.
 */
#include "Diduro/Render/Graph/GraphRepr.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <set>
#include <utility>

namespace diduro::graph {

const NodeId& edgeSource(const Edge& e) {
  // The case numbers are positions in the Edge variant: dependency edge, ordering atom, open
  // chain. The result refers into e and is valid only as long as e is.
  switch (e.index()) {
    case 0:
      return std::get<0>(e).edge.first.first;
    case 1:
      return std::get<1>(e).atom._laSmaller;
    default:
      return std::get<2>(e).chain.first.first;
  }
}

const NodeId& edgeTarget(const Edge& e) {
  switch (e.index()) {
    case 0:
      return std::get<0>(e).edge.second.first;
    case 1:
      return std::get<1>(e).atom._laLarger;
    default:
      return std::get<2>(e).chain.second.first;
  }
}

// ---- node queries --------------------------------------------------------------------------

namespace {

// The result points into n; it is null when n is not a system node or its rule is not a protocol
// rule, the first alternative of the rule info.
const ProtoRuleACInstInfo* protoInfoOf(const Node& n) {
  const auto* sn = std::get_if<SystemNode>(&n._nNodeType);
  if (!sn) return nullptr;
  const auto* p = std::get_if<0>(&sn->rule._rInfo);
  return p ? &p->info : nullptr;
}

}  // namespace

std::optional<std::string> getRuleNameByNode(const Node& n) {
  if (!protoInfoOf(n)) return std::nullopt;
  return showRuleCaseName(std::get<SystemNode>(n._nNodeType).rule);
}

std::optional<std::string> extractRole(const RuleACInst& r) {
  const auto* p = std::get_if<0>(&r._rInfo);
  if (!p) return std::nullopt;
  return p->info._praciAttributes.role;
}

std::optional<std::string> getNodeRole(const Node& n) {
  const auto* info = protoInfoOf(n);
  if (!info) return std::nullopt;
  return info->_praciAttributes.role;
}

std::string getNodeName(const Node& n) {
  std::string out = "node";
  utils::showsPrec(out, 0, n._nNodeId);
  return out;
}

std::optional<std::string> extractBaseName(std::string_view name) {
  const std::size_t sep = name.rfind('_');
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view last = name.substr(sep + 1);
  // all_of holds for an empty range, so Init_ gives Init just as Init_12 does; A_1_2 gives A_1,
  // and Init_x gives nothing.
  if (!std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::string(name.substr(0, sep));
}

std::vector<EdgeListEntry> toEdgeList(const GraphRepr& g) {
  std::vector<const Edge*> edges;
  std::vector<const Node*> nodes;
  for (const Edge& e : g._grEdges) edges.push_back(&e);
  for (const Cluster& c : g._grClusters)
    for (const Edge& e : c._cEdges) edges.push_back(&e);
  for (const Node& n : g._grNodes) nodes.push_back(&n);
  for (const Cluster& c : g._grClusters)
    for (const Node& n : c._cNodes) nodes.push_back(&n);

  std::vector<EdgeListEntry> out;
  out.reserve(nodes.size());
  for (const Node* n : nodes) {
    std::vector<NodeId> succ;
    // Each node scans the whole edge list, so the cost is nodes times edges; nodes that share an
    // identifier get the same successors.
    for (const Edge* e : edges)
      if (edgeSource(*e) == n->_nNodeId) succ.push_back(edgeTarget(*e));
    out.emplace_back(*n, n->_nNodeId, std::move(succ));
  }
  return out;
}

// ---- clustering ----------------------------------------------------------------------------

namespace {

template <class Key>
GroupMap groupBy(const std::vector<Node>& nodes, Key key) {
  GroupMap out;
  for (const Node& n : nodes)
    if (std::optional<std::string> k = key(n)) out[*k].push_back(n);
  return out;
}

// Union-find over positions in a group's node list.
struct Components {
  std::vector<std::size_t> parent;
  explicit Components(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  // Shortens the path while climbing: with parents 0 to 1 to 2 to 3, find(0) points 0 at 2, leaves
  // 2 at 3 and returns 3.
  std::size_t find(std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void join(std::size_t a, std::size_t b) { parent[find(a)] = find(b); }
};

// The group's components, each in list order, in reverse order of discovery. Two nodes are
// joined by a system edge between their identifiers; so every node of identifier a is joined to
// every node of identifier b, and nodes that share an identifier only through a third node or a
// self edge.
std::vector<std::vector<Node>> splitIntoComponents(const std::vector<Node>& group,
                                                   const std::vector<Edge>& edges) {
  std::map<NodeId, std::vector<std::size_t>> byId;
  for (std::size_t i = 0; i < group.size(); ++i) byId[group[i]._nNodeId].push_back(i);
  Components comp(group.size());
  for (const Edge& e : edges) {
    const auto* se = std::get_if<SystemEdge>(&e);
    if (!se) continue;
    auto src = byId.find(se->edge.first.first);
    auto tgt = byId.find(se->edge.second.first);
    if (src == byId.end() || tgt == byId.end()) continue;
    const std::size_t anchor = src->second.front();
    for (std::size_t i : src->second) comp.join(i, anchor);
    for (std::size_t i : tgt->second) comp.join(i, anchor);
  }
  std::vector<std::vector<Node>> found;
  std::vector<bool> taken(group.size(), false);
  for (std::size_t s = 0; s < group.size(); ++s) {
    if (taken[s]) continue;
    const std::size_t root = comp.find(s);
    std::vector<Node> members;
    // Starting at s is enough: s is the lowest position of its component, since any lower one
    // would have taken s along.
    for (std::size_t i = s; i < group.size(); ++i) {
      if (!taken[i] && comp.find(i) == root) {
        taken[i] = true;
        members.push_back(group[i]);
      }
    }
    found.push_back(std::move(members));
  }
  // For a group A, B, C with one edge from A to C, found holds A and C first, then B; after the
  // reversal addCluster gives B number 1 and the pair number 2.
  std::reverse(found.begin(), found.end());
  return found;
}

}  // namespace

GroupMap groupNodesByRole(const std::vector<Node>& nodes) {
  return groupBy(nodes, getNodeRole);
}

GroupMap groupNodesBySimilarNames(const std::vector<Node>& nodes) {
  return groupBy(nodes, [](const Node& n) -> std::optional<std::string> {
    std::optional<std::string> name = getRuleNameByNode(n);
    if (!name) return std::nullopt;
    // Rules Init_1 and Init_2 both get the key Init; a name from which no base can be taken keeps
    // its node out of the groups.
    return extractBaseName(*name);
  });
}

std::tuple<std::vector<Cluster>, std::vector<Node>, std::vector<Edge>> addCluster(
    const std::vector<Node>& nodes, const std::vector<Edge>& edges, const GroupMap& groups,
    std::string_view separator) {
  std::vector<Cluster> clusters;
  for (const auto& [key, members] : groups) {
    std::size_t number = 0;
    for (std::vector<Node>& component : splitIntoComponents(members, edges)) {
      Cluster c;
      c._cName = key;
      c._cName += separator;
      c._cName += std::to_string(++number);
      c._cNodes = std::move(component);
      clusters.push_back(std::move(c));
    }
  }

  // Which clusters hold a node of each identifier; an edge lies in every cluster that holds
  // both of its ends.
  std::map<NodeId, std::vector<std::size_t>> clustersOf;
  for (std::size_t c = 0; c < clusters.size(); ++c)
    for (const Node& n : clusters[c]._cNodes) {
      auto& cs = clustersOf[n._nNodeId];
      // Clusters are visited in rising order, so comparing with the last entry keeps the list free
      // of repeats and sorted, which the binary search below needs.
      if (cs.empty() || cs.back() != c) cs.push_back(c);
    }
  std::vector<Edge> topEdges;
  for (const Edge& e : edges) {
    bool placed = false;
    auto src = clustersOf.find(edgeSource(e));
    auto tgt = clustersOf.find(edgeTarget(e));
    if (src != clustersOf.end() && tgt != clustersOf.end()) {
      // Edges of every kind are placed here, though only dependency edges shaped the components.
      // Two nodes with one identifier can land in different clusters, so an edge may be copied
      // into more than one.
      for (std::size_t c : src->second) {
        if (std::binary_search(tgt->second.begin(), tgt->second.end(), c)) {
          clusters[c]._cEdges.push_back(e);
          placed = true;
        }
      }
    }
    if (!placed) topEdges.push_back(e);
  }

  // Nodes are compared by whole value, not by identifier, so a node of another type at a clustered
  // time point stays at top level.
  std::set<Node> clustered;
  for (const Cluster& c : clusters) clustered.insert(c._cNodes.begin(), c._cNodes.end());
  std::vector<Node> topNodes;
  for (const Node& n : nodes)
    if (!clustered.contains(n)) topNodes.push_back(n);
  return {std::move(clusters), std::move(topNodes), std::move(topEdges)};
}

namespace {

// The groups must be built from g's own top-level nodes, as addCluster copies their members
// without checking them against the node list.
GraphRepr clusterWith(const GraphRepr& g, const GroupMap& groups) {
  auto [clusters, nodes, edges] = addCluster(g._grNodes, g._grEdges, groups, kSessionSeparator);
  return GraphRepr{std::move(clusters), std::move(nodes), std::move(edges)};
}

}  // namespace

GraphRepr addClusterByRole(const GraphRepr& g) {
  return clusterWith(g, groupNodesByRole(g._grNodes));
}

GraphRepr addIntelligentClusterUsingSimilarNames(const GraphRepr& g) {
  return clusterWith(g, groupNodesBySimilarNames(g._grNodes));
}

}  // namespace diduro::graph
