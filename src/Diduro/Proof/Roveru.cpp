/*
 * Builds each prover as a closure that owns copies of the provers, method or path it was made
 * from, so the parts may go away once they are combined. One proof value runs through a
 * combination: sequencing hands the first result to the second prover, while a fallback starts
 * again from the same input. An empty optional means "does not apply" and ends a sequence. The
 * one-step provers execute a method on the given system and ignore the proof already there,
 * whereas the sorry replacement returns a lazy tree whose prover runs as nodes are read. Several
 * of the trace and diff pairs share one template.
 */
#include "Diduro/Proof/Roveru.hpp"

#include <memory>
#include <utility>

#include "Diduro/Solver/Goals/DiffProofMethod.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"

namespace diduro {

namespace {

// The trace and diff provers differ only in their types; these are written once over both.
template <class Ctx, class Sys, class Prf, class RoveruRun>
RoveruRun mappendRun(RoveruRun p, RoveruRun q) {
  return [p = std::move(p), q = std::move(q)](const Ctx& c, int d, const Sys& s,
                                              const Prf& prf) -> std::optional<Prf> {
    std::optional<Prf> r = p(c, d, s, prf);
    if (!r) return std::nullopt;
    // q still gets the original s, not a system from one of r's leaves. A bare one-step prover as
    // q would therefore replace p's result by its own step on s; to work on the leaves p left
    // open, q has to be wrapped in the sorry replacement.
    return q(c, d, s, *r);
  };
}

template <class Ctx, class Sys, class Prf, class RoveruRun>
RoveruRun memptyRun() {
  return [](const Ctx&, int, const Sys&, const Prf& prf) -> std::optional<Prf> { return prf; };
}

// Open only when the sorry also carries a system: replaceSorries dereferences the annotation of an
// open end without testing it again.
template <class Step>
bool isOpenEnd(const Step& s);
template <>
bool isOpenEnd(const ProofStep<StepSystem>& s) {
  return std::holds_alternative<Sorry>(s.psMethod) && s.psInfo.has_value();
}
template <>
bool isOpenEnd(const DiffProofStep<DiffStepSystem>& s) {
  return std::holds_alternative<DiffSorry>(s.dpsMethod) && s.dpsInfo.has_value();
}

// The walk of replaceSorryRoveru: each node is computed when first looked at. The context is held
// by the walk, which outlives the call that started it.
template <class Ctx, class Prf, class RoveruRun>
Prf replaceSorries(const std::shared_ptr<const Ctx>& ctx, const RoveruRun& p, int depth,
                   const Prf& prf) {
  // Everything is captured by copy because the closure runs when the node is first read, by which
  // time the caller's arguments may be gone.
  return Prf::lazy([ctx, p, depth, prf]() -> typename Prf::Node {
    const auto& n = prf.node();
    if (isOpenEnd(n.root)) {
      // Sorries that p leaves inside its own result are not walked again, so one pass replaces
      // each open end at most once and ends even when p answers with another sorry.
      if (auto r = p(*ctx, depth, *proof_detail::infoOf(n.root), prf)) return r->node();
      return n;
    }
    typename Prf::Node out{n.root, {}};
    // Each child is only a lazy value here, so reading one case computes none of its siblings. The
    // depth is handed down unchanged: with depth 3, an open end five levels below still runs p at
    // 3.
    for (const auto& [name, sub] : n.children)
      out.children.emplace_hint(out.children.end(), name, replaceSorries(ctx, p, depth, sub));
    return out;
  });
}

template <class Ctx, class Sys, class Prf, class RoveruRun>
RoveruRun focusRun(ProofPath path, RoveruRun p) {
  // Without this shortcut an empty path would need a system recorded at the root; here p keeps the
  // one its caller passes.
  if (path.empty()) return p;
  return [path = std::move(path), p = std::move(p)](const Ctx& c, int d, const Sys&,
                                                    const Prf& prf) -> std::optional<Prf> {
    // Called at depth 2 with a path of three names, p runs at depth 5.
    const int below = d + static_cast<int>(path.size());
    return modifyAtPath(
        [&](const Prf& sub) -> std::optional<Prf> {
          const auto& sys = proof_detail::infoOf(sub.root());
          // A step converted from a skeleton has an empty annotation until it is replayed, so
          // there is no system to run p on.
          if (!sys) return std::nullopt;
          return p(c, below, *sys, sub);
        },
        path, prf);
  };
}

using RoveruRun = decltype(Roveru::runRoveru);
using DiffRoveruRun = decltype(DiffRoveru::runDiffRoveru);

}  // namespace

Roveru mappend(Roveru p, Roveru q) {
  return Roveru{mappendRun<ProofContext, System, IncrementalProof>(std::move(p.runRoveru),
                                                                   std::move(q.runRoveru))};
}
DiffRoveru mappend(DiffRoveru p, DiffRoveru q) {
  return DiffRoveru{mappendRun<DiffProofContext, DiffSystem, IncrementalDiffProof>(
      std::move(p.runDiffRoveru), std::move(q.runDiffRoveru))};
}

Roveru memptyRoveru() {
  // The run type is named as well, since there is no argument to deduce it from; it turns the
  // lambda into the function type that the struct stores.
  return Roveru{memptyRun<ProofContext, System, IncrementalProof, RoveruRun>()};
}
DiffRoveru memptyDiffRoveru() {
  return DiffRoveru{memptyRun<DiffProofContext, DiffSystem, IncrementalDiffProof, DiffRoveruRun>()};
}

Roveru mconcat(std::vector<Roveru> ps) {
  Roveru acc = memptyRoveru();
  // Folding from the back nests to the right: two provers give p1 ⊗ (p2 ⊗ identity). The elements
  // can be moved out because ps is this function's own copy.
  for (auto it = ps.rbegin(); it != ps.rend(); ++it) acc = mappend(std::move(*it), std::move(acc));
  return acc;
}
DiffRoveru mconcat(std::vector<DiffRoveru> ps) {
  DiffRoveru acc = memptyDiffRoveru();
  for (auto it = ps.rbegin(); it != ps.rend(); ++it) acc = mappend(std::move(*it), std::move(acc));
  return acc;
}

IncrementalProof unprovenLookAhead(const ProofContext& ctx, const System& s) {
  // A Finished leaf is no open end, so a later sorry replacement spends no prover run on a case
  // that already has its verdict.
  if (auto r = isFinished(ctx, s))
    return IncrementalProof(ProofStep<StepSystem>{Finished{std::move(*r)}, s});
  return unproven(StepSystem(s));
}

namespace {

// The step of m on s with one look-ahead leaf per case; nothing when m does not apply.
std::optional<IncrementalProof> roveruOneStep(const ProofContext& ctx, const ProofMethod& m,
                                              const System& s) {
  auto cases = execProofMethod(ctx, m, s);
  // Absent and empty differ: no result means m does not apply, while a result without cases gives
  // a step with no children.
  if (!cases) return std::nullopt;
  IncrementalProof::Children children;
  for (const auto& [name, sc] : *cases)
    children.emplace_hint(children.end(), name, unprovenLookAhead(ctx, sc));
  return IncrementalProof(ProofStep<StepSystem>{m, s}, std::move(children));
}

}  // namespace

// The depth and the current proof are unused, so whatever stood at the node is replaced.
Roveru oneStepRoveru(ProofMethod m) {
  return Roveru{[m = std::move(m)](const ProofContext& ctx, int, const System& s,
                                   const IncrementalProof&) { return roveruOneStep(ctx, m, s); }};
}

Roveru contradictionRoveru() {
  return Roveru{[](const ProofContext& ctx, int, const System& s,
                   const IncrementalProof&) -> std::optional<IncrementalProof> {
    // A verdict step always applies, so the first contradiction decides; the later checks need
    // not run.
    auto c = firstContradiction(ctx, s);
    if (!c) return std::nullopt;
    return roveruOneStep(ctx, Finished{Contradictory{std::move(*c)}}, s);
  }};
}

namespace {

// The step of m on ds with one unproven leaf per case; nothing when m does not apply.
std::optional<IncrementalDiffProof> diffRoveruOneStep(const DiffProofContext& ctx,
                                                      const DiffProofMethod& m,
                                                      const DiffSystem& ds) {
  auto cases = execDiffProofMethod(ctx, m, ds);
  if (!cases) return std::nullopt;
  IncrementalDiffProof::Children children;
  // No verdict is looked for here, so a case that is already contradictory stays open until
  // another prover runs on it.
  for (const auto& [name, dc] : *cases)
    children.emplace_hint(children.end(), name, diffUnproven(DiffStepSystem(dc)));
  return IncrementalDiffProof(DiffProofStep<DiffStepSystem>{m, ds}, std::move(children));
}

}  // namespace

DiffRoveru oneStepDiffRoveru(DiffProofMethod m) {
  return DiffRoveru{
      [m = std::move(m)](const DiffProofContext& ctx, int, const DiffSystem& ds,
                         const IncrementalDiffProof&) { return diffRoveruOneStep(ctx, m, ds); }};
}

DiffRoveru contradictionDiffRoveru() {
  return DiffRoveru{[](const DiffProofContext& ctx, int, const DiffSystem& ds,
                       const IncrementalDiffProof&) -> std::optional<IncrementalDiffProof> {
    // The side and the system are dereferenced below, so this test has to come first.
    if (!ds._dsCurrentRule || !ds._dsSide || !ds._dsSystem) return std::nullopt;
    const ProofContext& side = *ds._dsSide == Side::LHS ? ctx._dpcPCLeft : ctx._dpcPCRight;
    // Here a contradiction's step can be refused: if the method does not apply, the next
    // contradiction is tried, and the first accepted one gives the proof.
    for (auto& c : contradictions(side, *ds._dsSystem))
      if (auto r = diffRoveruOneStep(
              ctx, DiffBackwardSearchStep{Finished{Contradictory{std::move(c)}}}, ds))
        return r;
    return std::nullopt;
  }};
}

Roveru sorryRoveru(std::optional<std::string> reason) {
  return Roveru{
      [reason = std::move(reason)](const ProofContext&, int, const System& s,
                                   const IncrementalProof&) -> std::optional<IncrementalProof> {
        // The subtree found at the node is dropped, but its system is kept, so a later replacement
        // can still take up this leaf.
        return sorry(reason, StepSystem(s));
      }};
}
DiffRoveru sorryDiffRoveru(std::optional<std::string> reason) {
  return DiffRoveru{[reason = std::move(reason)](
                        const DiffProofContext&, int, const DiffSystem& s,
                        const IncrementalDiffProof&) -> std::optional<IncrementalDiffProof> {
    return diffSorry(reason, DiffStepSystem(s));
  }};
}

Roveru orelse(Roveru p, Roveru q) {
  return Roveru{[p = std::move(p.runRoveru), q = std::move(q.runRoveru)](
                    const ProofContext& c, int d, const System& s,
                    const IncrementalProof& prf) -> std::optional<IncrementalProof> {
    if (auto r = p(c, d, s, prf)) return r;
    return q(c, d, s, prf);
  }};
}

Roveru tryRoveru(Roveru p) {
  return Roveru{
      [p = std::move(p.runRoveru)](const ProofContext& c, int d, const System& s,
                                   const IncrementalProof& prf) -> std::optional<IncrementalProof> {
        if (auto r = p(c, d, s, prf)) return r;
        // Inside a sequence this keeps the run going where a prover that does not apply would end
        // it.
        return prf;
      }};
}

Roveru replaceSorryRoveru(Roveru p) {
  return Roveru{
      [p = std::move(p.runRoveru)](const ProofContext& c, int d, const System&,
                                   const IncrementalProof& prf) -> std::optional<IncrementalProof> {
        // The context is copied once per run and shared by all lazy nodes. The system argument is
        // ignored, as each open end brings its own.
        return replaceSorries(std::make_shared<const ProofContext>(c), p, d, prf);
      }};
}
DiffRoveru replaceDiffSorryRoveru(DiffRoveru p) {
  return DiffRoveru{[p = std::move(p.runDiffRoveru)](
                        const DiffProofContext& c, int d, const DiffSystem&,
                        const IncrementalDiffProof& prf) -> std::optional<IncrementalDiffProof> {
    return replaceSorries(std::make_shared<const DiffProofContext>(c), p, d, prf);
  }};
}

Roveru mapRoveruProof(std::function<IncrementalProof(const IncrementalProof&)> f, Roveru p) {
  return Roveru{[f = std::move(f), p = std::move(p.runRoveru)](
                    const ProofContext& c, int d, const System& s,
                    const IncrementalProof& prf) -> std::optional<IncrementalProof> {
    auto r = p(c, d, s, prf);
    if (!r) return std::nullopt;
    // The cuts such as cutOnSolvedDFS fit as f, so a lazy tree can be cut to its trace here.
    return f(*r);
  }};
}
DiffRoveru mapDiffRoveruDiffProof(
    std::function<IncrementalDiffProof(const IncrementalDiffProof&)> f, DiffRoveru p) {
  return DiffRoveru{[f = std::move(f), p = std::move(p.runDiffRoveru)](
                        const DiffProofContext& c, int d, const DiffSystem& s,
                        const IncrementalDiffProof& prf) -> std::optional<IncrementalDiffProof> {
    auto r = p(c, d, s, prf);
    if (!r) return std::nullopt;
    return f(*r);
  }};
}

Roveru focus(ProofPath path, Roveru p) {
  return Roveru{
      focusRun<ProofContext, System, IncrementalProof>(std::move(path), std::move(p.runRoveru))};
}
DiffRoveru focusDiff(ProofPath path, DiffRoveru p) {
  return DiffRoveru{focusRun<DiffProofContext, DiffSystem, IncrementalDiffProof>(
      std::move(path), std::move(p.runDiffRoveru))};
}

}  // namespace diduro
