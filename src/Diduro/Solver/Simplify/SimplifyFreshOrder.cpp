// Every input is read from the system as the step finds it. The costly parts are the occurrence
// tests (each node's premise and action terms walked once, their subterms looked up among the
// fresh values' enclosing terms) and the unification of rule instances; the second is asked once
// per node pair and call, and, with a memo, once per pair of instances across the passes of one
// simplifier call.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "Diduro/Model/FactType.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Solver/Simplify/SimplifyRules.hpp"
#include "term/Classes.hpp"
#include "term/Hash.hpp"
#include "term/LTerm.hpp"
#include "term/Walk.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Fatal.hpp"
#include "utils/Persistent.hpp"

namespace diduro {

namespace {

std::uint64_t factsHash(std::uint64_t h, const std::vector<LNFact>& fs) {
  h = term::hashMix(h, fs.size());
  for (const LNFact& f : fs) {
    h = term::hashMix(h, f.factTerms.size());
    for (const term::LNTerm& t : f.factTerms) h = term::hashMix(h, t.hash());
  }
  return h;
}

// Over the facts' terms only: instances that differ in their names or tags alone share a
// bucket, where equality tells them apart.
std::uint64_t instanceHash(std::uint64_t h, const RuleACInst& r) {
  return factsHash(factsHash(factsHash(h, r._rPrems), r._rConcs), r._rActs);
}

}  // namespace

bool RuleUnifiabilityMemo::unifiable(const RuleACInst& a, const RuleACInst& b,
                                     const term::EqTheorySolver* h) {
  // Instances of different rules, or of different shapes, never unify: most pairs a system asks
  // about are such, and telling so costs less than hashing them.
  if (!(a._rInfo == b._rInfo) || a._rPrems.size() != b._rPrems.size() ||
      a._rConcs.size() != b._rConcs.size())
    return false;
  const std::uint64_t key = instanceHash(instanceHash(0x5eed, a), b);
  {
    std::lock_guard lock(mu_);
    for (auto [it, end] = known_.equal_range(key); it != end; ++it)
      if (it->second.a == a && it->second.b == b) return it->second.unifiable;
  }
  // Asked outside the lock: another thread may compute the same pair, with the same answer.
  const bool u = !unifyRuleACInstEqs({{a, b}}, h).empty();
  std::lock_guard lock(mu_);
  for (auto [it, end] = known_.equal_range(key); it != end; ++it)
    if (it->second.a == a && it->second.b == b) return u;
  known_.emplace(key, Known{a, b, u});
  return u;
}

std::size_t RuleUnifiabilityMemo::computed() const {
  std::lock_guard lock(mu_);
  return known_.size();
}

namespace {

// Per node, the target node of the last edge (in set order) from its first conclusion: what a
// chain follows. The edges are ordered by their source, so that edge is found by one descent and a
// walk over the edges of that conclusion.
class FirstConcNext {
 public:
  explicit FirstConcNext(const System& s) : edges_(s._sEdges) {}
  const NodeId* find(const NodeId& i) const {
    const NodeConc first{i, ConcIdx{0}};
    const NodeId* last = nullptr;
    for (auto it = edges_.partitionPoint([&](const Edge& x) { return x.eSrc < first; });
         it != edges_.end() && it->eSrc == first; ++it)
      last = &it->eTgt.first;
    return last;
  }

 private:
  const EdgeSet& edges_;
};

FirstConcNext firstConcNext(const System& s) {
  return FirstConcNext(s);
}

std::vector<NodeId> chainFrom(const System& s, const FirstConcNext& next, const NodeId& b) {
  std::vector<NodeId> chain;
  std::set<NodeId> passed;
  std::optional<NodeId> cur = b;
  while (cur && passed.insert(*cur).second) {
    chain.push_back(*cur);
    const RuleACInst* r = nodeRuleSafe(*cur, s);
    cur.reset();
    if (!r || r->_rConcs.size() != 1 || factMultiplicity(r->_rConcs[0]) != Linear) break;
    if (const NodeId* n = next.find(chain.back())) cur = *n;
  }
  return chain;
}

}  // namespace

std::vector<NodeId> conclusionChain(const System& s, const NodeId& b) {
  return chainFrom(s, firstConcNext(s), b);
}

namespace {

using term::LNTerm;
using SubtermLink = std::pair<LNTerm, LNTerm>;

class FreshOrdering {
 public:
  FreshOrdering(const System& s, const term::MaudeHandle& h, RuleUnifiabilityMemo* memo)
      : s_(s), h_(h), reducible_(h.sig()), memo_(memo) {}

  // The atoms of the direct orderings: a fresh value's drawing node before each other node that
  // uses the value, when the two can never be one node.
  std::vector<LessAtom> directAtoms() {
    collectFreshPremises();
    links_.assign(s_._sSubtermStore->_posSubterms.begin(), s_._sSubtermStore->_posSubterms.end());
    for (const auto& e : fresh_) links_.emplace_back(*e.value, *e.value);
    successors_.assign(links_.size(), std::nullopt);
    std::vector<std::vector<LNTerm>> enclosing;
    enclosing.reserve(fresh_.size());
    for (std::size_t f = 0; f < fresh_.size(); ++f) enclosing.push_back(enclosingTerms(f));

    // Which fresh entries each enclosing term stands for: a node's terms are then walked once,
    // however many fresh values the system holds.
    std::unordered_map<LNTerm, std::vector<std::size_t>> owners;
    for (std::size_t f = 0; f < fresh_.size(); ++f)
      for (const LNTerm& c : enclosing[f]) owners[c].push_back(f);

    std::vector<LessAtom> direct;
    std::vector<std::size_t> users;
    // The fresh entries' nodes paired with j already: the entries of a node are few.
    std::vector<const NodeId*> paired;
    for (const auto& [j, r] : s_._sNodes) {
      usersOf(r, owners, users);
      paired.clear();
      for (const std::size_t f : users) {
        const FreshEntry& e = fresh_[f];
        const NodeId& k = *e.node;
        if (k == j || std::find(paired.begin(), paired.end(), e.node) != paired.end()) continue;
        paired.push_back(e.node);
        if (distinct(k, e.rule, j, &r)) direct.push_back(LessAtom{k, j, Reason::Fresh});
      }
    }
    return direct;
  }

  // The direct atoms whose user is node j, given the nodes that draw each fresh value; meant for
  // a system without subterm links, where a value is enclosed by itself alone.
  void directAtomsOfUser(const NodeId& j, const RuleACInst& r,
                         const utils::PersistentMap<LNTerm, std::vector<NodeId>>& drawers,
                         std::vector<LessAtom>& out) {
    std::vector<const NodeId*> ks;
    Walk walk;
    const auto visit = [&](const LNTerm& x) {
      if (const auto* d = drawers.lookup(x))
        for (const NodeId& k : *d) ks.push_back(&k);
    };
    for (const auto* facts : {&r._rPrems, &r._rActs})
      for (const auto& fa : *facts)
        for (const auto& u : fa.factTerms) forEachReached(walk, u, visit);
    std::sort(ks.begin(), ks.end(), [](const NodeId* a, const NodeId* b) { return *a < *b; });
    ks.erase(std::unique(ks.begin(), ks.end(),
                         [](const NodeId* a, const NodeId* b) { return *a == *b; }),
             ks.end());
    for (const NodeId* k : ks) {
      if (*k == j) continue;
      if (distinct(*k, nodeRuleSafe(*k, s_), j, &r)) out.push_back(LessAtom{*k, j, Reason::Fresh});
    }
  }

  // The direct atoms whose drawer is node k, given the nodes that use k's value v among those
  // of the memo (`users`, the pairs of v first): only those that no change touched, since a
  // changed user finds its drawers itself.
  template <class Touched>
  void directAtomsOfDrawer(const NodeId& k, const RuleACInst& r, const term::LNTerm& v,
                           const utils::PersistentSet<std::pair<LNTerm, NodeId>>& users,
                           const Touched& touched, std::vector<LessAtom>& out) {
    for (auto it = users.partitionPoint([&](const auto& u) { return u.first < v; });
         it != users.end() && it->first == v; ++it) {
      const NodeId& j = it->second;
      if (j == k || touched(j)) continue;
      if (distinct(k, &r, j, nodeRuleSafe(j, s_))) out.push_back(LessAtom{k, j, Reason::Fresh});
    }
  }

  // Calls f on each subterm of r's premises and actions that the occurrence test reaches, with
  // one walk over the node.
  template <class F>
  void forEachReachedIn(const RuleACInst& r, F&& f) const {
    Walk walk;
    for (const auto* facts : {&r._rPrems, &r._rActs})
      for (const auto& fa : *facts)
        for (const auto& u : fa.factTerms) forEachReached(walk, u, f);
  }

  // Whether a chain can start at node k: a node of one linear conclusion, which most are not.
  bool chainable(const NodeId& k) const {
    const RuleACInst* r = nodeRuleSafe(k, s_);
    return r && r->_rConcs.size() == 1 && factMultiplicity(r->_rConcs[0]) == Linear;
  }

  // The atoms of the chains that start at the direct atoms' fresh values' nodes. Atoms whose
  // drawer is not `chainable` add nothing, so the callers may leave them out.
  template <class Atoms>
  std::vector<LessAtom> chainAtoms(const Atoms& direct) {
    std::vector<LessAtom> out;
    std::map<NodeId, std::vector<NodeId>> chains;
    for (const auto& a : direct) {
      auto it = chains.find(a._laSmaller);
      if (it == chains.end()) {
        const RuleACInst* r = nodeRuleSafe(a._laSmaller, s_);
        std::vector<NodeId> ys;
        if (r && r->_rConcs.size() == 1 && factMultiplicity(r->_rConcs[0]) == Linear) {
          if (!next_) next_.emplace(s_);
          ys = chainFrom(s_, *next_, a._laSmaller);
        }
        it = chains.emplace(a._laSmaller, std::move(ys)).first;
      }
      const auto& ys = it->second;
      if (ys.size() < 2) continue;
      const bool all = std::all_of(ys.begin() + 1, ys.end(),
                                   [&](const NodeId& y) { return distinct(a._laLarger, y); });
      if (all) out.push_back(LessAtom{ys.back(), a._laLarger, Reason::Fresh});
    }
    return out;
  }

 private:
  void collectFreshPremises() {
    for (const auto& [k, r] : s_._sNodes)
      for (const auto& p : r._rPrems)
        if (tagKind(p.factTag) == TagKind::Fresh && !p.factTerms.empty())
          fresh_.push_back(FreshEntry{&k, &r, &p.factTerms[0]});
  }

  using Walk = term::detail::NodeWalk<typename LNTerm::Literal>;

  // Calls f on every subterm of u that `term::elemNotBelowReducible` finds in u: u itself and the
  // arguments of applications of irreducible symbols, downwards. A walk over several roots may
  // skip a subterm it reached before.
  template <class F>
  void forEachReached(Walk& walk, const LNTerm& u, F&& f) const {
    walk.run(u, [&](const LNTerm& x) {
      f(x);
      if (!x.isApp() || reducible_(x)) return term::detail::Step::Skip;
      return term::detail::Step::Descend;
    });
  }

  // The links (s', t') whose s' contains the second term of link i.
  const std::vector<std::size_t>& successors(std::size_t i) {
    auto& succ = successors_[i];
    if (!succ) {
      if (!containers_) indexContainers();
      const auto it = containers_->find(links_[i].second);
      succ.emplace(it == containers_->end() ? std::vector<std::size_t>{} : it->second);
    }
    return *succ;
  }

  // Per term, the links whose first term reaches it (`forEachReached`), ascending: one
  // walk of each link instead of one per pair of links.
  void indexContainers() {
    containers_.emplace();
    std::vector<LNTerm> reached;
    for (std::size_t k = 0; k < links_.size(); ++k) {
      reached.clear();
      Walk walk;
      forEachReached(walk, links_[k].first, [&](const LNTerm& x) { reached.push_back(x); });
      for (const LNTerm& x : reached) {
        std::vector<std::size_t>& ks = (*containers_)[x];
        if (ks.empty() || ks.back() != k) ks.push_back(k);
      }
    }
  }

  // The terms that contain the fresh value of entry f: its own and the larger sides of every
  // link reached from it, in ascending order of the links.
  std::vector<LNTerm> enclosingTerms(std::size_t f) {
    const std::size_t start = s_._sSubtermStore->_posSubterms.size() + f;
    std::set<SubtermLink> visited;
    std::vector<std::size_t> stack{start};
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      if (!visited.insert(links_[i]).second) continue;
      const auto& succ = successors(i);
      // Pushed last to first, so that the first successor is walked first.
      for (auto it = succ.rbegin(); it != succ.rend(); ++it)
        if (!visited.count(links_[*it])) stack.push_back(*it);
    }
    std::vector<LNTerm> out;
    out.reserve(visited.size());
    for (const auto& l : visited) out.push_back(l.second);
    return out;
  }

  // The fresh entries, ascending, some enclosing term of which occurs in a premise or an action
  // of r: the subterms `forEachReached` meets, looked up instead of searched for.
  void usersOf(const RuleACInst& r,
               const std::unordered_map<LNTerm, std::vector<std::size_t>>& owners,
               std::vector<std::size_t>& out) const {
    out.clear();
    Walk walk;
    const auto visit = [&](const LNTerm& x) {
      if (auto it = owners.find(x); it != owners.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
    };
    for (const auto* facts : {&r._rPrems, &r._rActs})
      for (const auto& fa : *facts)
        for (const auto& u : fa.factTerms) forEachReached(walk, u, visit);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }

  // Whether the two nodes' rule instances can never be one node; false when a node is missing.
  bool distinct(const NodeId& i, const NodeId& j) {
    return distinct(i, nodeRuleSafe(i, s_), j, nodeRuleSafe(j, s_));
  }
  // The same with the nodes' rule instances (null for a missing node) at hand. A node's instance
  // lies in its cell of the node map, so its address stands for the node within the call.
  bool distinct(const NodeId& i, const RuleACInst* ri, const NodeId& j, const RuleACInst* rj) {
    if (!ri || !rj) return false;
    // The smaller node's instance first, as the memo of the passes saw the pairs.
    const RuleACInst* a = i < j ? ri : rj;
    const RuleACInst* b = i < j ? rj : ri;
    const auto key = std::pair{a, b};
    if (auto it = distinct_.find(key); it != distinct_.end()) return it->second;
    const bool d =
        memo_ ? !memo_->unifiable(*a, *b, &h_) : unifyRuleACInstEqs({{*a, *b}}, &h_).empty();
    distinct_.emplace(key, d);
    return d;
  }

  const System& s_;
  const term::MaudeHandle& h_;
  // Asked from the const walks; a cache of answers about symbols only.
  mutable term::ReducibleSyms reducible_;
  RuleUnifiabilityMemo* memo_;
  // A Fr premise's value, its node and the node's rule instance, all within the system.
  struct FreshEntry {
    const NodeId* node;
    const RuleACInst* rule;
    const LNTerm* value;
  };
  std::vector<FreshEntry> fresh_;
  std::vector<SubtermLink> links_;
  std::vector<std::optional<std::vector<std::size_t>>> successors_;
  std::optional<std::unordered_map<LNTerm, std::vector<std::size_t>>> containers_;
  std::map<std::pair<const RuleACInst*, const RuleACInst*>, bool> distinct_;
  std::optional<FirstConcNext> next_;
};

}  // namespace

namespace {

// Where a fresh value held in a state fact can come from. A position of a protocol fact is
// "fresh-carried" when every rule that concludes the fact puts there either the value of one of
// its own Fr premises or the value at a fresh-carried position of one of its premises; by
// induction over a trace, the value at such a position is then always a fresh value drawn by an
// instance of one of the position's origin rules. Substituting a rule's variants keeps both
// forms, so the rules as written decide.
struct CarriedKey {
  ProtoFact fact;
  std::size_t pos;
  friend auto operator<=>(const CarriedKey&, const CarriedKey&) = default;
  friend bool operator==(const CarriedKey&, const CarriedKey&) = default;
};
using FreshOrigins = std::map<CarriedKey, std::set<ProtoRuleName>>;

FreshOrigins computeFreshOrigins(const std::vector<RuleAC>& rules) {
  struct Source {
    CarriedKey conc;
    std::optional<ProtoRuleName> drawnBy;  // the rule, when the value is its own Fr premise's
    std::vector<CarriedKey> copiedFrom;    // premise positions holding the same term
  };
  std::vector<Source> sources;
  std::set<CarriedKey> bad;
  std::set<CarriedKey> concluded;
  for (const RuleAC& r : rules) {
    const auto* info = std::get_if<ProtoInfo<ProtoRuleACInfo>>(&r._rInfo);
    if (!info) continue;
    for (const LNFact& c : r._rConcs) {
      const auto* tag = std::get_if<ProtoFact>(&c.factTag);
      if (!tag) continue;
      for (std::size_t p = 0; p < c.factTerms.size(); ++p) {
        Source src{{*tag, p}, std::nullopt, {}};
        concluded.insert(src.conc);
        const term::LNTerm& t = c.factTerms[p];
        for (const LNFact& q : r._rPrems) {
          if (std::holds_alternative<FreshFact>(q.factTag)) {
            if (q.factTerms.size() == 1 && q.factTerms[0] == t) src.drawnBy = info->info._pracName;
          } else if (const auto* qt = std::get_if<ProtoFact>(&q.factTag)) {
            for (std::size_t k = 0; k < q.factTerms.size(); ++k)
              if (q.factTerms[k] == t) src.copiedFrom.push_back({*qt, k});
          }
        }
        sources.push_back(std::move(src));
      }
    }
  }
  // The greatest set of positions closed under the rules: a position none of whose conclusions
  // keeps a carried value drops out, and so may the positions copied from it.
  auto carried = [&](const CarriedKey& k) { return concluded.count(k) && !bad.count(k); };
  for (bool changed = true; changed;) {
    changed = false;
    for (const Source& s : sources) {
      if (bad.count(s.conc) || s.drawnBy) continue;
      if (std::none_of(s.copiedFrom.begin(), s.copiedFrom.end(), carried)) {
        bad.insert(s.conc);
        changed = true;
      }
    }
  }
  FreshOrigins origins;
  for (const CarriedKey& k : concluded)
    if (!bad.count(k)) origins[k];
  for (bool changed = true; changed;) {
    changed = false;
    for (const Source& s : sources) {
      auto it = origins.find(s.conc);
      if (it == origins.end()) continue;
      const std::size_t before = it->second.size();
      if (s.drawnBy) it->second.insert(*s.drawnBy);
      for (const CarriedKey& k : s.copiedFrom)
        if (auto from = origins.find(k); from != origins.end())
          it->second.insert(from->second.begin(), from->second.end());
      changed = changed || it->second.size() != before;
    }
  }
  return origins;
}

// The origins of the protocol rules of the context, computed once per rule set and thread. Every
// simplification pass asks: the rule set the memo holds (and keeps alive) is recognised by
// identity first, so the rules are compared only when a new context brings another copy.
const FreshOrigins& freshOrigins(const ProofContext& pc) {
  struct Memo {
    utils::Shared<ClassifiedRules> rules;
    FreshOrigins origins;
  };
  thread_local std::optional<Memo> memo;
  if (memo && memo->rules.sameAs(pc._pcRules)) return memo->origins;
  const std::vector<RuleAC>& rules = pc._pcRules->_crProtocol;
  if (!memo || !(memo->rules->_crProtocol == rules))
    memo = Memo{pc._pcRules, computeFreshOrigins(rules)};
  else
    memo->rules = pc._pcRules;
  return memo->origins;
}

}  // namespace

bool drawsCarriedFreshElsewhere(const ProofContext& pc, const System& s) {
  // The fresh values drawn in the system: the term of each Fr premise and who draws it (nothing
  // for an adversary's rule).
  std::vector<std::pair<const term::LNTerm*, std::optional<ProtoRuleName>>> drawn;
  for (const auto& [i, r] : s._sNodes)
    for (const LNFact& f : r._rPrems)
      if (std::holds_alternative<FreshFact>(f.factTag) && f.factTerms.size() == 1) {
        const auto* p = std::get_if<ProtoInfo<ProtoRuleACInstInfo>>(&r._rInfo);
        drawn.emplace_back(&f.factTerms[0],
                           p ? std::optional<ProtoRuleName>(p->info._praciName) : std::nullopt);
      }
  if (drawn.empty()) return false;
  const FreshOrigins* origins = nullptr;
  auto heldElsewhere = [&](const LNFact& f) {
    const auto* tag = std::get_if<ProtoFact>(&f.factTag);
    if (!tag) return false;
    for (std::size_t p = 0; p < f.factTerms.size(); ++p)
      for (const auto& [t, by] : drawn) {
        if (!(f.factTerms[p] == *t)) continue;
        if (!origins) origins = &freshOrigins(pc);
        auto it = origins->find({*tag, p});
        if (it != origins->end() && (!by || !it->second.count(*by))) return true;
      }
    return false;
  };
  for (const auto& [i, r] : s._sNodes) {
    if (!std::holds_alternative<ProtoInfo<ProtoRuleACInstInfo>>(r._rInfo)) continue;
    if (std::any_of(r._rPrems.begin(), r._rPrems.end(), heldElsewhere) ||
        std::any_of(r._rConcs.begin(), r._rConcs.end(), heldElsewhere))
      return true;
  }
  return false;
}

// Not in the anonymous namespace: the memo, declared in the header, holds it.
namespace fresh_order_detail {

// Ordering atoms looked up by either end: `atoms` in their own order (smaller node first) and
// `byLarger` as pairs of larger and smaller node.
class DirectAtomSet {
 public:
  DirectAtomSet() = default;
  explicit DirectAtomSet(const std::vector<LessAtom>& xs) {
    atoms_ = utils::PersistentSet<LessAtom>::fromList(xs);
    std::vector<std::pair<NodeId, NodeId>> ends;
    ends.reserve(atoms_.size());
    for (const LessAtom& a : atoms_) ends.emplace_back(a._laLarger, a._laSmaller);
    byLarger_ = utils::PersistentSet<std::pair<NodeId, NodeId>>::fromList(std::move(ends));
  }

  const utils::PersistentSet<LessAtom>& atoms() const { return atoms_; }

  void add(const LessAtom& a) {
    atoms_.insert(a);
    byLarger_.insert({a._laLarger, a._laSmaller});
  }

  // Drops every atom with node i at either end.
  void dropNode(const NodeId& i) {
    std::vector<LessAtom> from;
    for (auto it = atoms_.partitionPoint([&](const LessAtom& a) { return a._laSmaller < i; });
         it != atoms_.end() && it->_laSmaller == i; ++it)
      from.push_back(*it);
    std::vector<std::pair<NodeId, NodeId>> into;
    for (auto it = byLarger_.partitionPoint([&](const auto& e) { return e.first < i; });
         it != byLarger_.end() && it->first == i; ++it)
      into.push_back(*it);
    for (const LessAtom& a : from) {
      atoms_.erase(a);
      byLarger_.erase({a._laLarger, a._laSmaller});
    }
    for (const auto& [larger, smaller] : into) {
      atoms_.erase(LessAtom{smaller, larger, Reason::Fresh});
      byLarger_.erase({larger, smaller});
    }
  }

 private:
  utils::PersistentSet<LessAtom> atoms_;
  utils::PersistentSet<std::pair<NodeId, NodeId>> byLarger_;
};

}  // namespace fresh_order_detail

using fresh_order_detail::DirectAtomSet;

// What the pass left of a case: the system with the atoms it added, its direct atoms, and for a
// system without subterm links (where a fresh value is enclosed by itself alone) the nodes that
// draw each fresh value, the nodes that use each value drawn (as pairs of value and user), and a
// bound above every variable index of the nodes.
//
// `chainable` holds the direct atoms whose drawer can start a chain: a property of the drawer's
// instance, so it holds still of the atoms kept between nodes no change touched.
//
// Both sets are persistent and indexed by either end: a pass drops the atoms of the nodes it
// touched and adds the new ones, where copying every kept atom made a case that grows by one node
// a step pay for its whole size at each.
struct FreshOrderMemo {
  System left;
  DirectAtomSet direct;
  DirectAtomSet chainable;
  std::optional<utils::PersistentMap<term::LNTerm, std::vector<NodeId>>> drawers;
  utils::PersistentSet<std::pair<term::LNTerm, NodeId>> users;
  utils::Integer nodeVarBound;
};

namespace {

using Drawers = utils::PersistentMap<term::LNTerm, std::vector<NodeId>>;
using Users = utils::PersistentSet<std::pair<term::LNTerm, NodeId>>;

template <class F>
void forEachDrawn(const RuleACInst& r, F&& f) {
  for (const auto& p : r._rPrems)
    if (tagKind(p.factTag) == TagKind::Fresh && !p.factTerms.empty()) f(p.factTerms[0]);
}

bool noLinks(const System& s) {
  return s._sSubtermStore->_posSubterms.empty();
}

// The memo of a system whose direct atoms were computed in full.
FreshOrderMemo fullMemo(const FreshOrdering& fo, const System& s,
                        const std::vector<LessAtom>& direct,
                        const std::vector<LessAtom>& chainable) {
  FreshOrderMemo m{s,  DirectAtomSet(direct), DirectAtomSet(chainable), std::nullopt,
                   {}, term::avoid_n()};
  if (!noLinks(s)) return m;
  std::vector<std::pair<term::LNTerm, std::vector<NodeId>>> d;
  for (const auto& e : s._sNodes) {
    forEachDrawn(e.second, [&](const term::LNTerm& v) { d.emplace_back(v, std::vector{e.first}); });
    if (utils::Integer b = avoidRuleInst(e.second); m.nodeVarBound < b)
      m.nodeVarBound = std::move(b);
  }
  // The nodes come in ascending order, so each value's drawers do too.
  std::stable_sort(d.begin(), d.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<term::LNTerm, std::vector<NodeId>>> merged;
  for (auto& [v, ks] : d) {
    if (!merged.empty() && merged.back().first == v) {
      if (!(merged.back().second.back() == ks.front()))
        merged.back().second.push_back(std::move(ks.front()));
    } else
      merged.emplace_back(std::move(v), std::move(ks));
  }
  Drawers drawers = Drawers::fromAscendingList(std::move(merged));
  std::vector<std::pair<term::LNTerm, NodeId>> users;
  for (const auto& e : s._sNodes)
    fo.forEachReachedIn(e.second, [&](const term::LNTerm& x) {
      // A value met again at once (the same name nested level after level) is skipped here: a
      // term nested thousands deep would otherwise leave thousands of copies to sort.
      if (!users.empty() && users.back().second == e.first && users.back().first == x) return;
      if (drawers.lookup(x)) users.emplace_back(x, e.first);
    });
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  m.users = Users::fromAscendingList(std::move(users));
  m.drawers = std::move(drawers);
  return m;
}

// Whether the less atoms of the memo's system are all still in s, with their reasons.
bool lessAtomsKept(const System& s, const FreshOrderMemo& m) {
  bool kept = true;
  s._sLessAtoms.forEachDifference(
      m.left._sLessAtoms,
      [&](const LessAtom& a) {
        const LessAtom* now = s._sLessAtoms.find(a);
        kept = kept && now && now->_laReason == a._laReason;
      },
      [](const LessAtom&) {});
  return kept;
}

// Whether the pass would find nothing to add to s: the atoms depend on the nodes and, through
// the chains, the edges alone, and those of the memo's system are all still in s.
bool unchangedSince(const System& s, const FreshOrderMemo& m) {
  return m.drawers && noLinks(s) && s._sNodes.sameAs(m.left._sNodes) &&
         s._sEdges.sameAs(m.left._sEdges) && lessAtomsKept(s, m);
}

// The direct atoms of s that the memo's system did not hold, when s differs from it in a few
// nodes only, the memo (its direct and chainable atoms among the rest) brought up to s; nothing,
// and the memo untouched, when the difference is not of that kind.
//
// A direct atom is a function of its two nodes' rule instances and of the values each drawing
// node's value is enclosed by, which without subterm links is the value alone. So the memo's atoms
// between nodes whose cells s shares still hold, and the new ones have a changed node as the
// user or as the drawer. Every changed node is walked as a user; a changed drawer's unchanged
// users are those of the memo's system that use its value: there are none when the value is a
// variable above every index of the memo's nodes, and the memo's users tell them when the value
// was drawn there already. Otherwise the whole computation runs.
//
std::optional<std::vector<LessAtom>> directAtomsSince(FreshOrdering& fo, const System& s,
                                                      FreshOrderMemo& m) {
  if (!m.drawers || !noLinks(s)) return std::nullopt;
  // The memo's atoms may be missing when a less atom of its system is gone: only the whole
  // computation tells.
  if (!lessAtomsKept(s, m)) return std::nullopt;
  std::vector<std::pair<const NodeId*, const RuleACInst*>> changed;
  std::vector<const NodeId*> touchedIds;
  std::vector<std::pair<const NodeId*, const term::LNTerm*>> oldDrawn;
  bool unknownOld = false;
  const utils::Integer bound = m.nodeVarBound;
  const Drawers& before = *m.drawers;
  Drawers drawers = before;
  Users users = m.users;
  utils::Integer nodeVarBound = m.nodeVarBound;
  s._sNodes.forEachDifference(
      m.left._sNodes,
      [&](const auto& e) {
        touchedIds.push_back(&e.first);
        forEachDrawn(e.second,
                     [&](const term::LNTerm& v) { utils::multiMapDrop(drawers, v, e.first); });
        fo.forEachReachedIn(e.second, [&](const term::LNTerm& x) { users.erase({x, e.first}); });
      },
      [&](const auto& e) {
        changed.emplace_back(&e.first, &e.second);
        touchedIds.push_back(&e.first);
        if (utils::Integer b = avoidRuleInst(e.second); nodeVarBound < b)
          nodeVarBound = std::move(b);
        forEachDrawn(e.second, [&](const term::LNTerm& v) {
          if (term::isVarTerm(v) && !(term::leafVar(v).idx < bound)) return;
          if (before.lookup(v))
            oldDrawn.emplace_back(&e.first, &v);
          else
            unknownOld = true;
        });
      });
  if (unknownOld) return std::nullopt;
  for (const auto& c : changed)
    forEachDrawn(*c.second,
                 [&](const term::LNTerm& v) { utils::multiMapAdd(drawers, v, *c.first); });
  // Not a structured binding: clang 14 does not let a lambda capture one.
  for (const auto& c : changed)
    fo.forEachReachedIn(*c.second, [&](const term::LNTerm& x) {
      if (drawers.lookup(x)) users.insert({x, *c.first});
    });
  std::sort(touchedIds.begin(), touchedIds.end(),
            [](const NodeId* a, const NodeId* b) { return *a < *b; });
  auto touched = [&](const NodeId& i) {
    return std::binary_search(touchedIds.begin(), touchedIds.end(), &i,
                              [](const NodeId* a, const NodeId* b) { return *a < *b; });
  };
  std::vector<LessAtom> direct;
  for (const auto& [j, r] : changed) fo.directAtomsOfUser(*j, *r, drawers, direct);
  // The users walked are those of the memo's system, before this call's changes.
  std::vector<LessAtom> byDrawer;
  for (const auto& [k, v] : oldDrawn)
    fo.directAtomsOfDrawer(*k, *nodeRuleSafe(*k, s), *v, m.users, touched, byDrawer);
  std::sort(byDrawer.begin(), byDrawer.end());
  byDrawer.erase(std::unique(byDrawer.begin(), byDrawer.end()), byDrawer.end());
  direct.insert(direct.end(), byDrawer.begin(), byDrawer.end());
  for (const NodeId* i : touchedIds) {
    m.direct.dropNode(*i);
    m.chainable.dropNode(*i);
  }
  for (const LessAtom& a : direct) {
    m.direct.add(a);
    if (fo.chainable(a._laSmaller)) m.chainable.add(a);
  }
  m.drawers = std::move(drawers);
  m.users = std::move(users);
  m.nodeVarBound = std::move(nodeVarBound);
  return direct;
}

}  // namespace

Cases<ChangeIndicator> OrderFreshVariables::operator()(const ProofContext& pc, RedState st) const {
  // A precomputed source is left as the rules give it, and a diff system's two sides draw from
  // rule sets of their own.
  if (pc._pcTraceQuantifier && !st.sys._sDiffSystem && drawsCarriedFreshElsewhere(pc, st.sys))
    return Cases<ChangeIndicator>{};
  const FreshOrderMemo* last = st.freshOrderMemo.p.get();
  if (last && unchangedSince(st.sys, *last)) {
#ifdef ORVEL_DEBUG_CHECKS
    if (utils::crossChecks()) {
      RedState whole = st;
      whole.freshOrderMemo.p.reset();
      if (!(OrderFreshVariables{memo}(pc, std::move(whole)).front().first == Unchanged))
        utils::fatal("OrderFreshVariables: a system the memo saw unchanged gains atoms");
    }
#endif
    auto m = std::make_shared<FreshOrderMemo>(*last);
    m->left = st.sys;
    st.freshOrderMemo.p = std::move(m);
    Cases<ChangeIndicator> out;
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  FreshOrdering fo(st.sys, pcMaudeHandle.get(pc), memo);
  std::optional<FreshOrderMemo> next;
  // The direct atoms the memo's system did not hold (those it held are in this one too), or all.
  std::vector<LessAtom> direct;
  std::vector<LessAtom> chainable;
  if (last) {
    next = *last;
    if (auto d = directAtomsSince(fo, st.sys, *next))
      direct = std::move(*d);
    else
      next.reset();
  }
  if (!next) {
    direct = fo.directAtoms();
    for (const LessAtom& a : direct)
      if (fo.chainable(a._laSmaller)) chainable.push_back(a);
  }
#ifdef ORVEL_DEBUG_CHECKS
  else if (utils::crossChecks()) {
    auto key = [](std::vector<LessAtom> v) {
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      return v;
    };
    const std::vector<LessAtom> whole =
        key(FreshOrdering(st.sys, pcMaudeHandle.get(pc), memo).directAtoms());
    if (!(next->direct.atoms().toList() == whole))
      utils::fatal(
          "OrderFreshVariables: the direct atoms since the memo differ from the whole computation");
    std::vector<LessAtom> all;
    for (const LessAtom& a : whole)
      if (fo.chainable(a._laSmaller)) all.push_back(a);
    if (!(next->chainable.atoms().toList() == all))
      utils::fatal("OrderFreshVariables: the chainable atoms kept differ from the direct atoms'");
  }
#endif
  const std::vector<LessAtom> chained =
      next ? fo.chainAtoms(next->chainable.atoms()) : fo.chainAtoms(chainable);
  // Changed when an atom is new or replaces one with another reason: the store keeps one atom
  // per pair, and a pair's reason is part of the system. Each extension of a chain gives it a
  // new last node and so a new atom towards every node the chain's fresh value orders: those
  // land side by side in the store and go in as one batch.
  std::vector<LessAtom> added;
  auto check = [&](const LessAtom& a) {
    const LessAtom* old = st.sys._sLessAtoms.find(a);
    if (!old || old->_laReason != a._laReason) added.push_back(a);
  };
  std::for_each(direct.begin(), direct.end(), check);
  std::for_each(chained.begin(), chained.end(), check);
  const bool changed = !added.empty();
  if (changed) {
    // Every atom here has one reason, so of a pair's repeats any one will do.
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    st.sys._sLessAtoms.insertAscending(std::move(added));
  }
  if (next)
    next->left = st.sys;
  else
    next = fullMemo(fo, st.sys, direct, chainable);
  st.freshOrderMemo.p = std::make_shared<const FreshOrderMemo>(std::move(*next));
  Cases<ChangeIndicator> out;
  out.emplace_back(changed ? Changed : Unchanged, std::move(st));
  return out;
}

}  // namespace diduro
