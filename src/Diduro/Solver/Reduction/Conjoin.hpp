// A second constraint system conjoined into the current one, as source application adds a
// precomputed case. The added system's variables are taken as they stand: a variable in both
// systems is one value. Its split goals are not carried over; each of its disjunctions becomes a
// new disjunction of the current store under a new split goal.
#pragma once

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"

namespace diduro {

// Every constraint of `added` inserted through the insertion steps, its free substitution solved
// as equations (`SplitNow`), and the grown substitution applied to the whole system. No case: the
// conjunction is contradictory. Source kinds that differ are the fatal error
// "conjoinSystem: source-kind mismatch", raised before anything changes.
struct ConjoinSystem {
  System added;
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};
inline ConjoinSystem conjoinSystem(System added) {
  return {std::move(added)};
}

}  // namespace diduro
