#include "Diduro/Solver/Reduction/Substitution.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/Actions.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Tools/FreeSubstSince.hpp"
#include "term/Walk.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Fatal.hpp"
#include "utils/List.hpp"

namespace diduro {

namespace subst_detail {
namespace {
std::atomic<bool> shortcutsOn{true};
thread_local std::size_t asked = 0;
}  // namespace
void setShortcuts(bool on) {
  shortcutsOn.store(on, std::memory_order_relaxed);
}
bool shortcuts() {
  return shortcutsOn.load(std::memory_order_relaxed);
}
std::size_t elementsAsked() {
  return asked;
}
}  // namespace subst_detail

// The system as the substitution pass left it, with a mark of the store it substituted: every
// element of its containers mentions no variable the marked store binds (its images are
// resolved, so they mention none either). The containers hold their elements alive, so an
// element of a later system met at the address of one of these is that very element, unchanged.
//
// `bound` is the first index above every variable index of the nodes (identifiers and
// instances), edges, ordering atoms and goal keys of `left`. A bound of an older memo stays one
// for the cells `left` shares with that memo's system, so a new memo takes the older bound and
// raises it over the cells it does not share.
//
// Edges, ordering atoms and node identifiers hold node variables alone, so message variables
// bound since the mark leave those `left` holds as they are, whatever their indices.
//
// `tops` pairs each node of `left` with the first index above its instance's variables, ordered
// by that index: when a variable older than `bound` is bound since, the instances `left` holds
// that can mention one are those whose top lies above the least index bound since, and in a
// system that grows by a node at a time those are the few newest, where asking every instance made
// each step pay for the whole system. One entry per node, taken from the older memo's by the nodes
// the two systems do not share.
//
// The tops are kept only while they serve: a memo has none when the pass before it found them
// reaching most nodes, as when a key carried through every node is bound step after step, and its
// descendants have none until a pass walks the instances for want of them and finds few to change.
// A case's first memo has them.
using NodeTops = utils::PersistentSet<std::pair<utils::Integer, NodeId>>;

struct SubstMemo {
  FreeSubst::Mark mark;
  System left;
  utils::Integer bound;
  std::optional<NodeTops> tops;
};

namespace {

using term::LNSubst;
using term::LNTerm;
using term::LVar;

// What the probe asks of the store's free substitution.
struct DomainFilter {
  bool empty = true;
  std::uint64_t fingerprint = 0;
  std::optional<std::int64_t> minIdx;
};
DomainFilter domainFilter(const EqStore& s) {
  DomainFilter f;
  f.empty = s._eqsFree.empty();
  f.fingerprint = s._eqsFree.domainFingerprint();
  f.minIdx = s._eqsFree.minDomainIdx();
  return f;
}
std::optional<LNTerm> storeImage(const EqStore& s, const LVar& v) {
  return s._eqsFree.image(v);
}
bool bindsNodeToNonVar(const EqStore& s) {
  return s._eqsFree.bindsNodeToNonVar();
}

[[noreturn]] void nodeBoundToNonVar() {
  utils::fatal("substSystem: node identifier bound to a non-variable");
}

// The free substitution as one step sees it. With shortcuts, it asks the store for the images of
// the variables that the elements it is shown contain, and `local()` holds just those: applying it
// to an element whose variables were all shown equals applying the whole substitution. Without
// shortcuts, `local()` is the whole substitution and the callers apply it to everything.
//
// Given the memo of the last pass over the system, when the store descends by additions from the
// one the memo marks, an element the pass left as it is (`clean(true)` before asking about it)
// can mention only the variables bound since, and the filter is theirs: a store that binds many
// variables fills every bit of its whole fingerprint, while a step binds a few.
class Probe {
 public:
  explicit Probe(utils::Shared<EqStore> store, const SubstMemo* memo = nullptr)
      : store_(std::move(store)),
        full_(!subst_detail::shortcuts()),
        all_(domainFilter(*store_)),
        filter_(&all_) {
    if (full_) {
      if (bindsNodeToNonVar(*store_)) nodeBoundToNonVar();
      local_ = store_->_eqsSubst();
      return;
    }
    if (!memo || all_.empty) return;
    if (const std::optional<FreeSubst::Since> since = store_->_eqsFree.boundSince(memo->mark)) {
      memo_ = memo;
      recent_.empty = since->count == 0;
      recent_.fingerprint = since->fingerprint;
      recent_.minIdx = since->minIdx;
      onlyChanged_ =
          recent_.empty || (recent_.minIdx && !(utils::Integer(*recent_.minIdx) < memo->bound));
      if (!onlyChanged_) {
        std::vector<LVar> recent;
        varsBoundSince(store_->_eqsFree, memo->mark, recent);
        onlyChangedNodeVars_ = std::none_of(
            recent.begin(), recent.end(), [](const LVar& v) { return v.sort == term::LSortNode; });
      }
    }
  }

  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool full() const { return full_; }
  const LNSubst& local() const { return local_; }
  // The memo the probe may rely on, or null.
  const SubstMemo* memo() const { return memo_; }
  // Whether the elements asked about next are ones the last pass left (see `memo`).
  void clean(bool left) { filter_ = left && memo_ ? &recent_ : &all_; }
  // Whether an element the last pass left in a container the memo's bound covers answers no:
  // every variable bound since the memo's mark lies at or above the bound, so none of them is
  // one of its variables. Then only the elements changed since need asking.
  bool onlyChanged() const { return onlyChanged_; }
  // `onlyChanged` for elements that hold node variables alone: also when none was bound since.
  bool onlyChangedNodeVars() const { return onlyChanged_ || onlyChangedNodeVars_; }
  // With a memo, the least index of the variables bound since its mark, when there is one: an
  // element the last pass left mentions none of them unless one of its indices is that high.
  const std::optional<std::int64_t>& recentMinIdx() const { return recent_.minIdx; }

  // Each query below answers whether its argument mentions a bound variable, and records the
  // images of all of them; none stops at the first.
  bool var(const LVar& v) {
    if (filter_->empty || below(v)) return false;
    if (!(term::varFingerprintOf(v) & filter_->fingerprint)) return false;
    return varPassed(v);
  }

  // A variable leaf of a term: its fingerprint is cached in the leaf, and the answer is kept per
  // leaf, since a variable occurs in several facts of its node and in the nodes around it.
  bool leaf(const LNTerm& x) {
    if (filter_->empty || !(x.varFingerprint() & filter_->fingerprint)) return false;
    if (const char* known = leaves_.find(x.identity())) return *known != 0;
    const bool hit = varPassed(*term::getVar(x));
    leaves_.insert(x.identity(), static_cast<char>(hit));
    // Held, so that no leaf made later in the probe's life takes the address of one that died.
    heldLeaves_.push_back(x);
    return hit;
  }

  // `var` for a variable whose fingerprint the filter lets through.
  bool varPassed(const LVar& v) {
    if (below(v)) return false;
    if (local_.sMap.count(v)) return true;
    std::optional<LNTerm> image = storeImage(*store_, v);
    if (!image) return false;
    if (v.sort == term::LSortNode && !term::getVar(*image)) nodeBoundToNonVar();
    local_.sMap.emplace(v, std::move(*image));
    return true;
  }

  bool term(const LNTerm& t) {
    if (filter_->empty || !t.hasVars()) return false;
    if (filter_->minIdx && !t.hasBigIndex()) {
      const std::optional<std::int64_t> hi = t.maxVarIndexSmall();
      if (!hi || *hi < *filter_->minIdx) return false;
    }
    if (!(t.varFingerprint() & filter_->fingerprint)) return false;
    if (t.isLit()) return leaf(t);
    // A walk per term: its memo skips shared subterms already seen, which is only sound within
    // one answer.
    bool hit = false;
    term::detail::NodeWalk<LNTerm::Literal> walk;
    walk.run(t, [&](const LNTerm& x) {
      if (!x.hasVars() || !(x.varFingerprint() & filter_->fingerprint))
        return term::detail::Step::Skip;
      if (x.isApp()) return term::detail::Step::Descend;
      hit |= leaf(x);
      return term::detail::Step::Skip;
    });
    return hit;
  }

  bool terms(const std::vector<LNTerm>& ts) {
    bool hit = false;
    for (const auto& t : ts) hit |= term(t);
    return hit;
  }
  bool fact(const LNFact& f) { return terms(f.factTerms); }
  bool facts(const std::vector<LNFact>& fs) {
    bool hit = false;
    for (const auto& f : fs) hit |= fact(f);
    return hit;
  }
  bool rule(const RuleACInst& r) {
    bool hit = facts(r._rPrems);
    hit |= facts(r._rConcs);
    hit |= facts(r._rActs);
    hit |= terms(r._rNewVars);
    return hit;
  }
  bool goal(const Goal& g) {
    if (const auto* a = std::get_if<ActionG>(&g)) {
      bool hit = var(a->node);
      return fact(a->action) | hit;
    }
    if (const auto* c = std::get_if<ChainG>(&g)) {
      bool hit = var(c->conc.first);
      return var(c->prem.first) | hit;
    }
    if (const auto* p = std::get_if<PremiseG>(&g)) {
      bool hit = var(p->prem.first);
      return fact(p->fact) | hit;
    }
    if (std::holds_alternative<SplitG>(g)) return false;
    if (const auto* s = std::get_if<SubtermG>(&g)) {
      bool hit = term(s->subterm.first);
      return term(s->subterm.second) | hit;
    }
    return any(g);
  }
  // Anything else, through its fold over free variables.
  template <class T>
  bool any(const T& x) {
    if (filter_->empty) return false;
    bool hit = false;
    term::foldFrees([&](const LVar& v) { hit |= var(v); }, x);
    return hit;
  }

 private:
  // The index test first: it is a comparison, the fingerprint a hash of the name.
  bool below(const LVar& v) const {
    if (!filter_->minIdx) return false;
    if (const std::optional<std::int64_t> i = v.idx.toInt64()) return *i < *filter_->minIdx;
    return v.idx < utils::Integer(*filter_->minIdx);
  }

  utils::Shared<EqStore> store_;
  bool full_;
  DomainFilter all_;
  DomainFilter recent_;
  const DomainFilter* filter_;
  const SubstMemo* memo_ = nullptr;
  bool onlyChanged_ = false;
  bool onlyChangedNodeVars_ = false;
  LNSubst local_;
  // Per variable leaf: whether the store binds it (values as chars, see `leaf`).
  term::detail::IdTable<const void*, char> leaves_;
  std::vector<LNTerm> heldLeaves_;
};

// Whether the elements of a persistent container, asked about in ascending order, are ones the
// memo's copy of it holds: met at the same address, in one walk over both. Without a copy, none
// is.
template <class Tree, class KeyOf>
class LeftAsWas {
 public:
  LeftAsWas(const Tree& now, const Tree* then, KeyOf key)
      : all_(then && now.sameAs(*then)), key_(key) {
    if (then && !all_) {
      it_ = then->begin();
      end_ = then->end();
    }
  }
  bool operator()(const typename Tree::value_type& x) {
    if (all_) return true;
    const auto cmp = typename Tree::key_compare{};
    while (it_ != end_) {
      if (&*it_ == &x) {
        ++it_;
        return true;
      }
      if (!cmp(key_(*it_), key_(x))) return false;
      ++it_;
    }
    return false;
  }

 private:
  bool all_;
  KeyOf key_;
  typename Tree::const_iterator it_{}, end_{};
};

constexpr auto byKey = [](const auto& e) -> const auto& {
  return e.first;
};
constexpr auto whole = [](const auto& e) -> const auto& {
  return e;
};

template <class Tree, class KeyOf>
LeftAsWas<Tree, KeyOf> leftAsWas(const Tree& now, const Tree* then, KeyOf key) {
  return LeftAsWas<Tree, KeyOf>(now, then, key);
}

// The elements of `now` that `ask` answers yes for, ascending. `ask` is shown every element, the
// probe told whether `then` (the memo's copy of the container, or null) holds it; when the probe
// rules out a hit among those (`onlyChanged`, or `onlyChangedNodeVars` when `nodeVarsOnly` says
// the elements hold node variables alone), only the elements `then` does not hold are shown.
template <class Tree, class KeyOf, class Ask>
std::vector<typename Tree::value_type> hitsIn(Probe& p, const Tree& now, const Tree* then,
                                              KeyOf key, bool nodeVarsOnly, Ask&& ask) {
  using X = typename Tree::value_type;
  std::vector<const X*> hits;
  auto walkAll = [&](std::vector<const X*>& out, bool count) {
    auto left = leftAsWas(now, then, key);
    for (const X& x : now) {
      p.clean(left(x));
      if (count) ++subst_detail::asked;
      if (ask(x)) out.push_back(&x);
    }
  };
  auto crossCheck = [&]() {
#ifdef ORVEL_DEBUG_CHECKS
    if (utils::crossChecks()) {
      std::vector<const X*> all;
      walkAll(all, false);
      if (all != hits)
        utils::fatal(
            "substSystem: the elements changed since the memo differ in their hits from "
            "the whole container");
    }
#endif
  };
  if (then && (nodeVarsOnly ? p.onlyChangedNodeVars() : p.onlyChanged())) {
    p.clean(false);
    if (!now.sameAs(*then)) {
      now.forEachDifference(
          *then, [](const X&) {},
          [&](const X& x) {
            ++subst_detail::asked;
            if (ask(x)) hits.push_back(&x);
          });
    }
    crossCheck();
  } else {
    walkAll(hits, true);
  }
  p.clean(false);
  // Copies: the callers change the container, which may free the cells.
  std::vector<X> out;
  out.reserve(hits.size());
  for (const X* x : hits) out.push_back(*x);
  return out;
}

template <class Tree>
const Tree* memoCopy(const Probe& p, const Tree System::*field) {
  return p.memo() ? &(p.memo()->left.*field) : nullptr;
}

// Whether the memo made after a pass over the instances should hold tops (see `SubstMemo`).
enum class TopsUse : std::uint8_t {
  Keep,  // carried along as they are, when the memo has them
  Drop,  // they reached most instances
  Want,  // the instances were walked for want of them, and few changed
};

// How many of a map's entries may have to be asked before the tops stop paying: two lookups per
// entry pay off only when the tops leave out most of the map, otherwise one walk asks in order.
std::size_t topsReach(std::size_t entries) {
  return std::max<std::size_t>(8, entries / 4);
}

// The entries of the map `now` that `ask` answers yes for, ascending, asking the memo's `tops` of
// the map (its entries paired with the first index above their variables, see `SubstMemo`) for
// the entries the memo's copy `then` holds still; nothing when the probe has no memo or no least
// index bound since, or when the tops reach most entries (then `use` says Drop), and then `hitsIn`
// decides.
template <class Map, class Tops, class Ask>
std::optional<std::vector<typename Map::value_type>> hitsByTops(Probe& p, const Map& now,
                                                                const Map* then, const Tops* tops,
                                                                Ask&& ask, TopsUse& use) {
  using X = typename Map::value_type;
  if (!then || !tops || p.onlyChanged() || !p.recentMinIdx()) return std::nullopt;
  const utils::Integer least(*p.recentMinIdx());
  auto from = tops->partitionPoint([&](const auto& t) { return !(least < t.first); });
  std::size_t reached = 0;
  for (auto it = from; it != tops->end(); ++it)
    if (++reached > topsReach(now.size())) {
      use = TopsUse::Drop;
      return std::nullopt;
    }
  std::vector<const X*> hits;
  if (!now.sameAs(*then)) {
    p.clean(false);
    now.forEachDifference(
        *then, [](const X&) {},
        [&](const X& e) {
          ++subst_detail::asked;
          if (ask(e)) hits.push_back(&e);
        });
  }
  // An entry `then` holds at the same cell is one the last pass left; at another cell, or gone,
  // it was asked above or needs no asking.
  p.clean(true);
  for (auto it = from; it != tops->end(); ++it) {
    const X* cur = now.find(it->second);
    if (!cur || cur != then->find(it->second)) continue;
    ++subst_detail::asked;
    if (ask(*cur)) hits.push_back(cur);
  }
  p.clean(false);
  std::sort(hits.begin(), hits.end(), [](const X* a, const X* b) { return a->first < b->first; });
#ifdef ORVEL_DEBUG_CHECKS
  if (utils::crossChecks()) {
    std::vector<const X*> all;
    auto left = leftAsWas(now, then, byKey);
    for (const X& e : now) {
      p.clean(left(e));
      if (ask(e)) all.push_back(&e);
    }
    p.clean(false);
    if (all != hits)
      utils::fatal(
          "substSystem: the entries the memo's tops point at differ in their hits from the "
          "whole map");
  }
#endif
  std::vector<X> out;
  out.reserve(hits.size());
  for (const X* e : hits) out.push_back(*e);
  return out;
}

Cases<Unit> singleCase(RedState st) {
  Cases<Unit> out;
  out.emplace_back(Unit{}, std::move(st));
  return out;
}

// ---- sets whose elements are substituted -------------------------------------------------------

template <class X, class Cmp>
const X* findIn(const utils::PersistentSet<X, Cmp>& s, const X& x) {
  return s.find(x);
}
template <class X, class Cmp>
void replaceIn(utils::PersistentSet<X, Cmp>& s, const X& x) {
  s.insert(x);
}
template <class X, class Cmp>
const X* findIn(const std::set<X, Cmp>& s, const X& x) {
  auto it = s.find(x);
  return it == s.end() ? nullptr : &*it;
}
template <class X, class Cmp>
void replaceIn(std::set<X, Cmp>& s, const X& x) {
  s.erase(x);
  s.insert(x);
}

// The set with each of `hits` (elements of it, ascending) replaced by its image, as rebuilding
// the whole set from the images in ascending order would leave it: of elements whose images
// meet, the image of the last one in that order stays (for ordering atoms, its reason). Other
// elements are their own images. False, and the set untouched, when there are no hits.
template <class Set, class Image>
bool substHitsIn(Set& set, const std::vector<typename Set::value_type>& hits, Image&& image) {
  using X = typename Set::value_type;
  const auto cmp = set.key_comp();
  if (hits.empty()) return false;
  for (const X& x : hits) set.erase(x);
  std::vector<X> placed;
  auto equiv = [&](const X& a, const X& b) { return !cmp(a, b) && !cmp(b, a); };
  for (const X& x : hits) {
    X y = image(x);
    if (const X* e = findIn(set, y)) {
      const bool isImage =
          std::any_of(placed.begin(), placed.end(), [&](const X& p) { return equiv(p, *e); });
      // An element left as it was and coming after x keeps its place.
      if (!isImage && cmp(x, *e)) continue;
    }
    replaceIn(set, y);
    placed.push_back(std::move(y));
  }
  return true;
}

// `substHitsIn` for the elements that `touched` picks.
template <class Set, class Touched, class Image>
bool substSetIn(Set& set, Touched&& touched, Image&& image) {
  std::vector<typename Set::value_type> hits;
  for (const auto& x : set)
    if (touched(x)) hits.push_back(x);
  return substHitsIn(set, hits, image);
}

// ---- the fields --------------------------------------------------------------------------------

void edgesOn(Probe& p, System& s) {
  if (p.full()) {
    s._sEdges = term::Apply<EdgeSet>::apply(p.local(), s._sEdges);
    return;
  }
  const std::vector<Edge> hits =
      hitsIn(p, s._sEdges, memoCopy(p, &System::_sEdges), whole, true, [&](const Edge& e) {
        // Both ends are looked up: a lookup records the variable's image for the rewrite.
        const bool src = p.var(e.eSrc.first);
        return p.var(e.eTgt.first) || src;
      });
  substHitsIn(s._sEdges, hits,
              [&](const Edge& e) { return term::Apply<Edge>::apply(p.local(), e); });
}

void lastAtomOn(Probe& p, System& s) {
  if (!s._sLastAtom) return;
  if (p.full() || p.var(*s._sLastAtom))
    s._sLastAtom = term::Apply<LVar>::apply(p.local(), *s._sLastAtom);
}

void lessAtomsOn(Probe& p, System& s) {
  if (p.full()) {
    s._sLessAtoms = term::Apply<LessAtomSet>::apply(p.local(), s._sLessAtoms);
    return;
  }
  const std::vector<LessAtom> hits = hitsIn(p, s._sLessAtoms, memoCopy(p, &System::_sLessAtoms),
                                            whole, true, [&](const LessAtom& a) {
                                              const bool smaller = p.var(a._laSmaller);
                                              return p.var(a._laLarger) || smaller;
                                            });
  substHitsIn(s._sLessAtoms, hits,
              [&](const LessAtom& a) { return term::Apply<LessAtom>::apply(p.local(), a); });
}

void subtermStoreOn(Probe& p, System& s) {
  if (!p.full()) {
    const SubtermStore& st = *s._sSubtermStore;
    p.clean(p.memo() && s._sSubtermStore.sameAs(p.memo()->left._sSubtermStore));
    bool hit = false;
    for (const SubtermSet* set : {&st._negSubterms, &st._posSubterms, &st._solvedSubterms})
      for (const auto& [a, b] : *set) {
        hit |= p.term(a);
        hit |= p.term(b);
      }
    p.clean(false);
    if (!hit) return;
  }
  s._sSubtermStore = term::Apply<utils::Shared<SubtermStore>>::apply(p.local(), s._sSubtermStore);
}

// `then` is the memo's copy of the set, when the probe has a memo.
void formulaSetOn(Probe& p, utils::Shared<FormulaSet>& set, const utils::Shared<FormulaSet>* then) {
  if (p.full()) {
    set = term::Apply<utils::Shared<FormulaSet>>::apply(p.local(), set);
    return;
  }
  if (set->empty()) return;
  // Asked on the shared set first, so that nothing is copied when nothing changes.
  p.clean(then && set.sameAs(*then));
  bool hit = false;
  for (const LNGuarded& f : *set) hit |= p.any(f);
  if (!hit) {
    p.clean(false);
    return;
  }
  FormulaSet next = *set;
  substSetIn(
      next, [&](const LNGuarded& f) { return p.any(f); },
      [&](const LNGuarded& f) { return term::Apply<LNGuarded>::apply(p.local(), f); });
  p.clean(false);
  set = utils::Shared<FormulaSet>(std::move(next));
}

// A KU action goal that goes back through action insertion: its node and substituted fact.
std::optional<std::pair<NodeId, LNFact>> kuReinsertion(const Goal& g, const LNSubst& sigma) {
  const auto* a = std::get_if<ActionG>(&g);
  if (!a) return std::nullopt;
  const auto kf = kFactView(a->action);
  if (!kf || kf->first != UpK) return std::nullopt;
  const LNTerm& m = kf->second;
  const std::optional<LVar> v = term::getVar(m);
  bool shape = v && v->sort == term::LSortMsg;
  if (!shape && m.isApp()) {
    const auto view = term::viewTerm2(m);
    shape = std::holds_alternative<term::FMult<LNTerm>>(view) ||
            std::holds_alternative<term::FUnion<LNTerm>>(view);
  }
  if (!shape || term::applyVTerm(sigma, m) == m) return std::nullopt;
  return std::pair<NodeId, LNFact>{a->node, term::Apply<LNFact>::apply(sigma, a->action)};
}

void putGoal(System& s, const Goal& g, GoalStatus st) {
  if (const GoalStatus* old = s._sGoals.lookup(g)) st = combineGoalStatus(st, *old);
  s._sGoals.insert_or_assign(g, st);
}

// The goal map rebuilt from empty, in ascending goal order; re-inserted actions see the map as
// rebuilt so far.
ChangeIndicator rebuildGoals(const LNSubst& sigma, bool verbose, RedState& st) {
  const std::vector<std::pair<Goal, GoalStatus>> entries = st.sys._sGoals.toList();
  st.sys._sGoals = GoalMap{};
  ChangeIndicator c = Unchanged;
  for (const auto& [g, status] : entries) {
    if (auto ku = kuReinsertion(g, sigma)) {
      const ChangeIndicator ci = insertActionOn(verbose, st, ku->first, ku->second);
      c = combine(c, ci);
      continue;
    }
    putGoal(st.sys, term::Apply<Goal>::apply(sigma, g), status);
  }
  return c;
}

// `rebuilt` tells whether the map was rebuilt, which may insert actions afresh.
ChangeIndicator goalsOn(Probe& p, bool verbose, RedState& st, bool& rebuilt) {
  rebuilt = false;
  if (p.full()) {
    rebuilt = true;
    return rebuildGoals(p.local(), verbose, st);
  }
  const auto hits = hitsIn(p, st.sys._sGoals, memoCopy(p, &System::_sGoals), byKey, false,
                           [&](const auto& e) { return p.goal(e.first); });
  if (hits.empty()) return Unchanged;
  // A hit's variables all have their images recorded by now, and the answer needs no others.
  bool reinsert = false;
  for (const auto& [g, _] : hits) reinsert = reinsert || kuReinsertion(g, p.local()).has_value();
  if (reinsert) {
    rebuilt = true;
    return rebuildGoals(p.local(), verbose, st);
  }
  // Only merges: the combination of statuses is symmetric, so the entries left in place may
  // take part in them as they stand.
  for (const auto& [g, _] : hits) st.sys._sGoals.erase(g);
  for (const auto& [g, status] : hits)
    putGoal(st.sys, term::Apply<Goal>::apply(p.local(), g), status);
  return Unchanged;
}

TopsUse rulesOn(Probe& p, System& s) {
  if (p.full()) {
    s._sNodes =
        s._sNodes.mapValues([&](const RuleACInst& r) { return applyRuleACInst(p.local(), r); });
    return TopsUse::Keep;
  }
  auto ask = [&](const NodeEntry& e) { return p.rule(e.second); };
  const NodeMap* then = memoCopy(p, &System::_sNodes);
  const NodeTops* tops = p.memo() && p.memo()->tops ? &*p.memo()->tops : nullptr;
  TopsUse use = TopsUse::Keep;
  auto byTops = hitsByTops(p, s._sNodes, then, tops, ask, use);
  // The walk below asks every instance only when a variable below the memo's bound was bound.
  const bool walked = !byTops && then && !p.onlyChanged() && p.recentMinIdx();
  const auto hits = byTops ? std::move(*byTops) : hitsIn(p, s._sNodes, then, byKey, false, ask);
  if (walked && !tops && hits.size() <= topsReach(s._sNodes.size())) use = TopsUse::Want;
  for (const auto& [i, r] : hits) s._sNodes.insert_or_assign(i, applyRuleACInst(p.local(), r));
  return use;
}

Cases<ChangeIndicator> equateMerged(const ProofContext& pc, RedState st,
                                    std::vector<term::Equal<RuleACInst>> eqs) {
  if (eqs.empty()) {
    Cases<ChangeIndicator> out;
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  return then(solveRuleEqs(SplitLater, std::move(eqs)), pure(Changed))(pc, std::move(st));
}

// The renaming pass on the renamed nodes alone, leaving the node map as `SetNodes` over all
// entries would: a renamed node meets the nodes with the same image, the unrenamed holder of
// that identifier among them. Each meeting group, in ascending order of identifiers, keeps its
// member of smallest old identifier and equates the others with it in that order.
Cases<ChangeIndicator> renameHits(const ProofContext& pc, RedState st,
                                  const std::vector<std::pair<NodeId, NodeId>>& hits) {
  // Old identifiers ascending, so members of a group come in the order a stable sort keeps.
  std::vector<std::pair<NodeId, NodeId>> byImage = hits;
  std::stable_sort(byImage.begin(), byImage.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  NodeMap nodes = st.sys._sNodes;
  for (const auto& [i, _] : hits) nodes.erase(i);
  std::vector<term::Equal<RuleACInst>> eqs;
  for (std::size_t b = 0; b < byImage.size();) {
    const NodeId& target = byImage[b].second;
    std::size_t e = b;
    while (e < byImage.size() && byImage[e].second == target) ++e;
    std::vector<const NodeId*> members;
    members.reserve(e - b + 1);
    for (std::size_t k = b; k < e; ++k) members.push_back(&byImage[k].first);
    // A substitution taken as given need not be idempotent: a renamed holder has left.
    const bool held =
        st.sys._sNodes.lookup(target) != nullptr &&
        !std::binary_search(hits.begin(), hits.end(), std::pair<NodeId, NodeId>{target, target},
                            [](const auto& x, const auto& y) { return x.first < y.first; });
    if (held) {
      members.insert(std::upper_bound(members.begin(), members.end(), target,
                                      [](const NodeId& x, const NodeId* m) { return x < *m; }),
                     &target);
    }
    const RuleACInst& first = st.sys._sNodes.at(*members.front());
    if (members.front() != &target) nodes.insert_or_assign(target, first);
    for (std::size_t k = 1; k < members.size(); ++k)
      eqs.push_back({first, st.sys._sNodes.at(*members[k])});
    b = e;
  }
  st.sys._sNodes = std::move(nodes);
  return equateMerged(pc, std::move(st), std::move(eqs));
}

// One renaming pass: identifiers substituted, instances left as they are.
struct RenamePass {
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const {
    Probe p(st.sys._sEqStore, st.substMemo.p.get());
    if (!p.full()) {
      const auto renamed = hitsIn(p, st.sys._sNodes, memoCopy(p, &System::_sNodes), byKey, true,
                                  [&](const auto& e) { return p.var(e.first); });
      if (renamed.empty()) return equateMerged(pc, std::move(st), {});
      std::vector<std::pair<NodeId, NodeId>> hits;
      hits.reserve(renamed.size());
      for (const auto& e : renamed)
        hits.emplace_back(e.first, term::Apply<LVar>::apply(p.local(), e.first));
      return renameHits(pc, std::move(st), hits);
    }
    std::vector<NodeEntry> entries;
    entries.reserve(st.sys._sNodes.size());
    for (const auto& [i, r] : st.sys._sNodes)
      entries.emplace_back(term::Apply<LVar>::apply(p.local(), i), r);
    return SetNodes{std::move(entries)}(pc, std::move(st));
  }
};

// ---- the memo's bound --------------------------------------------------------------------------

void raiseTo(utils::Integer& b, utils::Integer x) {
  if (b < x) b = std::move(x);
}
void raiseOver(utils::Integer& b, const LVar& v) {
  if (!(v.idx < b)) b = v.idx + 1;
}

// Raises b over the elements of `now` that `then` does not hold, or over all without `then`.
template <class Tree, class Add>
void raiseOverChanged(const Tree& now, const Tree* then, Add&& add) {
  if (!then) {
    for (const auto& x : now) add(x);
    return;
  }
  if (!now.sameAs(*then))
    now.forEachDifference(
        *then, [](const auto&) {}, add);
}

struct MemoIndexes {
  utils::Integer bound;
  std::optional<NodeTops> tops;
};

// The tops of `now` (see `SubstMemo`), from `older`, the tops of `then`, when there are some; `top`
// gives an entry's top and is shown every entry `then` does not hold (all without `then`), so that
// it may raise a bound over them. None when `use` drops them, or when there are none to take up
// and `use` does not want them; built whole for a first memo, when wanted, and when most entries
// changed, which costs less than replacing them one by one.
template <class Map, class Tops, class Top>
std::optional<Tops> topsOf(const Map& now, const Map* then, const Tops* older, TopsUse use,
                           Top&& top) {
  using X = typename Map::value_type;
  auto whole = [&]() {
    std::vector<typename Tops::value_type> xs;
    xs.reserve(now.size());
    for (const X& e : now) xs.emplace_back(top(e), e.first);
    return Tops::fromList(std::move(xs));
  };
  if (!then) return whole();
  std::vector<const X*> gone, added;
  if (!now.sameAs(*then))
    now.forEachDifference(
        *then, [&](const X& e) { gone.push_back(&e); }, [&](const X& e) { added.push_back(&e); });
  if (use == TopsUse::Drop || (!older && use != TopsUse::Want)) {
    for (const X* e : added) top(*e);
    return std::nullopt;
  }
  if (!older || added.size() * 4 > now.size()) return whole();
  Tops out = *older;
  for (const X* e : gone) out.erase({top(*e), e->first});
  for (const X* e : added) out.insert({top(*e), e->first});
  return out;
}

// The bound of a memo of s and its tops (see `SubstMemo`), from those of `older` when there is
// one; `use` is what the pass over the instances found of the older tops.
MemoIndexes memoBound(const System& s, const SubstMemo* older, TopsUse use) {
  utils::Integer b = older ? older->bound : term::avoid_n();
  const System* then = older ? &older->left : nullptr;
  // Every entry shown is one of s or of the older memo's system, whose bound b already covers.
  std::optional<NodeTops> tops =
      topsOf(s._sNodes, then ? &then->_sNodes : nullptr,
             older && older->tops ? &*older->tops : nullptr, use, [&](const NodeEntry& e) {
               utils::Integer t = avoidRuleInst(e.second);
               raiseOver(b, e.first);
               raiseTo(b, t);
               return t;
             });
  raiseOverChanged(s._sEdges, then ? &then->_sEdges : nullptr, [&](const Edge& e) {
    raiseOver(b, e.eSrc.first);
    raiseOver(b, e.eTgt.first);
  });
  raiseOverChanged(s._sLessAtoms, then ? &then->_sLessAtoms : nullptr, [&](const LessAtom& a) {
    raiseOver(b, a._laSmaller);
    raiseOver(b, a._laLarger);
  });
  raiseOverChanged(s._sGoals, then ? &then->_sGoals : nullptr,
                   [&](const auto& e) { raiseTo(b, term::avoid(e.first)); });
#ifdef ORVEL_DEBUG_CHECKS
  if (older && utils::crossChecks()) {
    const MemoIndexes whole = memoBound(s, nullptr, TopsUse::Want);
    if (b < whole.bound)
      utils::fatal("substSystem: the memo's bound is below an index of its system");
    if (tops && !(*tops == *whole.tops))
      utils::fatal("substSystem: the memo's tops differ from its nodes'");
  }
#endif
  return {std::move(b), std::move(tops)};
}

}  // namespace

Cases<ChangeIndicator> SetNodes::operator()(const ProofContext& pc, RedState st) const {
  const auto groups = utils::groupSortOn([](const NodeEntry& e) { return e.first; }, entries);
  std::vector<NodeEntry> staying;
  staying.reserve(groups.size());
  std::vector<term::Equal<RuleACInst>> eqs;
  for (const auto& g : groups) {
    if (g.empty()) utils::fatal("setNodes");
    staying.push_back(g.front());
    for (std::size_t k = 1; k < g.size(); ++k) eqs.push_back({g.front().second, g[k].second});
  }
  st.sys._sNodes = NodeMap::fromAscendingList(std::move(staying));
  return equateMerged(pc, std::move(st), std::move(eqs));
}

namespace {

// `SubstNodes`, with what each case's pass over the instances found of the memo's tops.
Cases<ChangeIndicator> substNodesIn(const ProofContext& pc, RedState st,
                                    std::vector<TopsUse>& uses) {
  Cases<ChangeIndicator> cs = whileChanging(RenamePass{})(pc, std::move(st));
  uses.clear();
  for (auto& [_, c] : cs) {
    Probe p(c.sys._sEqStore, c.substMemo.p.get());
    uses.push_back(rulesOn(p, c.sys));
  }
  return cs;
}

}  // namespace

Cases<ChangeIndicator> SubstNodes::operator()(const ProofContext& pc, RedState st) const {
  std::vector<TopsUse> uses;
  return substNodesIn(pc, std::move(st), uses);
}

Cases<Unit> SubstOneField::operator()(const ProofContext&, RedState st) const {
  Probe p(st.sys._sEqStore);
  switch (field) {
    case SubstField::Edges:
      edgesOn(p, st.sys);
      break;
    case SubstField::LastAtom:
      lastAtomOn(p, st.sys);
      break;
    case SubstField::LessAtoms:
      lessAtomsOn(p, st.sys);
      break;
    case SubstField::Formulas:
      formulaSetOn(p, st.sys._sFormulas, nullptr);
      break;
    case SubstField::SolvedFormulas:
      formulaSetOn(p, st.sys._sSolvedFormulas, nullptr);
      break;
  }
  return singleCase(std::move(st));
}

Cases<ChangeIndicator> SubstSystem::operator()(const ProofContext& pc, RedState st) const {
  std::vector<TopsUse> uses;
  Cases<ChangeIndicator> cs = substNodesIn(pc, std::move(st), uses);
  for (std::size_t k = 0; k < cs.size(); ++k) {
    auto& [c, s] = cs[k];
    // Only the node step can grow the store; the rest sees the substitution it left.
    const utils::Shared<EqStore> store = s.sys._sEqStore;
    Probe p(store, s.substMemo.p.get());
    const SubstMemo* m = p.memo();
    edgesOn(p, s.sys);
    lastAtomOn(p, s.sys);
    lessAtomsOn(p, s.sys);
    subtermStoreOn(p, s.sys);
    formulaSetOn(p, s.sys._sFormulas, m ? &m->left._sFormulas : nullptr);
    formulaSetOn(p, s.sys._sSolvedFormulas, m ? &m->left._sSolvedFormulas : nullptr);
    formulaSetOn(p, s.sys._sLemmas, m ? &m->left._sLemmas : nullptr);
    bool rebuilt = false;
    c = combine(c, goalsOn(p, pc._pcVerbose, s, rebuilt));
    // Actions inserted afresh may bring in what no probe was shown; a store taken as given
    // leaves the variables of its images bound.
    const bool keep = !p.full() && !rebuilt && s.sys._sEqStore.sameAs(store) &&
                      store->_eqsFree.boundSince(store->_eqsFree.mark()).has_value();
    if (keep) {
      MemoIndexes ix = memoBound(s.sys, s.substMemo.p.get(), uses[k]);
      s.substMemo.p = std::make_shared<const SubstMemo>(
          SubstMemo{store->_eqsFree.mark(), s.sys, std::move(ix.bound), std::move(ix.tops)});
    } else {
      s.substMemo.p.reset();
    }
  }
  return cs;
}

}  // namespace diduro
