// Verdicts of the automatic diff prover on small equivalence models: a restriction checked on a
// mirror must neither make an attack nor make the search endless.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Proof/Status.hpp"
#include "tests/diduro/Driver/DiffVerdictTestUtil.hpp"

namespace diduro {
namespace diff_verdict_live_test {

using namespace diffverdicttest;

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

TEST(DiffVerdicts, ADatabaseLookupOfAnotherEntryHasNoMirrorAndTheDocumentedIdiomsAvoidIt) {
  // The documented example: falsified, at the reader, with nothing observable.
  const Proved lookup = prove("diff/db_lookup.lorx", "Observational_equivalence");
  ASSERT_EQ(lookup.lemma.size(), 1u);
  EXPECT_EQ(incrementalDiffProofStatus(lookup.lemma[0]._lDiffProof), TraceFound);
  EXPECT_TRUE(lookup.lemma[0]._lDiffProof.node().children.contains("Rule_Reader"));
  for (const std::string flag : {"PRIVATE_KEY", "ONE_ENTRY"}) {
    const Proved p = prove("diff/db_lookup.lorx", "Observational_equivalence", {flag});
    ASSERT_EQ(p.lemma.size(), 1u) << flag;
    EXPECT_EQ(incrementalDiffProofStatus(p.lemma[0]._lDiffProof), CompleteProof) << flag;
  }
}

}  // namespace diff_verdict_live_test
}  // namespace diduro
