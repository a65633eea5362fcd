// The automatic prover, the verifier's main loop: from a lemma's system it grows a proof tree on
// demand, each node taking the first method the goal ranking of its depth offers and getting one
// child per case of it; an optional bound turns the nodes that many steps down into sorry leaves,
// and the solution extractor decides how much of the (possibly infinite) tree is ever computed.
//
// The heuristic, the tactics and the theory's reducible function symbols are fixed once per call
// and shared by every node. Under `CutDFS` and `CutMixed` nodes are computed on several threads at
// once: their Maude queries share the theory's handle, which serialises them, and oracle programs
// may run side by side.
//
// Every step's annotation is present. The root and the solved steps hold their systems; the other
// steps make theirs again from the step above when read (see `StepSystem`), so that a search of
// many thousand steps does not keep a system per step.
//
// `CutNothing` without `apBound` returns the unbounded tree: a front end that prints or folds it
// must set a bound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Proof/Roveru.hpp"
#include "Diduro/Proof/SolutionExtractor.hpp"
#include "term/FunSym.hpp"
#include "utils/Binary.hpp"

namespace diduro {

// The prover's settings, filled by the front end: there is no default value. Encoded as the five
// fields in order, without a constructor index.
struct AutoRoveru {
  AutoRoveru(std::optional<Heuristic> defaultHeuristic,
             std::optional<std::vector<Tactic>> defaultTactic, std::optional<std::int64_t> bound,
             SolutionExtractor cut, bool quitOnEmpty)
      : apDefaultHeuristic(std::move(defaultHeuristic)),
        apDefaultTactic(std::move(defaultTactic)),
        apBound(bound),
        apCut(cut),
        quitOnEmptyOracle(quitOnEmpty) {}

  // Used instead of the proof context's heuristic when present (and not empty).
  std::optional<Heuristic> apDefaultHeuristic;
  // Used instead of the proof context's tactics when present.
  std::optional<std::vector<Tactic>> apDefaultTactic;
  // The nodes this many steps below the start become sorry leaves.
  std::optional<std::int64_t> apBound;
  SolutionExtractor apCut;
  // Copied into the oracle and tactic rankings of a trace lemma's heuristic.
  bool quitOnEmptyOracle;
};

inline const std::optional<Heuristic>& apDefaultHeuristic(const AutoRoveru& a) {
  return a.apDefaultHeuristic;
}
inline const std::optional<std::vector<Tactic>>& apDefaultTactic(const AutoRoveru& a) {
  return a.apDefaultTactic;
}
inline const std::optional<std::int64_t>& apBound(const AutoRoveru& a) {
  return a.apBound;
}
inline SolutionExtractor apCut(const AutoRoveru& a) {
  return a.apCut;
}
inline bool quitOnEmptyOracle(const AutoRoveru& a) {
  return a.quitOnEmptyOracle;
}

void encode(utils::Encoder& e, const AutoRoveru& a);
AutoRoveru decode(utils::Decoder& d, utils::Tag<AutoRoveru>);
constexpr std::size_t encodedMinSize(utils::Tag<AutoRoveru>) {
  return 5;
}

// The prover's heuristic, else the context's, else `SmartRanking` false; an empty one counts as
// absent. The quit flag replaces that of every oracle and tactic ranking of a found heuristic.
Heuristic selectHeuristic(const AutoRoveru& a, const ProofContext& ctx);
// The prover's, else the left context's, else `SmartDiffRanking`; no flag copied.
Heuristic selectDiffHeuristic(const AutoRoveru& a, const DiffProofContext& ctx);
// The prover's tactics, else the context's (the left one's for a diff lemma), else `defaultTactic`.
std::vector<Tactic> selectTactic(const AutoRoveru& a, const ProofContext& ctx);
std::vector<Tactic> selectDiffTactic(const AutoRoveru& a, const DiffProofContext& ctx);

// The tree grown from `s` at depth `depth`, every node computed on first look, once. A node
// without methods is `Finished` `Solved` when no reducible symbol of `reducible` stands on top of a
// subterm constraint, else `Unfinishable`. A negative depth, or an empty heuristic, fails when the
// root is read (the ranking for the depth has none to give).
IncrementalProof expandProofTree(const ProofContext& ctx, const Heuristic& h,
                                 const std::vector<Tactic>& tactics, term::FunSig reducible,
                                 std::int64_t depth, const System& s);
// A node without methods is the sorry step "Cannot prove".
IncrementalDiffProof expandDiffProofTree(const DiffProofContext& ctx, const Heuristic& h,
                                         const std::vector<Tactic>& tactics, std::int64_t depth,
                                         const DiffSystem& s);

// The nodes `bound` steps below the root become "bound " b " hit" sorry leaves keeping their
// annotation (each is computed before it is replaced); nothing lies deeper. Lazy like the tree.
IncrementalProof limitProofDepth(std::int64_t bound, const IncrementalProof& p);
IncrementalDiffProof limitDiffProofDepth(std::int64_t bound, const IncrementalDiffProof& p);

// The same bound applied by the nodes of a tree as they are computed, which the prover does: a
// bounding layer over the tree would add a node cell and a copy of the step per node.
class DepthBudget {
 public:
  explicit DepthBudget(std::int64_t bound);
  // The budget of the node's children.
  DepthBudget below() const { return DepthBudget(reason_, left_ - 1); }
  // The computed node as the bound leaves it: itself, or the sorry leaf keeping its annotation.
  IncrementalProof::Node apply(IncrementalProof::Node n) const;
  IncrementalDiffProof::Node apply(IncrementalDiffProof::Node n) const;

 private:
  DepthBudget(std::shared_ptr<const std::string> reason, std::int64_t left)
      : reason_(std::move(reason)), left_(left) {}
  std::shared_ptr<const std::string> reason_;
  std::int64_t left_;
};

// What a front end sees of a running search and how it stops one. The nodes update the counters
// as they are computed, on whatever thread computes them; once `stop` is set, every node computed
// after it is a sorry leaf "stopped" (with its system, without ranking its methods), which makes
// the tree finite and lets any extractor return soon.
struct SearchMonitor {
  // Nodes computed.
  std::atomic<std::uint64_t> steps{0};
  // The depth of the node computed last.
  std::atomic<std::int64_t> depth{0};
  // Nodes made (as cases of computed ones) and not yet computed.
  std::atomic<std::int64_t> open{0};
  // Methods run again to make a case whose system had been let go: work a search repeats.
  std::atomic<std::uint64_t> rerun{0};
  std::atomic<bool> stop{false};
  // In the system of the node computed last, the looping state fact (a loop-breaking premise)
  // that the most nodes consume, and how many do: a search that keeps unfolding one state shows
  // it here.
  // Beside it, the action of two arguments, one of them computed with xor, that the most nodes
  // record (`checkFact` of rule `checkRule`, `checks` of them): an equality restriction on such
  // an action (an Eq check of a MAC over a value the rule unmasks by xor) is solved by
  // unification modulo xor, whose cases multiply with each node.
  struct Unfolded {
    std::string fact;
    std::int64_t times = 0;
    std::string checkFact, checkRule;
    std::int64_t checks = 0;
  };
  Unfolded unfolded() const {
    std::lock_guard lock(unfoldedMutex);
    return unfolded_;
  }
  // The state is the last case's; the check stays the most met in any case so far: the case that
  // met it is often long gone when the next progress line is printed.
  void setUnfolded(Unfolded u) {
    std::lock_guard lock(unfoldedMutex);
    if (u.checks < unfolded_.checks) {
      u.checkFact = std::move(unfolded_.checkFact);
      u.checkRule = std::move(unfolded_.checkRule);
      u.checks = unfolded_.checks;
    }
    unfolded_ = std::move(u);
  }
  void resetUnfolded() {
    std::lock_guard lock(unfoldedMutex);
    unfolded_ = {};
  }

 private:
  mutable std::mutex unfoldedMutex;
  Unfolded unfolded_;
};

// The prover: expand, bound, extract. The current proof is ignored; the result is always present.
// A monitor, when given, watches every search the prover runs.
Roveru runAutoRoveru(AutoRoveru a, std::shared_ptr<SearchMonitor> monitor = nullptr);
DiffRoveru runAutoDiffRoveru(AutoRoveru a, std::shared_ptr<SearchMonitor> monitor = nullptr);

}  // namespace diduro
