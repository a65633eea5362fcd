// Conversion of trace formulas into guarded formulas: connectives under negation, quantifier
// runs, guard candidates, the one-pass guardedness check and the rendered error documents.
#include <gtest/gtest.h>

#include "Diduro/Guarded/GuardedConvert.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "utils/Doc.hpp"

namespace guarded_convert_test {

using namespace diduro;
using namespace diduro::gtest;

using LF = LNFormula;
using Q = Quantifier;

utils::Doc showPrinter(const LF& f) {
  return utils::text(utils::show(f));
}

G conv(const LF& f) {
  auto r = formulaToGuardedWith(showPrinter, f);
  if (r.index() == 0) ADD_FAILURE() << utils::render(std::get<0>(r));
  return r.index() == 1 ? std::get<1>(r) : G::gtrue();
}
std::string convErr(const LF& f) {
  auto r = formulaToGuardedWith(showPrinter, f);
  return r.index() == 0 ? utils::render(std::get<0>(r)) : "converted";
}

LF at(A a) {
  return LF::ato(std::move(a));
}
LF tf(bool b) {
  return LF::tf(b);
}
LF neg(LF f) {
  return LF::neg(std::move(f));
}
LF qua(Q q, std::vector<Hint> hs, LF body) {
  for (auto it = hs.rbegin(); it != hs.rend(); ++it) body = LF::qua(q, *it, std::move(body));
  return body;
}

TEST(GuardedConvert, PropositionalTable) {
  A p = eqA(fv("a"), fv("b")), q = eqA(fv("c"), fv("d")), l = lessA(fv("a"), fv("b"));
  struct Case {
    const char* name;
    LF in;
    G want;
  };
  std::vector<Case> cases{
      {"atom", at(p), ato(p)},
      {"negated atom", neg(at(p)), gnotAtom(p)},
      {"negated ordering", neg(at(l)), all({}, {l}, F())},
      {"true", tf(true), T()},
      {"not true", neg(tf(true)), F()},
      {"double negation", neg(neg(at(p))), ato(p)},
      {"and", fAnd(at(p), at(q)), conj({ato(p), ato(q)})},
      {"and dup", fAnd(at(p), at(p)), conj({ato(p)})},
      {"true and", fAnd(tf(true), at(p)), ato(p)},
      {"not or", neg(fOr(at(p), at(q))), conj({gnotAtom(p), gnotAtom(q)})},
      {"imp", fImp(at(p), at(q)), disj({gnotAtom(p), ato(q)})},
      {"iff", fIff(at(p), at(q)), conj({disj({gnotAtom(p), ato(q)}), disj({gnotAtom(q), ato(p)})})},
      {"not iff", neg(fIff(at(p), at(q))),
       disj({conj({ato(p), gnotAtom(q)}), conj({ato(q), gnotAtom(p)})})},
  };
  for (const auto& c : cases) EXPECT_EQ(conv(c.in), c.want) << c.name;
}

TEST(GuardedConvert, Quantifiers) {
  // ∃ x #i. A(x)@i, and its negation.
  A actXi = act(bv(0), "A", {bv(1)});
  LF e = qua(Q::Ex, {hm("x"), hn("i")}, at(actXi));
  EXPECT_EQ(conv(e), ex({hm("x"), hn("i")}, {actXi}, T()));
  EXPECT_EQ(conv(neg(e)), all({hm("x"), hn("i")}, {actXi}, F()));
  // ∀ x #i. A(x)@i ⇒ x = c: the antecedent's actions and equalities are the guards.
  LF u = qua(Q::All, {hm("x"), hn("i")},
             fImp(fAnd(at(actXi), at(lessA(bv(0), fv(nodeV("j"))))), at(eqA(bv(1), pub("c")))));
  EXPECT_EQ(conv(u),
            all({hm("x"), hn("i")}, {actXi},
                disj({gnotAtom(lessA(bv(0), fv(nodeV("j")))), ato(eqA(bv(1), pub("c")))})));
  // Its negation: the existential with body rest ∧ ¬consequent.
  EXPECT_EQ(conv(neg(u)),
            ex({hm("x"), hn("i")}, {actXi},
               conj({ato(lessA(bv(0), fv(nodeV("j")))), gnotAtom(eqA(bv(1), pub("c")))})));
  // ∀ x. x = c ⇒ ... is guarded by the equality; guards stay in formula order.
  LF byEq = qua(Q::All, {hm("x")},
                fImp(fAnd(at(eqA(bv(0), pub("c"))), at(act(fv(nodeV("k")), "B", {bv(0)}))),
                     at(eqA(bv(0), bv(0)))));
  EXPECT_EQ(conv(byEq), all({hm("x")}, {eqA(bv(0), pub("c")), act(fv(nodeV("k")), "B", {bv(0)})},
                            ato(eqA(bv(0), bv(0)))));
  // ∃ x y #i. y = f(x) ∧ A(x)@i: the action comes first in the check.
  LF chain = qua(Q::Ex, {hm("x"), hm("y"), hn("i")},
                 fAnd(at(eqA(bv(1), fn("f", {bv(2)}))), at(act(bv(0), "A", {bv(2)}))));
  EXPECT_EQ(conv(chain).index(), 3u);
  // A free time point needs no implication under ∃.
  EXPECT_EQ(conv(qua(Q::Ex, {hm("x")}, at(act(fv(nodeV("i")), "B", {bv(0)})))).index(), 3u);
  // A block below another: its guard names the outer block's variable through an index past its
  // own, which comes back unchanged.
  LF nested =
      qua(Q::Ex, {hm("x"), hn("i")},
          fAnd(at(actXi), qua(Q::Ex, {hm("y"), hn("j")}, at(act(bv(0), "B", {bv(3), bv(1)})))));
  EXPECT_EQ(conv(nested), ex({hm("x"), hn("i")}, {actXi},
                             ex({hm("y"), hn("j")}, {act(bv(0), "B", {bv(3), bv(1)})}, T())));
}

TEST(GuardedConvert, NestedQuantifierUnderFlippedFlag) {
  // ∀ x. (A(x)@#k ∧ ∃ y. B(y)@#k) ⇒ ⊥ : the inner ∃ is a rest formula, converted negated.
  LF inner = qua(Q::Ex, {hm("y")}, at(act(fv(nodeV("k")), "B", {bv(0)})));
  LF f =
      qua(Q::All, {hm("x")}, fImp(fAnd(at(act(fv(nodeV("k")), "A", {bv(0)})), inner), tf(false)));
  G innerNeg = all({hm("y")}, {act(fv(nodeV("k")), "B", {bv(0)})}, F());
  EXPECT_EQ(conv(f), all({hm("x")}, {act(fv(nodeV("k")), "A", {bv(0)})}, innerNeg));
  // ∀ x. ∀ y opens both; ∀ x. ∃ y opens x only (and then lacks the implication).
  LF allAll = qua(Q::All, {hm("x"), hm("y")},
                  fImp(at(act(fv(nodeV("k")), "A", {bv(1), bv(0)})), tf(false)));
  EXPECT_EQ(conv(allAll), all({hm("x"), hm("y")}, {act(fv(nodeV("k")), "A", {bv(1), bv(0)})}, F()));
}

TEST(GuardedConvert, ErrorDocuments) {
  LF bothFree = qua(Q::All, {hm("x"), hm("y")}, fImp(at(eqA(bv(1), bv(0))), tf(false)));
  std::string sub = utils::show(bothFree);
  EXPECT_EQ(convErr(bothFree), "unguarded variable(s) 'x', 'y' in the subformula\n  \"" + sub +
                                   "\"\nin the formula\n  \"" + sub + "\"");

  LF noImp =
      qua(Q::All, {hm("x")}, qua(Q::Ex, {hm("y")}, at(act(fv(nodeV("k")), "A", {bv(0), bv(1)}))));
  LF whole = fAnd(at(eqA(fv("a"), fv("b"))), noImp);
  EXPECT_EQ(convErr(whole), "universal quantifier without toplevel implication\n  \"" +
                                utils::show(noImp) + "\"\nin the formula\n  \"" +
                                utils::show(whole) + "\"");
  // Also under negation, where it would become an existential.
  EXPECT_EQ(convErr(neg(noImp)).rfind("universal quantifier without toplevel implication", 0), 0u);

  EXPECT_THROW(formulaToGuardedWith_(showPrinter, bothFree), utils::FatalError);
  EXPECT_EQ(formulaToGuardedWith_(showPrinter, tf(true)), T());
}

TEST(GuardedConvert, OnePassGuardedness) {
  // ∃ x y z #i. A(x)@i ∧ y = z ∧ z = x fails for y: at y = z, z is not yet guarded.
  auto f = [](bool swapped) {
    LF yz = at(eqA(bv(2), bv(1))), zx = at(eqA(bv(1), bv(3)));
    LF eqs = swapped ? fAnd(zx, yz) : fAnd(yz, zx);
    return qua(Q::Ex, {hm("x"), hm("y"), hm("z"), hn("i")},
               fAnd(at(act(bv(0), "A", {bv(3)})), eqs));
  };
  EXPECT_EQ(convErr(f(false)).rfind("unguarded variable(s) 'y' in the subformula", 0), 0u)
      << convErr(f(false));
  EXPECT_EQ(conv(f(true)).index(), 3u);
}

TEST(GuardedConvert, BinderVariablesAvoidFreeVariables) {
  // A bound x next to a free x: the bound one is drawn fresh and closes back to its index.
  LF f =
      qua(Q::Ex, {hm("x")}, fAnd(at(act(fv(nodeV("k")), "A", {bv(0)})), at(eqA(bv(0), fv("x")))));
  EXPECT_EQ(conv(f), ex({hm("x")}, {act(fv(nodeV("k")), "A", {bv(0)}), eqA(bv(0), fv("x"))}, T()));
}

}  // namespace guarded_convert_test

namespace guarded_convert_test {

TEST(GuardedConvert, ErrorInConcreteSyntax) {
  LF f = qua(Q::All, {hm("x"), hm("y")}, fImp(at(eqA(bv(1), bv(0))), tf(false)));
  auto r = formulaToGuarded(f);
  ASSERT_EQ(r.index(), 0u);
  EXPECT_EQ(utils::render(std::get<0>(r)),
            "unguarded variable(s) 'x', 'y' in the subformula\n"
            "  \"∀ x y. (x = y) ⇒ (⊥)\"\n"
            "in the formula\n"
            "  \"∀ x y. (x = y) ⇒ (⊥)\"");
  try {
    formulaToGuarded_(f);
    FAIL();
  } catch (const utils::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), utils::render(std::get<0>(r)));
  }
}

}  // namespace guarded_convert_test
