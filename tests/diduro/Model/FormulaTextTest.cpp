// Atoms and formulas in the concrete syntax: operators, parentheses, named quantifier blocks and
// the refusal of indices bound outside the printed formula.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"

namespace formula_text_test {

using namespace diduro;
using namespace diduro::testing;

using Q = Quantifier;

std::string pr(const F& f) {
  return utils::render(prettyLNFormula(f));
}
std::string prS(const SF& f) {
  return utils::render(prettySyntacticLNFormula(f));
}

std::string fatalText(const F& f) {
  try {
    pr(f);
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(FormulaText, Atoms) {
  using A = ProtoAtom<Unit2, term::LNTerm>;
  auto i = term::varTerm(nodeV("i")), j = term::varTerm(nodeV("j"));
  auto x = term::varTerm(msgV("x"));
  auto c = term::pubTerm("c");
  struct Case {
    A atom;
    std::string want;
  } cases[] = {
      {Action<term::LNTerm>{i, protoFact(Linear, "A", std::vector{x, c})}, "A(x, 'c') @ #i"},
      {EqE<term::LNTerm>{x, c}, "x = 'c'"},
      {Subterm<term::LNTerm>{x, c}, "x ⊏ 'c'"},
      {Less<term::LNTerm>{i, j}, "#i < #j"},
      {Last<term::LNTerm>{i}, "last(#i)"},
      {placeholderAtom<term::LNTerm>(), ""},
  };
  for (const auto& cs : cases) EXPECT_EQ(utils::render(prettyNAtom(cs.atom)), cs.want);
  // "last" and the operators carry the operator style; time points are plain.
  auto marked =
      utils::renderHighlighted(utils::RenderStyle{}, prettyNAtom(A(Last<term::LNTerm>{i})),
                               [](utils::Style, bool open) { return open ? "<" : ">"; });
  EXPECT_EQ(marked, "<last>(#i)");
  using SA = ProtoAtom<SyntacticSugar, term::LNTerm>;
  SA p = Syntactic<SyntacticSugar, term::LNTerm>{Pred(protoFact(Linear, "P", std::vector{x}))};
  EXPECT_EQ(utils::render(prettySyntacticNAtom(p)), "P(x)");
  EXPECT_EQ(utils::render(prettyNAtom(p)), "");
  // A long equality breaks after "=".
  std::vector<term::LNTerm> many(30, x);
  auto big = term::fAppList(many);
  std::string two = utils::render(prettyNAtom(A(EqE<term::LNTerm>{big, big})));
  EXPECT_NE(two.find("=\n"), std::string::npos) << two;
}

TEST(FormulaText, Formulas) {
  LVar i = nodeV("i"), j = nodeV("j"), x = msgV("x");
  F A = action(fv(i), fact("A", {fv(x)}));
  F B = less(fv(i), fv(j));
  F bodyB = exists(hint(j), j, B);
  F f = forAll(hint(x), x, forAll(hint(i), i, fImp(A, bodyB)));
  F a1 = eq(fv("a"), pub("c")), a2 = eq(fv("b"), pub("d"));
  struct Case {
    F in;
    std::string want;
  } cases[] = {
      {T(), "⊤"},
      {Fl(), "⊥"},
      {f, "∀ x #i. (A(x) @ #i) ⇒ (∃ #j. #i < #j)"},
      {F::neg(a1), "¬(a = 'c')"},
      {F::neg(F::neg(a1)), "¬(¬(a = 'c'))"},
      {fAnd(a1, a2), "(a = 'c') ∧ (b = 'd')"},
      {fAnd(a1, fAnd(a2, a1)), "(a = 'c') ∧ ((b = 'd') ∧ (a = 'c'))"},
      {fImp(a1, forAll(hint(x), x, eq(fv(x), fv(x)))), "(a = 'c') ⇒ (∀ x. x = x)"},
      // Three universals are one block; a universal inside an existential is a block of its own.
      {F::qua(Q::All, h("x"), F::qua(Q::All, h("y"), F::qua(Q::All, h("z"), eq(bv(2), bv(0))))),
       "∀ x y z. x = z"},
      {F::qua(Q::Ex, h("x"), F::qua(Q::All, h("y"), eq(bv(1), bv(0)))), "∃ x. ∀ y. x = y"},
      // Equal hints in one block get different variables; sibling blocks reuse names.
      {F::qua(Q::All, h("x"), F::qua(Q::All, h("x"), eq(bv(1), bv(0)))), "∀ x x.1. x = x.1"},
      {fAnd(F::qua(Q::All, h("x"), eq(bv(0), pub("c"))),
            F::qua(Q::All, h("x"), eq(bv(0), pub("d")))),
       "(∀ x. x = 'c') ∧ (∀ x. x = 'd')"},
      // A bound variable whose hint is a free variable's name and sort prints apart from it.
      {fAnd(eq(fv("x"), pub("c")), F::qua(Q::Ex, h("x"), eq(bv(0), fv("x")))),
       "(x = 'c') ∧ (∃ x.1. x.1 = x)"},
  };
  for (const auto& c : cases) EXPECT_EQ(pr(c.in), c.want);
  EXPECT_EQ(prS(SF::neg(predAtom("P", {fv("x")}))), "¬(P(x))");
}

TEST(FormulaText, IllegalBoundVariables) {
  EXPECT_EQ(fatalText(eq(bv(3), fv("x"))), "prettyFormula: illegal bound variable '3'");
  EXPECT_EQ(fatalText(F::qua(Q::All, h("x"), eq(bv(1), bv(0)))),
            "prettyFormula: illegal bound variable '1'");
}

}  // namespace formula_text_test
