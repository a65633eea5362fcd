// Applying the free substitution to a system: one table of small systems, each run with the
// shortcuts on and off (the results must agree), the fatal error of a node identifier bound to a
// message term, the sharing of fields that nothing touches, and a pass after a step that relies on
// what the pass before left, and which elements that pass asks about.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Solver/Reduction/Substitution.hpp"
#include "tests/diduro/Solver/Reduction/SubstitutionTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"

namespace diduro::soltest {
namespace substitution_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;
using systest::addNode;
using systest::fct;
using systest::msg;
using systest::protoInst;
using term::LNTerm;
using utils::FreshState;
using utils::Integer;

const LNTerm kA = term::pubTerm("a");
const NodeId kI = node("i", 1), kJ = node("j", 2), kK = node("k", 3), kL = node("l", 4);

System bind(System s, std::vector<std::pair<term::LVar, LNTerm>> bs) {
  return sSubst.set(std::move(s), term::substFromList(bs));
}
term::LVar mv(const char* n, int i) {
  return term::LVar(n, term::LSortMsg, i);
}
LNTerm nt(const NodeId& v) {
  return term::varTerm(v);
}
RuleACInst r(const char* name, std::vector<LNTerm> ts) {
  return protoInst(name, {}, {fct("F", std::move(ts))});
}
GoalStatus status(bool solved, int nr, bool lb = false) {
  return GoalStatus{solved, Integer(nr), lb};
}
System withGoal(System s, const Goal& g, GoalStatus st) {
  s._sGoals.insert_or_assign(g, st);
  return s;
}
ActionG ku(const NodeId& i, const LNTerm& m) {
  return ActionG{i, kuFact(m)};
}

struct Row {
  std::string name;
  System in;
  // Cases expected (0 or 1) and, for one case, its change indicator and what else must hold.
  std::size_t cases;
  ChangeIndicator change = Unchanged;
  std::function<void(const System& in, const System& out, const FreshState& fresh)> check;
};

std::vector<Row> rows() {
  std::vector<Row> out;
  {
    System s = addNode(addNode(empty(), kI, r("R", {msg("x", 5)})), kJ, r("R", {kA}));
    s = withGoal(s, ku(kI, msg("x", 5)), status(true, 0));
    s._sEdges.insert(Edge{conc(kI, 0), prem(kJ, 0)});
    out.push_back({"EmptySubstitutionChangesNothing", s, 1, Unchanged,
                   [](const System& in, const System& o, const FreshState&) { EXPECT_EQ(o, in); }});
  }
  out.push_back(
      {"RenamedNodeMergesUnderItsTarget",
       bind(addNode(addNode(empty(), kI, r("R", {msg("x", 5)})), kJ, r("R", {msg("y", 6)})),
            {{kJ, nt(kI)}}),
       1, Changed, [](const System&, const System& o, const FreshState&) {
         ASSERT_EQ(o._sNodes.size(), 1u);
         const RuleACInst* ri = o._sNodes.lookup(kI);
         ASSERT_NE(ri, nullptr);
         // x and y equated; one unifier, so no split goal.
         EXPECT_EQ(term::applyVTerm(o._sEqStore->_eqsSubst(), msg("x", 5)),
                   term::applyVTerm(o._sEqStore->_eqsSubst(), msg("y", 6)));
         EXPECT_EQ(ri->_rConcs[0].factTerms[0],
                   term::applyVTerm(o._sEqStore->_eqsSubst(), msg("x", 5)));
         EXPECT_TRUE(o._sGoals.empty());
       }});
  out.push_back(
      {"MergingInstancesOfDifferentRulesRefutes",
       bind(addNode(addNode(empty(), kI, r("R", {kA})), kJ, r("S", {kA})), {{kJ, nt(kI)}}), 0,
       Unchanged, nullptr});
  out.push_back(
      {"ThreeNodesKeepTheFirstInstance",
       bind(addNode(addNode(addNode(empty(), kI, r("R", {msg("x", 5)})), kJ, r("R", {kA})), kK,
                    r("R", {msg("z", 7)})),
            {{kJ, nt(kI)}, {kK, nt(kI)}}),
       1, Changed, [](const System&, const System& o, const FreshState&) {
         ASSERT_EQ(o._sNodes.size(), 1u);
         EXPECT_EQ(o._sNodes.at(kI), r("R", {kA}));
         EXPECT_EQ(term::applyVTerm(o._sEqStore->_eqsSubst(), msg("z", 7)), kA);
       }});
  // The renamed i comes before k in identifier order, so its instance takes k's place and the
  // others are equated with it. New variables are never equated: they show which one stays.
  {
    auto withNew = [](const char* v, int i, int n) {
      return protoInst("R", {}, {fct("F", {msg(v, i)})}, {}, {msg("n", n)});
    };
    out.push_back(
        {"AnEarlierRenamedNodeTakesTheHeldIdentifier",
         bind(addNode(addNode(addNode(empty(), kI, withNew("x", 5, 11)), kJ, withNew("y", 6, 12)),
                      kK, withNew("z", 7, 13)),
              {{kI, nt(kK)}, {kJ, nt(kK)}}),
         1, Changed, [](const System&, const System& o, const FreshState&) {
           ASSERT_EQ(o._sNodes.size(), 1u);
           const term::LNSubst& sg = o._sEqStore->_eqsSubst();
           const LNTerm x = term::applyVTerm(sg, msg("x", 5));
           EXPECT_EQ(o._sNodes.at(kK)._rNewVars, std::vector<LNTerm>{msg("n", 11)});
           EXPECT_EQ(o._sNodes.at(kK)._rConcs[0].factTerms[0], x);
           EXPECT_EQ(term::applyVTerm(sg, msg("y", 6)), x);
           EXPECT_EQ(term::applyVTerm(sg, msg("z", 7)), x);
         }});
  }
  // Taken as given, the substitution renames once: j moves to i as i leaves for k, and they
  // do not meet.
  out.push_back(
      {"RenamedHolderLeavesAsAnotherArrives",
       bind(addNode(addNode(empty(), kI, r("R", {msg("x", 5)})), kJ, r("R", {msg("y", 6)})),
            {{kJ, nt(kI)}, {kI, nt(kK)}}),
       1, Unchanged, [](const System&, const System& o, const FreshState&) {
         ASSERT_EQ(o._sNodes.size(), 2u);
         EXPECT_EQ(o._sNodes.at(kI), r("R", {msg("y", 6)}));
         EXPECT_EQ(o._sNodes.at(kK), r("R", {msg("x", 5)}));
       }});
  // Merging i and j equates k with l; the next pass merges k and l.
  out.push_back(
      {"MergeCascadesIntoTheNextPass",
       bind(addNode(addNode(addNode(addNode(empty(), kI, r("R", {nt(kK)})), kJ, r("R", {nt(kL)})),
                            kK, r("S", {msg("x", 5)})),
                    kL, r("S", {kA})),
            {{kJ, nt(kI)}}),
       1, Changed, [](const System&, const System& o, const FreshState&) {
         EXPECT_EQ(o._sNodes.size(), 2u);
         EXPECT_EQ(term::applyVTerm(o._sEqStore->_eqsSubst(), msg("x", 5)), kA);
       }});
  {
    const LNFact f = fct("P", {msg("x", 5)});
    System s = bind(empty(), {{kJ, nt(kI)}});
    s._sEdges.insert(Edge{conc(kI, 0), prem(kK, 0)});
    s._sEdges.insert(Edge{conc(kJ, 0), prem(kK, 0)});
    s = withGoal(s, PremiseG{prem(kI, 0), f}, status(false, 4, true));
    s = withGoal(s, PremiseG{prem(kJ, 0), f}, status(true, 7));
    s._sNextGoalNr = Integer(9);
    out.push_back({"EdgesAndGoalsMergeWithCombinedStatus", s, 1, Unchanged,
                   [f](const System&, const System& o, const FreshState&) {
                     EXPECT_EQ(o._sEdges.toList(), (std::vector<Edge>{{conc(kI, 0), prem(kK, 0)}}));
                     ASSERT_EQ(o._sGoals.size(), 1u);
                     EXPECT_EQ(o._sGoals.at(PremiseG{prem(kI, 0), f}), status(true, 4, true));
                     EXPECT_EQ(o._sNextGoalNr, Integer(9));
                   }});
  }
  {
    System s = bind(empty(), {{mv("x", 5), term::fAppPair(kA, msg("y", 6))}});
    s = withGoal(s, ku(kI, msg("x", 5)), status(true, 0));
    s._sNextGoalNr = Integer(3);
    out.push_back({"KuGoalOnVariableBoundToPairIsInsertedAgain", s, 1, Changed,
                   [](const System&, const System& o, const FreshState& fr) {
                     // The pair goal open under a new number, and one KU goal per component at
                     // two fresh nodes ordered before i.
                     EXPECT_EQ(o._sGoals.at(ku(kI, term::fAppPair(kA, msg("y", 6)))),
                               status(false, 3));
                     EXPECT_EQ(o._sGoals.size(), 3u);
                     EXPECT_EQ(o._sLessAtoms.size(), 2u);
                     EXPECT_EQ(fr, FreshState(102));
                   }});
  }
  {
    System s = bind(empty(), {{mv("x", 5), msg("z", 8)}});
    s = withGoal(s, ku(kI, msg("x", 5)), status(true, 0, true));
    s._sNextGoalNr = Integer(3);
    out.push_back({"KuGoalOnVariableBoundToVariableIsInsertedAgain", s, 1, Unchanged,
                   [](const System&, const System& o, const FreshState&) {
                     ASSERT_EQ(o._sGoals.size(), 1u);
                     EXPECT_EQ(o._sGoals.at(ku(kI, msg("z", 8))), status(false, 3));
                   }});
  }
  {
    System s = bind(empty(), {{mv("x", 5), term::fAppPair(kA, kA)}, {kJ, nt(kI)}});
    const LNTerm hx =
        term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {msg("x", 5)});
    s = withGoal(s, ku(kJ, hx), status(true, 1));
    s = withGoal(s, ActionG{kJ, kdFact(msg("x", 5))}, status(false, 2, true));
    s = withGoal(s, ku(kK, kA), status(true, 0));
    out.push_back({"KuOnOtherTermsAndKdAreOnlySubstituted", s, 1, Unchanged,
                   [hx](const System&, const System& o, const FreshState&) {
                     const term::LNSubst& sg = o._sEqStore->_eqsSubst();
                     EXPECT_EQ(o._sGoals.size(), 3u);
                     EXPECT_EQ(o._sGoals.at(ku(kI, term::applyVTerm(sg, hx))), status(true, 1));
                     EXPECT_EQ(o._sGoals.at(ActionG{kI, kdFact(term::fAppPair(kA, kA))}),
                               status(false, 2, true));
                     EXPECT_EQ(o._sGoals.at(ku(kK, kA)), status(true, 0));
                   }});
  }
  {
    System s = bind(empty(), {{kJ, nt(kI)}});
    s._sLastAtom = kJ;
    s._sLessAtoms.insert(LessAtom{kJ, kK, Reason::Formula});
    s._sLessAtoms.insert(LessAtom{kI, kK, Reason::Fresh});
    s._sLessAtoms.insert(LessAtom{kK, kJ, Reason::Adversary});
    out.push_back(
        {"LastNodeAndOrderingAtomsFollowTheRenaming", s, 1, Unchanged,
         [](const System&, const System& o, const FreshState&) {
           EXPECT_EQ(o._sLastAtom, std::optional<NodeId>(kI));
           // (i, k) from i and from j: the later atom in set order, j's, gives the reason.
           const std::vector<LessAtom> want{{kI, kK, Reason::Formula}, {kK, kI, Reason::Adversary}};
           const auto got = o._sLessAtoms.toList();
           ASSERT_EQ(got.size(), want.size());
           for (std::size_t n = 0; n < got.size(); ++n) {
             EXPECT_EQ(got[n], want[n]);
             EXPECT_EQ(got[n]._laReason, want[n]._laReason);
           }
         }});
  }
  return out;
}

TEST(SubstSystemLive, EdgeCasesWithAndWithoutShortcuts) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    std::vector<std::vector<RunCase<ChangeIndicator>>> runs;
    for (bool on : {true, false}) {
      substtest::ShortcutsScope scope(on);
      runs.push_back(runReduction(substSystem(), context(), row.in, FreshState(100)));
    }
    const auto& cs = runs[0];
    ASSERT_EQ(cs.size(), row.cases);
    EXPECT_EQ(substtest::printedCases(runs[0]), substtest::printedCases(runs[1]));
    if (cs.empty()) continue;
    EXPECT_EQ(cs[0].first.first, row.change);
    if (row.check) row.check(row.in, cs[0].first.second, cs[0].second);
  }
}

TEST(SubstSystemLive, NodeBoundToMessageIsFatal) {
  System s = addNode(empty(), kJ, r("R", {kA}));
  // A store that sorts would never produce: set by hand.
  s = bind(s, {{kJ, kA}});
  for (bool on : {true, false}) {
    substtest::ShortcutsScope scope(on);
    try {
      runReduction(substSystem(), context(), s, FreshState(0));
      ADD_FAILURE() << "no fatal error";
    } catch (const utils::FatalError& e) {
      EXPECT_EQ(std::string(e.what()), "substSystem: node identifier bound to a non-variable");
    }
  }
}

TEST(SubstSystemLive, UntouchedFieldsStayShared) {
  // x is bound; nothing in the system but one goal mentions it.
  System s = bind(addNode(empty(), kI, r("R", {msg("y", 6)})), {{mv("x", 5), kA}});
  s._sEdges.insert(Edge{conc(kI, 0), prem(kJ, 0)});
  s = withGoal(s, PremiseG{prem(kJ, 0), fct("P", {msg("y", 6)})}, status(false, 0));
  s = withGoal(s, PremiseG{prem(kK, 0), fct("P", {msg("x", 5)})}, status(false, 1));
  const auto out = runOne(substSystem(), s);
  const System& o = out.first.second;
  EXPECT_TRUE(o._sNodes.sameAs(s._sNodes));
  EXPECT_TRUE(o._sEdges.sameAs(s._sEdges));
  EXPECT_TRUE(o._sFormulas.sameAs(s._sFormulas));
  EXPECT_TRUE(o._sSubtermStore.sameAs(s._sSubtermStore));
  EXPECT_FALSE(o._sGoals.sameAs(s._sGoals));
  EXPECT_NE(o._sGoals.lookup(PremiseG{prem(kK, 0), fct("P", {kA})}), nullptr);
}

// The store with bindings added, as unifying resolved terms adds them.
System added(System s, std::vector<std::pair<term::LVar, LNTerm>> bs) {
  EqStore e = *s._sEqStore;
  e._eqsFree = e._eqsFree.composedWith(term::substFromList(bs));
  s._sEqStore = utils::Shared<EqStore>(std::move(e));
  return s;
}

// A pass, a step that changes the system as the row says, and a second pass that starts from
// what the first left: its result must be the one of a pass that knows nothing of the first
// (with shortcuts and without).
TEST(SubstSystemLive, PassAfterAStepSeesWhatTheStepChanged) {
  const LNTerm b = term::pubTerm("b");
  auto h = [](const LNTerm& t) {
    return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {t});
  };
  struct StepRow {
    std::string name;
    System in;
    std::function<System(System)> step;
    std::function<void(const System&)> check;
  };
  const System plain =
      bind(addNode(addNode(empty(), kI, r("R", {msg("y", 6)})), kJ, r("S", {msg("z", 7)})),
           {{mv("x", 5), kA}});
  std::vector<StepRow> rows{
      {"NothingChanged", plain, [](System s) { return s; },
       [](const System& o) { EXPECT_EQ(o._sNodes.at(kI), r("R", {msg("y", 6)})); }},
      {"VariableBoundSinceInAnElementLeftAsItWas", plain,
       [&](System s) {
         return added(std::move(s), {{mv("y", 6), b}});
       },
       [&](const System& o) { EXPECT_EQ(o._sNodes.at(kI), r("R", {b})); }},
      // x was bound before the first pass: a mark of the store alone would miss it here.
      {"ElementChangedToMentionAVariableBoundBefore", plain,
       [&](System s) {
         s._sNodes.insert_or_assign(kJ, r("S", {msg("x", 5)}));
         s._sEdges.insert(Edge{conc(kJ, 0), prem(kI, 0)});
         s = withGoal(s, PremiseG{prem(kI, 0), fct("P", {msg("x", 5)})}, status(false, 3));
         return added(std::move(s), {{mv("w", 9), b}});
       },
       [&](const System& o) {
         EXPECT_EQ(o._sNodes.at(kJ), r("S", {kA}));
         EXPECT_NE(o._sGoals.lookup(PremiseG{prem(kI, 0), fct("P", {kA})}), nullptr);
       }},
      {"StoreRebuilt", plain,
       [&](System s) {
         return added(std::move(s), {{mv("x", 5), b}, {mv("z", 7), kA}});
       },
       [&](const System& o) { EXPECT_EQ(o._sNodes.at(kJ), r("S", {kA})); }},
      // x ↦ h(y) with y bound too: one application leaves y, which the next one replaces.
      {"StoreTakenAsGiven",
       bind(addNode(empty(), kI, r("R", {msg("x", 5)})),
            {{mv("x", 5), h(msg("y", 6))}, {mv("y", 6), kA}}),
       [](System s) { return s; },
       [&](const System& o) { EXPECT_EQ(o._sNodes.at(kI), r("R", {h(kA)})); }},
  };
  for (const StepRow& row : rows) {
    SCOPED_TRACE(row.name);
    Cases<ChangeIndicator> first = substSystem()(context(), RedState{row.in, FreshState(100)});
    ASSERT_EQ(first.size(), 1u);
    RedState next = std::move(first[0].second);
    next.sys = row.step(std::move(next.sys));
    const Cases<ChangeIndicator> after = substSystem()(context(), next);
    ASSERT_EQ(after.size(), 1u);
    for (bool on : {true, false}) {
      substtest::ShortcutsScope scope(on);
      const Cases<ChangeIndicator> fresh = substSystem()(context(), RedState{next.sys, next.fresh});
      ASSERT_EQ(fresh.size(), 1u);
      EXPECT_EQ(after[0].second.sys, fresh[0].second.sys) << on;
      EXPECT_EQ(after[0].first, fresh[0].first) << on;
    }
    row.check(after[0].second.sys);
  }
}

// The pass on a state carrying an earlier pass's memo: its result must be the one of a pass
// that knows nothing of the memo (with shortcuts and without). With the number of elements it
// asked the store about.
std::pair<RedState, std::size_t> passAgain(const RedState& st) {
  const std::size_t before = subst_detail::elementsAsked();
  Cases<ChangeIndicator> after = substSystem()(context(), st);
  const std::size_t asked = subst_detail::elementsAsked() - before;
  if (after.size() != 1u) {
    ADD_FAILURE() << after.size() << " cases";
    return {st, asked};
  }
  for (bool on : {true, false}) {
    substtest::ShortcutsScope scope(on);
    const Cases<ChangeIndicator> fresh = substSystem()(context(), RedState{st.sys, st.fresh});
    if (fresh.size() != 1u) {
      ADD_FAILURE() << fresh.size() << " cases without the memo";
      continue;
    }
    EXPECT_EQ(after[0].second.sys, fresh[0].second.sys) << on;
    EXPECT_EQ(after[0].first, fresh[0].first) << on;
  }
  return {std::move(after[0].second), asked};
}

// A chain of nodes, each with its own variable, edge, ordering atom and goal, that a first pass
// has left; a step adds a node and binds a variable. When every variable bound since lies above
// what the first pass left, the second pass asks about the step's new elements alone. When a
// message variable below it is bound, it asks about every goal, about the instances whose
// variables reach that variable's index besides the new one (not the older part of the chain),
// and about the new edges and identifiers alone: those hold node variables only.
TEST(SubstSystemLive, PassAfterAStepAsksOnlyWhatMayMentionTheNewBindings) {
  const LNTerm b = term::pubTerm("b");
  const std::size_t n = 8;
  System s = empty();
  for (std::size_t k = 0; k < n; ++k) {
    const NodeId v = node("n", 10 + static_cast<int>(k));
    s = addNode(std::move(s), v, r("R", {msg("x", 100 + static_cast<int>(k))}));
    if (k == 0) continue;
    const NodeId u = node("n", 10 + static_cast<int>(k) - 1);
    s._sEdges.insert(Edge{conc(u, 0), prem(v, 0)});
    s._sLessAtoms.insert(LessAtom{u, v, Reason::Adversary});
    s = withGoal(s, PremiseG{prem(v, 0), fct("P", {msg("x", 100 + static_cast<int>(k))})},
                 status(false, static_cast<int>(k)));
  }
  // A binding the chain does not mention, so that the first pass leaves a memo to rely on.
  s = bind(std::move(s), {{mv("q", 1), kA}});
  const NodeId m = node("m", 300);
  const NodeId n0 = node("n", 10), n3 = node("n", 13);
  // The new node, its edge into the chain and its goal.
  auto grow = [&](System t) {
    t = addNode(std::move(t), m, r("R", {msg("v", 301)}));
    t._sEdges.insert(Edge{conc(m, 0), prem(n0, 0)});
    return withGoal(t, PremiseG{prem(m, 0), fct("P", {msg("v", 301)})}, status(false, 20));
  };
  struct StepRow {
    std::string name;
    std::function<System(System)> step;
    // Elements asked about by the second pass.
    std::size_t asked;
    std::function<void(const System&)> check;
  };
  const std::vector<StepRow> rows{
      {"NewVariableBound",
       [&](System t) {
         return added(grow(std::move(t)), {{mv("v", 301), b}});
       },
       // The node by the renaming and by the instance step, its edge, its goal.
       4,
       [&](const System& o) {
         EXPECT_EQ(o._sNodes.at(m), r("R", {b}));
         EXPECT_NE(o._sGoals.lookup(PremiseG{prem(m, 0), fct("P", {b})}), nullptr);
       }},
      {"OldVariableBoundInAnUnchangedNode",
       [&](System t) {
         return added(grow(std::move(t)), {{mv("x", 103), b}});
       },
       // The new node's identifier and its edge; the new instance and the five from the bound
       // variable's node on; the eight goals.
       16,
       [&](const System& o) {
         EXPECT_EQ(o._sNodes.at(n3), r("R", {b}));
         EXPECT_NE(o._sGoals.lookup(PremiseG{prem(n3, 0), fct("P", {b})}), nullptr);
         EXPECT_EQ(o._sNodes.at(m), r("R", {msg("v", 301)}));
       }},
      {"NothingBound", [&](System t) { return grow(std::move(t)); }, 4,
       [&](const System& o) { EXPECT_EQ(o._sNodes.at(m), r("R", {msg("v", 301)})); }},
  };
  for (const StepRow& row : rows) {
    SCOPED_TRACE(row.name);
    Cases<ChangeIndicator> first = substSystem()(context(), RedState{s, FreshState(400)});
    ASSERT_EQ(first.size(), 1u);
    RedState next = std::move(first[0].second);
    next.sys = row.step(std::move(next.sys));
    const auto [out, asked] = passAgain(next);
    EXPECT_EQ(asked, row.asked);
    row.check(out.sys);
  }
}

// The bound a memo holds must grow over the elements changed since the memo before it: here a
// node whose variable lies above the first memo's bound, bound after the second pass left it.
TEST(SubstSystemLive, MemoBoundGrowsOverChangedElements) {
  const LNTerm b = term::pubTerm("b");
  const System s =
      bind(addNode(addNode(empty(), kI, r("R", {msg("y", 6)})), kJ, r("S", {msg("z", 7)})),
           {{mv("x", 5), kA}});
  Cases<ChangeIndicator> first = substSystem()(context(), RedState{s, FreshState(100)});
  ASSERT_EQ(first.size(), 1u);
  RedState st = std::move(first[0].second);
  st.sys = addNode(std::move(st.sys), kK, r("T", {msg("u", 20)}));
  st.sys = added(std::move(st.sys), {{mv("w", 30), b}});
  auto [second, asked2] = passAgain(st);
  // The new node alone, by the renaming and by the instance step.
  EXPECT_EQ(asked2, 2u);
  EXPECT_EQ(second.sys._sNodes.at(kK), r("T", {msg("u", 20)}));
  // k is left as it was now, and u lies above the first memo's bound but not above the second's:
  // the instances are looked up by their variables' indices, so only k's, the one reaching u, is
  // asked about, and no identifier, u being no node variable.
  second.sys = added(std::move(second.sys), {{mv("u", 20), b}});
  const auto [third, asked3] = passAgain(second);
  EXPECT_EQ(asked3, 1u);
  EXPECT_EQ(third.sys._sNodes.at(kK), r("T", {b}));
}

}  // namespace substitution_live_test
}  // namespace diduro::soltest
