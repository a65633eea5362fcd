/*
 * Builds rule instances and puts them into a system as labelled nodes, with one result per
 * surviving case. The labelling functions all end in `labelWith`, which renames a rule with new
 * variables, takes over the parent's application count, settles the variants in the equation
 * store, writes the label and then walks the premises. `solveNodePremises` and `solveNodePremise`
 * call each other, since an In premise brings in a node whose own premise must be handled too. New
 * variables come from the supply in the state, so the order of these steps decides their indices.
 */
#include "Diduro/Solver/Reduction/Nodes.hpp"

#include <algorithm>
#include <boost/container/small_vector.hpp>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Solver/Reduction/Actions.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Tools/EquationStore.hpp"

namespace diduro {

RuleACInst freshRuleFor(const term::LNTerm& m) {
  return RuleACInst{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{
                        ProtoRuleACInstInfo{FreshRule{}, RuleAttributes{}, {}}}},
                    {},
                    {freshFact(m)},
                    {},
                    {m}};
}

RuleACInst sendRuleFor(const term::LNTerm& m, const FactAnnotations& as) {
  return RuleACInst{RuleACInstInfo{IntrInfo<IntrRuleACInfo>{ISendRule{}}},
                    {kuFactAnn(as, m)},
                    {inFact(m)},
                    {kLogFact(m)},
                    {}};
}

namespace {

// Null for protocol rules and for intruder rules of another kind; otherwise a pointer into r,
// valid as long as r is.
DestrRule* destrOf(RuleACInst& r) {
  auto* i = std::get_if<1>(&r._rInfo);
  return i ? std::get_if<DestrRule>(&i->info) : nullptr;
}
const DestrRule* destrOf(const RuleACInst& r) {
  // The cast only saves a second body: nothing is written, and the result is const again.
  return destrOf(const_cast<RuleACInst&>(r));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

const GoalStatus kOpen{false, utils::Integer(0), false};

Cases<Unit> oneCase(RedState st) {
  Cases<Unit> out;
  out.emplace_back(Unit{}, std::move(st));
  return out;
}

// The result refers into r or to a static empty list, so r must outlive it. Only protocol rules
// carry loop breakers.
const std::vector<PremIdx>& loopBreakers(const RuleACInst& r) {
  static const std::vector<PremIdx> none;
  if (const auto* p = std::get_if<0>(&r._rInfo)) return p->info._praciLoopBreakers;
  return none;
}

// Declared ahead because the In branch below recurses into it.
Cases<Unit> solveNodePremises(const ProofContext& pc, const NodeId& i, const RuleACInst& r,
                              RedState st);

Cases<Unit> solveNodePremise(const ProofContext& pc, const NodeId& i,
                             const std::vector<PremIdx>& breakers, PremIdx v, const LNFact& f,
                             RedState st) {
  const TagKind kind = tagKind(f.factTag);
  const NodePrem target{i, v};
  // A Fr fact with any other number of terms is not handled here and ends as a premise goal.
  if (kind == TagKind::Fresh && f.factTerms.size() == 1) {
    const term::LNTerm& m = f.factTerms[0];
    const NodeId j = term::freshLVar(st.fresh, "vf", term::LSortNode);
    st.sys._sNodes.insert_or_assign(j, freshRuleFor(m));
    const auto x = term::getVar(m);
    Cases<Unit> out;
    // A variable of sort fresh already has the form the Fr rule needs; any other term must first
    // be made equal to a new fresh variable.
    if (x && x->sort == term::LSortFresh) {
      out = oneCase(std::move(st));
    } else {
      const NodeId n = term::freshLVar(st.fresh, "n", term::LSortFresh);
      // Each unifier gives a case of its own, and a term that cannot equal a fresh name gives
      // none, which refutes the case.
      for (auto& c : solveTermEqs(SplitNow, {{m, term::varTerm(n)}})(pc, std::move(st)))
        out.emplace_back(Unit{}, std::move(c.second));
    }
    // Inserted directly rather than through `InsertEdges`: the conclusion was built from m itself,
    // so there are no facts left to equate.
    for (auto& c : out) c.second.sys._sEdges.insert(Edge{NodeConc{j, ConcIdx{0}}, target});
    return out;
  }
  if (kind == TagKind::In && f.factTerms.size() == 1) {
    const NodeId j = term::freshLVar(st.fresh, "vf", term::LSortNode);
    // Kept as a local copy because the recursion reads its premises while st is moved from step to
    // step.
    const RuleACInst send = sendRuleFor(f.factTerms[0], f.factAnnotations);
    st.sys._sNodes.insert_or_assign(j, send);
    st.sys._sEdges.insert(Edge{NodeConc{j, ConcIdx{0}}, target});
    // Goes one level deep: In(m) at i gives a send node with an edge to i, and that node's KU(m)
    // premise becomes an action at a further node ordered before it.
    return solveNodePremises(pc, j, send, std::move(st));
  }
  if (kind == TagKind::KU) {
    // j gets an ordering and an action but no label: which rule provides the KU fact stays open.
    const NodeId j = term::freshLVar(st.fresh, "vk", term::LSortNode);
    st.sys = insertLessIn(std::move(st.sys), LessAtom{j, i, Reason::Adversary});
    insertActionOn(pc._pcVerbose, st, j, f);
    return oneCase(std::move(st));
  }
  // The flag marks premises listed as loop breakers of the rule; it is stored with the goal.
  const bool breaker = std::find(breakers.begin(), breakers.end(), v) != breakers.end();
  st.sys = insertGoalEntryIn(std::move(st.sys), PremiseG{target, f},
                             GoalStatus{false, utils::Integer(0), breaker});
  return oneCase(std::move(st));
}

// Premise by premise in index order, each on every case the earlier ones left.
Cases<Unit> solveNodePremises(const ProofContext& pc, const NodeId& i, const RuleACInst& r,
                              RedState st) {
  // r must not live inside st, which is moved at every step; both callers pass a local instance.
  const std::vector<PremIdx>& breakers = loopBreakers(r);
  Cases<Unit> cur = oneCase(std::move(st));
  for (std::size_t k = 0; k < r._rPrems.size(); ++k) {
    const PremIdx v{static_cast<std::int64_t>(k)};
    // With a single case the state is moved straight through, without building another vector.
    if (cur.size() == 1) {
      cur = solveNodePremise(pc, i, breakers, v, r._rPrems[k], std::move(cur.front().second));
      continue;
    }
    Cases<Unit> next;
    for (auto& c : cur)
      reduction_detail::appendCases(
          next, solveNodePremise(pc, i, breakers, v, r._rPrems[k], std::move(c.second)));
    cur = std::move(next);
  }
  return cur;
}

// `someRuleACInst`: the rule renamed straight into an instance, so that its facts are built once
// instead of renamed and then copied into the instance. New variables are drawn in the order the
// renaming walks the rule (variants, premises, conclusions, actions, new variables), which fixes
// the indices printed proofs show.
RuleInstPair freshInstance(const RuleAC& r, utils::FreshState& supply) {
  // A rule has few distinct variables: a flat list is looked up faster than a map.
  boost::container::small_vector<std::pair<term::LVar, term::LVar>, 16> bound;
  // One table serves the whole rule, so a variable shared by, say, a premise and a conclusion gets
  // the same new variable in both.
  auto rename = [&](const term::LVar& v) -> term::LVar {
    for (const auto& [from, to] : bound)
      if (from == v) return to;
    term::LVar w = term::freshLVar(supply, v.name, v.sort);
    bound.emplace_back(v, w);
    return w;
  };
  using Facts = std::vector<LNFact>;
  // Stays empty for an intruder rule, and `labelWith` then leaves the equation store alone.
  RuleVariants variants;
  auto info = [&]() -> RuleACInstInfo {
    if (const auto* p = std::get_if<0>(&r._rInfo)) {
      const ProtoRuleACInfo& i = p->info;
      // Renamed through the same table as the facts, so the variants' bindings still refer to the
      // instance's variables.
      variants =
          term::HasFrees<utils::Disj<term::LNSubstVFresh>>::mapFrees(rename, i._pracVariants);
      return ProtoInfo<ProtoRuleACInstInfo>{{i._pracName, i._pracAttributes, i._pracLoopBreakers}};
    }
    return IntrInfo<IntrRuleACInfo>{std::get<1>(r._rInfo).info};
  }();
  Facts prems = term::HasFrees<Facts>::mapFrees(rename, r._rPrems);
  Facts concs = term::HasFrees<Facts>::mapFrees(rename, r._rConcs);
  Facts acts = term::HasFrees<Facts>::mapFrees(rename, r._rActs);
  std::vector<term::LNTerm> newVars =
      term::HasFrees<std::vector<term::LNTerm>>::mapFrees(rename, r._rNewVars);
  return {RuleACInst{std::move(info), std::move(prems), std::move(concs), std::move(acts),
                     std::move(newVars)},
          std::move(variants)};
}

// Whether the variants are the one empty substitution and the store has no disjunction: the
// variants' disjunction would be folded away at once, leaving the store as it was but for its
// next split number.
bool foldsAway(const utils::Disj<term::LNSubstVFresh>& variants, const EqStore& s) {
  // The size is tested before the front is read. An older disjunction rules the shortcut out,
  // since simplification could still have work to do on it.
  return variants.size() == 1 && variants.getDisj.front().svMap.empty() && s._eqsConj.empty();
}

Cases<RuleACInst> labelWith(const ProofContext& pc, const NodeId& i, const RuleAC& rule,
                            const std::optional<RuleACInst>& parent, RedState st) {
  auto [fresh, variants] = freshInstance(rule, st.fresh);
  RuleACInst inst = inheritRemainingApplications(parent, std::move(fresh));
  if (variants && foldsAway(*variants, *st.sys._sEqStore)) {
    // What adding the variants and simplifying would give, without the round trip.
    EqStore store = *st.sys._sEqStore;
    // The number is used up and the split goal added just as on the long way, so later split
    // numbers come out the same on both.
    const SplitId k = store._eqsNextSplitId;
    store._eqsNextSplitId = succ(k);
    st.sys = insertGoalEntryIn(std::move(st.sys), SplitG{k}, kOpen);
    st.sys._sEqStore = utils::Shared<EqStore>(std::move(store));
  } else if (variants) {
    const term::MaudeHandle& h = pcMaudeHandle.get(pc);
    auto [store, k] = addRuleVariants(variants->getDisj, *st.sys._sEqStore);
    st.sys = insertGoalEntryIn(std::move(st.sys), SplitG{k}, kOpen);
    // Unlike equation solving, no unifier is ruled out for making a node's term non-normal.
    const EqContradictionTest never = [](const term::LNSubst&, const term::LNSubstVFresh&) {
      return false;
    };
    EqStore simplified = simp(h, never, store, st.fresh);
    // The variants contradict what the store already holds: this rule yields no case, and the goal
    // added above goes with the discarded state.
    if (eqsIsFalse(simplified)) return {};
    st.sys = sEqStore.set(std::move(st.sys), std::move(simplified));
  }
  // The label must be in place before the premises are solved, as st is given away there. The node
  // map gets a copy because inst is still read and returned.
  st.sys._sNodes.insert_or_assign(i, inst);
  Cases<Unit> cs = solveNodePremises(pc, i, inst, std::move(st));
  Cases<RuleACInst> out;
  out.reserve(cs.size());
  // All cases return the same instance: equations solved for the premises are in each case's store
  // and are not applied to it. The last case takes it by move.
  for (std::size_t k = 0; k < cs.size(); ++k)
    out.emplace_back(k + 1 == cs.size() ? std::move(inst) : inst, std::move(cs[k].second));
  return out;
}

}  // namespace

RuleACInst inheritRemainingApplications(const std::optional<RuleACInst>& parent, RuleACInst r) {
  if (!parent) return r;
  if (getRuleName(r) != getRuleName(*parent)) return r;
  const DestrRule* p = destrOf(*parent);
  // A count of 1 or less is not passed down, and r keeps its own. A parent with 3 left gives 2,
  // one with 2 gives 1, one with 1 changes nothing.
  if (!p || p->remaining <= 1) return r;
  DestrRule* d = destrOf(r);
  if (!d) return r;
  d->remaining = p->remaining - 1;
  return r;
}

// The pointers refer into `rules`, which must outlive them and must not be resized meanwhile.
RuleRefs ruleRefs(const std::vector<RuleAC>& rules) {
  RuleRefs out;
  out.reserve(rules.size());
  for (const auto& r : rules) out.push_back(&r);
  return out;
}

Cases<RuleACInst> labelNodeIdRefs(const ProofContext& pc, const NodeId& i, const RuleRefs& rules,
                                  const std::optional<RuleACInst>& parent, RedState st) {
  Cases<RuleACInst> out;
  // Mostly one case per rule: growing the vector would move every case again.
  out.reserve(rules.size());
  for (std::size_t k = 0; k < rules.size(); ++k) {
    // Each rule starts from the same state: all but the last get a copy, so three rules cost two
    // copies.
    RedState c = k + 1 == rules.size() ? std::move(st) : st;
    reduction_detail::appendCases(out, labelWith(pc, i, *rules[k], parent, std::move(c)));
  }
  return out;
}

Cases<std::pair<NodeId, RuleACInst>> insertFreshNodeRefs(const ProofContext& pc,
                                                         const RuleRefs& rules,
                                                         const std::optional<RuleACInst>& parent,
                                                         RedState st) {
  // Drawn before the split, so the node has the same id in every case.
  const NodeId i = term::freshLVar(st.fresh, "vr", term::LSortNode);
  Cases<RuleACInst> labelled = labelNodeIdRefs(pc, i, rules, parent, std::move(st));
  Cases<std::pair<NodeId, RuleACInst>> out;
  out.reserve(labelled.size());
  for (auto& [r, c] : labelled)
    out.emplace_back(std::pair<NodeId, RuleACInst>{i, std::move(r)}, std::move(c));
  return out;
}

Cases<FreshConc> insertFreshNodeConcRefs(const ProofContext& pc, const RuleRefs& rules,
                                         RedState st) {
  Cases<FreshConc> out;
  for (auto& [ir, c] : insertFreshNodeRefs(pc, rules, std::nullopt, std::move(st))) {
    const auto concs = enumConcs(ir.second);
    // A rule without conclusions drops out here, since nothing could be linked to it. An instance
    // with two conclusions doubles its case; the state is copied for the first and moved for the
    // second.
    for (std::size_t k = 0; k < concs.size(); ++k) {
      RedState s = k + 1 == concs.size() ? std::move(c) : c;
      out.emplace_back(FreshConc{ir.second, NodeConc{ir.first, concs[k].first}, concs[k].second},
                       std::move(s));
    }
  }
  return out;
}

Cases<RuleACInst> LabelNodeId::operator()(const ProofContext& pc, RedState st) const {
  // The temporary list points into this object's own `rules` and lives until the call returns; the
  // two operators below work the same way.
  return labelNodeIdRefs(pc, node, ruleRefs(rules), parent, std::move(st));
}

Cases<std::pair<NodeId, RuleACInst>> InsertFreshNode::operator()(const ProofContext& pc,
                                                                 RedState st) const {
  return insertFreshNodeRefs(pc, ruleRefs(rules), parent, std::move(st));
}

Cases<FreshConc> InsertFreshNodeConc::operator()(const ProofContext& pc, RedState st) const {
  return insertFreshNodeConcRefs(pc, ruleRefs(rules), std::move(st));
}

}  // namespace diduro
