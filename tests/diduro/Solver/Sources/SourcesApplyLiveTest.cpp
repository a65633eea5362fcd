// Applying sources to goals against a running Maude: which source serves a goal, how its cases
// are specialised and conjoined, and how `refineSource` rebuilds a source.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Sources/Sources.hpp"
#include "term/Rename.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "utils/Fatal.hpp"

namespace diduro::soltest {
namespace sources_apply_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;
using systest::fct;
using systest::msg;
using term::LNTerm;
using term::LVar;
using Parts = std::vector<std::string>;

// Index 0 by default, so two calls with the same name and index give the same variable.
LNTerm fr(const char* n, int i = 0) {
  return testing::var(n, term::LSortFresh, i);
}
LNTerm h(const LNTerm& t) {
  return testing::app("h", {t});
}
Edge edge(const NodeConc& c, const NodePrem& p) {
  return Edge{c, p};
}

// A case whose node k concludes St(x) into premise `into` of the source goal's node.
System stCase(const LNTerm& x, const std::vector<NodePrem>& into,
              SourceKind kind = SourceKind::RawSource) {
  // With an empty `into` the system holds node k alone and no edge, which is enough where only the
  // choice of the source matters.
  System s = emptySystem(kind, false);
  const NodeId k = node("k", 1);
  s = systest::addNode(s, k, systest::protoInst("K", {}, {fct("St", {x})}));
  for (const NodePrem& p : into) s._sEdges.insert(edge(conc(k, 0), p));
  return s;
}
// The goal is premise 0 of the node j with index 0. An edge in a case therefore enters the
// source's goal only if it targets prem(node("j", 0), 0).
Source stSource(const LNTerm& pattern, std::vector<SourceCase> cases) {
  return Source{PremiseG{prem(node("j", 0), 0), fct("St", {pattern})},
                utils::Disj<SourceCase>{std::move(cases)}};
}
// The default single case holds an empty system, so conjoining it brings in no nodes or edges.
Source kuSource(const LNTerm& u, std::vector<SourceCase> cases = {{{"ku"}, empty()}}) {
  return Source{ActionG{node("j", 0), kuFact(u)}, utils::Disj<SourceCase>{std::move(cases)}};
}

// Runs the reduction on the system (holding the goal) from fresh indices above it.
std::vector<RunCase<Parts>> runSource(const Reduction<Parts>& r, const System& s,
                                      const ProofContext& pc = context()) {
  // Starting above the indices of s keeps renamed source variables apart from the system's own;
  // from a lower start the two could coincide.
  return runReduction(r, pc, s, utils::FreshState(term::avoid(s)));
}
// Keeps the order of the cases, so the tests that compare its result also fix the order in which
// the cases come out.
std::vector<Parts> partsOf(const std::vector<RunCase<Parts>>& cs) {
  std::vector<Parts> out;
  for (const auto& c : cs) out.push_back(c.first.first);
  return out;
}

TEST(SourcesApplyLive, OnlyPremiseAndSingleKUActionGoalsAreServed) {
  const NodeId i = node("i", 5);
  // The premise and KU patterns are bare message variables, which fit any message, so a goal
  // refused below is refused for its kind and not for its terms. The third source has the very
  // fact A of the protocol action row, and that goal is still not served.
  const std::vector<Source> catchAll = {kuSource(msg("u")), stSource(msg("x"), {{{"st"}, empty()}}),
                                        Source{ActionG{node("j", 0), fct("A", {msg("y")})}, {}}};
  const LNGuarded d = gtest::disj({gtest::ato(gtest::act(gtest::fv("i"), "A", {}))});
  struct Row {
    const char* what;
    Goal goal;
  };
  // The last row builds its KU fact by hand because it needs two terms, while kuFact takes one.
  const std::vector<Row> rows = {
      {"chain", ChainG{conc(i, 0), prem(node("j", 1), 0)}},
      {"split", SplitG{SplitId{utils::Integer(0)}}},
      {"disjunction", DisjG{utils::Disj<LNGuarded>{*d.ifGDisj()}}},
      {"subterm", SubtermG{{msg("a"), msg("b")}}},
      {"protocol action", ActionG{i, fct("A", {msg("a")})}},
      {"KU of two terms", ActionG{i, LNFact{KUFact{}, {}, {msg("a"), msg("b")}}}},
  };
  for (const Row& r : rows)
    EXPECT_FALSE(solveWithSourceAndReturn(context(), catchAll, r.goal)) << r.what;
  // Without sources even a premise goal of the right form gets no step.
  EXPECT_FALSE(solveWithSource(context(), {}, PremiseG{prem(i, 0), fct("St", {msg("a")})}));
  // The counterpart to the rows: the same list does serve a premise goal and a KU goal of one
  // term, compound or not.
  EXPECT_TRUE(solveWithSource(context(), catchAll, PremiseG{prem(i, 0), fct("St", {msg("a")})}));
  EXPECT_TRUE(solveWithSource(context(), catchAll, ActionG{i, kuFact(h(msg("a")))}));
}

// A true result is not yet a match. The row "premise, same tag" passes with h(x) against senc(p,
// q), which no substitution of the pattern can make equal; the real matching has to sort that out
// afterwards.
TEST(SourcesApplyLive, QuickTestLooksAtTagsAndTopSymbolsOnly) {
  const NodeId i = node("i", 5), j = node("j", 0);
  const auto ku = [&](const LNTerm& t) -> Goal { return ActionG{i, kuFact(t)}; };
  // Goal and source sit at different nodes, and the premise rows use index 2 against 0, so the
  // passing rows also show that node and premise index play no part in the test.
  const auto kuSrc = [&](const LNTerm& u) -> Goal { return ActionG{j, kuFact(u)}; };
  const LNTerm senc2 = senc(msg("p"), msg("q"));
  struct Row {
    const char* what;
    Goal goal, source;
    bool passes;
  };
  // A fresh variable as pattern lets through just the fresh variable and the fresh name. Two
  // applications are compared by top symbol: h against h passes, h against senc does not. A name
  // or variable against an application passes, though it may fail to match later.
  const std::vector<Row> rows = {
      {"message variable vs fresh variable", ku(msg("x")), kuSrc(fr("y")), false},
      {"fresh variable vs fresh variable", ku(fr("x")), kuSrc(fr("y")), true},
      {"fresh name vs fresh variable", ku(term::freshTerm("n")), kuSrc(fr("y")), true},
      {"public name vs fresh variable", ku(term::pubTerm("a")), kuSrc(fr("y")), false},
      {"application vs fresh variable", ku(h(fr("x"))), kuSrc(fr("y")), false},
      {"application vs name", ku(h(msg("x"))), kuSrc(term::pubTerm("c")), true},
      {"application vs message variable", ku(h(msg("x"))), kuSrc(msg("y")), true},
      {"application vs same symbol", ku(h(msg("x"))), kuSrc(h(msg("y"))), true},
      {"application vs other symbol", ku(h(msg("x"))), kuSrc(senc2), false},
      {"variable vs application", ku(msg("x")), kuSrc(senc2), true},
      {"name vs application", ku(term::pubTerm("a")), kuSrc(senc2), true},
      {"KU goal vs premise source", ku(msg("x")), PremiseG{prem(j, 0), kuFact(msg("y"))}, false},
      {"premise, same tag", PremiseG{prem(i, 2), fct("St", {h(msg("x"))})},
       PremiseG{prem(j, 0), fct("St", {senc2})}, true},
      {"premise, other fact name", PremiseG{prem(i, 2), fct("St", {msg("x")})},
       PremiseG{prem(j, 0), fct("Sx", {msg("x")})}, false},
      {"premise, other arity", PremiseG{prem(i, 2), fct("St", {msg("x")})},
       PremiseG{prem(j, 0), fct("St", {msg("x"), msg("y")})}, false},
      {"premise vs action source", PremiseG{prem(i, 2), kuFact(msg("x"))}, kuSrc(msg("y")), false},
  };
  for (const Row& r : rows) EXPECT_EQ(sourceMayServe(r.goal, r.source), r.passes) << r.what;
}

TEST(SourcesApplyLive, FirstMatchingSourceWinsAndUnmatchedOnesAreSkipped) {
  const NodeId i = node("i", 5);
  const Goal g = PremiseG{prem(i, 0), fct("St", {h(msg("a", 2))})};
  System s =
      systest::addNode(empty(), i, systest::protoInst("R", {fct("St", {h(msg("a", 2))})}, {}));
  s = systest::insertGoal(s, g);
  // Has the goal's fact tag, but senc(x, y) cannot match h(a). Were it not skipped, the case name
  // "never" would show up in the result.
  const Source noMatch = stSource(senc(msg("x"), msg("y")), {{{"never"}, stCase(msg("x"), {})}});
  const Source first = stSource(msg("x"), {{{"first"}, stCase(msg("x"), {prem(node("j", 0), 0)})}});
  const Source second = stSource(h(msg("x")), {{{"second"}, stCase(h(msg("x")), {})}});
  const auto r = solveWithSourceAndReturn(context(), {noMatch, first, second}, g);
  ASSERT_TRUE(r);
  // The source comes back as it was given, with the pattern x still in its goal, not as the
  // instance made for h(a).
  EXPECT_EQ(r->second, first);
  const auto cs = runSource(r->first, s);
  EXPECT_EQ(partsOf(cs), (std::vector<Parts>{{"first"}}));
  // The goal is solved, from the source.
  EXPECT_TRUE(cs.at(0).first.second._sGoals.lookup(g)->_gsSolved);
  // Both sources match h(a). Above, the general pattern x won over the closer h(x); with the two
  // swapped h(x) wins, so the order of the list decides and not how specific a pattern is.
  const auto r2 = solveWithSourceAndReturn(context(), {noMatch, second, first}, g);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->second, second);
}

TEST(SourcesApplyLive, PremiseEdgesAreRetargetedAndOnlyTheGoalsVariablesStay) {
  const NodeId i = node("i", 5), j = node("j", 0);
  const LNTerm a = msg("a", 3);
  const Goal g = PremiseG{prem(i, 2), fct("St", {h(a)})};
  // Node i has three premises, so that the goal's index 2 differs from the source's index 0 and
  // premise 1 exists as the target of the other edge.
  System s = systest::addNode(
      empty(), i,
      systest::protoInst("R", {fct("P", {}), fct("Q", {msg("k", 1)}), fct("St", {h(a)})}, {}));
  s = systest::insertGoal(s, g);
  // The source's case draws an edge into its goal's premise 0 and one into premise 1, and uses a
  // variable named like one of the current system's.
  System c = stCase(msg("x"), {prem(j, 0), prem(j, 1)});
  c = systest::addNode(c, node("k", 1),
                       systest::protoInst("K", {}, {fct("St", {msg("x")})}, {}, {msg("k", 1)}));
  const auto r = solveWithSource(context(), {stSource(msg("x"), {{{"k"}, c}})}, g);
  ASSERT_TRUE(r);
  const auto cs = runSource(*r, s);
  ASSERT_EQ(cs.size(), 1u);
  const System& out = cs[0].first.second;
  // A multiset, so that an edge drawn twice, or both edges sent to one premise, would not go
  // unnoticed.
  std::multiset<std::int64_t> into;
  for (const Edge& e : out._sEdges) {
    EXPECT_EQ(e.eTgt.first, i);
    into.insert(e.eTgt.second.getPremIdx);
  }
  // The edge into the source goal's own premise moves from (j, 0) to the goal's (i, 2). The other
  // edge changes its node only, from (j, 1) to (i, 1).
  EXPECT_EQ(into, (std::multiset<std::int64_t>{1, 2}));
  // Variables the system had before are exempt from the check. Anything else in the result came
  // from the source, so x and j with index 0 must have been renamed to indices from `fresh` on.
  const std::set<LVar> before = term::frees(s);
  const utils::Integer fresh = term::avoid(s);
  for (const LVar& v : term::frees(out)) {
    if (before.count(v)) continue;
    EXPECT_GE(v.idx, fresh) << utils::show(v);
  }
  EXPECT_TRUE(term::frees(out).count(LVar("a", term::LSortMsg, 3)));
  // The conjoined node's conclusion is the goal's fact.
  bool concludes = false;
  // Node i is passed over, since the fact is wanted as a conclusion of the node the case brought
  // in: its St(x) must have become St(h(a)).
  for (const auto& [n, ri] : out._sNodes)
    if (n != i) concludes = concludes || ri._rConcs == std::vector<LNFact>{fct("St", {h(a)})};
  EXPECT_TRUE(concludes);
}

// The context's own sources are renamed and specialised case by case when the step runs, and a
// case is left out before that when a node of another rule would take a fresh value the system
// takes already; any other list of sources is specialised whole first. Both give the same cases.
TEST(SourcesApplyLive, TheContextsOwnSourcesGiveTheCasesAnyListGives) {
  const NodeId i = node("i", 5), k = node("k", 1);
  const LNTerm m = fr("m", 2);
  const Goal g = ActionG{node("g", 6), kuFact(m)};
  // Rule Send at node i already takes the fresh value m, which is what the cases below either
  // agree or clash with.
  System s = systest::addNode(empty(), i, systest::protoInst("Send", {freshFact(m)}, {}));
  s = systest::insertGoal(s, g);
  // A one-node case whose rule takes the given fresh value. The variable z belongs to the case
  // alone, so it has to be renamed when the case is applied.
  const auto taker = [&](const char* rule, const LNTerm& value) {
    return systest::addNode(empty(), k,
                            systest::protoInst(rule, {freshFact(value), fct("P", {msg("z", 4)})},
                                               {fct("Q", {msg("z", 4)})}));
  };
  // Matching the goal's KU(m) sends x to m. In "same" node k is then a Send taking m, as node i
  // is, so the two can be one node. In "other" a different rule takes m, which rules the case out.
  // In "unrelated" the value is y and not m, so nothing clashes.
  const Source src = kuSource(fr("x"), {{{"same"}, taker("Send", fr("x"))},
                                        {{"other"}, taker("Other", fr("x"))},
                                        {{"unrelated"}, taker("Other", fr("y", 3))},
                                        {{"none"}, empty()}});
  // A copy, because the context is shared by the tests of the suite and must not keep these
  // sources.
  ProofContext pc = context();
  pc._pcSources = std::vector<Source>{src};
  // Equal in content but a separate vector, so the second call below is treated as any other list.
  const std::vector<Source> copy = *pc._pcSources;
  const auto own = solveWithSource(pc, *pc._pcSources, g);
  const auto given = solveWithSource(pc, copy, g);
  ASSERT_TRUE(own && given);
  const auto ownCases = runSource(*own, s, pc);
  EXPECT_EQ(partsOf(ownCases), (std::vector<Parts>{{"same"}, {"unrelated"}, {"none"}}));
  const auto givenCases = runSource(*given, s, pc);
  ASSERT_EQ(givenCases.size(), ownCases.size());
  // The systems are compared exactly and not up to renaming, so both ways must also hand out the
  // same fresh indices.
  for (std::size_t c = 0; c < ownCases.size(); ++c)
    EXPECT_EQ(ownCases[c].first.second, givenCases[c].first.second) << c;
}

TEST(SourcesApplyLive, CaseNamesAndEmptySources) {
  const NodeId i = node("i", 5);
  const Goal g = ActionG{i, kuFact(h(msg("a", 2)))};
  const System s = systest::insertGoal(empty(), g);
  // From each name "coerce" is dropped and then at most the first remaining part is kept:
  // {"coerce", "p"} gives {"p"}, {"coerce"} gives an empty name, {"p", "q"} gives {"p"}, and an
  // empty name stays empty.
  const Source named = kuSource(
      h(msg("x")),
      {{{"coerce", "p"}, empty()}, {{"coerce"}, empty()}, {{"p", "q"}, empty()}, {{}, empty()}});
  const auto r = solveWithSource(context(), {named}, g);
  ASSERT_TRUE(r);
  EXPECT_EQ(partsOf(runSource(*r, s)), (std::vector<Parts>{{"p"}, {}, {"p"}, {}}));
  // No cases: the goal cannot be derived, and no case is left.
  const auto none = solveWithSource(context(), {kuSource(h(msg("x")), {})}, g);
  // A matching source without cases still yields a step. That differs from finding no source,
  // where the goal would be left unserved instead of closed with zero cases.
  ASSERT_TRUE(none);
  EXPECT_TRUE(runSource(*none, s).empty());
}

TEST(SourcesApplyLive, SourceKindMismatchIsFatal) {
  const NodeId i = node("i", 5);
  const Goal g = PremiseG{prem(i, 0), fct("St", {msg("a")})};
  const auto r = solveWithSource(
      context(), {stSource(msg("x"), {{{"k"}, stCase(msg("x"), {}, SourceKind::RefinedSource)}})},
      g);
  // The lookup succeeds despite the differing kinds; the mismatch shows only when the step runs
  // and conjoins the case.
  ASSERT_TRUE(r);
  try {
    runSource(*r, systest::insertGoal(empty(), g));
    FAIL() << "conjoined a refined case into a raw system";
  } catch (const utils::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "conjoinSystem: source-kind mismatch");
  }
}

TEST(SourcesApplyLive, RefineSourceKeepsEveryResultAndCutsTheSubstitution) {
  const LVar x("x", term::LSortMsg, 0), y("y", term::LSortMsg, 1);
  const Source src =
      stSource(term::varTerm(x), {{{"coerce", "a"}, empty()}, {{"coerce"}, empty()}});
  // Every case splits in two; the second half binds y (not the goal's) and x.
  const auto step = bind(disjunctionOfList(std::vector<int>{1, 2}), [&](int n) {
    // The step returns a pair: n is the result that refineSource collects, and the list holds the
    // name proposed for the new case. For n = 1 the system is left as it is.
    return then(modifySystem([=](System s) {
                  if (n == 2)
                    s = sSubst.set(s, term::substFromList<term::Name, LVar>(
                                          {{x, msg("c", 7)}, {y, msg("c", 7)}}));
                  return s;
                }),
                pure(std::pair<int, Parts>{n, {"n" + std::to_string(n)}}));
  });
  const auto [xs, out] = refineSource(context(), step, src);
  // Results come source case by source case, with 1 before 2 in each, in the same order as the new
  // cases.
  EXPECT_EQ(xs, (std::vector<int>{1, 2, 1, 2}));
  // The goal keeps its variable x although two of the new cases bind it; the binding stays in the
  // case's own substitution.
  EXPECT_EQ(out._cdGoal, src._cdGoal);
  ASSERT_EQ(out._cdCases.size(), 4u);
  std::vector<Parts> names;
  for (const auto& [p, sys] : out._cdCases) names.push_back(p);
  // The first source case has "a" left once "coerce" is dropped, so both halves keep that name and
  // n1 and n2 are ignored. The second has nothing left and takes the step's names.
  EXPECT_EQ(names, (std::vector<Parts>{{"a"}, {"a"}, {"n1"}, {"n2"}}));
  // Index 1 is the n = 2 half of the first case. Its binding of y is gone because y does not occur
  // in the goal St(x), while x is still bound to c.
  EXPECT_EQ(out._cdCases.getDisj[1].second._sEqStore->_eqsSubst(),
            (term::substFromList<term::Name, LVar>({{x, msg("c", 7)}})));
}

TEST(SourcesApplyLive, AnXorSourceMatchesThroughTheHandle) {
  const NodeId i = node("i", 5);
  const LNTerm a = msg("a", 2), b = msg("b", 3), c = msg("c", 4);
  const Goal g = ActionG{i, kuFact(xor_({senc(a, c), b}))};
  const System s = systest::insertGoal(empty(), g);
  // The pattern lists its parts in the other order than the goal, so the match needs xor to be
  // commutative: x becomes b, y becomes a and z becomes c.
  const Source src = kuSource(xor_({msg("x"), senc(msg("y"), msg("z"))}), {{{"xor"}, empty()}});
  // Hits and misses are counted together, so the check below holds even if the memo of the shared
  // Maude already has the answer.
  const auto before = maudeQueries();
  const auto r = solveWithSourceAndReturn(context(), {src}, g);
  ASSERT_TRUE(r);
  EXPECT_GT(maudeQueries(), before);
  EXPECT_EQ(partsOf(runSource(r->first, s)), (std::vector<Parts>{{"xor"}}));
}

}  // namespace sources_apply_live_test
}  // namespace diduro::soltest
