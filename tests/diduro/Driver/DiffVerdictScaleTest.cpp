// Every attack the automatic diff prover reports, on small equivalence models, an example and diff
// theories read back from their printed form, checked against the other side: no mirror of the
// attack's graph meets the other side's restrictions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/Mirror.hpp"
#include "Diduro/Constraint/Restrictions.hpp"
#include "Diduro/Proof/Status.hpp"
#include "tests/diduro/Driver/DiffVerdictTestUtil.hpp"

namespace diduro {
namespace diff_verdict_scale_test {

using namespace diffverdicttest;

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

}  // namespace diff_verdict_scale_test
}  // namespace diduro
