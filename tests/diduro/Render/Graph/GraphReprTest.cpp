/*
 * Checks the graph representation on small hand-built graphs: its printed text, its equality and
 * order, the name and role queries, the edge list, and the two ways of gathering nodes into
 * clusters. The helpers build nodes and edges from plain strings, and an edge refers to its ends
 * by id only, so a test can name an end that has no node. Clustering takes a graph with top-level
 * nodes and edges and returns a new one in which grouped nodes, and the edges inside a group, have
 * moved into named clusters. The expected values are ordered vectors, so the tests fix the order
 * of clusters, nodes and edges as well as their content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Render/Graph/GraphRepr.hpp"
#include "tests/diduro/Render/Graph/GraphSystemBuilder.hpp"

namespace graph_repr_test {

using namespace diduro;
using namespace diduro::graph;
using namespace diduro::graphtest;

// Prints x as it would stand inside an expression of precedence prec. At 11, the place of a
// constructor's argument, a value made of a constructor and its fields is put in parentheses.
template <class T>
std::string showAt(int prec, const T& x) {
  std::string out;
  utils::showsPrec(out, prec, x);
  return out;
}

Node last(const std::string& n) {
  return Node{nid(n), LastActionAtom{}};
}
// Nodes built with the same id, rule and role compare equal, which lets the tests state expected
// clusters by reusing the node variables. Without a role the node has no key for clustering by
// role.
Node proto(const std::string& n, const std::string& rule,
           std::optional<std::string> role = std::nullopt) {
  return Node{nid(n), SystemNode{protoRule(rule, {}, {st("C", {msg("x")})}, {}, std::move(role))}};
}
// The indices are fixed at conclusion 0 and premise 0, so two calls with the same names give equal
// edges.
graph::Edge sysEdge(const std::string& a, const std::string& b) {
  return SystemEdge{{{nid(a), ConcIdx{0}}, {nid(b), PremIdx{0}}}};
}
graph::Edge lessEdge(const std::string& a, const std::string& b, Reason r = Reason::Formula) {
  return LessEdge{LessAtom{nid(a), nid(b), r}};
}
// Takes the same ends and indices as sysEdge, so that a comparison of the two can differ in the
// kind of edge alone.
graph::Edge chainEdge(const std::string& a, const std::string& b) {
  return UnsolvedChain{{{nid(a), ConcIdx{0}}, {nid(b), PremIdx{0}}}};
}

// ---- text, equality, order -----------------------------------------------------------------

TEST(GraphRepr, TextForms) {
  const RuleACInst r = protoRule("R", {}, {});
  struct Case {
    std::string shown;
    std::string expected;
  };
  // The rule's own text is taken from showAt at 11 rather than spelled out, so that case checks
  // only the constructor name and the precedence handed to its argument. The cluster named say
  // "hi" checks that quotes inside a name are escaped.
  for (const auto& c : std::vector<Case>{
           {utils::show(GraphRepr{}), "GraphRepr {_grClusters = [], _grNodes = [], _grEdges = []}"},
           {utils::show(last("v")), "Node {_nNodeId = #v, _nNodeType = LastActionAtom}"},
           {utils::show(NodeType{MissingNode{Left{ConcIdx{2}}}}),
            "MissingNode (Left (ConcIdx {getConcIdx = 2}))"},
           {utils::show(NodeType{MissingNode{Right{PremIdx{0}}}}),
            "MissingNode (Right (PremIdx {getPremIdx = 0}))"},
           {utils::show(NodeType{UnsolvedActionNode{}}), "UnsolvedActionNode []"},
           {utils::show(NodeType{SystemNode{r}}), "SystemNode " + showAt(11, r)},
           {utils::show(sysEdge("a", "b")),
            "SystemEdge ((#a,ConcIdx {getConcIdx = 0}),(#b,PremIdx {getPremIdx = 0}))"},
           {utils::show(chainEdge("a", "b")),
            "UnsolvedChain ((#a,ConcIdx {getConcIdx = 0}),(#b,PremIdx {getPremIdx = 0}))"},
           {utils::show(lessEdge("a", "b", Reason::Adversary)),
            "LessEdge (LessAtom {_laSmaller = #a, _laLarger = #b, _laReason = adversary})"},
           {utils::show(Cluster{"say \"hi\"", {}, {}}),
            "Cluster {_cName = \"say \\\"hi\\\"\", _cNodes = [], _cEdges = []}"},
           {utils::show(
                GraphRepr{{Cluster{"A_Session_1", {last("v")}, {}}}, {}, {lessEdge("a", "b")}}),
            "GraphRepr {_grClusters = [Cluster {_cName = \"A_Session_1\", _cNodes = [Node "
            "{_nNodeId = #v, _nNodeType = LastActionAtom}], _cEdges = []}], _grNodes = [], "
            "_grEdges = [LessEdge (LessAtom {_laSmaller = #a, _laLarger = #b, _laReason = "
            "formula})]}"},
       }) {
    EXPECT_EQ(c.shown, c.expected);
  }
  EXPECT_EQ(showAt(11, last("v")), "(Node {_nNodeId = #v, _nNodeType = LastActionAtom})");
}

TEST(GraphRepr, EqualityAndOrder) {
  // Each pair: first strictly below second.
  struct Case {
    std::string what;
    Node lo, hi;
  };
  // The same rule stands on both sides of the index case, so only the ids can decide it: z with
  // index 1 comes before a with index 2, although a is the smaller name.
  const NodeType sys = SystemNode{protoRule("R", {}, {})};
  for (const auto& c : std::vector<Case>{
           {"node type order", Node{nid("v"), sys}, Node{nid("v"), UnsolvedActionNode{}}},
           {"action before last", Node{nid("v"), UnsolvedActionNode{{st("A", {})}}}, last("v")},
           {"last before missing", last("v"), Node{nid("v"), MissingNode{Left{ConcIdx{0}}}}},
           {"Left before Right whatever the index", Node{nid("v"), MissingNode{Left{ConcIdx{9}}}},
            Node{nid("v"), MissingNode{Right{PremIdx{0}}}}},
           {"index before name", Node{NodeId("z", term::LSortNode, 1), sys},
            Node{NodeId("a", term::LSortNode, 2), sys}},
           {"name when index equal", last("a"), last("b")},
       }) {
    EXPECT_LT(c.lo, c.hi) << c.what;
    EXPECT_NE(c.lo, c.hi) << c.what;
  }
  // Both sides carry index 1, so the difference must come from Left against Right and not from the
  // number.
  EXPECT_NE(Node(Node{nid("v"), MissingNode{Left{ConcIdx{1}}}}),
            Node(Node{nid("v"), MissingNode{Right{PremIdx{1}}}}));

  // Edges: kind first; ordering atoms compare without their reasons, while their texts differ.
  EXPECT_LT(sysEdge("z", "z"), lessEdge("a", "a"));
  EXPECT_LT(lessEdge("z", "z"), chainEdge("a", "a"));
  EXPECT_NE(sysEdge("a", "b"), chainEdge("a", "b"));
  const graph::Edge f = lessEdge("a", "b", Reason::Formula);
  const graph::Edge n = lessEdge("a", "b", Reason::NormalForm);
  EXPECT_EQ(f, n);
  // Equality alone is not enough for sorted containers, which treat two values as the same when
  // neither is below the other. Both directions are checked so that order and equality agree.
  EXPECT_FALSE(f < n);
  EXPECT_FALSE(n < f);
  EXPECT_NE(utils::show(f), utils::show(n));

  // Facts compare without their annotations.
  LNFact annotated = st("A", {msg("x")});
  annotated.factAnnotations.insert(SolveFirst);
  EXPECT_EQ(NodeType(UnsolvedActionNode{{annotated}}),
            NodeType(UnsolvedActionNode{{st("A", {msg("x")})}}));

  // Cluster names by character code, a prefix first; then nodes.
  EXPECT_LT((Cluster{"Zed", {}, {}}), (Cluster{"alpha", {}, {}}));
  // The node z in the first cluster cannot push it behind the second, which has no nodes: the
  // names differ, so the nodes are not compared.
  EXPECT_LT((Cluster{"A", {last("z")}, {}}), (Cluster{"A_", {}, {}}));
  EXPECT_LT((Cluster{"A", {last("a")}, {}}), (Cluster{"A", {last("b")}, {}}));
}

// ---- names, roles, adjacency ---------------------------------------------------------------

TEST(GraphRepr, NodeQueries) {
  const Node withRole = proto("a", "Client_3", "Client");
  const Node noRole = proto("b", "Setup");
  // A rule name that begins with an underscore comes back with one more in front, so _x reads as
  // __x. Compare against the returned form, not the name given to the rule.
  const Node escaped = proto("c", "_x");
  const Node fresh = proto("d", "Fresh");
  const Node intruder{nid("e"), SystemNode{intrRule(IRecvRule{}, {}, {})}};
  const Node missing{nid("f"), MissingNode{Right{PremIdx{0}}}};

  EXPECT_EQ(getRuleNameByNode(withRole), "Client_3");
  EXPECT_EQ(getNodeRole(withRole), "Client");
  EXPECT_EQ(getRuleNameByNode(noRole), "Setup");
  EXPECT_EQ(getNodeRole(noRole), std::nullopt);
  EXPECT_EQ(getRuleNameByNode(escaped), "__x");
  EXPECT_EQ(getRuleNameByNode(fresh), "Fresh");
  EXPECT_EQ(extractBaseName(*getRuleNameByNode(fresh)), std::nullopt);
  // Covers the nodes without a protocol rule: an intruder step, which is still a SystemNode, and
  // the three node types that hold no rule. Both queries must answer with nullopt, not an empty
  // string.
  for (const Node& n : {intruder, missing, last("g"), Node{nid("h"), UnsolvedActionNode{}}}) {
    EXPECT_EQ(getRuleNameByNode(n), std::nullopt) << utils::show(n);
    EXPECT_EQ(getNodeRole(n), std::nullopt) << utils::show(n);
  }
  EXPECT_EQ(extractRole(intrRule(ISendRule{}, {}, {})), std::nullopt);
  // The name is made from the id alone, so a missing node and an intruder node with the same id
  // get the same name.
  EXPECT_EQ(getNodeName(missing), "node#f");
  EXPECT_EQ(getNodeName(Node{nid("f"), SystemNode{intrRule(IRecvRule{}, {}, {})}}), "node#f");
}

// The name is cut at its last underscore, provided that only digits, or nothing, follow it.
// Key_2_7 loses just _7 and gives Key_2, while Client_1a has a letter after the digit and gives
// nullopt. An empty base, as from _7, is a result and differs from nullopt.
TEST(GraphRepr, BaseNames) {
  struct Case {
    std::string name;
    std::optional<std::string> base;
  };
  for (const auto& c : std::vector<Case>{
           {"Client_1", "Client"},
           {"Client_Send_12", "Client_Send"},
           {"Server_Session_3", "Server_Session"},
           {"Key_2_7", "Key_2"},
           {"Client_", "Client"},
           {"A__3", "A_"},
           {"_7", ""},
           {"__5", "_"},
           {"Client_Send", std::nullopt},
           {"Client_1a", std::nullopt},
           {"A_3_b", std::nullopt},
           {"Client", std::nullopt},
           {"42", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(extractBaseName(c.name), c.base) << c.name;
  }
}

// Top-level nodes come first, then those of the clusters. Edges are looked up across both levels:
// c finds its chain inside the cluster, d finds its edge at top level. Targets are listed once per
// edge, so a has b twice, and x is listed although no node has that id.
TEST(GraphRepr, EdgeListFollowsOutgoingEdgesInOrder) {
  const Node A = last("a"), B = last("b"), C = last("c"), D = last("d");
  const GraphRepr g{{Cluster{"K", {C, D}, {chainEdge("c", "d")}}},
                    {A, B},
                    {sysEdge("a", "b"), lessEdge("b", "c"), lessEdge("a", "b"), sysEdge("d", "x")}};
  const std::vector<EdgeListEntry> expected{{A, nid("a"), {nid("b"), nid("b")}},
                                            {B, nid("b"), {nid("c")}},
                                            {C, nid("c"), {nid("d")}},
                                            {D, nid("d"), {nid("x")}}};
  EXPECT_EQ(toEdgeList(g), expected);
  EXPECT_TRUE(toEdgeList(GraphRepr{}).empty());

  // A repeated node gets a triple per occurrence; a self edge lists the node itself.
  const GraphRepr twice{{Cluster{"K", {A}, {}}}, {A}, {lessEdge("a", "a")}};
  const std::vector<EdgeListEntry> both{{A, nid("a"), {nid("a")}}, {A, nid("a"), {nid("a")}}};
  EXPECT_EQ(toEdgeList(twice), both);
}

// ---- clustering ----------------------------------------------------------------------------

std::vector<std::string> clusterNames(const GraphRepr& g) {
  std::vector<std::string> out;
  for (const Cluster& c : g._grClusters) out.push_back(c._cName);
  return out;
}

// System edges join a, c and d, while the ordering edge from b to a joins nothing. Walking the
// nodes in input order finds the component of a first and b second; numbering runs backwards, so b
// gets Session_1 and the larger component Session_2. The edge ba then crosses two clusters and
// stays at top level.
TEST(GraphRepr, ResponderComponentsNumberedInReverseDiscovery) {
  const Node A = proto("a", "R1", "Responder"), B = proto("b", "R2", "Responder"),
             C = proto("c", "R3", "Responder"), D = proto("d", "R4", "Responder");
  const graph::Edge ac = sysEdge("a", "c"), dc = sysEdge("d", "c"), ba = lessEdge("b", "a");
  const GraphRepr g = addClusterByRole(GraphRepr{{}, {A, B, C, D}, {ac, dc, ba}});
  ASSERT_EQ(clusterNames(g),
            (std::vector<std::string>{"Responder_Session_1", "Responder_Session_2"}));
  EXPECT_EQ(g._grClusters[0]._cNodes, std::vector<Node>{B});
  EXPECT_TRUE(g._grClusters[0]._cEdges.empty());
  EXPECT_EQ(g._grClusters[1]._cNodes, (std::vector<Node>{A, C, D}));
  EXPECT_EQ(g._grClusters[1]._cEdges, (std::vector<graph::Edge>{ac, dc}));
  EXPECT_TRUE(g._grNodes.empty());
  EXPECT_EQ(g._grEdges, std::vector<graph::Edge>{ba});
}

// Groups follow the character order of their keys, so upper case comes before lower case, whatever
// the input order. The node end shares the id a with alice but has no role, and must stay outside:
// belonging to a cluster is decided per node, not per id.
TEST(GraphRepr, RoleGroupsInKeyOrderAndWhatStaysOutside) {
  const Node alice = proto("a", "A1", "Alice"), bob = proto("b", "B1", "Bob"),
             lower = proto("c", "C1", "alice"), plain = proto("d", "D1"),
             intruder{nid("e"), SystemNode{intrRule(IRecvRule{}, {}, {})}}, end = last("a");
  const std::vector<graph::Edge> edges{sysEdge("a", "e"), chainEdge("b", "b"), sysEdge("d", "a")};
  const GraphRepr g =
      addClusterByRole(GraphRepr{{}, {lower, plain, bob, intruder, alice, end}, edges});
  EXPECT_EQ(clusterNames(g),
            (std::vector<std::string>{"Alice_Session_1", "Bob_Session_1", "alice_Session_1"}));
  EXPECT_EQ(g._grNodes, (std::vector<Node>{plain, intruder, end}));
  // The chain from b to itself lies in Bob's cluster; edges to outside nodes stay at top level.
  EXPECT_EQ(g._grClusters[1]._cEdges, std::vector<graph::Edge>{chainEdge("b", "b")});
  EXPECT_EQ(g._grEdges, (std::vector<graph::Edge>{sysEdge("a", "e"), sysEdge("d", "a")}));
}

TEST(GraphRepr, ClusteringEdgeCases) {
  // Nodes joined only by ordering atoms or chains form one cluster each: A and B give 1 = B,
  // 2 = A, and the edge between them stays outside.
  const Node A = proto("a", "X", "R"), B = proto("b", "Y", "R");
  const GraphRepr apart = addClusterByRole(GraphRepr{{}, {A, B}, {lessEdge("a", "b")}});
  ASSERT_EQ(apart._grClusters.size(), 2u);
  EXPECT_EQ(apart._grClusters[0]._cNodes, std::vector<Node>{B});
  EXPECT_EQ(apart._grClusters[1]._cNodes, std::vector<Node>{A});
  EXPECT_EQ(apart._grEdges, std::vector<graph::Edge>{lessEdge("a", "b")});

  // Against its direction a system edge still joins: all point to one node.
  const Node C = proto("c", "Z", "R");
  const GraphRepr star =
      addClusterByRole(GraphRepr{{}, {A, B, C}, {sysEdge("a", "c"), sysEdge("b", "c")}});
  ASSERT_EQ(star._grClusters.size(), 1u);
  EXPECT_EQ(star._grClusters[0]._cNodes, (std::vector<Node>{A, B, C}));

  // No node with a key: nothing moves. Clusters of the argument are dropped.
  const std::vector<graph::Edge> es{sysEdge("x", "y")};
  // The node y has a protocol rule but no role, so it has no key either. The result must equal the
  // argument, edge included.
  const GraphRepr none{{}, {last("x"), proto("y", "Y")}, es};
  EXPECT_EQ(addClusterByRole(none), none);
  // The node z goes away together with its old cluster and is not returned to the top level. Run
  // clustering on a graph whose nodes are still at top level, or they are lost.
  const GraphRepr earlier{{Cluster{"Old", {last("z")}, {}}}, {A}, {}};
  EXPECT_EQ(clusterNames(addClusterByRole(earlier)), std::vector<std::string>{"R_Session_1"});
  EXPECT_TRUE(addClusterByRole(earlier)._grNodes.empty());

  auto [clusters, nodes, edges] = addCluster({}, es, {}, kSessionSeparator);
  EXPECT_TRUE(clusters.empty());
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(edges, es);
}

// The base name serves as the key in place of the role. Init_1_2 loses only its last number, so
// its cluster is Init_1_Session_1, and Setup and Fresh, having no numbered ending, stay at top
// level. A shared base name does not join nodes by itself: with only an ordering edge between
// them, the two clients get a cluster each.
TEST(GraphRepr, SimilarNamesGroupByBaseName) {
  const Node c1 = proto("a", "Client_1"), c2 = proto("b", "Client_2"), setup = proto("c", "Setup"),
             init = proto("d", "Init_1_2"), fresh = proto("e", "Fresh");
  const GraphRepr joined = addIntelligentClusterUsingSimilarNames(
      GraphRepr{{}, {c1, c2, setup, init, fresh}, {sysEdge("a", "b")}});
  EXPECT_EQ(clusterNames(joined),
            (std::vector<std::string>{"Client_Session_1", "Init_1_Session_1"}));
  EXPECT_EQ(joined._grClusters[0]._cNodes, (std::vector<Node>{c1, c2}));
  EXPECT_EQ(joined._grNodes, (std::vector<Node>{setup, fresh}));
  const GraphRepr apart =
      addIntelligentClusterUsingSimilarNames(GraphRepr{{}, {c1, c2}, {lessEdge("a", "b")}});
  EXPECT_EQ(clusterNames(apart),
            (std::vector<std::string>{"Client_Session_1", "Client_Session_2"}));
  // Clusters of one group share the base name the renderers colour by.
  EXPECT_EQ(extractBaseName(apart._grClusters[0]._cName), "Client_Session");
}

}  // namespace graph_repr_test
