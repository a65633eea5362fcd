// Closed theories through their bytes: decoding starts the Maude program the caller names and
// never the one stored in the bytes. Starts the installed Maude.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Diduro/Theory/DiduroObject.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Binary.hpp"

namespace diduro {
namespace diduro_object_live_test {

namespace fs = std::filesystem;

TEST(DiduroObjectLive, ClosedTheoryDecodesWithTheCallersMaude) {
  // The process id in the name keeps test processes that run at the same time from sharing a
  // marker or script.
  const fs::path dir = fs::temp_directory_path() / ("orvel-closed-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path marker = dir / "marker";
  const fs::path script = dir / "fake-maude.sh";
  {
    // The inner block closes the stream, so the script is fully written before its permissions
    // change and anything could start it.
    std::ofstream out(script);
    // The script leaves the marker and then becomes the real Maude with the same arguments.
    // Running it by mistake would therefore still give right answers, and the marker is what tells
    // the two cases apart.
    out << "#!/bin/sh\ntouch '" << marker.string() << "'\nexec maude \"$@\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);

  const SignatureWithMaude running = toSignatureWithMaude("maude", emptySignaturePure(false));
  ClassifiedRules rules{{testing::protoAC("P", {}, {testing::st("B", {})})}, {}, {}};
  // The signature pairs the live handle of running with the script's path, so the path that is
  // encoded differs from the program in use.
  ClosedDiduro thy{"closed",
                   "",
                   {GoalNrRanking{}},
                   {},
                   SignatureWithMaude(running._sigMaudeInfo, script.string()),
                   ClosedRuleCache(rules, {}, {}, {}),
                   {LemmaItem<IncrementalProof>{mapLemmaProof(
                        skeletonToIncrementalProof, unprovenLemma(std::string("l"), {}, AllTraces,
                                                                  theorytest::formulaPool()[2]))},
                    TextItem{{"", "note"}}},
                   defaultOption(),
                   true};
  const auto bytes = utils::toBytes(thy);
  utils::Decoder d(bytes);
  const ClosedDiduro back = decodeClosedDiduro(d, "maude");
  EXPECT_EQ(d.remaining(), 0u);
  EXPECT_EQ(back, thy);
  EXPECT_EQ(back._thySignature._sigMaudeInfo.path(), "maude");
  // Comparing addresses shows that decoding made its own process object instead of sharing the one
  // from running.
  EXPECT_NE(&back._thySignature._sigMaudeInfo.process(), &running._sigMaudeInfo.process());
  // The stored path is written back, not run, and the decoded theory's Maude answers.
  EXPECT_EQ(utils::toBytes(back), bytes);
  const term::LNTerm a = term::pubTerm("a");
  const term::LNTerm pair =
      term::fAppPair<term::LNTerm>(a, term::varTerm(term::LVar("x", term::LSortMsg, 0)));
  EXPECT_EQ(term::norm_(term::fAppNoEq<term::LNTerm>(term::fstSym(), {pair}),
                        back._thySignature._sigMaudeInfo),
            a);
  // Checked after the normalisation above, so a Maude started as late as its first query would be
  // noticed too.
  EXPECT_FALSE(fs::exists(marker));
  fs::remove_all(dir);
}

}  // namespace diduro_object_live_test
}  // namespace diduro
