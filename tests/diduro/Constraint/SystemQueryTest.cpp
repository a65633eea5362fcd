// The read-only queries over a constraint system: node lookups, premise, conclusion and action
// listings, goal listings, relations, precedence and the yes/no tests.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Constraint/System.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "utils/Graph.hpp"

namespace diduro::systest {
namespace system_query_test {

// The tests build small systems by hand, through addNode, insertGoal and markSolved or by
// inserting atoms and edges directly, and compare each query's answer with a value written out in
// full. The builders take the system by value and return the changed copy, so every test can start
// from the one shared `empty`. Listings are compared as vectors, so their order and their
// duplicates are part of what is checked. The last test has no fixed answers: it checks the
// precedence test against plain reachability on random relations.
const NodeId i = node("i", 1), j = node("j", 2), k = node("k", 3);
const System empty = emptySystem(SourceKind::RawSource, false);

TEST(SystemQuery, EmptySystem) {
  EXPECT_TRUE(allPrems(empty).empty());
  EXPECT_TRUE(allInPrems(empty).empty());
  EXPECT_TRUE(allKDConcs(empty).empty());
  EXPECT_TRUE(allActions(empty).empty());
  EXPECT_TRUE(allKUActions(empty).empty());
  EXPECT_TRUE(unsolvedChains(empty).empty());
  EXPECT_TRUE(unsolvedPremises(empty).empty());
  EXPECT_TRUE(unsolvedTrivialGoals(empty).empty());
  EXPECT_TRUE(rawLessRel(empty).empty());
  EXPECT_FALSE(dgIsNotEmpty(empty));
  EXPECT_FALSE(nonEmptyGraph(empty));
  EXPECT_FALSE(isLast(empty, i));
  EXPECT_FALSE(isInTrace(empty, i));
  // True because there is no formula that could be open.
  EXPECT_TRUE(allFormulasAreSolved(empty));
  // An absent node gives a null pointer, not an exception, so callers must test the result.
  EXPECT_EQ(nodeRuleSafe(i, empty), nullptr);
  EXPECT_EQ(goalRule(empty, ActionG{i, fct("A", {})}), nullptr);
}

TEST(SystemQuery, OneActionGoal) {
  const Goal g = ActionG{i, kuFact(msg("x"))};
  const System s = insertGoal(empty, g);
  EXPECT_TRUE(nonEmptyGraph(s));
  // The goal is open but no node was added: nonEmptyGraph counts such a goal, dgIsNotEmpty does
  // not.
  EXPECT_FALSE(dgIsNotEmpty(s));
  EXPECT_TRUE(isInTrace(s, i));
  EXPECT_EQ(allActions(s), (std::vector<std::pair<NodeId, LNFact>>{{i, kuFact(msg("x"))}}));
  EXPECT_EQ(allKUActions(s).size(), 1u);
  // The only action goal is a KU fact, which this listing leaves out.
  EXPECT_TRUE(standardActionAtoms(s).empty());
  // markSolved keeps the goal's entry and only sets its flag, so the empty answers below come from
  // the status, not from a missing goal.
  const System t = markSolved(s, g);
  EXPECT_FALSE(nonEmptyGraph(t));
  EXPECT_FALSE(isInTrace(t, i));
  EXPECT_TRUE(allActions(t).empty());
}

TEST(SystemQuery, PremisesConclusionsAndActions) {
  const LNTerm x = msg("x"), y = msg("y"), z = msg("z");
  System s = addNode(empty, i,
                     protoInst("A", {fct("St", {x, y, z}), inFact(x), freshFact(z)},
                               {kdFact(x), kuFact(y)}, {fct("Act", {x})}));
  s = insertGoal(s, ActionG{i, fct("Act", {x})});
  using P = std::tuple<NodeId, PremIdx, std::int64_t, LNTerm>;
  // Each tuple is node, premise index, position of the term in the fact, term. St yields three
  // entries for its three terms; the fresh premise at index 2 yields none.
  EXPECT_EQ(allPrems(s), (std::vector<P>{{i, PremIdx{0}, 0, x},
                                         {i, PremIdx{0}, 1, y},
                                         {i, PremIdx{0}, 2, z},
                                         {i, PremIdx{1}, 0, x}}));
  EXPECT_EQ(allInPrems(s), (std::vector<std::tuple<NodeId, PremIdx, LNTerm>>{{i, PremIdx{1}, x}}));
  // The node has a KD and a KU conclusion; just the KD one is listed, with the whole rule instance
  // and the fact's term.
  const auto kd = allKDConcs(s);
  ASSERT_EQ(kd.size(), 1u);
  EXPECT_EQ(std::get<1>(kd[0]), *nodeRuleSafe(i, s));
  EXPECT_EQ(std::get<2>(kd[0]), x);
  // The goal first, then the node's own action.
  EXPECT_EQ(allActions(s),
            (std::vector<std::pair<NodeId, LNFact>>{{i, fct("Act", {x})}, {i, fct("Act", {x})}}));
  EXPECT_EQ(nodePremFact(prem(i, 1), s), inFact(x));
  EXPECT_EQ(nodeConcFact(conc(i, 1), s), kuFact(y));
  // The rule has premises 0 to 2, so index 3 is the first one past the end.
  EXPECT_EQ(resolveNodePremFact(prem(i, 3), s), std::nullopt);
  EXPECT_EQ(resolveNodeConcFact(conc(i, 0), s), kdFact(x));
  // No node j was added, so the lookup ends before any premise index matters.
  EXPECT_EQ(resolveNodePremFact(prem(j, 0), s), std::nullopt);
}

TEST(SystemQuery, GoalListings) {
  const LNTerm x = msg("x"), y = msg("y");
  System s = addNode(empty, i, protoInst("A", {}, {}));
  s = insertGoal(s, PremiseG{prem(j, 0), fct("P", {x})});
  s = insertGoal(s, PremiseG{prem(j, 1), fct("P", {x, x})});  // a repeated variable: not trivial
  s = insertGoal(s, PremiseG{prem(k, 0), fct("Q", {y})});
  s = insertGoal(s, ActionG{i, fct("Act", {x})});  // trivial, but not a KU fact
  s = insertGoal(s, ActionG{j, kuFact(y)});
  s = insertGoal(s, ChainG{conc(i, 0), prem(j, 0)});
  using T = std::pair<TrivialGoalPlace, LNFact>;
  // The order is not that of insertion: the premise at k comes before the one at j, and the KU
  // action comes last. An action's place is the bare node, held as alternative 1 of the variant.
  EXPECT_EQ(unsolvedTrivialGoals(s),
            (std::vector<T>{{TrivialGoalPlace(prem(k, 0)), fct("Q", {y})},
                            {TrivialGoalPlace(prem(j, 0)), fct("P", {x})},
                            {TrivialGoalPlace(std::in_place_index<1>, j), kuFact(y)}}));
  // All three premise goals count here, P(x, x) included, since triviality plays no part.
  EXPECT_EQ(unsolvedPremises(s).size(), 3u);
  EXPECT_EQ(unsolvedChains(s),
            (std::vector<std::pair<NodeConc, NodePrem>>{{conc(i, 0), prem(j, 0)}}));
  // The chain goal gets no rule although both its ends lie at the existing node i; the action goal
  // at i does get one.
  EXPECT_EQ(goalRule(s, ChainG{conc(i, 0), prem(i, 0)}), nullptr);
  EXPECT_NE(goalRule(s, ActionG{i, fct("Act", {x})}), nullptr);
  // The conclusion and premise indices are dropped, leaving the two nodes.
  EXPECT_EQ(chainNodes(unsolvedChains(s)[0]), (NodePair{i, j}));
}

TEST(SystemQuery, RelationsKeepDuplicates) {
  System s = empty;
  s._sLessAtoms.insert(LessAtom{i, j, Reason::Formula});
  s._sEdges.insert(Edge{conc(i, 0), prem(j, 0)});
  s = insertGoal(s, ChainG{conc(j, 0), prem(k, 0)});
  // (i, j) appears twice, once from the ordering atom and once from the edge; the open chain adds
  // (j, k).
  EXPECT_EQ(rawLessRel(s), (std::vector<NodePair>{{i, j}, {i, j}, {j, k}}));
  // The ordering atom does not count as an edge, so (i, j) appears once here.
  EXPECT_EQ(rawEdgeRel(s), (std::vector<NodePair>{{i, j}, {j, k}}));
}

TEST(SystemQuery, Precedence) {
  System s = empty;
  s._sLessAtoms.insert(LessAtom{i, j, Reason::Formula});
  s._sEdges.insert(Edge{conc(j, 0), prem(k, 0)});
  // Only the stored atom is returned; the edge from j to k adds no pair, though alwaysBefore
  // follows it.
  EXPECT_EQ(getLessAtoms(s), (std::set<NodePair>{{i, j}}));
  const AlwaysBefore before = alwaysBefore(s);
  struct Row {
    NodeId a, b;
    bool expected;
  };
  const NodeId l = node("l", 4);
  // i reaches k by way of j, first over the atom and then over the edge. A node is also before
  // itself, even l, which occurs nowhere in the system.
  for (const Row& r : std::vector<Row>{{i, j, true},
                                       {j, k, true},
                                       {i, k, true},
                                       {k, i, false},
                                       {i, i, true},
                                       {l, l, true},
                                       {k, l, false}})
    EXPECT_EQ(before(r.a, r.b), r.expected) << r.a.name << " " << r.b.name;
  // A chain counts while it is open.
  const Goal chain = ChainG{conc(k, 0), prem(l, 0)};
  System c = insertGoal(empty, chain);
  EXPECT_TRUE(alwaysBefore(c)(k, l));
  EXPECT_FALSE(alwaysBefore(markSolved(c, chain))(k, l));
  // Two reasons between the same nodes: one atom, one pair.
  s._sLessAtoms.insert(LessAtom{i, j, Reason::Fresh});
  // The reason takes no part in telling atoms apart, so the second insert adds no element.
  EXPECT_EQ(s._sLessAtoms.size(), 1u);
  EXPECT_FALSE(alwaysBefore(empty)(i, j));
}

// On random atoms, edges and chains the prepared test answers what `reachableSet` over
// `rawLessRel` answers.
TEST(SystemQuery, PrecedenceAgreesWithReachableSet) {
  // The fixed seed repeats the same systems on each run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(0, 7), kind(0, 2);
  for (int round = 0; round < 30; ++round) {
    System s = empty;
    for (int e = 0; e < 9; ++e) {
      // Only eight nodes are in play, so self-loops, cycles and repeated pairs can all turn up.
      const NodeId a = node("n", pick(rng)), b = node("n", pick(rng));
      switch (kind(rng)) {
        case 0:
          s._sLessAtoms.insert(LessAtom{a, b, Reason::Formula});
          break;
        case 1:
          // Using e as an index keeps edges distinct when the same two nodes are drawn again; the
          // chain case does the same. Repeated ordering atoms just merge.
          s._sEdges.insert(Edge{conc(a, 0), prem(b, e)});
          break;
        default:
          s = insertGoal(s, ChainG{conc(a, e), prem(b, 0)});
      }
    }
    const AlwaysBefore before = alwaysBefore(s);
    // The reference answer is searched afresh from each start node over this list, while `before`
    // is prepared once per round.
    const auto rel = rawLessRel(s);
    for (int a = 0; a < 8; ++a)
      for (int b = 0; b < 8; ++b)
        EXPECT_EQ(
            before(node("n", a), node("n", b)),
            utils::reachableSet(std::vector<NodeId>{node("n", a)}, rel).contains(node("n", b)));
  }
}

}  // namespace system_query_test
}  // namespace diduro::systest
