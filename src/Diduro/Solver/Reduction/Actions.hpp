// Action atoms entering a system. A protocol action only becomes an action goal; a KU action of
// a pair, union, product or inverse also makes the adversary know each direct subterm at a fresh
// node before the action's node, decomposed in turn, depth first and left to right. The order of
// those draws fixes the variable indices that printed systems show.
#pragma once

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "term/LTerm.hpp"

namespace diduro {

// One case, never a refutation. Changed exactly when the fact is KU of one of the four shapes
// (also when a diff system's node exists already); Unchanged when the goal was present, open or
// solved: then nothing is inserted and nothing drawn. A KU or KD fact without exactly one term
// is fatal.
struct InsertAction {
  NodeId node;
  LNFact fact;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline InsertAction insertAction(NodeId i, LNFact f) {
  return {std::move(i), std::move(f)};
}

// The adversary knows m, with the annotations, at a fresh "vk" node ordered before i.
struct RequireDeductionBefore {
  NodeId node;
  FactAnnotations annotations;
  term::LNTerm term;
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};
inline RequireDeductionBefore requireDeductionBefore(NodeId i, FactAnnotations as, term::LNTerm m) {
  return {std::move(i), std::move(as), std::move(m)};
}

// The same on one case's state, for steps that run many insertions on it in place.
ChangeIndicator insertActionOn(bool verbose, RedState& st, const NodeId& i, const LNFact& f);

}  // namespace diduro
