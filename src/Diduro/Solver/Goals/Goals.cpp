#include "Diduro/Solver/Goals/Goals.hpp"

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cctype>
#include <optional>

#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/Actions.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "Diduro/Solver/Reduction/Nodes.hpp"
#include "Diduro/Solver/Reduction/NonNormalTerms.hpp"
#include "Diduro/Solver/Simplify/ActionIndex.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "term/FunSym.hpp"
#include "term/LTerm.hpp"
#include "utils/Fatal.hpp"
#include "utils/List.hpp"
#include "utils/Stop.hpp"

namespace diduro {

using term::LNTerm;

namespace {

using Named = Cases<std::string>;

// Every case of `cs` renamed to `name`.
template <class A>
void appendNamed(Named& out, Cases<A>&& cs, const std::string& name) {
  for (auto& c : cs) out.emplace_back(name, std::move(c.second));
}

RuleACInst intrInstance(IntrRuleACInfo info, std::vector<LNFact> prems, std::vector<LNFact> concs,
                        std::vector<LNFact> acts) {
  return RuleACInst{RuleACInstInfo{IntrInfo<IntrRuleACInfo>{std::move(info)}},
                    std::move(prems),
                    std::move(concs),
                    std::move(acts),
                    {}};
}

void labelNode(RedState& st, const NodeId& i, RuleACInst ru) {
  st.sys._sNodes.insert_or_assign(i, std::move(ru));
}

// The solved-fact equation fa = act, immediate splitting, named.
void equateAction(Named& out, const ProofContext& pc, RedState st, const LNFact& fa,
                  const LNFact& act, const std::string& name) {
  appendNamed(out, solveFactEqs(SplitNow, {term::Equal<LNFact>{fa, act}})(pc, std::move(st)), name);
}

LNFact annotated(const FactAnnotations& as, LNFact f) {
  return annotateFact(as, std::move(f));
}

// Intruder rules carry the goal's annotations on their premises and actions.
std::vector<RuleAC> annotatedRules(const ClassifiedRules& rs, const FactAnnotations& as) {
  std::vector<RuleAC> out = nonSilentRules(rs);
  if (as.empty()) return out;
  for (RuleAC& r : out) {
    if (!std::holds_alternative<IntrInfo<IntrRuleACInfo>>(r._rInfo)) continue;
    for (LNFact& f : r._rPrems) f = annotated(as, std::move(f));
    for (LNFact& f : r._rActs) f = annotated(as, std::move(f));
  }
  return out;
}

// A public name or a public constant, which the adversary has by a rule of his own: in a diff
// system its knowledge goal is solved by that rule alone, never by coercing a deduction of it.
//
// Trace systems leave such a goal open for good. A diff system solves every goal, and the coerced
// case unfolds a chain through the protocol's messages down to the name (`'outer'` taken out of a
// hello, `$R` out of a signed answer), then the chains of whatever that message needs, without
// end. Dropping it keeps the mirror check sound. The cut reads the goal's message only, never
// the side, so both sides drop the same cases, and the mirror of a kept graph is looked up among
// all of the other side's graphs, dropped ones included. A graph G that coerces a deduction C of
// the name t, with no mirror, leaves one of two graphs without a mirror, both kept: G with t
// built by the adversary's rule instead (the rest of G unchanged), or the support of C with t
// built and the equality test of the two (the Rule_Equality case). For if both had mirrors, the
// first gives G's nodes on the other side and the second that C deduces t there as well, so that
// G with C in place is one. Where G coerces several names, they are replaced one at a time.
bool builtWithoutLearning(const LNTerm& m) {
  if (m.isLit()) return term::sortOfLNTerm(m) == term::LSortPub;
  if (!m.isApp() || !m.args().empty()) return false;
  const auto* n = std::get_if<term::NoEq>(&m.sym());
  return n && n->privacy == term::Public;
}

// ---- exclusive-or construction ----------------------------------------------------------------

Named solveXorAction(const ProofContext& pc, RedState st, const NodeId& i, const LNFact& fa,
                     const LNTerm& m) {
  Named out;
  const std::vector<LNTerm> ts(m.args().begin(), m.args().end());
  const auto parts = utils::twoPartitions(ts);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    RedState s = k + 1 == parts.size() ? std::move(st) : st;
    const auto& [a1, b1] = parts[k];
    if (b1.empty()) {
      RuleACInst ru = intrInstance(CoerceRule{}, {kdFact(m)}, {fa}, {fa});
      const std::string name = showRuleCaseName(ru);
      labelNode(s, i, std::move(ru));
      s.sys = insertGoalEntryIn(std::move(s.sys), PremiseG{{i, PremIdx{0}}, kdFact(m)},
                                GoalStatus{false, utils::Integer(0), false});
      out.emplace_back(name, std::move(s));
      continue;
    }
    const LNTerm a = term::fAppAC<LNTerm>(term::Xor, a1), b = term::fAppAC<LNTerm>(term::Xor, b1);
    RuleACInst ru =
        intrInstance(ConstrRule{utils::ByteString{"_xor"}}, {kuFact(a), kuFact(b)}, {fa}, {fa});
    const std::string name = showRuleCaseName(ru);
    labelNode(s, i, std::move(ru));
    appendNamed(out, then(RequiresKU{i, a}, RequiresKU{i, b})(pc, std::move(s)), name);
  }
  return out;
}

// ---- chains ----------------------------------------------------------------------------------

// Whether the info is that of the intruder's destruction rule of the symbol: a `DestrRule` named
// "_" followed by the symbol's name.
bool isDRule(std::string_view sym, const RuleACInstInfo& info) {
  const auto* i = std::get_if<IntrInfo<IntrRuleACInfo>>(&info);
  if (!i) return false;
  const auto* d = std::get_if<DestrRule>(&i->info);
  return d && d->name.bytes.size() == sym.size() + 1 && d->name.bytes.front() == '_' &&
         std::string_view(d->name.bytes).substr(1) == sym;
}

// A conclusion of x must not feed a premise of y.
bool forbiddenPair(const RuleACInst& x, const RuleACInst& y) {
  if (isDRule(term::expSymString, x._rInfo) && isDRule(term::expSymString, y._rInfo)) return true;
  if (isDRule(term::pmultSymString, x._rInfo) && isDRule(term::pmultSymString, y._rInfo))
    return true;
  if (isDRule(term::pmultSymString, x._rInfo) && isDRule(term::emapSymString, y._rInfo))
    return true;
  if (getRuleName(x) != getRuleName(y)) return false;
  const auto* ii = std::get_if<IntrInfo<IntrRuleACInfo>>(&x._rInfo);
  if (!ii) return false;
  const auto* d = std::get_if<DestrRule>(&ii->info);
  return d && d->remaining == 1;
}

[[noreturn]] void chainImpossible() {
  utils::fatal("solveChain: impossible");
}

// The head of the message at which a chain ends.
std::string chainEndName(const LNTerm& m) {
  if (m.isLit()) return readableCaseName(term::showLitName(m.getLit()));
  return readableCaseName(term::showFunSymName(m.sym()));
}

// Whether the destruction node i, its instance taken under the equation store's substitution,
// is one the contradiction checks refute in any system holding it: its conclusion is a KD fact
// the adversary builds himself, or it is an exponentiation the solver keeps in another normal
// form. Simplification keeps a system's solutions, so such a case could only end as a leaf; the
// exponent destruction's variants would give four of them for each one that goes on. Only the
// node is substituted: a message variable of its substituted terms is unbound, so a KU action
// found for it at an earlier node is found in the substituted system as well. Diff systems keep
// every case, as their checks leave out forbidden KD facts.
bool refutedDestruction(const ProofContext& pc, const System& sys, const NodeId& i) {
  if (sys._sDiffSystem) return false;
  const term::LNSubst& sigma = sys._sEqStore->_eqsSubst();
  if (sigma.sMap.find(i) != sigma.sMap.end()) return false;
  const RuleACInst* r = nodeRuleSafe(i, sys);
  if (!r) return false;
  RuleACInst ri = applyRuleACInst(sigma, *r);
  if (forbiddenKDNode(ri)) return true;
  if (!pcMaudeHandle.get(pc).sig().enableDH) return false;
  System withNode = sys;
  withNode._sNodes.insert_or_assign(i, std::move(ri));
  ContradictionView v(withNode);
  return forbiddenExpNode(v, i);
}

// Premise v of node i (instance ru, premise fact faP) takes the chain's conclusion; the chain
// goes on from i's first conclusion.
Named growChain(const ProofContext& pc, RedState st, const NodeConc& c, const LNFact& faC,
                const NodePrem& p, const NodeId& i, const RuleACInst& ru, const LNFact& faP) {
  const NodePrem ip{i, PremIdx{0}};
  Named out;
  for (auto& cs : insertEdgeOn(pc, c, faC, faP, ip, std::move(st))) {
    if (refutedDestruction(pc, cs.second.sys, i)) continue;
    RedState s = std::move(cs.second);
    s.sys = markGoalAsSolvedIn(std::move(s.sys), pc._pcVerbose, "directly", PremiseG{ip, faP});
    s.sys = insertGoalEntryIn(std::move(s.sys), ChainG{{i, ConcIdx{0}}, p},
                              GoalStatus{false, utils::Integer(0), false});
    out.emplace_back(showRuleCaseName(ru), std::move(s));
  }
  return out;
}

}  // namespace

std::string readableCaseName(std::string_view s) {
  std::string out(s);
  for (std::size_t k = 0; k < out.size(); ++k) {
    const unsigned char ch = static_cast<unsigned char>(out[k]);
    if (std::isspace(ch))
      out[k] = '_';
    else if (ch == '/' && k + 1 < out.size() && (out[k + 1] == '/' || out[k + 1] == '*'))
      out[k] = '_';
  }
  return out;
}

// ---- actions and premises ----------------------------------------------------------------------

Cases<Unit> RequiresKU::operator()(const ProofContext& pc, RedState st) const {
  const NodeId j = term::freshLVar(st.fresh, "vk", term::LSortNode);
  st.sys = insertLessIn(std::move(st.sys), LessAtom{j, node, Reason::Adversary});
  insertActionOn(pc._pcVerbose, st, j, kuFact(term));
  Cases<Unit> out;
  out.emplace_back(Unit{}, std::move(st));
  return out;
}

Named SolveAction::operator()(const ProofContext& pc, RedState st) const {
  Named out;
  if (const RuleACInst* ru = nodeRuleSafe(node, st.sys)) {
    const std::string name = showRuleCaseName(*ru);
    if (std::find(ru->_rActs.begin(), ru->_rActs.end(), fact) != ru->_rActs.end()) {
      out.emplace_back(name, std::move(st));
      return out;
    }
    const std::vector<LNFact> acts = ru->_rActs;
    for (std::size_t k = 0; k < acts.size(); ++k)
      equateAction(out, pc, k + 1 == acts.size() ? std::move(st) : st, fact, acts[k], name);
    return out;
  }
  if (std::holds_alternative<KUFact>(fact.factTag) && fact.factTerms.size() == 1 &&
      term::isXor(fact.factTerms[0]))
    return solveXorAction(pc, std::move(st), node, fact, fact.factTerms[0]);
  std::vector<RuleAC> labels = annotatedRules(rules, fact.factAnnotations);
  if (st.sys._sDiffSystem && std::holds_alternative<KUFact>(fact.factTag) &&
      fact.factTerms.size() == 1 && builtWithoutLearning(fact.factTerms[0]))
    std::erase_if(labels, [](const RuleAC& r) { return isCoerceRule(r); });
  for (auto& [ru, s] : LabelNodeId{node, std::move(labels), std::nullopt}(pc, std::move(st))) {
    const std::string name = showRuleCaseName(ru);
    for (std::size_t k = 0; k < ru._rActs.size(); ++k)
      equateAction(out, pc, k + 1 == ru._rActs.size() ? std::move(s) : s, fact, ru._rActs[k], name);
  }
  return out;
}

namespace {

// Whether the free unifier could unify a and b, judged without bindings: a variable may stand for
// anything, AC and C applications are left to the theory, and only a clash of symbols or
// constants on a path of free applications rules a unifier out (as the unifier itself decides
// such a pair). Deep terms are not looked at beyond a bound, which only answers "maybe".
bool mayUnifyFree(const LNTerm& a, const LNTerm& b, int depth) {
  if (a == b || term::isVarTerm(a) || term::isVarTerm(b)) return true;
  if (a.isLit() || b.isLit()) return false;
  if (a.symRec() != b.symRec()) return false;
  if (term::isAC(a.sym()) || term::isC(a.sym()) || depth > 32) return true;
  const auto xs = a.args();
  const auto ys = b.args();
  if (xs.size() != ys.size()) return false;
  for (std::size_t k = 0; k < xs.size(); ++k)
    if (!mayUnifyFree(xs[k], ys[k], depth + 1)) return false;
  return true;
}

// False when linking conclusion c to premise p certainly gives no case.
bool concMayProvide(const LNFact& c, const LNFact& p) {
  if (!(c.factTag == p.factTag)) return false;
  if (c.factTerms.size() != p.factTerms.size()) return true;
  for (std::size_t k = 0; k < c.factTerms.size(); ++k)
    if (!mayUnifyFree(c.factTerms[k], p.factTerms[k], 0)) return false;
  return true;
}

Named solvePremiseWith(const ProofContext& pc, const RuleRefs& rules, const NodePrem& prem,
                       const LNFact& fact, RedState st) {
  if (std::holds_alternative<KDFact>(fact.factTag)) {
    const NodeId iLearn = term::freshLVar(st.fresh, "vl", term::LSortNode);
    const term::LVar x = term::freshLVar(st.fresh, "t", term::LSortMsg);
    const LNTerm mLearn = term::varTerm(x);
    labelNode(st, iLearn, intrInstance(IRecvRule{}, {outFact(mLearn)}, {kdFact(mLearn)}, {}));
    st.sys = insertGoalEntryIn(std::move(st.sys), ChainG{{iLearn, ConcIdx{0}}, prem},
                               GoalStatus{false, utils::Integer(0), false});
    return solvePremiseWith(pc, rules, {iLearn, PremIdx{0}}, outFact(mLearn), std::move(st));
  }
  // A rule none of whose conclusions can provide the premise gives no case, so it is not
  // labelled at all: each rule's case works on its own copy of the state, and nothing else sees
  // it. Only a diff system's verbose trace would miss the lines of its KU premises.
  RuleRefs candidates;
  if (pc._pcVerbose && st.sys._sDiffSystem) {
    candidates = rules;
  } else {
    candidates.reserve(rules.size());
    for (const RuleAC* r : rules)
      if (std::any_of(r->_rConcs.begin(), r->_rConcs.end(),
                      [&](const LNFact& c) { return concMayProvide(c, fact); }))
        candidates.push_back(r);
  }
  Named out;
  for (auto& [ir, c] : insertFreshNodeRefs(pc, candidates, std::nullopt, std::move(st))) {
    const auto& [i, ru] = ir;
    const std::string name = showRuleCaseName(ru);
    const std::vector<LNFact>& concs = ru._rConcs;
    // The last conclusion that may provide the premise takes the case's state over.
    boost::container::small_vector<std::size_t, 4> providing;
    for (std::size_t k = 0; k < concs.size(); ++k)
      if (concMayProvide(concs[k], fact)) providing.push_back(k);
    for (std::size_t n = 0; n < providing.size(); ++n) {
      const std::size_t k = providing[n];
      RedState s = n + 1 == providing.size() ? std::move(c) : c;
      const NodeConc from{i, ConcIdx{static_cast<std::int64_t>(k)}};
      appendNamed(out, insertEdgeOn(pc, from, concs[k], fact, prem, std::move(s)), name);
    }
  }
  return out;
}

}  // namespace

Named SolvePremise::operator()(const ProofContext& pc, RedState st) const {
  return solvePremiseWith(pc, ruleRefs(rules), prem, fact, std::move(st));
}

// ---- chains ----------------------------------------------------------------------------------

namespace {

// The rules are the context's, read in place: a chain goal is solved at most every other step.
Named solveChainWith(const ProofContext& pc, const std::vector<RuleAC>& rules, const NodeConc& conc,
                     const NodePrem& prem, RedState st) {
  const LNFact faC = nodeConcFact(conc, st.sys);
  const auto view = kFactView(faC);
  Named out;

  // The chain ends: c provides p.
  {
    const RuleACInst cR = nodeRule(conc.first, st.sys);
    const RuleACInst pR = nodeRule(prem.first, st.sys);
    const LNFact faP = nodePremFact(prem, st.sys);
    if (!forbiddenPair(cR, pR)) {
      const bool coerce = [&] {
        const auto* ii = std::get_if<IntrInfo<IntrRuleACInfo>>(&pR._rInfo);
        return ii && std::holds_alternative<CoerceRule>(ii->info);
      }();
      for (auto& cs : InsertEdges{{EdgeLink{conc, faC, faP, prem}}}(pc, st)) {
        if (!view || view->first != DnK) chainImpossible();
        const LNTerm& m = view->second;
        if (coerce && (term::isPair(m) || term::isInverse(m) || term::isProduct(m))) continue;
        out.emplace_back(chainEndName(m), std::move(cs.second));
      }
    }
  }

  // The chain grows by one destruction step.
  if (!view || view->first != DnK) utils::fatal("solveChain: not a down fact");
  const LNTerm& m = view->second;
  if (term::isUnion(m)) {
    const NodeId i = term::freshLVar(st.fresh, "vr", term::LSortNode);
    const std::vector<LNTerm> args(m.args().begin(), m.args().end());
    const DestrRule info{utils::ByteString{"_" + std::string(term::unionSymString)}, 0, true,
                         false};
    for (std::size_t k = 0; k < args.size(); ++k) {
      RedState s = k + 1 == args.size() ? std::move(st) : st;
      RuleACInst ru = intrInstance(info, {kdFact(m)}, {kdFact(args[k])}, {});
      const LNFact faP = ru._rPrems[0];
      labelNode(s, i, ru);
      for (auto& c : growChain(pc, std::move(s), conc, faC, prem, i, ru, faP))
        out.push_back(std::move(c));
    }
    return out;
  }
  const RuleACInst cR = nodeRule(conc.first, st.sys);
  // As for premises: a destruction rule whose first premise cannot take the chain's message gives
  // no case, so it is not labelled at all (each rule's case works on its own copy of the state).
  // Most of a Diffie-Hellman theory's destruction rules take an exponentiation, and most chains
  // carry something else. Only a diff system's verbose trace would miss the lines of its KU
  // premises.
  RuleRefs candidates;
  if (pc._pcVerbose && st.sys._sDiffSystem) {
    candidates = ruleRefs(rules);
  } else {
    candidates.reserve(rules.size());
    for (const RuleAC& r : rules)
      if (r._rPrems.empty() || concMayProvide(faC, r._rPrems[0])) candidates.push_back(&r);
  }
  for (auto& [ir, s] : insertFreshNodeRefs(pc, candidates, cR, std::move(st))) {
    const auto& [i, ru] = ir;
    if (forbiddenPair(cR, ru) || ru._rPrems.empty()) continue;
    for (auto& c : growChain(pc, std::move(s), conc, faC, prem, i, ru, ru._rPrems[0]))
      out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

Named SolveChain::operator()(const ProofContext& pc, RedState st) const {
  return solveChainWith(pc, rules, conc, prem, std::move(st));
}

// ---- splits, disjunctions, subterms ------------------------------------------------------------

Named SolveSplit::operator()(const ProofContext& pc, RedState st) const {
  auto stores = performSplit(*st.sys._sEqStore, split);
  if (!stores) utils::fatal("solveSplit: inexistent split-id");
  const term::MaudeHandle& h = pcMaudeHandle.get(pc);
  Named out;
  for (std::size_t k = 0; k < stores->size(); ++k) {
    utils::stopPoint();
    RedState s = k + 1 == stores->size() ? std::move(st) : st;
    const EqContradictionTest p = substCreatesNonNormalTerms(h, s.sys);
    EqStore e = simp(h, p, (*stores)[k], s.fresh);
    if (eqsIsFalse(e)) continue;
    s.sys._sEqStore = utils::Shared<EqStore>(std::move(e));
    out.emplace_back("split", std::move(s));
  }
  return out;
}

Named SolveDisjunction::operator()(const ProofContext& pc, RedState st) const {
  Named out;
  const auto& ds = disj.getDisj;
  for (std::size_t k = 0; k < ds.size(); ++k)
    appendNamed(out, insertFormula(ds[k])(pc, k + 1 == ds.size() ? std::move(st) : st),
                "case_" + std::to_string(k + 1));
  return out;
}

Named SolveSubterm::operator()(const ProofContext& pc, RedState st) const {
  {
    SubtermStore store = *st.sys._sSubtermStore;
    store._posSubterms.erase(pair);
    store._solvedSubterms.insert(pair);
    st.sys._sSubtermStore = utils::Shared<SubtermStore>(std::move(store));
  }
  const term::FunSig& reducible = pcMaudeHandle.get(pc).sig().reducibleFunSyms;
  const std::vector<SubtermSplit> splits = splitSubterm(st.fresh, reducible, true, pair);
  const bool single = splits.size() == 1;
  Named out;
  for (std::size_t k = 0; k < splits.size(); ++k) {
    RedState s = k + 1 == splits.size() ? std::move(st) : st;
    const std::string name = "SubtermSplit" + std::to_string(k + 1);
    const SubtermSplit& sp = splits[k];
    auto addPos = [&](const SubtermPair& uv) {
      s.sys._sSubtermStore = utils::Shared<SubtermStore>(addSubterm(uv, *s.sys._sSubtermStore));
    };
    if (const auto* d = std::get_if<SubtermD>(&sp)) {
      addPos(d->pair);
    } else if (const auto* n = std::get_if<NatSubtermD>(&sp)) {
      if (!single) {
        addPos(n->pair);
      } else {
        const term::LVar v = term::freshLVar(s.fresh, "newVar", term::LSortNat);
        const LNTerm sum = term::fAppAC<LNTerm>(term::NatPlus, {n->pair.first, term::varTerm(v)});
        const LNGuarded f = closeGuarded(Quantifier::Ex, {v},
                                         {LNTermAtom(EqE<LNTerm>{sum, n->pair.second})}, gtrue());
        appendNamed(out, insertFormula(f)(pc, std::move(s)), name);
        continue;
      }
    } else if (const auto* e = std::get_if<EqualD>(&sp)) {
      const LNGuarded f = LNGuarded::gAto(
          BLAtom(EqE<term::BLTerm>{lTermToBTerm(e->pair.first), lTermToBTerm(e->pair.second)}));
      appendNamed(out, insertFormula(f)(pc, std::move(s)), name);
      continue;
    } else if (const auto* a = std::get_if<ACNewVarD>(&sp)) {
      const LNGuarded f = closeGuarded(
          Quantifier::Ex, {a->var}, {LNTermAtom(EqE<LNTerm>{a->eq.first, a->eq.second})}, gtrue());
      appendNamed(out, insertFormula(f)(pc, std::move(s)), name);
      continue;
    }
    out.emplace_back(name, std::move(s));
  }
  return out;
}

// ---- the dispatch ------------------------------------------------------------------------------

Named SolveGoalStep::operator()(const ProofContext& pc, RedState st) const {
  st.sys = markGoalAsSolvedIn(std::move(st.sys), pc._pcVerbose, "directly", goal);
  const ClassifiedRules& rs = *pc._pcRules;
  switch (goal.index()) {
    case 0: {
      const auto& a = std::get<ActionG>(goal);
      // Only the rules with an action of the goal's signature can give a case; as with premises,
      // a diff system's verbose trace shows every rule's labelling.
      if (pc._pcVerbose && st.sys._sDiffSystem)
        return SolveAction{rs, a.node, a.action}(pc, std::move(st));
      const auto index = actionIndex(pc);
      return SolveAction{index->rulesWithAction({a.action.factTag, a.action.factTerms.size()}),
                         a.node, a.action}(pc, std::move(st));
    }
    case 1: {
      const auto& c = std::get<ChainG>(goal);
      return solveChainWith(pc, rs._crDestruct, c.conc, c.prem, std::move(st));
    }
    case 2: {
      const auto& p = std::get<PremiseG>(goal);
      if (pc._pcVerbose && st.sys._sDiffSystem) {
        RuleRefs rules = ruleRefs(rs._crProtocol);
        for (const RuleAC& r : rs._crConstruct) rules.push_back(&r);
        return solvePremiseWith(pc, rules, p.prem, p.fact, std::move(st));
      }
      // Only a rule with a conclusion of the premise's tag can provide it; a K-down premise is
      // provided through an Out conclusion. The index keeps the rules' order, and so the cases'.
      const auto index = actionIndex(pc);
      const FactTag tag =
          std::holds_alternative<KDFact>(p.fact.factTag) ? FactTag(OutFact{}) : p.fact.factTag;
      return solvePremiseWith(pc, index->rulesWithConclusion(tag), p.prem, p.fact, std::move(st));
    }
    case 3:
      return SolveSplit{std::get<SplitG>(goal).split}(pc, std::move(st));
    case 4:
      return SolveDisjunction{std::get<DisjG>(goal).disj}(pc, std::move(st));
    default:
      return SolveSubterm{std::get<SubtermG>(goal).subterm}(pc, std::move(st));
  }
}

}  // namespace diduro
