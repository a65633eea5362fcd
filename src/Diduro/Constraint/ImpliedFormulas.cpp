// The search keeps the system as it is: its actions are looked at through pointers, grouped by
// fact tag and arity so that a guard only tries the actions it could match, and frozen into skolem
// constants only when a guard first tries them.
#include "Diduro/Constraint/ImpliedFormulas.hpp"

#include <algorithm>
#include <functional>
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

// Finds the substitutions under which all guards hold, by backtracking: level i matches guard i
// under the bindings gathered so far and goes on to i + 1 for each result. With newOnly it keeps
// just the matchers in which at least one guard matched a new action, and it cuts branches that
// can no longer reach one.
class Search {
 public:
  Search(const term::EqTheorySolver* solver, ActionBuckets& acts,
         const std::vector<SkGAtom>& guards, bool newOnly)
      : solver_(solver),
        guards_(guards),
        bucketOf_(guards_.size(), nullptr),
        newLater_(guards_.size() + 1, false),
        newOnly_(newOnly) {
    // Equations keep a null bucket, and so do action guards for which the system has no action; go
    // tells the two apart by the kind of the guard. Pointers stay in use while later calls of find
    // append buckets, so the container must not move its elements when it grows.
    for (std::size_t i = 0; i < guards_.size(); ++i)
      if (const auto* a = std::get_if<GAction<SkTerm>>(&guards_[i]))
        bucketOf_[i] = acts.find(a->fact.factTag, a->fact.factTerms.size());
    // Filled from the back, with the extra last entry false as the base. If only the middle one of
    // three guards has new actions, the result is true, true, false, false.
    for (std::size_t i = guards_.size(); i-- > 0;)
      newLater_[i] = newLater_[i + 1] || (bucketOf_[i] && bucketOf_[i]->anyNew);
  }

  // Every complete matcher, depth first.
  std::vector<SkMatcher> run() {
    // Moves the results out, so a Search is good for a single run.
    if (!newOnly_ || newLater_[0]) go(0, SkMatcher{}, false);
    return std::move(out_);
  }

 private:
  void each(const std::vector<SkMatcher>& ms, std::size_t next, const SkMatcher& sigma,
            bool usedNew) {
    // Each m was found on a guard that already had sigma applied, so it holds only the further
    // bindings and has to be combined with sigma before the next guard.
    for (const auto& m : ms) go(next, term::compose(m, sigma), usedNew);
  }

  // `usedNew`: some guard before i matched a new action.
  void go(std::size_t i, const SkMatcher& sigma, bool usedNew) {
    // With no guards at all this is reached at once and yields the empty matcher, so the
    // conclusion follows unconditionally, except under newOnly.
    if (i == guards_.size()) {
      if (!newOnly_ || usedNew) out_.push_back(sigma);
      return;
    }
    // No new action matched so far and none can match from here on, so no matcher below this point
    // would be kept.
    if (newOnly_ && !usedNew && !newLater_[i]) return;
    if (const auto* a = std::get_if<GAction<SkTerm>>(&guards_[i])) {
      ActionBuckets::Bucket* b = bucketOf_[i];
      if (!b) return;
      // When no later guard can match a new action, this one must.
      const bool onlyNewHere = newOnly_ && !usedNew && !newLater_[i + 1];
      // Applying sigma first makes a variable shared with an earlier guard keep its value, so
      // matching cannot bind it differently.
      const SkAction pattern = applySkAction(sigma, SkAction{a->time, a->fact});
      for (std::size_t k = 0; k < b->actions.size(); ++k) {
        // For two guards that both have new actions, the pairs old-new, new-old and new-new are
        // tried. The pair old-old is cut here at the second guard, before the costly matching.
        if (onlyNewHere && !b->isNew[k]) continue;
        // One action can match in several ways, or in none, which ends this branch.
        each(matchAction(b->at(k), pattern)(solver_), i + 1, sigma, usedNew || b->isNew[k]);
      }
      return;
    }
    const auto& e = std::get<GEqE<SkTerm>>(guards_[i]);
    const SkTerm l = applySkTerm(sigma, e.left), r = applySkTerm(sigma, e.right);
    // Matching needs one side without variables to match against, and that side goes first. Which
    // side it is depends on what earlier guards have bound, so the guard order matters: an
    // equation reached while both sides still have variables ends in the error.
    if (!l.hasVars()) {
      each(matchTerm(l, r)(solver_), i + 1, sigma, usedNew);
    } else if (!r.hasVars()) {
      each(matchTerm(r, l)(solver_), i + 1, sigma, usedNew);
    } else {
      impliedFormulasError();
    }
  }

  const term::EqTheorySolver* solver_;
  // A reference, so the vector of guards must outlive the search.
  const std::vector<SkGAtom>& guards_;
  std::vector<ActionBuckets::Bucket*> bucketOf_;
  // Whether some guard from i on can match a new action.
  std::vector<bool> newLater_;
  bool newOnly_;
  std::vector<SkMatcher> out_;
};

}  // namespace

// Freezes action k on first use and keeps the result for later guards and later formulas. The
// reference stays valid because frozen gets its size once, in collect.
const SkAction& ActionBuckets::Bucket::at(std::size_t k) {
  auto& f = frozen[k];
  if (!f)
    f = SkAction{skolemizeTerm(term::varTerm(*actions[k].first)),
                 skolemizeFact(*actions[k].second)};
  return *f;
}

// Records which goals and nodes of s hold actions that the older maps did not. The object keeps
// addresses into s, so the system must stay alive and unchanged while it is in use.
ActionBuckets::ActionBuckets(const System& s, const NodeMap& olderNodes, const GoalMap& olderGoals)
    : sys_(&s) {
  // Keeps each pair of tag and arity once, so anyNewWith has only a short list to scan.
  auto key = [&](const LNFact& f) {
    for (const Key& k : newKeys_)
      if (k.second == f.factTerms.size() && k.first == f.factTag) return;
    newKeys_.emplace_back(f.factTag, f.factTerms.size());
  };
  // A cell replaced under its key comes first as the earlier system's, then as this one's. When it
  // gives the same actions at the same node, they are no new actions: a goal whose status changed,
  // a node whose premises a substitution rewrote.
  const GoalMap::value_type* oldGoal = nullptr;
  s._sGoals.forEachDifference(
      olderGoals, [&](const GoalMap::value_type& e) { oldGoal = &e; },
      [&](const GoalMap::value_type& e) {
        const auto* a = std::get_if<ActionG>(&e.first);
        if (!a || e.second._gsSolved) return;
        // The keys are compared because oldGoal may be left over from an earlier, unrelated
        // difference. A goal that was solved before and is open now does count as new.
        if (oldGoal && !oldGoal->second._gsSolved && oldGoal->first == e.first) return;
        newCells_.push_back(&e);
        key(a->action);
        anyNew_ = true;
      });
  const NodeMap::value_type* oldNode = nullptr;
  s._sNodes.forEachDifference(
      olderNodes, [&](const NodeMap::value_type& e) { oldNode = &e; },
      [&](const NodeMap::value_type& e) {
        if (e.second._rActs.empty()) return;
        if (oldNode && oldNode->first == e.first && oldNode->second._rActs == e.second._rActs)
          return;
        // The node is recorded as a whole, so when one of its actions changed, all of them count
        // as new.
        newCells_.push_back(&e);
        for (const LNFact& f : e.second._rActs) key(f);
        anyNew_ = true;
      });
  // Sorted for the binary search in collect, which must use the same comparison. std::less orders
  // pointers into unrelated objects, which the plain operator does not guarantee.
  std::sort(newCells_.begin(), newCells_.end(), std::less<>());
}

bool ActionBuckets::anyNewWith(const FactTag& tag, std::size_t arity) const {
  for (const Key& k : newKeys_)
    if (k.second == arity && k.first == tag) return true;
  return false;
}

// Adds the bucket even if no action fits, so that find remembers the empty result and does not
// walk the system again.
ActionBuckets::Bucket& ActionBuckets::collect(const FactTag& tag, std::size_t arity) {
  Bucket& b = buckets_.emplace_back(Key{tag, arity}, Bucket{}).second;
  auto isNew = [&](const void* cell) {
    return anyNew_ && std::binary_search(newCells_.begin(), newCells_.end(), cell, std::less<>());
  };
  auto add = [&](const NodeId& i, const LNFact& f, bool fresh) {
    if (f.factTerms.size() != arity || !(f.factTag == tag)) return;
    b.actions.emplace_back(&i, &f);
    b.isNew.push_back(fresh);
    b.anyNew = b.anyNew || fresh;
  };
  // `forEachAction`'s order, with the cell each action lies in.
  for (const auto& e : sys_->_sGoals)
    if (const auto* a = std::get_if<ActionG>(&e.first); a && !e.second._gsSolved)
      add(a->node, a->action, isNew(&e));
  for (const auto& e : sys_->_sNodes) {
    if (e.second._rActs.empty()) continue;
    const bool fresh = isNew(&e);
    for (const auto& a : e.second._rActs) add(e.first, a, fresh);
  }
  // actions, isNew and frozen are parallel: index k means the same action in all three. The size
  // is set only now, when the number of actions is known.
  b.frozen.resize(b.actions.size());
  return b;
}

ActionBuckets::Bucket* ActionBuckets::find(const FactTag& tag, std::size_t arity) {
  // A bucket built earlier is reused, and an empty one is reported as null just like a newly built
  // empty one.
  for (auto& [k, b] : buckets_)
    if (k.second == arity && k.first == tag) return b.actions.empty() ? nullptr : &b;
  Bucket& b = collect(tag, arity);
  return b.actions.empty() ? nullptr : &b;
}

std::vector<LNGuarded> impliedFormulasWith(const term::EqTheorySolver* solver, const System& s,
                                           const LNGuarded& f) {
  if (!isAllGuarded(f)) return {};
  ActionBuckets acts(s);
  return impliedFormulasIn(solver, acts, f);
}

// Prepares a universal formula for matching once, so that it can be tried against several systems.
// Any other formula gives null.
std::shared_ptr<const ForallPattern> forallPattern(const LNGuarded& f) {
  if (!isAllGuarded(f)) return nullptr;
  // Frozen free variables and names cannot be bound by the matching below.
  const SkGuarded sk = skolemizeGuarded(f);
  // The supply starts clear of the variables in sk, so the opened quantifier's variables cannot
  // clash with them.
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
      // Other atoms cannot bind variables by matching. They are turned back into the term form of
      // formulas and kept as conditions of the conclusion.
      side.push_back(mapAtomTerms<BTermOf<SkConst>>(
          [](const SkTerm& t) { return lTermToBTerm<SkConst>(t); }, a));
    }
  }
  SkGuarded conclusion = opened->body;
  // The conclusion becomes "side conditions imply body". When the body is true they are left out,
  // since the implication would be true anyway.
  if (!side.empty() && !opened->body.isTrue())
    conclusion = SkGuarded::gGuarded(Quantifier::All, {}, std::move(side), opened->body);
  return std::make_shared<const ForallPattern>(
      ForallPattern{sortGAtoms(std::move(guards)), std::move(conclusion)});
}

std::vector<LNGuarded> impliedFormulasIn(const term::EqTheorySolver* solver, ActionBuckets& acts,
                                         const ForallPattern& p, bool newOnly) {
  // Gives up before any bucket is built when no action guard has a new action of its tag and
  // arity.
  if (newOnly && !std::any_of(p.guards.begin(), p.guards.end(), [&](const SkGAtom& g) {
        const auto* a = std::get_if<GAction<SkTerm>>(&g);
        return a && acts.anyNewWith(a->fact.factTag, a->fact.factTerms.size());
      }))
    return {};
  const std::vector<SkMatcher> matchers = Search(solver, acts, p.guards, newOnly).run();
  std::vector<LNGuarded> out;
  out.reserve(matchers.size());
  // Yields one formula per matcher, with the frozen constants turned back into the system's own
  // variables and names. Duplicates are not removed here.
  for (const auto& m : matchers)
    out.push_back(unskolemizeLNGuarded(applySkGuarded(m, p.conclusion)));
  return out;
}

std::vector<LNGuarded> impliedFormulasIn(const term::EqTheorySolver* solver, ActionBuckets& acts,
                                         const LNGuarded& f, bool newOnly) {
  // The first test also ensures that forallPattern does not return null below; the second saves
  // freezing and opening the formula when nothing is new.
  if (!isAllGuarded(f) || (newOnly && !acts.anyNew())) return {};
  return impliedFormulasIn(solver, acts, *forallPattern(f), newOnly);
}

std::vector<LNGuarded> impliedFormulas(const term::MaudeHandle& h, const System& s,
                                       const LNGuarded& f) {
  return impliedFormulasWith(&h, s, f);
}

}  // namespace diduro
