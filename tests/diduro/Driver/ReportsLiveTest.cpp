// The reports beside the verdicts: where a stored proof stopped replaying (proofs written as code)
// and the hint at sources left with partial deconstructions (theories closed with Maude).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/Reports.hpp"
#include "tests/diduro/Driver/DriverTestUtil.hpp"

namespace diduro {
namespace reports_live_test {

using namespace drivertest;
using prooftest::step;
using P = StepSystem;

const char* kLemmaText = "All x #i. Secret(x) @ #i ==> not (Ex #j. K(x) @ #j)";

IncrementalProof closedCase() {
  return step<P>(prooftest::contradiction(), solvertest::initialSystem());
}
// A stored step the solver refused, as replaying keeps it: a sorry over the stored step.
IncrementalProof refused(ProofMethod stored) {
  return step<P>(Sorry{std::string("invalid proof step encountered")}, solvertest::initialSystem(),
                 {{"", step<P>(std::move(stored), std::nullopt)}});
}

TEST(Reports, FirstUnreplayedStep) {
  const System s = solvertest::initialSystem();
  const struct {
    const char* what;
    IncrementalProof proof;
    std::optional<UnreplayedStep> want;
  } cases[] = {
      {"replayed in full", step<P>(Simplify{}, s, {{"a", closedCase()}, {"b", closedCase()}}),
       std::nullopt},
      {"a sorry of the search is no replay failure",
       step<P>(Simplify{}, s, {{"a", step<P>(Sorry{std::string("bound 3 hit")}, s)}}),
       std::nullopt},
      {"refused at the root", refused(prooftest::solved()),
       UnreplayedStep{"", "SOLVED // trace found"}},
      {"refused two cases down, the unnamed case adding nothing to the path",
       step<P>(Simplify{}, s,
               {{"a", closedCase()},
                {"b", step<P>(Simplify{}, s,
                              {{"", step<P>(Simplify{}, s, {{"c", refused(Simplify{})}})}})}}),
       UnreplayedStep{"b/c", "simplify"}},
      {"a stored case the solver no longer makes, before a later refusal",
       step<P>(
           Simplify{}, s,
           {{"a", step<P>(prooftest::contradiction(), std::nullopt)}, {"b", refused(Simplify{})}}),
       UnreplayedStep{"a", "contradiction"}},
  };
  for (const auto& c : cases) EXPECT_EQ(firstUnreplayedStep(c.proof), c.want) << c.what;
}

TEST(Reports, UnreplayedProofLinesSayWhatHappensToTheLemma) {
  const ClosedDiduro thy = handClosed({
      LemmaItem<IncrementalProof>{closedLemma("fine", AllTraces, kLemmaText, {}, closedCase())},
      LemmaItem<IncrementalProof>{
          closedLemma("chosen", AllTraces, kLemmaText, {}, refused(prooftest::solved()))},
      LemmaItem<IncrementalProof>{closedLemma(
          "left", AllTraces, kLemmaText, {},
          step<P>(Simplify{}, solvertest::initialSystem(), {{"x", refused(Simplify{})}}))},
  });
  EXPECT_EQ(unreplayedProofLines(thy, [](const ClosedLemma& l) { return l._lName == "chosen"; }),
            (std::vector<std::string>{
                "lemma chosen: stored proof does not replay at its root: SOLVED // trace found; "
                "proved again",
                "lemma left: stored proof does not replay at x: simplify; kept as sorry"}));
}

// Rule B decrypts whatever it is given and sends the plaintext out: the sources keep partial
// deconstructions of what it sends, named once however many sources take it apart.
TEST(Reports, PartialDeconstructionsHint) {
  const OpenDiduro forwarding =
      withRules({{"A", {"Fr(~k)", "Fr(~m)"}, {}, {"Out(senc(~m, ~k))", "!K(~k)"}},
                 {"B", {"!K(k)", "In(senc(x, k))"}, {}, {"Out(x)"}}},
                emptyOpen());
  const std::vector<std::string> hint =
      partialDeconstructionsHint(closeDiduroWithMaude(maude(), forwarding, false, false));
  ASSERT_EQ(hint.size(), 2U);
  EXPECT_TRUE(hint[0].ends_with(
      " partial deconstructions left: the proof search may not terminate. Add a [sources] lemma, "
      "or try --auto-sources or --heuristic=S."))
      << hint[0];
  // The message as the source's case holds it, its variables renamed.
  EXPECT_TRUE(hint[1].starts_with("  B sends ")) << hint[1];

  const OpenDiduro complete = withRules({{"Hash", {"Fr(~n)"}, {}, {"Out(h(~n))"}}}, emptyOpen());
  EXPECT_TRUE(
      partialDeconstructionsHint(closeDiduroWithMaude(maude(), complete, false, false)).empty());
}

}  // namespace reports_live_test
}  // namespace diduro
