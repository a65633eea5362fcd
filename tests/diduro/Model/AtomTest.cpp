// Atoms: substitution, conversion to the empty sugar, free variables, order, debug texts and bytes.
#include <gtest/gtest.h>

#include "Diduro/Model/Atom.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"
#include "utils/Binary.hpp"

namespace atom_test {

using namespace diduro;
using namespace diduro::testing;

using A = ProtoAtom<Unit2, BLTerm>;
using SA = ProtoAtom<SyntacticSugar, BLTerm>;

TEST(Atom, SubstitutionKeepsTagAndAnnotations) {
  // Only x and #i are mapped. The y in the fact below has no entry and must come through
  // unchanged.
  term::LNSubst s = term::substFromList<term::Name, LVar>(
      {{msgV("x"), term::varTerm(msgV("k"))}, {nodeV("i"), term::varTerm(nodeV("j"))}});
  Fact<BLTerm> fa =
      protoFactAnn(Persistent, "St", FactAnnotations{NoSources}, std::vector{fv("x"), fv("y")});
  A act = Action<BLTerm>{fv(nodeV("i")), fa};
  A got = term::apply(s, act);
  const auto& g = std::get<Action<BLTerm>>(got);
  EXPECT_EQ(g.time, fv(nodeV("j")));
  EXPECT_EQ(g.fact.factTag, fa.factTag);
  EXPECT_EQ(g.fact.factAnnotations, FactAnnotations{NoSources});
  EXPECT_EQ(g.fact.factTerms, (std::vector{fv("k"), fv("y")}));
  // The placeholder stays; a predicate's arguments are substituted, the predicate kept.
  EXPECT_EQ(term::apply(s, placeholderAtom<BLTerm>()), placeholderAtom<BLTerm>());
  SA p = Syntactic<SyntacticSugar, BLTerm>{Pred(fact("P", {fv("x")}))};
  EXPECT_EQ(term::apply(s, p), SA(Syntactic<SyntacticSugar, BLTerm>{Pred(fact("P", {fv("k")}))}));
}

TEST(Atom, ToAtomAndConstructorTests) {
  SA p = Syntactic<SyntacticSugar, BLTerm>{Pred(fact("P", {fv("x")}))};
  // The conversion discards the predicate altogether: whatever the sugar held, the result is the
  // same placeholder. Other constructors, such as the order atom below, keep their terms.
  EXPECT_EQ(toAtom(p), placeholderAtom<BLTerm>());
  SA l = Less<BLTerm>{fv("i"), fv("j")};
  EXPECT_EQ(toAtom(l), A(Less<BLTerm>{fv("i"), fv("j")}));
  EXPECT_TRUE(isSyntacticSugar(p));
  EXPECT_TRUE(isLessAtom(l));
  EXPECT_FALSE(isEqAtom(l));
}

TEST(Atom, FreeVariablesOfAtoms) {
  A act = Action<BLTerm>{fv(nodeV("i")), fact("F", {fv("x"), bv(0), fv("y")})};
  std::vector<LVar> seen;
  auto collect = [&](const LVar& v) { seen.push_back(v); };
  term::foldFrees(collect, act);
  // The time point is visited before the arguments of the fact, and the bound index between x and
  // y is skipped.
  EXPECT_EQ(seen, (std::vector<LVar>{nodeV("i"), msgV("x"), msgV("y")}));
  seen.clear();
  term::foldFrees(collect, placeholderAtom<BLTerm>());
  EXPECT_TRUE(seen.empty());
  int occ = 0;
  // The traversal with occurrences reports nothing for an atom, although this one has three free
  // variables. Code that needs the variables of an atom must use foldFrees.
  term::foldFreesOcc([&](const term::Occurrence&, const LVar&) { ++occ; }, term::Occurrence{}, act);
  EXPECT_EQ(occ, 0);
  int calls = 0;
  // Counts its calls so that the test can tell "not called" apart from "called without effect" on
  // the placeholder.
  auto ren = [&](const LVar& v) {
    ++calls;
    return LVar(v.name, v.sort, 5);
  };
  EXPECT_EQ(term::mapFrees(ren, placeholderAtom<BLTerm>()), placeholderAtom<BLTerm>());
  EXPECT_EQ(calls, 0);
  A e = EqE<BLTerm>{fv("x"), bv(1)};
  EXPECT_EQ(term::mapFrees(ren, e), A(EqE<BLTerm>{fv("x", 5), bv(1)}));
  // Four terms are the time point plus three arguments. Bound indices count here, unlike in the
  // traversal of free variables.
  EXPECT_EQ(atomTerms(act).size(), 4u);
  EXPECT_EQ(atomTerms(placeholderAtom<BLTerm>()).size(), 0u);
  EXPECT_EQ(maximumAtomTerm(e), std::max(fv("x"), bv(1)));
  // A maximum needs at least one term, and the placeholder has none, so the call raises a fatal
  // error.
  EXPECT_THROW(maximumAtomTerm(placeholderAtom<BLTerm>()), utils::FatalError);
  // The fold has no starting value, so a predicate without arguments leaves it nothing to begin
  // with and must raise an error as well.
  SA noArgs = Syntactic<SyntacticSugar, BLTerm>{Pred(fact("P", {}))};
  EXPECT_THROW(foldl1AtomTerms([](BLTerm a, const BLTerm&) { return a; }, noArgs),
               utils::FatalError);
}

TEST(Atom, OrderIgnoresAnnotationsAndFollowsConstructors) {
  Fact<BLTerm> f1 = fact("F", {fv("x")});
  Fact<BLTerm> f2 = f1;
  f2.factAnnotations = {SolveLast};
  A a1 = Action<BLTerm>{fv("i"), f1}, a2 = Action<BLTerm>{fv("i"), f2};
  EXPECT_EQ(a1, a2);
  // Checks both directions, since equality could ignore annotations while the order still looked
  // at them, and ordered containers would then treat equal atoms as different.
  EXPECT_FALSE(a1 < a2 || a2 < a1);
  A e = EqE<BLTerm>{pub("a"), pub("a")};
  // The action gets the larger-looking terms and the equation the smaller ones, so z < e can hold
  // only if the constructor is compared before the contents.
  A z = Action<BLTerm>{fn("zz", {fv("z")}), fact("Zz", {fn("zz", {fv("z")})})};
  EXPECT_LT(z, e);
  SA last = Last<BLTerm>{fn("h", {fv("q")})};
  SA syn = Syntactic<SyntacticSugar, BLTerm>{Pred(fact("A", {}))};
  EXPECT_LT(last, syn);
}

TEST(Atom, DebugTextsAndEncodings) {
  A last = Last<BLTerm>{fv(nodeV("i"))};
  auto bytes = utils::toBytes(last);
  ASSERT_FALSE(bytes.empty());
  // The leading byte numbers the constructors from 0, so it is one less than the index in the
  // generic description: the order atom has index 4 there and byte 3 here. The term follows
  // without any separator.
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end()),
            utils::toBytes(fv(nodeV("i"))));
  EXPECT_EQ(utils::toBytes(Unit2<BLTerm>{}).size(), 0u);
  // The payload of the placeholder takes no bytes, which leaves the constructor byte 5 alone.
  EXPECT_EQ(hex(utils::toBytes(placeholderAtom<BLTerm>())), "05");
  EXPECT_EQ(utils::fromBytes<A>(utils::toBytes(placeholderAtom<BLTerm>())),
            placeholderAtom<BLTerm>());
  // 5 is the last constructor, so 6 is the first byte the decoder must refuse.
  std::vector<std::uint8_t> bad{6};
  EXPECT_THROW(utils::fromBytes<A>(bad), utils::DecodeError);
  SA p = Syntactic<SyntacticSugar, BLTerm>{Pred(fact("P", {fv("x")}))};
  EXPECT_EQ(utils::fromBytes<SA>(utils::toBytes(p)), p);
  // With a single constructor there is nothing to distinguish, so the sugar adds no byte of its
  // own to the fact.
  EXPECT_EQ(utils::toBytes(SyntacticSugar<BLTerm>{fact("P", {fv("x")})}),
            utils::toBytes(fact("P", {fv("x")})));
  EXPECT_EQ(utils::show(placeholderAtom<BLTerm>()), "Syntactic Unit2");
  EXPECT_EQ(utils::show(A(Less<BLTerm>{bv(0), bv(1)})),
            "Less " + utils::show(bv(0)) + " " + utils::show(bv(1)));
  std::string out;
  utils::showsPrec(out, 11, A(Last<BLTerm>{bv(0)}));
  EXPECT_EQ(out, "(Last " + utils::show(bv(0)) + ")");
  EXPECT_EQ(utils::show(SyntacticSugar<BLTerm>{fact("P", {})}),
            "Pred (" + utils::show(fact("P", {})) + ")");
}

}  // namespace atom_test
