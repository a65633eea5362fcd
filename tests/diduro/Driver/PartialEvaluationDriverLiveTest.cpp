// Partial evaluation of closed theories with a running Maude: the report, where it and the refined
// rules go, what counts as an input rule, that the style only changes standard error, that stored
// proofs are replayed against the refined rules, diff theories, and a state that never settles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Driver/ApplyPartialEvaluation.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "tests/diduro/Driver/DiffDriverTestUtil.hpp"
#include "tests/diduro/Driver/DriverTestUtil.hpp"

namespace diduro {
namespace partial_evaluation_driver_live_test {

using namespace drivertest;

// The kind of every item: R rule, L lemma, T text (its header), ...
std::vector<std::string> kinds(const ClosedDiduro& thy) {
  std::vector<std::string> out;
  for (const auto& item : thy._thyItems) {
    // The name comes from _cprRuleE, the rule as stored before its variants. An item of another
    // kind becomes "?" instead of being skipped, so an unexpected insertion still breaks a
    // comparison of the lists.
    if (const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item))
      out.push_back("R:" + getRuleName(r->rule._cprRuleE));
    else if (const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&item))
      out.push_back("L:" + l->lemma._lName);
    else if (const auto* t = std::get_if<TextItem>(&item))
      out.push_back("T:" + t->text.first);
    else
      out.push_back("?");
  }
  return out;
}
using Kinds = std::vector<std::string>;

// The lemma stands between the two rules on purpose: the items are section, A, key, B, so a test
// can see B move ahead of the lemma when the refined rules are gathered in one place.
OpenDiduro spread() {
  OpenDiduro thy = emptyOpen();
  thy._thyItems.push_back(TextItem{{"section", "the rules"}});
  // The three lists are premises, actions and conclusions: A turns Fr(~k) into St(~k), which B
  // below consumes to send h(k).
  thy = withRules({{"A", {"Fr(~k)"}, {"Key(~k)"}, {"St(~k)"}}}, std::move(thy));
  thy = withLemma("key", ExistsTrace, "Ex k #i. Key(k) @ #i", std::move(thy));
  return withRules({{"B", {"St(k)"}, {"Used(k)"}, {"Out(h(k))"}}}, std::move(thy));
}

TEST(PartialEvaluationDriver, ReportAndRefinedRulesTakeTheFirstRulesPlace) {
  const ClosedDiduro closed = closeDiduroWithMaude(maude(), spread(), false, false);
  const ClosedDiduro pe = applyPartialEvaluation(EvaluationStyle::Silent, false, closed);
  // The report, a text item with header "text", takes index 1, where A stood; A and B follow it,
  // and the lemma comes after both although it was written before B.
  EXPECT_EQ(kinds(pe), (Kinds{"T:section", "T:text", "R:A", "R:B", "L:key"}));
  const auto& report = std::get<TextItem>(pe._thyItems[1]).text.second;
  // The whole text is compared, so the numbering and order of the facts and the blank lines are
  // fixed here too.
  EXPECT_EQ(report,
            " the abstract state after partial evaluation contains 4 facts:\n"
            "\n"
            "1. St(~z)\n"
            "2. Fr(~z)\n"
            "3. Out(z)\n"
            "4. In(z)\n"
            "\n"
            "This abstract state results in 2 refined multiset rewriting rules.\n"
            "Note that the original number of multiset rewriting rules was 2.\n\n");
  // the stored proof is replayed against the refined rules: its step holds its system
  EXPECT_TRUE(lookupLemmaProof("key", pe)->root().psInfo.has_value());

  // without rule items nothing is inserted
  const ClosedDiduro none =
      closeDiduroWithMaude(maude(), withLemma("l", AllTraces, "F", emptyOpen()), false, false);
  EXPECT_EQ(kinds(applyPartialEvaluation(EvaluationStyle::Silent, false, none)), Kinds{"L:l"});
}

TEST(PartialEvaluationDriver, TheEmptyStateAndRepeatedRulesCountOnce) {
  // The 0 and the 3 reappear as the refined and the original number of rules; with no facts, the
  // heading and its blank line are followed directly by the closing sentences.
  EXPECT_EQ(partialEvaluationReport({}, 0, 3, ""),
            " the abstract state after partial evaluation contains 0 facts:\n"
            "\n"
            "This abstract state results in 0 refined multiset rewriting rules.\n"
            "Note that the original number of multiset rewriting rules was 3.\n\n");
  ClosedDiduro closed = closeDiduroWithMaude(maude(), spread(), false, false);
  // the same rule as written twice: one input rule
  const ClosedItem a = closed._thyItems[1];
  // The copy goes in right behind the original at index 1, giving section, A, A, key, B: three
  // rule items, of which the report must count two.
  closed._thyItems.insert(closed._thyItems.begin() + 2, a);
  const std::string report =
      std::get<TextItem>(
          applyPartialEvaluation(EvaluationStyle::Silent, false, closed)._thyItems[1])
          .text.second;
  EXPECT_NE(report.find("original number of multiset rewriting rules was 2."), std::string::npos)
      << report;
}

TEST(PartialEvaluationDriver, TheStyleChangesOnlyStandardError) {
  const ClosedDiduro closed = closeDiduroWithMaude(maude(), spread(), false, false);
  // Searched for in both runs: finding it under Summary shows that its absence under Silent is not
  // just a misspelt marker.
  const std::string step = " partial evaluation: step ";
  ::testing::internal::CaptureStderr();
  const ClosedDiduro silent = applyPartialEvaluation(EvaluationStyle::Silent, false, closed);
  // Reading the captured text also ends the capture, which must happen before the next one starts,
  // since googletest allows one stderr capture at a time.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find(step), std::string::npos);
  ::testing::internal::CaptureStderr();
  const ClosedDiduro summary = applyPartialEvaluation(EvaluationStyle::Summary, false, closed);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(step), std::string::npos);
  EXPECT_EQ(summary, silent);
}

TEST(PartialEvaluationDriver, AGrowingStateEndsWithTheStepBound) {
  // Grow's conclusion fits its own premise, so St can hold ~x, h(~x), h(h(~x)) and so on without
  // reaching a last term.
  const ClosedDiduro closed = closeDiduroWithMaude(
      maude(),
      withRules({{"Start", {"Fr(~x)"}, {}, {"St(~x)"}}, {"Grow", {"St(x)"}, {}, {"St(h(x))"}}},
                emptyOpen()),
      false, false);
  try {
    // The last argument bounds the steps; a small bound keeps the test short, and the error must
    // report the same 20.
    applyPartialEvaluation(EvaluationStyle::Silent, false, closed, 20);
    ADD_FAILURE() << "no error";
  } catch (const PartialEvaluationError& e) {
    EXPECT_EQ(e.steps(), 20u);
  }
}

TEST(PartialEvaluationDriver, ADiffTheoryKeepsItsDiffRules) {
  const OpenDiffDiduro open =
      diffdrivertest::readDiff("rule Gen: [Fr(~a), Fr(~b)] --> [Out(diff(~a, ~b))]");
  const ClosedDiffDiduro closed = diffdrivertest::closeDiff(open);
  const ClosedDiffDiduro pe = applyPartialEvaluationDiff(EvaluationStyle::Silent, false, closed);
  // The refined rules belong to the two sides; the diff rules themselves must come out equal to
  // those of the closed theory.
  EXPECT_EQ(diffDiduroDiffRules(pe), diffDiduroDiffRules(closed));
  const auto texts = diffDiduroFormalComments(pe);
  // Both sides share a single report, checked for its left and right headings below; the assertion
  // stops the test before texts[0] is read from an empty list.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].first, "text");
  EXPECT_NE(texts[0].second.find(" left facts:"), std::string::npos);
  EXPECT_NE(texts[0].second.find(" right facts:"), std::string::npos);
  // The one diff lemma is the default that readDiff adds, as the text declares none.
  EXPECT_EQ(diffDiduroDiffLemmas(pe).size(), 1u);
}

}  // namespace partial_evaluation_driver_live_test
}  // namespace diduro
