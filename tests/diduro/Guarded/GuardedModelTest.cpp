// The guarded formula model: shape queries, guard tags, guard atoms, order, debug text, encoding,
// and the traversals (atom map with binding depths, free-variable fold, substitution).
#include <gtest/gtest.h>

#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "utils/Binary.hpp"

namespace guarded_model_test {

using namespace diduro;
using namespace diduro::gtest;

// Works only for tags holding a ProtoFact. Another alternative makes std::get throw
// std::bad_variant_access, so the calling test fails.
std::string tagName(const FactTag& t) {
  return std::get<ProtoFact>(t).name;
}

TEST(GuardedModel, GuardFactTagsFollowGuardsThenBodies) {
  // An action that stands as a plain atom is not a guard, so it contributes no tag.
  EXPECT_TRUE(guardFactTags(ato(act(bv(0), "F", {fv("x")}))).empty());
  // The equality guard carries no fact, which leaves one tag for two guards.
  G one = ex({hm("x")}, {act(fv("t"), "F", {bv(0)}), eqA(bv(0), fv("y"))}, T());
  ASSERT_EQ(guardFactTags(one).size(), 1u);
  G b = ex({hm("z")}, {act(fv("u"), "G", {bv(0)})}, T());
  // The expected F, G, F follows from the walk: the first block's guard, then the guard of its
  // body b, then the next conjunct's guard. The repeated F stays, so the result is a list and not
  // a set.
  G f = conj({all({hm("x")}, {act(fv("t"), "F", {bv(0)})}, b),
              ex({hm("y")}, {act(fv("s"), "F", {bv(0)})}, T())});
  std::vector<std::string> names;
  for (const auto& t : guardFactTags(f)) names.push_back(tagName(t));
  EXPECT_EQ(names, (std::vector<std::string>{"F", "G", "F"}));
}

TEST(GuardedModel, ShapeQueriesAndSafety) {
  // A block without hints still counts as universally quantified. ⊤ and ⊥ are the empty
  // conjunction and the empty disjunction, so they answer to the junction queries and not to the
  // quantifier ones.
  G neg = all({}, {*a1().ifGAto()}, F());
  EXPECT_TRUE(isAllGuarded(neg));
  EXPECT_FALSE(isAllGuarded(T()));
  EXPECT_FALSE(isExGuarded(T()));
  EXPECT_TRUE(isConjunction(T()));
  EXPECT_TRUE(isDisjunction(F()));
  EXPECT_FALSE(isConjunction(F()));

  EXPECT_TRUE(isSafetyFormula(T()));
  EXPECT_TRUE(isSafetyFormula(F()));
  EXPECT_FALSE(isSafetyFormula(a1()));  // free variables, no quantifier
  // A safety formula is closed and has no existential at any depth. closedAll meets both
  // conditions, exBody is closed but fails through its body, and universals nested below a
  // disjunction still pass.
  G closedAll = all({hm("x")}, {act(bv(0), "A", {})}, F());
  G exBody = all({hm("x")}, {act(bv(0), "A", {})}, ex({hm("y")}, {act(bv(0), "B", {})}, T()));
  EXPECT_FALSE(isSafetyFormula(exBody));
  EXPECT_TRUE(isSafetyFormula(all({hm("x")}, {act(bv(0), "A", {})}, disj({closedAll, closedAll}))));
}

TEST(GuardedModel, GuardAtoms) {
  using GA = GAtom<BLTerm>;
  std::vector<GA> in{
      GEqE<BLTerm>{fv("a"), fv("b")}, GAction<BLTerm>{fv("t"), factOf<BLTerm>("F", {})},
      GEqE<BLTerm>{fv("c"), fv("d")}, GAction<BLTerm>{fv("u"), factOf<BLTerm>("G", {})}};
  // sortGAtoms moves actions ahead of equalities and keeps the order within each group: positions
  // 0 to 3 come out as 1, 3, 0, 2.
  std::vector<GA> want{in[1], in[3], in[0], in[2]};
  EXPECT_EQ(sortGAtoms(in), want);
  // Given as c = d, a = b, the equalities stay that way round, which a sort by value would not
  // guarantee.
  std::vector<GA> eqs{in[2], in[0]};
  EXPECT_EQ(sortGAtoms(eqs), eqs);
  EXPECT_EQ(atomToGAtom(eqA(fv("a"), fv("b"))), in[0]);
  // The atoms' own order is the opposite of the one sortGAtoms produces, so sorting with operator<
  // cannot replace it.
  EXPECT_LT(in[0], in[1]);  // equalities before actions

  // Only equalities and actions have a guard-atom form. An ordering atom throws, and FAIL()
  // catches a conversion that returns normally.
  try {
    atomToGAtom(lessA(fv("a"), fv("b")));
    FAIL();
  } catch (const utils::FatalError& e) {
    std::string m = e.what();
    EXPECT_EQ(m.rfind("atomsToGAtom: ", 0), 0u);
    EXPECT_TRUE(m.ends_with("bis not a guarded atom.")) << m;  // no blank before "is"
  }
}

TEST(GuardedModel, EqualityAndOrder) {
  EXPECT_EQ(G::gConj({}), T());
  // The helper conj builds the node as given, unlike gconj. A conjunction holding ⊤ is therefore a
  // different value from the empty conjunction.
  EXPECT_NE(conj({T()}), T());
  // Annotations of facts take no part.
  Fact<BLTerm> f1 = factOf<BLTerm>("F", {fv("x")});
  Fact<BLTerm> f2 = f1;
  f2.factAnnotations.insert(SolveFirst);
  EXPECT_EQ(ato(Action<BLTerm>{fv("t"), f1}), ato(Action<BLTerm>{fv("t"), f2}));
  EXPECT_LT(a1(), F());
  // The quantifier is compared before the hints and guards: All sorts before Ex although the
  // existential's lists are empty and would otherwise come first.
  EXPECT_LT(all({hm("z")}, {act(bv(0), "Z", {})}, F()), ex({}, {}, T()));
  // With equal leading operands, the shorter list is the smaller one.
  EXPECT_LT(disj({a1()}), disj({a1(), a1()}));
}

TEST(GuardedModel, DebugText) {
  EXPECT_EQ(utils::show(T()), "GConj (Conj {getConj = []})");
  G f = all({hm("x")}, {eqA(bv(0), pub("c"))}, F());
  std::string s = utils::show(f);
  EXPECT_EQ(s.rfind("GGuarded All [(\"x\",LSortMsg)] [", 0), 0u) << s;
  EXPECT_TRUE(s.ends_with("] (GDisj (Disj {getDisj = []}))")) << s;
}

TEST(GuardedModel, EncodingRoundTripAndBadTag) {
  G f = conj({a1(), disj({a2(), all({hn("i")}, {act(bv(0), "A", {fv("x")}), lastA(bv(0))}, F())}),
              ex({hm("y"), hn("k")}, {act(bv(0), "B", {bv(1)})}, T())});
  for (const G& g : {T(), F(), a1(), f}) {
    auto bytes = utils::toBytes(g);
    EXPECT_EQ(utils::fromBytes<G>(bytes), g);
  }
  // The first byte is the tag of the alternative, 2 for a conjunction. The tags run from 0 to 3,
  // so 4 is the first value that decoding must reject.
  auto bytes = utils::toBytes(T());
  EXPECT_EQ(bytes.size(), 9u);
  EXPECT_EQ(bytes[0], 2);
  bytes[0] = 4;
  EXPECT_THROW(utils::fromBytes<G>(bytes), utils::DecodeError);
}

TEST(GuardedTraversal, BindingDepths) {
  // ∀ x y. A(x) ⇒ ∃ z. B(z) ∧ C, next to a top-level atom.
  G inner = ex({hm("z")}, {act(fv("t"), "B", {bv(0)})}, ato(act(fv("t"), "C", {})));
  G f = conj({a1(), all({hm("x"), hm("y")}, {act(fv("t"), "A", {bv(1)})}, inner)});
  // Each entry pairs an atom with the number of variables bound around it. A block's guards
  // already count its own hints: A lies under x and y, giving 2, while B and C also lie under z,
  // giving 3. Guards are visited before the body.
  std::vector<std::pair<std::string, std::int64_t>> seen;
  mapGuardedAtoms(
      [&](const utils::Integer& d, const A& a) {
        std::string n = std::holds_alternative<Action<BLTerm>>(a)
                            ? tagName(std::get<Action<BLTerm>>(a).fact.factTag)
                            : "eq";
        seen.emplace_back(n, *d.toInt64());
        return a;
      },
      f);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::int64_t>>{
                      {"eq", 0}, {"A", 2}, {"B", 3}, {"C", 3}}));
  int calls = 0;
  auto count = [&](const utils::Integer&, const A& a) {
    ++calls;
    return a;
  };
  EXPECT_EQ(mapGuardedAtoms(count, T()), T());
  EXPECT_EQ(mapGuardedAtoms(count, F()), F());
  EXPECT_EQ(calls, 0);
  // Nothing is normalised.
  G dup = conj({conj({a1()}), conj({a1()})});
  EXPECT_EQ(mapGuardedAtoms(count, dup), dup);
  EXPECT_EQ(term::apply(term::LNSubst{}, dup), dup);
}

TEST(GuardedTraversal, FreeVariableFold) {
  G closed = all({hm("x")}, {act(bv(0), "A", {})}, F());
  EXPECT_TRUE(nullFrees(closed));
  EXPECT_EQ(lengthFrees(closed), 0u);
  EXPECT_TRUE(toList(closed).empty());
  // There is no maximum of an empty set of variables, so a closed formula throws instead of giving
  // a default.
  EXPECT_THROW(maximumFree(closed), utils::FatalError);
  G f = ex({hn("t")}, {act(bv(0), "F", {fv("y")})}, ato(eqA(fv("y"), fv("z"))));
  // Occurrences are listed guards first, then body, with repeats: y from the guard, then y and z
  // from the equality. Bound indices are skipped, and lengthFrees counts the same three.
  EXPECT_EQ(toList(f), (std::vector<LVar>{msgV("y"), msgV("y"), msgV("z")}));
  EXPECT_EQ(lengthFrees(f), 3u);
  EXPECT_TRUE(elemFree(msgV("z"), f));
  EXPECT_EQ(maximumFree(f), msgV("z"));
  std::vector<LVar> seen;
  term::foldFrees([&](const LVar& v) { seen.push_back(v); }, f);
  EXPECT_EQ(seen, toList(f));
  // Occurrence tracking reports nothing for guarded formulas, even though f has free variables.
  EXPECT_TRUE(term::varOccurences(f).empty());
  G renamed = term::mapFrees([](const LVar& v) { return LVar(v.name + "'", v.sort, v.idx); }, f);
  EXPECT_EQ(toList(renamed), (std::vector<LVar>{msgV("y'"), msgV("y'"), msgV("z'")}));
}

// Renaming and substitution trust the flag each node keeps of whether a free variable occurs below
// it: a flag that missed a free variable would leave it unrenamed in a system.
TEST(GuardedTraversal, FreeFlagAndClosedPartsKeptByRenaming) {
  const G closed = all({hm("x")}, {act(bv(0), "A", {})}, F());
  const struct {
    G g;
    bool frees;
  } cases[] = {
      {closed, false},
      {T(), false},
      {conj({closed, ato(eqA(bv(0), pub("a")))}), false},
      {ato(eqA(fn("p", {bv(0), fn("q", {fv("y")})}), pub("a"))), true},
      // Free in a guard only, and deep in a body only.
      {all({hm("x")}, {act(fv(nodeV("t")), "A", {bv(0)})}, F()), true},
      {ex({hm("x")}, {act(bv(0), "A", {})}, disj({F(), conj({closed, ato(lastA(fv("z")))})})),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utils::show(c.g));
    // hasFrees reads the flag and nullFrees must agree with it, both for a variable nested inside
    // function arguments and for one below several closed parts.
    EXPECT_EQ(c.g.hasFrees(), c.frees);
    EXPECT_EQ(nullFrees(c.g), !c.frees);
    // Decoding builds the formula afresh: the flag is the same.
    EXPECT_EQ(utils::fromBytes<G>(utils::toBytes(c.g)).hasFrees(), c.frees);
  }

  int calls = 0;
  auto prime = [&](const LVar& v) {
    ++calls;
    return LVar(v.name + "'", v.sort, v.idx);
  };
  // Comparing identity and not just equality shows that the same node is returned. With calls at
  // 0, the renaming never descended into the closed formula.
  EXPECT_EQ(term::mapFrees(prime, closed).identity(), closed.identity());
  term::LNSubst s;
  s.sMap.emplace(msgV("y"), lfn("h", {lv(msgV("w"))}));
  EXPECT_EQ(term::apply(s, closed).identity(), closed.identity());
  EXPECT_EQ(calls, 0);

  // Only one free variable occurs here, between two closed conjuncts, so the renaming function
  // runs once and the closed parts are shared with the result.
  const G mixed = conj({closed, ato(eqA(fv("y"), bv(0))), closed});
  const G renamed = term::mapFrees(prime, mixed);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(renamed, conj({closed, ato(eqA(fv("y'"), bv(0))), closed}));
  EXPECT_EQ((*renamed.ifGConj())[0].identity(), closed.identity());
  EXPECT_TRUE(renamed.hasFrees());
  // Renaming onto the same names changes nothing and keeps the formula itself.
  const G same = term::mapFrees([](const LVar& v) { return v; }, mixed);
  EXPECT_EQ(same.identity(), mixed.identity());
}

TEST(GuardedTraversal, ApplyReachesFreeVariablesOnly) {
  term::LNSubst s;
  s.sMap.emplace(msgV("x"), lfn("h", {lv(msgV("w"))}));
  // The hint has the same name as the substituted variable, but bound occurrences are indices, so
  // the substitution for x cannot touch them.
  G bound =
      all({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})}, ato(act(fv(nodeV("i")), "B", {bv(0)})));
  EXPECT_EQ(term::apply(s, bound), bound);
  // Index 0 has no binder here. Substitution leaves it alone and replaces only the free x.
  G free = ato(eqA(fv("x"), bv(0)));
  EXPECT_EQ(term::apply(s, free), ato(eqA(fn("h", {fv("w")}), bv(0))));
}

}  // namespace guarded_model_test
