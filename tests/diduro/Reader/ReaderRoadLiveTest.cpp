// The road from a theory file: the key-exchange example read from a file, one lemma from a file
// included under "#ifdef", closed with a running Maude, proved by the automatic prover, printed;
// the printed text read back and closed replays every proof with the same status.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/KeyExchange.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "tests/diduro/Reader/ReaderTestUtil.hpp"
#include "utils/Doc.hpp"

namespace reader_road_live_test {

using namespace diduro;
using namespace diduro::reader;
using namespace reader_test_util;
using ClosedLemma = ProtoLemma<LNFormula, IncrementalProof>;

std::string statusOf(const ClosedDiduro& thy, const std::string& name) {
  const auto l = lookupLemma(name, thy);
  if (!l) return "missing";
  return showProofStatus(toSystemTraceQuantifier(l->_lTraceQuantifier), proofStatus(l->_lProof));
}

TEST(ReaderRoad, KeyExchangeFromAFileClosedProvedPrintedAndReadBack) {
  std::ifstream in(goldentest::fixturePath("theories/key_exchange.lorx"));
  std::stringstream text;
  text << in.rdbuf();
  std::string main = text.str();
  const std::size_t end = main.rfind("end");
  ASSERT_NE(end, std::string::npos);
  main.insert(end, "#ifdef EXTRA\n#include \"extra.lorx\"\n#endif\n\n");
  ScratchDir dir;
  dir.write("extra.lorx",
            "lemma registered_before_sent [reuse]:\n"
            "  \"All A B sk #i. Sent(A, B, sk) @ #i ==> Ex #j. Register(A, B) @ #j & #j < #i\"\n");
  OpenDiduro open = parseOpenDiduro({"EXTRA"}, dir.write("main.lorx", main));
  ASSERT_EQ(diduroLemmas(open).size(), 4u);
  // the same theory as the one the driver builds in code
  const OpenDiduro inCode = keyExchangeTheory();
  EXPECT_EQ(diduroRules(open), diduroRules(inCode));
  EXPECT_EQ(diduroRestrictions(open), diduroRestrictions(inCode));
  EXPECT_EQ(open._thySignature, inCode._thySignature);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(diduroLemmas(open)[i]._lFormula, diduroLemmas(inCode).at(i)._lFormula) << i;
    EXPECT_EQ(diduroLemmas(open)[i]._lTraceQuantifier, diduroLemmas(inCode).at(i)._lTraceQuantifier)
        << i;
  }
  // The intruder's rules come from the front end, as for every theory read, not from the file.
  // The rules are read off the signature before the theory is moved into the call: in one
  // argument list the move may come first, leaving an intruder without the equations' rules.
  const auto withIntruder = [](OpenDiduro thy) {
    const std::vector<IntrRuleAC> rules =
        builtinIntruderRules(false, thy._thySignature._sigMaudeInfo);
    return addIntrRuleACs(rules, std::move(thy));
  };
  open = withIntruder(std::move(open));

  const Roveru prover =
      runAutoRoveru(AutoRoveru{std::nullopt, std::nullopt, 40, SolutionExtractor::CutDFS, false});
  const ClosedDiduro proved = proveDiduro([](const ClosedLemma&) { return true; }, prover,
                                          closeDiduro("maude", open, false));
  // The printed theory holds the proofs, so a wrong verdict shows where the search went.
  const std::string printed = utils::render(prettyClosedDiduro(proved));
  EXPECT_EQ(statusOf(proved, "session_key_secrecy"), "verified") << printed;
  EXPECT_EQ(statusOf(proved, "session_key_secrecy_no_reveal"), "falsified - found trace")
      << printed;
  EXPECT_EQ(statusOf(proved, "executable"), "verified") << printed;
  EXPECT_EQ(statusOf(proved, "registered_before_sent"), "verified") << printed;

  auto back = parseOpenDiduroString({}, printed);
  ASSERT_EQ(back.index(), 1u) << std::get<0>(back).str() << "\n" << printed;
  const ClosedDiduro replayed = closeDiduro("maude", withIntruder(std::get<1>(back)), false);
  for (const std::string name : {"session_key_secrecy", "session_key_secrecy_no_reveal",
                                 "executable", "registered_before_sent"})
    EXPECT_EQ(statusOf(replayed, name), statusOf(proved, name)) << name;
}

}  // namespace reader_road_live_test
