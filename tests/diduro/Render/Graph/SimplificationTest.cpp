/*
 * Checks the two ways a constraint system is made smaller before it is drawn: transitiveReduction,
 * which drops ordering atoms implied by others, and compressSystem, which contracts nodes and
 * joins their neighbours. Systems come from SystemBuilder, and the helpers atoms, nodes and edges
 * turn results into plain lists in set order for comparison. Many cases differ from a contractible
 * system in one detail, so a failure points at the condition that detail stands for. Several also
 * compare whole systems, to show that a step changes nothing beyond the fields it is meant to
 * change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Diduro/Render/Graph/Simplification.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "tests/diduro/Render/Graph/GraphSystemBuilder.hpp"

namespace simplification_test {

using namespace diduro;
using namespace diduro::graph;
using namespace diduro::graphtest;

using Atom = std::tuple<std::string, std::string, Reason>;

// The reason is part of the result, so a test also notices when an atom survives with a different
// reason.
std::vector<Atom> atoms(const System& s) {
  std::vector<Atom> out;
  for (const LessAtom& a : s._sLessAtoms)
    out.emplace_back(a._laSmaller.name, a._laLarger.name, a._laReason);
  return out;
}
std::vector<std::string> nodes(const System& s) {
  std::vector<std::string> out;
  for (const auto& [id, r] : s._sNodes) out.push_back(id.name);
  return out;
}
// Stands for an edge from conclusion c of node a to premise p of node b.
diduro::Edge dep(const std::string& a, std::int64_t c, const std::string& b, std::int64_t p) {
  return diduro::Edge{{nid(a), ConcIdx{c}}, {nid(b), PremIdx{p}}};
}
std::vector<diduro::Edge> edges(const System& s) {
  return s._sEdges.toList();
}
// Every field but the ordering atoms equal.
void expectOnlyAtomsDiffer(const System& a, const System& b) {
  // Takes over b's atoms and then compares whole systems, so a difference in any other compared
  // field fails without being named here.
  System x = a;
  x._sLessAtoms = b._sLessAtoms;
  EXPECT_EQ(x, b);
}

// ---- transitive reduction ------------------------------------------------------------------

TEST(Simplification, TransitiveReductionExamples) {
  using R = Reason;
  // One system with the atoms expected from each value of the flag: false spares atoms whose
  // reason is Formula, true does not.
  struct Case {
    std::string what;
    System s;
    std::vector<Atom> keptSparing;  // flag false
    std::vector<Atom> keptAll;      // flag true
  };
  // An atom goes when a longer path implies it, and dependency edges and unsolved chains serve as
  // steps of such a path. In "edges as steps", a -> b -> c removes a<c, while a<b stays although
  // an edge joins the same pair. The long chain shrinks from six atoms to three. In the cyclic
  // case the chain from b back to a closes a loop, and a<b is kept even though a<c<b leads there
  // too. A solved chain is no step, so a<c stays in the last case.
  const std::vector<Case> cases{
      {"a<c implied by atoms",
       SystemBuilder()
           .less("a", "b", R::Fresh)
           .less("b", "c", R::Fresh)
           .less("a", "c", R::Fresh)
           .build(),
       {{"a", "b", R::Fresh}, {"b", "c", R::Fresh}},
       {{"a", "b", R::Fresh}, {"b", "c", R::Fresh}}},
      {"formula atom spared",
       SystemBuilder()
           .less("a", "b", R::Fresh)
           .less("b", "c", R::Fresh)
           .less("a", "c", R::Formula)
           .build(),
       {{"a", "b", R::Fresh}, {"a", "c", R::Formula}, {"b", "c", R::Fresh}},
       {{"a", "b", R::Fresh}, {"b", "c", R::Fresh}}},
      {"edges as steps",
       SystemBuilder()
           .edge("a", 0, "b", 0)
           .edge("b", 0, "c", 0)
           .less("a", "b", R::NormalForm)
           .less("a", "c", R::Adversary)
           .build(),
       {{"a", "b", R::NormalForm}, {"a", "c", R::Adversary}},
       {{"a", "b", R::NormalForm}}},
      {"long chain",
       SystemBuilder()
           .less("a", "b", R::InjectiveFacts)
           .less("b", "c", R::InjectiveFacts)
           .less("c", "d", R::InjectiveFacts)
           .less("a", "c", R::InjectiveFacts)
           .less("b", "d", R::InjectiveFacts)
           .less("a", "d", R::InjectiveFacts)
           .build(),
       {{"a", "b", R::InjectiveFacts},
        {"b", "c", R::InjectiveFacts},
        {"c", "d", R::InjectiveFacts}},
       {{"a", "b", R::InjectiveFacts},
        {"b", "c", R::InjectiveFacts},
        {"c", "d", R::InjectiveFacts}}},
      {"cycle through an unsolved chain",
       SystemBuilder()
           .less("a", "b", R::Fresh)
           .chain("b", 0, "a", 0)
           .less("a", "c", R::Fresh)
           .less("c", "b", R::Fresh)
           .build(),
       {{"a", "b", R::Fresh}, {"a", "c", R::Fresh}, {"c", "b", R::Fresh}},
       {{"a", "b", R::Fresh}, {"a", "c", R::Fresh}, {"c", "b", R::Fresh}}},
      {"implied only through a solved chain: kept",
       SystemBuilder()
           .less("a", "c", R::Fresh)
           .edge("a", 0, "b", 0)
           .chain("b", 0, "c", 0, true)
           .build(),
       {{"a", "c", R::Fresh}},
       {{"a", "c", R::Fresh}}},
  };
  for (const Case& c : cases) {
    const System sparing = transitiveReduction(c.s, false);
    const System all = transitiveReduction(c.s, true);
    EXPECT_EQ(atoms(sparing), c.keptSparing) << c.what;
    EXPECT_EQ(atoms(all), c.keptAll) << c.what;
    expectOnlyAtomsDiffer(sparing, c.s);
    expectOnlyAtomsDiffer(all, c.s);
    // Reducing twice must equal reducing once: no atom that was kept may become removable through
    // the removal of others.
    EXPECT_EQ(transitiveReduction(sparing, false), sparing) << c.what;
    EXPECT_EQ(transitiveReduction(all, true), all) << c.what;
    // Level 2 is the sparing reduction and level 3 the full one.
    EXPECT_EQ(simplifySystem(2, c.s), sparing) << c.what;
    EXPECT_EQ(simplifySystem(3, c.s), all) << c.what;
    // Other levels leave the system as it is, including values outside 0 to 3 such as -1 and 4.
    for (std::int64_t level : {0, 1, -1, 4}) EXPECT_EQ(simplifySystem(level, c.s), c.s) << c.what;
  }
}

// ---- compression ---------------------------------------------------------------------------

// A protocol node that compression never contracts (it has an action).
SystemBuilder& keep(SystemBuilder& b, const std::string& n, std::size_t prems, std::size_t concs,
                    std::optional<std::string> role = std::nullopt) {
  return b.proto(n, "R" + n, prems, concs, {st("Act", {})}, std::move(role));
}

TEST(Compression, IRecvNodeIsBridged) {
  SystemBuilder b;
  keep(b, "a", 0, 1);
  keep(b, "b", 1, 0);
  // The two edges through v become one that keeps the outer indices: conclusion 0 of a now leads
  // to premise 0 of b.
  const System s = b.intr("v", IRecvRule{}, 1, 1).edge("a", 0, "v", 0).edge("v", 0, "b", 0).build();
  const System c = compressSystem(s);
  EXPECT_EQ(nodes(c), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(edges(c), std::vector<diduro::Edge>{dep("a", 0, "b", 0)});
  // Putting the original nodes and edges back must restore the original system, which shows that
  // compression touched no other field.
  System rest = c;
  rest._sNodes = s._sNodes;
  rest._sEdges = s._sEdges;
  EXPECT_EQ(rest, s);
}

TEST(Compression, TwoNodeChainCollapsesInEitherOrder) {
  // Nodes order by name, so swapping the names puts the first node of the chain before or after
  // the second in the node map. The result must not depend on which comes first.
  for (auto [first, second] : {std::pair{"v", "w"}, std::pair{"w", "v"}}) {
    SystemBuilder b;
    keep(b, "a", 0, 1);
    keep(b, "b", 1, 0);
    const System s = b.intr(first, IRecvRule{}, 1, 1)
                         .intr(second, CoerceRule{}, 1, 1)
                         .edge("a", 0, first, 0)
                         .edge(first, 0, second, 0)
                         .edge(second, 0, "b", 0)
                         .build();
    const System c = compressSystem(s);
    // Both intruder nodes must go: stopping after one contraction would leave a node in the middle
    // of the path.
    EXPECT_EQ(nodes(c), (std::vector<std::string>{"a", "b"})) << first;
    EXPECT_EQ(edges(c), std::vector<diduro::Edge>{dep("a", 0, "b", 0)}) << first;
  }
}

// Each case puts a rule node v beside nodes that cannot be contracted and states the nodes and
// edges that must remain.
TEST(Compression, RuleNodeCases) {
  struct Case {
    std::string what;
    System s;
    std::vector<std::string> nodes;
    std::vector<diduro::Edge> edges;
  };
  std::vector<Case> cases;
  {
    SystemBuilder b;
    keep(b, "b", 2, 0);
    // The fresh node has no premise, hence no incoming edge to join with; its outgoing edge simply
    // goes, and premise 1 of b is left without one.
    cases.push_back({"a fresh node vanishes with its edge",
                     b.proto("v", "Fresh", 0, 1).edge("v", 0, "b", 1).build(),
                     {"b"},
                     {}});
  }
  {
    SystemBuilder b;
    keep(b, "b", 1, 0);
    // Premise 0 of v has no incoming edge, so contracting v would lose the open premise along with
    // the edge to b.
    cases.push_back({"isend with an open premise stays",
                     b.intr("v", ISendRule{}, 1, 1).edge("v", 0, "b", 0).build(),
                     {"b", "v"},
                     {dep("v", 0, "b", 0)}});
  }
  {
    SystemBuilder b;
    keep(b, "a", 1, 1);
    // Bridging v here would join conclusion 0 of a to premise 0 of the same a, so the node and
    // both of its edges are kept.
    cases.push_back(
        {"a self edge is refused",
         b.intr("v", IRecvRule{}, 1, 1).edge("a", 0, "v", 0).edge("v", 0, "a", 0).build(),
         {"a", "v"},
         {dep("a", 0, "v", 0), dep("v", 0, "a", 0)}});
  }
  {
    SystemBuilder b;
    keep(b, "a", 0, 2);
    keep(b, "b", 1, 0);
    // The node has one premise but two incoming edges, and the numbers must agree before it is
    // contracted.
    cases.push_back({"two edges into the one premise fail the count",
                     b.intr("v", IRecvRule{}, 1, 1)
                         .edge("a", 0, "v", 0)
                         .edge("a", 1, "v", 0)
                         .edge("v", 0, "b", 0)
                         .build(),
                     {"a", "b", "v"},
                     {dep("a", 0, "v", 0), dep("a", 1, "v", 0), dep("v", 0, "b", 0)}});
  }
  {
    SystemBuilder b;
    keep(b, "a", 0, 1);
    keep(b, "b", 1, 0);
    // Differs from the next case only in the action on v, which alone decides whether the node
    // stays.
    cases.push_back({"a protocol rule with an action stays",
                     b.proto("v", "Pass", 1, 1, {st("Act", {})})
                         .edge("a", 0, "v", 0)
                         .edge("v", 0, "b", 0)
                         .build(),
                     {"a", "b", "v"},
                     {dep("a", 0, "v", 0), dep("v", 0, "b", 0)}});
  }
  {
    SystemBuilder b;
    keep(b, "a", 0, 1);
    keep(b, "b", 1, 0);
    cases.push_back({"an action-free protocol rule is bridged",
                     b.proto("v", "Pass", 1, 1).edge("a", 0, "v", 0).edge("v", 0, "b", 0).build(),
                     {"a", "b"},
                     {dep("a", 0, "b", 0)}});
  }
  // The same bridgeable irecv node, kept by each thing that pins it.
  auto pinned = [](auto pin) {
    SystemBuilder b;
    keep(b, "a", 0, 1);
    keep(b, "b", 1, 0);
    b.intr("v", IRecvRule{}, 1, 1).edge("a", 0, "v", 0).edge("v", 0, "b", 0);
    pin(b);
    return b.build();
  };
  // What a pinned case must still show: the path through v and all three nodes.
  const std::vector<diduro::Edge> through{dep("a", 0, "v", 0), dep("v", 0, "b", 0)};
  const std::vector<std::string> all{"a", "b", "v"};
  cases.push_back({"the last node", pinned([](SystemBuilder& b) { b.last("v"); }), all, through});
  cases.push_back(
      {"an ordering atom", pinned([](SystemBuilder& b) { b.less("v", "z"); }), all, through});
  // Being an end of the chain is enough; its other end z is not a rule node of the system.
  cases.push_back({"an unsolved chain", pinned([](SystemBuilder& b) { b.chain("z", 0, "v", 0); }),
                   all, through});
  cases.push_back({"a formula", pinned([](SystemBuilder& b) {
                     using namespace diduro::gtest;
                     // The formula mentions v only as a free variable, in an atom that the
                     // system's own ordering atoms do not contain.
                     b.formula(ato(lessA(fv(nodeV("v")), fv(nodeV("z")))));
                   }),
                   all, through});
  cases.push_back({"an unsolved action goal, KU included",
                   pinned([](SystemBuilder& b) { b.action("v", kuFact(msg("x"))); }), all,
                   through});
  // The goal sits at z, not at v. The node variable of v occurs inside the goal's fact, and
  // contracting v would leave it naming a node that is gone.
  cases.push_back({"a variable of an unsolved action's fact", pinned([](SystemBuilder& b) {
                     b.action("z", st("Seen", {term::varTerm(nid("v"))}));
                   }),
                   all, through});
  cases.push_back({"a solved action goal does not pin",
                   pinned([](SystemBuilder& b) { b.action("v", st("A", {}), true); }),
                   {"a", "b"},
                   {dep("a", 0, "b", 0)}});

  for (const Case& c : cases) {
    const System out = compressSystem(c.s);
    EXPECT_EQ(nodes(out), c.nodes) << c.what;
    EXPECT_EQ(edges(out), c.edges) << c.what;
    // Contracting a rule node leaves the goals alone, even the solved action goal at v in the last
    // case, whose node has been removed.
    EXPECT_EQ(out._sGoals, c.s._sGoals) << c.what;
  }
}

TEST(Compression, KnowledgeNodes) {
  using R = Reason;
  const LNTerm pair = term::fAppPair(msg("x"), msg("y"));
  // Places an unsolved KU goal at k between a<k and k<b. The two reasons differ so that a bridging
  // atom shows which one it took. The builder is returned unbuilt, so a case can add to it.
  auto kuNode = [&](const LNTerm& t) {
    return SystemBuilder()
        .action("k", kuFact(t))
        .less("a", "k", R::Formula)
        .less("k", "b", R::Adversary);
  };
  // A pair, an inverse, a public term: bridged with the later atom's reason; the goal goes.
  for (const LNTerm& t : {pair, term::fAppInv(msg("x")), pubVar("p")}) {
    // From a<k with Formula and k<b with Adversary comes a<b with Adversary.
    const System c = compressSystem(kuNode(t).build());
    EXPECT_EQ(atoms(c), (std::vector<Atom>{{"a", "b", R::Adversary}})) << utils::show(t);
    EXPECT_TRUE(c._sGoals.empty()) << utils::show(t);
  }
  // An existing a < b keeps its reason.
  const System kept = compressSystem(kuNode(pair).less("a", "b", R::NormalForm).build());
  EXPECT_EQ(atoms(kept), (std::vector<Atom>{{"a", "b", R::NormalForm}}));
  // A fresh variable or a message application stays, and so does its goal.
  for (const LNTerm& t : {fr("n"), fn("h", {msg("x")})}) {
    const System s = kuNode(t).build();
    EXPECT_EQ(compressSystem(s), s) << utils::show(t);
  }
  // Kept by a non-KU unsolved action at the node, an edge at it, or being last.
  for (auto pin : std::vector<std::function<void(SystemBuilder&)>>{
           [](SystemBuilder& b) { b.action("k", st("Other", {})); },
           [](SystemBuilder& b) { b.edge("k", 0, "z", 0); },
           [](SystemBuilder& b) { b.last("k"); },
       }) {
    SystemBuilder b = kuNode(pair);
    pin(b);
    const System s = b.build();
    // Comparing atoms is enough here: a contraction would replace a<k and k<b by a<b.
    EXPECT_EQ(atoms(compressSystem(s)), atoms(s));
  }
  // n atoms in and m out give n·m bridges; with nothing out, the incoming atoms simply go.
  const System fan = compressSystem(SystemBuilder()
                                        .action("k", kuFact(pair))
                                        .less("a", "k")
                                        .less("c", "k")
                                        .less("k", "b", R::Fresh)
                                        .less("k", "d", R::Fresh)
                                        .build());
  EXPECT_EQ(
      atoms(fan),
      (std::vector<Atom>{
          {"a", "b", R::Fresh}, {"a", "d", R::Fresh}, {"c", "b", R::Fresh}, {"c", "d", R::Fresh}}));
  const System sink =
      compressSystem(SystemBuilder().action("k", kuFact(pair)).less("a", "k").build());
  EXPECT_TRUE(atoms(sink).empty());
  // Goals on a node that is in no atom and no rule: not a candidate.
  const System lone = SystemBuilder().action("k", kuFact(pair)).build();
  EXPECT_EQ(compressSystem(lone), lone);
  // A rule node with KU goals is treated as a rule node only.
  SystemBuilder ruleAndGoal;
  // The action on this rule makes it one that compression keeps. If the goal were judged by
  // itself, its pair would let k be bridged to a<b.
  keep(ruleAndGoal, "k", 0, 0);
  const System rg = ruleAndGoal.action("k", kuFact(pair)).less("a", "k").less("k", "b").build();
  EXPECT_EQ(compressSystem(rg), rg);
}

TEST(Compression, ImpliedAtomsDropped) {
  SystemBuilder b;
  keep(b, "a", 0, 1);
  keep(b, "b", 1, 1);
  keep(b, "c", 1, 0);
  // All three rule nodes have actions, so none is contracted and only the ordering atoms can
  // change. The edge a -> b followed by the unsolved chain from b to c gives the path behind a<c.
  const System s = b.edge("a", 0, "b", 0)
                       .chain("b", 0, "c", 0)
                       .less("a", "b")
                       .less("a", "c")
                       .less("c", "d")
                       .less("d", "e")
                       .less("c", "e")
                       .build();
  const System c = compressSystem(s);
  // Edges and chains imply a<b and a<c; c<e follows only from other atoms and stays.
  EXPECT_EQ(atoms(c), (std::vector<Atom>{{"c", "d", Reason::Formula},
                                         {"c", "e", Reason::Formula},
                                         {"d", "e", Reason::Formula}}));
  expectOnlyAtomsDiffer(c, s);
  // A different source kind and flag from the builder's defaults, which must come through
  // compression unchanged.
  const System empty = emptySystem(SourceKind::RefinedSource, true);
  EXPECT_EQ(compressSystem(empty), empty);
}

}  // namespace simplification_test
