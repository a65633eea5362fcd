#include "Diduro/Constraint/Solver/Contradictions.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Solver/NonNormalTerms.hpp"
#include "Diduro/Model/FactView.hpp"
#include "term/LTerm.hpp"
#include "term/Walk.hpp"
#include "term/maude/MaudeHandle.hpp"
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

// The shapes of a chain end (or start, with `start`), by the term's view: the shapes of the nodes
// in pre-order, along the base of an exponentiation and the point of a scalar multiplication, and
// none for a chain start's subterm that cannot start a chain. Walked on an explicit stack, each
// node once, since rule terms nest as deep as the reader allows.
std::optional<ContraShapes> contraShapes(const term::LNTerm& t, bool start) {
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
    if (const auto* m = std::get_if<term::FPMult<term::LNTerm>>(&v)) {
      out.insert(out.end(), {TermShape(term::FunSym(term::expSym())),
                             TermShape(term::FunSym(term::pmultSym())),
                             TermShape(term::FunSym(term::C{term::EMap}))});
      stack.push_back(m->point);
      continue;
    }
    if (std::holds_alternative<term::FEMap<term::LNTerm>>(v)) {
      out.push_back(TermShape(term::FunSym(term::C{term::EMap})));
      continue;
    }
    out.push_back(TermShape(x.sym()));
    const auto args = x.args();
    for (std::size_t i = args.size(); i-- > 0;) stack.push_back(args[i]);
  }
  return out;
}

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

class ContradictionRun {
 public:
  ContradictionRun(const ProofContext& ctx, const System& sys, const ContradictionVisitor& visit)
      : ctx_(ctx), sys_(sys), visit_(visit), view_(sys) {}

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
    if (!nonInjectiveFactInstances()) return;
    nodesAfterLast();
  }

 private:
  const term::MaudeHandle& handle() const { return pcMaudeHandle.get(ctx_); }

  // The pairs of `rawLessRel`, by reference into the system: whether they form a cycle does not
  // depend on their order.
  bool cyclic() {
    std::vector<std::pair<NodeRef, NodeRef>> rel;
    rel.reserve(sys_._sLessAtoms.size() + sys_._sEdges.size());
    for (const LessAtom& a : sys_._sLessAtoms)
      rel.emplace_back(NodeRef{&a._laSmaller}, NodeRef{&a._laLarger});
    for (const Edge& e : sys_._sEdges)
      rel.emplace_back(NodeRef{&e.eSrc.first}, NodeRef{&e.eTgt.first});
    for (const auto& [g, st] : sys_._sGoals)
      if (const auto* c = std::get_if<ChainG>(&g); c && !st._gsSolved)
        rel.emplace_back(NodeRef{&c->conc.first}, NodeRef{&c->prem.first});
    return utils::cyclicHashed(rel, NodeRefHash{});
  }

  bool nonNormalTerms() {
    const term::MaudeHandle& h = handle();
    for (const LNTerm& t : maybeNonNormalTerms(h, sys_))
      if (!term::nf_(t, h)) return true;
    return false;
  }

  bool forbiddenKD() {
    for (const auto& [_, r] : sys_._sNodes)
      if (forbiddenKDNode(r)) return true;
    return false;
  }

  // Chain goals count whatever their status: a solved chain still names an impossible path.
  template <class F>
  bool anyChain(F&& f) {
    for (const auto& [g, _] : sys_._sGoals)
      if (const auto* c = std::get_if<ChainG>(&g); c && f(*c)) return true;
    return false;
  }

  bool impossibleChain() {
    return anyChain([&](const ChainG& c) {
      const auto ts = contraKD(nodeConcFact(c.conc, sys_));
      if (!ts) return false;
      const auto te = contraKD(nodePremFact(c.prem, sys_));
      if (!te) return false;
      const auto starts = chainStartShapes(*ts);
      if (!starts) return false;
      if (ctx_._pcTrueSubterm) {
        const auto s = termShape(*te);
        return s && !contraHasShape(*starts, *s);
      }
      const auto ends = chainEndShapes(*te);
      return ends && std::none_of(ends->begin(), ends->end(),
                                  [&](const TermShape& s) { return contraHasShape(*starts, s); });
    });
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

}  // namespace diduro
