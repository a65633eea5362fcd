#include "Diduro/Solver/Reduction/NonNormalTerms.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "term/Classes.hpp"
#include "term/Rename.hpp"

namespace diduro {

namespace {

// `forEachRule(f)` calls f on each instance whose terms count.
template <class ForEachRule>
std::vector<term::LNTerm> maybeNonNormalTermsOfRules(const term::MaudeHandle& h,
                                                     const ForEachRule& forEachRule) {
  term::ReducibleSyms reducible(h.sig());
  std::vector<term::LNTerm> out;
  forEachRule([&](const RuleACInst& ru) {
    bool anyFact = false;
    for (const auto* facts : {&ru._rPrems, &ru._rConcs, &ru._rActs})
      for (const auto& f : *facts) {
        anyFact = true;
        for (const auto& t : f.factTerms) term::appendMaybeNotNfSubterms(reducible, t, out);
      }
    // The new variables count with the facts of their node; the sort below drops repeats, so once
    // is as good as once per fact.
    if (anyFact)
      for (const auto& t : ru._rNewVars) term::appendMaybeNotNfSubterms(reducible, t, out);
  });
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

std::vector<term::LNTerm> maybeNonNormalTerms(const term::MaudeHandle& h, const System& s) {
  return maybeNonNormalTermsOfRules(h, [&](const auto& f) {
    for (const auto& [_, ru] : s._sNodes) f(ru);
  });
}

std::vector<term::LNTerm> maybeNonNormalTerms(const term::MaudeHandle& h,
                                              const std::vector<const RuleACInst*>& nodes) {
  return maybeNonNormalTermsOfRules(h, [&](const auto& f) {
    for (const RuleACInst* ru : nodes) f(*ru);
  });
}

// The candidates under one free substitution, each with its variables, and an index above every
// variable of them all.
struct AppliedCandidates {
  std::vector<term::LNTerm> terms;
  std::vector<std::vector<term::LVar>> vars;
  utils::Integer avoid = 0;
};

struct NonNormalTermsTest::Cell {
  term::MaudeHandle handle;
  System sys;
  std::mutex m;
  std::optional<std::vector<term::LNTerm>> raw;
  std::optional<term::LNSubst> lastSubst;
  std::shared_ptr<const AppliedCandidates> applied;
  std::size_t computations = 0;
  std::size_t changes = 0;

  Cell(const term::MaudeHandle& h, const System& s) : handle(h), sys(s) {}

  std::shared_ptr<const AppliedCandidates> candidates(const term::LNSubst& fsubst) {
    std::lock_guard lock(m);
    if (!raw) {
      raw = maybeNonNormalTerms(handle, sys);
      ++computations;
    }
    if (!lastSubst || *lastSubst != fsubst) {
      AppliedCandidates xs;
      xs.terms.reserve(raw->size());
      xs.vars.reserve(raw->size());
      for (const auto& c : *raw) {
        xs.terms.push_back(term::applyVTerm(fsubst, c));
        xs.vars.push_back(term::varsVTerm(xs.terms.back()));
        xs.avoid = std::max(xs.avoid, term::avoid(xs.vars.back()));
      }
      applied = std::make_shared<const AppliedCandidates>(std::move(xs));
      lastSubst = fsubst;
      ++changes;
    }
    return applied;
  }
};

NonNormalTermsTest::NonNormalTermsTest(const term::MaudeHandle& h, const System& s)
    : cell_(std::make_shared<Cell>(h, s)) {}

bool NonNormalTermsTest::operator()(const term::LNSubst& fsubst,
                                    const term::LNSubstVFresh& unifier) const {
  if (unifier.svMap.empty()) return false;
  const auto cs = cell_->candidates(fsubst);
  // One renaming of the unifier's range serves every candidate: it avoids the variables of them
  // all, so no candidate's own variable is captured, and whether a term is normal does not depend
  // on the names of its variables.
  std::optional<term::LNSubst> free;
  for (std::size_t k = 0; k < cs->terms.size(); ++k) {
    const auto& vs = cs->vars[k];
    const bool touched = std::any_of(vs.begin(), vs.end(), [&](const term::LVar& v) {
      return unifier.svMap.find(v) != unifier.svMap.end();
    });
    if (!touched) continue;
    if (!free) {
      utils::FreshState st(std::max(cs->avoid, term::avoid(unifier)));
      free = term::freshToFree(unifier, st);
    }
    const term::LNTerm& c = cs->terms[k];
    const term::LNTerm c2 = term::applyVTerm(*free, c);
    if (c2 == c) continue;
    if (!term::nf_(c2, cell_->handle)) return true;
  }
  return false;
}

std::size_t NonNormalTermsTest::candidateComputations() const {
  std::lock_guard lock(cell_->m);
  return cell_->computations;
}
std::size_t NonNormalTermsTest::substitutionChanges() const {
  std::lock_guard lock(cell_->m);
  return cell_->changes;
}

NonNormalTermsTest substCreatesNonNormalTerms(const term::MaudeHandle& h, const System& s) {
  return NonNormalTermsTest(h, s);
}

}  // namespace diduro
