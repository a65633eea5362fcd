// The road to a graph: the attack the automatic prover finds on a two-role theory read from a
// file and closed with a live Maude becomes a graph clustered by role, whose nodes, edges,
// clusters and abbreviations must tell the system as it is.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Render/Graph/Graph.hpp"
#include "tests/diduro/Render/Graph/RoadSystem.hpp"
#include "utils/Show.hpp"

namespace graph_road_live_test {

using namespace diduro;
using namespace diduro::graph;
using namespace diduro::graphtest;

// Every node of a representation with the cluster it stands in ("" for the top level).
std::vector<std::pair<std::string, Node>> placedNodes(const GraphRepr& g) {
  std::vector<std::pair<std::string, Node>> out;
  for (const Node& n : g._grNodes) out.emplace_back("", n);
  for (const Cluster& c : g._grClusters)
    for (const Node& n : c._cNodes) out.emplace_back(c._cName, n);
  return out;
}
std::vector<graph::Edge> allEdges(const GraphRepr& g) {
  std::vector<graph::Edge> out = g._grEdges;
  for (const Cluster& c : g._grClusters) out.insert(out.end(), c._cEdges.begin(), c._cEdges.end());
  return out;
}
bool isFreshRule(const RuleACInst& r) {
  const auto* p = std::get_if<ProtoInfo<ProtoRuleACInstInfo>>(&r._rInfo);
  return p && std::holds_alternative<FreshRule>(p->info._praciName);
}
std::size_t occurrences(const term::LNTerm& t, const term::LNTerm& in) {
  std::size_t n = in == t ? 1 : 0;
  if (!in.isLit())
    for (const term::LNTerm& a : in.args()) n += occurrences(t, a);
  return n;
}

// What every graph of the road system must hold, whatever the options: each node and edge in
// one place, each node a node of the system with its rule, each edge end at a node, each edge of
// a cluster inside it, and each protocol node of a role in a session cluster of that role.
void expectTellsTheSystem(const System& s, const Graph& g) {
  const GraphRepr& repr = g._gRepr.get();
  std::map<NodeId, std::string> clusterOf;
  for (const auto& [cluster, n] : placedNodes(repr)) {
    EXPECT_TRUE(clusterOf.emplace(n._nNodeId, cluster).second)
        << "twice: " << utils::show(n._nNodeId);
    const auto* sn = std::get_if<SystemNode>(&n._nNodeType);
    ASSERT_NE(sn, nullptr) << "a solved system has nothing open: " << utils::show(n);
    const RuleACInst* r = s._sNodes.lookup(n._nNodeId);
    ASSERT_NE(r, nullptr) << utils::show(n._nNodeId);
    EXPECT_EQ(sn->rule, *r);
    const std::optional<std::string> role = extractRole(*r);
    if (role) {
      EXPECT_EQ(cluster.rfind(*role + "_Session_", 0), 0u) << cluster;
    } else {
      EXPECT_EQ(cluster, "") << utils::show(n._nNodeId);
    }
  }
  for (const graph::Edge& e : repr._grEdges) {
    EXPECT_TRUE(clusterOf.count(edgeSource(e))) << utils::show(e);
    EXPECT_TRUE(clusterOf.count(edgeTarget(e))) << utils::show(e);
  }
  for (const Cluster& c : repr._grClusters)
    for (const graph::Edge& e : c._cEdges) {
      EXPECT_EQ(clusterOf[edgeSource(e)], c._cName) << utils::show(e);
      EXPECT_EQ(clusterOf[edgeTarget(e)], c._cName) << utils::show(e);
    }
}

TEST(GraphRoad, TheProverFindsAnAttackInvolvingBothRoles) {
  const RoadSystem& road = roadSystem();
  EXPECT_EQ(road.status, "falsified - found trace");
  ASSERT_FALSE(road.path.empty()) << "no solved step";
  std::multiset<std::pair<std::string, std::string>> protocol;
  for (const auto& [id, r] : road.system._sNodes)
    if (std::holds_alternative<ProtoInfo<ProtoRuleACInstInfo>>(r._rInfo) && !isFreshRule(r))
      protocol.emplace(getRuleName(r), extractRole(r).value_or("-"));
  EXPECT_EQ(protocol,
            (std::multiset<std::pair<std::string, std::string>>{
                {"Init_send", "Initiator"}, {"Register_pk", "-"}, {"Resp_echo", "Responder"}}));
}

TEST(GraphRoad, UncompressedGraphHoldsEveryNodeEdgeAndAtom) {
  const System& s = roadSystem().system;
  ASSERT_FALSE(s._sNodes.empty());
  const Graph g =
      systemToGraph(s, GraphOptions{SimplificationLevel::SL0, false, false, true, false});
  expectTellsTheSystem(s, g);
  const GraphRepr& repr = g._gRepr.get();

  std::set<NodeId> ids;
  for (const auto& [cluster, n] : placedNodes(repr)) ids.insert(n._nNodeId);
  std::set<NodeId> systemIds;
  for (const auto& [id, r] : s._sNodes) systemIds.insert(id);
  EXPECT_EQ(ids, systemIds);

  std::set<diduro::Edge> edges;
  std::set<std::tuple<NodeId, NodeId, Reason>> atoms, systemAtoms;
  for (const graph::Edge& e : allEdges(repr)) {
    if (const auto* se = std::get_if<SystemEdge>(&e)) {
      EXPECT_TRUE(edges.insert(diduro::Edge{se->edge.first, se->edge.second}).second)
          << utils::show(e);
    } else if (const auto* le = std::get_if<LessEdge>(&e)) {
      atoms.emplace(le->atom._laSmaller, le->atom._laLarger, le->atom._laReason);
    } else {
      ADD_FAILURE() << "an open chain in a solved system: " << utils::show(e);
    }
  }
  EXPECT_EQ(edges, (std::set<diduro::Edge>(s._sEdges.begin(), s._sEdges.end())));
  for (const LessAtom& a : s._sLessAtoms)
    systemAtoms.emplace(a._laSmaller, a._laLarger, a._laReason);
  EXPECT_EQ(atoms, systemAtoms);

  std::vector<std::string> clusters;
  for (const Cluster& c : repr._grClusters) clusters.push_back(c._cName);
  EXPECT_EQ(clusters, (std::vector<std::string>{"Initiator_Session_1", "Responder_Session_1"}));
}

TEST(GraphRoad, DefaultGraphDropsOnlyPlumbingAndAbbreviatesTheRecurringMessage) {
  const System& s = roadSystem().system;
  ASSERT_FALSE(s._sNodes.empty());
  const Graph g = systemToGraph(s, defaultGraphOptions);
  expectTellsTheSystem(s, g);
  const GraphRepr& repr = g._gRepr.get();

  // Compression takes fresh-value rules and intruder steps away, never a protocol step.
  std::set<NodeId> kept;
  for (const auto& [cluster, n] : placedNodes(repr)) kept.insert(n._nNodeId);
  std::size_t dropped = 0;
  for (const auto& [id, r] : s._sNodes) {
    if (kept.count(id)) continue;
    ++dropped;
    EXPECT_TRUE(isFreshRule(r) || std::holds_alternative<IntrInfo<IntrRuleACInfo>>(r._rInfo))
        << utils::show(id);
  }
  EXPECT_GT(dropped, 0u);
  // A dependency edge between two kept nodes stays.
  std::set<diduro::Edge> edges;
  for (const graph::Edge& e : allEdges(repr))
    if (const auto* se = std::get_if<SystemEdge>(&e))
      edges.insert(diduro::Edge{se->edge.first, se->edge.second});
  for (const diduro::Edge& e : s._sEdges)
    if (kept.count(e.eSrc.first) && kept.count(e.eTgt.first))
      EXPECT_TRUE(edges.count(e)) << utils::show(e);

  // The one message both roles handle, printed in more than ten characters, is the one
  // abbreviation; it occurs at both of its nodes and names no other term.
  const Abbreviations& abbrevs = g._gAbbreviations.get();
  ASSERT_EQ(abbrevs.size(), 1u) << utils::show(abbrevs);
  const auto& [key, named] = *abbrevs.begin();
  EXPECT_EQ(utils::show(key), "aenc(<$A,~n>,pk(~ltk))");
  EXPECT_EQ(utils::show(named.first), "AE1");
  EXPECT_EQ(named.second, key);
  std::size_t uses = 0;
  for (const auto& [cluster, n] : placedNodes(repr)) {
    const RuleACInst& r = std::get<SystemNode>(n._nNodeType).rule;
    for (const auto* facts : {&r._rPrems, &r._rActs, &r._rConcs})
      for (const LNFact& f : *facts)
        for (const term::LNTerm& t : f.factTerms) uses += occurrences(key, t);
  }
  EXPECT_GE(uses, 2u);
}

}  // namespace graph_road_live_test
