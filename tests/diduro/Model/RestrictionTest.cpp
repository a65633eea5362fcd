// Restrictions: rule-embedded restrictions made global, macros with the written formula kept, and
// the record's standard operations.
#include <gtest/gtest.h>

#include "Diduro/Model/Restriction.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"

namespace restriction_test {

using namespace diduro;
using namespace diduro::testing;

using Q = Quantifier;

// Checks three things about restrictions: turning a formula written inside a rule into a closed
// restriction plus the fact that ties the rule to it, expanding macros, and the record's
// comparison, text and bytes. The helpers build both sides of each expectation: closedRestriction
// gives the global formula over the variables made here, and ruleFact gives the fact over the
// rule's own variables. The two share a fact name and an argument order, and that is how an
// instance of the rule selects the instance of the formula it must satisfy.
LVar x(int i) {
  return msgV("x", i);
}
const LVar& now() {
  return varNow();
}

// ∀ over the given variables (first outermost) of Restr_n(args) @ NOW ⇒ body.
F closedRestriction(const std::string& n, std::vector<LVar> qs, std::vector<BLTerm> args, F body) {
  // The implication is built with its variables still free, since the loop below binds them by
  // value. Bound indices already in the body must therefore refer only to the body's own
  // quantifiers.
  F f = fImp(action(fv(now()), fact(n, std::move(args))), std::move(body));
  // Each step wraps one more quantifier around the formula, so the list is walked backwards to
  // leave its first entry outermost: {x.0, NOW, x.1} becomes ∀x.0 ∀NOW ∀x.1.
  for (auto it = qs.rbegin(); it != qs.rend(); ++it) f = forAll(hint(*it), *it, f);
  return f;
}

LNFact ruleFact(const std::string& n, std::vector<term::LNTerm> ts) {
  return protoFact(Linear, n, std::move(ts));
}

BLTerm un(BLTerm a, BLTerm b) {
  return term::fAppAC<BLTerm>(term::Union, {std::move(a), std::move(b)});
}

// The index is fixed at 0 and the sort defaults to message, so a rule variable of another sort
// needs its sort passed, as the node variable j does below.
term::LNTerm lv(const std::string& n, term::LSort s = term::LSortMsg) {
  return term::varTerm(LVar(n, s, 0));
}

// Every row goes in under the rule name "r_1". Arguments are numbered by occurrence, without
// merging equal ones: k = k becomes x.0 = x.1, and the fact Restr_r_1(k, k) carries k twice.
TEST(Restriction, FromRuleRestriction) {
  BLTerm k = fv("k"), m = fv("m"), c = pub("c");
  struct Case {
    const char* what;
    // The largest part that holds a rule variable but no bound variable becomes one argument. In
    // h(k, 'c') = 'c' the whole application turns into x.0, whereas in h(k, y) with y bound only k
    // is lifted out, because y has no meaning outside its quantifier.
    F in;
    // NOW is quantified in every row, even where the formula doesn't mention it, because the
    // action on the left of the implication happens at NOW. It stands after x.0 but before x.1.
    F want;
    // Argument i of this fact is the term that x.i replaced, so a wrong order here would pair the
    // formula with the wrong terms even if the formula itself were right.
    LNFact fact;
  } cases[] = {
      {"two rule variables", eq(k, m),
       closedRestriction("Restr_r_1", {x(0), now(), x(1)}, {fv(x(0)), fv(x(1))},
                         eq(fv(x(0)), fv(x(1)))),
       ruleFact("Restr_r_1", {lv("k"), lv("m")})},
      {"each occurrence abstracted", eq(k, k),
       closedRestriction("Restr_r_1", {x(0), now(), x(1)}, {fv(x(0)), fv(x(1))},
                         eq(fv(x(0)), fv(x(1)))),
       ruleFact("Restr_r_1", {lv("k"), lv("k")})},
      {"bound variables and NOW stay",
       F::qua(Q::All, h("i", term::LSortNode),
              fImp(action(bv(0), fact("A", {k})), less(bv(0), fv(now())))),
       closedRestriction(
           "Restr_r_1", {x(0), now()}, {fv(x(0))},
           F::qua(Q::All, h("i", term::LSortNode),
                  fImp(action(bv(0), fact("A", {fv(x(0))})), less(bv(0), fv(now()))))),
       ruleFact("Restr_r_1", {lv("k")})},
      {"a closed application whole", eq(fn("h", {k, c}), c),
       closedRestriction("Restr_r_1", {x(0), now()}, {fv(x(0))}, eq(fv(x(0)), c)),
       ruleFact("Restr_r_1", {term::fAppNoEq(term::NoEq{"h", 2, term::Public, term::Constructor},
                                             {lv("k"), term::pubTerm("c")})})},
      {"an application with a bound variable keeps its shape",
       F::qua(Q::Ex, h("y"), eq(fn("h", {k, bv(0)}), bv(0))),
       closedRestriction("Restr_r_1", {x(0), now()}, {fv(x(0))},
                         F::qua(Q::Ex, h("y"), eq(fn("h", {fv(x(0)), bv(0)}), bv(0)))),
       ruleFact("Restr_r_1", {lv("k")})},
      {"no rule variable", eq(pub("c"), pub("d")),
       closedRestriction("Restr_r_1", {now()}, {}, eq(pub("c"), pub("d"))),
       ruleFact("Restr_r_1", {})},
      // Fresh variables under two binders: their indices count both, plus the closing ∀s inside
      // them.
      {"rule variables under two binders",
       F::qua(Q::All, h("i", term::LSortNode),
              F::qua(Q::Ex, h("y"), fAnd(eq(fn("h", {k, bv(0)}), m), less(bv(1), fv(now()))))),
       closedRestriction(
           "Restr_r_1", {x(0), now(), x(1)}, {fv(x(0)), fv(x(1))},
           F::qua(Q::All, h("i", term::LSortNode),
                  F::qua(Q::Ex, h("y"),
                         fAnd(eq(fn("h", {fv(x(0)), bv(0)}), fv(x(1))), less(bv(1), fv(now())))))),
       ruleFact("Restr_r_1", {lv("k"), lv("m")})},
      // A union of rule variables and a bound one: the arguments, once bound, are ordered as
      // binding one variable after the other orders them.
      {"a union with a bound variable", F::qua(Q::Ex, h("y"), eq(un(k, un(bv(0), m)), bv(0))),
       closedRestriction("Restr_r_1", {x(0), now(), x(1)}, {fv(x(0)), fv(x(1))},
                         F::qua(Q::Ex, h("y"), eq(un(fv(x(0)), un(bv(0), fv(x(1)))), bv(0)))),
       ruleFact("Restr_r_1", {lv("k"), lv("m")})},
      // NOW inside an application that holds no rule variable: the term stays, NOW bound in it.
      {"NOW inside an application", F::qua(Q::Ex, h("y"), eq(fn("h", {fv(now()), bv(0)}), bv(0))),
       closedRestriction("Restr_r_1", {now()}, {},
                         F::qua(Q::Ex, h("y"), eq(fn("h", {fv(now()), bv(0)}), bv(0)))),
       ruleFact("Restr_r_1", {})},
      // NOW twice: dropped from the arguments wherever it occurs.
      {"NOW more than once", fAnd(less(fv(now()), fv(nodeV("j"))), eq(fv(now()), fv(now()))),
       closedRestriction("Restr_r_1", {x(0), now()}, {fv(x(0))},
                         fAnd(less(fv(now()), fv(x(0))), eq(fv(now()), fv(now())))),
       ruleFact("Restr_r_1", {lv("j", term::LSortNode)})},
  };
  for (const auto& c : cases) {
    // One call returns both halves, and they have to be checked together because neither shows on
    // its own that the argument orders agree.
    auto [r, fa] = fromRuleRestriction("r_1", c.in);
    EXPECT_EQ(r._rstrName, "Restr_r_1") << c.what;
    EXPECT_EQ(r._rstrFormula, c.want) << c.what << "\n" << utils::show(r._rstrFormula);
    // No macro has been applied yet, so there is no earlier written form to remember.
    EXPECT_FALSE(r._rstrOriginalFormula) << c.what;
    EXPECT_EQ(fa, c.fact) << c.what << "\n" << utils::show(fa);
    EXPECT_TRUE(fa.factAnnotations.empty());
  }
}

// Expanding a macro changes the working formula but keeps the one the user wrote, and later
// expansions or edits must not lose it.
TEST(Restriction, MacrosKeepTheFormulaAsFirstWritten) {
  // m(a) = <a, 'c'>
  term::LNMacro mac{"m", {msgV("a")}, term::fAppPair(term::varTerm(msgV("a")), term::pubTerm("c"))};
  // The macro is applied to a bound variable, so expansion has to put index 0 in place of a: ∀y.
  // m(y) = k becomes ∀y. <y, 'c'> = k.
  F written = F::qua(Q::All, h("y"), eq(fn("m", {bv(0)}), fv("k")));
  F expanded = F::qua(Q::All, h("y"), eq(term::fAppPair(bv(0), pub("c")), fv("k")));
  EXPECT_EQ(applyMacroInFormula({mac}, written), expanded);
  // With no macros the very same formula must come back. Comparing identities shows this, where
  // plain equality would also accept a rebuilt copy.
  EXPECT_EQ(applyMacroInFormula({}, written).identity(), written.identity());
  Restriction r{"r", written, std::nullopt};
  Restriction once = applyMacroInRestriction({mac}, r);
  EXPECT_EQ(once._rstrFormula, expanded);
  EXPECT_EQ(once._rstrOriginalFormula, written);
  // The input already has an original formula, which must survive. Saving the current formula
  // again would replace m(y) = k with its expanded form.
  Restriction twice = applyMacroInRestriction({mac}, once);
  EXPECT_EQ(twice._rstrOriginalFormula, written);
  EXPECT_EQ(twice._rstrName, "r");
  // Setting the formula leaves the stored original alone, so the two fields can be changed
  // independently.
  Restriction set = rstrFormula.set(once, T());
  EXPECT_EQ(set._rstrOriginalFormula, written);
  // once still holds the expanded formula here, so the earlier set returned a changed copy and
  // left its argument as it was.
  EXPECT_EQ(rstrName.set(once, "s")._rstrFormula, expanded);
}

TEST(Restriction, StandardOperations) {
  // The two values differ only in the original formula, so the comparisons below depend on that
  // field alone; an absent original sorts before a present one.
  Restriction a{"r", T(), std::nullopt}, b{"r", T(), Fl()};
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);
  EXPECT_EQ(
      utils::show(a),
      "Restriction {_rstrName = \"r\", _rstrFormula = TF True, _rstrOriginalFormula = Nothing}");
  EXPECT_EQ(utils::fromBytes<Restriction>(utils::toBytes(b)), b);
  // The name takes eight bytes of length and one for "r", the formula T() takes two, and the
  // absent original takes one: 12 bytes, with no constructor index in front.
  EXPECT_EQ(utils::toBytes(a).size(), 8 + 1 + 2 + 1u);
  EXPECT_EQ(utils::show(BothRestriction), "BothRestriction");
  EXPECT_LT(LHSRestriction, RHSRestriction);
  // NOW is an ordinary node variable with a fixed name and index, so a formula that builds the
  // same variable by hand refers to the same time point.
  EXPECT_EQ(varNow(), LVar("NOW", term::LSortNode, 0));
}

}  // namespace restriction_test
