// The hook through which unification and matching reach a solver for the equational theory (the
// Maude bridge). The native free-theory unifier and matcher solve everything syntactic; only
// problems whose sides are headed by AC or C symbols are handed to the solver. A signature whose
// terms never use such symbols never needs one.
#pragma once

#include <utility>
#include <vector>

#include "term/Equal.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"

namespace term {

struct MaudeSig;

class EqTheorySolver {
 public:
  virtual ~EqTheorySolver() = default;

  // The signature the solver works in.
  virtual const MaudeSig& solverSig() const = 0;

  // All unifiers modulo the theory of the equations, in the solver's order; empty when there is
  // none. Each unifier binds every variable of the equations; its range variables must differ
  // from every variable of the equations (they are bound in the fresh substitution).
  virtual std::vector<LNSubstVFresh> unifyModuloTheory(
      const std::vector<Equal<LNTerm>>& eqs) const = 0;

  // All matchers modulo the theory of the (term, pattern) pairs, in the solver's order; empty
  // when there is none. A matcher binds the variables of the patterns only; the variables of the
  // terms are treated as constants.
  virtual std::vector<LNSubst> matchModuloTheory(
      const std::vector<std::pair<LNTerm, LNTerm>>& pairs) const = 0;
};

}  // namespace term
