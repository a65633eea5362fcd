// Unambiguous actions, the valuation of atoms and its propagation into formulas. The valuation is
// asked for every atom of every formula in every pass, so what it needs of the system (the
// precedence test, the reachability from a node, node distinctness) is prepared once per step and
// on first need, and the Maude queries come only after the structural tests.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "Diduro/Guarded/GuardedSimplify.hpp"
#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "term/Unify.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Graph.hpp"

namespace diduro {

// ---- unambiguous actions -------------------------------------------------------------------

std::set<ActionSignature> unambiguousActionSignatures(const ClassifiedRules& rules) {
  std::vector<ActionSignature> all;
  for (const auto& r : nonSilentRules(rules))
    for (const auto& a : r._rActs) all.emplace_back(a.factTag, a.factTerms.size());
  std::sort(all.begin(), all.end());
  std::set<ActionSignature> out;
  for (std::size_t k = 0; k < all.size();) {
    std::size_t e = k + 1;
    while (e < all.size() && all[e] == all[k]) ++e;
    if (e == k + 1) out.insert(out.end(), all[k]);
    k = e;
  }
  return out;
}

// What the pass left of a case where it found no goal to solve: its goals and the signatures it
// read them with.
struct UnambiguousActionsMemo {
  GoalMap goals;
  std::shared_ptr<const std::set<ActionSignature>> signatures;
};

namespace {

bool solvableActionGoal(const Goal& g, const GoalStatus& st,
                        const std::set<ActionSignature>& sigs) {
  const auto* a = std::get_if<ActionG>(&g);
  if (!a || st._gsSolved) return false;
  const LNFact& fa = a->action;
  if (!sigs.count(ActionSignature{fa.factTag, fa.factTerms.size()})) return false;
  return std::none_of(fa.factTerms.begin(), fa.factTerms.end(),
                      [](const term::LNTerm& t) { return term::isUnion(t); });
}

}  // namespace

Cases<ChangeIndicator> SolveUnambiguousActions::operator()(const ProofContext& pc,
                                                           RedState st) const {
  std::optional<std::set<ActionSignature>> own;
  if (!signatures) own = unambiguousActionSignatures(*pc._pcRules);
  const auto& sigs = signatures ? *signatures : *own;
  // Whether a goal is solved here depends on the goal and the signatures alone. After a run that
  // solved none, a goal the case kept since was no such goal then and is none now, so only the
  // changed goals are looked at; they come in goal order, as in the whole scan.
  std::vector<const GoalMap::value_type*> found;
  const UnambiguousActionsMemo* m = st.unambiguousActionsMemo.p.get();
  // The memo holds its signatures alive, so the same address is the same signatures; a theory's
  // signatures are one per rule set, and comparing them whole cost each pass time in proportion
  // to the rules.
  if (m && (m->signatures == signatures || *m->signatures == sigs)) {
    st.sys._sGoals.forEachDifference(
        m->goals, [](const GoalMap::value_type&) {},
        [&](const GoalMap::value_type& e) {
          if (solvableActionGoal(e.first, e.second, sigs)) found.push_back(&e);
        });
  } else {
    m = nullptr;
    for (const auto& e : st.sys._sGoals)
      if (solvableActionGoal(e.first, e.second, sigs)) found.push_back(&e);
  }
#ifdef ORVEL_DEBUG_CHECKS
  if (m && utils::crossChecks()) {
    std::size_t all = 0;
    for (const auto& e : st.sys._sGoals) all += solvableActionGoal(e.first, e.second, sigs);
    if (all != found.size())
      utils::fatal("solveUnambiguousActions: the goals since the memo differ from the whole scan");
  }
#endif
  if (found.empty()) {
    st.unambiguousActionsMemo.p =
        std::make_shared<const UnambiguousActionsMemo>(UnambiguousActionsMemo{
            st.sys._sGoals, m ? m->signatures
                            : signatures
                                ? signatures
                                : std::make_shared<const std::set<ActionSignature>>(sigs)});
    Cases<ChangeIndicator> out;
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  std::vector<Reduction<Unit>> solves;
  for (const auto* e : found) {
    const auto& a = std::get<ActionG>(e->first);
    solves.emplace_back(then(solveGoal(ActionG{a.node, a.action}), unit()));
  }
  st.unambiguousActionsMemo.p = nullptr;
  return applyChangeList(std::move(solves))(pc, std::move(st));
}

// ---- atom valuation ------------------------------------------------------------------------

struct SystemAtomValuation::Impl {
  const ProofContext& pc;
  const System& sys;
  RuleUnifiabilityMemo* memo;
  const term::MaudeHandle& h;
  std::optional<AlwaysBefore> before;
  std::optional<std::vector<NodePair>> rel;
  std::map<NodeId, std::set<NodeId>> reach;
  std::map<std::pair<NodeId, NodeId>, bool> distinct;

  Impl(const ProofContext& c, const System& s, RuleUnifiabilityMemo* m)
      : pc(c), sys(s), memo(m), h(pcMaudeHandle.get(c)) {}

  bool precedes(const NodeId& i, const NodeId& j) {
    if (!before) before.emplace(sys);
    return (*before)(i, j);
  }

  // The two nodes are labelled with rule instances that can never be one node.
  bool distinctNodes(const NodeId& i, const NodeId& j) {
    const auto key = i < j ? std::pair{i, j} : std::pair{j, i};
    if (auto it = distinct.find(key); it != distinct.end()) return it->second;
    const RuleACInst* a = nodeRuleSafe(key.first, sys);
    const RuleACInst* b = nodeRuleSafe(key.second, sys);
    bool d = false;
    if (a && b) d = memo ? !memo->unifiable(*a, *b, &h) : !unifiableRuleACInsts(*a, *b, &h);
    distinct.emplace(key, d);
    return d;
  }

  // Some node other than i that the ordering relation reaches from i is in the trace.
  bool laterInTrace(const NodeId& i) {
    auto it = reach.find(i);
    if (it == reach.end()) {
      if (!rel) rel = rawLessRel(sys);
      it = reach.emplace(i, utils::reachableSet(std::vector<NodeId>{i}, *rel)).first;
    }
    for (const auto& k : it->second)
      if (!(k == i) && isInTrace(sys, k)) return true;
    return false;
  }

  bool isLastNode(const NodeId& i) const { return sys._sLastAtom && *sys._sLastAtom == i; }

  std::optional<bool> action(const Action<term::LNTerm>& a) {
    const NodeId i = term::ltermNodeId_(a.time);
    if (sys._sGoals.lookup(Goal{ActionG{i, a.fact}})) return true;
    const RuleACInst* r = nodeRuleSafe(i, sys);
    if (!r) return std::nullopt;
    if (std::any_of(r->_rActs.begin(), r->_rActs.end(),
                    [&](const LNFact& b) { return b == a.fact; }))
      return true;
    if (std::none_of(r->_rActs.begin(), r->_rActs.end(),
                     [&](const LNFact& b) { return unifiableLNFacts(a.fact, b, &h); }))
      return false;
    return std::nullopt;
  }

  // Every line but the first answers false, so their order is free: the ordering tests of two
  // node variables first (two such variables always unify), then Maude.
  std::optional<bool> equation(const EqE<term::LNTerm>& e) {
    if (e.left == e.right) return true;
    const auto x = term::getVar(e.left), y = term::getVar(e.right);
    if (x && y && x->sort == term::LSortNode && y->sort == term::LSortNode) {
      if (precedes(*x, *y) || precedes(*y, *x) || distinctNodes(*x, *y)) return false;
      return std::nullopt;
    }
    if (!term::unifiableLNTerms(e.left, e.right, &h)) return false;
    return std::nullopt;
  }

  std::optional<bool> less(const Less<term::LNTerm>& l) {
    const NodeId i = term::ltermNodeId_(l.smaller), j = term::ltermNodeId_(l.larger);
    if (i == j) return false;
    if (precedes(j, i)) return false;
    if (precedes(i, j)) return true;
    if (isLastNode(i) && isInTrace(sys, j)) return false;
    if (isLastNode(j) && isInTrace(sys, i) && distinctNodes(i, j)) return true;
    return std::nullopt;
  }

  std::optional<bool> last(const Last<term::LNTerm>& l) {
    const NodeId i = term::ltermNodeId_(l.time);
    if (isLastNode(i)) return true;
    if (laterInTrace(i)) return false;
    if (sys._sLastAtom && distinctNodes(i, *sys._sLastAtom)) return false;
    return std::nullopt;
  }

  std::optional<bool> value(const LNTermAtom& a) {
    switch (a.index()) {
      case 0:
        return action(std::get<0>(a));
      case 1:
        return equation(std::get<1>(a));
      case 2: {
        const auto& s = std::get<2>(a);
        return isTrueFalse(h.sig().reducibleFunSyms, &*sys._sSubtermStore,
                           SubtermPair{s.small, s.big});
      }
      case 3:
        return less(std::get<3>(a));
      case 4:
        return last(std::get<4>(a));
      default:
        return std::nullopt;
    }
  }
};

SystemAtomValuation::SystemAtomValuation(const ProofContext& pc, const System& s,
                                         RuleUnifiabilityMemo* memo)
    : impl_(std::make_shared<Impl>(pc, s, memo)) {}

std::optional<bool> SystemAtomValuation::operator()(const LNTermAtom& a) {
  return impl_->value(a);
}

std::optional<bool> atomValuation(const ProofContext& pc, const System& s, const LNTermAtom& a) {
  return SystemAtomValuation(pc, s)(a);
}

// ---- propagation ---------------------------------------------------------------------------

namespace {

// The old formula leaves the formulas for the solved ones.
struct RetireFormula {
  LNGuarded formula;
  Cases<Unit> operator()(const ProofContext&, RedState st) const {
    FormulaSet fs = *st.sys._sFormulas;
    fs.erase(formula);
    st.sys._sFormulas = utils::Shared<FormulaSet>(std::move(fs));
    FormulaSet solved = *st.sys._sSolvedFormulas;
    solved.insert(formula);
    st.sys._sSolvedFormulas = utils::Shared<FormulaSet>(std::move(solved));
    Cases<Unit> out;
    out.emplace_back(Unit{}, std::move(st));
    return out;
  }
};

}  // namespace

Cases<ChangeIndicator> PropagateAtomValuation::operator()(const ProofContext& pc,
                                                          RedState st) const {
  std::vector<Reduction<Unit>> changes;
  {
    const System start = st.sys;
    SystemAtomValuation val(pc, start, memo);
    const AtomValuation valuation = [&val](const LNTermAtom& a) { return val(a); };
    for (const auto& f : *start._sFormulas) {
      auto g = simplifyGuarded(valuation, f, pc._pcVerbose);
      if (!g) continue;
      if (const auto* ds = f.ifGDisj())
        changes.emplace_back(markGoalAsSolved("simplified", DisjG{utils::Disj<LNGuarded>{*ds}}));
      changes.emplace_back(then(RetireFormula{f}, insertFormula(std::move(*g))));
    }
  }
  if (changes.empty()) {
    Cases<ChangeIndicator> out;
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
  return applyChangeList(std::move(changes))(pc, std::move(st));
}

}  // namespace diduro
