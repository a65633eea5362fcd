// Exponentiation and pairing deductions that the solver never needs: their result has a normal
// form the solver would reach by another, kept, derivation.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"

namespace diduro {

// ---- the prepared view ---------------------------------------------------------------------

const std::vector<NodePair>& ContradictionView::lessRel() {
  // The optional marks whether the relation was asked for, so an empty relation is kept too and
  // not computed again. Nothing resets it: the system must not change while a view of it is in
  // use.
  if (!rel_) rel_ = rawLessRel(sys_);
  return *rel_;
}

// Holds just the nodes that occur in some ordering pair. A node without one is missing from the
// index, so callers look it up with find and handle the miss.
const ContradictionView::Graph& ContradictionView::graph() {
  if (graph_) return *graph_;
  Graph g;
  const auto& rel = lessRel();
  // The positions written here are placeholders: they are known once the map holds every node.
  // Walking the map in key order then numbers the nodes ascending. The pairs (c,a) and (a,b) give
  // a=0, b=1, c=2, and the successor lists 2->{0}, 0->{1}.
  for (const auto& [from, to] : rel) {
    g.index.emplace(from, 0);
    g.index.emplace(to, 0);
  }
  g.nodes.reserve(g.index.size());
  for (auto& [v, ix] : g.index) {
    ix = g.nodes.size();
    g.nodes.push_back(v);
  }
  g.succ.resize(g.nodes.size());
  for (const auto& [from, to] : rel) g.succ[g.index.at(from)].push_back(g.index.at(to));
  graph_ = std::move(g);
  return *graph_;
}

// Depth-first with an explicit stack; a node is marked before it is pushed, so a cyclic relation
// ends as well. The result is true just when stopAt is met along at least one edge, and the marks
// are then incomplete.
bool ContradictionView::search(std::size_t from, std::optional<std::size_t> stopAt,
                               std::vector<char>& seen) {
  const Graph& g = graph();
  seen.assign(g.nodes.size(), 0);
  seen[from] = 1;
  std::vector<std::size_t> work{from};
  while (!work.empty()) {
    const std::size_t u = work.back();
    work.pop_back();
    for (std::size_t w : g.succ[u]) {
      if (stopAt && w == *stopAt) return true;
      if (!seen[w]) {
        seen[w] = 1;
        work.push_back(w);
      }
    }
  }
  return false;
}

std::vector<NodeId> ContradictionView::reachableFrom(const NodeId& i) {
  const Graph& g = graph();
  auto it = g.index.find(i);
  // A node in no ordering pair still reaches itself.
  if (it == g.index.end()) return {i};
  std::vector<char> seen;
  search(it->second, std::nullopt, seen);
  std::vector<NodeId> out;
  // Positions follow node order, so the result is ascending without a sort.
  for (std::size_t n = 0; n < seen.size(); ++n)
    if (seen[n]) out.push_back(g.nodes[n]);
  return out;
}

bool ContradictionView::alwaysBefore(const NodeId& i, const NodeId& j) {
  // Answered before the graph is built, and so also for a node that no ordering pair mentions.
  if (i == j) return true;
  const Graph& g = graph();
  auto from = g.index.find(i), to = g.index.find(j);
  if (from == g.index.end() || to == g.index.end()) return false;
  std::vector<char> seen;
  return search(from->second, to->second, seen);
}

const std::vector<std::tuple<NodeId, LNFact, term::LNTerm>>& ContradictionView::kuActions() {
  if (!ku_) ku_ = allKUActions(sys_);
  return *ku_;
}

std::optional<NodeId> ContradictionView::premSource(const NodePrem& p) {
  if (!sources_) {
    // Filled even when the system has no edges, so the map is built once.
    sources_.emplace();
    // Edges ascend, so the first edge into a premise is the one that stays.
    for (const Edge& e : sys_._sEdges) sources_->emplace(e.eTgt, e.eSrc.first);
  }
  auto it = sources_->find(p);
  if (it == sources_->end()) return std::nullopt;
  return it->second;
}

// An action counts when its whole term equals msgVar; the variable inside a larger known term is
// not enough. The cheap comparisons run first, so the graph is searched for matching actions only.
bool ContradictionView::knownBefore(const NodeId& i, const term::LNTerm& msgVar) {
  // Only nodes strictly before i count: the test of the node itself comes first, since a node is
  // always before itself.
  for (const auto& [j, _, t] : kuActions())
    if (t == msgVar && j != i && alwaysBefore(j, i)) return true;
  return false;
}

namespace {

using term::LNTerm;

// xs with one occurrence removed for each element of ys; whether nothing is left.
bool fiListMinusIsEmpty(std::vector<LNTerm> xs, const std::vector<LNTerm>& ys) {
  // Multiplicity counts, and elements of ys not found in xs are ignored: {a,a} minus {a,b} leaves
  // {a}, so false; {a} minus {a,b} is empty, so true. An empty xs gives true.
  for (const LNTerm& y : ys) {
    auto it = std::find(xs.begin(), xs.end(), y);
    if (it != xs.end()) xs.erase(it);
  }
  return xs.empty();
}

// Whoever knows c has each factor of the scalar s, and the point p holds nothing secret. Factors
// {a,b} are covered by {a,b,d}, but {a,a} are not covered by {a}.
bool fiCovered(const LNTerm& s, const LNTerm& p, const LNTerm& c) {
  return fiListMinusIsEmpty(term::niFactors(s), term::niFactors(c)) &&
         term::neverContainsFreshPriv(p);
}

// A simple term that the adversary builds himself once he knows its message variables: no fresh
// value and no private function symbol in it either. A fresh secret taken out of an
// exponentiation is no detour around a kept derivation; forbidding it would lose the attack.
bool fiSimpleBuildable(const LNTerm& t) {
  return term::isSimpleTerm(t) && !term::containsPrivate(t) &&
         !term::anySubterm(t, [](const LNTerm& s) {
           // Only literals carry a sort here: a variable its own, a constant that of its name.
           // Either one being fresh rules the term out.
           if (!s.isLit()) return false;
           const auto& l = s.getLit();
           return (l.isVar() ? l.getVar().sort : term::sortOfName(l.getCon())) == term::LSortFresh;
         });
}

// Every message variable of t is a term the adversary knows before node i.
bool fiMsgVarsKnownBefore(ContradictionView& v, const NodeId& i, const LNTerm& t) {
  // Variables of other sorts are passed over, so a term without message variables passes without
  // any look at the KU actions.
  for (const term::LVar& x : term::frees(t))
    if (x.sort == term::LSortMsg && !v.knownBefore(i, term::varTerm(x))) return false;
  return true;
}

std::optional<LNTerm> fiKView(DirTag dir, const LNFact& f) {
  auto kv = kFactView(f);
  if (!kv || kv->first != dir) return std::nullopt;
  return std::move(kv->second);
}

// The pointer leads into v, so callers keep the view in a named local for as long as they use the
// result.
const term::FExp<LNTerm>* fiAsExp(const term::TermView2<LNTerm>& v) {
  return std::get_if<term::FExp<LNTerm>>(&v);
}
const term::FPMult<LNTerm>* fiAsPMult(const term::TermView2<LNTerm>& v) {
  return std::get_if<term::FPMult<LNTerm>>(&v);
}

bool fiIsExp(const LNTerm& t) {
  return t.isApp() && std::holds_alternative<term::FExp<LNTerm>>(term::viewTerm2(t));
}

// The scalar and point of a KD premise or conclusion that is a scalar multiplication.
std::optional<std::pair<LNTerm, LNTerm>> fiKDPMult(const LNFact& f) {
  auto t = fiKView(DnK, f);
  if (!t || !t->isApp()) return std::nullopt;
  const auto v = term::viewTerm2(*t);
  const auto* m = fiAsPMult(v);
  if (!m) return std::nullopt;
  return std::pair{m->scalar, m->point};
}

// The fact tags of premises, conclusions and actions, compared lexicographically.
using FiRuleSignature = std::vector<std::vector<FactTag>>;
// Terms are left out: two instances whose facts have the same tags in the same order get equal
// signatures. Premises are compared first, then conclusions, then actions.
FiRuleSignature fiSignature(const RuleACInst& r) {
  FiRuleSignature out(3);
  for (const auto& f : r._rPrems) out[0].push_back(f.factTag);
  for (const auto& f : r._rConcs) out[1].push_back(f.factTag);
  for (const auto& f : r._rActs) out[2].push_back(f.factTag);
  return out;
}

bool fiIsStandProtoRule(const RuleACInst& r) {
  const auto* p = std::get_if<ProtoInfo<ProtoRuleACInstInfo>>(&r._rInfo);
  return p && std::holds_alternative<StandRule>(p->info._praciName);
}

// With premises g^x and inv(x)*y, the conclusion g^y has the one exponent factor y, which the
// second premise supplies, so with a public g the node is forbidden. With premises g^x and y, the
// conclusion g^(x*y) keeps x, which the adversary may not have, and the node stays.
bool fiExpNode(ContradictionView& v, const NodeId& i, const RuleACInst& r) {
  if (r._rPrems.size() != 2 || r._rConcs.size() != 1) return false;
  const auto p1 = fiKView(DnK, r._rPrems[0]);
  if (!p1 || !fiIsExp(*p1)) return false;
  const auto b = fiKView(UpK, r._rPrems[1]);
  if (!b) return false;
  const auto t = fiKView(DnK, r._rConcs[0]);
  if (!t) return false;
  if (t->isApp()) {
    const auto view = term::viewTerm2(*t);
    if (const auto* e = fiAsExp(view)) {
      return fiSimpleBuildable(e->base) && fiMsgVarsKnownBefore(v, i, e->base) &&
             fiListMinusIsEmpty(term::niFactors(e->exponent), term::niFactors(*b));
    }
  }
  // Reached when the conclusion is no exponentiation, as when inv(x) cancels the x of g^x and
  // leaves g. No exponent is left to compare, so the term itself decides.
  return fiSimpleBuildable(*t) && fiMsgVarsKnownBefore(v, i, *t);
}

// Recognised by the shape of its facts, not by the rule's name. From [x]P and inv(x)*y the
// conclusion [y]P has its scalar covered by the second premise.
bool fiTestA(const RuleACInst& r) {
  if (r._rPrems.size() != 2 || r._rConcs.size() != 1) return false;
  if (!fiKDPMult(r._rPrems[0])) return false;
  const auto b = fiKView(UpK, r._rPrems[1]);
  if (!b) return false;
  const auto c = fiKDPMult(r._rConcs[0]);
  return c && fiCovered(c->first, c->second, *b);
}

// Steps back over one edge, from the exponentiation to the pairing that feeds its first premise.
// One covered scalar is enough, since it could have been multiplied in by way of c. A first
// premise without an incoming edge gives false.
bool fiTestB(ContradictionView& v, const NodeId& i, const RuleACInst& r) {
  if (!isDRule(term::expSymString, r._rInfo) || r._rPrems.size() < 2) return false;
  const auto c = fiKView(UpK, r._rPrems[1]);
  if (!c) return false;
  const auto x = v.premSource(NodePrem{i, PremIdx{0}});
  if (!x) return false;
  const RuleACInst& rx = nodeRule(*x, v.sys());
  if (!isDRule(term::emapSymString, rx._rInfo) || rx._rPrems.size() != 2) return false;
  const auto m1 = fiKDPMult(rx._rPrems[0]);
  if (!m1) return false;
  const auto m2 = fiKDPMult(rx._rPrems[1]);
  if (!m2) return false;
  return fiCovered(m1->first, m1->second, *c) || fiCovered(m2->first, m2->second, *c);
}

bool fiTestC(ContradictionView& v, const NodeId& i, const RuleACInst& r) {
  if (!isDRule(term::emapSymString, r._rInfo)) return false;
  if (r._rPrems.size() != 2 || r._rConcs.size() != 1) return false;
  const auto m1 = fiKDPMult(r._rPrems[0]);
  if (!m1) return false;
  const auto m2 = fiKDPMult(r._rPrems[1]);
  if (!m2) return false;
  const auto y = fiKView(DnK, r._rConcs[0]);
  if (!y || !y->isApp()) return false;
  const auto yv = term::viewTerm2(*y);
  const auto* e = fiAsExp(yv);
  if (!e || !e->base.isApp() || !e->exponent.isApp()) return false;
  const auto bv = term::viewTerm2(e->base);
  const auto* em = std::get_if<term::FEMap<LNTerm>>(&bv);
  if (!em) return false;
  const auto ev = term::viewTerm2(e->exponent);
  const auto* prod = std::get_if<term::FMult<LNTerm>>(&ev);
  if (!prod) return false;
  const LNTerm &q1 = m1->second, &q2 = m2->second;
  // Both orders of the points are accepted, because the arguments of the pairing in the conclusion
  // may stand in either order.
  if (!((q1 == em->left && q2 == em->right) || (q1 == em->right && q2 == em->left))) return false;
  // Each scalar is removed as one whole element: scalars a and b empty the factors {a,b}, while
  // scalars a and b*c leave b and c of {a,b,c}.
  if (!fiListMinusIsEmpty(prod->factors, {m1->first, m2->first})) return false;
  const auto a = v.premSource(NodePrem{i, PremIdx{0}});
  // Goes two edges back on each side, through the first premise of each scalar multiplication, to
  // the rule that its point came from. Any premise still without a source ends the test with
  // false.
  if (!a) return false;
  const auto b = v.premSource(NodePrem{i, PremIdx{1}});
  if (!b) return false;
  const auto z = v.premSource(NodePrem{*a, PremIdx{0}});
  if (!z) return false;
  const auto w = v.premSource(NodePrem{*b, PremIdx{0}});
  if (!w) return false;
  const RuleACInst& rz = nodeRule(*z, v.sys());
  const RuleACInst& rw = nodeRule(*w, v.sys());
  if (!fiIsStandProtoRule(rz) || !fiIsStandProtoRule(rw)) return false;
  // Strict, so that at most one of the two orders is forbidden; with equal signatures both stay,
  // and no solution is lost.
  return fiSignature(rz) > fiSignature(rw);
}

}  // namespace

bool forbiddenExpInstance(ContradictionView& v) {
  for (const auto& [i, r] : v.sys()._sNodes)
    if (fiExpNode(v, i, r)) return true;
  return false;
}

// A node that the system does not have gives false here, not an error.
bool forbiddenExpNode(ContradictionView& v, const NodeId& i) {
  const RuleACInst* r = nodeRuleSafe(i, v.sys());
  return r && fiExpNode(v, i, *r);
}

// Three passes, not one: a hit of the first test at any node returns before the later tests look
// up source nodes, which can raise an error.
bool forbiddenBPInstance(ContradictionView& v) {
  const NodeMap& nodes = v.sys()._sNodes;
  for (const auto& [i, r] : nodes)
    if (fiTestA(r)) return true;
  for (const auto& [i, r] : nodes)
    if (fiTestB(v, i, r)) return true;
  for (const auto& [i, r] : nodes)
    if (fiTestC(v, i, r)) return true;
  return false;
}

// The view and all it prepared are dropped on return; a caller with several checks to run on one
// system shares a view instead.
bool forbiddenExpInstance(const System& sys) {
  ContradictionView v(sys);
  return forbiddenExpInstance(v);
}

bool forbiddenBPInstance(const System& sys) {
  ContradictionView v(sys);
  return forbiddenBPInstance(v);
}

}  // namespace diduro
