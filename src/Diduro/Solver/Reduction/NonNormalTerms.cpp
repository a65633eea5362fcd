#include "Diduro/Solver/Reduction/NonNormalTerms.hpp"

#include <algorithm>
#include <map>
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

// The candidates under one free substitution, each with its variables, the candidates each
// variable occurs in (ascending), and an index above every variable of them all.
struct AppliedCandidates {
  std::vector<term::LNTerm> terms;
  std::vector<std::vector<term::LVar>> vars;
  std::map<term::LVar, std::vector<std::size_t>> users;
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
        for (const auto& v : xs.vars.back()) xs.users[v].push_back(xs.terms.size() - 1);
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
  // Only the unifier's bindings of the candidates' variables count: a unifier of a rule's variants
  // binds hundreds of variables that no candidate holds, and renaming its whole range cost more
  // than the rest of the test. Both maps ascend, so the smaller one is walked and the kept bindings
  // come in order.
  term::LNSubstVFresh mine;
  std::vector<bool> touched(cs->terms.size(), false);
  const auto keep = [&](const term::LVar& v, const term::LNTerm& t,
                        const std::vector<std::size_t>& users) {
    mine.svMap.emplace_hint(mine.svMap.end(), v, t);
    for (const std::size_t k : users) touched[k] = true;
  };
  if (cs->users.size() < unifier.svMap.size()) {
    for (const auto& [v, users] : cs->users)
      if (const auto it = unifier.svMap.find(v); it != unifier.svMap.end())
        keep(v, it->second, users);
  } else {
    for (const auto& [v, t] : unifier.svMap)
      if (const auto it = cs->users.find(v); it != cs->users.end()) keep(v, t, it->second);
  }
  if (mine.svMap.empty()) return false;
  // One renaming of the kept bindings' range serves every candidate: it avoids the variables of
  // them all, so no candidate's own variable is captured, and whether a term is normal does not
  // depend on the names of its variables.
  utils::FreshState st(std::max(cs->avoid, term::avoid(mine)));
  const term::LNSubst free = term::freshToFree(mine, st);
  for (std::size_t k = 0; k < cs->terms.size(); ++k) {
    if (!touched[k]) continue;
    const term::LNTerm& c = cs->terms[k];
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
