// The instances of a universal formula whose guards the actions of a system already satisfy: the
// simplifier turns every universal formula and lemma of a system into these in every pass.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Guarded/GuardedSkolem.hpp"
#include "term/EqTheory.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace diduro {

// One instance per way of matching the formula's action guards, in order, against the system's
// actions (`allActions` order, then the matchers' order, depth first) and then its equality guards
// (the ground side as term); equal instances are kept. Each instance is the body, or, when the
// guards held atoms that cannot be matched (ordering, last, subterm, predicates), a universal
// without variables whose guards are those atoms, instantiated. The formula's own free variables
// and names are never instantiated. Anything but a universal `GGuarded` gives nothing.
//
// Only what needs the equational theory reaches the solver; everything syntactic is matched here.
std::vector<LNGuarded> impliedFormulas(const term::MaudeHandle& h, const System& s,
                                       const LNGuarded& f);
// The same with any solver; null suffices while no guard needs an AC or C symbol.
std::vector<LNGuarded> impliedFormulasWith(const term::EqTheorySolver* solver, const System& s,
                                           const LNGuarded& f);

// The actions of one system grouped by fact tag and arity, each group in `allActions` order, and
// frozen into skolem constants when a guard first tries them. Built once and shared by every
// formula instantiated against the same system, which must outlive it.
//
// Built against an earlier system as well, an action is new when it comes from a node or goal
// cell the earlier system does not share, unless that cell replaced one with the same node and
// actions (or the same open action goal): a formula instantiated "with new actions only" then
// gives the instances, in the same order, that match at least one new action.
class ActionBuckets {
 public:
  struct Bucket {
    std::vector<std::pair<const NodeId*, const LNFact*>> actions;
    std::vector<std::optional<SkAction>> frozen;
    std::vector<bool> isNew;
    bool anyNew = false;
    const SkAction& at(std::size_t k);
  };

  explicit ActionBuckets(const System& s) : sys_(&s) {}
  ActionBuckets(const System& s, const NodeMap& olderNodes, const GoalMap& olderGoals);
  // The actions with this tag and arity; null when there is none.
  Bucket* find(const FactTag& tag, std::size_t arity);
  // Whether some action is new; false when built without an earlier system.
  bool anyNew() const { return anyNew_; }
  // Whether some new action has this tag and arity; asks for no grouping.
  bool anyNewWith(const FactTag& tag, std::size_t arity) const;

 private:
  using Key = std::pair<FactTag, std::size_t>;
  // The bucket of one tag and arity, gathered when a guard first asks for it: most systems a pass
  // sees hold no clause to instantiate, most passes after the first on a case no clause that a new
  // action could match, and the clauses that are matched ask for a few tags of many.
  Bucket& collect(const FactTag& tag, std::size_t arity);
  const System* sys_;
  bool anyNew_ = false;
  // The cells the earlier system does not share, ascending by address, and the tags and arities
  // of their actions.
  std::vector<const void*> newCells_;
  std::vector<Key> newKeys_;
  // The buckets asked for (empty ones too), which stay in place as more are added. A system's
  // actions have few tags: a list, looked through, costs less than a tree.
  std::deque<std::pair<Key, Bucket>> buckets_;
};
// With `newOnly`, only the instances that match some guard against a new action (see
// `ActionBuckets`); a formula without action guards then gives none.
std::vector<LNGuarded> impliedFormulasIn(const term::EqTheorySolver* solver, ActionBuckets& acts,
                                         const LNGuarded& f, bool newOnly = false);

// A universal formula made ready for matching: its guards frozen into skolem constants and sorted,
// and what each match instantiates. It depends on the formula alone, so a pass that meets the same
// formula on case after case makes it once and keeps it.
struct ForallPattern {
  std::vector<GAtom<SkTerm>> guards;
  SkGuarded conclusion;
};
// Null for anything but a universal `GGuarded`.
std::shared_ptr<const ForallPattern> forallPattern(const LNGuarded& f);
// `impliedFormulasIn` of the formula the pattern was made from.
std::vector<LNGuarded> impliedFormulasIn(const term::EqTheorySolver* solver, ActionBuckets& acts,
                                         const ForallPattern& p, bool newOnly = false);

}  // namespace diduro
