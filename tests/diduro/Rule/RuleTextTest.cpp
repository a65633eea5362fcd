// The concrete syntax of rules: bodies, arrows, attributes, loop breakers, variants, positions
// and the named-rule printers.
#include <gtest/gtest.h>

#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"

namespace diduro {
namespace rule_text_test {

using namespace diduro::testing;
using term::LNTerm;
using term::LVar;
using utils::render;

const LNTerm x = var("x"), y = var("y");

// Both sides are free variables, so the formula prints as x = y without a quantifier.
SyntacticLNFormula eqXY() {
  return SyntacticLNFormula::ato(
      SyntacticLNAtom(EqE<term::BLTerm>{term::freeTerm(x), term::freeTerm(y)}));
}

TEST(RuleText, BodiesAndArrows) {
  // The arrow shrinks to --> only if there are neither actions nor restrictions. Restrictions are
  // printed after the actions inside the same brackets, so one restriction alone is enough for the
  // long arrow.
  struct Row {
    utils::Doc d;
    const char* text;
  } rows[] = {
      {prettyRule({st("P", {x})}, {}, {st("Q", {y})}), " [ P(x) ] --> [ Q(y) ]"},
      {prettyRule({}, {}, {}), " [ ] --> [ ]"},
      {prettyRuleRestr({}, {}, {}, {eqXY()}), " [ ] --[ _restrict(x = y) ]-> [ ]"},
      {prettyRuleRestr({}, {st("A", {x}), st("B", {})}, {}, {eqXY()}),
       " [ ] --[ A(x), B(), _restrict(x = y) ]-> [ ]"},
  };
  for (const auto& r : rows) EXPECT_EQ(render(r.d), r.text);
  // Too wide for one line: each piece on its own line, the fact lists one column in.
  std::vector<LNTerm> many;
  // The three variables differ only in their index. Index 0 prints as the bare name, 1 and 2 as a
  // suffix after a dot.
  for (int i = 0; i < 3; ++i) many.push_back(var("longvariablename", term::LSortMsg, i));
  const std::string wide = render(prettyRule({st("P", many)}, {st("A", {x})}, {st("Q", many)}));
  EXPECT_EQ(wide,
            " [ P(longvariablename, longvariablename.1, longvariablename.2) ]\n"
            "--[ A(x) ]->\n"
            " [ Q(longvariablename, longvariablename.1, longvariablename.2) ]");
}

TEST(RuleText, AttributesLoopBreakersAndPositions) {
  // Empty attributes give an empty document, which lets the named-rule printer leave out the
  // square brackets altogether.
  EXPECT_TRUE(prettyRuleAttribute(memptyAttributes()).isEmpty());
  RuleAttributes a;
  a.ruleColor = utils::RGB{1, utils::Rational(1, 2), 0};
  a.ignoreDerivChecks = true;
  a.isPLiCoRule = true;
  a.role = "Init";
  EXPECT_EQ(render(prettyRuleAttribute(a)),
            "color=#ff8000, no_derivcheck, isplicorule, role='Init'");

  // Only the loop breakers vary here. The wording switches to the plural from two on, and an empty
  // list prints nothing.
  auto lb = [](std::vector<PremIdx> is) {
    ProtoRuleACInstInfo i{FreshRule{}, {}, std::move(is)};
    return render(prettyInstLoopBreakers(i));
  };
  EXPECT_EQ(lb({}), "");
  EXPECT_EQ(lb({PremIdx{3}}), "// loop breaker: [3]");
  EXPECT_EQ(lb({PremIdx{0}, PremIdx{2}}), "// loop breakers: [0,2]");

  auto info = acInfo(stand("A"));
  info._pracLoopBreakers = {PremIdx{1}};
  // The trivial variant from acInfo is not printed, so only the loop breaker remains.
  EXPECT_EQ(render(prettyProtoRuleACInfo(info)), "// loop breaker: [1]");
  info._pracVariants = {{term::LNSubstVFresh{{{LVar("x", term::LSortMsg, 0), y}}}}};
  EXPECT_EQ(render(prettyProtoRuleACInfo(info)),
            "variants (modulo AC)\n1. {x <~ y}\n// loop breaker: [1]");
  // With no variant at all the heading appears again, unlike the single trivial variant, so a rule
  // without variants can be told apart in the output.
  info._pracVariants = {};
  EXPECT_TRUE(render(prettyProtoRuleACInfo(info)).starts_with("variants (modulo AC)\n"));

  // Each number is followed by an underscore, also the last, with the path in the term appended
  // after the first two numbers: 1, 0 and then 2, 1. An empty path adds nothing.
  EXPECT_EQ(printPosition({1, 0, {2, 1}}), "1_0_2_1_");
  EXPECT_EQ(printPosition({0, 3, {}}), "0_3_");
  EXPECT_EQ(printFactPosition(std::tuple{7, "x"}), "7");
  EXPECT_EQ(utils::show(std::vector<PremIdx>{PremIdx{1}, PremIdx{2}}),
            "[PremIdx {getPremIdx = 1},PremIdx {getPremIdx = 2}]");
}

TEST(RuleText, NamedRules) {
  // The name is reserved, so the printed rule shows it with the escaping underscore.
  auto r = protoE(stand("fresh"), {st("P", {x})}, {st("Q", {x})}, {st("A", {x})});
  EXPECT_EQ(render(prettyProtoRuleE(r)),
            "rule (modulo E) _fresh:\n   [ P(x) ] --[ A(x) ]-> [ Q(x) ]");
  // Embedded restrictions print, so that a printed theory reads back with them.
  r._rInfo._preRestriction = {eqXY()};
  RuleAttributes at;
  at.role = "I";
  r._rInfo._preAttributes = at;
  EXPECT_EQ(
      render(prettyProtoRuleE(r)),
      "rule (modulo E) _fresh[role='I']:\n   [ P(x) ] --[ A(x), _restrict(x = y) ]-> [ Q(x) ]");

  // The own diff label is hidden; a label with terms, another rule's label and a persistent
  // fact of the label's name are not.
  RuleAC ac = protoAC("A", {}, {});
  // A rule's own label is "Diff" followed by its diff name, here "ProtoA". Changing the diff names
  // would therefore make the hidden label show up in printed rules.
  const std::string l = "DiffProtoA";
  ac._rActs = {diffLabelFact(l)};
  EXPECT_EQ(render(prettyRuleAC(ac)), "rule (modulo AC) A:\n   [ ] --> [ ]");
  ac._rActs.push_back(st(l.c_str(), {x}));
  ac._rActs.push_back(diffLabelFact("DiffProtoB"));
  // This fact shares the label's name and has no terms either; only its persistence keeps it
  // visible, so the filter has to compare more than the name.
  ac._rActs.push_back(LNFact{ProtoFact{Persistent, l, 0}, {}, {}});
  EXPECT_EQ(render(prettyRuleAC(ac)),
            "rule (modulo AC) A:\n   [ ] --[ DiffProtoA(x), DiffProtoB(), !DiffProtoA() ]-> [ ]");

  // As E: no variants; as AC: variants and loop breakers.
  ProtoRuleAC pac{acInfo(stand("B")), {st("P", {x})}, {}, {}, {}};
  // The same rule is printed twice to show that the E form drops the loop breaker, while the AC
  // form adds it as an indented comment.
  pac._rInfo._pracLoopBreakers = {PremIdx{0}};
  EXPECT_EQ(render(prettyProtoRuleACasE(pac)), "rule (modulo E) B:\n   [ P(x) ] --> [ ]");
  EXPECT_EQ(render(prettyProtoRuleAC(pac)),
            "rule (modulo AC) B:\n   [ P(x) ] --> [ ]\n  // loop breaker: [0]");

  IntrRuleAC i1{constr("f"), {kuFact(x)}, {kuFact(y)}, {}, {}};
  IntrRuleAC i2{IRecvRule{}, {}, {}, {}, {}};
  // An intruder rule must look the same whether it is printed directly or after conversion to a
  // RuleAC.
  EXPECT_EQ(render(prettyRuleAC(ruleACIntrToRuleAC(i1))), render(prettyIntrRuleAC(i1)));
  EXPECT_EQ(render(prettyIntruderVariants({i1})), render(prettyIntrRuleAC(i1)));
  // Rules are separated by one blank line, keep their order and are not deduplicated, so i1
  // appears twice.
  EXPECT_EQ(render(prettyIntruderVariants({i1, i2, i1})),
            "rule (modulo AC) cf:\n   [ !KU(x) ] --> [ !KU(y) ]\n\n"
            "rule (modulo AC) irecv:\n   [ ] --> [ ]\n\n"
            "rule (modulo AC) cf:\n   [ !KU(x) ] --> [ !KU(y) ]");
  EXPECT_TRUE(prettyIntruderVariants({}).isEmpty());
  // The first half of the split is the instance, whose heading says "instance" in place of "rule".
  EXPECT_EQ(render(prettyRuleACInst(splitRuleAC(ruleACIntrToRuleAC(i2)).first)),
            "instance (modulo AC) irecv:\n   [ ] --> [ ]");
}

}  // namespace rule_text_test
}  // namespace diduro
