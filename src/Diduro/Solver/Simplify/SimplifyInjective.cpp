// Equations, disequalities and orderings from injective facts, and the finishing step that
// orders the other holders of an instance carried along an edge. Both read the system once;
// nothing they add is seen by their own tests.
#include <map>
#include <set>

#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "term/LTerm.hpp"
#include "utils/Graph.hpp"
#include "utils/Show.hpp"

namespace diduro {

using term::LNTerm;

// Cuts a right-nested pair into n components. With n = 3, the term <a, <b, c>> gives a, b, c. The
// last component takes whatever is left, so n = 2 on the same term gives a and <b, c>, and n = 1
// returns the term whole. A term with too few pairs is a fatal error: n = 3 on <a, b> takes a,
// then stops at b if b is not a pair.
std::vector<LNTerm> shapeTerm(std::int64_t n, const LNTerm& t, const FactTag& tag,
                              const BehaviourLists& behaviours) {
  if (n < 1) utils::fatal("shapeTerm: cannot take an integer with size less than 1");
  std::vector<LNTerm> out;
  out.reserve(static_cast<std::size_t>(n));
  LNTerm cur = t;
  for (std::int64_t k = n; k > 1; --k) {
    if (!term::isPair(cur)) {
      std::string msg = "shapeTerm: the term (";
      utils::showsPrec(msg, 0, cur);
      msg += ") does not have enough pairs.\nOccured in fact: (";
      utils::showsPrec(msg, 0, tag);
      msg += ") with behavior ";
      utils::showsPrec(msg, 0, behaviours);
      utils::fatal(msg);
    }
    out.push_back(cur.args()[0]);
    // The tail is reached through cur, so it is copied out before cur is overwritten.
    LNTerm rest = cur.args()[1];
    cur = std::move(rest);
  }
  out.push_back(std::move(cur));
  return out;
}

namespace {

using InjectiveBTerm = BTermOf<term::Name>;
using TermPair = std::pair<LNTerm, LNTerm>;

LNGuarded equationFormula(const LNTerm& s, const LNTerm& t) {
  return LNGuarded::gAto(EqE<InjectiveBTerm>{lTermToBTerm(s), lTermToBTerm(t)});
}
// A quantifier that binds no variables, one equation as its guard and falsity as the body.
// knownDisequalities recognises exactly this shape, so the two must be changed together.
LNGuarded disequalityFormula(const LNTerm& s, const LNTerm& t) {
  return LNGuarded::gGuarded(Quantifier::All, {},
                             {EqE<InjectiveBTerm>{lTermToBTerm(s), lTermToBTerm(t)}}, gfalse());
}

// The pairs of the known formulas of the form ∀. s ≈ t ⇒ ⊥, in both orientations.
std::set<TermPair> knownDisequalities(const System& s) {
  std::set<TermPair> out;
  // A formula that binds variables, has further guards or has another body does not state a plain
  // s ≠ t, so it is skipped.
  auto add = [&](const LNGuarded& f) {
    const auto* q = f.ifGGuarded();
    if (!q || q->qua != Quantifier::All || !q->hints.empty() || q->guards.size() != 1 ||
        !(q->body == gfalse()))
      return;
    const auto* e = std::get_if<EqE<InjectiveBTerm>>(&q->guards.front());
    if (!e) return;
    // Both orientations are stored so that a lookup need not care which side a term was on. The
    // copying emplace has to come first, because the second one moves a and b away.
    LNTerm a = bTermToLTerm(e->left), b = bTermToLTerm(e->right);
    out.emplace(a, b);
    out.emplace(std::move(b), std::move(a));
  };
  for (const auto& f : *s._sFormulas) add(f);
  for (const auto& f : *s._sSolvedFormulas) add(f);
  return out;
}

// One premise instance of an injective tag: its identifier, and its components, cut on first
// need (only instances that meet another are ever cut).
struct InjectiveInstance {
  // Both pointers borrow from the system's nodes, so that system must stay in place and unchanged
  // while instances exist.
  const LNFact* fact;
  const LNTerm* first;
  std::optional<std::vector<std::pair<MonotonicBehaviour, LNTerm>>> components;
};

// Returns the components paired with their behaviours, filling the cache on the first call. Term 0
// is the identifier, so behaviour list p describes term p + 1. With lists of sizes 1 and 2, a fact
// (id, x, <y, z>) yields x, y, z in one flat list. Lists or terms without a counterpart are
// ignored.
const std::vector<std::pair<MonotonicBehaviour, LNTerm>>& instanceComponents(
    InjectiveInstance& x, const FactTag& tag, const BehaviourLists& bs) {
  if (!x.components) {
    x.components.emplace();
    const auto& ts = x.fact->factTerms;
    for (std::size_t p = 0; p < bs.size() && p + 1 < ts.size(); ++p) {
      const auto& b = bs[p];
      auto cs = shapeTerm(static_cast<std::int64_t>(b.size()), ts[p + 1], tag, bs);
      for (std::size_t k = 0; k < b.size() && k < cs.size(); ++k)
        x.components->emplace_back(b[k], std::move(cs[k]));
    }
  }
  return *x.components;
}

// Does all its work in the constructor, which leaves the results in the two public vectors. It
// keeps references to the system and to the signature, so both must outlive it.
class InjectiveConsequences {
 public:
  InjectiveConsequences(const ProofContext& pc, const System& s)
      : sys_(s),
        before_(s),
        reducible_(pcMaudeHandle.get(pc).sig().reducibleFunSyms),
        diseqs_(knownDisequalities(s)) {
    // Runs in the body because collect needs before_ and diseqs_ to be ready.
    for (const auto& [tag, bs] : pc._pcInjectiveFactInsts) collect(tag, bs);
  }

  std::vector<LNGuarded> formulas;
  // A pair (a, b) means that a comes before b.
  std::vector<std::pair<NodeId, NodeId>> orderings;

 private:
  // Gathers the premises with this tag node by node, then compares those of different nodes that
  // share an identifier. Nodes without such a premise are dropped early, which keeps the pairwise
  // loops short.
  void collect(const FactTag& tag, const BehaviourLists& bs) {
    std::vector<std::pair<NodeId, std::vector<InjectiveInstance>>> nodes;
    for (const auto& [i, r] : sys_._sNodes) {
      std::vector<InjectiveInstance> xs;
      for (const auto& p : r._rPrems) {
        if (!(p.factTag == tag)) continue;
        if (p.factTerms.empty()) utils::fatal("a fact with no terms cannot be injective");
        xs.push_back(InjectiveInstance{&p, &p.factTerms.front(), std::nullopt});
      }
      if (!xs.empty()) nodes.emplace_back(i, std::move(xs));
    }
    // Each pair of nodes is visited in both directions, as (i, j) and as (j, i). The rules below
    // can therefore reason in one direction and leave the mirrored conclusion to the other visit.
    for (auto& [i, xs] : nodes)
      for (auto& [j, ys] : nodes) {
        if (i == j) continue;
        for (auto& x : xs)
          for (auto& y : ys) {
            // The identifiers must be equal as they stand. Terms that might only become equal
            // later lead to no conclusion here.
            if (!(*x.first == *y.first)) continue;
            // x and y belong to different nodes, so filling the cache of y leaves the reference
            // into x valid.
            const auto& l = instanceComponents(x, tag, bs);
            const auto& m = instanceComponents(y, tag, bs);
            for (std::size_t k = 0; k < l.size() && k < m.size(); ++k)
              consequences(l[k].first, i, l[k].second, j, m[k].second);
          }
      }
  }

  // Applies the rule for one component, with value s at node i and t at node j. The decreasing
  // cases are the increasing ones with the nodes swapped and the terms kept in place.
  void consequences(MonotonicBehaviour b, const NodeId& i, const LNTerm& s, const NodeId& j,
                    const LNTerm& t) {
    switch (b) {
      case MonotonicBehaviour::Constant:
        if (!(s == t)) formulas.push_back(equationFormula(s, t));
        break;
      case MonotonicBehaviour::Increasing:
        ord(i, j, s, t);
        break;
      case MonotonicBehaviour::Decreasing:
        ord(j, i, s, t);
        break;
      case MonotonicBehaviour::StrictlyIncreasing:
        strict(i, j, s, t);
        ord(i, j, s, t);
        break;
      case MonotonicBehaviour::StrictlyDecreasing:
        strict(j, i, s, t);
        ord(j, i, s, t);
        break;
      case MonotonicBehaviour::Unstable:
      case MonotonicBehaviour::Unspecified:
        break;
    }
  }

  // Equal values of a strict component force the two nodes to be the same. Conversely, nodes
  // already ordered either way must have different values, which is added unless it is already
  // known.
  void strict(const NodeId& a, const NodeId& b, const LNTerm& s, const LNTerm& t) {
    if (s == t) formulas.push_back(equationFormula(term::varTerm(a), term::varTerm(b)));
    if ((before_(a, b) || before_(b, a)) && !diseqs_.count(TermPair{s, t}))
      formulas.push_back(disequalityFormula(s, t));
  }

  // Orders the nodes by the subterm relation between their values. If s is a subterm of t, a comes
  // before b. If it is not, b comes before a, but only when s ≠ t is also known, since equal
  // values would say nothing about the order. An undecided subterm test adds nothing.
  void ord(const NodeId& a, const NodeId& b, const LNTerm& s, const LNTerm& t) {
    const auto v = isTrueFalse(reducible_, &*sys_._sSubtermStore, SubtermPair{s, t});
    if (!v) return;
    if (*v) {
      if (!before_(a, b)) orderings.emplace_back(a, b);
    } else if (!before_(b, a) && diseqs_.count(TermPair{s, t})) {
      orderings.emplace_back(b, a);
    }
  }

  const System& sys_;
  AlwaysBefore before_;
  const term::FunSig& reducible_;
  std::set<TermPair> diseqs_;
};

// The atoms go into the set in order; a pair already there keeps its atom.
void addInjectiveOrderings(LessAtomSet& less, const std::vector<std::pair<NodeId, NodeId>>& os) {
  for (const auto& [a, b] : os) {
    LessAtom atom{a, b, Reason::InjectiveFacts};
    if (!less.find(atom)) less.insert(std::move(atom));
  }
}

// Compares the open and solved formulas as one union when the separate sets differ. A formula that
// merely moved from open to solved, say from {f} and {} to {} and {f}, therefore does not count as
// a change.
bool sameKnownFormulas(const System& before, const System& after) {
  if (before._sFormulas == after._sFormulas && before._sSolvedFormulas == after._sSolvedFormulas)
    return true;
  FormulaSet a = *before._sFormulas, b = *after._sFormulas;
  a.insert(before._sSolvedFormulas->begin(), before._sSolvedFormulas->end());
  b.insert(after._sSolvedFormulas->begin(), after._sSolvedFormulas->end());
  return a == b;
}

}  // namespace

Cases<ChangeIndicator> ExploitInjectiveFacts::operator()(const ProofContext& pc,
                                                         RedState st) const {
  if (pc._pcInjectiveFactInsts.empty()) {
    Cases<ChangeIndicator> out;
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  // A separate copy is needed because st is moved into the case list below, while cons still
  // points into the system and the final comparison needs the starting state.
  const System start = st.sys;
  InjectiveConsequences cons(pc, start);
  Cases<Unit> cur;
  cur.emplace_back(Unit{}, std::move(st));
  // Every formula goes into each case reached so far. If the first insertion gives 2 cases and the
  // second splits each into 3, there are 6; a case for which insertion returns nothing disappears.
  for (auto& f : cons.formulas) {
    Cases<Unit> next;
    for (auto& c : cur)
      for (auto& c2 : insertFormula(f)(pc, std::move(c.second))) next.push_back(std::move(c2));
    cur = std::move(next);
  }
  Cases<ChangeIndicator> out;
  for (auto& [u, st1] : cur) {
    if (!cons.orderings.empty()) addInjectiveOrderings(st1.sys._sLessAtoms, cons.orderings);
    // The orderings are the same for all cases, so a non-empty list marks each of them as changed.
    const bool changed = !sameKnownFormulas(start, st1.sys) || !cons.orderings.empty();
    out.emplace_back(changed ? Changed : Unchanged, std::move(st1));
  }
  return out;
}

// ---- the finishing step --------------------------------------------------------------------

namespace {

class InjectiveInstanceOrder {
 public:
  InjectiveInstanceOrder(const ProofContext& pc, const System& s, RuleUnifiabilityMemo* memo)
      : sys_(s), h_(pcMaudeHandle.get(pc)), memo_(memo), rel_(rawLessRel(s)) {
    for (const auto& [tag, bs] : pc._pcInjectiveFactInsts) tags_.insert(tag);
  }

  // For an edge from k to j that carries an injective fact, looks for a third node i that reaches
  // j and holds the same instance, then places i outside the stretch from k to j where unification
  // rules out a merge.
  std::vector<std::pair<NodeId, NodeId>> orderings() {
    std::vector<std::pair<NodeId, NodeId>> out;
    if (tags_.empty()) return out;
    for (const auto& e : sys_._sEdges) {
      const NodeId& k = e.eSrc.first;
      const NodeId& j = e.eTgt.first;
      const LNFact& fa = rConc<RuleACInstInfo>(e.eSrc.second).get(nodeRule(k, sys_));
      if (!tags_.count(fa.factTag)) continue;
      // These references stay valid while the caches grow, since inserting into a std::map does
      // not move its other entries.
      const std::set<NodeId>& rk = reachableFrom(k);
      const std::set<NodeId>& toJ = reaching(j);
      for (const auto& [i, ri] : sys_._sNodes) {
        if (!toJ.count(i) || i == k || i == j) continue;
        if (!holdsInstance(ri, fa)) continue;
        // If i cannot be the same node as k, it goes before k. Otherwise, if it lies after k and
        // cannot be j, it goes after j. As i already reaches j, that second pair closes a cycle in
        // the order.
        if (cannotUnify(i, k)) {
          out.emplace_back(i, k);
        } else if (rk.count(i) && cannotUnify(j, i)) {
          out.emplace_back(j, i);
        }
      }
    }
    return out;
  }

 private:
  // Only the tag and the first term identify an instance; the remaining terms may differ. Facts
  // without terms match only each other, which also keeps front() off an empty list.
  static bool matches(const LNFact& f, const LNFact& fa) {
    if (!(f.factTag == fa.factTag)) return false;
    if (f.factTerms.empty() || fa.factTerms.empty())
      return f.factTerms.empty() && fa.factTerms.empty();
    return f.factTerms.front() == fa.factTerms.front();
  }
  static bool holdsInstance(const RuleACInst& r, const LNFact& fa) {
    for (const auto& p : r._rPrems)
      if (matches(p, fa)) return true;
    for (const auto& c : r._rConcs)
      if (matches(c, fa)) return true;
    return false;
  }

  const std::set<NodeId>& reachableFrom(const NodeId& k) {
    auto it = from_.find(k);
    if (it == from_.end())
      it = from_.emplace(k, utils::reachableSet(std::vector<NodeId>{k}, rel_)).first;
    return it->second;
  }
  // The nodes from which j is reachable (j among them): j is in the reachable set of each.
  const std::set<NodeId>& reaching(const NodeId& j) {
    auto it = to_.find(j);
    if (it == to_.end()) {
      // Reaching j is the same as being reachable from j with all pairs turned round. For a→b and
      // b→j, the reversed search from j finds j, b and a. The reversed list is built once and
      // shared by later targets.
      if (!reversed_) {
        reversed_.emplace();
        reversed_->reserve(rel_.size());
        for (const auto& [a, b] : rel_) reversed_->emplace_back(b, a);
      }
      it = to_.emplace(j, utils::reachableSet(std::vector<NodeId>{j}, *reversed_)).first;
    }
    return it->second;
  }

  // True only when both nodes have a rule and the two rules have no unifier. A node without a rule
  // gives false, so no ordering is drawn from it. The memo is optional; without it the unification
  // is run afresh.
  bool cannotUnify(const NodeId& x, const NodeId& y) {
    const RuleACInst* a = nodeRuleSafe(x, sys_);
    const RuleACInst* b = nodeRuleSafe(y, sys_);
    if (!a || !b) return false;
    return memo_ ? !memo_->unifiable(*a, *b, &h_) : unifyRuleACInstEqs({{*a, *b}}, &h_).empty();
  }

  const System& sys_;
  const term::MaudeHandle& h_;
  RuleUnifiabilityMemo* memo_;
  // Taken at construction, so the cached reachable sets all describe the same relation.
  std::vector<NodePair> rel_;
  std::optional<std::vector<NodePair>> reversed_;
  std::set<FactTag> tags_;
  std::map<NodeId, std::set<NodeId>> from_, to_;
};

}  // namespace

Cases<Unit> OrderInjectiveFactInstances::operator()(const ProofContext& pc, RedState st) const {
  if (!pc._pcInjectiveFactInsts.empty()) {
    // The pairs are returned by value and the temporary is gone before the less atoms are
    // modified, so no reference into the old state is in use. The result is a single case, whether
    // or not anything was added.
    const auto os = InjectiveInstanceOrder(pc, st.sys, memo).orderings();
    if (!os.empty()) addInjectiveOrderings(st.sys._sLessAtoms, os);
  }
  Cases<Unit> out;
  out.emplace_back(Unit{}, std::move(st));
  return out;
}

}  // namespace diduro
