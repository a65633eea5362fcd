// The wellformedness checks against a running Maude: the rule-variants check, and a whole theory
// read from a fixture file whose rendered report is pinned by a golden file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "Diduro/Tools/RuleVariants.hpp"
#include "tests/diduro/Checks/WellformednessTestUtil.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "utils/Doc.hpp"

namespace wellformedness_live_test {

using namespace diduro;
using namespace diduro::wf;
using namespace wf_test_util;
using Strings = std::vector<std::string>;

SignatureWithMaude maudeFor(const OpenDiduro& thy) {
  return toSignatureWithMaude(defaultMaudePath(), thy._thySignature);
}

// The variants Maude computes for the rule, one rule each, as closing unfolds them.
std::vector<ProtoRuleAC> recomputed(const term::MaudeHandle& h, const ProtoRuleE& r) {
  std::vector<ProtoRuleAC> out;
  if (auto ac = variantsProtoRule(h, r))
    for (const auto& c : unfoldRuleVariants(ClosedProtoRule{r, *ac})) out.push_back(c._cprRuleAC);
  return out;
}

const std::string kNoVariants =
    "Rule Bad has no variants.\n\nMost likely, this means that the rule's use of fresh variables "
    "is "
    "contradictory. For exaple, a rule with the premises In(~x) and Fr(~x) has no variants because "
    "~x "
    "cannot be sent before it is generated.";

TEST(WfVariantsLive, GivenVariantsAgainstRecomputedOnes) {
  const auto thy = theory(
      "builtins: symmetric-encryption\n"
      "rule Dec: [ In(x), !Key(k) ] --> [ Out(sdec(x, k)) ]\n"
      "rule Plain: [ In(x) ] --> [ Out(x) ]");
  const auto sig = maudeFor(thy);
  const auto& h = sig._sigMaudeInfo;
  const auto rules = diduroRules(thy);
  const ProtoRuleE& dec = rules[0]._oprRuleE;
  const auto vs = recomputed(h, dec);
  ASSERT_EQ(vs.size(), 2u);
  const std::string header = "Rule `Dec' cannot confirm manual variants:";
  EXPECT_TRUE(checkRuleVariants(h, {}, header, dec, {}).empty());
  EXPECT_TRUE(checkRuleVariants(h, {}, header, rules[1]._oprRuleE, {}).empty());
  // Any order, repetitions, and actions a given variant adds to a recomputed one are confirmed.
  ProtoRuleAC withAction = vs[1];
  withAction._rActs.push_back(rules[1]._oprRuleE._rPrems[0]);
  EXPECT_TRUE(checkRuleVariants(h, {}, header, dec, {vs[1], vs[0], vs[1]}).empty());
  EXPECT_TRUE(checkRuleVariants(h, {}, header, dec, {withAction}).empty());
  // One unconfirmed variant: one warning that lists every given and every recomputed variant.
  ProtoRuleAC wrong = vs[0];
  wrong._rConcs = vs[1]._rConcs;
  const auto report = checkRuleVariants(h, {}, header, dec, {vs[0], wrong});
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].topic, topicVariants());
  const std::string text = utils::render(report[0].message);
  EXPECT_EQ(text.rfind(header + "\n  1. rule (modulo AC) Dec___VARIANT_1", 0), 0u) << text;
  const auto given = text.find("\n  2. rule (modulo AC) Dec___VARIANT_1");
  const auto again =
      text.find("\n\nRecomputed variants: \n\n  1. rule (modulo AC) Dec___VARIANT_1");
  EXPECT_NE(given, std::string::npos) << text;
  EXPECT_NE(again, std::string::npos) << text;
  EXPECT_NE(text.find("\n  2. rule (modulo AC) Dec___VARIANT_2", again), std::string::npos) << text;
}

TEST(WfVariantsLive, RuleWithoutVariants) {
  const auto thy = theory(
      "macros: same(x) = x\n"
      "rule Bad: [ Fr(~n), In(same(~n)) ] --> [ ]\n"
      "rule Fine: [ Fr(~n) ] --> [ Out(same(~n)) ]");
  const auto sig = maudeFor(thy);
  const auto& h = sig._sigMaudeInfo;
  const auto macros = diduroMacros(thy);
  const auto rules = diduroRules(thy);
  const ProtoRuleE& bad = rules[0]._oprRuleE;
  EXPECT_TRUE(checkRuleVariants(h, macros, "Rule `Fine'", rules[1]._oprRuleE, {}).empty());
  const auto alone = checkRuleVariants(h, macros, "Rule `Bad'", bad, {});
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].topic, topicNoVariants());
  EXPECT_EQ(utils::render(alone[0].message), kNoVariants);
  // Given variants cannot be confirmed when nothing is recomputed: both warnings, in this order.
  ProtoRuleAC given{ProtoRuleACInfo{bad._rInfo._preName, {}, {{term::LNSubstVFresh{}}}, {}},
                    bad._rPrems,
                    bad._rConcs,
                    bad._rActs,
                    {}};
  const auto both =
      checkRuleVariants(h, macros, "Rule `Bad' cannot confirm manual variants:", bad, {given});
  ASSERT_EQ(topics(both), (Strings{topicVariants(), topicNoVariants()}));
  EXPECT_TRUE(utils::render(both[0].message).ends_with("\n\nRecomputed variants: "));
}

TEST(WfTheoryLive, FixtureReportMatchesGolden) {
  OpenDiduro thy =
      reader::parseOpenDiduro({}, goldentest::fixturePath("wellformedness/trace.lorx"));
  thy._thyOptions._lemmasToProve = {"secret", "b", "sec*", "c"};
  // The reader reads IN(x) as the built-in In fact; the fixture's IN is meant as a protocol fact.
  for (auto& item : thy._thyItems)
    if (auto* r = std::get_if<RuleItem<OpenProtoRule>>(&item))
      for (auto& f : r->rule._oprRuleE._rConcs)
        if (tagKind(f.factTag) == TagKind::In) f.factTag = ProtoFact{Linear, "IN", 1};
  const auto sig = maudeFor(thy);
  const WfErrorReport report = checkWellformedness(true, thy, sig);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0].topic, topicLemmaArguments());
  EXPECT_EQ(
      utils::render(report[0].message),
      "--> 'c', 'b' from arguments do(es) not correspond to a specified lemma in the theory ");
  goldentest::expectGolden("wellformedness/trace.report",
                           utils::render(prettyWfErrorReport(report)) + "\n");
  // Without the action checks the same report lacks exactly their warnings.
  const WfErrorReport quiet = checkWellformedness(false, thy, sig);
  std::size_t actions = 0;
  for (const auto& w : report)
    actions += w.topic == topicLemmaActions() || w.topic == topicRestrictionActions();
  EXPECT_EQ(actions, 1u);
  EXPECT_EQ(quiet.size() + actions, report.size());
}

TEST(WfTheoryLive, EmptyTheoryGivesEmptyReport) {
  const auto thy = theory("");
  EXPECT_TRUE(checkWellformedness(true, thy, maudeFor(thy)).empty());
}

}  // namespace wellformedness_live_test
