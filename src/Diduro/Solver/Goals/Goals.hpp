// Solving one goal of a system into its named cases. `solveGoal` marks the goal solved
// ("directly"), picks the rules its kind needs from the proof context and hands it to the solver
// of its kind; each case yields its name, which proofs print as the case's label and read back.
// The fresh variables drawn here carry the hints "vk", "vl", "t", "vr" and "newVar", in a fixed
// order that printed proofs show.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "Diduro/Tools/SubtermStore.hpp"

namespace diduro {

// Any goal, by its kind. Fatal: "solveSplit: inexistent split-id", "solveChain: impossible",
// "solveChain: not a down fact".
struct SolveGoalStep {
  Goal goal;
  Cases<std::string> operator()(const ProofContext& pc, RedState st) const;
};
inline SolveGoalStep solveGoal(Goal g) {
  return {std::move(g)};
}

// An action of node i: one case per action of i's instance that the fact unifies with, or per
// non-silent rule (and action) that can label an unlabelled i; KU of an exclusive-or on an
// unlabelled node: the coercion, then the constructions of each two-part partition. In a diff
// system, KU of a public name or constant has no coercion case: the adversary's rule builds it.
struct SolveAction {
  ClassifiedRules rules;
  NodeId node;
  LNFact fact;
  Cases<std::string> operator()(const ProofContext& pc, RedState st) const;
};

// A premise from a conclusion of the rules (protocol then construction rules); a KD premise from
// a sent message, learnt at a new "vl" node and chained to the premise.
struct SolvePremise {
  std::vector<RuleAC> rules;
  NodePrem prem;
  LNFact fact;
  Cases<std::string> operator()(const ProofContext& pc, RedState st) const;
};

// The chain ends here (named after the message's head), then it grows by one destruction step
// (named after the destruction rule).
struct SolveChain {
  std::vector<RuleAC> rules;
  NodeConc conc;
  NodePrem prem;
  Cases<std::string> operator()(const ProofContext& pc, RedState st) const;
};

// The demand that the intruder know t at a new "vk" node before i.
struct RequiresKU {
  NodeId node;
  term::LNTerm term;
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};

struct SolveSplit {
  SplitId split;
  Cases<std::string> operator()(const ProofContext& pc, RedState st) const;
};
struct SolveDisjunction {
  utils::Disj<LNGuarded> disj;
  Cases<std::string> operator()(const ProofContext& pc, RedState st) const;
};
struct SolveSubterm {
  SubtermPair pair;
  Cases<std::string> operator()(const ProofContext& pc, RedState st) const;
};

// A name part taken from a term, made safe for a proof script: white space, and a "/" that opens
// "//" or "/*", become "_".
std::string readableCaseName(std::string_view s);

}  // namespace diduro
