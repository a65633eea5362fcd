// Orderings for fresh values: which nodes count as users of a value, the links through subterm
// constraints, the unification test between creator and user, the chains of single linear
// conclusions (cycles included), and the change indicator when only a reason changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Diduro/Solver/Simplify/SimplifyRules.hpp"
#include "tests/diduro/Solver/Simplify/SimplifyTestUtil.hpp"

namespace diduro::simptest {
namespace simplify_fresh_order_live_test {

const NodeId kK = node("k"), kJ = node("j"), kM = node("m");

// The fixture's rules keep their values in `Hold`, which no rule of the theory concludes: a state
// fact of the theory (`St`, concluded with Send's own fresh value) may hold only values that Send
// draws, and a node of another rule drawing one makes the system contradictory.
// The fresh value of a node labelled with a rule whose first premise is Fr.
LNTerm freshOf(const RuleACInst& r) {
  return r._rPrems.at(0).factTerms.at(0);
}

const RuleAC& gen() {
  static const RuleAC r = rule("Gen", {"Fr(~n)"}, {}, {"Hold(~n)"});
  return r;
}
const RuleAC& use() {
  static const RuleAC r = rule("Use", {"St2(y)"}, {"Got(y)"}, {});
  return r;
}

// The instance's renamed copy of the rule's variable y.
LNTerm varY(const RuleACInst& r) {
  for (const auto& v : term::frees(r))
    if (v.name == "y") return term::varTerm(v);
  ADD_FAILURE() << "no variable y";
  return term::varTerm(term::LVar("y", term::LSortMsg, 0));
}

// A creator k and a user j whose variable y is equated with k's value.
void creatorAndUser(Builder& b, const RuleAC& user) {
  const LNTerm n = freshOf(b.label(kK, gen()));
  b.equate(varY(b.label(kJ, user)), n);
  b.substitute();
}

struct Row {
  const char* name;
  std::function<void(Builder&)> build;
  std::vector<std::string> added;
};

TEST(SimplifyFreshOrderLive, UsersComeAfterTheCreator) {
  const std::vector<Row> rows = {
      {"no fresh premise", [](Builder& b) { b.label(kJ, use()); }, {}},
      {"a premise uses the value",
       [](Builder& b) { creatorAndUser(b, use()); },
       {"#k < #j: fresh value"}},
      {"an action uses the value",
       [](Builder& b) { creatorAndUser(b, rule("Act", {}, {"Got(y)"}, {})); },
       {"#k < #j: fresh value"}},
      {"a value only in a conclusion",
       [](Builder& b) { creatorAndUser(b, rule("Hold", {}, {}, {"St2(y)"})); },
       {}},
      {"a value only below a reducible symbol",
       [](Builder& b) { creatorAndUser(b, rule("Dec", {}, {"Got(sdec(y, 'k'))"}, {})); },
       {}},
      {"a value below a constructor",
       [](Builder& b) { creatorAndUser(b, rule("Enc", {}, {"Got(senc(y, 'k'))"}, {})); },
       {"#k < #j: fresh value"}},
      {"the subterm link s ⊏ t",
       [](Builder& b) {
         const LNTerm n = freshOf(b.label(kK, gen()));
         const LNTerm z = b.label(kJ, rule("Sub", {}, {"Got(z)"}, {}))._rActs[0].factTerms[0];
         b.run(insertAtom(Subterm<LNTerm>{n, z}));
       },
       {"#k < #j: fresh value"}},
      // n ⊏ z and <z, 'c'> ⊏ w: the value reaches w through both links.
      {"a path of two subterm links",
       [](Builder& b) {
         const LNTerm n = freshOf(b.label(kK, gen()));
         const LNTerm w = b.label(kJ, rule("Sub", {}, {"Got(w)"}, {}))._rActs[0].factTerms[0];
         const LNTerm z = term::varTerm(term::LVar("z", term::LSortMsg, 90));
         b.run(insertAtom(Subterm<LNTerm>{n, z}));
         b.run(insertAtom(Subterm<LNTerm>{term::fAppPair(z, term::pubTerm("c")), w}));
       },
       {"#k < #j: fresh value"}},
      // One user of two values, each of its own creator.
      {"two creators, one user",
       [](Builder& b) {
         const LNTerm n = freshOf(b.label(kK, gen()));
         const LNTerm n2 = freshOf(b.label(kM, gen()));
         const RuleACInst& u = b.label(kJ, rule("Both", {}, {"Got(<y, x>)"}, {}));
         b.equate(varY(u), n);
         for (const auto& v : term::frees(u))
           if (v.name == "x") b.equate(term::varTerm(v), n2);
         b.substitute();
       },
       {"#k < #j: fresh value", "#m < #j: fresh value"}},
      {"no link, no ordering",
       [](Builder& b) {
         b.label(kK, gen());
         b.label(kJ, rule("Sub", {}, {"Got(z)"}, {}));
       },
       {}},
      // Both are instances of one rule: they could be one node.
      {"unifiable rule instances",
       [](Builder& b) {
         const RuleAC twin = rule("Twin", {"Fr(~n)", "St2(x)"}, {}, {"St2(~n)"});
         const LNTerm n = freshOf(b.label(kK, twin));
         b.equate(b.label(kJ, twin)._rPrems[1].factTerms[0], n);
         b.substitute();
       },
       {}},
      // k's single conclusion feeds m, so m too comes before the user; m is not ordered after
      // itself.
      {"the end of the creator's chain",
       [](Builder& b) {
         b.label(kM, rule("Relay", {"Hold(x)"}, {}, {"Tok('c')"}));
         creatorAndUser(b, use());
         b.edge(conc(kK, 0), prem(kM, 0));
         b.substitute();
       },
       {"#k < #j: fresh value", "#k < #m: fresh value", "#m < #j: fresh value"}},
      {"a creator with two conclusions has no chain",
       [](Builder& b) {
         const LNTerm n =
             freshOf(b.label(kK, rule("Gen2", {"Fr(~n)"}, {}, {"Hold(~n)", "Tok('d')"})));
         b.label(kM, rule("Relay", {"Hold(x)"}, {}, {"Tok('c')"}));
         b.equate(b.label(kJ, use())._rPrems[0].factTerms[0], n);
         b.edge(conc(kK, 0), prem(kM, 0));
         b.substitute();
       },
       {"#k < #j: fresh value", "#k < #m: fresh value"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Builder b;
    r.build(b);
    const auto before = lessTexts(b.sys());
    const auto cs = orderFreshVariables()(pc(), b.state());
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].first, r.added.empty() ? Unchanged : Changed);
    std::vector<std::string> want = before;
    want.insert(want.end(), r.added.begin(), r.added.end());
    std::sort(want.begin(), want.end());
    auto got = lessTexts(cs[0].second.sys);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    if (r.added.empty()) {
      EXPECT_EQ(cs[0].second, b.state());
    }
  }
}

// A pass after an earlier one on the case works from what changed since; it must find what a
// pass without that memory finds. Each row changes the case after a first pass: `j` gets a rule
// instance of its own, with the variable y replaced by a term of the case, and only j's cell
// changes (`substitute` would rebuild every cell).
TEST(SimplifyFreshOrderLive, ALaterPassFindsWhatChangedSinceTheFirst) {
  struct Step {
    const char* name;
    std::function<void(Builder&)> first;  // the case the first pass meets
    std::function<void(Builder&)> then;   // what changes before the second
    std::vector<std::string> added;       // by the second pass
  };
  // j labelled with `user`, its y then replaced by f's image of the case.
  auto placeUser = [](const RuleAC& user, std::function<LNTerm(Builder&)> f) {
    return [user, f](Builder& b) {
      const LNTerm t = f(b);
      const RuleACInst r = b.label(kJ, user);
      term::LVar y("y", term::LSortMsg, 0);
      for (const auto& v : term::frees(r))
        if (v.name == "y") y = v;
      b.sys()._sNodes.insert_or_assign(
          kJ, term::apply(term::substFromList<term::Name, term::LVar>({{y, t}}), r));
    };
  };
  auto valueOf = [](const NodeId& k) {
    return [k](Builder& b) { return freshOf(b.sys()._sNodes.at(k)); };
  };
  const std::vector<Step> steps = {
      {"a new user of an old value",
       [](Builder& b) { b.label(kK, gen()); },
       placeUser(use(), valueOf(kK)),
       {"#k < #j: fresh value"}},
      {"a new user of no fresh value",
       [](Builder& b) { b.label(kK, gen()); },
       placeUser(use(), [](Builder&) { return term::pubTerm("c"); }),
       {}},
      // The new creator's value is one an unchanged node used already: that user is found too.
      {"a new creator of a value an old node uses",
       [](Builder& b) { b.label(kM, rule("UseF", {"St2(~v)"}, {}, {})); },
       [](Builder& b) {
         const LNTerm v = b.sys()._sNodes.at(kM)._rPrems[0].factTerms[0];
         const RuleACInst r = b.label(kK, gen());
         b.sys()._sNodes.insert_or_assign(
             kK,
             term::apply(
                 term::substFromList<term::Name, term::LVar>({{term::leafVar(freshOf(r)), v}}), r));
       },
       {"#k < #m: fresh value"}},
      // k draws the value m uses, but the two instances unify until k's own input is fixed: the
      // atom comes from k's changed cell as the creator, with its user m unchanged.
      {"a changed creator of a value an unchanged node uses",
       [](Builder& b) {
         const RuleAC pass = rule("Pass", {"Fr(~n)", "St2(x)"}, {}, {});
         const LNTerm n = freshOf(b.label(kK, pass));
         const RuleACInst m = b.label(kM, pass);
         b.sys()._sNodes.insert_or_assign(
             kM, term::apply(term::substFromList<term::Name, term::LVar>(
                                 {{term::leafVar(m._rPrems[1].factTerms[0]), n}}),
                             m));
       },
       [](Builder& b) {
         const RuleACInst k = b.sys()._sNodes.at(kK);
         b.sys()._sNodes.insert_or_assign(
             kK, term::apply(term::substFromList<term::Name, term::LVar>(
                                 {{term::leafVar(k._rPrems[1].factTerms[0]), term::pubTerm("c")}}),
                             k));
       },
       {"#k < #m: fresh value"}},
      // The first pass ordered k before j; j's new instance no longer uses the value.
      {"a user that stops using the value",
       [](Builder& b) { creatorAndUser(b, use()); },
       placeUser(use(), [](Builder&) { return term::pubTerm("c"); }),
       {}},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.name);
    Builder b;
    st.first(b);
    b.run(orderFreshVariables());
    ASSERT_TRUE(b.state().freshOrderMemo.p);
    const auto before = lessTexts(b.sys());
    st.then(b);
    RedState forgetful = b.state();
    forgetful.freshOrderMemo.p.reset();
    const auto withMemo = orderFreshVariables()(pc(), b.state());
    const auto without = orderFreshVariables()(pc(), forgetful);
    ASSERT_EQ(withMemo.size(), 1u);
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(withMemo[0].first, without[0].first);
    EXPECT_EQ(lessTexts(withMemo[0].second.sys), lessTexts(without[0].second.sys));
    std::vector<std::string> want = before;
    want.insert(want.end(), st.added.begin(), st.added.end());
    std::sort(want.begin(), want.end());
    auto got = lessTexts(withMemo[0].second.sys);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

TEST(SimplifyFreshOrderLive, AnotherReasonIsReplacedOnce) {
  Builder b;
  creatorAndUser(b, use());
  b.insert("#k < #j");
  ASSERT_EQ(lessTexts(b.sys()), std::vector<std::string>{"#k < #j: formula"});
  RuleUnifiabilityMemo memo;
  const auto first = orderFreshVariables(&memo)(pc(), b.state());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].first, Changed);
  EXPECT_EQ(lessTexts(first[0].second.sys), std::vector<std::string>{"#k < #j: fresh value"});
  // Instances of two different rules are told apart without the solver, and not remembered.
  const std::size_t asked = memo.computed();
  EXPECT_EQ(asked, 0u);
  const auto second = orderFreshVariables(&memo)(pc(), first[0].second);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].first, Unchanged);
  EXPECT_EQ(second[0].second, first[0].second);
  // The second pass asks nothing new of the solver.
  EXPECT_EQ(memo.computed(), asked);
}

TEST(SimplifyFreshOrderLive, ChainsThroughACycleEnd) {
  // k's single conclusion feeds m, whose single conclusion feeds k again.
  Builder b;
  const LNTerm n = freshOf(b.label(kK, rule("Loop", {"Fr(~n)", "Hold(x)"}, {}, {"Hold(~n)"})));
  b.label(kM, rule("Relay", {"Hold(y)"}, {}, {"Hold(y)"}));
  b.equate(b.label(kJ, use())._rPrems[0].factTerms[0], n);
  b.edge(conc(kK, 0), prem(kM, 0));
  b.edge(conc(kM, 0), prem(kK, 1));
  b.substitute();
  EXPECT_EQ(conclusionChain(b.sys(), kK), (std::vector<NodeId>{kK, kM}));
  EXPECT_EQ(conclusionChain(b.sys(), kM), (std::vector<NodeId>{kM, kK}));
  EXPECT_EQ(conclusionChain(b.sys(), kJ), std::vector<NodeId>{kJ});
  EXPECT_EQ(conclusionChain(b.sys(), node("absent")), std::vector<NodeId>{node("absent")});
  // Of two edges from one first conclusion, the chain follows the last in the set's order.
  {
    Builder c;
    c.label(kK, rule("Src", {}, {}, {"Hold('a')"}));
    c.label(kM, rule("Two", {"Hold(y)", "Hold(z)"}, {}, {"Hold(y)", "Hold(z)"}));
    c.label(kJ, rule("End", {"Hold(y)"}, {}, {}));
    c.edge(conc(kK, 0), prem(kJ, 0));
    c.edge(conc(kK, 0), prem(kM, 0));
    EXPECT_EQ(conclusionChain(c.sys(), kK), (std::vector<NodeId>{kK, kM}));
  }
  const auto cs = orderFreshVariables()(pc(), b.state());
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(cs[0].first, Changed);
  EXPECT_EQ(lessTexts(cs[0].second.sys),
            (std::vector<std::string>{"#k < #j: fresh value", "#k < #m: fresh value",
                                      "#m < #j: fresh value"}));
}

}  // namespace simplify_fresh_order_live_test
}  // namespace diduro::simptest
