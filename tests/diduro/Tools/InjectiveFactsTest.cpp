// Injective facts and the monotonic behaviour of their positions, on small rule sets built in
// code: which tags are injective, what each position's components do, and the shapes the
// solver will cut premises into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Tools/InjectiveFacts.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace injective_facts_test {

using namespace diduro::testing;
using term::LNTerm;
using MB = MonotonicBehaviour;
using enum MonotonicBehaviour;

// The sort matters here: id and n are fresh and serve as identifiers, while the variables below
// take the default sort of var and fill the value positions.
const LNTerm id = var("id", term::LSortFresh), n = var("n", term::LSortFresh);
const LNTerm x = var("x"), y = var("y"), z = var("z"), a = var("a"), b = var("b"), c = var("c");

LNTerm f(LNTerm t) {
  return app("f", {t});
}
LNTerm pr(LNTerm l, LNTerm r) {
  return term::fAppPair(l, r);
}
LNFact St(std::vector<LNTerm> ts) {
  return st("St", std::move(ts));
}
LNFact bangP(std::vector<LNTerm> ts) {
  return protoFact(Persistent, "P", std::move(ts));
}

// The restrictions go into the rule's info after protoE has built it, because the analysis reads
// its subterm pairs from _rInfo (see lazySubtermPairs below).
ProtoRuleE rule(const char* name, std::vector<LNFact> prems, std::vector<LNFact> concs,
                std::vector<SF> restrictions = {}) {
  ProtoRuleE r = protoE(stand(name), std::move(prems), std::move(concs));
  r._rInfo._preRestriction = std::move(restrictions);
  return r;
}
// St(~id, v) from the fresh fact of its identifier.
ProtoRuleE create(LNTerm v = x) {
  return rule("Create", {freshFact(id)}, {St({id, v})});
}
// The same id stands on both sides, so the rule passes one instance on and the step from the first
// value to the second is the one thing left to classify.
ProtoRuleE copy(LNTerm from, LNTerm to, std::vector<SF> restrictions = {}) {
  return rule("Step", {St({id, from})}, {St({id, to})}, std::move(restrictions));
}
// The atom holds free variables, matched by name with the x and y of the rules, so "x", "y" states
// that the rule's x is a proper subterm of its y.
SF subterm(const char* s, const char* t) {
  return SF::ato(Subterm<term::BLTerm>{fv(s), fv(t)});
}

// The key of the expected maps. It must agree with what St builds: a linear fact with two terms,
// the identifier and one value.
const FactTag stTag = ProtoFact{Linear, "St", 2};
// With an empty signature no symbol counts as reducible, so a term found below f or any other
// symbol counts as a real subterm.
const term::FunSig noReducible;

// ---- The behaviour type ----------------------------------------------------------------------

TEST(MonotonicBehaviour, PrintsOneSymbolAtEveryPrecedence) {
  const std::vector<std::pair<MB, std::string>> symbols = {
      {Constant, "="},           {Increasing, "≤"}, {Decreasing, "≥"}, {StrictlyIncreasing, "<"},
      {StrictlyDecreasing, ">"}, {Unstable, "."},   {Unspecified, "?"}};
  for (const auto& [v, s] : symbols) {
    EXPECT_EQ(utils::show(v), s);
    // Precedence 11 lies above function application, where a compound value would get parentheses;
    // a symbol must come out bare even there.
    std::string atApplication;
    showsPrec(atApplication, 11, v);
    EXPECT_EQ(atApplication, s);
  }
  EXPECT_EQ(utils::show(std::vector<MB>{Constant, StrictlyIncreasing}), "[=,<]");
  EXPECT_EQ(utils::show(Behaviours{{Constant}, {Increasing, Unstable}}), "[[=],[≤,.]]");
}

TEST(MonotonicBehaviour, OrderAndEncodingFollowDeclaration) {
  EXPECT_LT(Constant, Increasing);
  EXPECT_LT(Unstable, Unspecified);
  EXPECT_EQ(hex(utils::toBytes(Constant)), "00");
  EXPECT_EQ(hex(utils::toBytes(Unspecified)), "06");
  // The list is an eight-byte big-endian length followed by one byte per element:
  // 0000000000000002, then 00 for Constant and 03 for StrictlyIncreasing.
  EXPECT_EQ(hex(utils::toBytes(std::vector<MB>{Constant, StrictlyIncreasing})),
            "00000000000000020003");
  // The bound is the number of behaviours, 0 for Constant up to 6 for Unspecified. A new behaviour
  // needs a higher bound here and in the loop of the join test.
  for (int i = 0; i < 7; ++i) {
    const MB v = static_cast<MB>(i);
    EXPECT_EQ(utils::fromBytes<MB>(utils::toBytes(v)), v);
  }
}

// ---- Helpers ---------------------------------------------------------------------------------

TEST(InjectiveHelpers, ComponentsFollowTheRightSpine) {
  EXPECT_EQ(pairComponents(pr(a, pr(b, c))), (std::vector<LNTerm>{a, b, c}));
  // A pair on the left is not opened, so <<a,b>,c> has two components and not three.
  EXPECT_EQ(pairComponents(pr(pr(a, b), c)), (std::vector<LNTerm>{pr(a, b), c}));
  EXPECT_EQ(pairComponents(f(a)), (std::vector<LNTerm>{f(a)}));

  EXPECT_EQ(shapeTerm(pr(a, pr(b, c)), 3), (std::vector<LNTerm>{a, b, c}));
  // The last component takes whatever is left: cutting <a,<b,c>> into two opens the outer pair and
  // leaves <b,c> whole.
  EXPECT_EQ(shapeTerm(pr(a, pr(b, c)), 2), (std::vector<LNTerm>{a, pr(b, c)}));
  EXPECT_EQ(shapeTerm(a, 1), (std::vector<LNTerm>{a}));
}

TEST(InjectiveHelpers, BrokenInvariantsAreFatalWithTheirTexts) {
  // Returns the text of the fatal error, or "no error" when the call comes back, so a missing
  // failure shows up as a text mismatch. An exception of another type passes through and fails the
  // test.
  auto fatalText = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const utils::FatalError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(fatalText([] { shapeTerm(a, 0); }),
            "shapeTerm: cannot take an integer with size less than 1");
  EXPECT_EQ(fatalText([] { shapeTerm(pr(a, b), -1); }),
            "shapeTerm: cannot take an integer with size less than 1");
  // Three components need two pairs along the right spine, and <a,b> has one.
  EXPECT_EQ(fatalText([] { shapeTerm(pr(a, b), 3); }),
            "shapeTerm: the term does not have enough pairs");
  EXPECT_EQ(fatalText([] { unspecifiedShape({}); }), "a fact without terms cannot be injective");
  const auto pairs = lazySubtermPairs(copy(x, y)._rInfo);
  EXPECT_EQ(fatalText([&] {
              copyBehaviours(pairs, noReducible, st("E", {}), St({id, x}), {});
            }),
            "a fact with no terms cannot be injective");

  // A bound variable in a top-level subterm atom fails only once the pairs are needed: a copy
  // that keeps its value never needs them.
  const SF bad = SF::ato(Subterm<term::BLTerm>{bv(0), fv("y")});
  EXPECT_EQ(simpleInjectiveFactInstances(noReducible, {create(), copy(x, x, {bad})}),
            (InjectiveFactInstances{{stTag, {{Constant}}}}));
  // Here the value changes from x to y and neither contains the other, so the restrictions have to
  // be consulted, and index 0 has no binder at the top level.
  EXPECT_EQ(fatalText([&] {
              simpleInjectiveFactInstances(noReducible, {create(), copy(x, y, {bad})});
            }),
            "implementation error: bounded variable in top-level atom");
}

// The join merges what several rules do to one component. A strict change joined with Constant
// loses its strictness, since some rule leaves the value alone, and opposite directions give
// Unstable.
TEST(InjectiveHelpers, JoinIsTheLeastUpperBound) {
  // The table for the five ordered values, row by row in declaration order.
  const std::vector<MB> five = {Constant, Increasing, Decreasing, StrictlyIncreasing,
                                StrictlyDecreasing};
  const std::vector<std::vector<MB>> table = {
      {Constant, Increasing, Decreasing, Increasing, Decreasing},
      {Increasing, Increasing, Unstable, Increasing, Unstable},
      {Decreasing, Unstable, Decreasing, Unstable, Decreasing},
      {Increasing, Increasing, Unstable, StrictlyIncreasing, Unstable},
      {Decreasing, Unstable, Decreasing, Unstable, StrictlyDecreasing}};
  for (std::size_t i = 0; i < five.size(); ++i)
    for (std::size_t j = 0; j < five.size(); ++j)
      EXPECT_EQ(joinBehaviour(five[i], five[j]), table[i][j])
          << utils::show(five[i]) << " " << utils::show(five[j]);
  // Unspecified is the neutral element, so a shape can start out with it before any copy is seen.
  // Unstable absorbs everything, so no later rule can win a component back.
  for (int i = 0; i < 7; ++i) {
    const MB v = static_cast<MB>(i);
    EXPECT_EQ(joinBehaviour(v, Unspecified), v);
    EXPECT_EQ(joinBehaviour(Unspecified, v), v);
    EXPECT_EQ(joinBehaviour(v, Unstable), Unstable);
    EXPECT_EQ(joinBehaviour(Unstable, v), Unstable);
  }
  // Lists join element-wise, as long as the shorter operand at both levels.
  EXPECT_EQ(joinBehaviours({{Constant, Constant}, {Unspecified}}, {{StrictlyIncreasing}}),
            (Behaviours{{Increasing}}));
}

// ---- The analysis ----------------------------------------------------------------------------

struct Case {
  const char* what;
  std::vector<ProtoRuleE> rules;
  // The outer list has one entry for each position after the identifier, the inner one an entry
  // for each pair component of that position. An empty map means that no tag is injective; a tag
  // with an empty list is injective but has no value positions.
  InjectiveFactInstances expected;
};

TEST(SimpleInjectiveFactInstances, BehavioursOfCopies) {
  // Logically this equals the plain atom, yet the expected result is Unstable: a subterm atom
  // counts only when it is itself the restriction, not when it sits below a connective or
  // quantifier.
  const SF nested = SF::neg(SF::neg(subterm("x", "y")));
  const SF quantified = SF::qua(Quantifier::All, h("w"), subterm("x", "y"));
  // Several copies are joined: x to x gives Constant and x to f(x) gives StrictlyIncreasing,
  // together Increasing. Among triples, a plain x cuts the shape to one component, and the whole
  // triples before and after f(b) do not contain each other, hence Unstable. Where every
  // production is fresh no copy is classified, so the initial Unspecified remains.
  const std::vector<Case> cases = {
      {"growing under a free symbol", {create(), copy(x, f(x))}, {{stTag, {{StrictlyIncreasing}}}}},
      {"kept", {create(), copy(x, x)}, {{stTag, {{Constant}}}}},
      {"kept or grown", {create(), copy(x, x), copy(x, f(x))}, {{stTag, {{Increasing}}}}},
      {"kept or shrunk", {create(), copy(x, x), copy(f(x), x)}, {{stTag, {{Decreasing}}}}},
      {"grown or shrunk", {create(), copy(x, f(x)), copy(f(x), x)}, {{stTag, {{Unstable}}}}},
      {"restriction x ⊏ y",
       {create(), copy(x, y, {subterm("x", "y")})},
       {{stTag, {{StrictlyIncreasing}}}}},
      {"restriction y ⊏ x",
       {create(), copy(x, y, {subterm("y", "x")})},
       {{stTag, {{StrictlyDecreasing}}}}},
      {"restriction under negations", {create(), copy(x, y, {nested})}, {{stTag, {{Unstable}}}}},
      {"restriction under a quantifier",
       {create(), copy(x, y, {quantified})},
       {{stTag, {{Unstable}}}}},
      {"three components",
       {create(pr(a, pr(b, c))), copy(pr(a, pr(b, c)), pr(a, pr(f(b), c)))},
       {{stTag, {{Constant, StrictlyIncreasing, Constant}}}}},
      {"a plain value among triples",
       {create(pr(a, pr(b, c))), copy(pr(a, pr(b, c)), pr(a, pr(f(b), c))), copy(x, x)},
       {{stTag, {{Unstable}}}}},
      {"every production fresh",
       {rule("Renew", {freshFact(n), St({id, x})}, {St({n, x})})},
       {{stTag, {{Unspecified}}}}},
      {"arity 1",
       {rule("A0", {freshFact(id)}, {st("A", {id})}), rule("A1", {st("A", {id})}, {st("A", {id})})},
       {{ProtoFact{Linear, "A", 1}, {}}}},
  };
  for (const auto& t : cases)
    EXPECT_EQ(simpleInjectiveFactInstances(noReducible, t.rules), t.expected) << t.what;
}

// St drops out when no rule has it on both sides, when two instances with one identifier are
// produced or consumed together, or when the identifier of a conclusion comes from neither a fresh
// fact nor an St premise, as n does in Jump.
TEST(SimpleInjectiveFactInstances, TagsThatAreNotInjective) {
  const std::vector<Case> cases = {
      {"no rules", {}, {}},
      {"created, then only consumed", {create(), rule("End", {St({id, x})}, {outFact(x)})}, {}},
      {"persistent", {rule("P", {bangP({id, x})}, {bangP({id, f(x)})})}, {}},
      {"two instances with one identifier, fresh or not",
       {rule("Dup", {freshFact(id)}, {St({id, x}), St({id, y})}), copy(x, f(x))},
       {}},
      {"two copy premises",
       {create(), rule("Merge", {St({id, x}), St({id, z})}, {St({id, y})})},
       {}},
      {"an identifier from nowhere", {create(), rule("Jump", {St({id, x})}, {St({n, y})})}, {}},
  };
  for (const auto& t : cases)
    EXPECT_EQ(simpleInjectiveFactInstances(noReducible, t.rules), t.expected) << t.what;
  // Persistent facts are never injective, even when every instance is fresh.
  const ProtoRuleE bang = rule("B", {freshFact(id), bangP({id, x})}, {bangP({id, x})});
  EXPECT_EQ(simpleInjectiveFactInstances(noReducible, {bang}), InjectiveFactInstances{});
}

TEST(SimpleInjectiveFactInstances, OccurrenceBelowAReducibleSymbolIsNoGrowth) {
  const term::NoEq sdec{"sdec", 2, term::Public, term::Destructor};
  const LNTerm k = var("k");
  const term::FunSig reducible{term::FunSym(sdec)};
  // The new value sdec(x, k) contains x as written. That is growth only if sdec cannot be
  // rewritten away, so the same rules are analysed under both signatures.
  const ProtoRuleE dec = copy(x, term::fAppNoEq(sdec, {x, k}));
  EXPECT_EQ(simpleInjectiveFactInstances(noReducible, {create(), dec}),
            (InjectiveFactInstances{{stTag, {{StrictlyIncreasing}}}}));
  EXPECT_EQ(simpleInjectiveFactInstances(reducible, {create(), dec}),
            (InjectiveFactInstances{{stTag, {{Unstable}}}}));
}

// The solver cuts every St premise into the candidate's components; a rule that only consumes
// St(id, x) must bring the shape down to one component, or the solver fails on its premise.
TEST(SimpleInjectiveFactInstances, ShapeFitsEveryPremiseOfTheTag) {
  const ProtoRuleE creating = create(pr(a, b));
  const ProtoRuleE growing = copy(pr(a, b), pr(a, f(b)));
  const ProtoRuleE consuming = rule("End", {St({id, x})}, {outFact(x)});
  // Candidate shapes settle just the number of components, so every entry is still Unspecified;
  // the behaviours come from the full analysis below.
  EXPECT_EQ(candidateShapes({creating, growing}),
            (std::map<FactTag, Behaviours>{{stTag, {{Unspecified, Unspecified}}}}));
  EXPECT_EQ(simpleInjectiveFactInstances(noReducible, {creating, growing}),
            (InjectiveFactInstances{{stTag, {{Constant, StrictlyIncreasing}}}}));

  // The shape takes the smallest component count of the tag's values: <a,b> and <a,f(b)> offer
  // two, the x of the consuming rule offers one.
  EXPECT_EQ(candidateShapes({creating, growing, consuming}),
            (std::map<FactTag, Behaviours>{{stTag, {{Unspecified}}}}));
  // With a single component the growing rule is seen as <a,b> to <a,f(b)>. Neither term contains
  // the other, so the StrictlyIncreasing found above for the second component is lost.
  const auto insts = simpleInjectiveFactInstances(noReducible, {creating, growing, consuming});
  // The assertion must come first and stop the test, because begin() is dereferenced below and
  // would be invalid on an empty map.
  ASSERT_EQ(insts.size(), 1u);
  EXPECT_EQ(insts.begin()->second, (Behaviours{{Unstable}}));
  // Every St premise of every rule can now be cut into the recorded shape.
  for (const auto& r : {creating, growing, consuming})
    for (const auto& p : r._rPrems) {
      if (p.factTag != stTag) continue;
      // Term 1 of the fact belongs to entry 0 of the shape, because the identifier at term 0 has
      // no entry. shapeTerm is fatal when asked for more components than the term has, so not
      // throwing shows that the premise fits.
      EXPECT_NO_THROW(
          shapeTerm(p.factTerms[1], static_cast<std::int64_t>(insts.begin()->second[0].size())));
    }
}

}  // namespace injective_facts_test
}  // namespace diduro
