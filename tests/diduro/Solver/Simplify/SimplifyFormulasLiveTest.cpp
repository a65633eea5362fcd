// Decomposing the trace formula, saturating under universal clauses and the finishing step that
// orders deduced messages: what each takes from the system it finds, what it inserts, and when
// it reports a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Diduro/Constraint/ImpliedFormulas.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Solver/Simplify/SimplifyRules.hpp"
#include "tests/diduro/Solver/Simplify/SimplifyTestUtil.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Fatal.hpp"

namespace diduro::simptest {
namespace simplify_formulas_live_test {

const NodeId kI = node("i"), kJ = node("j"), kL = node("l");

std::string shown(const LNGuarded& f) {
  return utils::renderOneLine(prettyGuarded(f));
}
std::vector<std::string> shown(const std::vector<LNGuarded>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(shown(f));
  return out;
}
template <class Acc>
void keep(Builder& b, const std::string& text, Acc field) {
  b.sys() = field.modify(b.sys(), [&](FormulaSet fs) {
    fs.insert(formula(text));
    return fs;
  });
}

template <class S>
std::pair<ChangeIndicator, RedState> runOnce(S step, const RedState& st) {
  auto cs = step(pc(), st);
  if (cs.size() != 1) {
    ADD_FAILURE() << "expected one case, got " << cs.size();
    return {Unchanged, st};
  }
  return {cs[0].first, std::move(cs[0].second)};
}

// ---- decomposition -------------------------------------------------------------------------

TEST(SimplifyFormulasLive, DecomposeTakesOutWhatInsertionReduces) {
  const std::vector<std::pair<const char*, bool>> rows = {
      {"#i < #j", true},
      {"#i < #j & #j < #l", true},
      {"Ex #k. A() @ #k", true},
      {"not(#i < #j)", true},
      {"not(last(#i))", true},
      {"#i < #j | #j < #i", false},
      {"not(A() @ #i)", false},
      {"not(#i < #j & #j < #l)", false},
      {"All #k. A() @ #k ==> B() @ #k", false},
  };
  for (const auto& [text, reducible] : rows) {
    SCOPED_TRACE(text);
    Builder b;
    keep(b, text, sFormulas);
    const auto [c, st] = runOnce(decomposeFormulas(), b.state());
    EXPECT_EQ(c, reducible ? Changed : Unchanged);
    if (reducible) {
      EXPECT_FALSE(st.sys._sFormulas->contains(formula(text)));
      EXPECT_TRUE(st.sys._sSolvedFormulas->contains(formula(text)));
    } else {
      EXPECT_EQ(st, b.state());
    }
  }
}

TEST(SimplifyFormulasLive, DecomposeHandlesEveryReducibleFormulaInOneCall) {
  Builder b;
  keep(b, "#j < #l", sFormulas);
  keep(b, "#i < #j", sFormulas);
  keep(b, "#i < #j | #j < #i", sFormulas);
  const auto [c, st] = runOnce(decomposeFormulas(), b.state());
  EXPECT_EQ(c, Changed);
  EXPECT_EQ(lessTexts(st.sys), (std::vector<std::string>{"#i < #j: formula", "#j < #l: formula"}));
  EXPECT_EQ(shown(std::vector<LNGuarded>(st.sys._sFormulas->begin(), st.sys._sFormulas->end())),
            std::vector<std::string>{"((#i < #j) ∨ (#j < #i))"});
  EXPECT_EQ(runOnce(decomposeFormulas(), st).first, Unchanged);
}

// ---- saturation ----------------------------------------------------------------------------

const term::EqTheorySolver* solver() {
  return &pcMaudeHandle.get(pc());
}

TEST(SimplifyFormulasLive, SaturationInstances) {
  struct Row {
    const char* name;
    std::vector<const char*> formulas, lemmas;
    std::vector<std::pair<NodeId, const char*>> actions;
    std::vector<std::string> instances;
  };
  const std::vector<Row> rows = {
      {"no clause", {}, {}, {{kI, "A('m')"}}, {}},
      {"no matching action", {"All #k. A('m') @ #k ==> B() @ #k"}, {}, {{kI, "A('n')"}}, {}},
      {"another arity never matches",
       {"All x #k. A(x) @ #k ==> B() @ #k"},
       {},
       {{kI, "A('m', 'n')"}},
       {}},
      {"one instance per action",
       {"All x #k. A(x) @ #k ==> B(x) @ #k"},
       {},
       {{kI, "A('m')"}, {kJ, "A('n')"}},
       {"B('m') @ #i", "B('n') @ #j"}},
      // x is free in the clause: only the action with x itself matches.
      {"a free variable is a constant",
       {"All #k. A(x) @ #k ==> B() @ #k"},
       {},
       {{kI, "A('m')"}, {kJ, "A(x)"}},
       {"B() @ #j"}},
      {"two clauses with one instance",
       {"All #k. A('m') @ #k ==> B() @ #k", "All x #k. A(x) @ #k ==> B() @ #k"},
       {},
       {{kI, "A('m')"}},
       {"B() @ #i", "B() @ #i"}},
      {"lemmas after formulas",
       {"All #k. A('m') @ #k ==> B() @ #k"},
       {"All #k. A('m') @ #k ==> C() @ #k"},
       {{kI, "A('m')"}},
       {"B() @ #i", "C() @ #i"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Builder b;
    for (const auto& [i, f] : r.actions) b.action(i, f);
    for (const auto* f : r.formulas) b.insert(f);
    for (const auto* f : r.lemmas) keep(b, f, sLemmas);
    EXPECT_EQ(shown(newForallInstances(solver(), b.sys())), r.instances);
    const auto [c, st] = runOnce(saturateForallClauses(), b.state());
    EXPECT_EQ(c, r.instances.empty() ? Unchanged : Changed);
    if (r.instances.empty()) {
      EXPECT_EQ(st, b.state());
    }
    EXPECT_EQ(*st.sys._sLemmas, *b.sys()._sLemmas);
  }
}

TEST(SimplifyFormulasLive, ExistentialsAreNotInstantiated) {
  Builder b;
  b.action(kI, "A('m')");
  keep(b, "Ex #k. A('m') @ #k & B() @ #k", sFormulas);
  const auto [c, st] = runOnce(saturateForallClauses(), b.state());
  EXPECT_EQ(c, Unchanged);
  EXPECT_EQ(st, b.state());
}

// ∀ #k #l. A('m') @ #k ∧ B() @ #l ∧ #k < #l ⇒ C() @ #k, with the ordering kept as a guard (the
// parser turns it into a negated disjunct of the body).
LNGuarded lessGuarded() {
  const LNGuarded parsed = formula("All #k #l. A('m') @ #k & B() @ #l & #k < #l ==> C() @ #k");
  const auto& q = *parsed.ifGGuarded();
  const auto& disj = *q.body.ifGDisj();
  auto guards = q.guards;
  guards.push_back(disj[0].ifGGuarded()->guards.at(0));
  return LNGuarded::gGuarded(Quantifier::All, q.hints, guards, disj[1]);
}

TEST(SimplifyFormulasLive, SaturationReachesAFixedPoint) {
  // The instance keeps its ordering guard: a universal without variables, instantiated in the
  // next pass to itself, which the system then holds.
  Builder b;
  b.action(kI, "A('m')");
  b.action(kJ, "B()");
  b.sys() = sFormulas.set(b.sys(), FormulaSet{lessGuarded()});
  EXPECT_EQ(shown(newForallInstances(solver(), b.sys())),
            std::vector<std::string>{"∀ . (#i < #j) ⇒ C() @ #i"});
  const auto [c1, st1] = runOnce(saturateForallClauses(), b.state());
  EXPECT_EQ(c1, Changed);
  const auto [c2, st2] = runOnce(saturateForallClauses(), st1);
  EXPECT_EQ(c2, Unchanged);
  EXPECT_EQ(st2, st1);

  // An instance that becomes a goal is held as a solved formula.
  Builder g;
  g.action(kI, "A('m')");
  g.insert("All #k. A('m') @ #k ==> B() @ #k");
  const auto [d1, t1] = runOnce(saturateForallClauses(), g.state());
  EXPECT_EQ(d1, Changed);
  EXPECT_TRUE(t1.sys._sGoals.lookup(Goal{ActionG{kI, fact("B()")}}));
  EXPECT_EQ(runOnce(saturateForallClauses(), t1).first, Unchanged);
}

// A run after an earlier one on the case matches the clauses it matched then with the actions
// added since only; it must find what a run without that memory finds, in the same order, and
// leave the same case.
TEST(SimplifyFormulasLive, ALaterSaturationFindsWhatTheWholeOneFinds) {
  const char* one = "All x #k. A(x) @ #k ==> B(x) @ #k";
  const char* two = "All x #k #l. A(x) @ #k & C(x) @ #l ==> B(x) @ #k";
  const RuleAC withVar = rule("R", {}, {"A(x)"}, {});
  const term::LNTerm m = fact("A('m')").factTerms[0];
  auto drop = [](Builder& b, const std::string& text) {
    auto erase = [&](FormulaSet fs) {
      std::erase_if(fs, [&](const LNGuarded& f) { return shown(f) == text; });
      return fs;
    };
    b.sys() = sFormulas.modify(b.sys(), erase);
    b.sys() = sSolvedFormulas.modify(b.sys(), erase);
  };
  struct Step {
    const char* name;
    std::function<void(Builder&)> first;  // the case the first run meets
    std::function<void(Builder&)> then;   // what changes before the second
    std::vector<std::string> instances;   // the second run's, in order
  };
  const std::vector<Step> steps = {
      {"nothing changed",
       [&](Builder& b) {
         b.insert(one);
         b.action(kI, "A('m')");
       },
       [](Builder&) {},
       {}},
      {"a new action for an old clause",
       [&](Builder& b) {
         b.insert(one);
         b.action(kI, "A('m')");
       },
       [](Builder& b) { b.action(kJ, "A('n')"); },
       {"B('n') @ #j"}},
      {"new actions in action order",
       [&](Builder& b) { b.insert(one); },
       [](Builder& b) {
         b.action(kL, "A('l')");
         b.action(kJ, "A('n')");
         b.action(kI, "A('m')");
       },
       {"B('m') @ #i", "B('n') @ #j", "B('l') @ #l"}},
      {"a new clause at old actions",
       [](Builder& b) { b.action(kI, "A('m')"); },
       [&](Builder& b) { b.insert(one); },
       {"B('m') @ #i"}},
      {"an old action in one guard, a new one in the other",
       [&](Builder& b) {
         b.insert(two);
         b.action(kI, "A('m')");
       },
       [](Builder& b) { b.action(kJ, "C('m')"); },
       {"B('m') @ #i"}},
      {"a new action in one guard, old ones in both",
       [&](Builder& b) {
         b.insert(two);
         b.action(kJ, "C('m')");
         b.action(kL, "A('n')");
       },
       [](Builder& b) { b.action(kI, "A('m')"); },
       {"B('m') @ #i"}},
      {"a new lemma action",
       [](Builder& b) {
         keep(b, "All #k. A('m') @ #k ==> C() @ #k", sLemmas);
         b.action(kI, "A('n')");
       },
       [](Builder& b) { b.action(kJ, "A('m')"); },
       {"C() @ #j"}},
      {"a new node's action",
       [&](Builder& b) {
         b.insert(one);
         b.action(kI, "A('m')");
       },
       [&](Builder& b) { b.label(kJ, rule("R", {}, {"A('n')"}, {})); },
       {"B('n') @ #j"}},
      {"an instance taken away comes back",
       [&](Builder& b) {
         b.insert(one);
         b.action(kI, "A('m')");
       },
       [&](Builder& b) { drop(b, "B('m') @ #i"); },
       {"B('m') @ #i"}},
      {"an inserted clause taken away comes back",
       [&](Builder& b) {
         b.sys() = sFormulas.set(b.sys(), FormulaSet{lessGuarded()});
         b.action(kI, "A('m')");
         b.action(kJ, "B()");
       },
       [&](Builder& b) { drop(b, "∀ . (#i < #j) ⇒ C() @ #i"); },
       {"∀ . (#i < #j) ⇒ C() @ #i"}},
      {"an instance with a variable taken away comes back",
       [&](Builder& b) {
         b.insert(one);
         b.label(kI, withVar);
       },
       [&](Builder& b) { drop(b, "B(x.100) @ #i"); },
       {"B(x.100) @ #i"}},
      // The old clause is gone and its rewritten self is a new clause: it meets every action.
      {"a substitution rewrites an old clause",
       [&](Builder& b) {
         b.insert("All #k. C(y) @ #k ==> B(y) @ #k");
         b.action(kI, "C('m')");
         b.action(kJ, "C('n')");
         b.equate(fact("C(y)").factTerms[0], fact("C('n')").factTerms[0]);
       },
       [](Builder& b) { b.substitute(); },
       {"B('n') @ #j"}},
      // The old instance is rewritten with the node it came from: nothing is new.
      {"a substitution rewrites an old instance with its action",
       [&](Builder& b) {
         b.insert(one);
         const RuleACInst r = b.label(kI, withVar);
         b.run(saturateForallClauses());
         b.equate(r._rActs[0].factTerms[0], m);
       },
       [](Builder& b) { b.substitute(); },
       {}},
      // The node's cell is replaced, its actions are the same: none of them is new.
      {"a substitution rewrites a node's premise only",
       [&](Builder& b) {
         b.insert(one);
         const RuleACInst r = b.label(kI, rule("R", {"F(y)"}, {"A('m')"}, {}));
         b.run(saturateForallClauses());
         b.equate(r._rPrems[0].factTerms[0], m);
       },
       [](Builder& b) { b.substitute(); },
       {}},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    Builder b;
    st.first(b);
    b.run(saturateForallClauses());
    ASSERT_TRUE(b.state().forallMemo.p);
    st.then(b);
    EXPECT_EQ(shown(newForallInstances(solver(), b.sys())), st.instances);
    RedState forgetful = b.state();
    forgetful.forallMemo.p.reset();
    const auto withMemo = saturateForallClauses()(pc(), b.state());
    const auto without = saturateForallClauses()(pc(), forgetful);
    ASSERT_EQ(withMemo.size(), 1u);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(withMemo[0].first, without[0].first);
    EXPECT_EQ(withMemo[0].second, without[0].second);
    // And a third run finds nothing left.
    EXPECT_EQ(runOnce(saturateForallClauses(), withMemo[0].second).first, Unchanged);

    // The same from the memo a proof step leaves in the system it simplified.
    Builder c;
    st.first(c);
    while (c.run(saturateForallClauses()) == Changed) {
    }
    // It keeps the clause patterns of the last run.
    c.sys()._sForallMemo.p = saturatedForallMemo(c.sys(), c.state().forallMemo.p.get());
    st.then(c);
    RedState carried = c.state();
    carried.forallMemo.p.reset();
    RedState none = carried;
    none.sys._sForallMemo.p.reset();
    const auto fromSystem = saturateForallClauses()(pc(), carried);
    const auto whole = saturateForallClauses()(pc(), none);
    ASSERT_EQ(fromSystem.size(), 1u);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(fromSystem[0].first, whole[0].first);
    EXPECT_EQ(fromSystem[0].second, whole[0].second);
  }
}

// Against an earlier system, an action is new when its node or goal changed it, not when the cell
// that holds it was replaced for another reason.
TEST(SimplifyFormulasLive, OnlyChangedActionsAreNew) {
  struct Case {
    const char* name;
    std::vector<std::string> acts;
    bool isNew;
  };
  const std::vector<Case> cases = {
      {"the premise rewritten, the action kept", {"A('m')"}, false},
      {"the action rewritten", {"A(y)"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    const RuleACInst r = b.label(kI, rule("R", {"F(y)"}, c.acts, {}));
    b.equate(r._rPrems[0].factTerms[0], fact("A('n')").factTerms[0]);
    const System before = b.sys();
    b.substitute();
    ASSERT_FALSE(b.sys()._sNodes.lookup(kI) == before._sNodes.lookup(kI));
    ActionBuckets acts(b.sys(), before._sNodes, before._sGoals);
    EXPECT_EQ(acts.anyNew(), c.isNew);
    EXPECT_EQ(acts.anyNewWith(fact("A('m')").factTag, 1), c.isNew);
  }
}

#ifdef ORVEL_DEBUG_CHECKS
// A memo that takes a lost instance for a formula a substitution rewrote. The library's tests run
// with the cross-checks on, and the comparison with the whole computation is then a fatal error;
// switched off, as in most of the front end's runs, the memo's wrong answer goes through.
TEST(SimplifyFormulasLive, ABrokenForallMemoIsCaughtByTheCrossCheck) {
  EXPECT_TRUE(utils::crossChecks());
  struct Broken {
    Broken() { simplify_rules_detail::setForallMemoTakesDroppedForRewritten(true); }
    ~Broken() {
      simplify_rules_detail::setForallMemoTakesDroppedForRewritten(false);
      utils::setCrossChecks(true);
    }
  } broken;
  for (bool checks : {true, false}) {
    SCOPED_TRACE(checks ? "cross-checks on" : "cross-checks off");
    utils::setCrossChecks(checks);
    Builder b;
    b.insert("All x #k. A(x) @ #k ==> B(x) @ #k");
    b.action(kI, "A('m')");
    b.run(saturateForallClauses());
    auto erase = [](FormulaSet fs) {
      std::erase_if(fs, [](const LNGuarded& f) { return shown(f) == "B('m') @ #i"; });
      return fs;
    };
    b.sys() = sFormulas.modify(b.sys(), erase);
    b.sys() = sSolvedFormulas.modify(b.sys(), erase);
    if (!checks) {
      EXPECT_EQ(runOnce(saturateForallClauses(), b.state()).first, Unchanged);
      continue;
    }
    try {
      (void)saturateForallClauses()(pc(), b.state());
      ADD_FAILURE() << "the broken memo went unnoticed";
    } catch (const utils::FatalError& e) {
      EXPECT_EQ(std::string(e.what()),
                "SaturateForallClauses: the instances since the memo differ from the whole "
                "computation");
    }
  }
}
#endif

// ---- deduced messages ----------------------------------------------------------------------

TEST(SimplifyFormulasLive, DeducedMessagesComeBeforeTheirUse) {
  const RuleAC deduce = rule("D", {}, {}, {"KD('m')"});
  const RuleAC use = rule("U", {}, {"KU('m')"}, {});
  const RuleAC both = rule("Both", {}, {"KU('m')"}, {"KD('m')"});
  struct Row {
    const char* name;
    std::vector<std::pair<NodeId, const RuleAC*>> nodes;
    std::vector<std::pair<NodeId, const char*>> actions;
    std::vector<std::string> less;
  };
  const std::vector<Row> rows = {
      {"nothing deduced", {{kJ, &use}}, {}, {}},
      {"deduced and used", {{kI, &deduce}, {kJ, &use}}, {}, {"#i < #j: normal form condition"}},
      {"deduced twice: the later node",
       {{kI, &deduce}, {kL, &deduce}, {kJ, &use}},
       {},
       {"#l < #j: normal form condition"}},
      {"a node action overrides a goal",
       {{kI, &deduce}, {kJ, &use}},
       {{kL, "KU('m')"}},
       {"#i < #j: normal form condition"}},
      {"the goal when no node uses it",
       {{kI, &deduce}},
       {{kL, "KU('m')"}},
       {"#i < #l: normal form condition"}},
      {"a node before itself", {{kI, &both}}, {}, {"#i < #i: normal form condition"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Builder b;
    for (const auto& [i, ru] : r.nodes) b.label(i, *ru);
    for (const auto& [i, f] : r.actions) b.action(i, f);
    const auto before = lessTexts(b.sys());
    auto cs = orderDeducedMessages()(pc(), b.state());
    ASSERT_EQ(cs.size(), 1u);
    std::vector<std::string> want = before;
    want.insert(want.end(), r.less.begin(), r.less.end());
    std::sort(want.begin(), want.end());
    auto got = lessTexts(cs[0].second.sys);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // A second run adds nothing.
    auto again = orderDeducedMessages()(pc(), cs[0].second);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].second, cs[0].second);
  }
}

// The atom of a deduced message replaces one of its pair with another reason; one with the same
// reason is kept as it is.
TEST(SimplifyFormulasLive, DeducedMessagesTakeOverTheirPairsAtom) {
  Builder b;
  b.label(kI, rule("D", {}, {}, {"KD('m')"}));
  b.label(kJ, rule("U", {}, {"KU('m')"}, {}));
  b.insert("#i < #j");
  ASSERT_EQ(lessTexts(b.sys()), std::vector<std::string>{"#i < #j: formula"});
  const auto cs = orderDeducedMessages()(pc(), b.state());
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(lessTexts(cs[0].second.sys),
            std::vector<std::string>{"#i < #j: normal form condition"});
  const auto again = orderDeducedMessages()(pc(), cs[0].second);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0].second.sys._sLessAtoms.sameAs(cs[0].second.sys._sLessAtoms));
}

// A run after an earlier one on the case looks at the messages of changed nodes and goals only;
// it must find what a run without that memory finds, old nodes and goals included.
TEST(SimplifyFormulasLive, ALaterRunOrdersWhatChangedSinceTheFirst) {
  const RuleAC deduce = rule("D", {}, {}, {"KD('m')"});
  const RuleAC use = rule("U", {}, {"KU('m')"}, {});
  struct Step {
    const char* name;
    std::function<void(Builder&)> first;  // the case the first run meets
    std::function<void(Builder&)> then;   // what changes before the second
    std::vector<std::string> added;       // by the second run
  };
  const std::vector<Step> steps = {
      {"a new user of an old deduced message",
       [&](Builder& b) { b.label(kI, deduce); },
       [&](Builder& b) { b.label(kJ, use); },
       {"#i < #j: normal form condition"}},
      {"a later deducer of an old used message",
       [&](Builder& b) {
         b.label(kI, deduce);
         b.label(kJ, use);
       },
       [&](Builder& b) { b.label(kL, deduce); },
       {"#l < #j: normal form condition"}},
      {"a new node user overrides an old goal",
       [&](Builder& b) {
         b.label(kI, deduce);
         b.action(kL, "KU('m')");
       },
       [&](Builder& b) { b.label(kJ, use); },
       {"#i < #j: normal form condition"}},
      {"the old goal takes over from a removed node",
       [&](Builder& b) {
         b.label(kI, deduce);
         b.label(kJ, use);
         b.action(kL, "KU('m')");
       },
       [](Builder& b) { b.sys()._sNodes.erase(kJ); },
       {"#i < #l: normal form condition"}},
      {"a solved goal gives its message up",
       [&](Builder& b) {
         b.label(kI, deduce);
         b.action(kL, "KU('m')");
       },
       [](Builder& b) {
         b.sys()._sGoals.insert_or_assign(Goal{ActionG{kL, fact("KU('m')")}},
                                          GoalStatus{true, utils::Integer(0), false});
         b.action(kJ, "KU('m')");
       },
       {"#i < #j: normal form condition"}},
      // Another rule put its own reason on the pair: the atom is put back.
      {"an old atom given another reason",
       [&](Builder& b) {
         b.label(kI, deduce);
         b.label(kJ, use);
       },
       [](Builder& b) {
         b.sys()._sLessAtoms.insert(LessAtom{kI, kJ, Reason::Formula});
       },
       {}},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    Builder b;
    st.first(b);
    b.run(orderDeducedMessages());
    ASSERT_TRUE(b.state().deducedOrderMemo.p);
    const auto before = lessTexts(b.sys());
    st.then(b);
    RedState forgetful = b.state();
    forgetful.deducedOrderMemo.p.reset();
    const auto withMemo = orderDeducedMessages()(pc(), b.state());
    const auto without = orderDeducedMessages()(pc(), forgetful);
    ASSERT_EQ(withMemo.size(), 1u);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(lessTexts(withMemo[0].second.sys), lessTexts(without[0].second.sys));
    std::vector<std::string> want = before;
    want.insert(want.end(), st.added.begin(), st.added.end());
    std::sort(want.begin(), want.end());
    auto got = lessTexts(withMemo[0].second.sys);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

}  // namespace simplify_formulas_live_test
}  // namespace diduro::simptest
