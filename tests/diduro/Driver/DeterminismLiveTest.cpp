// Closing and proving do not depend on how their parallel work is scheduled: a theory of thirty
// rules closed and proved on one thread and on all cores gives equal theories and the same text.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "tests/diduro/Driver/DriverTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace determinism_live_test {

using namespace drivertest;

// Ten key servers, each with a sender and a receiver: thirty rules, three lemmas.
OpenDiduro thirtyRules() {
  std::vector<RuleText> rules;
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    rules.push_back({"Key" + n, {"Fr(~k)"}, {}, {"!K" + n + "(~k)"}});
    rules.push_back(
        {"Send" + n, {"!K" + n + "(k)", "Fr(~m)"}, {"Sent" + n + "(~m)"}, {"Out(senc(~m, k))"}});
    rules.push_back(
        {"Recv" + n, {"!K" + n + "(k)", "In(senc(x, k))"}, {"Got" + n + "(x)"}, {"Out(h(x))"}});
  }
  OpenDiduro thy = withRules(rules, emptyOpen());
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    thy = withLemma("secret" + n, AllTraces,
                    "All m #i. Sent" + n + "(m) @ #i ==> not (Ex #j. K(m) @ #j)", std::move(thy));
  }
  return thy;
}

std::string text(const ClosedDiduro& thy) {
  return utils::render(prettyClosedDiduro(thy)) + "\n" + utils::render(prettyClosedSummary(thy)) +
         "\n" + utils::render(prettyPrecomputation(thy));
}

// Proofs and cache fields are computed when first read: the texts read them all, so everything
// is computed under the caller's thread limit.
struct Outcome {
  ClosedDiduro closed;
  ClosedDiduro proved;
  std::string closedText;
  std::string provedText;
};

Outcome run() {
  ClosedDiduro closed = closeDiduroWithMaude(maude(), thirtyRules(), true, false);
  const Roveru prover =
      runAutoRoveru(AutoRoveru{std::nullopt, std::nullopt, 30, SolutionExtractor::CutDFS, false});
  ClosedDiduro proved = proveDiduro([](const ClosedLemma&) { return true; }, prover, closed);
  std::string closedText = text(closed);
  std::string provedText = text(proved);
  return {std::move(closed), std::move(proved), std::move(closedText), std::move(provedText)};
}

TEST(Determinism, OneThreadAndAllCoresAgree) {
  const Outcome parallel = run();
  const Outcome single = [] {
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    return run();
  }();
  EXPECT_EQ(single.closedText, parallel.closedText);
  EXPECT_EQ(single.provedText, parallel.provedText);
  EXPECT_TRUE(single.closed == parallel.closed);
  EXPECT_TRUE(single.proved == parallel.proved);
}

}  // namespace determinism_live_test
}  // namespace diduro
