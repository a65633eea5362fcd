// Predicate declarations: the built-in Smaller, lookup by tag, expansion with shifted arguments and
// the failure on the first undefined predicate.
#include <gtest/gtest.h>

#include "Diduro/Syntactic/Predicate.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"

namespace predicate_test {

using namespace diduro;
using namespace diduro::testing;

using Q = Quantifier;

Fact<BLTerm> predFact(Multiplicity m, const std::string& name, std::vector<BLTerm> ts) {
  return protoFact(m, name, std::move(ts));
}

BLTerm un(BLTerm a, BLTerm b) {
  return term::fAppAC<BLTerm>(term::Union, {std::move(a), std::move(b)});
}

TEST(Predicate, BuiltinSmaller) {
  ASSERT_EQ(builtinPredicates().size(), 1u);
  const Predicate& s = builtinPredicates()[0];
  EXPECT_EQ(s._pFact.factTag, FactTag(ProtoFact{Linear, "Smaller", 2}));
  EXPECT_EQ(s._pFact.factTerms, (std::vector<LVar>{msgV("x"), msgV("y")}));
  EXPECT_TRUE(s._pFact.factAnnotations.empty());
  EXPECT_EQ(s._pFormula, F::qua(Q::Ex, h("z"), eq(fv("y"), un(fv("x"), bv(0)))));
  EXPECT_EQ(smallerFact(fv("a"), fv("b")), predFact(Linear, "Smaller", {fv("a"), fv("b")}));
}

TEST(Predicate, LookupByTagOnly) {
  auto smaller2 = predFact(Linear, "Smaller", {fv("a"), fv("b")});
  EXPECT_EQ(lookupPredicate(smaller2, {}), builtinPredicates()[0]);
  EXPECT_FALSE(lookupPredicate(predFact(Persistent, "Smaller", {fv("a"), fv("b")}), {}));
  EXPECT_FALSE(lookupPredicate(predFact(Linear, "Smaller", {fv("a")}), {}));
  Predicate mine{protoFact(Linear, "Smaller", std::vector{msgV("p"), msgV("q")}),
                 eq(fv("p"), fv("q"))};
  Predicate other{protoFact(Linear, "Smaller", std::vector{msgV("u"), msgV("v")}), T()};
  EXPECT_EQ(lookupPredicate(smaller2, {mine, other}), mine);
  EXPECT_EQ(lookupPredicate(smaller2, {other, mine}), other);
}

TEST(Predicate, ExpansionBindsArgumentsAndShiftsIndices) {
  Predicate eqP{protoFact(Linear, "Eq", std::vector{msgV("p"), msgV("q")}), eq(fv("p"), fv("q"))};
  // Atoms at two depths of the definition: each depth shifts the arguments by its own amount.
  Predicate twoP{protoFact(Linear, "Two", std::vector{msgV("p"), msgV("q")}),
                 fAnd(eq(fv("p"), fv("q")),
                      F::qua(Q::Ex, h("z"), fAnd(eq(fv("p"), bv(0)), eq(fv("q"), fv("p")))))};
  Predicate noneP{protoFact(Linear, "None", std::vector<LVar>{}),
                  F::qua(Q::Ex, h("z"), eq(bv(0), fv("w")))};
  struct Case {
    SF in;
    F want;
  } cases[] = {
      // Smaller(a, b) is ∃ z. b = a ∪ z.
      {predAtom("Smaller", {fv("a"), fv("b")}),
       F::qua(Q::Ex, h("z"), eq(fv("b"), un(fv("a"), bv(0))))},
      // ∀ t. Smaller(t, c): inside the inserted ∃ z the argument t becomes Bound 1.
      {SF::qua(Q::All, h("t"), predAtom("Smaller", {bv(0), fv("c")})),
       F::qua(Q::All, h("t"), F::qua(Q::Ex, h("z"), eq(fv("c"), un(bv(1), bv(0)))))},
      // A definition without quantifiers inserts its atoms with the arguments unshifted.
      {SF::qua(Q::All, h("t"), predAtom("Eq", {bv(0), fv("c")})),
       F::qua(Q::All, h("t"), eq(bv(0), fv("c")))},
      // ∀ s t. Two(t, s): the atoms under the definition's ∃ see t as Bound 1, s as Bound 2.
      {SF::qua(Q::All, h("s"), SF::qua(Q::All, h("t"), predAtom("Two", {bv(0), bv(1)}))),
       F::qua(Q::All, h("s"),
              F::qua(Q::All, h("t"),
                     fAnd(eq(bv(0), bv(1)),
                          F::qua(Q::Ex, h("z"), fAnd(eq(bv(1), bv(0)), eq(bv(2), bv(1)))))))},
      // The same definition twice at different depths of one formula.
      {SF::conn(Connective::Or, predAtom("Two", {fv("a"), fv("b")}),
                SF::qua(Q::All, h("t"), predAtom("Two", {bv(0), fv("a")}))),
       fOr(fAnd(eq(fv("a"), fv("b")),
                F::qua(Q::Ex, h("z"), fAnd(eq(fv("a"), bv(0)), eq(fv("b"), fv("a"))))),
           F::qua(Q::All, h("t"),
                  fAnd(eq(bv(0), fv("a")),
                       F::qua(Q::Ex, h("z"), fAnd(eq(bv(1), bv(0)), eq(fv("a"), bv(1)))))))},
      // A predicate without parameters is its definition, free variables and all, at any depth.
      {SF::qua(Q::All, h("t"), fAnd(predAtom("None", {}), eq<SF>(bv(0), fv("w")))),
       F::qua(Q::All, h("t"), fAnd(F::qua(Q::Ex, h("z"), eq(bv(0), fv("w"))), eq(bv(0), fv("w"))))},
      // Atoms that apply no predicate stay, node for node.
      {SF::conn(Connective::Imp, eq<SF>(fv("x"), fv("y")), SF::neg(SF::tf(false))),
       fImp(eq(fv("x"), fv("y")), F::neg(Fl()))},
  };
  for (const auto& c : cases) {
    auto r = expandFormula({eqP, twoP, noneP}, c.in);
    ASSERT_EQ(r.index(), 1u);
    EXPECT_EQ(std::get<1>(r), c.want);
  }
}

TEST(Predicate, ExpansionFailsWithTheFirstUndefinedPredicate) {
  SF f = SF::conn(Connective::And, predAtom("Smaller", {fv("a"), fv("b")}),
                  SF::conn(Connective::Or, predAtom("Undef1", {fv("a")}), predAtom("Undef2", {})));
  auto r = expandFormula({}, f);
  ASSERT_EQ(r.index(), 0u);
  EXPECT_EQ(std::get<0>(r), FactTag(ProtoFact{Linear, "Undef1", 1}));
}

TEST(Predicate, StandardOperations) {
  Predicate p{protoFact(Linear, "P", std::vector{msgV("p")}), eq(fv("p"), fv("p"))};
  Predicate ann = p;
  ann._pFact.factAnnotations = {SolveFirst};
  EXPECT_EQ(p, ann);
  EXPECT_EQ(utils::fromBytes<Predicate>(utils::toBytes(p)), p);
  EXPECT_EQ(utils::toBytes(p).size(),
            utils::toBytes(p._pFact).size() + utils::toBytes(p._pFormula).size());
  EXPECT_EQ(utils::show(p), "Predicate {_pFact = " + utils::show(p._pFact) +
                                ", _pFormula = " + utils::show(p._pFormula) + "}");
  EXPECT_EQ(pFormula.set(p, T())._pFormula, T());
}

}  // namespace predicate_test
