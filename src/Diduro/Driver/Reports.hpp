// What a front end tells its user about a closed theory beside the verdicts: where a stored proof
// stopped replaying, and which messages the sources are left taking apart only partly. The texts
// are the front end's lines as they stand, without line breaks; the library prints none of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Proof/Step.hpp"

namespace diduro {

// The first place, in case order, where a stored proof did not replay: the path of case names
// down to it ("a/b", empty for the root) and the stored step there as printed. That is a sorry
// step "invalid proof step encountered" over the stored step it replaced, or a stored case the
// solver no longer makes (its steps keep no system). Nothing when the proof replayed in full.
struct UnreplayedStep {
  std::string path;
  std::string step;
  bool operator==(const UnreplayedStep&) const = default;
};
std::optional<UnreplayedStep> firstUnreplayedStep(const IncrementalProof& p);

// One line per lemma whose stored proof does not replay in full, in item order: "lemma NAME:
// stored proof does not replay at PATH: STEP; proved again" for a lemma that `selected` keeps
// (its proof is searched anew), "...; kept as sorry" for the others; PATH is "its root" there.
std::vector<std::string> unreplayedProofLines(
    const ClosedDiduro& thy, const std::function<bool(const ClosedLemma&)>& selected);

// The hint when the refined sources the search uses are left with partial deconstructions: "N
// partial deconstructions left: the proof search may not terminate. ..." and, indented, the rule
// and the message of the first three messages taken apart ("  Rule sends senc(x, k)"). Several
// sources often take apart the same message of the same rule, each with variables of its own: a
// message is named once, by its rule and its place among the rule's conclusions, and "  ..."
// stands last for whatever is not named. No lines when the sources are complete.
std::vector<std::string> partialDeconstructionsHint(const ClosedDiduro& thy);
std::vector<std::string> partialDeconstructionsHint(const std::vector<Source>& refined);

// The same for each side of a diff theory, each line of a side's hint after "LHS: " or "RHS: ":
// the hint of the sources its diff proofs use, else of those its side lemmas use.
std::vector<std::string> partialDeconstructionsHint(const ClosedDiffDiduro& thy);

}  // namespace diduro
