#include "Diduro/Constraint/Solver/SimplifyRules.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <variant>

#include "Diduro/Constraint/ImpliedFormulas.hpp"
#include "Diduro/Constraint/Solver/Bookkeeping.hpp"
#include "Diduro/Constraint/Solver/Formulas.hpp"
#include "Diduro/Model/FactType.hpp"
#include "Diduro/Model/FactView.hpp"
#include "term/Hash.hpp"
#include "term/Lit.hpp"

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
// a whole rule instance each, and most systems hold no two keys alike.
bool distinctFreshInstances(const System& s) {
  std::vector<std::uint64_t> hs;
  for (const auto& [i, r] : s._sNodes)
    if (isFreshRuleInst(r)) hs.push_back(simplify_detail::uniqueKeyHash(r));
  return !repeatsHash(hs);
}
bool distinctKdConclusions(const System& s) {
  std::vector<std::uint64_t> hs;
  for (const auto& [i, r] : s._sNodes)
    for (const LNFact& c : r._rConcs)
      if (auto k = kFactView(c); k && k->first == DnK)
        hs.push_back(simplify_detail::uniqueKeyHash(k->second));
  return !repeatsHash(hs);
}

// The merge step, unless `distinct` shows the system holds no two items with one key.
template <class Merge>
struct UnlessDistinct {
  Merge merge;
  bool (*distinct)(const System&);
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const {
    if (distinct(st.sys)) {
      Cases<ChangeIndicator> out;
      out.emplace_back(Unchanged, std::move(st));
      return out;
    }
    return merge(pc, std::move(st));
  }
};
template <class Merge>
UnlessDistinct<Merge> unlessDistinct(Merge merge, bool (*distinct)(const System&)) {
  return {std::move(merge), distinct};
}

Reduction<ChangeIndicator> uniqueFreshInstances(std::string_view label) {
  return unlessDistinct(mergeUniqueItems(NoPayloadSolver{}, &freshInstanceItems, label),
                        &distinctFreshInstances);
}
Reduction<ChangeIndicator> uniqueKdFacts(std::string_view label) {
  return unlessDistinct(mergeUniqueItems(RulePayloadSolver{}, &kdConclusionItems, label),
                        &distinctKdConclusions);
}
// Over every K-up action, a diff system's equality tests included: the items are a part of them.
bool distinctKuMessages(const System& s) {
  std::vector<std::uint64_t> hs;
  forEachAction(s, [&](const NodeId&, const LNFact& f) {
    if (tagKind(f.factTag) == TagKind::KU)
      hs.push_back(simplify_detail::uniqueKeyHash(kFactView(f)->second));
  });
  return !repeatsHash(hs);
}

Reduction<ChangeIndicator> uniqueKuFacts(std::string_view label) {
  return unlessDistinct(mergeUniqueItems(FactPayloadSolver{}, &kuActionItems, label),
                        &distinctKuMessages);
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

// Whether no two edges share a premise and no two edges leave one linear conclusion: then
// neither grouping equates or refutes anything. The edges come ordered by their source, so edges
// that leave one conclusion are adjacent, and only such a pair asks whether the conclusion is
// linear. The premises are told by hashes, without copying or sorting the edges; equal hashes
// only send the step down the full road.
bool distinctEdgeEnds(const System& s) {
  std::vector<std::uint64_t> targets;
  targets.reserve(s._sEdges.size());
  const Edge* prev = nullptr;
  for (const Edge& e : s._sEdges) {
    targets.push_back(term::hashMix(term::varLitHash(e.eTgt.first),
                                    static_cast<std::uint64_t>(e.eTgt.second.getPremIdx)));
    if (prev && prev->eSrc == e.eSrc && linearSource(s, e)) return false;
    prev = &e;
  }
  return !repeatsHash(targets);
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

Cases<ChangeIndicator> ExploitEdgeProps::operator()(const ProofContext& pc, RedState st) const {
  if (distinctEdgeEnds(st.sys)) {
    Cases<ChangeIndicator> out;
    out.emplace_back(Unchanged, std::move(st));
    return out;
  }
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

Cases<ChangeIndicator> SaturateForallClauses::operator()(const ProofContext& pc,
                                                         RedState st) const {
  std::vector<Reduction<Unit>> changes;
  for (auto& inst : newForallInstances(&pcMaudeHandle.get(pc), st.sys))
    changes.emplace_back(insertFormula(std::move(inst)));
  return applyChangeList(std::move(changes))(pc, std::move(st));
}

// ---- deduced messages ----------------------------------------------------------------------

Cases<Unit> OrderDeducedMessages::operator()(const ProofContext&, RedState st) const {
  // Per message, the last node (in `allKDConcs` and `allKUActions` order) that deduces it and the
  // last that uses it, read in place. Every atom inserted has one reason and replaces the atom of
  // its pair, so the order of insertion does not matter, and an atom already there as it would
  // be inserted is left alone.
  std::unordered_map<term::LNTerm, const NodeId*> deducers, users;
  for (const auto& [i, r] : st.sys._sNodes)
    for (const auto& c : r._rConcs)
      if (tagKind(c.factTag) == TagKind::KD) deducers[kFactView(c)->second] = &i;
  forEachAction(st.sys, [&](const NodeId& i, const LNFact& f) {
    if (tagKind(f.factTag) == TagKind::KU) users[kFactView(f)->second] = &i;
  });
  std::vector<LessAtom> atoms;
  for (const auto& [m, user] : users)
    if (auto it = deducers.find(m); it != deducers.end()) {
      LessAtom a{*it->second, *user, Reason::NormalForm};
      const LessAtom* old = st.sys._sLessAtoms.find(a);
      if (!old || old->_laReason != a._laReason) atoms.push_back(std::move(a));
    }
  for (const LessAtom& a : atoms) st.sys = insertLessIn(std::move(st.sys), a);
  Cases<Unit> out;
  out.emplace_back(Unit{}, std::move(st));
  return out;
}

}  // namespace diduro
