// Instances of universal formulas in a system, in the free theory: which formulas have instances,
// their order, the shape of an instance, equality guards in both directions, and the formula's
// own free variables staying uninstantiated.
#include <gtest/gtest.h>

#include "Diduro/Constraint/ImpliedFormulas.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Doc.hpp"

namespace diduro::systest {
namespace implied_formulas_test {

using G = LNGuarded;

const term::MaudeSig& sig() {
  static const term::MaudeSig s = term::pairMaudeSig();
  return s;
}
G formula(const char* text) {
  return solvertest::parseGuarded(sig(), text);
}
std::vector<std::string> instances(const System& s, const G& f) {
  std::vector<std::string> out;
  for (const auto& g : impliedFormulasWith(nullptr, s, f))
    out.push_back(utils::renderOneLine(prettyGuarded(g)));
  return out;
}
LNTerm pubT(const char* n) {
  return term::pubTerm(n);
}

// An open action goal A('g') at node #g.9, a solved one A('s') at #s.8, and nodes #n.1 with actions
// A('a'), C('a') and #n.2 with A('b'), A('b', 'b'), C('b').
System actions() {
  System s = emptySystem(SourceKind::RawSource, false);
  s = insertGoal(s, ActionG{node("g", 9), fct("A", {pubT("g")})});
  s = markSolved(insertGoal(s, ActionG{node("s", 8), fct("A", {pubT("s")})}),
                 ActionG{node("s", 8), fct("A", {pubT("s")})});
  s = addNode(s, node("n", 1),
              protoInst("R", {}, {}, {fct("A", {pubT("a")}), fct("C", {pubT("a")})}));
  s = addNode(
      s, node("n", 2),
      protoInst("R", {}, {},
                {fct("A", {pubT("b")}), fct("A", {pubT("b"), pubT("b")}), fct("C", {pubT("b")})}));
  return s;
}

TEST(ImpliedFormulas, OnlyUniversalFormulasHaveInstances) {
  const System s = actions();
  const G all = formula("All x #i. A(x) @ #i ==> B(x) @ #i");
  for (const G& f : {formula("Ex x #i. A(x) @ #i & B(x) @ #i"), formula("A('a') @ #n.1"),
                     G::gConj({all, all}), G::gDisj({all, all}), gtrue(), gfalse()})
    EXPECT_TRUE(impliedFormulasWith(nullptr, s, f).empty()) << utils::show(f);
  EXPECT_TRUE(instances(s, formula("All x #i. Z(x) @ #i ==> B(x) @ #i")).empty());
}

TEST(ImpliedFormulas, OneInstancePerMatchInActionOrder) {
  // The open goal comes first although its node is the greatest; the solved goal and the action of
  // another arity do not match.
  EXPECT_EQ(instances(actions(), formula("All x #i. A(x) @ #i ==> B(x) @ #i")),
            (std::vector<std::string>{"B('g') @ #g.9", "B('a') @ #n.1", "B('b') @ #n.2"}));
  // Depth first: every C for the first A, then for the next; the shared x must agree.
  EXPECT_EQ(instances(actions(), formula("All x #i #j. A(x) @ #i & C(x) @ #j ==> #i = #j")),
            (std::vector<std::string>{"#n.1 = #n.1", "#n.2 = #n.2"}));
  // Without a shared variable every combination, equal instances kept.
  EXPECT_EQ(instances(actions(), formula("All x y #i #j. C(x) @ #i & C(y) @ #j ==> D() @ #i")),
            (std::vector<std::string>{"D() @ #n.1", "D() @ #n.1", "D() @ #n.2", "D() @ #n.2"}));
}

TEST(ImpliedFormulas, UnmatchedGuardsStayAsAGuardOfTheInstance) {
  using namespace gtest;
  // ∀ x #i #j. A(x) @ #i ∧ C(x) @ #j ∧ #i < #j ⇒ B(x) @ #j, built by hand: the conversion moves
  // an ordering atom out of the guards itself.
  const std::vector<Hint> hints{
      {"x", term::LSortMsg}, {"i", term::LSortNode}, {"j", term::LSortNode}};
  const std::vector<A> guards{act(bv(1), "A", {bv(2)}), act(bv(0), "C", {bv(2)}),
                              lessA(bv(1), bv(0))};
  const G f = G::gGuarded(Quantifier::All, hints, guards, ato(act(bv(0), "B", {bv(2)})));
  const auto n1 = fv(nodeV("n", 1)), n2 = fv(nodeV("n", 2));
  EXPECT_EQ(impliedFormulasWith(nullptr, actions(), f),
            (std::vector<G>{
                G::gGuarded(Quantifier::All, {}, {lessA(n1, n1)}, ato(act(n1, "B", {pub("a")}))),
                G::gGuarded(Quantifier::All, {}, {lessA(n2, n2)}, ato(act(n2, "B", {pub("b")})))}));
  // A true body: one `gtrue` per combination, with or without the ordering guard.
  const G withLess = G::gGuarded(Quantifier::All, hints, guards, gtrue());
  const G onlyActions =
      G::gGuarded(Quantifier::All, {{"x", term::LSortMsg}, {"i", term::LSortNode}},
                  {act(bv(0), "C", {bv(1)})}, gtrue());
  EXPECT_EQ(instances(actions(), onlyActions), (std::vector<std::string>{"⊤", "⊤"}));
}

TEST(ImpliedFormulas, EqualityGuardsMatchTheirGroundSide) {
  System s = emptySystem(SourceKind::RawSource, false);
  s = addNode(s, node("n", 1),
              protoInst("R", {}, {},
                        {fct("A", {term::fAppPair(pubT("a"), pubT("c"))}), fct("A", {pubT("d")})}));
  // The action binds x; then x is the ground side, left or right.
  EXPECT_EQ(instances(s, formula("All x y #i. A(x) @ #i & x = <y, 'c'> ==> B(y) @ #i")),
            (std::vector<std::string>{"B('a') @ #n.1"}));
  EXPECT_EQ(instances(s, formula("All x y #i. A(x) @ #i & <y, 'c'> = x ==> B(y) @ #i")),
            (std::vector<std::string>{"B('a') @ #n.1"}));
}

TEST(ImpliedFormulas, EqualityWithVariablesOnBothSidesIsFatal) {
  using namespace gtest;
  const System s = actions();
  // The conversion never builds this: both sides hold bound variables when the guard is reached.
  const G f = G::gGuarded(Quantifier::All, {{"x", term::LSortMsg}, {"y", term::LSortMsg}},
                          {eqA(bv(1), bv(0))}, gfalse());
  try {
    impliedFormulasWith(nullptr, s, f);
    FAIL() << "no error";
  } catch (const utils::FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "impliedFormulas: impossible, equality not guarded as checkedby "
              "'Guarded.formulaToGuarded'.");
  }
}

TEST(ImpliedFormulas, FreeVariablesAndNamesOfTheFormulaAreNotInstantiated) {
  const LNTerm z = msg("z", 3);
  System s = emptySystem(SourceKind::RawSource, false);
  s = addNode(
      s, node("n", 1),
      protoInst("R", {}, {}, {fct("A", {msg("w", 4)}), fct("A", {z}), fct("A", {pubT("a")})}));
  // z matches only itself, 'a' only 'a'; the system's own variables are constants too.
  EXPECT_EQ(instances(s, formula("All #i. A(z.3) @ #i ==> B(z.3) @ #i")),
            (std::vector<std::string>{"B(z.3) @ #n.1"}));
  EXPECT_EQ(instances(s, formula("All #i. A('a') @ #i ==> F")), (std::vector<std::string>{"⊥"}));
  EXPECT_EQ(
      instances(s, formula("All x #i. A(x) @ #i ==> B(x, z.3) @ #i")),
      (std::vector<std::string>{"B(w.4, z.3) @ #n.1", "B(z.3, z.3) @ #n.1", "B('a', z.3) @ #n.1"}));
}

}  // namespace implied_formulas_test
}  // namespace diduro::systest
