// The message-derivation checks with a running Maude and the automatic prover: each rule's
// auxiliary theory closed and proved, the report's exact text, skipped rules, and the two
// projections of diff rules.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Checks/MessageDerivationChecks.hpp"
#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "tests/diduro/Checks/WellformednessTestUtil.hpp"
#include "utils/Doc.hpp"

namespace message_derivation_checks_live_test {

using namespace diduro;
using namespace wf_test_util;

const AutoRoveru& autoProver() {
  static const AutoRoveru a(std::nullopt, std::nullopt, std::nullopt, SolutionExtractor::CutDFS,
                            false);
  return a;
}

// The report of a trace theory's items, with the intruder rules a front end adds before closing.
std::string checked(const std::string& items, const Roveru& prover = runAutoRoveru(autoProver())) {
  OpenDiduro thy = theory(items);
  const SignatureWithMaude sig = toSignatureWithMaude(defaultMaudePath(), thy._thySignature);
  thy = addIntrRuleACs(builtinIntruderRules(false, sig._sigMaudeInfo), std::move(thy));
  const WfErrorReport report = checkVariableDeducability(thy, sig, false, prover);
  if (report.empty()) return "";
  EXPECT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].topic, "Message Derivation Checks\n=========================\n");
  return utils::render(report[0].message);
}

std::string checkedDiff(const std::string& items) {
  OpenDiffDiduro thy = diffTheory(items);
  const SignatureWithMaude sig = toSignatureWithMaude(defaultMaudePath(), thy._diffThySignature);
  std::vector<IntrRuleAC> labelled = builtinIntruderRules(true, sig._sigMaudeInfo);
  for (auto& r : labelled) r = addIntrRuleLabels_addRuleLabel(std::move(r));
  thy = addIntrRuleACsDiffBothDiff(
      labelled,
      addIntrRuleACsDiffBoth(builtinIntruderRules(false, sig._sigMaudeInfo), std::move(thy)));
  const WfErrorReport report = diffCheckVariableDeducability(
      thy, sig, false, runAutoRoveru(autoProver()), runAutoDiffRoveru(autoProver()));
  if (report.empty()) return "";
  EXPECT_EQ(report.size(), 1u);
  return utils::render(report[0].message);
}

const std::string kHeader =
    "The variables of the following rule(s) are not derivable from their premises, you may be "
    "performing unintended pattern matching.\n\n";
const std::string kBuiltins = "builtins: symmetric-encryption, hashing\n";
const std::string kR = "rule R: [ In(senc(x, k)) ] --> [ Out(x) ]\n";
const std::string kS = "rule S: [ In(<x, $A>) ] --> [ Out(x) ]\n";
const std::string kT = "rule T: [ In(h(y)) ] --> [ ]\n";

TEST(MessageDerivationLive, ReportsRulesWithUnderivableVariables) {
  EXPECT_EQ(checked(kBuiltins + kR + kS + kT),
            kHeader +
                "Rule R: \nFailed to derive Variable(s): k, x\n\nRule T: \nFailed to derive "
                "Variable(s): y");
}

TEST(MessageDerivationLive, SkippedAndDerivableRules) {
  EXPECT_EQ(checked(kBuiltins + "rule R [no_derivcheck]: [ In(senc(x, k)) ] --> [ Out(x) ]\n" + kT),
            kHeader + "Rule T: \nFailed to derive Variable(s): y");
  // The public variable gets its lemma too, and is derivable like x.
  EXPECT_EQ(checked(kBuiltins + kS), "");
  EXPECT_EQ(checked(""), "");
}

TEST(MessageDerivationLive, UnprovenLemmasAreNotDerivable) {
  // A prover that gives no proof leaves every lemma unproven, the public variable's too.
  const Roveru none{[](const ProofContext&, int, const System&, const IncrementalProof&) {
    return std::optional<IncrementalProof>();
  }};
  EXPECT_EQ(checked(kBuiltins + kS, none),
            kHeader + "Rule S: \nFailed to derive Variable(s): $A, x");
}

TEST(MessageDerivationLive, NaturalNumberVariableKeepsItsForm) {
  EXPECT_EQ(checked("builtins: hashing, natural-numbers\nrule N: [ In(h(%n)) ] --> [ ]"),
            kHeader + "Rule N: \nFailed to derive Variable(s): %n");
}

TEST(MessageDerivationLive, DiffRulesByProjection) {
  // D's left projection has only x, its right one only y; E's projections are equal. Left blocks
  // come first, each projection naming its diff rule.
  EXPECT_EQ(
      checkedDiff("builtins: hashing\n"
                  "rule D: [ In(h(diff(x, y))) ] --> [ ]\n"
                  "rule E: [ In(h(z)) ] --> [ ]"),
      kHeader +
          "Rule D: \nFailed to derive Variable(s): x\n\nRule E: \nFailed to derive Variable(s): "
          "z\n\n"
          "Rule D: \nFailed to derive Variable(s): y\n\nRule E: \nFailed to derive Variable(s): z");
  EXPECT_EQ(checkedDiff("builtins: hashing\nrule P: [ In(<x, diff(x, 'a')>) ] --> [ ]"), "");
}

TEST(MessageDerivationLive, FailingMaudeIsAnError) {
  OpenDiduro thy = theory(kBuiltins + kT);
  SignatureWithMaude sig = toSignatureWithMaude(defaultMaudePath(), thy._thySignature);
  thy = addIntrRuleACs(builtinIntruderRules(false, sig._sigMaudeInfo), std::move(thy));
  term::maude::Limits none = sig._sigMaudeInfo.limits();
  none.unify = none.variants = none.normalise = std::chrono::milliseconds(0);
  sig._sigMaudeInfo = sig._sigMaudeInfo.withLimits(none);
  std::optional<WfErrorReport> report;
  try {
    report = checkVariableDeducability(thy, sig, false, runAutoRoveru(autoProver()));
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("deadline"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(report.has_value());
}

}  // namespace message_derivation_checks_live_test
