// The check of a whole diff theory against a running Maude: which checks see a side rule, the
// lemma arguments, and a fixture whose rendered report is pinned by a golden file.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "tests/diduro/Checks/WellformednessTestUtil.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "utils/Doc.hpp"

namespace wellformedness_diff_live_test {

using namespace diduro;
using namespace diduro::wf;
using namespace wf_test_util;
using Strings = std::vector<std::string>;

SignatureWithMaude maudeFor(const OpenDiffDiduro& thy) {
  return toSignatureWithMaude(defaultMaudePath(), thy._diffThySignature);
}

std::set<std::string> topicSet(const WfErrorReport& r) {
  const auto ts = topics(r);
  return {ts.begin(), ts.end()};
}

// The reader reads IN(x) as the built-in In fact; the rule below means a protocol fact named IN.
OpenProtoRule sideRule() {
  auto rule =
      diduroRules(theory("builtins: natural-numbers\n"
                         "rule S: [ In(x), !Key(k) ] --[ SideAct(y) ]-> [ IN(x), Key(k, k), Out(%n "
                         "%+ $p), DiffProtoX(x) ]"))[0];
  rule._oprRuleE._rConcs[0].factTag = ProtoFact{Linear, "IN", 1};
  return rule;
}

TEST(WfDiffTheoryLive, SideRulesAreSeenByFewChecksOnly) {
  const std::string lemmas =
      "lemma act [left]: exists-trace \"Ex y #i. SideAct(y) @ #i\"\n"
      "restriction r [right]: \"All y #i. SideAct(y) @ #i ==> F\"";
  const auto asSide = [&] {
    auto thy = diffTheory("builtins: natural-numbers\n" + lemmas);
    thy._diffThyItems.push_back(EitherRuleItem<OpenProtoRule>{{Side::RHS, sideRule()}});
    return thy;
  }();
  // The same rule as a diff rule is seen by every rule check.
  const auto asDiff = [&] {
    auto thy = diffTheory("builtins: natural-numbers\n" + lemmas);
    thy._diffThyItems.push_back(
        DiffRuleItem<DiffProtoRule>{DiffProtoRule{sideRule()._oprRuleE, std::nullopt}});
    return thy;
  }();
  const auto nothing = diffTheory("builtins: natural-numbers\n" + lemmas);
  // Reserved names (step 5), fact usage (10) and natural-number sorts (20); the side lemma's and
  // restriction's action is known (12, 13). Reserved prefixes are looked for in diff rules only.
  EXPECT_EQ(topicSet(checkWellformednessDiff(asSide, maudeFor(asSide))),
            (std::set<std::string>{topicReservedNames(), topicFactUsage(), topicNatSorts()}));
  EXPECT_EQ(
      topicSet(checkWellformednessDiff(asDiff, maudeFor(asDiff))),
      (std::set<std::string>{topicUnboundVariables(), topicReservedNames(), topicReservedPrefixes(),
                             topicFactUsage(), topicLhsOnlyFacts(), topicNatSorts()}));
  EXPECT_EQ(topics(checkWellformednessDiff(nothing, maudeFor(nothing))),
            (Strings{topicLemmaActionsDiff(), topicRestrictionActionsDiff()}));
}

TEST(WfDiffTheoryLive, LemmaArgumentsNameSideLemmasOnly) {
  auto thy = addDefaultDiffLemma(diffTheory("lemma l [left]: exists-trace \"Ex #i. K('a') @ #i\""));
  thy._diffThyOptions._lemmasToProve = {"l", "Observational_equivalence"};
  const auto report = checkWellformednessDiff(thy, maudeFor(thy));
  ASSERT_EQ(topics(report), (Strings{topicLemmaArguments()}));
  EXPECT_EQ(
      messages(report)[0],
      "--> 'Observational_equivalence' from arguments do(es) not correspond to a specified lemma "
      "in the theory ");
  thy._diffThyOptions._lemmasToProve = {""};
  EXPECT_TRUE(checkWellformednessDiff(thy, maudeFor(thy)).empty());
}

TEST(WfDiffTheoryLive, FixtureReportMatchesGolden) {
  OpenDiffDiduro thy = addDefaultDiffLemma(
      reader::parseOpenDiffDiduro({"diff"}, goldentest::fixturePath("wellformedness/diff.lorx")));
  thy._diffThyOptions._lemmasToProve = {"reach", "Observational_equivalence"};
  const WfErrorReport report = checkWellformednessDiff(thy, maudeFor(thy));
  goldentest::expectGolden("wellformedness/diff.report",
                           utils::render(prettyWfErrorReport(report)) + "\n");
}

}  // namespace wellformedness_diff_live_test
