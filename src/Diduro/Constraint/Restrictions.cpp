// Restriction evaluation works on a list of (formula, system) cases. Universal restrictions are
// replaced by their instances, which may specialise the system too; every atom that the system
// decides is folded away; the passes stop when nothing changes any more. The three fixed-point
// properties this relies on (an empty unification has one empty unifier, making it free renames
// nothing, normalising node rules is idempotent) keep an undecided case identical from pass to
// pass; the pass cap is the safety net for everything else.
#include "Diduro/Constraint/Restrictions.hpp"

#include <functional>
#include <set>
#include <string>
#include <variant>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Constraint/Mirror.hpp"
#include "Diduro/Constraint/SystemChecks.hpp"
#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "term/Rename.hpp"
#include "term/Unify.hpp"
#include "utils/Graph.hpp"
#include "utils/Warn.hpp"

namespace diduro {

namespace {

const term::MaudeHandle& maudeOf(const ProofContext& ctx) {
  return ctx._pcSignature._sigMaudeInfo;
}

// The per-system helpers of the valuation, computed on first need.
class Valuation {
 public:
  Valuation(const ProofContext& ctx, const System& s)
      : h_(maudeOf(ctx)), s_(s), before_(alwaysBefore(s)) {}

  std::optional<bool> operator()(const LNTermAtom& a) const {
    if (const auto* x = std::get_if<Action<term::LNTerm>>(&a)) return action(*x);
    if (const auto* x = std::get_if<EqE<term::LNTerm>>(&a)) return equal(x->left, x->right);
    if (const auto* x = std::get_if<Subterm<term::LNTerm>>(&a))
      return isTrueFalse(h_.sig().reducibleFunSyms, &*s_._sSubtermStore, {x->small, x->big});
    if (const auto* x = std::get_if<Less<term::LNTerm>>(&a))
      return less(term::ltermNodeId_(x->smaller), term::ltermNodeId_(x->larger));
    if (const auto* x = std::get_if<Last<term::LNTerm>>(&a))
      return last(term::ltermNodeId_(x->time));
    return std::nullopt;
  }

 private:
  std::optional<bool> action(const Action<term::LNTerm>& a) const {
    const RuleACInst* r = s_._sNodes.lookup(term::ltermNodeId_(a.time));
    if (!r) return std::nullopt;
    for (const LNFact& f : r->_rActs)
      if (f == a.fact) return true;
    for (const LNFact& f : r->_rActs)
      if (unifiableLNFacts(f, a.fact, &h_)) return std::nullopt;
    return false;
  }

  std::optional<bool> equal(const term::LNTerm& a, const term::LNTerm& b) const {
    if (a == b) return true;
    if (!term::unifiableLNTerms(a, b, &h_)) return false;
    const std::optional<term::LVar> i = term::getVar(a);
    const std::optional<term::LVar> j = term::getVar(b);
    if (!i || !j || i->sort != term::LSortNode || j->sort != term::LSortNode) return std::nullopt;
    if (before_(*i, *j) || before_(*j, *i)) return false;
    if (rulesDisagree(*i, *j)) return false;
    return std::nullopt;
  }

  std::optional<bool> less(const NodeId& i, const NodeId& j) const {
    // The ordering relation counts a node as before itself; the atom never holds.
    if (i == j) return false;
    if (before_(j, i)) return false;
    if (before_(i, j)) return true;
    if (!s_._sLastAtom) return std::nullopt;
    if (*s_._sLastAtom == i && isInTrace(s_, j)) return false;
    if (*s_._sLastAtom == j && isInTrace(s_, i) && rulesDisagree(i, j)) return true;
    return std::nullopt;
  }

  std::optional<bool> last(const NodeId& i) const {
    if (s_._sLastAtom && *s_._sLastAtom == i) return true;
    if (!lessRel_) lessRel_ = rawLessRel(s_);
    for (const NodeId& n : utils::reachableSet(std::vector<NodeId>{i}, *lessRel_))
      if (!(n == i) && isInTrace(s_, n)) return false;
    if (s_._sLastAtom && rulesDisagree(*s_._sLastAtom, i)) return false;
    return std::nullopt;
  }

  // Both are nodes and their rule instances have no unifier.
  bool rulesDisagree(const NodeId& i, const NodeId& j) const {
    const RuleACInst* a = s_._sNodes.lookup(i);
    const RuleACInst* b = s_._sNodes.lookup(j);
    return a && b && unifyRuleACInstEqs({{*a, *b}}, &h_).empty();
  }

  const term::MaudeHandle& h_;
  System s_;
  AlwaysBefore before_;
  mutable std::optional<std::vector<NodePair>> lessRel_;
};

// One candidate of step D: the equations with the system's variables frozen, and the same
// equations over the variables themselves.
struct Candidate {
  std::vector<term::Equal<term::LNTerm>> frozen;
  std::vector<term::Equal<term::LNTerm>> free;
};

// `freeze` turns the system's variables into constants. An equality guard is frozen like the
// actions' terms: its instance must exist on the system as it stands. Once instantiated, a
// guard's terms hold the system's variables (the adversary's messages among them); unified
// freely, a guard such as "c = senc(m, k)" would bind the adversary's message to a ciphertext
// under a key it may never have, and the restriction would fail on that guess alone.
void candidates(const std::vector<GAtom<term::LNTerm>>& guards, std::size_t k,
                const std::vector<std::pair<NodeId, LNFact>>& actions, const term::LNSubst& freeze,
                const Candidate& acc, std::vector<Candidate>& out) {
  if (k == guards.size()) {
    out.push_back(acc);
    return;
  }
  if (const auto* e = std::get_if<GEqE<term::LNTerm>>(&guards[k])) {
    Candidate next = acc;
    next.frozen.push_back({term::apply(freeze, e->left), term::apply(freeze, e->right)});
    next.free.push_back({e->left, e->right});
    candidates(guards, k + 1, actions, freeze, next, out);
    return;
  }
  const auto& g = std::get<GAction<term::LNTerm>>(guards[k]);
  for (const auto& [j, ga] : actions) {
    if (!(ga.factTag == g.fact.factTag)) continue;
    Candidate next = acc;
    const std::size_t n = std::min(ga.factTerms.size(), g.fact.factTerms.size());
    for (std::size_t p = 0; p < n; ++p) {
      next.frozen.push_back({term::freshToConst(ga.factTerms[p]), g.fact.factTerms[p]});
      next.free.push_back({ga.factTerms[p], g.fact.factTerms[p]});
    }
    next.frozen.push_back({term::variableToConst(j), g.time});
    next.free.push_back({term::varTerm(j), g.time});
    candidates(guards, k + 1, actions, freeze, next, out);
  }
}

// One case of the evaluation. `narrowed`: some instance on the way here bound a variable of the
// system to a term or merged two of them, so the case stands for some instances of the system
// only. A restriction false on such a case fails only if the system is narrowed so; its value on
// the system itself is not known (the adversary may never send the term the case assumes).
struct FormulaCase {
  LNGuarded formula;
  System system;
  bool narrowed = false;
  friend bool operator==(const FormulaCase&, const FormulaCase&) = default;
};

// The renaming that takes the unifier's images of the system's variables back to those variables,
// or nothing when the unifier does more to them than rename them apart (binds one to a term, or
// merges two): then the instance holds on some instances of the system only.
std::optional<term::LNSubst> renamingBack(const term::LNSubst& sigma,
                                          const std::set<term::LVar>& systemVars) {
  term::LNSubst back;
  for (const auto& [v, t] : sigma.sMap) {
    if (!systemVars.count(v)) continue;
    const std::optional<term::LVar> w = term::getVar(t);
    if (!w || w->sort != v.sort || systemVars.count(*w) || back.sMap.count(*w)) return std::nullopt;
    back.sMap.emplace(*w, term::varTerm(v));
  }
  return back;
}

struct Instance {
  LNGuarded formula;
  System system;
  bool narrowed;
};

std::vector<Instance> instances(const ProofContext& ctx, const System& s, const LNGuarded& f) {
  const auto* q = f.ifGGuarded();
  if (!q || q->qua != Quantifier::All) return {};
  const term::MaudeHandle& h = maudeOf(ctx);
  utils::FreshState supply(std::max(term::avoid(f), avoidSystem(s)));
  auto opened = openGuarded<term::Name>(supply, f);
  std::vector<GAtom<term::LNTerm>> guards;
  std::vector<LNGuarded::Atom> remaining;
  for (const LNTermAtom& a : opened->guards) {
    auto c = classifyGuardAtom(a);
    if (auto* g = std::get_if<0>(&c)) {
      guards.push_back(std::move(*g));
    } else {
      remaining.push_back(std::get<1>(std::move(c)));
    }
  }
  guards = sortGAtoms(std::move(guards));
  LNGuarded inst = opened->body;
  if (!remaining.empty() && !opened->body.isTrue())
    inst = LNGuarded::gGuarded(Quantifier::All, {}, std::move(remaining), opened->body);

  std::set<term::LVar> systemVars;
  term::foldFrees([&systemVars](const term::LVar& v) { systemVars.insert(v); }, s);
  std::vector<Candidate> cs;
  if (guards.empty()) {
    cs.emplace_back();
  } else {
    term::LNSubst freeze;
    for (const term::LVar& v : systemVars)
      freeze.sMap.emplace_hint(freeze.sMap.end(), v, term::variableToConst(v));
    candidates(guards, 0, allActions(s), freeze, Candidate{}, cs);
  }
  // Above the system, the formula and the opened variables alike.
  const utils::FreshState above = supply;
  std::vector<Instance> out;
  for (const Candidate& c : cs) {
    if (term::unifyLNTermFactored(c.frozen, &h).fresh.empty()) continue;
    for (const auto& u : term::unifyLNTerm(c.free, &h)) {
      utils::FreshState st = above;
      const term::LNSubst sigma = term::freshToFree(u, st);
      // A unifier that only renames the system is turned around to keep the system's own
      // variables: renaming the system would rename the time points of its ordering atoms and
      // goals but not its node keys, and the valuation would no longer find the nodes.
      if (const std::optional<term::LNSubst> back = renamingBack(sigma, systemVars)) {
        out.push_back(
            {term::apply(*back, term::apply(sigma, inst)), normalizeNodeRules(h, s), false});
        continue;
      }
      out.push_back({term::apply(sigma, inst), normalizeNodeRules(h, term::apply(sigma, s)), true});
    }
  }
  return out;
}

bool equalitiesOnly(const GGuarded<LNGuarded>& q) {
  for (const auto& a : q.guards)
    if (!isEqAtom(a)) return false;
  return true;
}

// Some action guard of the universal `f` unifies with no action of the system. Binding the
// system's variables never makes a fact unifiable that is not unifiable already, so only a node
// that solving an open goal adds could give the guard a match; the mirror check takes the open
// goals as solved alike on both sides (it narrows the restrictions by the same test), so such a
// restriction has no instance to wait for.
bool someGuardActionAbsent(const ProofContext& ctx, const System& s, const LNGuarded& f) {
  const term::MaudeHandle& h = maudeOf(ctx);
  utils::FreshState supply(std::max(term::avoid(f), avoidSystem(s)));
  const auto opened = openGuarded<term::Name>(supply, f);
  if (!opened) return false;
  const std::vector<std::pair<NodeId, LNFact>> actions = allActions(s);
  for (const LNTermAtom& a : opened->guards) {
    const auto* g = std::get_if<Action<term::LNTerm>>(&a);
    if (!g) continue;
    bool found = false;
    for (const auto& [_, fact] : actions)
      if (unifiableLNFacts(fact, g->fact, &h)) {
        found = true;
        break;
      }
    if (!found) return true;
  }
  return false;
}

std::vector<FormulaCase> pass(const ProofContext& ctx, const std::vector<FormulaCase>& cases,
                              bool solved) {
  std::vector<FormulaCase> expanded;
  for (const FormulaCase& c : cases) {
    const auto* q = c.formula.ifGGuarded();
    if (!q || q->qua != Quantifier::All) {
      expanded.push_back(c);
      continue;
    }
    auto insts = instances(ctx, c.system, c.formula);
    if (insts.empty()) {
      // Without action guards no node the search adds later can give an instance: only the
      // system's variables could, and the mirror stands for the traces in which they are the
      // adversary's free choices. Such a restriction holds, solved or not; so does one waiting for
      // an action that no node has. Kept undecided, an unsolved mirror with one never closes: the
      // search solves the adversary's open messages without end.
      if (!solved && !equalitiesOnly(*q) && !someGuardActionAbsent(ctx, c.system, c.formula))
        expanded.push_back(c);
      continue;
    }
    for (Instance& i : insts)
      expanded.push_back({std::move(i.formula), std::move(i.system), c.narrowed || i.narrowed});
  }
  std::vector<FormulaCase> out;
  out.reserve(expanded.size());
  for (FormulaCase& c : expanded) {
    const Valuation v(ctx, c.system);
    LNGuarded f = simplifyGuardedOrReturn(std::cref(v), c.formula);
    out.push_back({std::move(f), std::move(c.system), c.narrowed});
  }
  return out;
}

}  // namespace

AtomValuation restrictionAtomValuation(const ProofContext& ctx, const System& s) {
  return Valuation(ctx, s);
}

std::vector<std::pair<LNGuarded, System>> restrictionInstances(const ProofContext& ctx,
                                                               const System& s,
                                                               const LNGuarded& f) {
  std::vector<std::pair<LNGuarded, System>> out;
  for (Instance& i : instances(ctx, s, f))
    out.emplace_back(std::move(i.formula), std::move(i.system));
  return out;
}

RestrictionVerdict doRestrictionsHold(const ProofContext& ctx, const System& sys,
                                      const std::vector<LNGuarded>& restrictions, bool solved,
                                      std::size_t maxPasses) {
  if (restrictions.empty()) return {TTrue, {sys}};
  std::vector<FormulaCase> cases;
  cases.reserve(restrictions.size());
  for (const LNGuarded& r : restrictions) cases.push_back({r, sys});
  bool fixed = false;
  for (std::size_t n = 0; n < maxPasses; ++n) {
    std::vector<FormulaCase> next = pass(ctx, cases, solved);
    fixed = next == cases;
    cases = std::move(next);
    if (fixed) break;
  }
  if (!fixed) {
    utils::debugOutput("doRestrictionsHold: no fixed point after " + std::to_string(maxPasses) +
                       " passes; restrictions left undecided");
    return {TUnknown, {sys}};
  }
  // A false case counts only where it holds of the system itself: a false narrowed case says
  // that some instances of the system break the restriction, not that the system does.
  bool allTrue = true, someFalse = false;
  for (const FormulaCase& c : cases) {
    allTrue = allTrue && c.formula.isTrue();
    someFalse = someFalse || (c.formula.isFalse() && !c.narrowed);
  }
  std::vector<System> systems;
  if (allTrue) {
    for (const FormulaCase& c : cases) systems.push_back(c.system);
    return {TTrue, std::move(systems)};
  }
  if (someFalse) {
    for (const FormulaCase& c : cases)
      if (c.formula.isFalse() && !c.narrowed) systems.push_back(c.system);
    return {TFalse, std::move(systems)};
  }
  return {TUnknown, {sys}};
}

RestrictionVerdict evaluateRestrictions(const DiffProofContext& ctx, const DiffSystem& ds,
                                        const std::vector<System>& mirrors, bool solved) {
  if (!ds._dsSide || !ds._dsSystem || mirrors.empty()) return {TFalse, {}};
  const Side other = opposite(*ds._dsSide);
  const ProofContext& pc = eitherProofContext(ctx, other);
  const std::vector<LNGuarded> rs = evaluateRestrictions_restrictions_(other, ctx._dpcRestrictions);
  std::vector<RestrictionVerdict> verdicts;
  verdicts.reserve(mirrors.size());
  // Narrowed against each mirror itself: narrowed against this side's system, a restriction
  // that only the mirror's actions violate would be dropped and the mirror passed.
  for (const System& m : mirrors)
    verdicts.push_back(doRestrictionsHold(pc, m, filterRestrictions(pc, m, rs), solved));
  for (Trivalent want : {TTrue, TUnknown, TFalse}) {
    bool any = false;
    std::vector<System> systems;
    for (const auto& [t, ss] : verdicts)
      if (t == want) {
        any = true;
        systems.insert(systems.end(), ss.begin(), ss.end());
      }
    if (any) return {want, std::move(systems)};
  }
  return {TFalse, {}};
}

RestrictionVerdict getMirrorDGandEvaluateRestrictions(const DiffProofContext& ctx,
                                                      const DiffSystem& ds, bool solved) {
  if (!ds._dsSide || !ds._dsSystem) return {TFalse, {}};
  return evaluateRestrictions(ctx, ds, getMirrorDG(ctx, *ds._dsSide, *ds._dsSystem), solved);
}

}  // namespace diduro
