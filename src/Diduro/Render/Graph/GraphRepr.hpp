// The renderer-independent graph of a constraint system: named clusters, nodes and edges, each
// telling which part of the system it stands for; the queries on nodes (case name, role, name),
// base names of rule and cluster names, adjacency lists, and the clustering of nodes by role or
// by similar rule names. The dot and JSON outputs draw these values.
//
// The graph edge is `graph::Edge`; the dependency edge of a system stays `diduro::Edge`.
#pragma once

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "Diduro/Guarded/Constraints.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "utils/Accessor.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro::graph {

// ---- node types ----------------------------------------------------------------------------

// A node of the system's node map with its rule instance.
struct SystemNode {
  RuleACInst rule;
  friend bool operator==(const SystemNode&, const SystemNode&) = default;
  friend auto operator<=>(const SystemNode&, const SystemNode&) = default;
};
ORVEL_CONSTRUCTOR(SystemNode, rule)

// A time point with open action goals: the unsolved action facts there.
struct UnsolvedActionNode {
  std::vector<LNFact> facts;
  friend bool operator==(const UnsolvedActionNode&, const UnsolvedActionNode&) = default;
  friend auto operator<=>(const UnsolvedActionNode& a, const UnsolvedActionNode& b) {
    return std::lexicographical_compare_three_way(a.facts.begin(), a.facts.end(), b.facts.begin(),
                                                  b.facts.end());
  }
};
ORVEL_CONSTRUCTOR(UnsolvedActionNode, facts)

// The time point that the system's last atom names.
struct LastActionAtom {
  friend bool operator==(const LastActionAtom&, const LastActionAtom&) = default;
  friend std::strong_ordering operator<=>(const LastActionAtom&, const LastActionAtom&) = default;
};
ORVEL_CONSTRUCTOR(LastActionAtom)

// The two ends a missing node can be reached from: the source of a dependency edge (its
// conclusion index) or its target (its premise index). Every `Left` sorts before every `Right`.
struct Left {
  ConcIdx idx;
  friend bool operator==(const Left&, const Left&) = default;
  friend std::strong_ordering operator<=>(const Left&, const Left&) = default;
};
ORVEL_CONSTRUCTOR(Left, idx)
struct Right {
  PremIdx idx;
  friend bool operator==(const Right&, const Right&) = default;
  friend std::strong_ordering operator<=>(const Right&, const Right&) = default;
};
ORVEL_CONSTRUCTOR(Right, idx)
using MissingEnd = std::variant<Left, Right>;

// A time point that an end of a dependency edge names but the node map lacks.
struct MissingNode {
  MissingEnd end;
  friend bool operator==(const MissingNode&, const MissingNode&) = default;
  friend std::strong_ordering operator<=>(const MissingNode&, const MissingNode&) = default;
};
ORVEL_CONSTRUCTOR(MissingNode, end)

using NodeType = std::variant<SystemNode, UnsolvedActionNode, LastActionAtom, MissingNode>;

// ---- graph edges ---------------------------------------------------------------------------

// A dependency edge, conclusion first; the conclusion's node is the source.
struct SystemEdge {
  std::pair<NodeConc, NodePrem> edge;
  friend bool operator==(const SystemEdge&, const SystemEdge&) = default;
  friend std::strong_ordering operator<=>(const SystemEdge&, const SystemEdge&) = default;
};
ORVEL_CONSTRUCTOR(SystemEdge, edge)

// An ordering atom, from its smaller to its larger node. Equal, and unordered, whatever the
// reasons: the atom's own comparison ignores them, while the text shows them.
struct LessEdge {
  LessAtom atom;
  friend bool operator==(const LessEdge&, const LessEdge&) = default;
  friend std::strong_ordering operator<=>(const LessEdge&, const LessEdge&) = default;
};
ORVEL_CONSTRUCTOR(LessEdge, atom)

// An open chain goal, from the conclusion to the premise it must connect.
struct UnsolvedChain {
  std::pair<NodeConc, NodePrem> chain;
  friend bool operator==(const UnsolvedChain&, const UnsolvedChain&) = default;
  friend std::strong_ordering operator<=>(const UnsolvedChain&, const UnsolvedChain&) = default;
};
ORVEL_CONSTRUCTOR(UnsolvedChain, chain)

using Edge = std::variant<SystemEdge, LessEdge, UnsolvedChain>;

// The node identifiers an edge runs from and to.
const NodeId& edgeSource(const Edge& e);
const NodeId& edgeTarget(const Edge& e);

// ---- records -------------------------------------------------------------------------------

struct Node {
  NodeId _nNodeId;
  NodeType _nNodeType;
  friend bool operator==(const Node&, const Node&) = default;
  friend auto operator<=>(const Node&, const Node&) = default;
};
ORVEL_RECORD(Node, _nNodeId, _nNodeType)

struct Cluster {
  std::string _cName;
  std::vector<Node> _cNodes;
  std::vector<Edge> _cEdges;
  friend bool operator==(const Cluster&, const Cluster&) = default;
  friend auto operator<=>(const Cluster&, const Cluster&) = default;
};
ORVEL_RECORD(Cluster, _cName, _cNodes, _cEdges)

// Every node stands either in `_grNodes` or in one cluster, every edge likewise.
struct GraphRepr {
  std::vector<Cluster> _grClusters;
  std::vector<Node> _grNodes;
  std::vector<Edge> _grEdges;
  friend bool operator==(const GraphRepr&, const GraphRepr&) = default;
  friend auto operator<=>(const GraphRepr&, const GraphRepr&) = default;
};
ORVEL_RECORD(GraphRepr, _grClusters, _grNodes, _grEdges)

inline constexpr auto grClusters = utils::field(&GraphRepr::_grClusters);
inline constexpr auto grNodes = utils::field(&GraphRepr::_grNodes);
inline constexpr auto grEdges = utils::field(&GraphRepr::_grEdges);
inline constexpr auto cName = utils::field(&Cluster::_cName);
inline constexpr auto cNodes = utils::field(&Cluster::_cNodes);
inline constexpr auto cEdges = utils::field(&Cluster::_cEdges);
inline constexpr auto nNodeId = utils::field(&Node::_nNodeId);
inline constexpr auto nNodeType = utils::field(&Node::_nNodeType);

// ---- node queries --------------------------------------------------------------------------

// The case name of a protocol rule node; nothing for intruder rules and other node types.
std::optional<std::string> getRuleNameByNode(const Node& n);
// The role attribute of a protocol rule; nothing for intruder rules.
std::optional<std::string> extractRole(const RuleACInst& r);
std::optional<std::string> getNodeRole(const Node& n);
// "node" and the identifier's text, whatever the node type.
std::string getNodeName(const Node& n);
// The part before the last "_" when everything after it is decimal digits (possibly none);
// nothing otherwise, and nothing for a name without "_".
std::optional<std::string> extractBaseName(std::string_view name);

// One entry per node occurrence (top-level nodes, then each cluster's): the node, its
// identifier and the targets of the edges leaving it (top-level edges, then each cluster's, in
// order, repeats kept). Edge ends are not looked up among the nodes.
using EdgeListEntry = std::tuple<Node, NodeId, std::vector<NodeId>>;
std::vector<EdgeListEntry> toEdgeList(const GraphRepr& g);

// ---- clustering ----------------------------------------------------------------------------

// Group key to the group's nodes, in the order of the list grouped.
using GroupMap = std::map<std::string, std::vector<Node>>;

GroupMap groupNodesByRole(const std::vector<Node>& nodes);
GroupMap groupNodesBySimilarNames(const std::vector<Node>& nodes);

// Splits each group into the components that dependency edges (either direction) hold together
// and makes one cluster of each, named key + separator + number; within a group the component
// of the group's first node gets the highest number. Returns the clusters (groups in key order),
// the nodes left at top level and the edges whose ends lie in no single cluster.
std::tuple<std::vector<Cluster>, std::vector<Node>, std::vector<Edge>> addCluster(
    const std::vector<Node>& nodes, const std::vector<Edge>& edges, const GroupMap& groups,
    std::string_view separator);

// Both drop the clusters the argument already had and cluster its top-level nodes and edges.
GraphRepr addClusterByRole(const GraphRepr& g);
GraphRepr addIntelligentClusterUsingSimilarNames(const GraphRepr& g);

inline constexpr std::string_view kSessionSeparator = "_Session_";

}  // namespace diduro::graph
