// The uniqueness rules (DG4, N5↓, N5↑) and the unique-edge rule (DG2, DG3): which items fall into
// one group, which nodes end up equated, which cases end, and the indicators each rule reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Diduro/Solver/Simplify/SimplifyRules.hpp"
#include "tests/diduro/Solver/Simplify/SimplifyTestUtil.hpp"

namespace diduro::simptest {
namespace simplify_uniqueness_live_test {

using Merged = std::vector<std::pair<NodeId, NodeId>>;

// Grows small systems with a Builder, runs a step on them and reads off the indicators, the nodes
// the equation store has made one, and whether a case is left at all. Tables of rows drive the
// entry steps, while the grouping helpers are also called directly with hand-made items and edges.
// The last two tests run a step twice on one case and compare the second run with one whose memory
// was cleared. The node ids are shared by the tests, but each row builds its own system.
const NodeId kA = node("a"), kB = node("b"), kC = node("c"), kU = node("u"), kV = node("v"),
             kW = node("w"), kX = node("x");

// Every case of the plain or diff entry step, its indicators as a list.
std::vector<std::pair<std::vector<ChangeIndicator>, RedState>> uniqueness(const RedState& st) {
  // Flattens the two result shapes into one list so that a single table can hold both kinds of
  // row. A plain system gives three indicators, in the order DG4, N5↓, N5↑; a diff system gives
  // two, DG4 and N5↑. The input is taken by const reference, so the caller can still compare it
  // with the result.
  std::vector<std::pair<std::vector<ChangeIndicator>, RedState>> out;
  if (st.sys._sDiffSystem) {
    for (auto& [c, s] : enforceFreshAndKuUniqueness()(pc(), st))
      out.push_back({{c.first, c.second}, std::move(s)});
  } else {
    for (auto& [c, s] : enforceUniqueness()(pc(), st))
      out.push_back({{std::get<0>(c), std::get<1>(c), std::get<2>(c)}, std::move(s)});
  }
  return out;
}

// A system to build and what the entry step must make of it. The length of `changes` has to fit
// `diff`: three indicators for a plain system, two for a diff system.
struct UniqRow {
  const char* name;
  bool diff;
  std::function<void(Builder&)> build;
  // Empty: the case ends.
  std::vector<ChangeIndicator> changes;
  // Pairs that the store must have equated afterwards; `apart` lists pairs that it must not.
  Merged merged;
  Merged apart;
};

TEST(SimplifyUniquenessLive, EntryStepsMergeWhatTheCalculusMakesUnique) {
  // Labelling a node with this rule also brings in a Fresh node for the premise, and each
  // labelling renames ~x, so two uses start with two different fresh values.
  const RuleAC usesFresh = rule("UsesFresh", {"Fr(~x)"}, {}, {});
  const RuleAC kd1 = rule("D1", {}, {}, {"KD('m')"});
  const RuleAC kd2 = rule("D2", {}, {}, {"KD('m')"});
  const RuleAC kuAct = rule("U", {}, {"KU('m')"}, {});
  // The fresh value of each Fresh node, read from its only conclusion, in ascending order of the
  // nodes.
  const auto freshVars = [](const System& s) {
    std::vector<LNTerm> out;
    for (const auto& i : freshNodes(s)) out.push_back(nodeRule(i, s)._rConcs[0].factTerms[0]);
    return out;
  };
  const std::vector<UniqRow> rows = {
      {"nothing to merge",
       false,
       [&](Builder& b) {
         // Two nodes share the action A('m'), but it is no K fact, so none of the three rules
         // applies.
         b.label(kA, rule("R", {}, {"A('m')"}, {"St('m')"}));
         b.action(kB, "A('m')");
       },
       {Unchanged, Unchanged, Unchanged},
       {},
       {{kA, kB}}},
      {"identical Fresh instances merge",
       false,
       [&](Builder& b) {
         b.label(kA, usesFresh);
         b.label(kB, usesFresh);
         const auto xs = freshVars(b.sys());
         // Solving the equation only records it in the store. The substitution after it writes the
         // common value into both Fresh nodes, which makes them identical instances. Their ids
         // come from the labelling and are unknown to the table, so the merge is checked
         // separately after the loop's general checks.
         b.equate(xs[0], xs[1]);
         b.substitute();
       },
       {Changed, Unchanged, Unchanged},
       {},
       {}},
      {"different fresh values stay apart",
       false,
       [&](Builder& b) {
         b.label(kA, usesFresh);
         b.label(kB, usesFresh);
       },
       {Unchanged, Unchanged, Unchanged},
       {},
       {}},
      {"three K↑ actions of one message",
       false,
       [&](Builder& b) {
         // The group's first node is equated with each of the others, giving a = b and a = c.
         for (const auto& i : {kA, kB, kC}) b.action(i, "KU('m')");
       },
       {Unchanged, Unchanged, Changed},
       {{kA, kB}, {kA, kC}},
       {}},
      {"one node twice",
       false,
       [&](Builder& b) {
         // The message occurs at a single node, as the rule's own action and as the inserted one,
         // so there is no second node to equate.
         b.label(kA, kuAct);
         b.action(kA, "KU('m')");
       },
       {Unchanged, Unchanged, Unchanged},
       {},
       {}},
      {"a goal and a node action",
       false,
       [&](Builder& b) {
         // The action of a labelled node and the open goal at the unlabelled b fall into one
         // group.
         b.label(kA, kuAct);
         b.action(kB, "KU('m')");
       },
       {Unchanged, Unchanged, Changed},
       {{kA, kB}},
       {}},
      {"K↓ conclusions of one rule",
       false,
       [&](Builder& b) {
         b.label(kA, kd1);
         b.label(kB, kd1);
       },
       {Unchanged, Changed, Unchanged},
       {{kA, kB}},
       {}},
      {"K↓ conclusions of different rules",
       false,
       [&](Builder& b) {
         // Equal K↓ conclusions force the two nodes to be one, but D1 and D2 are different rules,
         // so their instances cannot be made equal and the case ends.
         b.label(kA, kd1);
         b.label(kB, kd2);
       },
       {},
       {},
       {}},
      {"a diff system has no N5↓",
       true,
       [&](Builder& b) {
         // The same nodes that end a plain case stay apart here, and there is no indicator for
         // N5↓.
         b.label(kA, kd1);
         b.label(kB, kd2);
       },
       {Unchanged, Unchanged},
       {},
       {{kA, kB}}},
      {"a diff system still merges K↑ actions",
       true,
       [&](Builder& b) {
         b.label(kA, kuAct);
         b.action(kB, "KU('m')");
       },
       {Unchanged, Changed},
       {{kA, kB}},
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Builder b(row.diff);
    row.build(b);
    const auto cs = uniqueness(b.state());
    // No indicators means that no case may be left; the checks below need one and are skipped.
    if (row.changes.empty()) {
      EXPECT_TRUE(cs.empty());
      continue;
    }
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].first, row.changes);
    const System& s = cs[0].second.sys;
    for (const auto& [x, y] : row.merged) EXPECT_TRUE(merged(s, x, y));
    for (const auto& [x, y] : row.apart) EXPECT_FALSE(merged(s, x, y));
    // If no rule reports a change, the whole state must equal the input, not just the listed
    // nodes.
    if (row.changes == std::vector<ChangeIndicator>(row.changes.size(), Unchanged)) {
      EXPECT_EQ(cs[0].second, b.state());
    }
    // The row is picked by its name, so these words must stay in the name for the check to run.
    // The Fresh nodes are listed from the input system, where both are still present, and looked
    // up in the result's store.
    if (std::string(row.name).find("Fresh instances merge") != std::string::npos) {
      const auto vf = freshNodes(b.sys());
      ASSERT_EQ(vf.size(), 2u);
      EXPECT_TRUE(merged(s, vf[0], vf[1]));
    }
  }
}

// A payload solver that records every call and changes nothing.
struct SpySolver {
  // Held by pointer so that the const call operator, and any copy of the solver, writes into the
  // test's own list. As the solver itself reports Unchanged, a Changed result must come from
  // equating the nodes.
  std::vector<std::vector<term::Equal<int>>>* calls;
  auto operator()(std::vector<term::Equal<int>> eqs) const {
    calls->push_back(std::move(eqs));
    return pure(Unchanged);
  }
};

// Items pair a key with a payload and a node. Within a key, the first item is equated with each
// later one, for payloads and nodes alike.
TEST(SimplifyUniquenessLive, OneSolverCallPerGroupFromOneReading) {
  std::vector<std::vector<term::Equal<int>>> calls;
  int reads = 0;
  // Keys 2, 1, 2, 2, 1: group 1 is (10, b), (11, x); group 2 is (20, a), (21, c), (22, u).
  const auto extract = [&reads](const System&) {
    ++reads;
    return std::vector<UniqueItem<int, int>>{
        {2, {20, kA}}, {1, {10, kB}}, {2, {21, kC}}, {2, {22, kU}}, {1, {11, kX}}};
  };
  // Groups are solved in ascending key order although key 2 is read first: the call for key 1 has
  // 10 = 11, the call for key 2 has 20 = 21 and 20 = 22.
  const auto cs = mergeUniqueItems(SpySolver{&calls}, extract, "test")(pc(), Builder().state());
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].first, Changed);
  // Both groups are served from one extraction; the system is not read again after the first group
  // is solved.
  EXPECT_EQ(reads, 1);
  using E = term::Equal<int>;
  EXPECT_EQ(calls, (std::vector<std::vector<E>>{{E{10, 11}}, {E{20, 21}, E{20, 22}}}));
  const System& s = cs[0].second.sys;
  EXPECT_TRUE(merged(s, kB, kX));
  EXPECT_TRUE(merged(s, kA, kC));
  EXPECT_TRUE(merged(s, kA, kU));
  // Nodes with different keys must not be linked, even though both groups are solved in one step.
  EXPECT_FALSE(merged(s, kA, kB));

  // Singleton groups equate nothing: the solver is not asked and nothing changes.
  calls.clear();
  const auto single = [](const System&) {
    return std::vector<UniqueItem<int, int>>{{1, {10, kA}}, {2, {20, kB}}};
  };
  const auto cs1 = mergeUniqueItems(SpySolver{&calls}, single, "test")(pc(), Builder().state());
  ASSERT_EQ(cs1.size(), 1u);
  EXPECT_EQ(cs1[0].first, Unchanged);
  EXPECT_EQ(cs1[0].second, Builder().state());
  EXPECT_TRUE(calls.empty());
}

// ---- unique edges --------------------------------------------------------------------------

struct EdgeRow {
  // Nodes with their rules, the edges between them, and the outcome of the unique-edge rule. The
  // rules are held by pointer and have to outlive the rows.
  const char* name;
  std::vector<std::pair<NodeId, const RuleAC*>> nodes;
  std::vector<std::pair<NodeConc, NodePrem>> edges;
  // Nothing: the case ends.
  std::optional<ChangeIndicator> change;
  Merged merged;
  Merged apart;
};

TEST(SimplifyUniquenessLive, EdgesIntoOnePremiseOrOutOfOneLinearConclusion) {
  // St and Out are linear and !P is persistent, which decides whether two edges may leave one
  // conclusion. The consuming rules repeat their premise so that edges can reach different premise
  // indices with the same fact.
  const RuleAC src = rule("Src", {}, {}, {"St('m')"});
  const RuleAC two = rule("Two", {}, {}, {"St('m')", "St('m')"});
  const RuleAC pers = rule("Pers", {}, {}, {"!P('m')"});
  const RuleAC out = rule("O", {}, {}, {"Out('m')"});
  const RuleAC useSt = rule("UseSt", {"St('m')", "St('m')", "St('m')"}, {}, {});
  const RuleAC useP = rule("UseP", {"!P('m')"}, {}, {});
  const RuleAC useOut = rule("UseOut", {"Out('m')", "Out('m')", "Out('m')"}, {}, {});
  // Merging two edge ends equates the nodes and needs equal indices. Edges from (v,0) and (w,0)
  // into one premise give v = w, while (v,0) and (v,1) would need 0 = 1 and end the case. Likewise
  // Out into (u,2) and (w,2) gives u = w, but (u,1) and (w,2) would need 1 = 2. A persistent
  // conclusion may feed several premises, so its targets stay apart.
  const std::vector<EdgeRow> rows = {
      {"no edges", {{kV, &src}}, {}, Unchanged, {}, {}},
      {"one edge per premise and conclusion",
       {{kV, &src}, {kW, &src}, {kU, &useSt}},
       {{conc(kV, 0), prem(kU, 0)}, {conc(kW, 0), prem(kU, 1)}},
       Unchanged,
       {},
       {{kV, kW}}},
      {"(v,0) and (w,0) into one premise",
       {{kV, &src}, {kW, &src}, {kU, &useSt}},
       {{conc(kV, 0), prem(kU, 0)}, {conc(kW, 0), prem(kU, 0)}},
       Changed,
       {{kV, kW}},
       {}},
      {"(v,0) and (v,1) into one premise",
       {{kV, &two}, {kU, &useSt}},
       {{conc(kV, 0), prem(kU, 0)}, {conc(kV, 1), prem(kU, 0)}},
       std::nullopt,
       {},
       {}},
      {"a persistent conclusion feeds two premises",
       {{kV, &pers}, {kU, &useP}, {kW, &useP}},
       {{conc(kV, 0), prem(kU, 0)}, {conc(kV, 0), prem(kW, 0)}},
       Unchanged,
       {},
       {{kU, kW}}},
      {"Out into (u,2) and (w,2)",
       {{kV, &out}, {kU, &useOut}, {kW, &useOut}},
       {{conc(kV, 0), prem(kU, 2)}, {conc(kV, 0), prem(kW, 2)}},
       Changed,
       {{kU, kW}},
       {}},
      {"Out into (u,1) and (w,2)",
       {{kV, &out}, {kU, &useOut}, {kW, &useOut}},
       {{conc(kV, 0), prem(kU, 1)}, {conc(kV, 0), prem(kW, 2)}},
       std::nullopt,
       {},
       {}},
      {"three edges into one premise",
       {{kV, &src}, {kW, &src}, {kX, &src}, {kU, &useSt}},
       {{conc(kV, 0), prem(kU, 0)}, {conc(kW, 0), prem(kU, 0)}, {conc(kX, 0), prem(kU, 0)}},
       Changed,
       {{kV, kW}, {kV, kX}},
       {}},
      // x is no node: its edges count for DG2 only, so u and w stay apart.
      {"a missing source node",
       {{kV, &src}, {kU, &useSt}, {kW, &useSt}},
       {{conc(kX, 0), prem(kU, 0)}, {conc(kX, 0), prem(kW, 0)}, {conc(kV, 0), prem(kU, 0)}},
       Changed,
       {{kV, kX}},
       {{kU, kW}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Builder b;
    // All nodes are labelled before any edge goes in, because inserting an edge reads the
    // premise's fact from the target node.
    for (const auto& [i, r] : row.nodes) b.label(i, *r);
    for (const auto& [c, p] : row.edges) b.edge(c, p);
    const auto cs = exploitEdgeProps()(pc(), b.state());
    if (!row.change) {
      EXPECT_TRUE(cs.empty());
      continue;
    }
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].first, *row.change);
    if (*row.change == Unchanged) {
      EXPECT_EQ(cs[0].second, b.state());
    }
    for (const auto& [x, y] : row.merged) EXPECT_TRUE(merged(cs[0].second.sys, x, y));
    for (const auto& [x, y] : row.apart) EXPECT_FALSE(merged(cs[0].second.sys, x, y));
  }
}

TEST(SimplifyUniquenessLive, MergeEdgeEndsEquatesWithTheFirstEdgeOfEachGroup) {
  // Grouped by source, the targets of (v,0) are equated; the different premise index of the
  // third edge's group ends the case before anything is solved.
  const Edge e1{conc(kV, 0), prem(kU, 1)}, e2{conc(kV, 0), prem(kW, 1)},
      e3{conc(kA, 0), prem(kB, 0)}, e4{conc(kA, 0), prem(kC, 1)};
  // The edges are passed as a list and the system is empty, so no labelled nodes are needed. Both
  // edges leave (v,0) and reach premise 1, hence u = w.
  const auto ok =
      mergeEdgeEnds({e2, e1}, EdgeEnd::Source, EdgeEnd::Target)(pc(), Builder().state());
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].first, Changed);
  EXPECT_TRUE(merged(ok[0].second.sys, kU, kW));
  // The group of (v,0) could be merged, but that of (a,0) reaches the premises (b,0) and (c,1),
  // and one such group is enough to end the case.
  EXPECT_TRUE(
      mergeEdgeEnds({e1, e2, e3, e4}, EdgeEnd::Source, EdgeEnd::Target)(pc(), Builder().state())
          .empty());
}

// A run after an earlier one on the case looks at changed nodes, goals and edges only; it must
// find what a run without that memory finds, pairs of an old and a new element included.
struct LaterStep {
  const char* name;
  std::function<void(Builder&)> first;  // the case the first run meets
  std::function<void(Builder&)> then;   // what changes before the second
  // What the second run must report. The length also serves the first run, which has to report
  // Unchanged that many times.
  std::vector<ChangeIndicator> changes;
  Merged merged;
};

// `indicators` lists a result of `step` as its indicators.
template <class S, class Indicators>
void checkLaterRuns(const std::vector<LaterStep>& steps, const S& step, Indicators indicators) {
  // Each step must leave one case without change on its first run and one case on its second.
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    Builder b;
    st.first(b);
    // Running through the builder keeps the returned state, and with it what the step remembers;
    // calling the step on a copy would lose the memory under test.
    ASSERT_EQ(indicators(b.run(step)), std::vector<ChangeIndicator>(st.changes.size(), Unchanged));
    st.then(b);
    // The same case with both memos cleared, so this run has to look at every element again. Only
    // the copy is reset, and the builder's state keeps its memory.
    RedState forgetful = b.state();
    forgetful.uniquenessMemo.p.reset();
    forgetful.edgePropsMemo.p.reset();
    const auto got = step(pc(), b.state());
    const auto want = step(pc(), forgetful);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(want.size(), 1u);
    // Agreement of the two runs alone would also accept two equally wrong results, so the
    // indicators are checked against the row as well.
    EXPECT_EQ(indicators(got[0].first), indicators(want[0].first));
    EXPECT_EQ(indicators(got[0].first), st.changes);
    EXPECT_EQ(got[0].second.sys, want[0].second.sys);
    for (const auto& [x, y] : st.merged) EXPECT_TRUE(merged(got[0].second.sys, x, y));
  }
}

TEST(SimplifyUniquenessLive, ALaterRunMergesNewItemsWithOldOnes) {
  const RuleAC usesFresh = rule("UsesFresh", {"Fr(~x)"}, {}, {});
  const RuleAC kd1 = rule("D1", {}, {}, {"KD('m')"});
  const std::vector<LaterStep> steps = {
      {"a new K↑ goal of an old goal's message",
       [](Builder& b) { b.action(kA, "KU('m')"); },
       [](Builder& b) { b.action(kB, "KU('m')"); },
       {Unchanged, Unchanged, Changed},
       {{kA, kB}}},
      {"a new K↓ conclusion of an old node's message",
       [&](Builder& b) { b.label(kA, kd1); },
       [&](Builder& b) { b.label(kB, kd1); },
       {Unchanged, Changed, Unchanged},
       {{kA, kB}}},
      {"a removed node gives its key up",
       [&](Builder& b) { b.label(kA, kd1); },
       [&](Builder& b) {
         // The key of KD('m') was entered for a in the first run. With a gone, b is the only
         // holder; a leftover entry would equate b with a node that no longer exists.
         b.sys()._sNodes.erase(kA);
         b.label(kB, kd1);
       },
       {Unchanged, Unchanged, Unchanged},
       {}},
      {"a new Fresh instance equal to an old one",
       [&](Builder& b) { b.label(kA, usesFresh); },
       [&](Builder& b) {
         // The second Fresh node is new, and the substitution then gives it and the old one the
         // same value, so a new item has to meet one from the first run.
         b.label(kB, usesFresh);
         const auto vs = freshNodes(b.sys());
         b.equate(nodeRule(vs[0], b.sys())._rConcs[0].factTerms[0],
                  nodeRule(vs[1], b.sys())._rConcs[0].factTerms[0]);
         b.substitute();
       },
       {Changed, Unchanged, Unchanged},
       {}},
  };
  checkLaterRuns(steps, enforceUniqueness(), [](const UniquenessChanges& c) {
    return std::vector<ChangeIndicator>{std::get<0>(c), std::get<1>(c), std::get<2>(c)};
  });
}

TEST(SimplifyUniquenessLive, ALaterRunFindsEdgesSharingAnEndWithOldOnes) {
  const RuleAC src = rule("Src", {}, {}, {"St('m')"});
  const RuleAC pers = rule("Pers", {}, {}, {"!P('m')"});
  const RuleAC useSt = rule("UseSt", {"St('m')", "St('m')"}, {}, {});
  const RuleAC useP = rule("UseP", {"!P('m')"}, {}, {});
  const std::vector<LaterStep> steps = {
      {"a new edge into an old edge's premise",
       [&](Builder& b) {
         // w is labelled from the start but has no edge, so only the edge is new in the second
         // run, and (u,0) must still be known as taken by v.
         b.label(kV, src);
         b.label(kW, src);
         b.label(kU, useSt);
         b.edge(conc(kV, 0), prem(kU, 0));
       },
       [](Builder& b) { b.edge(conc(kW, 0), prem(kU, 0)); },
       {Changed},
       {{kV, kW}}},
      {"a new edge out of an old edge's linear conclusion",
       [&](Builder& b) {
         b.label(kV, src);
         b.label(kU, useSt);
         b.label(kW, useSt);
         b.edge(conc(kV, 0), prem(kU, 0));
       },
       [](Builder& b) { b.edge(conc(kV, 0), prem(kW, 0)); },
       {Changed},
       {{kU, kW}}},
      // Only the node changes: its two old edges now leave a linear conclusion.
      {"an old shared conclusion turns linear",
       [&](Builder& b) {
         // The persistent conclusion lets both edges stand in the first run. The change then
         // labels x just to obtain an instance of Src and puts that on v, leaving the edges as
         // they were.
         b.label(kV, pers);
         b.label(kU, useP);
         b.label(kW, useP);
         b.edge(conc(kV, 0), prem(kU, 0));
         b.edge(conc(kV, 0), prem(kW, 0));
       },
       [&](Builder& b) { b.sys()._sNodes.insert_or_assign(kV, b.label(kX, src)); },
       {Changed},
       {{kU, kW}}},
      {"a removed edge frees its premise",
       [&](Builder& b) {
         b.label(kV, src);
         b.label(kW, src);
         b.label(kU, useSt);
         b.edge(conc(kV, 0), prem(kU, 0));
       },
       [](Builder& b) {
         // The old edge goes before the new one arrives, so (u,0) has one source at a time.
         // Remembering the erased edge would wrongly give v = w.
         b.sys()._sEdges.erase(Edge{conc(kV, 0), prem(kU, 0)});
         b.edge(conc(kW, 0), prem(kU, 0));
       },
       {Unchanged},
       {}},
  };
  checkLaterRuns(steps, exploitEdgeProps(),
                 [](ChangeIndicator c) { return std::vector<ChangeIndicator>{c}; });
}

}  // namespace simplify_uniqueness_live_test
}  // namespace diduro::simptest
