// Where a proof found its trace: the first step, in the order the printed proof shows its steps
// (depth first, cases in ascending order), whose status is a found trace (a solved system, a diff
// attack), with the case names leading to it. Front ends draw that step's system, which is what a
// user of a falsified lemma wants to see, without spelling out the path; for a proof without one,
// the steps down to its top-level cases.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "Diduro/Proof/Status.hpp"
#include "Diduro/Proof/Step.hpp"
#include "Diduro/Proof/Tree.hpp"

namespace diduro {

template <class L, class V>
struct PathToStep {
  std::vector<L> path;  // the case names from the root, unnamed cases included
  LTree<L, V> step;
};

// The first node, root first and then each case's subtree in ascending order, whose value
// satisfies `pred`. Walked with a stack of its own: proofs are chains thousands of steps deep.
template <class L, class V, class Pred>
std::optional<PathToStep<L, V>> firstPathWhere(const LTree<L, V>& tree, const Pred& pred) {
  if (pred(tree.root())) return PathToStep<L, V>{{}, tree};
  using It = typename LTree<L, V>::Children::const_iterator;
  struct Frame {
    It next, end;
  };
  std::vector<Frame> stack{{tree.children().begin(), tree.children().end()}};
  std::vector<L> path;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    const auto& [label, sub] = *top.next++;
    path.push_back(label);
    if (pred(sub.root())) return PathToStep<L, V>{std::move(path), sub};
    stack.push_back({sub.children().begin(), sub.children().end()});
  }
  return std::nullopt;
}

// The steps from the root down through every step with a single case, ending at the first that
// splits into several cases or ends the proof: where a proof that found no trace shows its
// top-level cases (the last step) and the systems that lead there. `labels[k]` is the case that
// leads from `steps[k]` to `steps[k + 1]`.
template <class L, class V>
struct CaseChain {
  std::vector<LTree<L, V>> steps;
  std::vector<L> labels;
  // The case names from the root to steps[k].
  std::vector<L> pathTo(std::size_t k) const { return {labels.begin(), labels.begin() + k}; }
};
template <class L, class V>
CaseChain<L, V> singleCaseChain(const LTree<L, V>& tree) {
  CaseChain<L, V> chain{{tree}, {}};
  while (chain.steps.back().children().size() == 1) {
    const auto& [label, sub] = *chain.steps.back().children().begin();
    chain.labels.push_back(label);
    chain.steps.push_back(sub);
  }
  return chain;
}

// The first solved step of a proof (an all-traces lemma's counterexample, an exists-trace lemma's
// witness); none when the proof found no trace.
template <class A>
std::optional<PathToStep<CaseName, ProofStep<A>>> firstFoundTrace(const Proof<A>& p) {
  return firstPathWhere(p, [](const ProofStep<A>& s) { return proofStepStatus(s) == TraceFound; });
}

// The first attack step of a diff proof.
template <class A>
std::optional<PathToStep<CaseName, DiffProofStep<A>>> firstDiffAttack(const DiffProof<A>& p) {
  return firstPathWhere(
      p, [](const DiffProofStep<A>& s) { return diffProofStepStatus(s) == TraceFound; });
}

}  // namespace diduro
