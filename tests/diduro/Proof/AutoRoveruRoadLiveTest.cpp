// The prove step of the road on a small protocol read with the parsers and closed with its
// variants: a key server and a sender of a secret under the key. The prover proves the secrecy
// lemma, and finds the attack once a rule reveals the key. Each proof is printed, read back as a
// skeleton and replayed on the same initial system; the replay must give back what the prover
// built, node for node.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Pretty.hpp"
#include "Diduro/Proof/Replay.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Reader/ProofScript.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace auto_roveru_road_live_test {

using Sys = StepSystem;

// Key:    [Fr(~k)] --> [!Key(~k)]
// Send:   [!Key(k), Fr(~n)] --[Secret(~n)]-> [Out(senc(~n, k))]
// Reveal: [!Key(k)] --> [Out(k)]
std::vector<solvertest::RuleText> rules(bool reveal) {
  std::vector<solvertest::RuleText> rs{
      {"Key", {"Fr(~k)"}, {}, {"!Key(~k)"}},
      {"Send", {"!Key(k)", "Fr(~n)"}, {"Secret(~n)"}, {"Out(senc(~n, k))"}},
  };
  if (reveal) rs.push_back({"Reveal", {"!Key(k)"}, {}, {"Out(k)"}});
  return rs;
}
const solvertest::SolverTheory& keptTheory() {
  static const solvertest::SolverTheory th =
      solvertest::makeTheory(solvertest::plainSig(), rules(false));
  return th;
}
const solvertest::SolverTheory& revealedTheory() {
  static const solvertest::SolverTheory th =
      solvertest::makeTheory(solvertest::plainSig(), rules(true));
  return th;
}

System lemmaSystem(const solvertest::SolverTheory& th) {
  return formulaToSystem(
      {}, SourceKind::RefinedSource, SystemTraceQuantifier::ExistsNoTrace, false,
      solvertest::parseFormula(th.sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)"));
}

IncrementalProof prove(const solvertest::SolverTheory& th) {
  const System s = lemmaSystem(th);
  auto r =
      runAutoRoveru(AutoRoveru(std::nullopt, std::nullopt, 12, SolutionExtractor::CutDFS, false))
          .runRoveru(th.context, 0, s, unproven(Sys()));
  EXPECT_TRUE(r);
  return r ? *r : unproven(Sys());
}

// Printed, read back, and replayed by a prover that extends nothing.
IncrementalProof roundTrip(const solvertest::SolverTheory& th, const IncrementalProof& p) {
  const std::string script = utils::render(prettyProof(p));
  auto o = utils::parsec::runOutcome(reader::startProofSkeleton(), reader::mkStateSig(th.sig),
                                     utils::parsec::Input("proof", script));
  EXPECT_TRUE(o.value) << script << "\n" << o.error.str();
  if (!o.value) return unproven(Sys());
  const Roveru nothing{
      [](const ProofContext&, int, const System&,
         const IncrementalProof&) -> std::optional<IncrementalProof> { return std::nullopt; }};
  auto r = checkAndExtendRoveru(nothing).runRoveru(th.context, 0, lemmaSystem(th),
                                                   skeletonToIncrementalProof(*o.value));
  EXPECT_TRUE(r);
  return r ? *r : unproven(Sys());
}

// What printing keeps of a method: no sorry reason, no contradiction.
ProofMethod printed(ProofMethod m) {
  if (std::holds_alternative<Sorry>(m)) return Sorry{};
  if (const auto* f = std::get_if<Finished>(&m);
      f && std::holds_alternative<Contradictory>(f->result))
    return Finished{Contradictory{}};
  return m;
}

// Node for node: same cases, same printed method, same system. `unhandled` counts the replay's
// leaves for cases the prover's proof does not hold.
void sameProof(const IncrementalProof& prover, const IncrementalProof& replay,
               const std::string& at, int& unhandled) {
  const auto& a = prover.node();
  const auto& b = replay.node();
  EXPECT_EQ(printed(a.root.psMethod), printed(b.root.psMethod)) << at;
  EXPECT_EQ(a.root.psInfo, b.root.psInfo) << at;
  for (const auto& [name, sub] : b.children) {
    auto it = a.children.find(name);
    if (it == a.children.end()) {
      EXPECT_EQ(sub, checkAndExtendRoveru_unhandledCase()) << at << "/" << name;
      ++unhandled;
      continue;
    }
    sameProof(it->second, sub, at + "/" + name, unhandled);
  }
  for (const auto& [name, sub] : a.children)
    EXPECT_TRUE(b.children.count(name)) << at << "/" << name;
}

TEST(AutoRoveruRoadLive, SecretUnderAKeptKeyIsVerified) {
  const IncrementalProof p = prove(keptTheory());
  EXPECT_EQ(showProofStatus(SystemTraceQuantifier::ExistsNoTrace, proofStatus(p)), "verified")
      << utils::render(prettyProof(p));
  const IncrementalProof r = roundTrip(keptTheory(), p);
  int unhandled = 0;
  sameProof(p, r, "", unhandled);
  EXPECT_EQ(unhandled, 0);
}

TEST(AutoRoveruRoadLive, RevealedKeyGivesTheAttack) {
  const IncrementalProof p = prove(revealedTheory());
  EXPECT_EQ(showProofStatus(SystemTraceQuantifier::ExistsNoTrace, proofStatus(p)),
            "falsified - found trace");
  const IncrementalProof r = roundTrip(revealedTheory(), p);
  int unhandled = 0;
  sameProof(p, r, "", unhandled);
  EXPECT_GT(unhandled, 0) << "the cut siblings come back unhandled";
  EXPECT_EQ(showProofStatus(SystemTraceQuantifier::ExistsNoTrace, proofStatus(r)),
            "falsified - found trace");
}

}  // namespace auto_roveru_road_live_test
}  // namespace diduro
