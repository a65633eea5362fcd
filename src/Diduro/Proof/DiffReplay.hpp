// Replaying a stored diff proof against the diff solver: each stored step other than a sorry step
// is executed on the diff system at its node, the solver's cases are matched by name with the
// stored ones, cases the stored proof lacks go to an extending diff prover, stored cases the
// solver does not give stay unreplayed, and a step that does not execute becomes the open sorry
// step "invalid proof step encountered" with the stored node below it. Computed node by node as
// the result is examined, like the replay of trace proofs.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Diduro/Proof/Replay.hpp"
#include "Diduro/Proof/Roveru.hpp"
#include "Diduro/Proof/Step.hpp"
#include "Diduro/Solver/Goals/DiffProofMethod.hpp"

namespace diduro {

// The sorry leaf "unhandled case" without a diff system.
inline IncrementalDiffProof checkAndExtendDiffRoveru_unhandledCase() {
  return diffSorry(std::optional<std::string>("unhandled case"), DiffStepSystem());
}

namespace diff_replay_detail {

using Extension = std::function<IncrementalDiffProof(int, const DiffSystem&)>;

// The stored steps kept without a diff system.
inline IncrementalDiffProof unreplayed(const IncrementalDiffProof& p) {
  return mapDiffProofInfo([](const DiffStepSystem&) { return DiffStepSystem(); }, p);
}

inline IncrementalDiffProof replayNode(std::shared_ptr<const DiffProofContext> ctx, Extension ext,
                                       int d, DiffSystem ds, IncrementalDiffProof node) {
  using P = IncrementalDiffProof;
  return P::lazy([ctx, ext, d, ds, node]() -> P::Node {
    const auto& n = node.node();
    const DiffProofMethod& m = n.root.dpsMethod;
    const DiffStepSystem here(ds);
    if (std::holds_alternative<DiffSorry>(m)) {
      P::Node out{DiffProofStep<DiffStepSystem>{m, here}, {}};
      for (const auto& [name, sub] : n.children)
        out.children.emplace_hint(out.children.end(), name, unreplayed(sub));
      return out;
    }
    const std::optional<DiffCaseMap> cases = execDiffProofMethod(*ctx, m, ds);
    if (!cases) {
      P::Node out{DiffProofStep<DiffStepSystem>{DiffSorry{std::string(kInvalidProofStep)}, here},
                  {}};
      out.children.emplace(CaseName(), unreplayed(node));
      return out;
    }
    auto merged = mergeMapsWith(
        // A case only the solver gives: extended at this node's own depth.
        [ext, d](const DiffSystem& sc) { return ext(d, sc); },
        [](const P& stored) { return unreplayed(stored); },
        [ctx, ext, d](const DiffSystem& sc, const P& stored) {
          return replayNode(ctx, ext, d + 1, sc, stored);
        },
        *cases, n.children);
    P::Node out{DiffProofStep<DiffStepSystem>{m, here}, {}};
    for (auto& [name, value] : merged)
      out.children.emplace_hint(out.children.end(), name, P::lazy([value = value]() -> P::Node {
                                  return value.get().node();
                                }));
    return out;
  });
}

}  // namespace diff_replay_detail

// Replays the given diff proof and extends the cases it lacks with p (falling back to the
// "unhandled case" leaf); always a proof. The stored proof's own annotations are not used.
inline DiffRoveru checkAndExtendDiffRoveru(DiffRoveru p) {
  return DiffRoveru{[p = std::move(p.runDiffRoveru)](
                        const DiffProofContext& ctx, int d, const DiffSystem& ds,
                        const IncrementalDiffProof& prf) -> std::optional<IncrementalDiffProof> {
    auto held = std::make_shared<const DiffProofContext>(ctx);
    diff_replay_detail::Extension ext = [p, held](int d2, const DiffSystem& s2) {
      const IncrementalDiffProof unhandled = checkAndExtendDiffRoveru_unhandledCase();
      auto r = p(*held, d2, s2, unhandled);
      return r ? *r : unhandled;
    };
    return diff_replay_detail::replayNode(held, std::move(ext), d, ds, prf);
  }};
}

}  // namespace diduro
