#include "Diduro/Solver/Simplify/Contradictions.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/NonNormalTerms.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "term/LTerm.hpp"
#include "term/Walk.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Fatal.hpp"
#include "utils/Graph.hpp"

namespace diduro {

// ---- shapes --------------------------------------------------------------------------------

std::optional<TermShape> termShape(const term::LNTerm& t) {
  if (t.isApp()) return TermShape(t.sym());
  const auto l = t.getLit();
  if (const auto* n = l.conIf()) return TermShape(term::sortOfName(*n));
  const term::LSort s = l.getVar().sort;
  if (s == term::LSortMsg) return std::nullopt;
  return TermShape(s);
}

namespace {

using ContraShapes = std::vector<TermShape>;

// Whether a term holds nothing an intruder chain could start from (`neverContainsFreshPriv`),
// asked of every node a chain start walks. Terms too small to matter are walked directly; larger
// ones are worked out bottom-up once, every node of them remembered, so that a deep term costs a
// walk per node rather than a walk per level.
class NeverFreshPriv {
 public:
  bool operator()(const term::LNTerm& t) {
    if (t.size() <= kDirect) return term::neverContainsFreshPriv(t);
    if (const char* v = memo_.find(t.identity())) return *v != 0;
    // Post-order on an explicit stack: reader-accepted terms nest deeper than a thread's stack.
    std::vector<std::pair<const term::LNTerm*, bool>> stack{{&t, false}};
    while (!stack.empty()) {
      auto [x, argsDone] = stack.back();
      stack.pop_back();
      if (x->size() <= kDirect || memo_.find(x->identity())) continue;
      if (!argsDone) {
        stack.emplace_back(x, true);
        for (const auto& a : x->args()) stack.emplace_back(&a, false);
        continue;
      }
      bool never = !term::isPrivateFunction(*x);
      for (const auto& a : x->args()) {
        if (!never) break;
        const char* v = memo_.find(a.identity());
        never = v ? *v != 0 : term::neverContainsFreshPriv(a);
      }
      memo_.insert(x->identity(), static_cast<char>(never));
    }
    return *memo_.find(t.identity()) != 0;
  }

 private:
  static constexpr std::uint64_t kDirect = 16;
  // Values as chars: a table of bools would store them in a std::vector<bool>, whose elements have
  // no address.
  term::detail::IdTable<const void*, char> memo_;
};

class ChainRules;

// The shapes of a chain end (or start, with `start`), by the term's view: the shapes of the nodes
// in pre-order, along the base of an exponentiation and the point of a scalar multiplication, and
// none for a chain start's subterm that cannot start a chain. Walked on an explicit stack, each
// node once, since rule terms nest as deep as the reader allows. With the theory's destruction
// rules (a chain start's), only the arguments they enter are walked and what they build is added.
std::optional<ContraShapes> contraShapes(const term::LNTerm& t, bool start,
                                         const ChainRules* rules = nullptr);

bool contraHasShape(const ContraShapes& ss, const TermShape& s) {
  return std::find(ss.begin(), ss.end(), s) != ss.end();
}

}  // namespace

std::optional<std::vector<TermShape>> chainEndShapes(const term::LNTerm& t) {
  return contraShapes(t, false);
}
std::optional<std::vector<TermShape>> chainStartShapes(const term::LNTerm& t) {
  return contraShapes(t, true);
}

// ---- the checks ----------------------------------------------------------------------------

namespace {

using term::LNTerm;

std::optional<LNTerm> contraKD(const LNFact& f) {
  auto kv = kFactView(f);
  if (!kv || kv->first != DnK) return std::nullopt;
  return std::move(kv->second);
}

bool contraIsMsgVar(const LNTerm& t) {
  if (!t.isLit()) return false;
  const auto l = t.getLit();
  return l.isVar() && l.getVar().sort == term::LSortMsg;
}

// Two facts conflict as instances of one injective fact: same tag and same first term. Facts
// without terms agree on it; a fact without terms never meets one with terms.
bool contraSameInstance(const LNFact& a, const LNFact& b) {
  if (a.factTag != b.factTag) return false;
  if (a.factTerms.empty() || b.factTerms.empty()) return a.factTerms.empty() && b.factTerms.empty();
  return a.factTerms.front() == b.factTerms.front();
}

}  // namespace

bool forbiddenKDNode(const RuleACInst& r) {
  if (r._rConcs.size() != 1) return false;
  const auto t = contraKD(r._rConcs.front());
  return t && term::neverContainsFreshPriv(*t);
}

namespace {

// Node identifiers told apart by a hash table: each check meets the whole relation, and an ordered
// map would compare names and indices at every level of its tree. The index nearly always decides,
// so the name enters the hash through its length and first character only.
struct NodeIdHash {
  std::size_t operator()(const NodeId& v) const noexcept {
    std::size_t h = v.idx.hash() * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::size_t>(v.sort) + (v.name.size() << 8) +
         (v.name.empty() ? 0
                         : static_cast<std::size_t>(static_cast<unsigned char>(v.name[0])) << 16);
    return h;
  }
};

// A node identifier held where the system keeps it: the cycle check only tells nodes apart, and
// copying every identifier of the relation (a name and an index each) cost as much as the check.
struct NodeRef {
  const NodeId* id;
  friend bool operator==(const NodeRef& a, const NodeRef& b) {
    return a.id == b.id || *a.id == *b.id;
  }
};
struct NodeRefHash {
  std::size_t operator()(const NodeRef& r) const noexcept { return NodeIdHash{}(*r.id); }
};

}  // namespace

// The last system of a case's lineage that no check found contradictory: every check ran on it to
// its end and found nothing. The checks that ask something of each part of a system (a node, a
// chain goal) need then ask it only of the parts a later system does not share with this one.
struct ContradictionMemo {
  System sys;
  // No pair of the system's ordering relation ends at a node of a larger index; nothing while the
  // relation is empty. An upper bound, not always the largest such index.
  std::optional<utils::Integer> targetBound;
};

namespace {

// A system against the memo's. A pair of the relation counts as added only when no cell the memo's
// system held gave it; the others belong to the old relation, which had no cycle.
struct SinceMemo {
  const ContradictionMemo* memo;
  std::vector<const RuleACInst*> newNodes;  // cells of their own, ascending by node
  std::vector<NodeId> changedNodes;         // their nodes and those of cells gone, ascending
  std::vector<NodePair> addedPairs;         // ascending, without repeats
  std::vector<const Goal*> newChains;       // chain goals in cells of their own, ascending
};

void pushPairsOf(const LessAtom& a, std::vector<NodePair>& out) {
  out.emplace_back(a._laSmaller, a._laLarger);
}
void pushPairsOf(const Edge& e, std::vector<NodePair>& out) {
  out.emplace_back(e.eSrc.first, e.eTgt.first);
}
// A goal entry.
template <class E>
void pushPairsOf(const E& e, std::vector<NodePair>& out) {
  if (const auto* c = std::get_if<ChainG>(&e.first); c && !e.second._gsSolved)
    out.emplace_back(c->conc.first, c->prem.first);
}

#ifdef ORVEL_DEBUG_CHECKS
std::atomic<bool> memoMissesAddedPairs{false};
#endif

SinceMemo sinceMemo(const ContradictionMemo& m, const System& s) {
  SinceMemo d{&m, {}, {}, {}, {}};
  s._sNodes.forEachDifference(
      m.sys._sNodes, [&](const auto& e) { d.changedNodes.push_back(e.first); },
      [&](const auto& e) {
        d.changedNodes.push_back(e.first);
        d.newNodes.push_back(&e.second);
      });
  std::sort(d.changedNodes.begin(), d.changedNodes.end());
  d.changedNodes.erase(std::unique(d.changedNodes.begin(), d.changedNodes.end()),
                       d.changedNodes.end());
  std::vector<NodePair> gone, came;
  auto old = [&](const auto& x) { pushPairsOf(x, gone); };
  auto now = [&](const auto& x) { pushPairsOf(x, came); };
  s._sLessAtoms.forEachDifference(m.sys._sLessAtoms, old, now);
  s._sEdges.forEachDifference(m.sys._sEdges, old, now);
  s._sGoals.forEachDifference(m.sys._sGoals, old, [&](const auto& e) {
    if (std::holds_alternative<ChainG>(e.first)) d.newChains.push_back(&e.first);
    now(e);
  });
  std::sort(gone.begin(), gone.end());
  std::sort(came.begin(), came.end());
  came.erase(std::unique(came.begin(), came.end()), came.end());
  std::set_difference(came.begin(), came.end(), gone.begin(), gone.end(),
                      std::back_inserter(d.addedPairs));
#ifdef ORVEL_DEBUG_CHECKS
  if (memoMissesAddedPairs.load(std::memory_order_relaxed)) d.addedPairs.clear();
#endif
  return d;
}

// Where the destruction rules lead a chain from an application of each free symbol: the arguments
// it may enter, and the shapes of what a rule builds (a signature check's true, the signature an
// unblinding gives back). A chain that walks one argument of a symbol ends inside that argument or
// at a result built there, so the arguments no rule enters (a hash's, a MAC's, a signature's) need
// not be walked: an exponentiation inside them is no chain start. Absent when some rule leads
// where the walk cannot follow (into an exponent, past a pairing, to a value of a premise the
// adversary built): the walk then enters every argument, as it does for every term without it.
class ChainRules {
 public:
  // A closed theory always has destruction rules (the pair's at least); a context without any
  // is a hand-built one, whose chains are walked as before.
  static std::optional<ChainRules> of(const std::vector<RuleAC>& destr) {
    if (destr.empty()) return std::nullopt;
    ChainRules out;
    for (const RuleAC& r : destr)
      if (!out.add(r)) return std::nullopt;
    out.close();
    return out;
  }

  bool enters(const term::detail::SymRec* f, std::size_t i) const {
    const auto it = syms_.find(f);
    return it != syms_.end() && i < it->second.args.size() && it->second.args[i];
  }
  // The built shapes, with those of the rules applying to them.
  const ContraShapes* built(const term::detail::SymRec* f) const {
    const auto it = syms_.find(f);
    return it == syms_.end() ? nullptr : &it->second.built;
  }

 private:
  struct Entry {
    std::vector<bool> args;
    ContraShapes built;
    std::vector<const term::detail::SymRec*> builtSyms;
  };

  void enter(const LNTerm& x, std::size_t i) {
    Entry& e = syms_[x.symRec()];
    if (e.args.size() < x.arity()) e.args.resize(x.arity(), false);
    e.args[i] = true;
  }

  // Marks the arguments on every path from the top of `t` down to an occurrence of `target`;
  // false where a path passes a place the walk does not enter in full or by the marks.
  bool markPaths(const LNTerm& t, const LNTerm& target) {
    if (t == target || !t.isApp()) return true;
    const auto v = term::viewTerm2(t);
    const bool exp = std::holds_alternative<term::FExp<LNTerm>>(v);
    const bool cut = std::holds_alternative<term::FPMult<LNTerm>>(v) ||
                     std::holds_alternative<term::FEMap<LNTerm>>(v);
    const bool noEq = std::holds_alternative<term::NoEq>(t.sym());
    const auto args = t.args();
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (!term::anySubterm(args[i], [&](const LNTerm& s) { return s == target; })) continue;
      if (cut || (exp && i != 0)) return false;
      if (noEq && !exp) enter(t, i);
      if (!markPaths(args[i], target)) return false;
    }
    return true;
  }

  // The shapes of the applications and names of `t`, its variables left out: the walk reaches
  // their values in the premise.
  void addBuilt(Entry& e, const LNTerm& t) {
    std::vector<LNTerm> stack{t};
    while (!stack.empty()) {
      const LNTerm x = std::move(stack.back());
      stack.pop_back();
      if (x.isLit()) {
        if (!x.hasVars())
          if (auto s = termShape(x)) e.built.push_back(std::move(*s));
        continue;
      }
      e.built.push_back(TermShape(x.sym()));
      if (std::holds_alternative<term::NoEq>(x.sym())) e.builtSyms.push_back(x.symRec());
      for (const auto& a : x.args()) stack.push_back(a);
    }
  }

  bool add(const RuleAC& r) {
    // A rule that deduces nothing (the comparison of a diff theory) only ends chains.
    const bool deduces = std::any_of(r._rConcs.begin(), r._rConcs.end(),
                                     [](const LNFact& f) { return contraKD(f).has_value(); });
    if (!deduces) return true;
    if (r._rPrems.empty() || r._rConcs.size() != 1) return false;
    const auto l = contraKD(r._rPrems.front());
    const auto c = contraKD(r._rConcs.front());
    if (!l || !c || !l->isApp()) return false;
    const LNTerm& lt = *l;
    const LNTerm& rt = *c;
    const bool inside = lt != rt && term::anySubterm(lt, [&](const LNTerm& s) { return s == rt; });
    if (inside) return markPaths(lt, rt);
    const auto v = term::viewTerm2(lt);
    if (const auto* e = std::get_if<term::FExp<LNTerm>>(&v)) {
      // The exponentiation's own rule: the result keeps the premise's base, the one part of an
      // exponentiation the walk enters.
      const auto w = term::viewTerm2(rt);
      const auto* f = std::get_if<term::FExp<LNTerm>>(&w);
      return f && f->base == e->base;
    }
    if (!std::holds_alternative<term::NoEq>(lt.sym()) ||
        std::holds_alternative<term::FPMult<LNTerm>>(v) ||
        std::holds_alternative<term::FEMap<LNTerm>>(v))
      return false;
    // A result built from the premise's values: its own shapes, and the walk enters every
    // argument down to each value it takes.
    const auto premVars = term::frees(lt);
    for (const term::LVar& x : term::frees(rt)) {
      if (!premVars.contains(x)) return false;
      if (!markPaths(lt, term::varTerm(x))) return false;
    }
    addBuilt(syms_[lt.symRec()], rt);
    return true;
  }

  // The built shapes of a symbol take in those of the symbols they build.
  void close() {
    for (bool changed = true; changed;) {
      changed = false;
      for (auto& [f, e] : syms_) {
        for (std::size_t k = 0; k < e.builtSyms.size(); ++k) {
          const auto it = syms_.find(e.builtSyms[k]);
          if (it == syms_.end() || &it->second == &e) continue;
          const Entry& g = it->second;
          for (const TermShape& s : g.built)
            if (!contraHasShape(e.built, s)) {
              e.built.push_back(s);
              changed = true;
            }
          for (const auto* h : g.builtSyms)
            if (std::find(e.builtSyms.begin(), e.builtSyms.end(), h) == e.builtSyms.end())
              e.builtSyms.push_back(h);
        }
      }
    }
  }

  std::map<const term::detail::SymRec*, Entry> syms_;
};

std::optional<ContraShapes> contraShapes(const term::LNTerm& t, bool start,
                                         const ChainRules* rules) {
  NeverFreshPriv never;
  ContraShapes out;
  std::vector<term::LNTerm> stack{t};
  while (!stack.empty()) {
    const term::LNTerm x = std::move(stack.back());
    stack.pop_back();
    if (start && never(x)) continue;
    if (x.isLit()) {
      auto s = termShape(x);
      if (!s) return std::nullopt;
      out.push_back(std::move(*s));
      continue;
    }
    const auto v = term::viewTerm2(x);
    if (const auto* e = std::get_if<term::FExp<term::LNTerm>>(&v)) {
      out.push_back(TermShape(term::FunSym(term::expSym())));
      stack.push_back(e->base);
      continue;
    }
    const bool emap = std::holds_alternative<term::FEMap<term::LNTerm>>(v);
    // Pairings are walked as without the rules, the whole term with them.
    if (rules && (emap || std::holds_alternative<term::FPMult<term::LNTerm>>(v)))
      return contraShapes(t, start);
    if (const auto* m = std::get_if<term::FPMult<term::LNTerm>>(&v)) {
      out.insert(out.end(), {TermShape(term::FunSym(term::expSym())),
                             TermShape(term::FunSym(term::pmultSym())),
                             TermShape(term::FunSym(term::C{term::EMap}))});
      stack.push_back(m->point);
      continue;
    }
    if (emap) {
      out.push_back(TermShape(term::FunSym(term::C{term::EMap})));
      continue;
    }
    out.push_back(TermShape(x.sym()));
    const auto args = x.args();
    if (rules && std::holds_alternative<term::NoEq>(x.sym())) {
      if (const ContraShapes* b = rules->built(x.symRec()))
        out.insert(out.end(), b->begin(), b->end());
      for (std::size_t i = args.size(); i-- > 0;)
        if (rules->enters(x.symRec(), i)) stack.push_back(args[i]);
      continue;
    }
    for (std::size_t i = args.size(); i-- > 0;) stack.push_back(args[i]);
  }
  return out;
}

class ContradictionRun {
 public:
  ContradictionRun(const ProofContext& ctx, const System& sys, const ContradictionVisitor& visit,
                   const SinceMemo* since = nullptr)
      : ctx_(ctx), sys_(sys), visit_(visit), view_(sys), since_(since) {}

  // After a run that found nothing: the memo for the system.
  ContradictionMemo memo() const { return ContradictionMemo{sys_, bound_}; }

  // Each step returns false once the visitor has asked to stop.
  void run() {
    if (cyclic() && !visit_(Cyclic{})) return;
    if (sys_._sSubtermStore->_isContradictory && !visit_(SubtermCyclic{})) return;
    if (nonNormalTerms() && !visit_(NonNormalTerms{})) return;
    if (!sys_._sDiffSystem && forbiddenKD() && !visit_(ForbiddenKD{})) return;
    if (impossibleChain() && !visit_(ImpossibleChain{})) return;
    const term::MaudeSig& sig = handle().sig();
    if (sig.enableDH && forbiddenExpInstance(view_) && !visit_(ForbiddenExp{})) return;
    if (sig.enableBP && forbiddenBPInstance(view_) && !visit_(ForbiddenBP{})) return;
    if (forbiddenChain() && !visit_(ForbiddenChain{})) return;
    if (eqsIsFalse(*sys_._sEqStore) && !visit_(IncompatibleEqs{})) return;
    if (sys_._sFormulas->contains(gfalse()) && !visit_(FormulasFalse{})) return;
    if (sig.enableDH && !sig.enableBP && !sys_._sDiffSystem &&
        hiddenFreshKnown(view_, ctx_, handle()) && !visit_(HiddenFresh{}))
      return;
    if (!nonInjectiveFactInstances()) return;
    nodesAfterLast();
  }

 private:
  const term::MaudeHandle& handle() const { return pcMaudeHandle.get(ctx_); }

  // The pairs of `rawLessRel`, by reference into the system: whether they form a cycle does not
  // depend on their order.
  bool cyclic() { return since_ ? cyclicSince() : cyclicWhole(); }

  bool cyclicWhole() {
    std::vector<std::pair<NodeRef, NodeRef>> rel;
    rel.reserve(sys_._sLessAtoms.size() + sys_._sEdges.size());
    for (const LessAtom& a : sys_._sLessAtoms)
      rel.emplace_back(NodeRef{&a._laSmaller}, NodeRef{&a._laLarger});
    for (const Edge& e : sys_._sEdges)
      rel.emplace_back(NodeRef{&e.eSrc.first}, NodeRef{&e.eTgt.first});
    for (const auto& [g, st] : sys_._sGoals)
      if (const auto* c = std::get_if<ChainG>(&g); c && !st._gsSolved)
        rel.emplace_back(NodeRef{&c->conc.first}, NodeRef{&c->prem.first});
    bound_.reset();
    for (const auto& [_, to] : rel) raiseBound(*to.id);
    return utils::cyclicHashed(rel, NodeRefHash{});
  }

  void raiseBound(const NodeId& to) {
    if (!bound_ || *bound_ < to.idx) bound_ = to.idx;
  }

  // The old relation had no cycle, so a cycle now takes an added pair. One of added pairs alone
  // shows in their own graph. One that takes an old pair too enters an added pair (u, v) from an
  // old pair, so u is the end of an old pair, which the memo's bound tells; the cycle then holds a
  // path from v back to u. Searched from each such v along the whole relation, within a budget
  // beyond which the whole test is cheaper.
  bool cyclicSince() {
    const std::vector<NodePair>& added = since_->addedPairs;
    const std::optional<utils::Integer>& oldBound = since_->memo->targetBound;
    bound_ = oldBound;
    for (const auto& [_, to] : added) raiseBound(to);
    if (utils::cyclicHashed(added, NodeIdHash{})) return true;
    std::size_t budget = (sys_._sEdges.size() + sys_._sLessAtoms.size()) / 8 + 32;
    for (const auto& [u, v] : added) {
      if (!oldBound || *oldBound < u.idx) continue;
      const std::optional<bool> back = reaches(v, u, budget);
      if (!back) return cyclicWhole();
      if (*back) return true;
    }
    return false;
  }

  // Calls f on the end of each pair of the relation that starts at x, found where each container
  // keeps the pairs of x together.
  template <class F>
  void forEachSuccessor(const NodeId& x, F&& f) const {
    const auto& edges = sys_._sEdges;
    for (auto it = edges.partitionPoint([&](const Edge& e) { return e.eSrc.first < x; });
         it != edges.end() && it->eSrc.first == x; ++it)
      f(it->eTgt.first);
    const auto& less = sys_._sLessAtoms;
    for (auto it = less.partitionPoint([&](const LessAtom& a) { return a._laSmaller < x; });
         it != less.end() && it->_laSmaller == x; ++it)
      f(it->_laLarger);
    for (auto it = chainsFrom(x); it != sys_._sGoals.end(); ++it) {
      const auto* c = std::get_if<ChainG>(&it->first);
      if (!c || c->conc.first != x) break;
      if (!it->second._gsSolved) f(c->prem.first);
    }
  }

  // The goal entries from the first chain goal leaving x (or from the first chain goal).
  GoalMap::iterator chainsFrom(const NodeId* x) const {
    return sys_._sGoals.partitionPoint([&](const auto& e) {
      if (e.first.index() != 1) return e.first.index() < 1;
      return x && std::get<ChainG>(e.first).conc.first < *x;
    });
  }
  GoalMap::iterator chainsFrom(const NodeId& x) const { return chainsFrom(&x); }

  // Whether `to` is reachable from `from` by one pair or more; nothing once more nodes were
  // taken up than the budget allows.
  std::optional<bool> reaches(const NodeId& from, const NodeId& to, std::size_t& budget) const {
    std::unordered_set<NodeRef, NodeRefHash> seen{NodeRef{&from}};
    std::vector<const NodeId*> work{&from};
    while (!work.empty()) {
      if (budget == 0) return std::nullopt;
      --budget;
      const NodeId* x = work.back();
      work.pop_back();
      bool hit = false;
      forEachSuccessor(*x, [&](const NodeId& y) {
        if (y == to) hit = true;
        if (!hit && seen.insert(NodeRef{&y}).second) work.push_back(&y);
      });
      if (hit) return true;
    }
    return false;
  }

  // The candidates are the nodes' subterms, and those of the memo's nodes were all normal.
  bool nonNormalTerms() {
    const term::MaudeHandle& h = handle();
    const std::vector<LNTerm> ts =
        since_ ? maybeNonNormalTerms(h, since_->newNodes) : maybeNonNormalTerms(h, sys_);
    for (const LNTerm& t : ts)
      if (!term::nf_(t, h)) return true;
    return false;
  }

  bool forbiddenKD() {
    if (since_ && !since_->memo->sys._sDiffSystem) {
      for (const RuleACInst* r : since_->newNodes)
        if (forbiddenKDNode(*r)) return true;
      return false;
    }
    for (const auto& [_, r] : sys_._sNodes)
      if (forbiddenKDNode(r)) return true;
    return false;
  }

  // Chain goals count whatever their status: a solved chain still names an impossible path.
  template <class F>
  bool anyChain(F&& f) {
    for (auto it = chainsFrom(nullptr); it != sys_._sGoals.end(); ++it) {
      const auto* c = std::get_if<ChainG>(&it->first);
      if (!c) break;
      if (f(*c)) return true;
    }
    return false;
  }

  // Whether a chain goal may be impossible only since the memo: one in a cell of its own, or one
  // whose node at either end is. Any other was there, with the same nodes, in the memo's system.
  bool changedSinceMemo(const Goal& g, const ChainG& c) const {
    const auto& nodes = since_->changedNodes;
    return std::binary_search(nodes.begin(), nodes.end(), c.conc.first) ||
           std::binary_search(nodes.begin(), nodes.end(), c.prem.first) ||
           std::find(since_->newChains.begin(), since_->newChains.end(), &g) !=
               since_->newChains.end();
  }

  bool impossibleChain() {
    if (!since_) return anyChain([&](const ChainG& c) { return impossible(c); });
    if (since_->changedNodes.empty()) {
      for (const Goal* g : since_->newChains)
        if (impossible(std::get<ChainG>(*g))) return true;
      return false;
    }
    for (auto it = chainsFrom(nullptr); it != sys_._sGoals.end(); ++it) {
      const auto* c = std::get_if<ChainG>(&it->first);
      if (!c) break;
      if (changedSinceMemo(it->first, *c) && impossible(*c)) return true;
    }
    return false;
  }

  bool impossible(const ChainG& c) {
    const auto ts = contraKD(nodeConcFact(c.conc, sys_));
    if (!ts) return false;
    const auto te = contraKD(nodePremFact(c.prem, sys_));
    if (!te) return false;
    const ChainRules* rules = chainRules();
    const auto starts = contraShapes(*ts, true, rules);
    if (!starts) return false;
    // With the rules' results among the start's shapes, the chain's last term is one of them.
    if (rules || ctx_._pcTrueSubterm) {
      const auto s = termShape(*te);
      return s && !contraHasShape(*starts, *s);
    }
    const auto ends = chainEndShapes(*te);
    return ends && std::none_of(ends->begin(), ends->end(),
                                [&](const TermShape& s) { return contraHasShape(*starts, s); });
  }

  // Read off the context's destruction rules on the first chain a run looks at.
  const ChainRules* chainRules() {
    if (!chainRules_) chainRules_.emplace(ChainRules::of(ctx_._pcRules->_crDestruct));
    return *chainRules_ ? &**chainRules_ : nullptr;
  }

  bool forbiddenChain() {
    return anyChain([&](const ChainG& c) {
      const auto tc = contraKD(nodeConcFact(c.conc, sys_));
      if (!tc) return false;
      if (!contraKD(nodePremFact(c.prem, sys_))) return false;
      if (!contraIsMsgVar(*tc)) return false;
      if (isIEqualityRule(nodeRule(c.prem.first, sys_))) return false;
      return view_.knownBefore(c.conc.first, *tc);
    });
  }

  // False once the visitor has stopped.
  bool nonInjectiveFactInstances() {
    std::set<FactTag> tags;
    for (const auto& [tag, _] : ctx_._pcInjectiveFactInsts) tags.insert(tag);
    // Without injective facts no edge carries one: the edges need not be looked at.
    if (tags.empty()) return true;
    for (const Edge& e : sys_._sEdges) {
      const NodeId& i = e.eSrc.first;
      const NodeId& k = e.eTgt.first;
      const LNFact& f = nodeConcFact(e.eSrc, sys_);
      if (!tags.contains(f.factTag)) continue;
      for (const NodeId& j : view_.reachableFrom(i)) {
        if (j == i || j == k) continue;
        const RuleACInst* rj = nodeRuleSafe(j, sys_);
        if (!rj) continue;
        auto conflicts = [&](const std::vector<LNFact>& fs) {
          return std::any_of(fs.begin(), fs.end(),
                             [&](const LNFact& g) { return contraSameInstance(g, f); });
        };
        if (!conflicts(rj->_rPrems) && !conflicts(rj->_rConcs)) continue;
        if (!view_.alwaysBefore(j, k) && !isLast(sys_, k)) continue;
        if (!visit_(NonInjectiveFactInstance{{i, j, k}})) return false;
      }
    }
    return true;
  }

  void nodesAfterLast() {
    if (!sys_._sLastAtom) return;
    const NodeId& l = *sys_._sLastAtom;
    for (const NodeId& j : view_.reachableFrom(l)) {
      if (j == l || !isInTrace(sys_, j)) continue;
      if (!visit_(NodeAfterLast{{l, j}})) return;
    }
  }

  const ProofContext& ctx_;
  const System& sys_;
  const ContradictionVisitor& visit_;
  ContradictionView view_;
  const SinceMemo* since_;
  std::optional<utils::Integer> bound_;
  std::optional<std::optional<ChainRules>> chainRules_;
};

}  // namespace

void forEachContradiction(const ProofContext& ctx, const System& sys,
                          const ContradictionVisitor& visit) {
  ContradictionRun(ctx, sys, visit).run();
}

std::vector<Contradiction> contradictions(const ProofContext& ctx, const System& sys) {
  std::vector<Contradiction> out;
  forEachContradiction(ctx, sys, [&](const Contradiction& c) {
    out.push_back(c);
    return true;
  });
  return out;
}

std::optional<Contradiction> firstContradiction(const ProofContext& ctx, const System& sys) {
  std::optional<Contradiction> out;
  forEachContradiction(ctx, sys, [&](const Contradiction& c) {
    out = c;
    return false;
  });
  return out;
}

bool contradictorySystem(const ProofContext& ctx, const System& sys) {
  return firstContradiction(ctx, sys).has_value();
}

bool contradictoryCase(const ProofContext& ctx, RedState& st) {
  const ContradictionMemo* m = st.contradictionMemo.p.get();
  std::optional<SinceMemo> since;
  if (m) since = sinceMemo(*m, st.sys);
  bool found = false;
  const ContradictionVisitor stop = [&](const Contradiction&) {
    found = true;
    return false;
  };
  ContradictionRun run(ctx, st.sys, stop, since ? &*since : nullptr);
  run.run();
#ifdef ORVEL_DEBUG_CHECKS
  if (m && utils::crossChecks() && found != contradictorySystem(ctx, st.sys))
    utils::fatal("contradictoryCase: the test against the memo differs from the whole test");
#endif
  if (found) return true;
  ContradictionMemo next = run.memo();
#ifdef ORVEL_DEBUG_CHECKS
  if (utils::crossChecks())
    for (const auto& [_, to] : rawLessRel(st.sys))
      if (!next.targetBound || *next.targetBound < to.idx)
        utils::fatal("contradictoryCase: a pair ends above the memo's bound");
#endif
  st.contradictionMemo.p = std::make_shared<const ContradictionMemo>(std::move(next));
  return false;
}

#ifdef ORVEL_DEBUG_CHECKS
void contradictions_detail::setMemoMissesAddedPairs(bool on) {
  memoMissesAddedPairs.store(on, std::memory_order_relaxed);
}
#endif

}  // namespace diduro
