// The checks only diff theories have, on small diff theories read from text: stored projections,
// reserved label prefixes, the actions and annotations of side lemmas and restrictions, and the
// combined fact-usage check, with the exact texts users read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"
#include "tests/diduro/Checks/WellformednessTestUtil.hpp"
#include "utils/Doc.hpp"

namespace wellformedness_diff_test {

using namespace diduro;
using namespace diduro::wf;
using namespace wf_test_util;
using Strings = std::vector<std::string>;

WfErrorReport projections(const OpenDiffDiduro& thy) {
  // The check needs the macros beside the rules, because it expands them in the diff rule before
  // comparing its projections with the stored ones.
  const DiffInputs in = diffInputs(thy._diffThyItems);
  return checkDiffRuleProjections(in.macros, in.withProjections);
}

TEST(WfDiffProjections, StoredProjectionsAgainstTheDiffRule) {
  struct Case {
    std::string leftActs, rightActs;
    Strings topics;
  };
  const std::string L = topicLeftRule(), R = topicRightRule();
  // Rule R projects to the actions A(x), B(x) on the left and A(x), B('1') on the right. A stored
  // side passes when these occur in it in this order, with others allowed around and between them:
  // C(), A(x), B(x) passes, B(x), A(x) does not.
  for (const Case& c : std::vector<Case>{
           {"A(x), B(x)", "A(x), B('1')", {}},
           // Added actions anywhere are fine.
           {"C(), A(x), B(x)", "A(x), D(x), B('1')", {}},
           {"A(x), B(x), C()", "A(x), B('1'), C()", {}},
           // A missing or reordered action is not.
           {"A(x)", "A(x), B('1')", {L}},
           {"B(x), A(x)", "A(x), B('1')", {L}},
           {"A(x), B(x)", "B('1'), A(x)", {R}},
           // Both disagree: the left one alone is reported.
           {"A(x)", "B('1')", {L}},
       }) {
    // Premises and conclusions of the stored rules agree with the projections, Out(x) on the left
    // and Out(h(x)) on the right, so the actions alone decide. Plain has a diff term but no stored
    // sides, and adds no warning in any row.
    const auto thy = diffTheory(
        "builtins: hashing\n"
        "rule R: [ In(x) ] --[ A(x), B(diff(x, '1')) ]-> [ Out(diff(x, h(x))) ]\n"
        " left rule R: [ In(x) ] --[ " +
        c.leftActs +
        " ]-> [ Out(x) ]\n"
        " right rule R: [ In(x) ] --[ " +
        c.rightActs +
        " ]-> [ Out(h(x)) ]\n"
        "rule Plain: [ In(x) ] --[ A(diff(x, 'z')) ]-> [ ]");
    EXPECT_EQ(topics(projections(thy)), c.topics) << c.leftActs << " / " << c.rightActs;
  }
}

TEST(WfDiffProjections, MessageAndMacros) {
  // The stored projection is taken as written, the diff rule's projection with macros applied.
  const auto thy = diffTheory(
      "builtins: hashing\n"
      "macros: m(x) = h(x)\n"
      "rule R: [ In(x) ] --> [ Out(diff(x, m(x))) ]\n"
      " left rule R: [ In(x) ] --> [ Out(x) ]\n"
      " right rule R: [ In(x) ] --> [ Out(m(x)) ]");
  // With m expanded, the diff rule's right projection has Out(h(x)), while the stored right rule
  // keeps Out(m(x)); as terms they differ, so the right side is reported. The left side reads
  // Out(x) both ways.
  const auto report = projections(thy);
  ASSERT_EQ(topics(report), (Strings{topicRightRule()}));
  const std::string text = messages(report)[0];
  // rfind with position 0 can match at the very start alone, so this tests for a prefix.
  EXPECT_EQ(text.rfind("Inconsistent right rule\n  rule (modulo E) R:\n", 0), 0u) << text;
  // This position splits the text for the searches below: rfind looks backwards from it into the
  // stored rule, find looks forwards into the diff rule. The ASSERT keeps npos from being used as
  // a start.
  const auto wrt = text.find("\n\nw.r.t.\n\n  rule (modulo E) R:\n");
  ASSERT_NE(wrt, std::string::npos) << text;
  // Above: the stored projection; below: the diff rule as written, macro and all.
  EXPECT_NE(text.rfind("m(x)", wrt), std::string::npos) << text;
  EXPECT_NE(text.find("diff(x, m(x))", wrt), std::string::npos) << text;
}

TEST(WfDiffPrefixes, ReservedPrefixTest) {
  struct Case {
    std::string name;
    bool reserved;
  };
  // Letter case is ignored, but the whole prefix must stand at the start of the name: DiffProt
  // lacks the last letter, Diff_Proto is interrupted, and MyDiffProto has the prefix further in.
  for (const Case& c : std::vector<Case>{
           {"DiffIntr", true},
           {"DiffIntrX", true},
           {"diffintr_y", true},
           {"DIFFPROTO", true},
           {"diffprotoRule", true},
           {"DiffProt", false},
           {"Diff_Proto", false},
           {"MyDiffProto", false},
           {"Diff", false},
           {"ÄiffProto", false},
       }) {
    const FactSignature s{ProtoFact{Linear, c.name, 1}, 1, Linear};
    EXPECT_EQ(hasReservedPrefix(utils::text("F"), s).has_value(), c.reserved) << c.name;
  }
  EXPECT_FALSE(hasReservedPrefix(utils::text("Out(x)"), FactSignature{OutFact{}, 1, Linear}));
  // With an empty document for the fact, the rendered item is the signature alone. Its first 1 is
  // the arity inside the tag, the second the signature's own.
  const auto item =
      hasReservedPrefix(utils::Doc(), FactSignature{ProtoFact{Linear, "DiffProtoX", 1}, 1, Linear});
  ASSERT_TRUE(item);
  EXPECT_EQ(utils::render(*item), "(ProtoFact Linear \"DiffProtoX\" 1,1,Linear)");
}

TEST(WfDiffPrefixes, OneWarningPerRuleWithItsFacts) {
  // DiffProtoX is listed twice because it occurs twice, yet the rule gets a single warning.
  // MyDiffIntr is left out, since its reserved part is not at the start.
  const auto thy = diffTheory(
      "rule R: [ In(x) ] --> [ DiffProtoX(x), MyDiffIntr(x), DiffProtoX(x) ]\n"
      "rule Fine: [ In(x) ] --> [ Out(x) ]");
  const auto report = checkReservedPrefixes(diffInputs(thy._diffThyItems).occurrences);
  ASSERT_EQ(topics(report), (Strings{topicReservedPrefixes()}));
  const std::string item = "  DiffProtoX(x)\n  (ProtoFact Linear \"DiffProtoX\" 1,1,Linear)";
  EXPECT_EQ(messages(report)[0],
            "The Rule `R' contains facts with reserved prefixes ('DiffIntr',\n'DiffProto') inside "
            "names:\n\n" +
                item + "\n\n" + item);
}

TEST(WfDiffActions, LabelsSidesAndTexts) {
  const auto thy = diffTheory(
      "rule R: [ In(x) ] --[ A(x) ]-> [ Out(x) ]\n"
      "lemma known [left]: exists-trace\n"
      "  \"Ex #i #j #k. DiffProtoR() @ #i & K('a') @ #j & A('b') @ #k\"\n"
      "lemma unknown [right]: exists-trace\n"
      "  \"Ex #i #j. DiffProtoR('a') @ #i & DiffProtoR('a') @ #j & DiffProtoR('b') @ #j\"\n"
      "restriction r [left]: \"All #i. Fa('a') @ #i ==> F\"");
  const DiffInputs in = diffInputs(thy._diffThyItems);
  const auto known = diffKnownActions(in, thy._diffThyItems, {}, {}, {}, {});
  // Rule R does not write this action. It is known as the rule's label, DiffProto followed by the
  // rule name, with arity 0, so side lemmas may refer to it.
  EXPECT_TRUE(known.count(FactSignature{ProtoFact{Linear, "DiffProtoR", 0}, 0, Linear}));
  // The three atoms of `unknown' use DiffProtoR with arity 1, where the known label has arity 0.
  // They hold two distinct facts, one with 'a' and one with 'b', and two warnings with the same
  // text are expected. In `known', A('b') passes because R has an action A of arity 1, whatever
  // its argument, and K('a') passes although no rule has it.
  const auto lemmas = checkDiffLemmaActions(known, in.sideLemmas);
  const std::string but = "\nbut no rule has such an action.";
  EXPECT_EQ(topics(lemmas), (Strings{topicLemmaActionsDiff(), topicLemmaActionsDiff()}));
  EXPECT_EQ(
      messages(lemmas),
      (Strings{
          "RHS lemma `unknown' references action \n  fact \"DiffProtoR\" arity 1, Linear " + but,
          "RHS lemma `unknown' references action \n  fact \"DiffProtoR\" arity 1, Linear " + but}));
  const auto restrictions = checkDiffRestrictionActions(known, in.sideRestrictions);
  EXPECT_EQ(topics(restrictions), (Strings{topicRestrictionActionsDiff()}));
  EXPECT_EQ(
      messages(restrictions),
      (Strings{"LHSrestriction `r' references action \n  fact \"Fa\" (arity 1, Linear) " + but}));
}

TEST(WfDiffLemmas, ReusedExistsTraceSideLemmas) {
  const auto thy = diffTheory(
      "rule R: [ In(x) ] --[ A(x) ]-> [ ]\n"
      "lemma e [right, reuse]: exists-trace \"Ex x #i. A(x) @ #i\"\n"
      "lemma a [left, reuse]: all-traces \"All x #i. A(x) @ #i ==> F\"\n"
      "lemma plain [left]: exists-trace \"Ex x #i. A(x) @ #i\"");
  // A warning takes both properties: `a' is reused but speaks of all traces, and `plain' is an
  // exists-trace lemma without reuse.
  const auto report = checkDiffLemmaAnnotations(diffInputs(thy._diffThyItems).sideLemmas);
  EXPECT_EQ(topics(report), (Strings{topicLemmaAnnotations()}));
  EXPECT_EQ(messages(report), (Strings{"Lemma RHS `e': cannot reuse 'exists-trace' lemmas"}));
}

TEST(WfDiffFactUsage, OneWarningPerFamilyDistinctSignaturesOnly) {
  // The reader takes no fact name in lower case: KEY becomes key.
  auto thy = diffTheory(
      "rule A: [ In(x) ] --> [ Key(x) ]\n"
      "rule B: [ Key(x) ] --> [ KEY(x, x), !P(x) ]\n"
      "rule C: [ P(x) ] --> [ Same(x) ]\n"
      "lemma l [left]: exists-trace \"Ex x #i. Same(x) @ #i\"");
  // The pointer from get_if refers into the theory, so the assignment changes rule B in place.
  // Items of other kinds, such as the lemma, give null and are skipped.
  for (auto& item : thy._diffThyItems)
    if (auto* r = std::get_if<DiffRuleItem<DiffProtoRule>>(&item);
        r && showRuleCaseName(r->rule._dprRule) == "B")
      r->rule._dprRule._rConcs[0].factTag = ProtoFact{Linear, "key", 2};
  // Facts are grouped by lower-cased name, and a group is reported when its signatures differ.
  // Key(x) stands in A and B with one signature, so it is listed once, under A. Same has a single
  // signature and yields no warning.
  const auto report = checkDiffFactUsage(diffInputs(thy._diffThyItems).occurrences);
  ASSERT_EQ(topics(report), (Strings{topicFactUsage(), topicFactUsage()}));
  EXPECT_EQ(messages(report)[0],
            "\nFact `key':\n\n"
            "1. Rule `A', capitalization  \"Key\", 1, Linear\n"
            "     Key(x)\n"
            "2. Rule `B', capitalization  \"key\", 2, Linear\n"
            "     key(x, x)");
  // The persistent use comes first: multiplicity is compared before the name.
  EXPECT_EQ(messages(report)[1],
            "\nFact `p':\n\n"
            "1. Rule `B', capitalization  \"P\", 1, Persistent\n"
            "     !P(x)\n"
            "2. Rule `C', capitalization  \"P\", 1, Linear\n"
            "     P(x)");
  // Title and underline take 11 characters each, newline included, hence 22.
  EXPECT_EQ(topicFactUsage().substr(0, 22), "Fact usage\n==========\n");
  EXPECT_TRUE(topicFactUsage().ends_with("Check the arguments of your facts.\n "));
}

}  // namespace wellformedness_diff_test
