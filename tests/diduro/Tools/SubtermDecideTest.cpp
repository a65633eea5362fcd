// Sums, deciding, splitting and simplifying subterm constraints, and the natural-number
// constraint solver.
#include <gtest/gtest.h>

#include "Diduro/Guarded/GuardedOps.hpp"
#include "tests/diduro/Tools/SubtermTestUtil.hpp"
#include "utils/Fatal.hpp"
#include "utils/Fresh.hpp"

namespace subterm_decide_test {

using namespace diduro;
using namespace diduro::stest;

using Terms = std::vector<LNTerm>;

// The lists act as multisets: each summand cancels one equal partner on the other side, so {a, a,
// b} against {a, c} leaves {a, b} and {c}.
TEST(SubtermSums, DropCommonSummands) {
  const LNTerm a = msg("a", 1), b = msg("b", 2), c = msg("c", 3);
  // The variables' order is asserted first because the expected lists below are written in it.
  ASSERT_LT(a, b);
  ASSERT_LT(b, c);
  // With one side empty there is nothing to cancel, and the other side comes back in the order
  // given, here c before a.
  EXPECT_EQ(dropCommonSummands({}, {c, a}), (std::pair<Terms, Terms>{{}, {c, a}}));
  EXPECT_EQ(dropCommonSummands({a, b}, {}), (std::pair<Terms, Terms>{{a, b}, {}}));
  EXPECT_EQ(dropCommonSummands({a, a, b}, {a, c}), (std::pair<Terms, Terms>{{a, b}, {c}}));
  EXPECT_EQ(dropCommonSummands({a, b}, {a, b}), (std::pair<Terms, Terms>{{}, {}}));
  EXPECT_EQ(dropCommonSummands({a, a, a}, {a}), (std::pair<Terms, Terms>{{a, a}, {}}));
}

TEST(SubtermSums, CompareACSums) {
  const LNTerm x = nat("x"), y = nat("y");
  struct Case {
    const char* name;
    LNTerm s, t;
    SumComparison want;
  };
  // Common summands are cancelled first. Nothing left on the right means false, nothing left on
  // the left alone means true, and otherwise the reduced pair is returned: x+1 < y+1+1 becomes x <
  // y+1.
  const std::vector<Case> cases{
      {"x < x+1", x, natPlusOne(x), true},
      {"x+1 < x+1", natPlusOne(x), natPlusOne(x), false},
      {"1+1 < 1", plus({one(), one()}), one(), false},
      {"x+1 < y+1+1", plus({x, one()}), plus({y, one(), one()}), SubtermPair{x, plus({y, one()})}},
  };
  for (const auto& c : cases) EXPECT_EQ(compareACSums(term::NatPlus, c.s, c.t), c.want) << c.name;
  // Equal sums cancel completely, and since the relation is strict the answer is false for xor as
  // well.
  const LNTerm m = xorT({msg("a"), msg("b")});
  EXPECT_EQ(compareACSums(term::Xor, m, m), SumComparison(false));
}

TEST(SubtermSums, SmallNaturalNumberOperations) {
  // natConstants(n) is the number n + 1 written as a sum of ones, because the smallest natural
  // number here is one: natConstants(2) is 1+1+1.
  EXPECT_EQ(natConstants(0), one());
  EXPECT_EQ(natConstants(2), natPlusOne(natPlusOne(one())));
  EXPECT_EQ(natConstants(2), plus({one(), one(), one()}));
  EXPECT_TRUE(isNatOne(one()));
  EXPECT_FALSE(isNatOne(nat("n")));
  EXPECT_FALSE(isNatOne(natConstants(1)));
  const LNTerm x = msg("x");
  EXPECT_EQ(negateFlag(std::pair<bool, LNTerm>{true, x}), (std::pair<bool, LNTerm>{false, x}));
  EXPECT_EQ(negateFlag(std::pair<bool, LNTerm>{false, x}), (std::pair<bool, LNTerm>{true, x}));
}

TEST(SubtermDecide, WithoutStore) {
  const LNTerm x = nat("x"), y = nat("y"), m = msg("m"), k = msg("k");
  const term::NoEq h = sym("h", 1);
  const term::FunSig red{term::FunSym(h), term::FunSym(term::AC{term::Mult})};
  // An empty optional is the third answer: the constraint is neither proven nor refuted.
  const std::optional<bool> undecided;
  struct Case {
    const char* name;
    LNTerm s, t;
    std::optional<bool> want;
    // Rows that set this treat h and multiplication as reducible. An argument under such a symbol
    // may vanish by an equation, so finding s there proves nothing.
    bool withReducible = false;
  };
  // The first two rows differ by the least value of a variable. 1+1 < x+y+1 reduces to 1 < x+y,
  // which holds as x and y are at least one; 1+1 < x+1 reduces to 1 < x, which fails for x = 1.
  const std::vector<Case> cases{
      {"ones against longer sum", plus({one(), one()}), plus({x, y, one()}), true},
      {"ones against x+1", plus({one(), one()}), plus({x, one()}), undecided},
      {"x < x+1", x, natPlusOne(x), true},
      {"x+1 < 1+x", natPlusOne(x), natPlusOne(x), false},
      {"x+y < x", plus({x, y}), x, false},
      {"message variable against sum", m, natPlusOne(x), undecided},
      {"fresh variable against nat variable", fr("f"), x, false},
      {"against a public name", m, pubN("a"), false},
      {"against a fresh variable", m, fr("f"), false},
      {"against a public variable", fn("f", {m}), pubV("p"), false},
      {"against a message variable", fn("f", {m}), k, undecided},
      {"t in s", fn("f", {k}), k, false},
      {"s in t", k, fn("f", {fn("g", {k})}), true},
      {"s below reducible", k, term::fAppNoEq(h, {k}), undecided, true},
      {"s not below reducible", k, term::fAppNoEq(h, {k}), true},
      {"reducible AC", k, term::fAppAC(term::Mult, {m, fr("f")}), undecided, true},
      {"reducible AC sharing s", k, term::fAppAC(term::Mult, {k, fr("f")}), true},
      {"xor sharing all of s", xorT({m, k}), xorT({m, k, fr("f")}), true},
      {"xor undecided", fr("g"), xorT({m, k}), undecided},
      {"free application", m, fn("f", {k}), undecided},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isTrueFalse(c.withReducible ? red : term::FunSig{}, nullptr, {c.s, c.t}), c.want)
        << c.name;
}

TEST(SubtermDecide, WithStore) {
  const LNTerm a = msg("a"), b = msg("b"), t = fn("f", {msg("c")});
  const SubtermPair p{a, t};
  const std::optional<bool> undecided;
  // The store helper takes negatives, positives and solved constraints in this order. A solved
  // constraint counts as true and a stored negative as false.
  EXPECT_EQ(isTrueFalse({}, store({}, {}, {p}), p), true);
  EXPECT_EQ(isTrueFalse({}, store({p}, {}), p), false);
  // Stored both as negative and as positive, the constraint gets no answer rather than one side
  // winning.
  EXPECT_EQ(isTrueFalse({}, store({p}, {p}), p), undecided);
  EXPECT_EQ(isTrueFalse({}, std::optional<SubtermStore>(), p), undecided);
  // The stored positives with the asked constraint form a cycle.
  EXPECT_EQ(isTrueFalse({}, store({}, {{b, a}}), {a, b}), false);
  // x ⊏ y + 1 stored, y + 1 + 1 ⊏ x asked: contradictory numbers.
  const LNTerm x = nat("x"), y = nat("y");
  EXPECT_EQ(isTrueFalse({}, store({}, {{x, natPlusOne(y)}}), {plus({y, one(), one()}), x}), false);
  // x ⊏ y+1 means x is at most y, so y ⊏ x is impossible. The next line asks only that y be at
  // most x, which x = y satisfies, so it stays open.
  EXPECT_EQ(isTrueFalse({}, store({}, {{x, natPlusOne(y)}}), {y, x}), false);
  EXPECT_EQ(isTrueFalse({}, store({}, {{x, natPlusOne(y)}}), {y, natPlusOne(x)}), undecided);
}

// A split turns s ⊏ t into a list of alternatives. The empty list means the constraint cannot
// hold, TrueD that it holds outright, and a constraint against a variable comes back as itself.
TEST(SubtermSplit, OneStepAndFull) {
  utils::FreshState supply(5);
  const LNTerm s = msg("s"), a = msg("a", 1), b = msg("b", 2), x = msg("x");
  const term::NoEq h = sym("h", 1);
  const term::FunSig red{term::FunSym(h)};
  using Cases = std::vector<SubtermSplit>;
  // These outcomes do not depend on whether the split goes one step or all the way down.
  for (bool oneStep : {true, false}) {
    EXPECT_EQ(splitSubterm(supply, {}, oneStep, {fn("f", {s}), s}), Cases{});
    EXPECT_EQ(splitSubterm(supply, {}, oneStep, {s, fn("f", {s})}), Cases{TrueD{}});
    EXPECT_EQ(splitSubterm(supply, {}, oneStep, {s, x}), (Cases{SubtermD{{s, x}}}));
  }
  // Each argument gives two cases, s below it or s equal to it. They come back in sorted order, a
  // before b, although f was applied to (b, a).
  EXPECT_EQ(splitSubterm(supply, {}, true, {s, fn("f", {b, a})}),
            (Cases{SubtermD{{s, a}}, SubtermD{{s, b}}, EqualD{{s, a}}, EqualD{{s, b}}}));
  // A repeated argument does not repeat its cases.
  EXPECT_EQ(splitSubterm(supply, {}, true, {s, fn("f", {a, a})}),
            (Cases{SubtermD{{s, a}}, EqualD{{s, a}}}));
  // Below a reducible symbol the arguments may disappear by an equation, so the constraint is kept
  // whole.
  EXPECT_EQ(splitSubterm(supply, red, true, {s, term::fAppNoEq(h, {a})}),
            (Cases{SubtermD{{s, term::fAppNoEq(h, {a})}}}));
  const LNTerm ga = fn("g", {a});
  // The full split also opens s ⊏ g(a), replacing it by s ⊏ a and s = a, while s = g(a) stays as a
  // case of its own.
  EXPECT_EQ(splitSubterm(supply, {}, false, {s, fn("f", {ga})}),
            (Cases{SubtermD{{s, a}}, EqualD{{s, a}}, EqualD{{s, ga}}}));
  // No split so far needed a new variable. Reading next() does not use the index up, as the xor
  // split below still gets 5.
  EXPECT_EQ(supply.next(), 5);

  const LNTerm nx = nat("x"), ny = nat("y");
  // One common 1 is cancelled on both sides, and the rest is left as a single constraint on
  // natural numbers.
  EXPECT_EQ(splitSubterm(supply, {}, true, {plus({nx, one()}), plus({ny, one(), one()})}),
            (Cases{NatSubtermD{{nx, natPlusOne(ny)}}}));

  // AC: one case per flattened argument and one with a new variable of t's sort.
  const LNTerm c = msg("c", 3), t = xorT({a, b, c});
  const auto cs = splitSubterm(supply, {}, true, {s, t});
  // The new variable stands for the remaining summands: s together with newVar makes up t, which
  // covers s being one part of the sum or several.
  const LVar v("newVar", term::LSortMsg, 5);
  EXPECT_EQ(cs, (Cases{SubtermD{{s, a}}, SubtermD{{s, b}}, SubtermD{{s, c}},
                       ACNewVarD{{xorT({s, term::varTerm(v)}), t}, v}}));
  const auto again = splitSubterm(supply, {}, true, {s, t});
  EXPECT_EQ(std::get<ACNewVarD>(again.back()).var.idx, 6);
}

TEST(SubtermNat, SolveTable) {
  const LNTerm x = nat("x"), y = nat("y"), z = nat("z");
  using Eqs = std::vector<term::Equal<LNTerm>>;
  using R = std::optional<Eqs>;
  struct Case {
    const char* name;
    std::vector<SubtermPair> pairs;
    R want;
  };
  // Natural numbers start at one, so x < 1 has no solution and x < 1+1 forces x = 1. In x+x < 4
  // the bound is natConstants(3), and 2x < 4 again leaves only x = 1.
  const std::vector<Case> cases{
      {"nothing", {}, Eqs{}},
      {"not natural", {{msg("m"), fn("f", {msg("m")})}}, Eqs{}},
      {"x+1 < x", {{natPlusOne(x), x}}, std::nullopt},
      {"x < 1", {{x, one()}}, std::nullopt},
      {"x < 1+1", {{x, plus({one(), one()})}}, Eqs{{x, one()}}},
      {"x+x < 4", {{plus({x, x}), natConstants(3)}}, Eqs{{x, one()}}},
      {"x < y", {{x, y}}, Eqs{}},
      {"x+y < z ignored", {{plus({x, y}), z}}, Eqs{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(solveNatSubterms(c.pairs), c.want) << c.name;
    EXPECT_EQ(natSubtermsConsistent(c.pairs), c.want.has_value()) << c.name;
  }
  // x < y and y < x + 2: y = x + 1.
  const auto r = solveNatSubterms({{x, y}, {y, plus({x, one(), one()})}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  const auto& e = r->front();
  // x < y puts y at x+1 or more, and y < x+2 puts it at x+1 or less. The equation is also expected
  // with y on the left.
  const bool yIsX1 = (e.eqLHS == y && e.eqRHS == natPlusOne(x));
  EXPECT_TRUE(yIsX1) << utils::show(e.eqLHS) << " = " << utils::show(e.eqRHS);
}

TEST(SubtermNat, NegativeCyclesStayContradictory) {
  // Bounds that chase each other downwards around a long cycle: the all-pairs pass would keep
  // compounding them; the answer is "no solution" all the same.
  std::vector<SubtermPair> pairs;
  std::vector<LNTerm> vs;
  for (int i = 0; i < 40; ++i) vs.push_back(nat("v", i));
  // Each step demands v(i) + 1001 < v(i+1), and index 39 wraps round to 0, so going once round the
  // 40 variables would put v(0) far above itself.
  for (int i = 0; i < 40; ++i)
    pairs.push_back({plus({vs[i], natConstants(1000)}), vs[(i + 1) % 40]});
  EXPECT_FALSE(solveNatSubterms(pairs));
}

// ---- simplification --------------------------------------------------------------------------

LNGuarded notEqG(const LNTerm& a, const LNTerm& b) {
  std::vector<BLAtom> gs;
  gs.push_back(EqE<term::BLTerm>{lTermToBTerm<term::Name>(a), lTermToBTerm<term::Name>(b)});
  // An inequality is written as a guarded formula without bound variables: if a = b, then false.
  return LNGuarded::gGuarded(Quantifier::All, {}, std::move(gs), gfalse());
}
LNGuarded eqG(const LNTerm& a, const LNTerm& b) {
  return LNGuarded::gAto(
      EqE<term::BLTerm>{lTermToBTerm<term::Name>(a), lTermToBTerm<term::Name>(b)});
}

TEST(SubtermSimp, EmptyAndOld) {
  utils::FreshState supply;
  auto r = simpSubtermStore(supply, {}, emptySubtermStore());
  EXPECT_EQ(r.store, emptySubtermStore());
  EXPECT_TRUE(r.formulas.empty());
  EXPECT_TRUE(r.goals.empty());
  const LNTerm s = msg("s"), a = msg("a");
  const SubtermPair n{s, fn("f", {a})};
  // Already processed negatives are not split again.
  r = simpSubtermStore(supply, {}, store({n}, {}, {}, false, {n}));
  EXPECT_EQ(r.store, store({n}, {}, {}, false, {n}));
  EXPECT_TRUE(r.formulas.empty());
  // The flag is only ever set.
  r = simpSubtermStore(supply, {}, store({n}, {}, {}, true, {n}));
  EXPECT_TRUE(r.store._isContradictory);
}

TEST(SubtermSimp, Negatives) {
  utils::FreshState supply;
  const LNTerm s = msg("s"), a = msg("a", 1);
  // not s ⊏ f(a): s ⊏ a fails too and s differs from a.
  const SubtermPair n{s, fn("f", {a})};
  auto r = simpSubtermStore(supply, {}, store({n}, {}));
  // The split of s ⊏ f(a) is s ⊏ a or s = a, and both must fail. The first becomes a new negative,
  // the second a formula, and n itself stays stored and is marked as processed.
  EXPECT_EQ(r.store, store({n, {s, a}}, {}, {}, false, {n}));
  EXPECT_EQ(r.formulas, std::vector<LNGuarded>{notEqG(s, a)});
  // The next pass splits only the new negative.
  auto r2 = simpSubtermStore(supply, {}, r.store);
  // s ⊏ a is against a variable and splits into itself, so this pass only marks it as processed.
  EXPECT_EQ(r2.store, store({n, {s, a}}, {}, {}, false, {n, {s, a}}));
  EXPECT_TRUE(r2.formulas.empty());

  // A negative whose split holds makes the store contradictory.
  const SubtermPair holds{s, fn("f", {s})};
  EXPECT_TRUE(simpSubtermStore(supply, {}, store({holds}, {})).store._isContradictory);
  // A negative that cannot hold anyway is dropped, and remembered as processed.
  const SubtermPair never{fn("f", {s}), s};
  r = simpSubtermStore(supply, {}, store({never}, {}));
  EXPECT_EQ(r.store, store({}, {}, {}, false, {never}));

  // not x ⊏ y on natural numbers: y ⊏ x + 1 becomes a positive.
  const LNTerm x = nat("x"), y = nat("y");
  r = simpSubtermStore(supply, {}, store({{x, y}}, {}));
  EXPECT_EQ(r.store._negSubterms, (SubtermSet{{x, y}}));
  // If x is not below y, then y is at most x, which as a strict constraint reads y ⊏ x+1. The
  // negative is kept beside it.
  EXPECT_EQ(r.store._posSubterms, (SubtermSet{{y, natPlusOne(x)}}));
  EXPECT_FALSE(r.store._isContradictory);
  EXPECT_EQ(r.goals, (std::vector<Goal>{SubtermG{{y, natPlusOne(x)}}}));
}

TEST(SubtermSimp, Positives) {
  utils::FreshState supply;
  const LNTerm s = msg("s"), a = msg("a", 1), b = msg("b", 2), m = msg("m");
  // Decided true: gone, no goal. Decided false: contradictory, with its goal.
  const SubtermPair yes{s, fn("f", {s})}, no{fn("f", {s}), s};
  auto r = simpSubtermStore(supply, {}, store({}, {yes}));
  EXPECT_EQ(r.store, emptySubtermStore());
  EXPECT_TRUE(r.goals.empty());
  r = simpSubtermStore(supply, {}, store({}, {no}));
  EXPECT_TRUE(r.store._isContradictory);
  EXPECT_EQ(r.goals, std::vector<Goal>{SubtermG{no}});
  // Against a variable: stays, no goal.
  r = simpSubtermStore(supply, {}, store({}, {{s, m}}));
  EXPECT_EQ(r.store._posSubterms, (SubtermSet{{s, m}}));
  EXPECT_TRUE(r.goals.empty());
  // Solved constraints leave the positives.
  r = simpSubtermStore(supply, {}, store({}, {{s, m}}, {{s, m}}));
  EXPECT_TRUE(r.store._posSubterms.empty());
  // s ⊏ f(a) with s ⊏ a known false: s = a; plus the goal.
  const SubtermPair p{s, fn("f", {a})};
  // The split leaves s ⊏ a or s = a, and the stored negative rules out the first, so the equation
  // is forced.
  r = simpSubtermStore(supply, {}, store({{s, a}}, {p}, {}, false, {{s, a}}));
  EXPECT_EQ(r.goals, std::vector<Goal>{SubtermG{p}});
  EXPECT_EQ(r.formulas, std::vector<LNGuarded>{eqG(s, a)});
  // A cycle of undecided constraints.
  r = simpSubtermStore(supply, {}, store({}, {{a, b}, {b, a}}));
  EXPECT_TRUE(r.store._isContradictory);
}

// If s2 is below t but s1 is not, then s1 can be neither below s2 nor equal to it, or it would lie
// below t as well. The positive counts the same whether it is open or solved.
TEST(SubtermSimp, NegativeMeetsPositive) {
  utils::FreshState supply;
  const LNTerm s1 = msg("s", 1), s2 = msg("s", 2), t = msg("t");
  const SubtermPair n{s1, t};
  for (bool solved : {false, true}) {
    const SubtermSet other{{s2, t}};
    auto r = simpSubtermStore(
        supply, {}, solved ? store({n}, {}, other, false, {n}) : store({n}, other, {}, false, {n}));
    EXPECT_EQ(r.store._negSubterms, (SubtermSet{n, {s1, s2}}));
    EXPECT_EQ(r.formulas, std::vector<LNGuarded>{notEqG(s1, s2)});
  }
}

TEST(SubtermSimp, NaturalNumberEquations) {
  utils::FreshState supply;
  const LNTerm x = nat("x");
  auto r = simpSubtermStore(supply, {}, store({}, {{x, plus({one(), one()})}}));
  EXPECT_FALSE(r.store._isContradictory);
  // The equation the number solver forces is handed out as a formula; with the bound lowered to
  // one there is no solution and the flag is set instead.
  EXPECT_EQ(r.formulas, std::vector<LNGuarded>{eqG(x, one())});
  r = simpSubtermStore(supply, {}, store({}, {{x, one()}}));
  EXPECT_TRUE(r.store._isContradictory);
}

TEST(SubtermSimp, ACNegativeGivesClosedInequality) {
  utils::FreshState supply(7);
  const LNTerm s = fr("s"), a = msg("a", 1), b = msg("b", 2), t = xorT({a, b});
  auto r = simpSubtermStore(supply, {}, store({{s, t}}, {}));
  // The negative is split twice; the first split's variable is the one in the formula.
  const LVar v("newVar", term::LSortMsg, 7);
  const std::vector<LNTermAtom> gs{LNTermAtom(EqE<LNTerm>{xorT({s, term::varTerm(v)}), t})};
  // The case with the new variable is denied for every value of it, so v is bound by the
  // quantifier: no choice of v makes s xor v equal to t.
  EXPECT_EQ(r.formulas, std::vector<LNGuarded>{closeGuarded(Quantifier::All, {v}, gs, gfalse())});
  EXPECT_EQ(r.store._negSubterms, (SubtermSet{{s, a}, {s, b}, {s, t}}));
  // Two splits drew the indices 7 and 8, so 9 is the next free one.
  EXPECT_EQ(supply.next(), 9);
}

}  // namespace subterm_decide_test
