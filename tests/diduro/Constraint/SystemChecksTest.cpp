// Whole-system judgements: initial systems, dependency-graph correctness with its check order, and
// the order of node lists up to new variables.
#include <gtest/gtest.h>

#include "Diduro/Constraint/SystemChecks.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"

namespace diduro::systest {
namespace system_checks_test {

// Checks isInitialSystem, isCorrectDG and compareListsUpToNewVars on systems built by hand,
// without a Maude process. Graph supplies two nodes with matching facts but no edges, and each
// case adds the edges it needs, so a verdict depends on the edges and on any extra node.
// withFormulas replaces both formula sets outright, whatever the system held before. The order in
// which isCorrectDG visits nodes and premises is itself under test, since it decides between a
// plain false and a fatal error.
System withFormulas(System s, FormulaSet fs, FormulaSet solved) {
  s._sFormulas = utils::Shared<FormulaSet>(std::move(fs));
  s._sSolvedFormulas = utils::Shared<FormulaSet>(std::move(solved));
  return s;
}

TEST(SystemChecks, IsInitialSystem) {
  const System e = emptySystem(SourceKind::RawSource, false);
  const auto t = term::BLTerm::lit(LNGuarded::Lit::var(LNGuarded::BV(term::Free<LVar>{node("i")})));
  const LNGuarded f = gnotAtom(Last<term::BLTerm>{t});
  EXPECT_TRUE(isInitialSystem(e));
  EXPECT_TRUE(isInitialSystem(withFormulas(e, {f, gtrue()}, {})));
  // One gfalse among the open formulas is enough to disqualify the system, even beside a harmless
  // formula.
  EXPECT_FALSE(isInitialSystem(withFormulas(e, {f, gfalse()}, {})));
  // One solved formula is enough as well, with open formulas or without, and even when it is
  // gtrue.
  EXPECT_FALSE(isInitialSystem(withFormulas(e, {}, {f})));
  EXPECT_FALSE(isInitialSystem(withFormulas(e, {f}, {gtrue()})));
}

// Node i (index 1) concludes St(x) and Key(x); node j (index 2) has premises St(x) and Key(x).
struct Graph {
  NodeId i = node("i", 1), j = node("j", 2), gone = node("gone", 0);
  LNTerm x = msg("x", 1);
  // As it stands this graph is not correct: both premises of j still lack an edge.
  System base() const {
    System s = emptySystem(SourceKind::RawSource, false);
    s = addNode(s, i, protoInst("Src", {}, {fct("St", {x}), fct("Key", {x})}));
    return addNode(s, j, protoInst("Dst", {fct("St", {x}), fct("Key", {x})}, {}));
  }
  // Takes the system by value, so adding edges leaves the caller's system as it was.
  static System edges(System s, std::vector<Edge> es) {
    for (const auto& e : es) s._sEdges.insert(e);
    return s;
  }
};

TEST(SystemChecks, IsCorrectDGCases) {
  const Graph g;
  // st feeds premise 0 of j, St(x), from conclusion 0 of i; in feeds premise 1, Key(x), from
  // conclusion 1.
  const Edge st{conc(g.i, 0), prem(g.j, 0)}, in{conc(g.i, 1), prem(g.j, 1)};
  // Only the conclusion St(x) carries NoSources here, while the premise it feeds has no
  // annotation.
  const System withAnn =
      addNode(g.base(), g.i,
              protoInst("Src", {},
                        {LNFact{fct("St", {g.x}).factTag, {NoSources}, {g.x}}, fct("Key", {g.x})}));
  struct Row {
    const char* name;
    System s;
    bool correct;
  };
  // A graph is correct when each premise has exactly one edge, from an existing conclusion with
  // the same fact; conclusions may be used any number of times. The row with crossed edges feeds
  // both premises once, so only comparing the facts can reject it.
  const std::vector<Row> rows{
      {"no nodes", emptySystem(SourceKind::RawSource, false), true},
      {"nodes without premises",
       addNode(emptySystem(SourceKind::RawSource, false), g.i, nodeRule(g.i, g.base())), true},
      {"every premise fed once", Graph::edges(g.base(), {st, in}), true},
      {"a premise without edge", Graph::edges(g.base(), {st}), false},
      {"a premise with two edges",
       Graph::edges(g.base(), {st, in, Edge{conc(g.i, 1), prem(g.j, 0)}}), false},
      {"an edge from a different fact",
       Graph::edges(g.base(), {Edge{conc(g.i, 1), prem(g.j, 0)}, Edge{conc(g.i, 0), prem(g.j, 1)}}),
       false},
      {"an edge from a conclusion that does not exist",
       Graph::edges(g.base(), {st, Edge{conc(g.i, 5), prem(g.j, 1)}}), false},
      {"facts that differ only in annotations", Graph::edges(withAnn, {st, in}), true},
      {"a conclusion used twice or never is fine",
       Graph::edges(addNode(g.base(), node("k", 3), protoInst("Dst2", {fct("St", {g.x})}, {})),
                    {st, in, Edge{conc(g.i, 0), prem(node("k", 3), 0)}}),
       true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(isCorrectDG(r.s), r.correct);
  }
}

TEST(SystemChecks, IsCorrectDGStopsAtTheFirstFailure) {
  const Graph g;
  const Edge fromGone{conc(g.gone, 0), prem(g.j, 0)};
  // Node j's last premise has no edge and is checked before its first, whose edge comes from a
  // node that does not exist: the lookup never runs.
  EXPECT_FALSE(isCorrectDG(Graph::edges(g.base(), {fromGone})));
  // A greater node that fails stops the check before node j is looked at at all.
  System s = addNode(g.base(), node("z", 9), protoInst("Late", {fct("Never", {})}, {}));
  // Both premises of j have edges here, so j could not fail before the lookup. Only the unfed
  // premise Never() of z, checked first, keeps the fatal error away.
  EXPECT_FALSE(isCorrectDG(Graph::edges(s, {fromGone, Edge{conc(g.i, 1), prem(g.j, 1)}})));
  // Reached, the same edge is the lookup's fatal error.
  try {
    // With premise 1 fed properly, the check goes on to premise 0 and has to look up the rule of
    // gone.
    isCorrectDG(Graph::edges(g.base(), {fromGone, Edge{conc(g.i, 1), prem(g.j, 1)}}));
    FAIL() << "no error";
  } catch (const utils::FatalError& e) {
    // rfind from position 0 tests for a prefix.
    EXPECT_EQ(std::string(e.what()).rfind("nodeRule: node '", 0), 0u) << e.what();
  }
}

TEST(SystemChecks, CompareListsUpToNewVars) {
  const NodeId i = node("i", 1), j = node("j", 2);
  const LNTerm x = msg("x", 1), y = msg("y", 2);
  // r and rOtherNew differ only in the last argument, the new variables; rLater has the new
  // variable of r but concludes St(y), and y sorts after x.
  const RuleACInst r = protoInst("R", {}, {fct("St", {x})}, {}, {x});
  const RuleACInst rOtherNew = protoInst("R", {}, {fct("St", {x})}, {}, {y});
  const RuleACInst rLater = protoInst("R", {}, {fct("St", {y})}, {}, {x});
  const RuleACInst s = protoInst("S", {}, {fct("St", {x})});
  using O = std::strong_ordering;
  struct Row {
    const char* name;
    NodeEntries a, b;
    O expected;
  };
  // The row for node identifiers pairs a greater node with a smaller rule, so comparing rules
  // first would give less instead of greater.
  const std::vector<Row> rows{
      {"both empty", {}, {}, O::equal},
      {"empty first", {}, {{i, r}}, O::less},
      {"empty second", {{i, r}}, {}, O::greater},
      {"a proper prefix", {{i, r}}, {{i, r}, {j, s}}, O::less},
      {"new variables ignored", {{i, r}, {j, s}}, {{i, rOtherNew}, {j, s}}, O::equal},
      {"node identifiers first", {{j, r}}, {{i, s}}, O::greater},
      {"then the rule: name", {{i, s}}, {{i, r}}, O::greater},
      {"then the rule: conclusions", {{i, r}}, {{i, rLater}}, O::less},
      {"the first difference decides", {{i, r}, {j, r}}, {{i, rOtherNew}, {j, s}}, O::less},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(compareListsUpToNewVars(row.a, row.b), row.expected);
    // Swapping the lists must reverse the result: 0 <=> less is greater, and equal stays equal.
    EXPECT_EQ(compareListsUpToNewVars(row.b, row.a), 0 <=> row.expected);
  }
}

}  // namespace system_checks_test
}  // namespace diduro::systest
