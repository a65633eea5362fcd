// The road system of the graph, dot and JSON tests: a small two-role protocol theory
// (tests/fixtures/graph/two_roles.lorx, roles given as rule attributes) read by the reader,
// closed with a live Maude, its secrecy lemma falsified by the automatic prover; the system of
// the step that found the trace. Built once per test program, on first use, so that Maude runs
// once whatever the number of tests reading it.
//
//   const diduro::graphtest::RoadSystem& road = diduro::graphtest::roadSystem();
//   road.system  // the solved system, road.path its case path below the lemma's root
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"

namespace diduro::graphtest {

struct RoadSystem {
  std::string file;
  std::string lemma;
  // The lemma's status as the front end prints it.
  std::string status;
  // The cases from the lemma's root down to the solved step.
  ProofPath path;
  System system;
};

namespace road_system_detail {

// The first step, in ascending case order, that ends its case as solved, with its path.
inline std::optional<std::pair<ProofPath, System>> solvedStep(const IncrementalProof& p,
                                                              ProofPath path) {
  const auto& step = root(p);
  if (const auto* f = std::get_if<Finished>(&step.psMethod))
    if (std::holds_alternative<Solved>(f->result) && step.psInfo)
      return std::pair{path, *step.psInfo};
  for (const auto& [name, child] : children(p)) {
    path.push_back(name);
    if (auto found = solvedStep(child, path)) return found;
    path.pop_back();
  }
  return std::nullopt;
}

inline RoadSystem buildRoadSystem() {
  RoadSystem road;
  road.file = goldentest::fixturePath("graph/two_roles.lorx");
  road.lemma = "nonce_secrecy";
  OpenDiduro open = reader::parseOpenDiduro({}, road.file);
  // The intruder's rules and the prover are the front end's, so that the front end's proof holds
  // the road's step.
  // In a statement of their own: an argument list that also moves `open` may read it moved from.
  std::vector<IntrRuleAC> intruder = builtinIntruderRules(false, open._thySignature._sigMaudeInfo);
  open = addIntrRuleACs(intruder, std::move(open));
  const Roveru prover = runAutoRoveru(
      AutoRoveru{std::nullopt, std::nullopt, std::nullopt, SolutionExtractor::CutDFS, false});
  const ClosedDiduro proved = proveDiduro([](const ClosedLemma&) { return true; }, prover,
                                          closeDiduro("maude", open, false));
  const std::optional<IncrementalProof> proof = lookupLemmaProof(road.lemma, proved);
  if (!proof) return road;
  road.status = showProofStatus(SystemTraceQuantifier::ExistsNoTrace, proofStatus(*proof));
  if (auto found = solvedStep(*proof, {})) {
    road.path = std::move(found->first);
    road.system = std::move(found->second);
  }
  return road;
}

}  // namespace road_system_detail

inline const RoadSystem& roadSystem() {
  static const RoadSystem road = road_system_detail::buildRoadSystem();
  return road;
}

}  // namespace diduro::graphtest
