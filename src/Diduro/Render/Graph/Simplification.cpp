/*
 * Thins out a constraint system by removing orderings that other relations imply and nodes that
 * merely link their neighbours. There are two separate routes: simplifySystem picks a transitive
 * reduction of the ordering atoms, while compressSystem first drops atoms implied by edges and
 * chains and then tries to contract nodes one at a time. The public functions return a changed
 * copy; inside compressSystem the contraction helpers edit one working copy in place, so the
 * outcome for a node can depend on earlier contractions. Both helpers finish their checks before
 * the first erase, so a node goes whole or the system stays untouched.
 */
#include "Diduro/Render/Graph/Simplification.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "utils/Graph.hpp"

namespace diduro::graph {

// ---- transitive reduction ------------------------------------------------------------------

System transitiveReduction(const System& s, bool all) {
  // For atoms a<b, b<c and a<c the reduction holds (a,b) and (b,c), so a<c goes unless its reason
  // spares it.
  const std::vector<NodePair> rel = rawLessRel(s);
  // A cyclic relation has no unique reduction, so this case leaves before transRed is asked.
  if (utils::cyclic(rel)) return s;
  const std::vector<NodePair> reduced = utils::transRed(rel);
  std::vector<LessAtom> kept;
  for (const LessAtom& a : s._sLessAtoms) {
    const bool spared =
        !all && (a._laReason == Reason::Formula || a._laReason == Reason::Adversary);
    // The search relies on transRed returning its pairs in ascending order; with unsorted pairs it
    // could miss atoms that belong in the result.
    if (spared ||
        std::binary_search(reduced.begin(), reduced.end(), NodePair{a._laSmaller, a._laLarger}))
      kept.push_back(a);
  }
  System out = s;
  // The kept atoms follow the iteration order of the source set, which supplies the ascending
  // order needed here.
  out._sLessAtoms = LessAtomSet::fromAscendingList(std::move(kept));
  return out;
}

System simplifySystem(std::int64_t level, const System& s) {
  if (level == 2) return transitiveReduction(s, false);
  if (level == 3) return transitiveReduction(s, true);
  return s;
}

// ---- compression ---------------------------------------------------------------------------

namespace {

// Reachability along the edges and unsolved chains, indexed once and asked per start node; a
// node counts as reachable from itself.
class EdgeReach {
 public:
  explicit EdgeReach(const std::vector<NodePair>& rel) {
    for (const auto& [a, b] : rel) {
      // Numbers the nodes densely from 0. A node met again is not inserted and the size does not
      // grow: pairs (a,b), (b,c) give a=0, b=1, c=2.
      index_.emplace(a, index_.size());
      index_.emplace(b, index_.size());
    }
    succ_.resize(index_.size());
    for (const auto& [a, b] : rel) succ_[index_.at(a)].push_back(index_.at(b));
  }

  bool reaches(const NodeId& from, const NodeId& to) {
    if (from == to) return true;
    auto f = index_.find(from);
    auto t = index_.find(to);
    if (f == index_.end() || t == index_.end()) return false;
    auto [it, fresh] = memo_.try_emplace(f->second);
    // The first question about a start node walks the graph and stores one flag per node; later
    // ones with that start are a lookup. This holds because succ_ does not change after
    // construction.
    if (fresh) {
      std::vector<bool>& seen = it->second;
      seen.assign(succ_.size(), false);
      std::vector<std::size_t> work{f->second};
      seen[f->second] = true;
      while (!work.empty()) {
        const std::size_t u = work.back();
        work.pop_back();
        for (std::size_t v : succ_[u])
          if (!seen[v]) {
            // Marking a node as it is pushed keeps it from being pushed twice, so the walk also
            // ends on cycles.
            seen[v] = true;
            work.push_back(v);
          }
      }
    }
    return it->second[t->second];
  }

 private:
  std::map<NodeId, std::size_t> index_;
  std::vector<std::vector<std::size_t>> succ_;
  std::map<std::size_t, std::vector<bool>> memo_;
};

System dropImpliedLessAtoms(const System& s) {
  // The relation is built from edges and goals without the ordering atoms, so two atoms cannot
  // imply each other away.
  EdgeReach reach(rawEdgeRel(s._sEdges, s._sGoals));
  std::vector<LessAtom> kept;
  for (const LessAtom& a : s._sLessAtoms)
    if (!reach.reaches(a._laSmaller, a._laLarger)) kept.push_back(a);
  System out = s;
  out._sLessAtoms = LessAtomSet::fromAscendingList(std::move(kept));
  return out;
}

bool contractible(const RuleACInst& r) {
  // Intruder rules other than send, receive and coerce fall through to the shape test at the end,
  // as do protocol rules that are not fresh.
  if (const auto* i = std::get_if<1>(&r._rInfo)) {
    const IntrRuleACInfo& info = i->info;
    if (info == IntrRuleACInfo{ISendRule{}} || info == IntrRuleACInfo{IRecvRule{}} ||
        info == IntrRuleACInfo{CoerceRule{}})
      return true;
  } else if (std::holds_alternative<FreshRule>(std::get<0>(r._rInfo).info._praciName)) {
    return true;
  }
  return r._rActs.empty() && r._rPrems.size() <= 1 && r._rConcs.size() <= 1;
}

// An inverse, a pair, or a public or natural-number term.
bool isSimpleKUTerm(const term::LNTerm& t) {
  // The numbers are positions among the alternatives of the view and must follow any reordering of
  // them.
  const std::size_t view = term::viewTerm2(t).index();
  if (view == 1 || view == 12) return true;
  const term::LSort s = term::sortOfLNTerm(t);
  return s == term::LSortPub || s == term::LSortNat;
}

bool occursFree(const NodeId& v, const LNFact& f) {
  bool found = false;
  term::foldFrees([&](const term::LVar& x) { found = found || x == v; }, f);
  return found;
}

bool inAnyLessAtom(const NodeId& v, const System& s) {
  return std::any_of(s._sLessAtoms.begin(), s._sLessAtoms.end(),
                     [&](const LessAtom& a) { return a._laSmaller == v || a._laLarger == v; });
}

// Whether v is the node of, or occurs free in the fact of, an unsolved action goal; with
// `skipKU`, goals on KU facts are passed over.
bool inUnsolvedAction(const NodeId& v, const System& s, bool skipKU) {
  for (const auto& [g, st] : s._sGoals) {
    const auto* a = std::get_if<ActionG>(&g);
    if (!a || st._gsSolved) continue;
    if (skipKU && isKUFact(a->action)) continue;
    if (a->node == v || occursFree(v, a->action)) return true;
  }
  return false;
}

void contractRuleNode(const NodeId& v, const RuleACInst& r, System& s) {
  if (!contractible(r)) return;
  std::vector<diduro::Edge> in;
  std::vector<diduro::Edge> out;
  for (const diduro::Edge& e : s._sEdges) {
    if (e.eTgt.first == v) in.push_back(e);
    if (e.eSrc.first == v) out.push_back(e);
  }
  // Two edges leaving a single conclusion give sizes 2 and 1, so such a node stays.
  if (in.size() != r._rPrems.size() || out.size() != r._rConcs.size()) return;
  std::vector<diduro::Edge> bridging;
  // Edges x->v and v->y become x->y. A rule without premises yields no bridge, and its outgoing
  // edges vanish with it.
  for (const diduro::Edge& i : in)
    for (const diduro::Edge& o : out) bridging.push_back(diduro::Edge{i.eSrc, o.eTgt});
  // Two nodes feeding each other would leave an edge from a node to itself, so the contraction is
  // given up.
  for (const diduro::Edge& b : bridging)
    if (b.eSrc.first == b.eTgt.first) return;
  if (s._sLastAtom == v) return;
  if (inAnyLessAtom(v, s)) return;
  if (inUnsolvedAction(v, s, false)) return;

  // r lives in the node map: read nothing of it from here on.
  s._sNodes.erase(v);
  for (const diduro::Edge& e : out) s._sEdges.erase(e);
  for (const diduro::Edge& e : in) s._sEdges.erase(e);
  for (const diduro::Edge& b : bridging) s._sEdges.insert(b);
}

void contractActionNode(const NodeId& v, System& s) {
  std::vector<LNFact> kuFacts;
  for (auto& [i, fact, t] : kuActionAtoms(s)) {
    if (i != v) continue;
    // One KU fact on a term that is not simple keeps the node, even when its other KU facts are
    // simple.
    if (!isSimpleKUTerm(t)) return;
    kuFacts.push_back(std::move(fact));
  }
  if (kuFacts.empty()) return;
  std::vector<LessAtom> lessIn;
  std::vector<LessAtom> lessOut;
  for (const LessAtom& a : s._sLessAtoms) {
    if (a._laLarger == v) lessIn.push_back(a);
    if (a._laSmaller == v) lessOut.push_back(a);
  }
  std::vector<LessAtom> bridging;
  // From i<v and v<j comes i<j with the reason of v<j. If v has atoms on one side only, they go
  // without replacement.
  for (const LessAtom& a : lessIn)
    for (const LessAtom& b : lessOut)
      bridging.push_back(LessAtom{a._laSmaller, b._laLarger, b._laReason});
  for (const LessAtom& b : bridging)
    if (b._laSmaller == b._laLarger) return;
  // KU goals are passed over because those at v are the ones erased below; counting them would
  // block the contraction.
  if (inUnsolvedAction(v, s, true)) return;
  if (s._sLastAtom == v) return;
  if (std::any_of(s._sEdges.begin(), s._sEdges.end(),
                  [&](const diduro::Edge& e) { return e.eSrc.first == v || e.eTgt.first == v; }))
    return;

  for (const LessAtom& a : lessOut) s._sLessAtoms.erase(a);
  for (const LessAtom& a : lessIn) s._sLessAtoms.erase(a);
  // A pair already present keeps its atom, and with it its reason.
  for (const LessAtom& b : bridging)
    if (!s._sLessAtoms.contains(b)) s._sLessAtoms.insert(b);
  for (const LNFact& f : kuFacts) s._sGoals.erase(Goal{ActionG{v, f}});
}

}  // namespace

System compressSystem(const System& given) {
  // This comes first because contractRuleNode refuses a node that an ordering atom names; with
  // implied atoms gone, more nodes can be contracted.
  System s = dropImpliedLessAtoms(given);

  // Neither the formulas nor the chain goals change below, so both are read once.
  std::set<NodeId> fixed = term::frees(*s._sFormulas);
  // Chain ends must survive, since the chain goals go on naming them.
  for (const auto& [c, p] : unsolvedChains(s._sGoals)) {
    fixed.insert(c.first);
    fixed.insert(p.first);
  }

  // Candidates are collected up front because the loop erases from the containers they come from.
  std::set<term::LVar> candidates;
  term::foldFrees([&](const term::LVar& x) { candidates.insert(x); }, s._sLessAtoms);
  term::foldFrees([&](const term::LVar& x) { candidates.insert(x); }, s._sNodes);

  for (const NodeId& v : candidates) {
    if (v.sort != term::LSortNode || fixed.contains(v)) continue;
    if (const RuleACInst* r = s._sNodes.lookup(v)) {
      contractRuleNode(v, *r, s);
    } else {
      contractActionNode(v, s);
    }
  }
  return s;
}

}  // namespace diduro::graph
