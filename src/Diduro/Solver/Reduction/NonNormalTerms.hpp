// Whether a unifier would make a term of a system's nodes non-normal modulo the theory: the test
// that equation solving hands to the equation store's simplification, so that alternatives which
// would create such terms are pruned before they become cases.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace diduro {

// The subterms of the nodes' facts (premises, conclusions, actions, each with the instance's new
// variables) that may fail to be in normal form: ascending, without duplicates. Only `_sNodes` is
// read.
std::vector<term::LNTerm> maybeNonNormalTerms(const term::MaudeHandle& h, const System& s);
// The same for the given nodes' instances only.
std::vector<term::LNTerm> maybeNonNormalTerms(const term::MaudeHandle& h,
                                              const std::vector<const RuleACInst*>& nodes);

// The test for one handle and system, in the form the store's simplification takes: the free
// substitution comes with every question. The candidates are computed on the first question
// only; those under the last free substitution seen are kept, in a cell that every copy shares
// and that is safe to ask from several threads.
class NonNormalTermsTest {
 public:
  NonNormalTermsTest(const term::MaudeHandle& h, const System& s);

  // True when the unifier turns some candidate (under `fsubst`) into a non-normal term. Candidates
  // the unifier leaves unchanged cost no Maude question.
  bool operator()(const term::LNSubst& fsubst, const term::LNSubstVFresh& unifier) const;

  // How often the candidates of the system were computed, and how often they were put under a
  // new free substitution, over all copies. For tests and measurements.
  std::size_t candidateComputations() const;
  std::size_t substitutionChanges() const;

  operator EqContradictionTest() const {  // NOLINT(google-explicit-constructor)
    return [t = *this](const term::LNSubst& f, const term::LNSubstVFresh& u) { return t(f, u); };
  }

 private:
  struct Cell;
  std::shared_ptr<Cell> cell_;
};

NonNormalTermsTest substCreatesNonNormalTerms(const term::MaudeHandle& h, const System& s);

// The predicate for one free substitution.
inline auto substCreatesNonNormalTerms(const term::MaudeHandle& h, const System& s,
                                       term::LNSubst fsubst) {
  return [t = NonNormalTermsTest(h, s), f = std::move(fsubst)](const term::LNSubstVFresh& u) {
    return t(f, u);
  };
}

}  // namespace diduro
