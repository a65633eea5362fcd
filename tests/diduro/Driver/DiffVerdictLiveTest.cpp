// Verdicts of the automatic diff prover on small equivalence models: a restriction that must not
// make an attack, an ordering restriction that must not make the search endless, and every
// attack the prover reports checked against the other side: no mirror of the attack's graph
// meets the other side's restrictions.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Mirror.hpp"
#include "Diduro/Constraint/Restrictions.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Text/Parser/Parser.hpp"
#include "tests/diduro/Driver/DiffDriverTestUtil.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"

namespace diduro {
namespace diff_verdict_live_test {

using namespace diffdrivertest;

// The theory file below tests/fixtures/ (or above it, for examples/), with the default diff lemma,
// closed, and its diff lemma `lemma` proved by the automatic prover.
struct Proved {
  ClosedDiffDiduro thy;
  std::vector<DiffLemma<IncrementalDiffProof>> lemma;  // the one lemma of that name
};

Proved prove(const std::string& file, const std::string& lemma,
             const std::vector<std::string>& flags = {}) {
  const OpenDiffDiduro open = withDiffIntruderRules(
      addDefaultDiffLemma(text::parser::parseOpenDiffDiduro(flags, goldentest::fixturePath(file))));
  const AutoRoveru a(std::nullopt, std::nullopt, std::nullopt, SolutionExtractor::CutDFS, false);
  ClosedDiffDiduro thy =
      proveDiffDiduro([&lemma](const std::string& name,
                               const std::vector<LemmaAttribute>&) { return name == lemma; },
                      runAutoRoveru(a), runAutoDiffRoveru(a), closeDiff(open));
  Proved out{std::move(thy), {}};
  for (const auto& l : getDiffLemmas(out.thy))
    if (l._lDiffName == lemma) out.lemma.push_back(l);
  return out;
}

// The diff systems of the attack steps of a proof.
void attacks(const IncrementalDiffProof& p, std::vector<DiffSystem>& out) {
  const auto& n = p.node();
  if (std::holds_alternative<DiffAttack>(n.root.dpsMethod) && n.root.dpsInfo)
    out.push_back(*n.root.dpsInfo);
  for (const auto& [_, sub] : n.children) attacks(sub, out);
}

TEST(DiffVerdicts, RestrictionsThatHoldOnBothSidesMakeNoAttack) {
  // Checked on a mirror, a restriction must not bind the adversary's message to a ciphertext
  // under the other side's key, nor wait for an action that no node of the mirror has (the
  // search would then solve the adversary's open messages without end).
  for (const auto& [file, lemma] : std::vector<std::pair<std::string, std::string>>{
           {"diff/restriction_mirror.lorx", "Rejection_indistinguishable"},
           {"diff/offline_guess.lorx", "Guessing"}}) {
    const Proved p = prove(file, lemma);
    ASSERT_EQ(p.lemma.size(), 1u) << file;
    EXPECT_EQ(incrementalDiffProofStatus(p.lemma[0]._lDiffProof), CompleteProof) << file;
    std::vector<DiffSystem> found;
    attacks(p.lemma[0]._lDiffProof, found);
    EXPECT_TRUE(found.empty()) << file;
  }
}

TEST(DiffVerdicts, EveryReportedAttackHasNoMirrorOnTheOtherSide) {
  struct Case {
    std::string file;
    std::vector<std::string> flags;
    std::string lemma;
  };
  for (const Case& c : std::vector<Case>{
           // ordered by an ordering restriction, the search still ends with the guess compared
           {"diff/ordered_guess.lorx", {}, "Guessing"},
           // the password tested twice, compared: a restriction true in every trace changes nothing
           {"diff/guess_twice.lorx", {}, "Guessing"},
           // sixteen steps down, on the deepening limit
           {"diff/deep_attack.lorx", {}, "Deep"},
           // a message rebuilt from a secret learnt late, compared with the one seen (and
           // derived another way) before: hashed, hashed in a pair, encrypted
           {"diff/echo_reveal.lorx", {}, "Echoed"},
           {"diff/echo_pair.lorx", {}, "Echoed"},
           {"diff/echo_aenc.lorx", {}, "Echoed"},
           // a signature checked on the value the left side signed
           {"diff/signed_choice.lorx", {}, "Checked"},
           {"../../examples/unlinkable_tags.lorx", {}, "Observational_equivalence"},
           {"print/readback_diff.lorx", {}, "observational"},
           {"theories/read-back/diff_macro_blocks.lorx", {}, "Observational_equivalence"},
           {"theories/read-back/diff_written_declarations.lorx",
            {},
            "Observational_equivalence"}}) {
    const Proved p = prove(c.file, c.lemma, c.flags);
    ASSERT_EQ(p.lemma.size(), 1u) << c.file;
    ASSERT_EQ(incrementalDiffProofStatus(p.lemma[0]._lDiffProof), TraceFound) << c.file;
    std::vector<DiffSystem> found;
    attacks(p.lemma[0]._lDiffProof, found);
    ASSERT_FALSE(found.empty()) << c.file;
    const DiffProofContext ctx = getDiffProofContext(p.lemma[0], p.thy);
    for (const DiffSystem& ds : found) {
      const Side other = opposite(*ds._dsSide);
      const std::vector<LNGuarded> rs =
          evaluateRestrictions_restrictions_(other, ctx._dpcRestrictions);
      // Each mirror, if any, certainly breaks a restriction of the other side.
      for (const System& m : getMirrorDG(ctx, *ds._dsSide, *ds._dsSystem))
        EXPECT_EQ(doRestrictionsHold(eitherProofContext(ctx, other), m, rs, true).first, TFalse)
            << c.file;
    }
  }
}

}  // namespace diff_verdict_live_test
}  // namespace diduro
