// The contradiction checks on small hand-built systems: their order, their gating, the edge cases
// of each check and the laziness that keeps a later check's fatal error hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace contradictions_live_test {

using ctest::conc;
using ctest::node;
using ctest::prem;
using soltest::context;
using systest::addNode;
using systest::fct;
using systest::insertGoal;
using systest::markSolved;
using systest::msg;
using systest::protoInst;
using term::LNTerm;

const NodeId kI = node("i", 1), kJ = node("j", 2), kK = node("k", 3), kL = node("l", 4);

LNTerm pub(const char* n) {
  return term::pubTerm(n);
}
LNTerm fresh(const char* n, int i = 0) {
  return testing::var(n, term::LSortFresh, i);
}
LNTerm pairT(const LNTerm& a, const LNTerm& b) {
  return term::fAppNoEq<LNTerm>(term::pairSym(), {a, b});
}
LNTerm hashT(const LNTerm& a) {
  return testing::app("h", {a});
}

System plain() {
  return emptySystem(SourceKind::RawSource, false);
}
System withLess(System s, const NodeId& a, const NodeId& b) {
  s._sLessAtoms.insert(LessAtom{a, b, Reason::Formula});
  return s;
}
// A node that only concludes the fact.
RuleACInst concluding(const LNFact& f) {
  return protoInst("C", {}, {f});
}
RuleACInst consuming(const LNFact& f) {
  return protoInst("P", {f}, {});
}

// The contradictions, shown, for readable failures.
std::string shown(const System& s, const ProofContext& pc = context()) {
  return utils::show(contradictions(pc, s));
}

TEST(ContradictionsLive, EmptySystemIsConsistent) {
  EXPECT_EQ(shown(plain()), "[]");
  EXPECT_FALSE(contradictorySystem(context(), plain()));
  EXPECT_EQ(firstContradiction(context(), plain()), std::nullopt);
}

TEST(ContradictionsLive, CyclicComesBeforeSubtermCyclic) {
  System s = withLess(withLess(plain(), kI, kJ), kJ, kI);
  SubtermStore st;
  st._isContradictory = true;
  s._sSubtermStore = st;
  EXPECT_EQ(shown(s), "[Cyclic,SubtermCyclic]");
  EXPECT_EQ(firstContradiction(context(), s), Contradiction(Cyclic{}));
  EXPECT_TRUE(contradictorySystem(context(), s));
}

// The ordering relation's cycle test over less atoms alone: a cycle wherever it sits in the
// relation, and none in a relation that only branches and joins. Node identifiers that share
// their index (and the length and first letter of their names) are told apart.
TEST(ContradictionsLive, CyclesOfTheOrderingRelation) {
  const NodeId a1 = node("ia", 1), b1 = node("ib", 1), c1 = node("ic", 1);
  struct Row {
    const char* what;
    std::vector<std::pair<NodeId, NodeId>> less;
    bool cyclic;
  };
  std::vector<std::pair<NodeId, NodeId>> longChain, longLoop;
  for (int k = 0; k < 200; ++k) longChain.emplace_back(node("n", k), node("n", k + 1));
  longLoop = longChain;
  longLoop.emplace_back(node("n", 200), node("n", 100));
  const std::vector<Row> rows{
      {"a node before itself", {{kI, kJ}, {kK, kK}}, true},
      {"two nodes each before the other", {{kI, kJ}, {kJ, kI}}, true},
      {"a cycle of three after a branch", {{kL, kI}, {kI, kJ}, {kJ, kK}, {kK, kI}}, true},
      {"a diamond", {{kI, kJ}, {kI, kK}, {kJ, kL}, {kK, kL}}, false},
      {"one index, three names, in a line", {{a1, b1}, {b1, c1}}, false},
      {"one index, three names, in a ring", {{a1, b1}, {b1, c1}, {c1, a1}}, true},
      {"a long chain", longChain, false},
      {"a long chain closing on its middle", longLoop, true},
  };
  for (const Row& r : rows) {
    System s = plain();
    for (const auto& [x, y] : r.less) s = withLess(std::move(s), x, y);
    const bool cyclic = firstContradiction(context(), s) == std::optional<Contradiction>(Cyclic{});
    EXPECT_EQ(cyclic, r.cyclic) << r.what;
  }
}

// Edges and open chain goals order their nodes as less atoms do; a solved chain no longer does.
TEST(ContradictionsLive, CyclesThroughEdgesAndChains) {
  const LNTerm m = hashT(fresh("n"));
  System base = withLess(plain(), kI, kJ);
  base = addNode(base, kJ, concluding(kdFact(m)));
  base = addNode(base, kI, consuming(kdFact(m)));
  const Goal back = ChainG{conc(kJ, 0), prem(kI, 0)};
  System edge = base;
  edge._sEdges.insert(Edge{conc(kJ, 0), prem(kI, 0)});
  struct Row {
    const char* what;
    System sys;
    bool cyclic;
  };
  const std::vector<Row> rows{
      {"no way back", base, false},
      {"an edge back", edge, true},
      {"an open chain back", insertGoal(base, back), true},
      {"a solved chain back", markSolved(insertGoal(base, back), back), false},
  };
  for (const Row& r : rows) {
    const bool cyclic =
        firstContradiction(context(), r.sys) == std::optional<Contradiction>(Cyclic{});
    EXPECT_EQ(cyclic, r.cyclic) << r.what;
  }
}

TEST(ContradictionsLive, DiffSystemNeverGivesForbiddenKD) {
  // A KD conclusion of a public name: nothing secret can be learnt by deconstructing it.
  System s = addNode(plain(), kI, concluding(kdFact(pub("a"))));
  EXPECT_EQ(shown(s), "[ForbiddenKD]");
  s._sDiffSystem = true;
  EXPECT_EQ(shown(s), "[]");
  // Two conclusions: the rule is no single deduction, so nothing is forbidden.
  System two = addNode(plain(), kI, protoInst("C", {}, {kdFact(pub("a")), kdFact(pub("b"))}));
  EXPECT_EQ(shown(two), "[]");
}

TEST(ContradictionsLive, EquationStoreAndFalseFormula) {
  System s = plain();
  EqStore eqs = *s._sEqStore;
  eqs._eqsConj = falseEqConstrConj();
  s._sEqStore = eqs;
  s._sFormulas = FormulaSet{gfalse()};
  EXPECT_EQ(shown(s), "[IncompatibleEqs,FormulasFalse]");
}

// ---- chains ----------------------------------------------------------------------------------

struct ChainRow {
  const char* what;
  LNTerm start, end;
  bool trueSubterm;
  bool impossible;
};

TEST(ContradictionsLive, ImpossibleChainsBySolvedChainGoals) {
  const LNTerm x = msg("x", 5), n = fresh("n", 6), m = fresh("m", 7);
  const std::vector<ChainRow> rows{
      {"end shapes meet the start's fresh sort", pairT(n, pub("a")), hashT(m), false, false},
      {"true subterm: the end's own symbol is not at the start", pairT(n, pub("a")), hashT(m), true,
       true},
      {"true subterm: a message-variable end has no shape", pairT(n, pub("a")), x, true, false},
      {"a message variable below the end leaves it open", pairT(n, pub("a")), hashT(x), false,
       false},
      {"a public start has no shapes: any shaped end", pub("a"), hashT(m), false, true},
      {"a public start has no shapes: true subterm", pub("a"), hashT(m), true, true},
      {"a public start, but an open end", pub("a"), x, false, false},
      {"a fresh start reaching a hashed end", hashT(n), hashT(m), false, false},
  };
  for (const ChainRow& r : rows) {
    SCOPED_TRACE(r.what);
    const Goal chain = ChainG{conc(kI, 0), prem(kJ, 0)};
    System s =
        addNode(addNode(plain(), kI, concluding(kdFact(r.start))), kJ, consuming(kdFact(r.end)));
    s = markSolved(insertGoal(s, chain), chain);
    ProofContext pc = context();
    pc._pcTrueSubterm = r.trueSubterm;
    const auto cs = contradictions(pc, s);
    const bool found =
        std::find(cs.begin(), cs.end(), Contradiction(ImpossibleChain{})) != cs.end();
    EXPECT_EQ(found, r.impossible) << utils::show(cs);
  }
}

// A destruction rule: premise 0 the deduced message, the others built by the adversary.
RuleAC destruction(std::vector<LNFact> prems, const LNTerm& result) {
  const IntrRuleACInfo info{DestrRule{utils::ByteString{"d"}, -1, false, false}};
  return RuleAC{
      RuleACInfo{IntrInfo<IntrRuleACInfo>{info}}, std::move(prems), {kdFact(result)}, {}, {}};
}

struct RuledChainRow {
  const char* what;
  LNTerm start, end;
  bool impossible;
};

// With the context's destruction rules a chain start is walked only where they lead: a hash's or
// a signature's arguments are entered by none (a signature's check deduces true), and a rule
// the walk cannot follow (its result holds a value the adversary built) leaves every argument
// entered, as without rules.
TEST(ContradictionsLive, ImpossibleChainsByTheDestructionRules) {
  const LNTerm x = msg("x", 5), y = msg("y", 6), n = fresh("n", 7), m = fresh("m", 8);
  const LNTerm tru = testing::app("true", {});
  auto sign = [](const LNTerm& a, const LNTerm& k) { return testing::app("sign", {a, k}); };
  ClassifiedRules rules;
  rules._crDestruct = {
      destruction({kdFact(pairT(x, y))}, x),
      destruction({kdFact(pairT(x, y))}, y),
      destruction({kdFact(sign(x, y)), kuFact(x), kuFact(testing::app("pk", {y}))}, tru),
  };
  ClassifiedRules unfollowed = rules;
  unfollowed._crDestruct.push_back(
      destruction({kdFact(testing::app("f", {x})), kuFact(y)}, testing::app("g", {x, y})));
  const std::vector<std::pair<const ClassifiedRules*, RuledChainRow>> rows{
      {&rules, {"a pair is entered", pairT(pub("a"), n), m, false}},
      {&rules, {"a hash is entered by no rule", pairT(pub("a"), hashT(n)), m, true}},
      {&rules, {"a message variable in a hash leaves no end open", hashT(pairT(x, n)), m, true}},
      {&rules, {"a signature is not entered", sign(pairT(n, x), pub("k")), m, true}},
      {&rules, {"but its check deduces true", sign(pairT(n, x), pub("k")), tru, false}},
      {&rules, {"the end's own symbol met on the way", pairT(hashT(n), pub("a")), hashT(m), false}},
      {&unfollowed, {"a rule the walk cannot follow", pairT(pub("a"), hashT(n)), m, false}},
  };
  for (const auto& [rs, r] : rows) {
    SCOPED_TRACE(r.what);
    const Goal chain = ChainG{conc(kI, 0), prem(kJ, 0)};
    System s =
        addNode(addNode(plain(), kI, concluding(kdFact(r.start))), kJ, consuming(kdFact(r.end)));
    s = markSolved(insertGoal(s, chain), chain);
    ProofContext pc = context();
    pc._pcRules = *rs;
    const auto cs = contradictions(pc, s);
    const bool found =
        std::find(cs.begin(), cs.end(), Contradiction(ImpossibleChain{})) != cs.end();
    EXPECT_EQ(found, r.impossible) << utils::show(cs);
  }
}

TEST(ContradictionsLive, ForbiddenChainNeedsTheVariableKnownStrictlyBefore) {
  const LNTerm x = msg("x", 5);
  const Goal chain = ChainG{conc(kI, 0), prem(kK, 0)};
  System base = addNode(plain(), kI, concluding(kdFact(x)));
  base = addNode(base, kK, consuming(kdFact(hashT(x))));
  base = markSolved(insertGoal(base, chain), chain);
  const RuleACInst knows = protoInst("J", {}, {}, {kuFact(x)});

  System before = withLess(addNode(base, kJ, knows), kJ, kI);
  EXPECT_EQ(shown(before), "[ForbiddenChain]");
  // Known at an unrelated node, or at the chain's own start node: not before it.
  EXPECT_EQ(shown(addNode(base, kJ, knows)), "[]");
  System atStart = base;
  atStart = addNode(atStart, kI, protoInst("C", {}, {kdFact(x)}, {kuFact(x)}));
  EXPECT_EQ(shown(atStart), "[]");
  // The chain ends at the equality rule.
  System eq =
      addNode(before, kK, systest::intrInst(IEqualityRule{}, {kdFact(hashT(x)), kuFact(x)}, {}));
  EXPECT_EQ(shown(eq), "[]");
}

// ---- injective facts and the last node -----------------------------------------------------

TEST(ContradictionsLive, NonInjectiveFactInstances) {
  const LNTerm n = fresh("n", 6), o = fresh("o", 7);
  const LNFact st = fct("St", {n});
  ProofContext pc = context();
  pc._pcInjectiveFactInsts = {{st.factTag, {}}};
  // i concludes St(~n) into k's premise; j, after i, also consumes St(~n).
  System s = addNode(plain(), kI, concluding(st));
  s = addNode(s, kK, consuming(st));
  s._sEdges.insert(Edge{conc(kI, 0), prem(kK, 0)});
  s = withLess(s, kI, kJ);
  const System withJ = addNode(s, kJ, consuming(st));

  EXPECT_EQ(shown(withLess(withJ, kJ, kK), pc), "[NonInjectiveFactInstance (#i.1,#j.2,#k.3)]");
  // k is not after j, but k is the last node.
  System last = withJ;
  last._sLastAtom = kK;
  EXPECT_EQ(shown(last, pc), "[NonInjectiveFactInstance (#i.1,#j.2,#k.3)]");
  // Neither after j nor last; another instance at j; a tag that is not injective.
  EXPECT_EQ(shown(withJ, pc), "[]");
  EXPECT_EQ(shown(withLess(addNode(s, kJ, consuming(fct("St", {o}))), kJ, kK), pc), "[]");
  EXPECT_EQ(shown(withLess(withJ, kJ, kK)), "[]");
  // A conclusion at j conflicts as well.
  EXPECT_EQ(shown(withLess(addNode(s, kJ, concluding(st)), kJ, kK), pc),
            "[NonInjectiveFactInstance (#i.1,#j.2,#k.3)]");
}

TEST(ContradictionsLive, NodeAfterLastOnlyForOtherTraceNodes) {
  System s = addNode(plain(), kJ, protoInst("J", {}, {}));
  s._sLastAtom = kL;
  s = withLess(s, kL, kJ);
  // k is reachable but neither a node, the last node, nor at an open action.
  s = withLess(s, kL, kK);
  EXPECT_EQ(shown(s), "[NodeAfterLast (#l.4,#j.2)]");
  EXPECT_EQ(utils::render(prettyContradiction(contradictions(context(), s).at(0))),
            "node #j.2 after last node #l.4");
  // An open action goal puts k in the trace too.
  System act = insertGoal(s, ActionG{kK, fct("A", {})});
  EXPECT_EQ(shown(act), "[NodeAfterLast (#l.4,#j.2),NodeAfterLast (#l.4,#k.3)]");
}

// ---- laziness ------------------------------------------------------------------------------

TEST(ContradictionsLive, FirstContradictionHidesALaterFatalError) {
  // Cyclic, and a chain goal from a node that does not exist.
  const NodeId missing = node("gone", 9);
  System s = withLess(withLess(plain(), kI, kJ), kJ, kI);
  s = insertGoal(s, ChainG{conc(missing, 0), prem(kJ, 0)});
  EXPECT_EQ(firstContradiction(context(), s), Contradiction(Cyclic{}));
  EXPECT_TRUE(contradictorySystem(context(), s));
  try {
    (void)contradictions(context(), s);
    ADD_FAILURE() << "the whole list reached the missing node without an error";
  } catch (const utils::FatalError& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("nodeRule: node '#gone.9' does not exist in sequent\n", 0), 0u)
        << e.what();
  }
}

// ---- the test of a case against its memo ---------------------------------------------------

// The case's answer for `next` once `before` was found consistent and became the memo; it must be
// the whole test's answer, which each row states as well.
bool afterMemo(const System& before, const System& next, const ProofContext& pc = context()) {
  RedState st{before, utils::FreshState(100)};
  EXPECT_FALSE(contradictoryCase(pc, st));
  EXPECT_NE(st.contradictionMemo.p, nullptr);
  st.sys = next;
  const bool found = contradictoryCase(pc, st);
  EXPECT_EQ(found, contradictorySystem(pc, next));
  // Only a consistent system becomes the memo; a contradictory one leaves the old memo.
  EXPECT_NE(st.contradictionMemo.p, nullptr);
  return found;
}

// Old nodes i, j, k in a line; l and m are new. A pair that closes a cycle through old pairs must
// be found whichever container holds it, and pairs out of old nodes that close nothing must not
// count.
TEST(ContradictionsLive, CyclesSinceTheMemo) {
  const NodeId kM = node("m", 5);
  const LNTerm m = hashT(fresh("n"));
  System line = withLess(withLess(plain(), kI, kJ), kJ, kK);
  line = addNode(line, kK, concluding(kdFact(m)));
  line = addNode(line, kI, consuming(kdFact(m)));
  System edgeBack = line;
  edgeBack._sEdges.insert(Edge{conc(kK, 0), prem(kI, 0)});
  const Goal chainBack = ChainG{conc(kK, 0), prem(kI, 0)};
  System sameAgain = line;
  sameAgain._sLessAtoms.insert(LessAtom{kI, kJ, Reason::Adversary});  // one pair, a new cell
  struct Row {
    const char* what;
    System next;
    bool contradictory;
  };
  const std::vector<Row> rows{
      {"nothing changed", line, false},
      {"an old pair in a cell of its own", sameAgain, false},
      {"a less atom back to the start", withLess(line, kK, kI), true},
      {"a less atom back to the middle", withLess(line, kK, kJ), true},
      {"an edge back", edgeBack, true},
      {"an open chain back", insertGoal(line, chainBack), true},
      {"a solved chain back", markSolved(insertGoal(line, chainBack), chainBack), false},
      {"a new node before an old one", withLess(line, kL, kI), false},
      {"an old node before a new one", withLess(withLess(line, kK, kL), kL, kM), false},
      {"old, new and back to old", withLess(withLess(line, kK, kL), kL, kI), true},
      {"new nodes in a cycle of their own", withLess(withLess(line, kL, kM), kM, kL), true},
      {"a new node before itself", withLess(line, kL, kL), true},
      {"a shortcut across the line", withLess(line, kI, kK), false},
  };
  for (const Row& r : rows) EXPECT_EQ(afterMemo(line, r.next), r.contradictory) << r.what;
  // A long old line: the search from the added pair's end runs out of budget and the whole test
  // decides, the same way.
  System longLine = plain();
  for (int k = 0; k < 300; ++k)
    longLine = withLess(std::move(longLine), node("n", k), node("n", k + 1));
  EXPECT_TRUE(afterMemo(longLine, withLess(longLine, node("n", 300), node("n", 1))));
  EXPECT_FALSE(afterMemo(longLine, withLess(longLine, node("n", 300), node("n", 301))));
}

// The node checks look only at nodes in cells of their own, and the chain checks at chains whose
// goal or either node changed.
TEST(ContradictionsLive, NodesAndChainsSinceTheMemo) {
  const LNTerm x = msg("x", 5), k = fresh("k", 6), n = fresh("n", 7);
  const LNTerm reducible = soltest::sdec(soltest::senc(n, k), k);
  const System base = addNode(plain(), kI, concluding(kdFact(pairT(n, pub("a")))));
  const Goal chain = ChainG{conc(kI, 0), prem(kJ, 0)};
  // An open end: the chain is possible until the node at its end changes.
  const System open = markSolved(insertGoal(addNode(base, kJ, consuming(kdFact(x))), chain), chain);
  struct Row {
    const char* what;
    System before, next;
    bool contradictory;
  };
  const std::vector<Row> rows{
      {"a new node with a term not in normal form", base,
       addNode(base, kK, protoInst("R", {}, {fct("Out", {reducible})})), true},
      {"an old node replaced by one with such a term", base,
       addNode(base, kI, concluding(fct("Out", {reducible}))), true},
      {"a new node that concludes a public KD fact", base,
       addNode(base, kK, concluding(kdFact(pub("b")))), true},
      {"a new node in normal form", base, addNode(base, kK, concluding(fct("Out", {n}))), false},
      {"a chain's end node replaced: now impossible", open,
       addNode(open, kJ, consuming(kdFact(hashT(pub("b"))))), true},
      {"a chain's end node replaced: still open", open,
       addNode(open, kJ, consuming(kdFact(hashT(x)))), false},
      {"a new chain goal between old nodes", addNode(base, kJ, consuming(kdFact(hashT(pub("b"))))),
       markSolved(insertGoal(addNode(base, kJ, consuming(kdFact(hashT(pub("b"))))), chain), chain),
       true},
  };
  for (const Row& r : rows) EXPECT_EQ(afterMemo(r.before, r.next), r.contradictory) << r.what;
}

// A chain goal whose end node is gone: the whole test fails on it, and so must the test against
// the memo, though the goal's own cell did not change.
TEST(ContradictionsLive, ANodeGoneSinceTheMemoIsStillMissed) {
  const LNTerm x = msg("x", 5);
  const Goal chain = ChainG{conc(kI, 0), prem(kJ, 0)};
  System s = addNode(addNode(plain(), kI, concluding(kdFact(pairT(fresh("n"), x)))), kJ,
                     consuming(kdFact(x)));
  s = markSolved(insertGoal(s, chain), chain);
  RedState st{s, utils::FreshState(100)};
  ASSERT_FALSE(contradictoryCase(context(), st));
  st.sys._sNodes.erase(kJ);
  EXPECT_THROW((void)contradictoryCase(context(), st), utils::FatalError);
}

#ifdef ORVEL_DEBUG_CHECKS
// A memo that misses the pair closing a cycle. The library's tests run with the cross-checks on,
// and the comparison with the whole test is then a fatal error; switched off, as in most of the
// front end's runs, the memo's wrong answer goes through.
TEST(ContradictionsLive, ABrokenMemoIsCaughtByTheCrossCheck) {
  EXPECT_TRUE(utils::crossChecks());
  struct Broken {
    Broken() { contradictions_detail::setMemoMissesAddedPairs(true); }
    ~Broken() {
      contradictions_detail::setMemoMissesAddedPairs(false);
      utils::setCrossChecks(true);
    }
  } broken;
  const System line = withLess(withLess(plain(), kI, kJ), kJ, kK);
  for (bool checks : {true, false}) {
    SCOPED_TRACE(checks ? "cross-checks on" : "cross-checks off");
    utils::setCrossChecks(checks);
    RedState st{line, utils::FreshState(100)};
    ASSERT_FALSE(contradictoryCase(context(), st));
    st.sys = withLess(line, kK, kI);
    if (!checks) {
      EXPECT_FALSE(contradictoryCase(context(), st));
      continue;
    }
    try {
      (void)contradictoryCase(context(), st);
      ADD_FAILURE() << "the broken memo went unnoticed";
    } catch (const utils::FatalError& e) {
      EXPECT_EQ(std::string(e.what()),
                "contradictoryCase: the test against the memo differs from the whole test");
    }
  }
}
#endif

}  // namespace contradictions_live_test
}  // namespace diduro
