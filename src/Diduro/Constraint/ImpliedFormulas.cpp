// The search keeps the system as it is: its actions are looked at through pointers, grouped by
// fact tag and arity so that a guard only tries the actions it could match, and frozen into skolem
// constants only when a guard first tries them.
#include "Diduro/Constraint/ImpliedFormulas.hpp"

#include <map>
#include <optional>
#include <utility>
#include <variant>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Guarded/GuardedSkolem.hpp"
#include "term/Subst.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

namespace {

using SkPlainAtom = PlainAtomOf<SkConst>;
using SkGAtom = GAtom<SkTerm>;

class Search {
 public:
  Search(const term::EqTheorySolver* solver, ActionBuckets& acts, std::vector<SkGAtom> guards)
      : solver_(solver), guards_(std::move(guards)), bucketOf_(guards_.size(), nullptr) {
    for (std::size_t i = 0; i < guards_.size(); ++i)
      if (const auto* a = std::get_if<GAction<SkTerm>>(&guards_[i]))
        bucketOf_[i] = acts.find(a->fact.factTag, a->fact.factTerms.size());
  }

  // Every complete matcher, depth first.
  std::vector<SkMatcher> run() {
    go(0, SkMatcher{});
    return std::move(out_);
  }

 private:
  void each(const std::vector<SkMatcher>& ms, std::size_t next, const SkMatcher& sigma) {
    for (const auto& m : ms) go(next, term::compose(m, sigma));
  }

  void go(std::size_t i, const SkMatcher& sigma) {
    if (i == guards_.size()) {
      out_.push_back(sigma);
      return;
    }
    if (const auto* a = std::get_if<GAction<SkTerm>>(&guards_[i])) {
      ActionBuckets::Bucket* b = bucketOf_[i];
      if (!b) return;
      const SkAction pattern = applySkAction(sigma, SkAction{a->time, a->fact});
      for (std::size_t k = 0; k < b->actions.size(); ++k)
        each(matchAction(b->at(k), pattern)(solver_), i + 1, sigma);
      return;
    }
    const auto& e = std::get<GEqE<SkTerm>>(guards_[i]);
    const SkTerm l = applySkTerm(sigma, e.left), r = applySkTerm(sigma, e.right);
    if (!l.hasVars()) {
      each(matchTerm(l, r)(solver_), i + 1, sigma);
    } else if (!r.hasVars()) {
      each(matchTerm(r, l)(solver_), i + 1, sigma);
    } else {
      impliedFormulasError();
    }
  }

  const term::EqTheorySolver* solver_;
  std::vector<SkGAtom> guards_;
  std::vector<ActionBuckets::Bucket*> bucketOf_;
  std::vector<SkMatcher> out_;
};

}  // namespace

const SkAction& ActionBuckets::Bucket::at(std::size_t k) {
  auto& f = frozen[k];
  if (!f)
    f = SkAction{skolemizeTerm(term::varTerm(*actions[k].first)),
                 skolemizeFact(*actions[k].second)};
  return *f;
}

ActionBuckets::Bucket* ActionBuckets::find(const FactTag& tag, std::size_t arity) {
  if (!grouped_) {
    grouped_ = true;
    forEachAction(*sys_, [&](const NodeId& i, const LNFact& f) {
      buckets_[{f.factTag, f.factTerms.size()}].actions.emplace_back(&i, &f);
    });
    for (auto& [_, b] : buckets_) b.frozen.resize(b.actions.size());
  }
  auto it = buckets_.find({tag, arity});
  return it == buckets_.end() ? nullptr : &it->second;
}

std::vector<LNGuarded> impliedFormulasWith(const term::EqTheorySolver* solver, const System& s,
                                           const LNGuarded& f) {
  if (!isAllGuarded(f)) return {};
  ActionBuckets acts(s);
  return impliedFormulasIn(solver, acts, f);
}

std::vector<LNGuarded> impliedFormulasIn(const term::EqTheorySolver* solver, ActionBuckets& acts,
                                         const LNGuarded& f) {
  if (!isAllGuarded(f)) return {};
  // Frozen free variables and names cannot be bound by the matching below.
  const SkGuarded sk = skolemizeGuarded(f);
  utils::FreshState supply(term::avoid(sk));
  auto opened = openGuarded<SkConst>(supply, sk);
  std::vector<SkGAtom> guards;
  std::vector<SkGuarded::Atom> side;
  for (const SkPlainAtom& a : opened->guards) {
    if (const auto* act = std::get_if<Action<SkTerm>>(&a)) {
      guards.emplace_back(GAction<SkTerm>{act->time, act->fact});
    } else if (const auto* eq = std::get_if<EqE<SkTerm>>(&a)) {
      guards.emplace_back(GEqE<SkTerm>{eq->left, eq->right});
    } else {
      side.push_back(mapAtomTerms<BTermOf<SkConst>>(
          [](const SkTerm& t) { return lTermToBTerm<SkConst>(t); }, a));
    }
  }
  guards = sortGAtoms(std::move(guards));
  SkGuarded conclusion = opened->body;
  if (!side.empty() && !opened->body.isTrue())
    conclusion = SkGuarded::gGuarded(Quantifier::All, {}, std::move(side), opened->body);

  const std::vector<SkMatcher> matchers = Search(solver, acts, std::move(guards)).run();
  std::vector<LNGuarded> out;
  out.reserve(matchers.size());
  for (const auto& m : matchers) out.push_back(unskolemizeLNGuarded(applySkGuarded(m, conclusion)));
  return out;
}

std::vector<LNGuarded> impliedFormulas(const term::MaudeHandle& h, const System& s,
                                       const LNGuarded& f) {
  return impliedFormulasWith(&h, s, f);
}

}  // namespace diduro
