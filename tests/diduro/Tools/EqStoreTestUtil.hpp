// A small vocabulary for equation-store tests: variables of each sort, free symbols, fresh
// substitutions from binding lists, and a solver that fails if anything reaches the theory.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Tools/EquationStore.hpp"
#include "term/MaudeSig.hpp"
#include "utils/Fatal.hpp"

namespace term {
inline void PrintTo(const LNSubstVFresh& s, std::ostream* os) {
  *os << utils::show(s);
}
}  // namespace term

namespace diduro {
inline void PrintTo(const EqStore& s, std::ostream* os) {
  *os << utils::show(s);
}
}  // namespace diduro

namespace diduro::eqtest {

using term::LNSubst;
using term::LNSubstVFresh;
using term::LNTerm;
using term::LVar;

inline LVar mv(const char* n, int i = 0) {
  return LVar(n, term::LSortMsg, i);
}
inline LVar fv(const char* n, int i = 0) {
  return LVar(n, term::LSortFresh, i);
}
inline LVar pv(const char* n, int i = 0) {
  return LVar(n, term::LSortPub, i);
}
inline LNTerm v(const LVar& x) {
  return term::varTerm(x);
}

inline LNTerm h(const LNTerm& a) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {a});
}
inline LNTerm f(const LNTerm& a, const LNTerm& b) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"f", 2, term::Public, term::Constructor}, {a, b});
}

using Binds = std::initializer_list<std::pair<LVar, LNTerm>>;
inline LNSubstVFresh alt(Binds bs) {
  LNSubstVFresh s;
  for (const auto& [x, t] : bs) s.svMap.insert_or_assign(x, t);
  return s;
}
inline LNSubst sub(Binds bs) {
  LNSubst s;
  for (const auto& [x, t] : bs) s.sMap.insert_or_assign(x, t);
  return s;
}

inline EqStore store(LNSubst s, std::vector<EqDisjunction> conj, int next) {
  return EqStore{std::move(s), EqConj{std::move(conj)}, SplitId{next}};
}

// Terms without AC or C symbols never reach the theory; this solver proves it.
struct NoTheory final : term::EqTheorySolver {
  const term::MaudeSig& solverSig() const override { return term::pairMaudeSig(); }
  std::vector<LNSubstVFresh> unifyModuloTheory(
      const std::vector<term::Equal<LNTerm>>&) const override {
    utils::fatal("theory reached");
  }
  std::vector<LNSubst> matchModuloTheory(
      const std::vector<std::pair<LNTerm, LNTerm>>&) const override {
    utils::fatal("theory reached");
  }
};
inline const NoTheory& noTheory() {
  static const NoTheory n;
  return n;
}

inline bool never(const LNSubst&, const LNSubstVFresh&) {
  return false;
}

}  // namespace diduro::eqtest
