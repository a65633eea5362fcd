// Trace formulas entering a system. Atoms become constraints at once; conjunctions, existentials
// and the universals that deny one subterm, ordering, last or node-equality atom are reduced;
// disjunctions and every other universal are kept for later steps. A formula already kept or
// already reduced changes nothing, which is what lets the simplifier insert formulas blindly.
#pragma once

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"

namespace diduro {

// The atom's terms hold no bound variable; time points are node variables.
struct InsertAtom {
  LNTermAtom atom;
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};
inline InsertAtom insertAtom(LNTermAtom a) {
  return {std::move(a)};
}

// The node becomes the last one, or, when there is one already, is equated with it (the new
// node on the left); the stored last node is never replaced.
struct InsertLastNode {
  NodeId node;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline InsertLastNode insertLastNode(NodeId v) {
  return {std::move(v)};
}

// With the mark set, a reduced formula is recorded as solved; the formulas insertion derives
// itself go in unmarked. Existentials are recorded as solved whatever the mark, so each is
// opened at most once per case.
struct InsertFormulaWithMark {
  bool mark;
  LNGuarded formula;
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};
inline InsertFormulaWithMark insertFormulaWithMark(bool mark, LNGuarded f) {
  return {mark, std::move(f)};
}
inline InsertFormulaWithMark insertFormula(LNGuarded f) {
  return {true, std::move(f)};
}

// Whether insertion reduces the formula at once, by its shape alone. A negated equation of
// node variables answers false although insertion reduces it.
bool reducibleFormula(const LNGuarded& f);

}  // namespace diduro
