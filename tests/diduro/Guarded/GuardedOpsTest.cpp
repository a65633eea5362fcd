// Normalising constructors, binders (index convention, substitution, opening and closing), the
// dropped-binder check, negation and the induction obligations.
#include <gtest/gtest.h>

#include <random>

#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "utils/Fresh.hpp"

namespace guarded_ops_test {

using namespace diduro;
using namespace diduro::gtest;

TEST(GuardedConstructors, JunctionTable) {
  G a = a1(), b = a2(), c = a3();
  // A disjunction with a conjunction inside, used to check that a lone operand is returned as it
  // is and that gconj flattens only conjunctions, not operands of the other kind.
  G d = disj({conj({a, b}), c});
  G q = ex({hm("x")}, {eqA(bv(0), fv("y"))}, T());
  struct Case {
    const char* name;
    G got, want;
  };
  // The helpers conj and disj build raw nodes, so they can state the exact expected shape.
  // Dropping a unit unwraps a lone operand, but dropping a duplicate does not: {a, ⊤} gives a,
  // while {a, a} gives a conjunction of one element. Nested conjunctions are flattened through all
  // their levels.
  std::vector<Case> cases{
      {"conj []", gconj<G>({}), T()},
      {"disj []", gdisj<G>({}), F()},
      {"conj [T]", gconj<G>({T()}), T()},
      {"disj [F]", gdisj<G>({F()}), F()},
      {"conj [d]", gconj<G>({d}), d},
      {"conj [q]", gconj<G>({q}), q},
      {"conj [F]", gconj<G>({F()}), F()},
      {"nested", gconj<G>({a, conj({b, conj({c})})}), conj({a, b, c})},
      {"disj kept", gconj<G>({a, d}), conj({a, d})},
      {"absorb", gconj<G>({a, F()}), F()},
      {"absorb disj", gdisj<G>({a, T()}), T()},
      {"dups", gconj<G>({a, b, a}), conj({a, b})},
      {"two equal", gconj<G>({a, a}), conj({a})},
      {"unit", gconj<G>({a, T()}), a},
      {"unit disj", gdisj<G>({a, F()}), a},
  };
  for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.name;
  // Long lists keep the first occurrences in order.
  std::vector<G> many;
  // Forty atoms over 13 distinct variables: i = 13 repeats i = 0, so the survivors must be many[0]
  // to many[12].
  for (int i = 0; i < 40; ++i) many.push_back(ato(eqA(fv("v", i % 13), pub("c"))));
  G r = gconj(many);
  ASSERT_EQ(r.ifGConj()->size(), 13u);
  for (int i = 0; i < 13; ++i) EXPECT_EQ((*r.ifGConj())[i], many[i]);
}

TEST(GuardedConstructors, Quantifiers) {
  A g1 = eqA(fv("a"), fv("b")), g2 = eqA(fv("c"), fv("d"));
  G b = a3();
  // Without hints an existential is just a conjunction, guards first and body last. The body
  // passes through gconj as well, which is why the doubled b in the next check shrinks to one.
  EXPECT_EQ(gex<G>({}, {g1, g2}, b), gconj<G>({ato(g1), ato(g2), b}));
  EXPECT_EQ(gex<G>({}, {}, conj({b, b})), conj({b}));
  EXPECT_EQ(gex<G>({hm("x")}, {g1}, F()), F());
  EXPECT_EQ(gex<G>({hm("x")}, {g1}, b), ex({hm("x")}, {g1}, b));
  // A universal without guards loses its binder and becomes its body. This is sound only if the
  // body does not use the bound variable.
  EXPECT_EQ(gall<G>({hm("x")}, {}, b), b);
  EXPECT_EQ(gall<G>({hm("x")}, {g1}, T()), T());
  // Unlike gex, gall keeps a block that has guards but no hints, since it still states that the
  // guard implies the body.
  EXPECT_EQ(gall<G>({}, {g1}, F()), all({}, {g1}, F()));
}

TEST(GuardedBinders, IndexConventionThroughOpening) {
  // ∀ x y. B(1, 0) ⇒ ∃ z. C(2, 1, 0) ∧ ⊤
  G inner = ex({hm("z")}, {act(fv(nodeV("t")), "C", {bv(2), bv(1), bv(0)})}, T());
  G f = all({hm("x"), hm("y")}, {act(fv(nodeV("t")), "B", {bv(1), bv(0)})}, inner);
  utils::PreciseFreshState s;
  auto o = openGuarded(s, f);
  ASSERT_TRUE(o);
  ASSERT_EQ(o->vars.size(), 2u);
  const LVar &x = o->vars[0], &y = o->vars[1];
  EXPECT_EQ(x.name, "x");
  EXPECT_EQ(y.name, "y");
  EXPECT_EQ(o->guards, (std::vector<LNTermAtom>{lact(lv(nodeV("t")), "B", {lv(x), lv(y)})}));
  // The first opening already replaced x and y inside this body. Passing the same fresh state on
  // keeps z apart from the variables drawn before.
  auto o2 = openGuarded(s, o->body);
  ASSERT_TRUE(o2);
  const LVar& z = o2->vars[0];
  EXPECT_EQ(o2->guards,
            (std::vector<LNTermAtom>{lact(lv(nodeV("t")), "C", {lv(x), lv(y), lv(z)})}));
  // Closing again gives the formula back.
  EXPECT_EQ(closeGuarded(o->qua, o->vars, o->guards, o->body), f);
}

TEST(GuardedBinders, SubstBoundShiftsByDepth) {
  G f = conj({ato(eqA(bv(0), pub("c"))), ex({hm("k")}, {eqA(bv(1), bv(0))}, T())});
  // The index to replace grows by one per binder crossed: 0 at the top is 1 below ∃ k. Both become
  // v, while the 0 that belongs to k stays.
  G r = substBound({{utils::Integer(0), msgV("v")}}, f);
  EXPECT_EQ(r, conj({ato(eqA(fv("v"), pub("c"))), ex({hm("k")}, {eqA(fv("v"), bv(0))}, T())}));
  EXPECT_EQ(substBound({}, f), f);
  EXPECT_EQ(substFree({}, f), f);
  // The first pair for an index wins; unlisted indices stay.
  G g = ato(eqA(bv(0), bv(3)));
  EXPECT_EQ(substBound({{0, msgV("p")}, {0, msgV("q")}}, g), ato(eqA(fv("p"), bv(3))));
  EXPECT_EQ(substFree({{msgV("p"), 5}}, ato(eqA(fv("p"), fv("q")))), ato(eqA(bv(5), fv("q"))));
}

TEST(GuardedBinders, CommutativeArgumentsReSorted) {
  // Arguments of a commutative symbol are kept sorted so that equal terms have equal structure.
  // Replacing index 0 by y can change their order, so the term must be rebuilt through its
  // constructor and not patched in place.
  BLTerm before = term::fAppC(term::CSym{}, std::vector<BLTerm>{fv("x"), bv(0)});
  BAtomOf<term::Name> a = eqA(before, pub("c"));
  auto r = substBoundAtom<term::Name>({{0, msgV("y")}}, a);
  const auto& t = std::get<EqE<BLTerm>>(r).left;
  EXPECT_TRUE(t.args()[0] <= t.args()[1]);
  EXPECT_EQ(t, term::fAppC(term::CSym{}, std::vector<BLTerm>{fv("y"), fv("x")}));
}

TEST(GuardedBinders, OpenEdgeCases) {
  utils::PreciseFreshState s;
  // Only quantified blocks open. For anything else the result is empty and, as the next check
  // shows, no fresh name is used up.
  for (const G& g : {a1(), conj({a1(), a2()}), F()}) EXPECT_FALSE(openGuarded(s, g));
  EXPECT_EQ(s, utils::PreciseFreshState{});
  auto o = openGuarded(s, all({}, {eqA(fv("a"), fv("b"))}, a3()));
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->vars.empty());
  EXPECT_EQ(o->body, a3());
  // Marking k as used up to index 6 makes 7 the next one drawn for that name.
  s.avoid("k", 6);
  auto e = openGuarded(s, ex({hn("k")}, {act(bv(0), "A", {})}, T()));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->vars, (std::vector<LVar>{nodeV("k", 7)}));
  // A body index pointing outside stays as it is; a guard index pointing outside is fatal.
  auto out = openGuarded(s, ex({hm("x")}, {eqA(bv(0), pub("c"))}, ato(eqA(bv(1), bv(0)))));
  ASSERT_TRUE(out);
  EXPECT_EQ(std::get<EqE<BLTerm>>(*out->body.ifGAto()).left, bv(1));
  // Opened guards are atoms over plain variables, which have no way to hold an index, so one that
  // is left over has to throw.
  EXPECT_THROW(openGuarded(s, ex({hm("x")}, {eqA(bv(1), pub("c"))}, T())), utils::FatalError);
  try {
    bTermToLTerm<term::Name>(fn("f", {bv(2)}));
    FAIL();
  } catch (const utils::FatalError& e) {
    EXPECT_STREQ(e.what(), "bvarToLVar: left-over bound variable '2'");
  }
}

TEST(GuardedBinders, CloseEdgeCases) {
  LVar x = msgV("x");
  std::vector<LNTermAtom> gs{lact(lv(nodeV("i")), "A", {lv(x)})};
  // Indices already in the body are not raised.
  G body = ato(eqA(fv("x"), bv(4)));
  G c = closeGuarded(Quantifier::Ex, {x}, gs, body);
  EXPECT_EQ(c, ex({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})}, ato(eqA(bv(0), bv(4)))));
  // Closing builds through the normalising constructors, so a universal with body ⊤ collapses to
  // ⊤.
  EXPECT_EQ(closeGuarded(Quantifier::All, {x}, gs, T()), T());
  // A variable listed twice: two hints, abstracted to its last position.
  G twice = closeGuarded(Quantifier::Ex, {x, x}, gs, T());
  EXPECT_EQ(twice, ex({hm("x"), hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})}, T()));
  // No guards and a body that does not use the variable: just the body.
  EXPECT_EQ(closeGuarded(Quantifier::All, {x}, {}, a3()), a3());
}

TEST(GuardedBinders, DroppedBinderCheckInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check runs in debug builds only";
#else
  LVar x = msgV("x");
  // Returns the text of the fatal error, or an empty string if f finishes, so a check that never
  // fires shows up as a mismatch.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const utils::FatalError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  // Without guards the binder would be dropped although x has become index 0 in the body, leaving
  // that index to point at some other block.
  EXPECT_EQ(message([&] { closeGuarded(Quantifier::All, {x}, {}, ato(eqA(fv("x"), pub("c")))); }),
            "closeGuarded: dropped a binder whose variables the body still uses");
  EXPECT_EQ(message([&] { gall<G>({hm("x")}, {}, ato(eqA(bv(0), pub("c")))); }),
            "gall: dropped a binder whose variables the body still uses");
  // ∃ x. ⊤ ∧ x = c without guards, negated.
  EXPECT_EQ(message([&] { gnot(ex({hm("x")}, {}, ato(eqA(bv(0), pub("c"))))); }),
            "gnot: dropped a binder whose variables the body still uses");
  // Indices of enclosing binders are no use of the dropped one.
  EXPECT_EQ(gall<G>({hm("x")}, {}, ato(eqA(bv(1), pub("c")))), ato(eqA(bv(1), pub("c"))));
#endif
}

// Random well-scoped formulas over the free variables v0..v2 for the round trip.
struct Gen {
  std::mt19937 rng;
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  // depth is the number of variables bound around the term, which keeps each index in scope. At
  // depth 2 the pick is 0 to 4: 0 and 1 are bound indices, 2 is the constant, and 3 and 4 are free
  // variables with index 1 and 2.
  BLTerm termAt(int depth) {
    int k = pick(depth + 3);
    if (k < depth) return bv(k);
    if (k == depth) return pub("c");
    return fn("f", {fv("v", k - depth)});
  }
  A atomAt(int depth) {
    if (pick(2)) return eqA(termAt(depth), termAt(depth));
    return act(termAt(depth), "A", {termAt(depth), termAt(depth)});
  }
  G formula(int depth, int size) {
    // At size 0 only an atom can be chosen. Size falls by one with each level, so the recursion
    // ends.
    int k = size <= 0 ? 0 : pick(4);
    switch (k) {
      case 0:
        return ato(atomAt(depth));
      case 1:
      case 2: {
        std::vector<G> xs;
        // Zero to two operands, so ⊤, ⊥ and one-element junctions come up too. They are built raw
        // and are not normalised.
        for (int i = 0, n = pick(3); i < n; ++i) xs.push_back(formula(depth, size - 1));
        return k == 1 ? disj(xs) : conj(xs);
      }
      default: {
        int n = pick(3);
        std::vector<Hint> hs;
        for (int i = 0; i < n; ++i) hs.push_back(pick(2) ? hm("x") : hn("t"));
        // Each block gets one guard, so no binder is dropped for lack of guards. The guard is made
        // at depth + n because it may use the block's own variables.
        std::vector<A> gs{atomAt(depth + n)};
        return G::gGuarded(pick(2) ? Quantifier::All : Quantifier::Ex, hs, gs,
                           formula(depth + n, size - 1));
      }
    }
  }
};

TEST(GuardedBinders, OpenCloseRoundTripOnGeneratedFormulas) {
  // The fixed seed repeats the same formulas on each run, so a failure can be reproduced.
  Gen gen{std::mt19937(7)};
  int checked = 0;
  for (int i = 0; i < 400; ++i) {
    G f = gen.formula(0, 4);
    const auto* q = f.ifGGuarded();
    if (!q) continue;
    // Normalised the way closing normalises.
    G want = q->qua == Quantifier::All ? gall(q->hints, q->guards, q->body)
                                       : gex(q->hints, q->guards, q->body);
    // The fresh state starts out avoiding the free variables of f. If opening drew one of those,
    // closing would bind its original occurrences too.
    auto s = term::avoidPrecise(freesSorted(f));
    auto o = openGuarded(s, f);
    ASSERT_TRUE(o);
    EXPECT_EQ(closeGuarded(o->qua, o->vars, o->guards, o->body), want) << utils::show(f);
    ++checked;
  }
  // Formulas whose top is not a quantifier are skipped, so this guards against a loop that tests
  // almost nothing.
  EXPECT_GT(checked, 50);
}

TEST(GuardedNegation, Cases) {
  A a = eqA(fv("a"), fv("b")), b = eqA(fv("c"), fv("d"));
  EXPECT_EQ(gnot(T()), F());
  EXPECT_EQ(gnot(F()), T());
  EXPECT_EQ(gnot(ato(a)), gnotAtom(a));
  EXPECT_EQ(gnot(gnotAtom(a)), ato(a));
  // The negation is a universal without guards, so its unused binder disappears and only the
  // negated body remains.
  EXPECT_EQ(gnot(ex({hm("x")}, {}, ato(a))), gnotAtom(a));
  // The body becomes ⊤ under negation and the resulting universal collapses. The next two cases
  // mirror this: a body ⊤ turns into ⊥, which makes the existential ⊥ with or without hints.
  EXPECT_EQ(gnot(ex({hm("x")}, {eqA(bv(0), fv("y"))}, F())), T());
  EXPECT_EQ(gnot(all({hm("x")}, {eqA(bv(0), fv("y"))}, T())), F());
  EXPECT_EQ(gnot(all({}, {a}, T())), F());
  EXPECT_EQ(gnot(conj({ato(a), ato(b)})), disj({gnotAtom(a), gnotAtom(b)}));
  EXPECT_EQ(gnot(disj({ato(a), ato(b)})), conj({gnotAtom(a), gnotAtom(b)}));
}

std::string err(const InductionResult<G>& r) {
  // An empty string stands for success, so the final check in the error test means that closedAll
  // was accepted.
  return r.index() == 0 ? std::get<0>(r) : "";
}

TEST(GuardedInduction, Errors) {
  G closedAll = all({hn("i")}, {act(bv(0), "A", {})}, F());
  G withLast = all({hn("i")}, {act(bv(0), "A", {})}, ato(lastA(bv(0))));
  EXPECT_EQ(err(ginduct(T())), "formula contains no action atom");
  EXPECT_EQ(err(ginduct(F())), "formula contains no action atom");
  // This formula breaks three rules: x is free, the equality lies outside a quantifier, and a Last
  // atom occurs. The reported error shows that closedness is tested first. The next case removes
  // the free variable and shows that scope comes before the Last test.
  EXPECT_EQ(err(ginduct(conj({withLast, ato(eqA(fv("x"), pub("c")))}))), "formula not closed");
  EXPECT_EQ(err(ginduct(conj({withLast, ato(eqA(pub("d"), pub("c")))}))),
            "atom outside the scope of a quantifier");
  EXPECT_EQ(err(ginduct(withLast)), "formula not last-free");
  // A Last atom in a guard counts as well. There is no action atom here either, so the Last test
  // comes before the one for actions.
  EXPECT_EQ(err(ginduct(all({hn("i")}, {lastA(bv(0))}, F()))), "formula not last-free");
  EXPECT_EQ(err(ginduct(closedAll)), "");
}

TEST(GuardedInduction, BaseAndStep) {
  G u = all({hn("i")}, {act(bv(0), "A", {})}, F());
  G e = ex({hn("i")}, {act(bv(0), "B", {})}, ato(eqA(bv(0), bv(0))));
  auto base = [&](const G& f) { return std::get<1>(ginduct(f)).first; };
  // The base case replaces each universal by ⊤ and each existential by ⊥, as for a trace without
  // actions, and then evaluates the junctions: ⊤ ∧ ⊥ is ⊥ and ⊤ ∨ ⊥ is ⊤.
  EXPECT_EQ(base(u), T());
  EXPECT_EQ(base(e), F());
  EXPECT_EQ(base(conj({u, e})), F());
  EXPECT_EQ(base(disj({u, e})), T());

  // ∀ i. A@i ⇒ B: step = f ∧ ∃ i. A@i ∧ ¬Last(i) ∧ hyp(B)
  A b = lessA(bv(0), pub("c"));
  G f = all({hn("i")}, {act(bv(0), "A", {})}, ato(b));
  // The hypothesis negates the ordering i < c by splitting it into i = c or c < i, instead of
  // wrapping it as a negated atom.
  G hypB = disj({ato(eqA(bv(0), pub("c"))), ato(lessA(pub("c"), bv(0)))});
  G want =
      gconj<G>({f, ex({hn("i")}, {act(bv(0), "A", {})}, conj({gnotAtom(lastA(bv(0))), hypB}))});
  EXPECT_EQ(std::get<1>(ginduct(f)).second, want);

  // Last atoms for node hints only, the last hint first.
  G three =
      ex({hn("i"), hm("x"), hn("j")}, {act(bv(0), "A", {bv(1), bv(2)})}, ato(eqA(bv(1), bv(1))));
  G step = std::get<1>(ginduct(three)).second;
  G hyp = all({hn("i"), hm("x"), hn("j")}, {act(bv(0), "A", {bv(1), bv(2)})},
              disj({ato(lastA(bv(0))), ato(lastA(bv(2))), gnotAtom(eqA(bv(1), bv(1)))}));
  EXPECT_EQ(step, conj({three, hyp}));

  // An existential with body ⊥ has the hypothesis ⊤, so its step case is itself.
  G ef = ex({hn("i")}, {act(bv(0), "A", {})}, F());
  // Negating ⊥ gives ⊤, the universal around it collapses to ⊤, and the conjunction with the
  // formula drops that unit.
  EXPECT_EQ(std::get<1>(ginduct(ef)).second, ef);
}

}  // namespace guarded_ops_test
