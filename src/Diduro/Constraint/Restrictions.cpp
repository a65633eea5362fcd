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
#include "Diduro/Constraint/System/GuardedOps.hpp"
#include "Diduro/Constraint/SystemChecks.hpp"
#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Model/RuleOps.hpp"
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

void candidates(const std::vector<GAtom<term::LNTerm>>& guards, std::size_t k,
                const std::vector<std::pair<NodeId, LNFact>>& actions, const Candidate& acc,
                std::vector<Candidate>& out) {
  if (k == guards.size()) {
    out.push_back(acc);
    return;
  }
  if (const auto* e = std::get_if<GEqE<term::LNTerm>>(&guards[k])) {
    Candidate next = acc;
    next.frozen.push_back({e->left, e->right});
    next.free.push_back({e->left, e->right});
    candidates(guards, k + 1, actions, next, out);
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
    candidates(guards, k + 1, actions, next, out);
  }
}

using FormulaCase = std::pair<LNGuarded, System>;

std::vector<FormulaCase> pass(const ProofContext& ctx, const std::vector<FormulaCase>& cases, bool solved) {
  std::vector<FormulaCase> expanded;
  for (const FormulaCase& c : cases) {
    const auto* q = c.first.ifGGuarded();
    if (!q || q->qua != Quantifier::All) {
      expanded.push_back(c);
      continue;
    }
    auto insts = restrictionInstances(ctx, c.second, c.first);
    if (insts.empty()) {
      if (!solved) expanded.push_back(c);
      continue;
    }
    expanded.insert(expanded.end(), std::make_move_iterator(insts.begin()),
                    std::make_move_iterator(insts.end()));
  }
  std::vector<FormulaCase> out;
  out.reserve(expanded.size());
  for (FormulaCase& c : expanded) {
    const Valuation v(ctx, c.second);
    LNGuarded f = simplifyGuardedOrReturn(std::cref(v), c.first);
    out.emplace_back(std::move(f), std::move(c.second));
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

  std::vector<Candidate> cs;
  if (guards.empty()) {
    cs.emplace_back();
  } else {
    candidates(guards, 0, allActions(s), Candidate{}, cs);
  }
  // Above the system, the formula and the opened variables alike.
  const utils::FreshState above = supply;
  std::vector<std::pair<LNGuarded, System>> out;
  for (const Candidate& c : cs) {
    if (term::unifyLNTermFactored(c.frozen, &h).fresh.empty()) continue;
    for (const auto& u : term::unifyLNTerm(c.free, &h)) {
      utils::FreshState st = above;
      const term::LNSubst sigma = term::freshToFree(u, st);
      out.emplace_back(term::apply(sigma, inst), normalizeNodeRules(h, term::apply(sigma, s)));
    }
  }
  return out;
}

RestrictionVerdict doRestrictionsHold(const ProofContext& ctx, const System& sys,
                                      const std::vector<LNGuarded>& restrictions, bool solved,
                                      std::size_t maxPasses) {
  if (restrictions.empty()) return {TTrue, {sys}};
  std::vector<FormulaCase> cases;
  cases.reserve(restrictions.size());
  for (const LNGuarded& r : restrictions) cases.emplace_back(r, sys);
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
  bool allTrue = true, someFalse = false;
  for (const auto& [f, s] : cases) {
    allTrue = allTrue && f.isTrue();
    someFalse = someFalse || f.isFalse();
  }
  std::vector<System> systems;
  if (allTrue) {
    for (const auto& c : cases) systems.push_back(c.second);
    return {TTrue, std::move(systems)};
  }
  if (someFalse) {
    for (const auto& c : cases)
      if (c.first.isFalse()) systems.push_back(c.second);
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
