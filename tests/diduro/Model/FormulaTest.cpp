// Trace formulas: order, enumeration, walks and their visiting order, binding, shifting and opening
// of indices, substitution, normal forms, simplification, debug texts, bytes and very deep
// formulas.
#include <gtest/gtest.h>

#include "Diduro/Model/Formula.hpp"
#include "Diduro/Model/FormulaNormal.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"
#include "utils/Fresh.hpp"

namespace formula_test {

using namespace diduro;
using namespace diduro::testing;

// The constructor decides before the contents do, so an atom sorts below a truth value whatever
// its terms are. Between two formulas of one constructor the fields decide, with false below true.
TEST(Formula, OrderIsConstructorThenFields) {
  EXPECT_LT(Fl(), T());
  EXPECT_LT(eq(fv("z"), fv("z")), Fl());
  F a = F::qua(Quantifier::All, h("z"), T());
  F e = F::qua(Quantifier::Ex, h("a"), Fl());
  // The kind of quantifier outweighs the later fields: a has the larger hint and the larger body,
  // yet it sorts first because All comes before Ex.
  EXPECT_LT(a, e);
  F h1 = F::qua(Quantifier::All, h("x"), T());
  F h2 = F::qua(Quantifier::All, h("y"), T());
  // Hints take part in equality and order, so two formulas that differ only in the name of a bound
  // variable are different values.
  EXPECT_NE(h1, h2);
  EXPECT_LT(h1, h2);
  EXPECT_EQ(fAnd(T(), Fl()), fAnd(T(), Fl()));
}

}  // namespace formula_test

namespace formula_test {

using Q = Quantifier;

TEST(Formula, EnumerationBoundsAndRanges) {
  EXPECT_EQ(succConnective(Connective::Imp), Connective::Iff);
  EXPECT_EQ(toConnective(3), Connective::Iff);
  // Stepping past either end throws instead of wrapping round, and so does a number outside 0 to
  // 3.
  EXPECT_THROW(succConnective(Connective::Iff), utils::FatalError);
  EXPECT_THROW(predConnective(Connective::And), utils::FatalError);
  EXPECT_THROW(toConnective(4), utils::FatalError);
  EXPECT_THROW(toConnective(-1), utils::FatalError);
  EXPECT_THROW(succQuantifier(Q::Ex), utils::FatalError);
  EXPECT_THROW(predQuantifier(Q::All), utils::FatalError);
  using C = Connective;
  // The arguments are the start, an optional second element that fixes the step, and an optional
  // limit. With neither given, the range climbs by one to the last connective.
  EXPECT_EQ(connectiveRange(C::Or, std::nullopt, std::nullopt),
            (std::vector<C>{C::Or, C::Imp, C::Iff}));
  // And is 0 and Imp is 2, so the step is 2; the next value, 4, lies past Iff (3) and ends the
  // range.
  EXPECT_EQ(connectiveRange(C::And, C::Imp, std::nullopt), (std::vector<C>{C::And, C::Imp}));
  EXPECT_EQ(connectiveRange(C::Iff, C::Imp, std::nullopt),
            (std::vector<C>{C::Iff, C::Imp, C::Or, C::And}));
  // Iff to Or is a step of -2. The next value would be -1, below the limit And (0), so the range
  // stops after two elements.
  EXPECT_EQ(connectiveRange(C::Iff, C::Or, C::And), (std::vector<C>{C::Iff, C::Or}));
  // Without a second element the step is upwards, so a limit below the start gives an empty range,
  // not a descending one.
  EXPECT_EQ(connectiveRange(C::Or, std::nullopt, C::And), (std::vector<C>{}));
  // A second element equal to the start means a step of zero, which yields the start once instead
  // of repeating it without end.
  EXPECT_EQ(connectiveRange(C::Or, C::Or, std::nullopt), (std::vector<C>{C::Or}));
}

TEST(Formula, MapAtomsPassesBindingDepth) {
  // ∀x. ∃y. (A ∧ ¬B) and (∀x. A) ∨ B
  F A = eq(bv(0), fv("a"));
  F B = less(bv(1), fv("b"));
  F f1 = F::qua(Q::All, h("x"), F::qua(Q::Ex, h("y"), fAnd(A, F::neg(B))));
  F f2 = fOr(F::qua(Q::All, h("x"), A), B);
  // The depth counts the binders around an atom. In f1 both atoms sit under two, and negation and
  // conjunction add nothing; in f2 the quantifier covers only the left operand, so B is seen at
  // depth 0. The lists also fix the visiting order, left before right.
  for (auto [f, want] :
       {std::pair{f1, std::vector<int>{2, 2}}, std::pair{f2, std::vector<int>{1, 0}}}) {
    std::vector<int> depths;
    F same = mapAtoms(
        [&](const utils::Integer& d, const LNAtom& a) {
          depths.push_back(static_cast<int>(d.asInt64()));
          return a;
        },
        f);
    EXPECT_EQ(depths, want);
    EXPECT_EQ(same, f);
  }
  // A truth value holds no atom, so the callback must not run at all.
  int calls = 0;
  EXPECT_EQ(mapAtoms(
                [&](const utils::Integer&, const LNAtom& a) {
                  ++calls;
                  return a;
                },
                T()),
            T());
  EXPECT_EQ(calls, 0);
}

TEST(Formula, MapAtomsKeepsTheNodesItLeavesUnchanged) {
  // (∀x. A) ∨ ¬B with only B replaced: the left operand is the same node, the rest is rebuilt.
  F A = eq(bv(0), fv("a"));
  F B = less(fv("b"), fv("c"));
  F C = less(fv("c"), fv("b"));
  F left = F::qua(Q::All, h("x"), A);
  F f = fOr(left, F::neg(B));
  auto swapB = [&](const utils::Integer&, const LNAtom& a) {
    // Atoms are compared by content, so the callback returns an equal atom for anything but B, and
    // mapAtoms has to notice that nothing changed.
    return a == *B.ifAto() ? *C.ifAto() : a;
  };
  F g = mapAtoms(swapB, f);
  EXPECT_EQ(g, fOr(left, F::neg(C)));
  // Equality would also hold for a rebuilt copy; comparing identities is what shows that the
  // untouched operand is shared. On the right, the negation above B has to be a new node because
  // its operand changed.
  EXPECT_EQ(g.ifConn()->left.identity(), left.identity());
  EXPECT_NE(g.ifConn()->right.identity(), f.ifConn()->right.identity());
  // Nothing replaced: the very same formula.
  EXPECT_EQ(mapAtoms([](const utils::Integer&, const LNAtom& a) { return a; }, f).identity(),
            f.identity());
}

TEST(Formula, FoldsSeeFreeOccurrencesInFormulaOrder) {
  // (x = y ∧ ∀z. z < x) ∨ Act(y, x) @ i
  F f = fOr(fAnd(eq(fv("x"), fv("y")), F::qua(Q::All, h("z"), less(bv(0), fv("x")))),
            action(fv(nodeV("i")), fact("Act", {fv("y"), fv("x")})));
  // An action yields its time point before the arguments of its fact, hence i before y and x.
  // Repeated occurrences are kept, and the bound z does not appear because it is an index, not a
  // variable.
  EXPECT_EQ(toList(f),
            (std::vector<LVar>{msgV("x"), msgV("y"), msgV("x"), nodeV("i"), msgV("y"), msgV("x")}));
  EXPECT_EQ(lengthFrees(f), 6u);
  EXPECT_TRUE(elemFree(nodeV("i"), f));
  // The name z survives only as the hint of the quantifier, and hints do not count as occurrences.
  EXPECT_FALSE(elemFree(msgV("z"), f));
  // Duplicates are dropped here. The node variable i comes last although its name is the smallest,
  // so the sort weighs more than the name.
  EXPECT_EQ(freesSorted(f), (std::vector<LVar>{msgV("x"), msgV("y"), nodeV("i")}));
  EXPECT_TRUE(nullFrees(T()));
  EXPECT_EQ(lengthFrees(T()), 0u);
  // There is no maximum without a free variable, so callers must rule out closed formulas first.
  EXPECT_THROW(maximumFree(T()), utils::FatalError);
  int fTF = 0, other = 0;
  // The handlers stand for atom, truth value, negation, connective and quantifier, in that order.
  // For a lone truth value just the second one may run, and only once.
  foldFormula<int>([&](const LNAtom&) { return ++other; }, [&](bool) { return ++fTF; },
                   [&](int) { return ++other; }, [&](Connective, int, int) { return ++other; },
                   [&](Quantifier, const Hint&, int) { return ++other; }, T());
  EXPECT_EQ(fTF, 1);
  EXPECT_EQ(other, 0);
  // Each handler receives the results of the operands, not the operands themselves. Counting one
  // per atom gives 1 + 1 for the conjunction and 1 for the action, so 3.
  EXPECT_EQ(
      foldFormula<int>([](const LNAtom&) { return 1; }, [](bool) { return 0; },
                       [](int x) { return x; }, [](Connective, int l, int r) { return l + r; },
                       [](Quantifier, const Hint&, int b) { return b; }, f),
      3);
}

TEST(Formula, TraverseFormulaNumbersOccurrencesAndKeepsHints) {
  F f = fAnd(F::qua(Q::All, h("x"), eq(bv(0), fv("x"))), eq(fv("y"), fv("x")));
  int next = 0;
  std::vector<LVar> seen;
  F g = traverseFormula<F>(
      [&](const LVar& v) {
        seen.push_back(v);
        // The callback has a side effect, so the numbers reveal the order of the calls: x under
        // the quantifier gets 0, then y gets 1 and the second x gets 2. Bound 0 is never handed to
        // the callback, and the hint keeps its name x.
        return LVar("v", v.sort, next++);
      },
      f);
  EXPECT_EQ(seen, (std::vector<LVar>{msgV("x"), msgV("y"), msgV("x")}));
  EXPECT_EQ(g, fAnd(F::qua(Q::All, h("x"), eq(bv(0), fv("v", 0))), eq(fv("v", 1), fv("v", 2))));
}

// A repeated subterm of more than eight nodes is rebuilt once in a term of more than 64 nodes: a
// counting step sees its variable once there, and once per occurrence in a small term. The result
// is the same map either way.
TEST(Formula, TraverseFormulaSharesRepeatedSubtermsOfLargeTerms) {
  // The repeated subterm s has ten nodes, nine applications of h and a leaf. Each link adds s and
  // one pair node, so t has 11 * n + 1 nodes: 23 for two copies, below the threshold of 64, and 89
  // for eight copies, above it.
  auto chain = [&](int n, const char* var) {
    BLTerm s = fv(var);
    for (int i = 0; i < 9; ++i) s = fn("h", {s});
    BLTerm t = fv("y");
    for (int i = 0; i < n; ++i) t = fn("pair", {s, t});
    return t;
  };
  struct Case {
    int copies;
    int callsForX;
  };
  for (const Case& c : {Case{2, 2}, Case{8, 1}}) {
    const F f = eq(chain(c.copies, "x"), fv("z"));
    int calls = 0;
    const F g = traverseFormula<F>(
        [&](const LVar& v) {
          // The leaf y passes through the callback too, so only calls for x are counted.
          if (v == msgV("x")) ++calls;
          return v == msgV("x") ? msgV("w") : v;
        },
        f);
    EXPECT_EQ(calls, c.callsForX) << c.copies;
    EXPECT_EQ(g, eq(chain(c.copies, "w"), fv("z")));
  }
}

TEST(Formula, TraverseFormulaAtomStopsAtFirstAbsence) {
  // ¬(A ∨ ¬P(x)) has no form without predicates; the walk stops at P.
  SF P = predAtom("P", {fv("x")});
  SF A = eq<SF>(fv("x"), fv("y"));
  // One atom without a plain counterpart makes the whole conversion empty, however deep it sits;
  // no partial formula is returned.
  EXPECT_FALSE(toLNFormula(SF::neg(SF::conn(Connective::Or, A, SF::neg(P)))).has_value());
  auto plain = toLNFormula(SF::qua(Q::Ex, h("x"), SF::conn(Connective::Imp, A, SF::tf(true))));
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, F::qua(Q::Ex, h("x"), fImp(eq(fv("x"), fv("y")), T())));
  std::vector<int> visited;
  int n = 0;
  auto r = traverseFormulaAtom<F>(
      [&](const SyntacticLNAtom& a) -> std::optional<F> {
        visited.push_back(n++);
        if (isSyntacticSugar(a)) return std::nullopt;
        return F::ato(toAtom(a));
      },
      SF::conn(Connective::And, SF::conn(Connective::Or, A, P), A));
  EXPECT_FALSE(r);
  // The formula is (A ∨ P) ∧ A. The callback gives up on the second atom, so the third must never
  // be visited.
  EXPECT_EQ(visited, (std::vector<int>{0, 1}));
  // A walk of the same kind after one that stopped halfway starts from clean frames.
  auto whole = traverseFormulaAtom<F>(
      [&](const SyntacticLNAtom& a) -> std::optional<F> { return F::ato(toAtom(a)); },
      SF::conn(Connective::And, SF::neg(A), A));
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, fAnd(F::neg(eq(fv("x"), fv("y"))), eq(fv("x"), fv("y"))));
  // What g returns is inserted as it is: its Bound 0 refers to the enclosing quantifier.
  auto ins = traverseFormulaAtom<F>(
      [&](const LNAtom&) -> std::optional<F> { return less(bv(0), fv("q")); },
      F::qua(Q::All, h("t"), eq(fv("a"), fv("b"))));
  EXPECT_EQ(*ins, F::qua(Q::All, h("t"), less(bv(0), fv("q"))));
}

TEST(Formula, QuantifyBindsFreeOccurrencesAtTheirDepth) {
  LVar x = msgV("x");
  struct Case {
    F in, want;
  } cases[] = {
      {eq(fv("y"), fv("z")), eq(fv("y"), fv("z"))},
      {eq(fv("x"), fv("y")), eq(bv(0), fv("y"))},
      {F::qua(Q::All, h("a"), less(fv("x"), fv("z"))),
       F::qua(Q::All, h("a"), less(bv(1), fv("z")))},
      {F::qua(Q::All, h("a"), F::qua(Q::Ex, h("b"), eq(fv("x"), bv(0)))),
       F::qua(Q::All, h("a"), F::qua(Q::Ex, h("b"), eq(bv(2), bv(0))))},
      // An existing Bound 0 at depth 0 stays, and so refers to the new binder too.
      {eq(bv(0), fv("x")), eq(bv(0), bv(0))},
  };
  // The result is only the body for a new binder; no quantifier is added. A free x under d binders
  // becomes Bound d, for example Bound 2 below ∀a ∃b, so that it points past both. Other indices
  // are not shifted.
  for (const auto& c : cases) EXPECT_EQ(quantify(x, c.in), c.want) << utils::show(c.in.index());
  // forAll does both steps: it binds the variable in the body and then puts the quantifier with
  // the given hint around it.
  EXPECT_EQ(
      hinted([](const Hint& hh, const LVar& v) { return forAll(hh, v, eq(fv("x"), fv("y"))); }, x),
      F::qua(Q::All, h("x"), eq(bv(0), fv("y"))));
}

TEST(Formula, QuantifyResortsCommutativeArguments) {
  // x ∪ 'a' is sorted with the free variable after the constant; as Bound 0 the leaf
  // moves before free variables and constants alike in the order of literals.
  BLTerm u = term::fAppAC<BLTerm>(term::Union, {fv("x"), pub("a")});
  F f = eq(u, fv("y"));
  F g = quantify(msgV("x"), f);
  // The expected union is built with fAppAC, which puts its arguments in order again. Replacing
  // the leaf in place would keep the old order and give a term that is unequal to this one.
  EXPECT_EQ(g, eq(term::fAppAC<BLTerm>(term::Union, {bv(0), pub("a")}), fv("y")));
  BLTerm p = fn("h", {fv("x"), pub("a")});
  // The symbol h is not commutative, so its arguments must keep their places even though the leaf
  // changed.
  EXPECT_EQ(quantify(msgV("x"), eq(p, p)),
            eq(fn("h", {bv(0), pub("a")}), fn("h", {bv(0), pub("a")})));
}

TEST(Formula, ShiftFreeIndices) {
  EXPECT_EQ(shiftFreeIndices(1, eq(bv(0), fv("x"))), eq(bv(1), fv("x")));
  // Inside one binder, Bound 0 belongs to that binder and stays, while Bound 1 points outside it
  // and moves to 2. An index is shifted only when it is at least the number of binders around it.
  EXPECT_EQ(shiftFreeIndices(1, F::qua(Q::All, h("a"), eq(bv(0), bv(1)))),
            F::qua(Q::All, h("a"), eq(bv(0), bv(2))));
  F f = fAnd(eq(bv(3), bv(0)), F::qua(Q::Ex, h("b"), less(bv(0), bv(2))));
  EXPECT_EQ(shiftFreeIndices(0, f), f);
  EXPECT_EQ(shiftFreeIndices(2, f),
            fAnd(eq(bv(5), bv(2)), F::qua(Q::Ex, h("b"), less(bv(0), bv(4)))));
}

TEST(Formula, OpenFormulaDrawsOneVariablePerBinder) {
  utils::FreshState s;
  for (const F& f : {T(), F::neg(T()), fAnd(T(), T()), eq(fv("a"), fv("a"))})
    EXPECT_FALSE(openFormula(f));
  // A formula without an outer quantifier is refused without drawing a variable, so the supply
  // still stands at its start.
  EXPECT_EQ(s.next(), 0);
  // ∃z. y = x ∪ Bound 0
  F f = F::qua(Q::Ex, h("z"), eq(fv("y"), term::fAppAC<BLTerm>(term::Union, {fv("x"), bv(0)})));
  auto o = openFormula(f);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->first, Q::Ex);
  // The state is replaced after openFormula has returned, and z still gets index 7: the variable
  // is drawn when the returned function is called, not before.
  s = utils::FreshState(7);
  auto [z, body] = o->second(s);
  EXPECT_EQ(z, msgV("z", 7));
  EXPECT_EQ(body, eq(fv("y"), term::fAppAC<BLTerm>(term::Union, {fv("x"), fv(z)})));
}

TEST(Formula, OpenFormulaPrefixOpensTheLeadingRunOfOneKind) {
  // ∀a ∀b ∃c. (a = b ∧ c = b ∧ Bound 3 free)
  F inner = F::qua(Q::Ex, h("c"), fAnd(eq(bv(2), bv(1)), eq(bv(0), bv(3))));
  F f = F::qua(Q::All, h("a"), F::qua(Q::All, h("b"), inner));
  utils::FreshState s;
  // Only the two universals form the run; the existential below them ends it and stays in the
  // body.
  auto [vs, q, body] = openFormulaPrefix(s, f);
  EXPECT_EQ(vs, (std::vector<LVar>{msgV("a", 0), msgV("b", 1)}));
  EXPECT_EQ(q, Q::All);
  EXPECT_EQ(s.next(), 2);
  // Seen from below c, index 2 is a and index 1 is b, and both become free variables. Bound 3
  // pointed past the whole formula and keeps its number, although two of the binders it skipped
  // are gone.
  EXPECT_EQ(body, F::qua(Q::Ex, h("c"), fAnd(eq(fv("a", 0), fv("b", 1)), eq(bv(0), bv(3)))));
  auto [vs2, q2, body2] =
      openFormulaPrefix(s, F::qua(Q::Ex, h("c", term::LSortNode), less(bv(0), bv(0))));
  // The drawn variable takes its sort from the hint, here a node, and its index continues from the
  // same supply.
  EXPECT_EQ(vs2, (std::vector<LVar>{nodeV("c", 2)}));
  EXPECT_EQ(q2, Q::Ex);
  EXPECT_EQ(body2, less(fv(nodeV("c", 2)), fv(nodeV("c", 2))));
  // The inner handler checks the message and throws again, so that the outer macro still sees the
  // exception.
  EXPECT_THROW(
      {
        try {
          openFormulaPrefix(s, T());
        } catch (const utils::FatalError& e) {
          EXPECT_STREQ(e.what(), "openFormulaPrefix: no outermost quantifier");
          throw;
        }
      },
      utils::FatalError);
  // The refused call drew nothing: a, b and c used 0 to 2, so 3 is next.
  EXPECT_EQ(s.next(), 3);
}

TEST(Formula, SubstitutionReachesUnderQuantifiersAndKeepsIndices) {
  // The image of y contains no bound index, so it can be placed under a quantifier without
  // shifting.
  term::LNSubst s = term::substFromList<term::Name, LVar>(
      {{msgV("y"), term::fAppPair(term::varTerm(msgV("k")), term::pubTerm("c"))}});
  F f = F::qua(Q::All, h("x"), eq(bv(0), fv("y")));
  EXPECT_EQ(applyFormula(s, f),
            F::qua(Q::All, h("x"), eq(bv(0), term::fAppPair(fv("k"), pub("c")))));
  // Tags and annotations of an action's fact stay.
  Fact<BLTerm> fa = fact("A", {fv("y")});
  fa.factAnnotations = {SolveFirst};
  F g = applyFormula(s, action(fv("y"), fa));
  // The variable y stands both as time point and as argument; the fact is taken out to check its
  // annotations apart from its terms.
  const auto& act = std::get<Action<BLTerm>>(*g.ifAto());
  EXPECT_EQ(act.fact.factAnnotations, FactAnnotations{SolveFirst});
  EXPECT_EQ(act.fact.factTerms[0], term::fAppPair(fv("k"), pub("c")));
}

TEST(Formula, ConnectiveBuildersDoNotSimplify) {
  // Index 3 is the connective constructor. A simplifying builder would have returned the equation
  // alone, with index 0.
  EXPECT_EQ(fAnd(T(), eq(fv("x"), fv("y"))).index(), 3u);
  EXPECT_EQ(fIff(T(), Fl()), F::conn(Connective::Iff, T(), Fl()));
}

TEST(Formula, NegationNormalForm) {
  F a = eq(fv("a"), fv("b"));
  F b = less(fv("i"), fv("j"));
  F na = F::neg(a), nb = F::neg(b);
  struct Case {
    F in, want;
  } cases[] = {
      {F::neg(T()), F::neg(T())},
      {F::neg(F::neg(F::neg(a))), na},
      {fImp(a, b), fOr(na, b)},
      {F::neg(fImp(a, b)), fAnd(a, nb)},
      {F::neg(fAnd(a, b)), fOr(na, nb)},
      {F::neg(fOr(a, b)), fAnd(na, nb)},
      {fIff(a, b), fOr(fAnd(a, b), fAnd(na, nb))},
      {F::neg(fIff(a, b)), fOr(fAnd(a, nb), fAnd(na, b))},
      {F::neg(F::qua(Q::All, h("x"), eq(bv(0), fv("c")))),
       F::qua(Q::Ex, h("x"), F::neg(eq(bv(0), fv("c"))))},
      {F::qua(Q::Ex, h("x"), fImp(a, b)), F::qua(Q::Ex, h("x"), fOr(na, b))},
  };
  // Negation is pushed down to the atoms, swapping And with Or and All with Ex on its way, and
  // implication and equivalence are rewritten. A negated truth value stays as it is; folding it is
  // left to simplification. The message shows the constructor number of the failing input.
  for (const auto& c : cases) EXPECT_EQ(nnf(c.in), c.want) << utils::show(c.in.index());
}

TEST(Formula, PullquantsAndPrenex) {
  F a = eq(bv(0), fv("a"));
  F b = less(bv(0), fv("b"));
  // This is a with its index raised by one, as it must look once another binder has moved between
  // it and the one it refers to.
  F a1 = eq(bv(1), fv("a"));
  Hint h1 = h("x"), h2 = h("x", term::LSortNode);
  auto All = [](Hint hh, F f) { return F::qua(Q::All, hh, f); };
  auto Ex = [](Hint hh, F f) { return F::qua(Q::Ex, hh, f); };
  struct Case {
    F in, want;
  } cases[] = {
      {fAnd(All(h1, a), All(h1, b)), All(h1, fAnd(a, b))},
      {fAnd(All(h1, a), All(h2, b)), All(h1, All(h2, fAnd(a1, b)))},
      {fAnd(Ex(h1, a), Ex(h1, b)), Ex(h1, Ex(h1, fAnd(a1, b)))},
      {fOr(Ex(h1, a), Ex(h1, b)), Ex(h1, fOr(a, b))},
      {fOr(All(h1, a), All(h1, b)), All(h1, All(h1, fOr(a1, b)))},
      {fAnd(a, Ex(h1, b)), Ex(h1, fAnd(a1, b))},
      {fAnd(a, b), fAnd(a, b)},
      {fImp(All(h1, a), b), fImp(All(h1, a), b)},
      {F::neg(All(h1, a)), F::neg(All(h1, a))},
  };
  // Two quantifiers merge into one only if their hints agree and the kind distributes over the
  // connective: All over And, Ex over Or. Otherwise they are stacked, left one outermost, and the
  // left body is shifted, so a becomes a1. Implications and negations are returned untouched, so
  // they have to be removed beforehand.
  for (const auto& c : cases) EXPECT_EQ(pullquants(c.in), c.want) << utils::show(c.in.index());
  EXPECT_EQ(prenex(F::neg(All(h1, a))), F::neg(All(h1, a)));
  EXPECT_EQ(prenex(fImp(All(h1, a), b)), fImp(All(h1, a), b));
  // Nested: (∀x. ∀y. A) ∧ (∃z. B) pulls the left prefix outermost.
  F ab = eq(bv(1), bv(0));
  // The prefix x, y, z ends with z innermost. The left body therefore has its indices raised from
  // 1 and 0 to 2 and 1, while b still means z by Bound 0.
  EXPECT_EQ(prenex(fAnd(All(h("x"), All(h("y"), ab)), Ex(h("z"), b))),
            All(h("x"), All(h("y"), Ex(h("z"), fAnd(eq(bv(2), bv(1)), b)))));
  // Unlike nnf, which keeps a negated truth value, pnf also simplifies.
  EXPECT_EQ(pnf(F::neg(T())), Fl());
  // The implication turns into a disjunction with the negated left side. The negation makes Ex an
  // All and lands on the atom, and the false operand drops out.
  EXPECT_EQ(pnf(fImp(Ex(h1, a), Fl())), All(h1, F::neg(a)));
}

TEST(Formula, Simplification) {
  F A = less(fv("i"), fv("j"));
  F B = eq(fv("a"), fv("b"));
  auto nA = F::neg(A);
  struct Case {
    F in, want;
  } cases[] = {
      {eq(fv("s"), fv("s")), T()},
      {eq(bv(2), bv(2)), T()},
      {less(fv("s"), fv("s")), less(fv("s"), fv("s"))},
      {F::qua(Q::All, h("x"), eq(bv(0), bv(0))), T()},
      {F::qua(Q::Ex, h("x"), Fl()), Fl()},
      {F::neg(F::neg(A)), F::neg(F::neg(A))},
      {F::neg(F::neg(Fl())), Fl()},
      {fAnd(T(), A), A},
      {fAnd(A, Fl()), Fl()},
      {fOr(Fl(), A), A},
      {fOr(A, T()), T()},
      {fImp(Fl(), A), T()},
      {fImp(T(), A), A},
      {fImp(A, Fl()), nA},
      {fImp(A, T()), T()},
      {fIff(T(), A), A},
      {fIff(A, T()), A},
      {fIff(Fl(), Fl()), T()},
      {fIff(Fl(), T()), Fl()},
      {fIff(A, Fl()), nA},
      {fIff(Fl(), A), nA},
      {fAnd(A, B), fAnd(A, B)},
      {F::qua(Q::All, h("x"), fAnd(A, T())), F::qua(Q::All, h("x"), A)},
  };
  for (const auto& c : cases) {
    F s = simplifyFormula(c.in);
    EXPECT_EQ(s, c.want) << utils::show(c.in.index());
    // One pass must reach a fixed point, so simplifying the result again changes nothing. This
    // holds for the double negation of A too, which is deliberately not reduced.
    EXPECT_EQ(simplifyFormula(s), s);
  }
  // Equal modulo the theory is not equal: x ⊕ x = zero stays.
  BLTerm xx = term::fAppAC<BLTerm>(term::Xor, {fv("x"), fv("y")});
  EXPECT_EQ(simplifyFormula(eq(xx, term::fAppZero<BLTerm>())), eq(xx, term::fAppZero<BLTerm>()));
}

TEST(FormulaCodec, DebugTextsAndBytes) {
  F iff = fIff(T(), Fl());
  EXPECT_EQ(utils::show(iff), "Conn Iff (TF True) (TF False)");
  // The bytes read in prefix order: 03 connective node, 03 Iff, 01 01 truth value true, 01 00
  // truth value false.
  EXPECT_EQ(hex(utils::toBytes(iff)), "030301010100");
  EXPECT_EQ(utils::show(F::neg(T())), "Not (TF True)");
  EXPECT_EQ(utils::show(F::neg(F::neg(T()))), "Not (Not (TF True))");
  EXPECT_EQ(utils::show(F::qua(Quantifier::Ex, h("x"), T())), "Qua Ex (\"x\",LSortMsg) (TF True)");
  EXPECT_EQ(utils::show(std::vector<F>{T(), F::neg(Fl())}), "[TF True,Not (TF False)]");
  EXPECT_EQ(utils::show(Connective::Imp), "Imp");
  EXPECT_EQ(utils::show(Quantifier::All), "All");
  EXPECT_EQ(utils::show(eq(bv(0), fv("x"))),
            "Ato (EqE " + utils::show(bv(0)) + " " + utils::show(fv("x")) + ")");
  // The first input has a constructor tag above 4, the second a connective number above 3 before
  // two well-formed operands, and the third a quantifier number above 1. Decoding has to throw
  // rather than cast them to an enumeration.
  std::vector<std::uint8_t> five{5}, badConn{3, 4, 1, 1, 1, 0}, badQua{4, 2};
  for (const auto& bad : {five, badConn, badQua})
    EXPECT_THROW(utils::fromBytes<F>(bad), utils::DecodeError);
  F f = F::qua(Quantifier::All, h("t", term::LSortNode),
               fImp(action(bv(0), fact("A", {fv("k"), pub("c")})),
                    F::qua(Quantifier::Ex, h("s", term::LSortNode),
                           fAnd(less(bv(1), bv(0)), F::neg(Fl())))));
  EXPECT_EQ(utils::fromBytes<F>(utils::toBytes(f)), f);
  SF sf = SF::conn(Connective::Or, predAtom("P", {fv("x")}), SF::tf(false));
  EXPECT_EQ(utils::fromBytes<SF>(utils::toBytes(sf)), sf);
}

TEST(FormulaCodec, HintOfVariablesIgnoresTheIndex) {
  // A hint holds only name and sort, so variables that differ just in their index lead to equal
  // quantifiers.
  EXPECT_EQ(hint(msgV("x", 0)), hint(msgV("x", 9)));
  EXPECT_EQ(hint(nodeV("i")), h("i", term::LSortNode));
}

}  // namespace formula_test

namespace formula_test {

TEST(FormulaDepth, OverwritingTheLastHandleOfADeepFormula) {
  F f = T();
  for (int i = 0; i < 200000; ++i) f = F::neg(f);
  // Both operands share the one chain of negations, so this adds a single node.
  F g = fAnd(f, f);
  g = T();  // the old conjunction held the only other handle besides f
  // This drops the last handle to 200,000 nested nodes. Releasing them with one call per level
  // could exhaust the stack.
  f = Fl();
  EXPECT_EQ(f, Fl());
  EXPECT_EQ(replaceFrees<F>(msgV("q"), eq(fv("a"), bv(0))), eq(fv("q"), bv(0)));
}

}  // namespace formula_test

namespace formula_test {

// Opening a run at once names every index as opening the binders one by one does.
TEST(Formula, OpenFormulaPrefixAgreesWithOneByOneOpening) {
  using Q = Quantifier;
  // Directly under the three binders 0 is c, 1 is b and 2 is a. Below e they move up by one, so
  // Bound 3 is a and Bound 2 is b, while Bound 5 points outside f.
  F body = fOr(eq(bv(0), bv(1)), F::qua(Q::Ex, h("e"), fAnd(less(bv(3), bv(0)), eq(bv(2), bv(5)))));
  F f = F::qua(Q::All, h("a"), F::qua(Q::All, h("b"), F::qua(Q::All, h("c"), body)));
  utils::FreshState s1, s2;
  auto [vs, q, got] = openFormulaPrefix(s1, f);
  F cur = f;
  std::vector<LVar> ws;
  // The loop ends at the disjunction, which has no quantifier to open.
  while (auto o = openFormula(cur)) {
    if (o->first != Q::All) break;
    auto [x, b] = o->second(s2);
    ws.push_back(x);
    cur = b;
  }
  EXPECT_EQ(vs, ws);
  EXPECT_EQ(got, cur);
  // Equal states show that both ways drew the same number of variables, so either can replace the
  // other without renaming what is drawn later.
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(got, fOr(eq(fv("c", 2), fv("b", 1)),
                     F::qua(Q::Ex, h("e"), fAnd(less(fv("a", 0), bv(0)), eq(fv("b", 1), bv(5))))));
}

}  // namespace formula_test
