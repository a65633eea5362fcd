// Theories for the driver's tests: open theories over the solver fixture's signature (pairing, a
// hash, symmetric encryption) written as rule and formula texts, closed lemmas with small proofs,
// and a closed theory whose cache is made by hand so that every field it hands on is told apart.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Theory/AutoSources.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro::drivertest {

using solvertest::RuleText;

inline const term::MaudeSig& sig() {
  static const term::MaudeSig s = term::maudeSig(solvertest::plainSig());
  return s;
}
// One Maude for the whole test program; closing never stops it.
inline const SignatureWithMaude& maude() {
  static const SignatureWithMaude s(term::startMaude("maude", sig()));
  return s;
}

inline LNFormula formula(std::string_view text) {
  return solvertest::parseFormula(sig(), text);
}

// ---- open theories ----------------------------------------------------------------------------

// No items; the signature's intruder rules in the cache.
inline OpenDiduro emptyOpen() {
  OpenDiduro thy = defaultOpenDiduro(false);
  thy._thyName = "Fixture";
  thy._thySignature = SignaturePure{sig()};
  std::vector<IntrRuleAC> intruder = specialIntruderRules(false);
  for (const IntrRuleAC& r : subtermIntruderRules(false, sig())) intruder.push_back(r);
  return addIntrRuleACs(intruder, std::move(thy));
}

inline OpenDiduro withRules(const std::vector<RuleText>& rules, OpenDiduro thy) {
  for (const RuleText& r : rules) {
    std::optional<OpenDiduro> next = addProtoRule(solvertest::readRule(sig(), r), std::move(thy));
    if (!next) utils::fatal("fixture rule refused: " + r.name);
    thy = std::move(*next);
  }
  return thy;
}

inline OpenDiduro withLemma(const std::string& name, TraceQuantifier q, std::string_view text,
                            OpenDiduro thy, std::vector<LemmaAttribute> attributes = {},
                            const ProofSkeleton& proof = unprovenProof()) {
  auto l = unprovenLemma(name, std::move(attributes), q, formula(text));
  l._lProof = proof;
  std::optional<OpenDiduro> next = addLemma(std::move(l), std::move(thy));
  if (!next) utils::fatal("fixture lemma refused: " + name);
  return std::move(*next);
}

// ---- closed lemmas and a hand-made closed theory ----------------------------------------------

inline IncrementalProof unprovenIncremental() {
  return skeletonToIncrementalProof(unprovenProof());
}

inline ClosedLemma closedLemma(const std::string& name, TraceQuantifier q, std::string_view text,
                               std::vector<LemmaAttribute> attributes = {},
                               IncrementalProof proof = unprovenIncremental()) {
  const LNFormula f = formula(text);
  return ClosedLemma{name, "", false, q, f, f, std::move(attributes), std::move(proof)};
}

// A source without cases told apart from others by its split number.
inline Source markerSource(int n) {
  return Source{SplitG{SplitId{utils::Integer(n)}}, {}};
}
// Raw sources [1], refined sources [2, 3], no injective facts.
inline ClosedRuleCache handCache(ClassifiedRules rules = {}, InjectiveFactInstances insts = {}) {
  return ClosedRuleCache(std::move(rules), {markerSource(1)}, {markerSource(2), markerSource(3)},
                         std::move(insts));
}

inline ClosedDiduro handClosed(std::vector<ClosedItem> items = {},
                               ClosedRuleCache cache = handCache()) {
  return ClosedDiduro{"Fixture",        "",       {},   {}, maude(), std::move(cache),
                      std::move(items), Option{}, false};
}

}  // namespace diduro::drivertest
