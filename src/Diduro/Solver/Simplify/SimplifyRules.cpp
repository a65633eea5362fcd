#include "Diduro/Solver/Simplify/SimplifyRules.hpp"

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <variant>

#include "Diduro/Constraint/ImpliedFormulas.hpp"
#include "Diduro/Model/FactType.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "term/Hash.hpp"
#include "term/Lit.hpp"
#include "utils/DebugChecks.hpp"

namespace diduro {

Cases<std::vector<ChangeIndicator>> CollectChanges::operator()(const ProofContext& pc,
                                                               RedState st) const {
  Cases<std::vector<ChangeIndicator>> cur;
  cur.emplace_back(std::vector<ChangeIndicator>{}, std::move(st));
  for (const auto& step : steps) {
    Cases<std::vector<ChangeIndicator>> next;
    for (auto& [cs, st1] : cur) {
      for (auto& [c, st2] : step(pc, std::move(st1))) {
        std::vector<ChangeIndicator> more = cs;
        more.push_back(c);
        next.emplace_back(std::move(more), std::move(st2));
      }
    }
    cur = std::move(next);
  }
  return cur;
}

// ---- uniqueness ----------------------------------------------------------------------------

namespace {

bool isFreshRuleInst(const RuleACInst& r) {
  const auto* p = std::get_if<ProtoInfo<ProtoRuleACInstInfo>>(&r._rInfo);
  return p && std::holds_alternative<FreshRule>(p->info._praciName);
}

struct NoPayloadSolver {
  auto operator()(const std::vector<term::Equal<NoPayload>>&) const { return pure(Unchanged); }
};
struct RulePayloadSolver {
  SolveRuleEqs operator()(std::vector<term::Equal<RuleACInst>> eqs) const {
    return solveRuleEqs(SplitNow, std::move(eqs));
  }
};
struct FactPayloadSolver {
  SolveFactEqs operator()(std::vector<term::Equal<LNFact>> eqs) const {
    return solveFactEqs(SplitNow, std::move(eqs));
  }
};

bool repeatsHash(std::vector<std::uint64_t>& hs) {
  std::sort(hs.begin(), hs.end());
  return std::adjacent_find(hs.begin(), hs.end()) != hs.end();
}

// The keys' hashes as the merge step would take them, read in place: the items themselves copy
// a whole rule instance each, and most systems hold no two keys alike. Each rule's keys are those
// of the nodes and of the goals, one by one.
struct UniqueKeys {
  void (*ofNode)(const RuleACInst&, std::vector<std::uint64_t>&);
  void (*ofGoal)(const Goal&, const GoalStatus&, std::vector<std::uint64_t>&);
};

void freshInstanceKeys(const RuleACInst& r, std::vector<std::uint64_t>& hs) {
  if (isFreshRuleInst(r)) hs.push_back(simplify_detail::uniqueKeyHash(r));
}
void kdConclusionKeys(const RuleACInst& r, std::vector<std::uint64_t>& hs) {
  for (const LNFact& c : r._rConcs)
    if (auto k = kFactView(c); k && k->first == DnK)
      hs.push_back(simplify_detail::uniqueKeyHash(k->second));
}
void kuActionKey(const LNFact& f, std::vector<std::uint64_t>& hs) {
  if (tagKind(f.factTag) == TagKind::KU)
    hs.push_back(simplify_detail::uniqueKeyHash(kFactView(f)->second));
}
// Over every K-up action, a diff system's equality tests included: the items are a part of them.
void kuActionNodeKeys(const RuleACInst& r, std::vector<std::uint64_t>& hs) {
  for (const auto& a : r._rActs) kuActionKey(a, hs);
}
void kuActionGoalKeys(const Goal& g, const GoalStatus& st, std::vector<std::uint64_t>& hs) {
  if (const auto* a = std::get_if<ActionG>(&g); a && !st._gsSolved) kuActionKey(a->action, hs);
}

constexpr UniqueKeys kFreshKeys{&freshInstanceKeys, nullptr};
constexpr UniqueKeys kKdKeys{&kdConclusionKeys, nullptr};
constexpr UniqueKeys kKuKeys{&kuActionNodeKeys, &kuActionGoalKeys};

}  // namespace

// Of one uniqueness rule, what it read of a case whose keys it found distinct: the nodes and
// goals, and the set of their keys' hashes.
struct KeyHashesMemo {
  NodeMap nodes;
  GoalMap goals;
  utils::PersistentSet<std::uint64_t> hashes;
};
struct UniquenessMemo {
  std::shared_ptr<const KeyHashesMemo> fresh, kd, ku;
};

namespace {

std::optional<KeyHashesMemo> keyHashesMemoOf(const UniqueKeys& keys, const System& s) {
  std::vector<std::uint64_t> hs;
  if (keys.ofGoal)
    for (const auto& [g, st] : s._sGoals) keys.ofGoal(g, st, hs);
  for (const auto& [i, r] : s._sNodes) keys.ofNode(r, hs);
  if (repeatsHash(hs)) return std::nullopt;
  return KeyHashesMemo{s._sNodes, s._sGoals,
                       utils::PersistentSet<std::uint64_t>::fromAscendingList(std::move(hs))};
}

// The memo of s from that of an earlier system, when s's keys are distinct too; nothing when
// they are not. A repeat is a pair of keys, each of one node or goal: a pair of kept ones was no
// repeat then and is none now, so each changed one's keys are looked up among the rest. The memo
// held each hash once, so a removed key takes its hash away.
std::optional<KeyHashesMemo> keyHashesSince(const UniqueKeys& keys, const System& s,
                                            const KeyHashesMemo& m) {
  KeyHashesMemo next{s._sNodes, s._sGoals, m.hashes};
  std::vector<std::uint64_t> gone, added;
  if (keys.ofGoal)
    s._sGoals.forEachDifference(
        m.goals, [&](const GoalMap::value_type& e) { keys.ofGoal(e.first, e.second, gone); },
        [&](const GoalMap::value_type& e) { keys.ofGoal(e.first, e.second, added); });
  s._sNodes.forEachDifference(
      m.nodes, [&](const NodeMap::value_type& e) { keys.ofNode(e.second, gone); },
      [&](const NodeMap::value_type& e) { keys.ofNode(e.second, added); });
  for (std::uint64_t h : gone) next.hashes.erase(h);
  for (std::uint64_t h : added) {
    if (next.hashes.contains(h)) return std::nullopt;
    next.hashes.insert(h);
  }
  return next;
}

// The merge step, unless the keys' hashes show the system holds no two items with one key.
template <class Merge>
struct UnlessDistinct {
  Merge merge;
  const UniqueKeys* keys;
  std::shared_ptr<const KeyHashesMemo> UniquenessMemo::*part;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const {
    const KeyHashesMemo* old = st.uniquenessMemo.p ? (*st.uniquenessMemo.p.*part).get() : nullptr;
    std::optional<KeyHashesMemo> next =
        old ? keyHashesSince(*keys, st.sys, *old) : keyHashesMemoOf(*keys, st.sys);
#ifdef ORVEL_DEBUG_CHECKS
    if (old && utils::crossChecks() &&
        next.has_value() != keyHashesMemoOf(*keys, st.sys).has_value())
      utils::fatal("enforceUniqueness: the keys since the memo disagree with the whole system");
#endif
    const bool distinct = next.has_value();
    UniquenessMemo memo = st.uniquenessMemo.p ? *st.uniquenessMemo.p : UniquenessMemo{};
    memo.*part = distinct ? std::make_shared<const KeyHashesMemo>(std::move(*next)) : nullptr;
    st.uniquenessMemo.p = std::make_shared<const UniquenessMemo>(std::move(memo));
    if (distinct) {
      Cases<ChangeIndicator> out;
      out.emplace_back(Unchanged, std::move(st));
      return out;
    }
    return merge(pc, std::move(st));
  }
};
template <class Merge>
UnlessDistinct<Merge> unlessDistinct(Merge merge, const UniqueKeys& keys,
                                     std::shared_ptr<const KeyHashesMemo> UniquenessMemo::*part) {
  return {std::move(merge), &keys, part};
}

Reduction<ChangeIndicator> uniqueFreshInstances(std::string_view label) {
  return unlessDistinct(mergeUniqueItems(NoPayloadSolver{}, &freshInstanceItems, label), kFreshKeys,
                        &UniquenessMemo::fresh);
}
Reduction<ChangeIndicator> uniqueKdFacts(std::string_view label) {
  return unlessDistinct(mergeUniqueItems(RulePayloadSolver{}, &kdConclusionItems, label), kKdKeys,
                        &UniquenessMemo::kd);
}
Reduction<ChangeIndicator> uniqueKuFacts(std::string_view label) {
  return unlessDistinct(mergeUniqueItems(FactPayloadSolver{}, &kuActionItems, label), kKuKeys,
                        &UniquenessMemo::ku);
}

}  // namespace

namespace simplify_detail {

std::uint64_t uniqueKeyHash(const RuleACInst& r) {
  std::uint64_t h = 0x5eed;
  for (const auto* facts : {&r._rPrems, &r._rConcs, &r._rActs}) {
    h = term::hashMix(h, facts->size());
    for (const LNFact& f : *facts) {
      h = term::hashMix(h, f.factTerms.size());
      for (const term::LNTerm& t : f.factTerms) h = term::hashMix(h, t.hash());
    }
  }
  return h;
}

}  // namespace simplify_detail

std::vector<UniqueItem<RuleACInst, NoPayload>> freshInstanceItems(const System& s) {
  std::vector<UniqueItem<RuleACInst, NoPayload>> out;
  for (const auto& [i, r] : s._sNodes)
    if (isFreshRuleInst(r)) out.push_back({r, {NoPayload{}, i}});
  return out;
}

std::vector<UniqueItem<term::LNTerm, RuleACInst>> kdConclusionItems(const System& s) {
  std::vector<UniqueItem<term::LNTerm, RuleACInst>> out;
  for (auto& [i, r, m] : allKDConcs(s)) out.push_back({std::move(m), {std::move(r), std::move(i)}});
  return out;
}

namespace {

// The K↑ premises of the adversary's equality tests in a diff system, as (node, message): the node
// that derives the message the test compares with a deduced one.
std::vector<std::pair<NodeId, term::LNTerm>> equalityTestDerivations(const System& s) {
  std::vector<std::pair<NodeId, term::LNTerm>> out;
  for (const LessAtom& a : s._sLessAtoms) {
    if (a._laReason != Reason::Adversary) continue;
    const RuleACInst* r = nodeRuleSafe(a._laLarger, s);
    if (!r || !isIEqualityRule(*r) || r->_rPrems.empty()) continue;
    const auto kf = kFactView(r->_rPrems[0]);
    if (kf && kf->first == UpK) out.emplace_back(a._laSmaller, kf->second);
  }
  return out;
}

}  // namespace

std::vector<UniqueItem<term::LNTerm, LNFact>> kuActionItems(const System& s) {
  // An equality test of a diff system keeps a derivation of its own. Which derivation the
  // adversary compares matters for equivalence, not only the message: the message built anew
  // from a secret learnt later may equal, on one side only, a message it saw, and a test merged
  // into the first derivation of that message would compare it with itself. Only the test's own
  // derivation stands apart: the messages it is built from are merged as usual.
  const std::vector<std::pair<NodeId, term::LNTerm>> tests =
      s._sDiffSystem ? equalityTestDerivations(s) : std::vector<std::pair<NodeId, term::LNTerm>>{};
  std::vector<UniqueItem<term::LNTerm, LNFact>> out;
  for (auto& [i, f, m] : allKUActions(s)) {
    if (std::any_of(tests.begin(), tests.end(),
                    [&i = i, &m = m](const auto& t) { return t.first == i && t.second == m; }))
      continue;
    out.push_back({std::move(m), {std::move(f), std::move(i)}});
  }
  return out;
}

Reduction<UniquenessChanges> enforceUniqueness() {
  constexpr std::string_view label = "enforceUniqueness";
  return fmap(
      [](const std::vector<ChangeIndicator>& cs) {
        return UniquenessChanges{cs[0], cs[1], cs[2]};
      },
      CollectChanges{{uniqueFreshInstances(label), uniqueKdFacts(label), uniqueKuFacts(label)}});
}

Reduction<FreshAndKuChanges> enforceFreshAndKuUniqueness() {
  constexpr std::string_view label = "enforceFreshAndKuUniqueness";
  return fmap(
      [](const std::vector<ChangeIndicator>& cs) {
        return FreshAndKuChanges{cs[0], cs[1]};
      },
      CollectChanges{{uniqueFreshInstances(label), uniqueKuFacts(label)}});
}

// ---- unique edges --------------------------------------------------------------------------

namespace {

// An end of an edge as (node, index); the two kinds of index are told apart by the caller.
std::pair<NodeId, std::int64_t> edgeEnd(const Edge& e, EdgeEnd which) {
  if (which == EdgeEnd::Source) return {e.eSrc.first, e.eSrc.second.getConcIdx};
  return {e.eTgt.first, e.eTgt.second.getPremIdx};
}

bool linearSource(const System& s, const Edge& e) {
  const RuleACInst* r = nodeRuleSafe(e.eSrc.first, s);
  if (!r) return false;
  const auto k = e.eSrc.second.getConcIdx;
  if (k < 0 || static_cast<std::size_t>(k) >= r->_rConcs.size()) return false;
  return factMultiplicity(r->_rConcs[static_cast<std::size_t>(k)]) == Linear;
}

}  // namespace

Cases<ChangeIndicator> MergeEdgeEnds::operator()(const ProofContext& pc, RedState st) const {
  auto groups = utils::groupSortOn([this](const Edge& e) { return edgeEnd(e, grouping); }, edges);
  std::vector<term::Equal<NodeId>> eqs;
  for (const auto& g : groups) {
    if (g.empty()) utils::fatal("exploitEdgeProps: impossible");
    const auto first = edgeEnd(g.front(), merged);
    for (std::size_t k = 1; k < g.size(); ++k) {
      auto other = edgeEnd(g[k], merged);
      if (other.second != first.second) return {};
      eqs.push_back({first.first, std::move(other.first)});
    }
  }
  if (eqs.empty()) {
    Cases<ChangeIndicator> out;
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  return solveNodeIdEqs(eqs)(pc, std::move(st));
}

// What the pass left of a case whose edges it found with distinct ends: its edges and nodes, the
// premise of every edge, and how many edges leave each conclusion.
struct EdgePropsMemo {
  EdgeSet edges;
  NodeMap nodes;
  utils::PersistentSet<NodePrem> targets;
  utils::PersistentMap<NodeConc, std::size_t> sourceEdges;
};

namespace {

void countSource(utils::PersistentMap<NodeConc, std::size_t>& m, const NodeConc& c, bool add) {
  const std::size_t* n = m.lookup(c);
  const std::size_t k = (n ? *n : 0) + (add ? 1 : 0) - (add ? 0 : 1);
  if (k == 0)
    m.erase(c);
  else
    m.insert_or_assign(c, k);
}

// The memo of a system whose edge ends are distinct, or nothing when they are not: no two edges
// share a premise and no two leave one linear conclusion, so neither grouping equates or refutes
// anything. The edges come ordered by their source, so edges that leave one conclusion are
// adjacent, and only such a pair asks whether the conclusion is linear.
std::optional<EdgePropsMemo> edgePropsMemoOf(const System& s) {
  EdgePropsMemo m{s._sEdges, s._sNodes, {}, {}};
  std::vector<NodePrem> targets;
  std::vector<std::pair<NodeConc, std::size_t>> sources;
  targets.reserve(s._sEdges.size());
  for (const Edge& e : s._sEdges) {
    targets.push_back(e.eTgt);
    if (!sources.empty() && sources.back().first == e.eSrc) {
      if (linearSource(s, e)) return std::nullopt;
      ++sources.back().second;
    } else {
      sources.emplace_back(e.eSrc, 1);
    }
  }
  std::sort(targets.begin(), targets.end());
  if (std::adjacent_find(targets.begin(), targets.end()) != targets.end()) return std::nullopt;
  m.targets = utils::PersistentSet<NodePrem>::fromAscendingList(std::move(targets));
  m.sourceEdges =
      utils::PersistentMap<NodeConc, std::size_t>::fromAscendingList(std::move(sources));
  return m;
}

// The memo of s from the memo of an earlier system, when s's edge ends are distinct too; nothing
// when they are not.
//
// Two edges that share a premise, or leave one linear conclusion, are a pair of edges and the
// source node's rule instance. A pair of edges both kept since the memo shared no premise then,
// and shares none now; it leaves one conclusion now only if it did then, when the conclusion was
// not linear, and it is linear now only if its node changed. So a new edge's premise is looked up
// among the others, a new edge's conclusion is counted, and each changed node's linear
// conclusions are looked up among the counts.
std::optional<EdgePropsMemo> edgePropsSince(const System& s, const EdgePropsMemo& m) {
  EdgePropsMemo next{s._sEdges, s._sNodes, m.targets, m.sourceEdges};
  std::vector<const Edge*> added;
  s._sEdges.forEachDifference(
      m.edges,
      [&](const Edge& e) {
        next.targets.erase(e.eTgt);
        countSource(next.sourceEdges, e.eSrc, false);
      },
      [&](const Edge& e) { added.push_back(&e); });
  for (const Edge* e : added) {
    if (next.targets.contains(e->eTgt)) return std::nullopt;
    next.targets.insert(e->eTgt);
    countSource(next.sourceEdges, e->eSrc, true);
  }
  auto shared = [&](const NodeConc& c) {
    const std::size_t* n = next.sourceEdges.lookup(c);
    return n && *n > 1;
  };
  for (const Edge* e : added)
    if (shared(e->eSrc) && linearSource(s, *e)) return std::nullopt;
  bool linearShared = false;
  s._sNodes.forEachDifference(
      m.nodes, [](const auto&) {},
      [&](const auto& e) {
        const auto& concs = e.second._rConcs;
        for (std::size_t k = 0; k < concs.size() && !linearShared; ++k)
          linearShared = factMultiplicity(concs[k]) == Linear &&
                         shared({e.first, ConcIdx{static_cast<std::int64_t>(k)}});
      });
  if (linearShared) return std::nullopt;
  return next;
}

}  // namespace

Cases<ChangeIndicator> ExploitEdgeProps::operator()(const ProofContext& pc, RedState st) const {
  std::optional<EdgePropsMemo> next;
  if (st.edgePropsMemo.p)
    next = edgePropsSince(st.sys, *st.edgePropsMemo.p);
  else
    next = edgePropsMemoOf(st.sys);
#ifdef ORVEL_DEBUG_CHECKS
  if (st.edgePropsMemo.p && utils::crossChecks() &&
      next.has_value() != edgePropsMemoOf(st.sys).has_value())
    utils::fatal("ExploitEdgeProps: the edges since the memo disagree with the whole system");
#endif
  // The test is exact: when it passes, neither grouping below would equate or refute anything.
  if (next) {
    st.edgePropsMemo.p = std::make_shared<const EdgePropsMemo>(std::move(*next));
    Cases<ChangeIndicator> out;
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  st.edgePropsMemo.p = nullptr;
  std::vector<Edge> all = st.sys._sEdges.toList();
  std::vector<Edge> linear;
  for (const auto& e : all)
    if (linearSource(st.sys, e)) linear.push_back(e);
  Cases<ChangeIndicator> out;
  for (auto& [cs, st1] : CollectChanges{
           {mergeEdgeEnds(std::move(all), EdgeEnd::Target, EdgeEnd::Source),
            mergeEdgeEnds(std::move(linear), EdgeEnd::Source, EdgeEnd::Target)}}(pc, std::move(st)))
    out.emplace_back(combineAll(cs), std::move(st1));
  return out;
}

// ---- formulas ------------------------------------------------------------------------------

namespace {

struct RemoveFormula {
  LNGuarded formula;
  Cases<Unit> operator()(const ProofContext&, RedState st) const {
    st.sys = sFormulas.modify(std::move(st.sys), [&](FormulaSet fs) {
      fs.erase(formula);
      return fs;
    });
    Cases<Unit> out;
    out.emplace_back(Unit{}, std::move(st));
    return out;
  }
};

}  // namespace

Cases<ChangeIndicator> DecomposeFormulas::operator()(const ProofContext& pc, RedState st) const {
  std::vector<Reduction<Unit>> changes;
  for (const auto& f : *st.sys._sFormulas)
    if (reducibleFormula(f)) changes.emplace_back(then(RemoveFormula{f}, insertFormula(f)));
  return applyChangeList(std::move(changes))(pc, std::move(st));
}

std::vector<LNGuarded> newForallInstances(const term::EqTheorySolver* solver, const System& s) {
  ActionBuckets acts(s);
  std::vector<LNGuarded> out;
  auto instantiate = [&](const FormulaSet& clauses) {
    for (const auto& clause : clauses)
      for (auto& inst : impliedFormulasIn(solver, acts, clause))
        if (!s._sFormulas->contains(inst) && !s._sSolvedFormulas->contains(inst))
          out.push_back(std::move(inst));
  };
  instantiate(*s._sFormulas);
  instantiate(*s._sLemmas);
  return out;
}

// What the pass matched on a case: the clauses, and the actions of these nodes and goals; and the
// formulas it looked their instances up in. Each instance of those clauses at those actions was
// then held as a formula or a solved formula, or is among the instances the pass inserted.
//
// It also keeps each clause's pattern, in the order of `formulas` and of `lemmas` (null where none
// was made yet, or the formula is no universal one): a clause met again on a later pass or a later
// step is matched without being frozen and opened again.
using ForallPatterns = std::vector<std::shared_ptr<const ForallPattern>>;
struct ForallMemo {
  NodeMap nodes;
  GoalMap goals;
  utils::Shared<FormulaSet> formulas;
  utils::Shared<FormulaSet> solved;
  utils::Shared<FormulaSet> lemmas;
  std::vector<LNGuarded> inserted;
  std::shared_ptr<const ForallPatterns> formulaPatterns;
  std::shared_ptr<const ForallPatterns> lemmaPatterns;
};

namespace {

#ifdef ORVEL_DEBUG_CHECKS
std::atomic<bool> memoTakesDroppedForRewritten{false};
#endif

bool holds(const System& s, const LNGuarded& f) {
  return s._sFormulas->contains(f) || s._sSolvedFormulas->contains(f);
}

// The formulas the memo's system held, or the pass inserted, that s holds neither as a formula nor
// as a solved formula. Formulas move from one set to the other, and a substitution rewrites those
// it touches.
std::vector<const LNGuarded*> droppedSince(const System& s, const ForallMemo& m) {
  std::vector<const LNGuarded*> out;
  auto kept = [&](const utils::Shared<FormulaSet>& older, const utils::Shared<FormulaSet>& now) {
    if (older.sameAs(now)) return;
    auto n = now->begin();
    for (const LNGuarded& f : *older) {
      auto c = std::strong_ordering::less;
      while (n != now->end() && (c = *n <=> f) < 0) ++n;
      if (n != now->end() && c == 0) {
        ++n;
        continue;
      }
      if (!holds(s, f)) out.push_back(&f);
    }
  };
  kept(m.formulas, s._sFormulas);
  kept(m.solved, s._sSolvedFormulas);
  for (const LNGuarded& f : m.inserted)
    if (!holds(s, f)) out.push_back(&f);
  return out;
}

// Whether no formula the memo's system held is gone that a clause of s could give at actions the
// memo's system had: then an instance of a clause the memo's system had, at actions it had, is
// held still (it was then, and it is the same formula), and only the instances at some new action
// or of some new clause can be new.
//
// An instance's variables are its clause's and those of the actions it matched, with their nodes:
// matching binds only the clause's quantified variables, to parts of the actions. So a formula
// with a variable that no clause, lemma, action or action's node of s has is no instance of
// anything in s, and its loss asks for no instance again; it is what a substitution leaves of a
// formula it rewrote. Any other loss asks for the whole computation.
bool heldSince(const System& s, const ForallMemo& m) {
  const std::vector<const LNGuarded*> dropped = droppedSince(s, m);
  if (dropped.empty()) return true;
#ifdef ORVEL_DEBUG_CHECKS
  if (memoTakesDroppedForRewritten.load(std::memory_order_relaxed)) return true;
#endif
  // The variables of the dropped formulas, and whether s has each somewhere an instance may take
  // it from.
  std::vector<std::pair<term::LVar, bool>> vars;
  auto add = [&](const term::LVar& v) {
    for (const auto& [w, _] : vars)
      if (w == v) return;
    vars.emplace_back(v, false);
  };
  for (const LNGuarded* f : dropped) term::foldFrees(add, *f);
  std::size_t unseen = vars.size();
  auto see = [&](const term::LVar& v) {
    for (auto& [w, seen] : vars)
      if (!seen && w == v) {
        seen = true;
        --unseen;
        return;
      }
  };
  term::foldFrees(see, *s._sFormulas);
  term::foldFrees(see, *s._sLemmas);
  for (const auto& [i, r] : s._sNodes) {
    if (unseen == 0) break;
    if (r._rActs.empty()) continue;
    see(i);
    term::foldFrees(see, r._rActs);
  }
  for (const auto& [g, status] : s._sGoals)
    if (const auto* a = std::get_if<ActionG>(&g); a && !status._gsSolved) {
      see(a->node);
      term::foldFrees(see, a->action);
    }
  return std::all_of(dropped.begin(), dropped.end(), [&](const LNGuarded* f) {
    bool rewritten = false;
    term::foldFrees(
        [&](const term::LVar& v) {
          for (const auto& [w, seen] : vars)
            if (w == v) rewritten = rewritten || !seen;
        },
        *f);
    return rewritten;
  });
}

// Walks a clause set in ascending order alongside an earlier one and its patterns.
class ClauseWalk {
 public:
  ClauseWalk(const FormulaSet* older, const ForallPatterns* patterns)
      : older_(older), patterns_(patterns) {
    if (older_) o_ = older_->begin();
  }
  // Whether the earlier set holds `clause`, and its pattern there; clauses come in ascending order.
  std::pair<bool, std::shared_ptr<const ForallPattern>> seek(const LNGuarded& clause) {
    if (!older_) return {false, nullptr};
    auto c = std::strong_ordering::less;
    while (o_ != older_->end() && (c = *o_ <=> clause) < 0) {
      ++o_;
      ++k_;
    }
    if (o_ == older_->end() || c != 0) return {false, nullptr};
    return {true, patterns_ && k_ < patterns_->size() ? (*patterns_)[k_] : nullptr};
  }

 private:
  const FormulaSet* older_;
  const ForallPatterns* patterns_;
  FormulaSet::const_iterator o_{};
  std::size_t k_ = 0;
};

// The patterns of `clauses`, in order, taken from the earlier set's where it has the clause (null
// elsewhere). Shares the earlier patterns when the sets are the same.
std::shared_ptr<const ForallPatterns> patternsOf(
    const utils::Shared<FormulaSet>& clauses, const utils::Shared<FormulaSet>* older,
    const std::shared_ptr<const ForallPatterns>* olderP) {
  if (!older || !*olderP) return nullptr;
  if (older->sameAs(clauses)) return *olderP;
  ClauseWalk walk(&**older, olderP->get());
  auto out = std::make_shared<ForallPatterns>();
  out->reserve(clauses->size());
  for (const auto& clause : *clauses) out->push_back(walk.seek(clause).second);
  return out;
}

// `newForallInstances`, with the memo's patterns; after a run that left the memo, when `since`
// (`heldSince` holds), a clause the memo matched is matched with new actions only, any other clause
// with all. Leaves the patterns of the system's clauses in `formulaP` and `lemmaP`.
std::vector<LNGuarded> forallInstances(const term::EqTheorySolver* solver, const System& s,
                                       const ForallMemo* m, bool since,
                                       std::shared_ptr<const ForallPatterns>& formulaP,
                                       std::shared_ptr<const ForallPatterns>& lemmaP) {
  std::optional<ActionBuckets> acts;
  if (since)
    acts.emplace(s, m->nodes, m->goals);
  else
    acts.emplace(s);
  std::vector<LNGuarded> out;
  auto instantiate = [&](const utils::Shared<FormulaSet>& clauses,
                         const utils::Shared<FormulaSet>* older,
                         const std::shared_ptr<const ForallPatterns>* olderP) {
    const ForallPatterns* op = olderP ? olderP->get() : nullptr;
    ClauseWalk walk(older ? &**older : nullptr, op);
    auto made = std::make_shared<ForallPatterns>();
    made->reserve(clauses->size());
    bool same = older && older->sameAs(clauses) && op && op->size() == clauses->size();
    for (const auto& clause : *clauses) {
      auto [matched, p] = walk.seek(clause);
      const bool newOnly = since && matched;
      if (newOnly && !acts->anyNew()) {
        made->push_back(std::move(p));
        continue;
      }
      if (!p) {
        p = forallPattern(clause);
        same = same && !p;
      }
      if (p)
        for (auto& inst : impliedFormulasIn(solver, *acts, *p, newOnly))
          if (!holds(s, inst)) out.push_back(std::move(inst));
      made->push_back(std::move(p));
    }
    if (same) return *olderP;
    return std::shared_ptr<const ForallPatterns>(std::move(made));
  };
  formulaP =
      instantiate(s._sFormulas, m ? &m->formulas : nullptr, m ? &m->formulaPatterns : nullptr);
  lemmaP = instantiate(s._sLemmas, m ? &m->lemmas : nullptr, m ? &m->lemmaPatterns : nullptr);
  return out;
}

}  // namespace

Cases<ChangeIndicator> SaturateForallClauses::operator()(const ProofContext& pc,
                                                         RedState st) const {
  const term::EqTheorySolver* solver = &pcMaudeHandle.get(pc);
  const ForallMemo* m = st.forallMemo.p ? st.forallMemo.p.get() : st.sys._sForallMemo.p.get();
  const bool since = m && heldSince(st.sys, *m);
  std::shared_ptr<const ForallPatterns> formulaP, lemmaP;
  std::vector<LNGuarded> insts = forallInstances(solver, st.sys, m, since, formulaP, lemmaP);
#ifdef ORVEL_DEBUG_CHECKS
  if (m && utils::crossChecks() && !(insts == newForallInstances(solver, st.sys)))
    utils::fatal(
        "SaturateForallClauses: the instances since the memo differ from the whole computation");
#endif
  auto memo = std::make_shared<const ForallMemo>(
      ForallMemo{st.sys._sNodes, st.sys._sGoals, st.sys._sFormulas, st.sys._sSolvedFormulas,
                 st.sys._sLemmas, insts, std::move(formulaP), std::move(lemmaP)});
  std::vector<Reduction<Unit>> changes;
  changes.reserve(insts.size());
  for (auto& inst : insts) changes.emplace_back(insertFormula(std::move(inst)));
  Cases<ChangeIndicator> out = applyChangeList(std::move(changes))(pc, std::move(st));
  for (auto& c : out) c.second.forallMemo.p = memo;
  return out;
}

#ifdef ORVEL_DEBUG_CHECKS
void simplify_rules_detail::setForallMemoTakesDroppedForRewritten(bool on) {
  memoTakesDroppedForRewritten.store(on, std::memory_order_relaxed);
}
#endif

std::shared_ptr<const ForallMemo> saturatedForallMemo(const System& s, const ForallMemo* from) {
  return std::make_shared<const ForallMemo>(
      ForallMemo{s._sNodes,
                 s._sGoals,
                 s._sFormulas,
                 s._sSolvedFormulas,
                 s._sLemmas,
                 {},
                 patternsOf(s._sFormulas, from ? &from->formulas : nullptr,
                            from ? &from->formulaPatterns : nullptr),
                 patternsOf(s._sLemmas, from ? &from->lemmas : nullptr,
                            from ? &from->lemmaPatterns : nullptr)});
}

// ---- deduced messages ----------------------------------------------------------------------

// What the pass left of a case: the parts its atoms come from and the atoms it left, and per
// message, ascending, the nodes that deduce it, the nodes whose actions use it and the open action
// goals that use it.
struct DeducedOrderMemo {
  NodeMap nodes;
  GoalMap goals;
  LessAtomSet less;
  utils::PersistentMap<term::LNTerm, std::vector<NodeId>> deducers;
  utils::PersistentMap<term::LNTerm, std::vector<NodeId>> nodeUsers;
  utils::PersistentMap<term::LNTerm, std::vector<Goal>> goalUsers;
};

namespace {

template <class K>
using Holders = utils::PersistentMap<term::LNTerm, std::vector<K>>;

template <class F>
void forEachDeduced(const RuleACInst& r, F&& f) {
  for (const auto& c : r._rConcs)
    if (tagKind(c.factTag) == TagKind::KD) f(kFactView(c)->second);
}
template <class F>
void forEachUsed(const RuleACInst& r, F&& f) {
  for (const auto& a : r._rActs)
    if (tagKind(a.factTag) == TagKind::KU) f(kFactView(a)->second);
}
// The message of an open K-up action goal.
std::optional<term::LNTerm> goalUse(const Goal& g, const GoalStatus& st) {
  const auto* a = std::get_if<ActionG>(&g);
  if (!a || st._gsSolved || tagKind(a->action.factTag) != TagKind::KU) return std::nullopt;
  return kFactView(a->action)->second;
}

// The atoms of s not there yet as they would be inserted. Per message, the last node (in
// `allKDConcs` and `allKUActions` order) that deduces it and the last that uses it, read in place.
std::vector<LessAtom> missingDeducedAtoms(const System& s) {
  std::unordered_map<term::LNTerm, const NodeId*> deducers, users;
  for (const auto& [i, r] : s._sNodes)
    forEachDeduced(r, [&, &i = i](const term::LNTerm& m) { deducers[m] = &i; });
  forEachAction(s, [&](const NodeId& i, const LNFact& f) {
    if (tagKind(f.factTag) == TagKind::KU) users[kFactView(f)->second] = &i;
  });
  std::vector<LessAtom> atoms;
  for (const auto& [m, user] : users)
    if (auto it = deducers.find(m); it != deducers.end()) {
      LessAtom a{*it->second, *user, Reason::NormalForm};
      const LessAtom* old = s._sLessAtoms.find(a);
      if (!old || old->_laReason != a._laReason) atoms.push_back(std::move(a));
    }
  return atoms;
}

DeducedOrderMemo deducedOrderMemoOf(const System& s) {
  DeducedOrderMemo m{s._sNodes, s._sGoals, s._sLessAtoms, {}, {}, {}};
  for (const auto& [i, r] : s._sNodes) {
    forEachDeduced(r, [&, &i = i](const term::LNTerm& t) { utils::multiMapAdd(m.deducers, t, i); });
    forEachUsed(r, [&, &i = i](const term::LNTerm& t) { utils::multiMapAdd(m.nodeUsers, t, i); });
  }
  for (const auto& [g, st] : s._sGoals)
    if (const auto t = goalUse(g, st)) utils::multiMapAdd(m.goalUsers, *t, g);
  return m;
}

// The missing atoms of s from the memo of an earlier system, and the memo of s without its atoms;
// nothing when the memo's atoms are not all kept.
//
// A message's atom is a function of the nodes and open goals that hold the message. A message no
// changed node or goal holds, before or after, has the atom it had when the memo was made, and
// that atom is there still when every normal-form atom of the memo is. So only the messages of
// changed nodes and goals are looked at, through the memo's holders brought up to date.
std::optional<std::pair<std::vector<LessAtom>, DeducedOrderMemo>> missingDeducedAtomsSince(
    const System& s, const DeducedOrderMemo& m) {
  bool kept = true;
  s._sLessAtoms.forEachDifference(
      m.less,
      [&](const LessAtom& a) {
        if (a._laReason != Reason::NormalForm) return;
        const LessAtom* now = s._sLessAtoms.find(a);
        kept = kept && now && now->_laReason == Reason::NormalForm;
      },
      [](const LessAtom&) {});
  if (!kept) return std::nullopt;
  DeducedOrderMemo next{s._sNodes, s._sGoals, {}, m.deducers, m.nodeUsers, m.goalUsers};
  std::vector<term::LNTerm> touched;
  // Removals first: a node or goal replaced under its key shows on both sides, in either order.
  std::vector<const NodeMap::value_type*> addedNodes;
  std::vector<const GoalMap::value_type*> addedGoals;
  s._sNodes.forEachDifference(
      m.nodes,
      [&](const NodeMap::value_type& e) {
        forEachDeduced(e.second, [&](const term::LNTerm& t) {
          utils::multiMapDrop(next.deducers, t, e.first);
          touched.push_back(t);
        });
        forEachUsed(e.second, [&](const term::LNTerm& t) {
          utils::multiMapDrop(next.nodeUsers, t, e.first);
          touched.push_back(t);
        });
      },
      [&](const NodeMap::value_type& e) { addedNodes.push_back(&e); });
  s._sGoals.forEachDifference(
      m.goals,
      [&](const GoalMap::value_type& e) {
        if (const auto t = goalUse(e.first, e.second)) {
          utils::multiMapDrop(next.goalUsers, *t, e.first);
          touched.push_back(*t);
        }
      },
      [&](const GoalMap::value_type& e) { addedGoals.push_back(&e); });
  for (const auto* e : addedNodes) {
    forEachDeduced(e->second, [&](const term::LNTerm& t) {
      utils::multiMapAdd(next.deducers, t, e->first);
      touched.push_back(t);
    });
    forEachUsed(e->second, [&](const term::LNTerm& t) {
      utils::multiMapAdd(next.nodeUsers, t, e->first);
      touched.push_back(t);
    });
  }
  for (const auto* e : addedGoals)
    if (const auto t = goalUse(e->first, e->second)) {
      utils::multiMapAdd(next.goalUsers, *t, e->first);
      touched.push_back(*t);
    }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  // Actions of nodes come after those of goals in `forEachAction`, so a node that uses the
  // message is its last user whenever there is one.
  std::vector<LessAtom> atoms;
  for (const term::LNTerm& t : touched) {
    const auto* ds = next.deducers.lookup(t);
    if (!ds) continue;
    const NodeId* user = nullptr;
    if (const auto* us = next.nodeUsers.lookup(t))
      user = &us->back();
    else if (const auto* gs = next.goalUsers.lookup(t))
      user = &std::get<ActionG>(gs->back()).node;
    if (!user) continue;
    LessAtom a{ds->back(), *user, Reason::NormalForm};
    const LessAtom* old = s._sLessAtoms.find(a);
    if (!old || old->_laReason != a._laReason) atoms.push_back(std::move(a));
  }
  return std::pair{std::move(atoms), std::move(next)};
}

}  // namespace

Cases<Unit> OrderDeducedMessages::operator()(const ProofContext&, RedState st) const {
  // Every atom inserted has one reason and replaces the atom of its pair, so the order of
  // insertion does not matter, and an atom already there as it would be inserted is left alone.
  std::optional<DeducedOrderMemo> next;
  std::vector<LessAtom> atoms;
  if (st.deducedOrderMemo.p) {
    if (auto d = missingDeducedAtomsSince(st.sys, *st.deducedOrderMemo.p)) {
      atoms = std::move(d->first);
      next = std::move(d->second);
    }
  }
  if (!next) {
    atoms = missingDeducedAtoms(st.sys);
    next = deducedOrderMemoOf(st.sys);
  }
#ifdef ORVEL_DEBUG_CHECKS
  else if (utils::crossChecks()) {
    auto key = [](std::vector<LessAtom> v) {
      std::vector<std::tuple<NodeId, NodeId, Reason>> k;
      for (const LessAtom& a : v) k.emplace_back(a._laSmaller, a._laLarger, a._laReason);
      std::sort(k.begin(), k.end());
      k.erase(std::unique(k.begin(), k.end()), k.end());
      return k;
    };
    if (!(key(atoms) == key(missingDeducedAtoms(st.sys))))
      utils::fatal(
          "OrderDeducedMessages: the atoms since the memo differ from the whole computation");
  }
#endif
  for (const LessAtom& a : atoms) st.sys = insertLessIn(std::move(st.sys), a);
  next->less = st.sys._sLessAtoms;
  st.deducedOrderMemo.p = std::make_shared<const DeducedOrderMemo>(std::move(*next));
  Cases<Unit> out;
  out.emplace_back(Unit{}, std::move(st));
  return out;
}

}  // namespace diduro
