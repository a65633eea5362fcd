/*
 * Checks the way from a constraint system and a set of options to a graph: how options are read
 * and ordered, which nodes, edges and clusters systemToGraph yields, and how the graph's lazily
 * computed fields behave. A case builds its system with SystemBuilder, or takes the empty one,
 * converts it, and reads the representation or the abbreviations through get(). Clusters hold
 * nodes and edges of their own, so checks over a whole graph go through allNodes and allEdges.
 * Expected lists are compared element by element, which makes the order of nodes and edges part of
 * what is tested.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Diduro/Render/Graph/Graph.hpp"
#include "tests/diduro/Render/Graph/GraphSystemBuilder.hpp"

namespace graph_test {

using namespace diduro;
using namespace diduro::graph;
using namespace diduro::graphtest;
using SL = SimplificationLevel;

// ---- levels and options --------------------------------------------------------------------

TEST(GraphOptions, LevelTextAndReading) {
  EXPECT_EQ(utils::show(SL::SL2), "SL2");
  std::string atApp;
  // Precedence 11 is that of a constructor's argument, where a compound value would be put in
  // parentheses; a level is a single word and gets none.
  utils::showsPrec(atApp, 11, SL::SL2);
  EXPECT_EQ(atApp, "SL2");
  EXPECT_EQ(utils::show(std::vector<SL>{SL::SL0, SL::SL2}), "[SL0,SL2]");
  EXPECT_EQ(levelNum(SL::SL0), 0);
  EXPECT_EQ(levelNum(SL::SL3), 3);
  EXPECT_LT(SL::SL1, SL::SL2);

  struct Case {
    std::string text;
    std::optional<SL> level;
  };
  // A level may be wrapped in blanks and balanced parentheses, but must be the whole text. Letter
  // case counts, and a following letter, digit, underscore or quote makes a longer word, so "SL31"
  // is refused rather than read as SL3 with a rest.
  for (const auto& c : std::vector<Case>{
           {"SL3", SL::SL3},
           {"  SL0 ", SL::SL0},
           {"((SL3))", SL::SL3},
           {" ( ( SL3 ) ) ", SL::SL3},
           {"sl3", std::nullopt},
           {"SL3x", std::nullopt},
           {"SL31", std::nullopt},
           {"SL3_", std::nullopt},
           {"SL3'", std::nullopt},
           {"SL4", std::nullopt},
           {"3", std::nullopt},
           {"(SL3", std::nullopt},
           {"SL3)", std::nullopt},
           {"SL3 SL2", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(readSimplificationLevel(c.text), c.level) << c.text;
  }
  EXPECT_EQ(readSimplificationLevels("[SL0,SL2]"), (std::vector<SL>{SL::SL0, SL::SL2}));
  EXPECT_EQ(readSimplificationLevels(" [ SL1 , (SL3) ] "), (std::vector<SL>{SL::SL1, SL::SL3}));
  // An empty list is a successful reading with no levels, unlike the nullopt of the refusals
  // below. One bad element or a trailing comma refuses the whole list.
  EXPECT_EQ(readSimplificationLevels("[]"), std::vector<SL>{});
  EXPECT_EQ(readSimplificationLevels("[SL0,]"), std::nullopt);
  EXPECT_EQ(readSimplificationLevels("[sl0]"), std::nullopt);
  EXPECT_EQ(readSimplificationLevels("SL0"), std::nullopt);
}

TEST(GraphOptions, DefaultsAndOrder) {
  EXPECT_EQ(defaultGraphOptions, (GraphOptions{SL::SL2, false, false, true, true}));
  EXPECT_EQ(GraphOptions{}, defaultGraphOptions);
  // The level decides before the flags do: SL1 with each flag set still sorts below SL2 with none.
  EXPECT_LT((GraphOptions{SL::SL1, true, true, true, true}),
            (GraphOptions{SL::SL2, false, false, false, false}));
  // Among equal levels the flags compare from left to right, so false, true sorts below true,
  // false.
  EXPECT_LT((GraphOptions{SL::SL2, false, true, false, false}),
            (GraphOptions{SL::SL2, true, false, false, false}));
  EXPECT_EQ(goCompress.set(defaultGraphOptions, false)._goCompress, false);
}

// ---- construction --------------------------------------------------------------------------

std::vector<Node> allNodes(const GraphRepr& g) {
  std::vector<Node> out = g._grNodes;
  for (const Cluster& c : g._grClusters) out.insert(out.end(), c._cNodes.begin(), c._cNodes.end());
  return out;
}
std::vector<graph::Edge> allEdges(const GraphRepr& g) {
  std::vector<graph::Edge> out = g._grEdges;
  for (const Cluster& c : g._grClusters) out.insert(out.end(), c._cEdges.begin(), c._cEdges.end());
  return out;
}
// The renderers look every end of every dependency edge up among the nodes.
void expectEveryEdgeEndHasANode(const Graph& g) {
  // Ids are collected into a set because several nodes may share one, such as a rule node that is
  // also the last atom. Ordering edges and unsolved chains are skipped below: their ends may have
  // no node at all.
  std::set<NodeId> ids;
  for (const Node& n : allNodes(g._gRepr.get())) ids.insert(n._nNodeId);
  for (const graph::Edge& e : allEdges(g._gRepr.get())) {
    if (!std::holds_alternative<SystemEdge>(e)) continue;
    EXPECT_TRUE(ids.contains(edgeSource(e))) << utils::show(e);
    EXPECT_TRUE(ids.contains(edgeTarget(e))) << utils::show(e);
  }
}
std::vector<GraphOptions> everyOptions() {
  std::vector<GraphOptions> out;
  // Four levels times sixteen bit patterns give 64 option sets. Each bit drives one flag in field
  // order: bits = 5 sets the first and the third.
  for (SL l : {SL::SL0, SL::SL1, SL::SL2, SL::SL3})
    for (int bits = 0; bits < 16; ++bits)
      out.push_back(
          GraphOptions{l, (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0});
  return out;
}
// SL0 does no transitive reduction and the last flag turns compression off, so a graph built with
// these options shows the system's atoms and nodes unsimplified.
const GraphOptions plain{SL::SL0, false, false, true, false};

// The action on the rule keeps compression from contracting the node, so it is still in the graph
// under the default options.
SystemBuilder& withAction(SystemBuilder& b, const std::string& n, std::size_t prems,
                          std::size_t concs, std::optional<std::string> role = std::nullopt) {
  return b.proto(n, "R" + n, prems, concs, {st("Act", {})}, std::move(role));
}

TEST(SystemToGraph, EmptySystemGivesEmptyGraph) {
  const System s = emptySystem(SourceKind::RawSource, false);
  for (const GraphOptions& o : everyOptions()) {
    const Graph g = systemToGraph(s, o);
    EXPECT_EQ(g._gRepr.get(), GraphRepr{});
    EXPECT_TRUE(g._gAbbreviations.get().empty());
    EXPECT_TRUE(getGraphSinks(g).empty());
  }
}

TEST(SystemToGraph, NodesInTheirOrder) {
  SystemBuilder b;
  withAction(b, "a", 0, 1);
  // Node a is both a rule node and the last atom, so it is expected twice, while its solved action
  // adds nothing. The nodes x, y, p and q are named by edges only and must be filled in as missing
  // nodes; r, s, t and u occur only in an atom and a chain and get none.
  const System s = b.last("a")
                       .action("c", st("B", {}))
                       .action("c", st("A", {}))
                       .action("b", st("C", {}))
                       .action("a", st("D", {}), true)
                       .edge("a", 0, "x", 2)
                       .edge("y", 1, "a", 0)
                       .edge("y", 1, "a", 1)
                       .edge("p", 3, "q", 4)
                       .less("r", "s")
                       .chain("t", 0, "u", 0)
                       .build();
  const Graph g = systemToGraph(s, plain);
  const RuleACInst& ra = *s._sNodes.lookup(nid("a"));
  // Left carries the conclusion index of a missing edge source, Right the premise index of a
  // missing target.
  const Node missingY{nid("y"), MissingNode{Left{ConcIdx{1}}}};
  // Rule nodes come first, then one node per id with unsolved actions, then the last atom, then
  // the missing ends edge by edge. The two facts at c share a node and are sorted, A before B,
  // although B was added first. Missing ends are not merged: y appears once for each of its two
  // edges.
  const std::vector<Node> expected{
      {nid("a"), SystemNode{ra}},
      {nid("b"), UnsolvedActionNode{{st("C", {})}}},
      {nid("c"), UnsolvedActionNode{{st("A", {}), st("B", {})}}},
      {nid("a"), LastActionAtom{}},
      // Edges in set order: a->x, p->q, y->a twice.
      {nid("x"), MissingNode{Right{PremIdx{2}}}},
      {nid("p"), MissingNode{Left{ConcIdx{3}}}},
      {nid("q"), MissingNode{Right{PremIdx{4}}}},
      missingY,
      missingY,
  };
  EXPECT_EQ(g._gRepr.get()._grNodes, expected);
  // Dependency edges come first, then ordering atoms, then unsolved chains.
  EXPECT_EQ(g._gRepr.get()._grEdges,
            (std::vector<graph::Edge>{
                SystemEdge{{{nid("a"), ConcIdx{0}}, {nid("x"), PremIdx{2}}}},
                SystemEdge{{{nid("p"), ConcIdx{3}}, {nid("q"), PremIdx{4}}}},
                SystemEdge{{{nid("y"), ConcIdx{1}}, {nid("a"), PremIdx{0}}}},
                SystemEdge{{{nid("y"), ConcIdx{1}}, {nid("a"), PremIdx{1}}}},
                LessEdge{LessAtom{nid("r"), nid("s"), Reason::Formula}},
                UnsolvedChain{{{nid("t"), ConcIdx{0}}, {nid("u"), PremIdx{0}}}},
            }));
  expectEveryEdgeEndHasANode(g);
}

TEST(SystemToGraph, LevelsCompressionAndPassThroughOptions) {
  SystemBuilder b;
  withAction(b, "a", 0, 1, "Alice");
  withAction(b, "b", 1, 1, "Bob");
  withAction(b, "c", 1, 0, "Alice");
  // The path a -> v -> b gives compression a node to bridge, and b<d<e beside b<e gives reduction
  // an implied atom. That atom has the reason Formula, which is what tells SL2 from SL3.
  const System s = b.intr("v", IRecvRule{}, 1, 1)
                       .edge("a", 0, "v", 0)
                       .edge("v", 0, "b", 0)
                       .less("b", "d", Reason::Fresh)
                       .less("d", "e", Reason::Fresh)
                       .less("b", "e", Reason::Formula)
                       .less("e", "c", Reason::Fresh)
                       .build();
  // Each atom becomes its two names run together, smaller first, so b<d reads "bd".
  auto lessPairs = [](const Graph& g) {
    std::vector<std::string> out;
    for (const graph::Edge& e : allEdges(g._gRepr.get()))
      if (const auto* l = std::get_if<LessEdge>(&e))
        out.push_back(l->atom._laSmaller.name + l->atom._laLarger.name);
    return out;
  };
  GraphOptions o = defaultGraphOptions;
  const Graph sl2 = systemToGraph(s, o);
  const Graph sl3 = systemToGraph(s, goSimplificationLevel.set(o, SL::SL3));
  // The atom b<e follows from b<d and d<e, but SL2 spares it for its reason Formula; SL3 drops it.
  EXPECT_EQ(lessPairs(sl2), (std::vector<std::string>{"bd", "be", "de", "ec"}));
  EXPECT_EQ(lessPairs(sl3), (std::vector<std::string>{"bd", "de", "ec"}));
  EXPECT_EQ(sl3._gSystem, s);
  expectEveryEdgeEndHasANode(sl2);

  // Compression bridged v; the graph keeps the system as given, and the facts of v with it.
  for (const Node& n : allNodes(sl2._gRepr.get())) EXPECT_NE(n._nNodeId, nid("v"));
  EXPECT_EQ(resolveNodePremFact({nid("v"), PremIdx{0}}, sl2), st("Pv", {msg("Pv0")}));
  EXPECT_EQ(resolveNodeConcFact({nid("v"), ConcIdx{0}}, sl2), st("Cv", {msg("Cv0")}));
  // A premise index past the end and an unknown node both give nullopt; v has a single premise, so
  // index 1 is out of range.
  EXPECT_EQ(resolveNodePremFact({nid("v"), PremIdx{1}}, sl2), std::nullopt);
  EXPECT_EQ(resolveNodeConcFact({nid("z"), ConcIdx{0}}, sl2), std::nullopt);

  // Clustered by role: no system edge joins Alice's two nodes (a's edge leads to Bob's b), so
  // each is a cluster of its own, the later-found c first.
  std::vector<std::string> clusters;
  for (const Cluster& c : sl2._gRepr.get()._grClusters) clusters.push_back(c._cName);
  EXPECT_EQ(clusters,
            (std::vector<std::string>{"Alice_Session_1", "Alice_Session_2", "Bob_Session_1"}));

  // SL0 and SL1 build the same graph; so do options that differ only in what the renderers read.
  for (const GraphOptions& base : everyOptions()) {
    const Graph g = systemToGraph(s, base);
    expectEveryEdgeEndHasANode(g);
    auto expectSameGraph = [&](GraphOptions other) {
      const Graph h = systemToGraph(s, other);
      EXPECT_EQ(h._gRepr.get(), g._gRepr.get());
      EXPECT_EQ(h._gAbbreviations.get(), g._gAbbreviations.get());
      // Comparing whole graphs after replacing only the options shows that the other option set
      // left nothing else different, the stored system included.
      EXPECT_EQ(h, gOptions.set(g, other));
    };
    expectSameGraph(goShowAutoSource.set(base, !base._goShowAutoSource));
    expectSameGraph(goAbbreviate.set(base, !base._goAbbreviate));
    if (base._goSimplificationLevel == SL::SL0)
      expectSameGraph(goSimplificationLevel.set(base, SL::SL1));
  }

  // Without compression and reduction the nodes and edges are the system's own.
  const Graph raw = systemToGraph(s, GraphOptions{SL::SL1, false, true, true, false});
  // The four nodes are a, b, c and v. The six edges are the two dependency edges and all four
  // ordering atoms, b<e among them.
  EXPECT_EQ(allNodes(raw._gRepr.get()).size(), 4u);
  EXPECT_EQ(allEdges(raw._gRepr.get()).size(), 6u);
}

TEST(SystemToGraph, SinksAndOrder) {
  SystemBuilder b;
  withAction(b, "a", 0, 1);
  withAction(b, "b", 1, 0);
  const System chain = b.edge("a", 0, "b", 0).build();
  const Graph g = systemToGraph(chain, plain);
  // A sink has no outgoing edge. Node a leads to b, so only b remains, at index 1 because nodes
  // order by name.
  EXPECT_EQ(getGraphSinks(g), std::vector<Node>{g._gRepr.get()._grNodes[1]});
  // The builder is copied before the atom is added. Since b<a alone takes away b's place as a
  // sink, ordering edges count as outgoing edges too.
  const System cycle = SystemBuilder(b).less("b", "a").build();
  EXPECT_TRUE(getGraphSinks(systemToGraph(cycle, plain)).empty());
  // With no edges, each node is a sink, and the sinks keep the graph's node order.
  const System loose = SystemBuilder().last("x").action("y", st("A", {})).build();
  EXPECT_EQ(getGraphSinks(systemToGraph(loose, plain)),
            systemToGraph(loose, plain)._gRepr.get()._grNodes);

  // Graphs order by system first, then options.
  EXPECT_LT(systemToGraph(chain, plain), systemToGraph(cycle, plain));
  EXPECT_LT(systemToGraph(chain, plain), systemToGraph(chain, goCompress.set(plain, true)));
  // A set representation is ready and other fields stay.
  const Graph set = gRepr.set(g, GraphRepr{});
  EXPECT_EQ(gRepr.get(set), GraphRepr{});
  EXPECT_EQ(set._gOptions, g._gOptions);
}

TEST(SystemToGraph, LazyFieldsAreOneValueAcrossThreads) {
  SystemBuilder b;
  // One term shared by the In and Out facts of all twenty rules, so that there is something to
  // abbreviate.
  const LNTerm t = fn("senc", {msg("mmmmmmmmmm"), msg("k")});
  for (int i = 0; i < 20; ++i) {
    const std::string n = "n" + std::to_string(i);
    b.node(n, protoRule("R_" + std::to_string(i), {st("In", {t})}, {st("Out", {t})}, {}, "Role"));
    if (i > 0) b.edge("n" + std::to_string(i - 1), 0, n, 0);
  }
  const Graph g = systemToGraph(b.build(), defaultGraphOptions);
  // Building the graph must not compute its representation; otherwise the threads below would not
  // be the first to ask.
  EXPECT_FALSE(g._gRepr.isComputed());
  std::vector<const Abbreviations*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of a vector sized beforehand, so the slots need no lock.
  // Any race left is on the lazy field itself.
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = &g._gAbbreviations.get(); });
  // Joining comes before the slots are read, which makes the threads' writes visible here.
  for (auto& th : threads) th.join();
  // Addresses are compared, not contents: equal tables computed once per thread would fail.
  for (const Abbreviations* a : seen) EXPECT_EQ(a, seen[0]);
  EXPECT_EQ(lookupAbbreviation(*seen[0], t), msg("SE1"));
  const Graph copy = g;
  // A copied graph shares the computed value instead of computing or copying it again.
  EXPECT_EQ(&copy._gAbbreviations.get(), seen[0]);
  expectEveryEdgeEndHasANode(g);
}

}  // namespace graph_test
