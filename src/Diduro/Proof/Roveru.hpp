// Provers: given the lemma's proof context, the depth of the node they are applied at (as the
// caller counts it), the system there and the current proof of that node, a prover gives a new
// proof for the node or nothing (it does not apply). Front ends combine the small provers here;
// combining runs nothing, and the proofs that `replaceSorryRoveru` builds are computed only as
// far as somebody walks them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Constraint/DiffSystem.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Proof/Step.hpp"

namespace diduro {

struct Roveru {
  std::function<std::optional<IncrementalProof>(const ProofContext&, int, const System&,
                                                const IncrementalProof&)>
      runRoveru;
};

struct DiffRoveru {
  std::function<std::optional<IncrementalDiffProof>(const DiffProofContext&, int, const DiffSystem&,
                                                    const IncrementalDiffProof&)>
      runDiffRoveru;
};

inline const auto& runRoveru(const Roveru& p) {
  return p.runRoveru;
}
inline const auto& runDiffRoveru(const DiffRoveru& p) {
  return p.runDiffRoveru;
}

// p ⊗ q: q runs on p's proof, with the context, depth and system that p was given; nothing when p
// gives nothing (q does not run then).
Roveru mappend(Roveru p, Roveru q);
DiffRoveru mappend(DiffRoveru p, DiffRoveru q);
// The identity: the proof unchanged, never nothing.
Roveru memptyRoveru();
DiffRoveru memptyDiffRoveru();
// p1 ⊗ (p2 ⊗ ( … ⊗ pn)); the identity for an empty list.
Roveru mconcat(std::vector<Roveru> ps);
DiffRoveru mconcat(std::vector<DiffRoveru> ps);

// The one-node proof of a new case: its verdict when the system is finished already, else the
// unproven step; annotated with the system.
IncrementalProof unprovenLookAhead(const ProofContext& ctx, const System& s);

// The method executed on the system: its step annotated with the system, each case a child of
// `unprovenLookAhead` under its name. Nothing when the method does not apply.
Roveru oneStepRoveru(ProofMethod m);
// The diff method executed on the diff system: its step annotated with the diff system, each case
// an unproven leaf of its own diff system (diff proofs do not look ahead).
DiffRoveru oneStepDiffRoveru(DiffProofMethod m);

// The system closed by its first contradiction: one `Finished` leaf annotated with the system.
// Nothing when the system has no contradiction.
Roveru contradictionRoveru();
// The same on the side's system of a diff system, stepped as a backward-search step. Nothing
// without a current rule, a side or a system: only a case of one rule on one side can be closed.
DiffRoveru contradictionDiffRoveru();

// The one-node proof `Sorry` reason annotated with the system; never nothing.
Roveru sorryRoveru(std::optional<std::string> reason);
DiffRoveru sorryDiffRoveru(std::optional<std::string> reason);

// p, and q with the same arguments only when p gives nothing.
Roveru orelse(Roveru p, Roveru q);
// p, or the given proof unchanged when p gives nothing.
Roveru tryRoveru(Roveru p);

// Always a proof: every `Sorry` node that carries a system is replaced by what p makes of its
// subtree there (kept when p gives nothing); every other node keeps its step and its cases are
// walked. p runs with the combined prover's depth at every open end, and only when that part of
// the result is examined.
Roveru replaceSorryRoveru(Roveru p);
DiffRoveru replaceDiffSorryRoveru(DiffRoveru p);

// f applied to p's proof; nothing when p gives nothing.
Roveru mapRoveruProof(std::function<IncrementalProof(const IncrementalProof&)> f, Roveru p);
DiffRoveru mapDiffRoveruDiffProof(
    std::function<IncrementalDiffProof(const IncrementalDiffProof&)> f, DiffRoveru p);

// p run on the subproof at the path, with the system recorded at that node and the caller's depth
// plus the path's length; the caller's system is ignored. Nothing when the path leads nowhere, the
// node carries no system, or p gives nothing there. The empty path gives p itself.
Roveru focus(ProofPath path, Roveru p);
DiffRoveru focusDiff(ProofPath path, DiffRoveru p);

}  // namespace diduro
