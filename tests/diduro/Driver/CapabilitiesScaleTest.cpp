// The closed intruder rules of every builtin theory and of user equations: a chain feeds premise 0
// of a destruction rule (it grows by one destruction step at a time from a KD conclusion), so
// that premise must be the rule's KD premise, or no chain ever reaches the rule. Checked over the
// rule sets that closing gives the theories of tests/fixtures/capabilities/, which together use
// every builtin; tests/tools/capabilities.sh proves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace capabilities_scale_test {

TEST(ClosedIntruderRules, EveryDestructionRuleFedAtPremiseZero) {
  std::vector<std::filesystem::path> theories;
  for (const auto& e : std::filesystem::directory_iterator(goldentest::fixturePath("capabilities")))
    if (e.path().extension() == ".lorx") theories.push_back(e.path());
  std::sort(theories.begin(), theories.end());
  ASSERT_FALSE(theories.empty());

  std::vector<std::string> destructions;
  for (const auto& path : theories) {
    SCOPED_TRACE(path.filename().string());
    OpenDiduro thy = reader::parseOpenDiduro({}, path.string());
    const SignatureWithMaude sig = toSignatureWithMaude("maude", thy._thySignature);
    thy = addIntrRuleACs(builtinIntruderRules(false, sig._sigMaudeInfo), std::move(thy));
    const ClosedDiduro closed = closeDiduroWithMaude(sig, thy, false, false);
    for (const RuleAC& r : getClassifiedRules(closed)._crDestruct) {
      const auto* intr = std::get_if<IntrInfo<IntrRuleACInfo>>(&r._rInfo);
      if (!intr || !std::holds_alternative<DestrRule>(intr->info)) continue;
      const std::string text = utils::render(prettyRuleAC(r));
      ASSERT_FALSE(r._rPrems.empty()) << text;
      EXPECT_EQ(tagKind(r._rPrems[0].factTag), TagKind::KD) << text;
      destructions.push_back(std::get<DestrRule>(intr->info).name.bytes);
    }
  }
  // The theories close the destruction rules of every builtin and of user equations: a rule of a
  // symbol is named "_" and the symbol, then "_" and more for those of user equations.
  for (const std::string sym : {"exp", "inv", "pmult", "em", "xor", "union", "fst", "snd", "sdec",
                                "adec", "getMessage", "dec", "f", "unblind"}) {
    const std::string name = "_" + sym;
    EXPECT_TRUE(std::any_of(destructions.begin(), destructions.end(), [&](const std::string& d) {
      return d == name || d.rfind(name + "_", 0) == 0;
    })) << sym;
  }
}

}  // namespace capabilities_scale_test
}  // namespace diduro
