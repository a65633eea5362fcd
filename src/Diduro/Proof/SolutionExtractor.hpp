// How the automatic prover searches and cuts the proof tree it grows on demand. The tree may be
// infinite: an extractor decides, by what it looks at, which nodes are ever computed, and gives
// back the path to a solved step (an attack, or the witness of an exists-trace lemma), the tree
// cut at the level of the first solved step, the tree up to its first stop, or the tree unchanged.
//
// The parallel depth-first search (and `parLTreeDFS`) runs work on other threads: it starts the
// expansions of a node's children at once, and those of their children as they are computed, but
// uses their results in ascending case order, so its result is the one of the sequential search
// whatever the scheduling. The breadth-first search computes each level's nodes on all threads
// before it reads them in order. The thread limit in force (a `tbb::global_control`) bounds both.
#pragma once

#include <oneapi/tbb/task_arena.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Diduro/Proof/Status.hpp"
#include "Diduro/Proof/Step.hpp"
#include "utils/Parallel.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// ---- the six extractors ----------------------------------------------------------------------

// Declaration order is the order and the encoded index; the text is the constructor's name.
enum class SolutionExtractor : std::uint8_t {
  CutDFS,
  CutBFS,
  CutSingleThreadDFS,
  CutNothing,
  CutAfterSorry,
  CutMixed
};
ORVEL_ENUM(SolutionExtractor, CutDFS, CutBFS, CutSingleThreadDFS, CutNothing, CutAfterSorry,
           CutMixed)

// "CutDFS", "CutBFS", …: the constructor's name at every precedence.
std::string showSolutionExtractor(SolutionExtractor c);
void showsPrec(std::string& out, int prec, SolutionExtractor c);
// Exactly one of the six names (case-sensitive), with white space around it, optionally inside
// balanced parentheses; nothing for any other text.
std::optional<SolutionExtractor> readSolutionExtractor(std::string_view text);

// ---- search results -------------------------------------------------------------------------

// The searched part holds no solved step and nothing was left unsearched.
struct NoSolution {
  friend bool operator==(NoSolution, NoSolution) = default;
};
// No solved step found, but some node lay beyond the depth limit.
struct MaybeNoSolution {
  friend bool operator==(MaybeNoSolution, MaybeNoSolution) = default;
};
// The case names from the root to a solved step.
struct Solution {
  ProofPath path;
  friend bool operator==(const Solution&, const Solution&) = default;
};
using IterDeepRes = std::variant<NoSolution, MaybeNoSolution, Solution>;

// Left before right: a left solution wins, then a right one, then "maybe" from either side. The
// right operand is computed only when the left one is not a solution.
template <class Y>
requires std::is_invocable_r_v<IterDeepRes, Y&> IterDeepRes combineIterDeepRes(IterDeepRes x,
                                                                               Y&& y) {
  if (std::holds_alternative<Solution>(x)) return x;
  IterDeepRes r = y();
  if (std::holds_alternative<Solution>(r)) return r;
  if (std::holds_alternative<MaybeNoSolution>(x)) return x;
  return r;
}
inline IterDeepRes combineIterDeepRes(IterDeepRes x, IterDeepRes y) {
  return combineIterDeepRes(std::move(x), [&y] { return std::move(y); });
}

// ---- the pieces -----------------------------------------------------------------------------

using PathProof = Proof<std::pair<StepSystem, ProofPath>>;
using PathDiffProof = DiffProof<std::pair<DiffStepSystem, ProofPath>>;

// The chain of nodes from the root along the path: every node keeps its step and annotation, the
// last one keeps all its cases, every case off the path is dropped. The path must lead somewhere
// (a FatalError naming `who` otherwise).
IncrementalProof extractSolved(const ProofPath& path, const IncrementalProof& p);
IncrementalDiffProof extractSolvedDiff(const ProofPath& path, const IncrementalDiffProof& p);

// The first solved step in depth-first, ascending case order, not entering nodes without an
// annotation. With a limit, nodes that deep are not looked at (`MaybeNoSolution`) and the
// children of every searched node are expanded in parallel first; without one the search is
// plain and runs on the caller's thread only.
IterDeepRes searchSolvedPath(std::optional<std::int64_t> limit, const PathProof& p);
IterDeepRes searchSolvedPathDiff(std::optional<std::int64_t> limit, const PathDiffProof& p);

// The level pass of the breadth-first extractor: the tree down to `level`, whose inner nodes at
// that level become sorry leaves ("bound reached" before the first solved step of the level,
// "ignored (attack exists)" after it), with the state threaded through the nodes of the level
// in depth-first, ascending case order.
std::pair<IncrementalProof, ProofStatus> cutTreeAtLevel(std::int64_t level,
                                                        const IncrementalProof& p,
                                                        ProofStatus state);
std::pair<IncrementalDiffProof, ProofStatus> cutTreeAtLevelDiff(std::int64_t level,
                                                                const IncrementalDiffProof& p,
                                                                ProofStatus state);

// ---- the extractors -------------------------------------------------------------------------

// Iterative deepening over `p` itself, the limit growing by one level a round from 1 (the walk
// keeps the path, which is what a path-annotated copy sharing its nodes would give): no node is
// computed twice over the rounds, and each round resumes from the nodes the one before left on its
// limit. The chain to the solved step found, else `p` unchanged: a solved step with the fewest
// steps above it, the first of those in depth-first, ascending case order. Returns only when every
// expansion it started has finished, and nothing it started is computed afterwards; an exception
// of an expansion reaches the caller only when the search examines that node.
IncrementalProof cutOnSolvedDFS(const IncrementalProof& p);
IncrementalDiffProof cutOnSolvedDFSDiff(const IncrementalDiffProof& p);

// The level-by-level deepening of `cutOnSolvedDFS` and the plain depth-first search of
// `cutOnSolvedSingleThreadDFS` on the same tree, taking turns a node at a time: next goes the one
// that has examined fewer nodes, a node of the dive that lies above the levels' depth not counted
// (the levels examined it). The chain to the solved step the first of the two meets, else `p`
// unchanged once either has searched the whole tree. Which search meets which step first depends
// on the counts alone, so the result is the same on any number of threads. The levels start work
// on other threads as `cutOnSolvedDFS` does, and the dive starts the later cases of each node it
// enters, whose subtrees the helpers grow in the dive's order as far as its limit and, a dive at a
// time, for about as many nodes as the dive is given.
IncrementalProof cutOnSolvedMixed(const IncrementalProof& p);
IncrementalDiffProof cutOnSolvedMixedDiff(const IncrementalDiffProof& p);

// The same search without a limit and without parallel work, in one pass.
IncrementalProof cutOnSolvedSingleThreadDFS(const IncrementalProof& p);
IncrementalDiffProof cutOnSolvedSingleThreadDFSDiff(const IncrementalDiffProof& p);

// Levels 1, 2, … until a level has a solved step (the tree cut there) or no inner node (`p`
// unchanged). Writes "searching for attacks at depth: " l per level and "attack found at
// depth: " l on standard error.
IncrementalProof cutOnSolvedBFS(const IncrementalProof& p);
IncrementalDiffProof cutOnSolvedBFSDiff(const IncrementalDiffProof& p);

// The tree up to its first sorry or solved step in depth-first, ascending case order; every
// later step that neither stops nor finishes becomes a sorry leaf without a reason.
IncrementalProof truncateAfterFirstSorry(const IncrementalProof& p);
IncrementalDiffProof truncateAfterFirstSorryDiff(const IncrementalDiffProof& p);

// The extractor named by `c` (`CutNothing`: the proof itself).
IncrementalProof applySolutionExtractor(SolutionExtractor c, const IncrementalProof& p);
IncrementalDiffProof applySolutionExtractorDiff(SolutionExtractor c, const IncrementalDiffProof& p);

// ---- parallel evaluation of a tree ----------------------------------------------------------

// The same tree; when one of its nodes is computed, the computations of all that node's children
// (each child's own node, not its children) start on the side, and the children are again trees
// evaluated so. A started computation whose node nobody holds any more does nothing; one that
// fails keeps its exception for whoever reads the node.
template <class L, class V>
LTree<L, V> parLTreeDFS(const LTree<L, V>& t) {
  return LTree<L, V>::lazy([t]() {
    const auto& n = t.node();
    typename LTree<L, V>::Node out{n.root, {}};
    utils::deepWorkerStacks();
    for (const auto& [label, sub] : n.children) {
      if (!sub.isComputed()) tbb::this_task_arena::enqueue([w = sub.weak()] { w.force(); });
      out.children.emplace_hint(out.children.end(), label, parLTreeDFS(sub));
    }
    return out;
  });
}

}  // namespace diduro
