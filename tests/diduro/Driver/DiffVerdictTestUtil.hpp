// Diff lemmas proved by the automatic prover on fixture theories, and the attack steps of their
// proofs, for the tests of the prover's verdicts.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "tests/diduro/Driver/DiffDriverTestUtil.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"

namespace diduro::diffverdicttest {

// The theory file below tests/fixtures/ (or above it, for examples/), with the default diff lemma,
// closed, and its diff lemma `lemma` proved by the automatic prover.
struct Proved {
  ClosedDiffDiduro thy;
  std::vector<DiffLemma<IncrementalDiffProof>> lemma;  // the one lemma of that name
};

inline Proved prove(const std::string& file, const std::string& lemma,
                    const std::vector<std::string>& flags = {}) {
  const OpenDiffDiduro open = diffdrivertest::withDiffIntruderRules(
      addDefaultDiffLemma(reader::parseOpenDiffDiduro(flags, goldentest::fixturePath(file))));
  const AutoRoveru a(std::nullopt, std::nullopt, std::nullopt, SolutionExtractor::CutDFS, false);
  ClosedDiffDiduro thy =
      proveDiffDiduro([&lemma](const std::string& name,
                               const std::vector<LemmaAttribute>&) { return name == lemma; },
                      runAutoRoveru(a), runAutoDiffRoveru(a), diffdrivertest::closeDiff(open));
  Proved out{std::move(thy), {}};
  for (const auto& l : getDiffLemmas(out.thy))
    if (l._lDiffName == lemma) out.lemma.push_back(l);
  return out;
}

// The diff systems of the attack steps of a proof.
inline void attacks(const IncrementalDiffProof& p, std::vector<DiffSystem>& out) {
  const auto& n = p.node();
  if (std::holds_alternative<DiffAttack>(n.root.dpsMethod) && n.root.dpsInfo)
    out.push_back(*n.root.dpsInfo);
  for (const auto& [_, sub] : n.children) attacks(sub, out);
}

}  // namespace diduro::diffverdicttest
