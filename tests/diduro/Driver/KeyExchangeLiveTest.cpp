// The library end to end: the key-exchange example closed with a running Maude, proved with the
// automatic prover, its verdicts and the attack trace checked; then opened, closed again and every
// proof replayed to the same verdict.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/KeyExchange.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace key_exchange_live_test {

using ClosedLemma = ProtoLemma<LNFormula, IncrementalProof>;

Roveru autoProver() {
  return runAutoRoveru(
      AutoRoveru{std::nullopt, std::nullopt, 40, SolutionExtractor::CutDFS, false});
}

std::string statusOf(const ClosedDiduro& thy, const std::string& name) {
  const ClosedLemma l = *lookupLemma(name, thy);
  return showProofStatus(toSystemTraceQuantifier(l._lTraceQuantifier), proofStatus(l._lProof));
}

// The systems of the solved leaves, in case order.
void solvedSystems(const IncrementalProof& p, std::vector<System>& out) {
  const auto* f = std::get_if<Finished>(&p.root().psMethod);
  if (f && std::holds_alternative<Solved>(f->result) && p.root().psInfo)
    out.push_back(*p.root().psInfo);
  for (const auto& [_, c] : p.children()) solvedSystems(c, out);
}

bool everyStepHoldsItsSystem(const IncrementalProof& p) {
  if (!p.root().psInfo) return false;
  for (const auto& [_, c] : p.children())
    if (!everyStepHoldsItsSystem(c)) return false;
  return true;
}

TEST(KeyExchange, ClosedProvedAndReplayed) {
  const ClosedDiduro closed = closeDiduro("maude", keyExchangeTheory(), false);
  const ClosedDiduro proved =
      proveDiduro([](const ClosedLemma&) { return true; }, autoProver(), closed);
  EXPECT_EQ(statusOf(proved, "session_key_secrecy"), "verified");
  EXPECT_EQ(statusOf(proved, "session_key_secrecy_no_reveal"), "falsified - found trace");
  EXPECT_EQ(statusOf(proved, "executable"), "verified");

  // The attack reveals the long-term key.
  std::vector<System> traces;
  solvedSystems(*lookupLemmaProof("session_key_secrecy_no_reveal", proved), traces);
  ASSERT_FALSE(traces.empty());
  bool revealed = false;
  for (const auto& [node, rule] : traces.front()._sNodes)
    revealed = revealed || getRuleName(rule) == "Reveal_ltk";
  EXPECT_TRUE(revealed);

  // A proof cut at its trace comes back with sorry steps for the cases the cut left out, so only
  // the verdicts are compared.
  const ClosedDiduro again =
      closeDiduroWithMaude(proved._thySignature, openDiduro(proved), false, false);
  for (const std::string name :
       {"session_key_secrecy", "session_key_secrecy_no_reveal", "executable"}) {
    EXPECT_EQ(statusOf(again, name), statusOf(proved, name)) << name;
    EXPECT_TRUE(everyStepHoldsItsSystem(*lookupLemmaProof(name, again))) << name;
  }
}

}  // namespace key_exchange_live_test
}  // namespace diduro
