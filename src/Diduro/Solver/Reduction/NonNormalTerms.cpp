#include "Diduro/Solver/Reduction/NonNormalTerms.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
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

struct NonNormalTermsTest::Cell {
  term::MaudeHandle handle;
  System sys;
  std::mutex m;
  std::optional<std::vector<term::LNTerm>> raw;
  std::optional<term::LNSubst> lastSubst;
  std::shared_ptr<const std::vector<term::LNTerm>> applied;
  std::size_t computations = 0;
  std::size_t changes = 0;

  Cell(const term::MaudeHandle& h, const System& s) : handle(h), sys(s) {}

  std::shared_ptr<const std::vector<term::LNTerm>> candidates(const term::LNSubst& fsubst) {
    std::lock_guard lock(m);
    if (!raw) {
      raw = maybeNonNormalTerms(handle, sys);
      ++computations;
    }
    if (!lastSubst || *lastSubst != fsubst) {
      std::vector<term::LNTerm> xs;
      xs.reserve(raw->size());
      for (const auto& c : *raw) xs.push_back(term::applyVTerm(fsubst, c));
      applied = std::make_shared<const std::vector<term::LNTerm>>(std::move(xs));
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
  for (const auto& c : *cs) {
    const std::vector<term::LVar> vs = term::varsVTerm(c);
    if (vs.empty()) continue;
    const std::set<term::LVar> own(vs.begin(), vs.end());
    const term::LNSubstVFresh restricted =
        term::restrictVFresh([&](const term::LVar& v) { return own.count(v) > 0; }, unifier);
    if (restricted.svMap.empty()) continue;
    const term::LNSubst free = term::freshToFreeAvoidingFast(restricted, vs);
    const term::LNTerm c2 = term::applyVTerm(free, c);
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
