// The constraint system's record operations, read-only queries, precedence test, comparison up to
// new variables and substitution.
#include "Diduro/Constraint/System.hpp"

#include <algorithm>
#include <cctype>

#include "Diduro/Constraint/DebugLex.hpp"
#include "Diduro/Constraint/LessRelation.hpp"
#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

// ---- goal status and enumerations ----------------------------------------------------------

GoalStatus combineGoalStatus(const GoalStatus& a, const GoalStatus& b) {
  // Flags are joined with "or" and the number is the minimum, so the argument order does not
  // matter: (unsolved, 7, no breaker) with (solved, 3, no breaker) gives (solved, 3, no breaker).
  return GoalStatus{a._gsSolved || b._gsSolved, std::min(a._gsNr, b._gsNr),
                    a._gsLoopBreaker || b._gsLoopBreaker};
}

void showsPrec(std::string& out, int, SourceKind k) {
  // These words differ from the ones readsPrecSourceKind accepts, so this text cannot be fed back
  // to that reader.
  out += k == SourceKind::RawSource ? "raw" : "refined";
}

void showsPrec(std::string& out, int, Trivalent t) {
  switch (t.value()) {
    case Trivalent::TTrue:
      out += "TTrue";
      return;
    case Trivalent::TFalse:
      out += "TFalse";
      return;
    case Trivalent::TUnknown:
      out += "TUnknown";
      return;
  }
}

namespace {

using debug_lex::lexChar;
using debug_lex::skipSpace;

bool identChar(char c) {
  // The cast matters for bytes above 127: where char is signed they are negative, and std::isalnum
  // is undefined for negative values other than EOF.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '\'';
}

// The rest after the lexeme `word` (an identifier, read whole) at the front of s.
std::optional<std::string_view> lexIdent(std::string_view s, std::string_view word) {
  s = skipSpace(s);
  // An identifier has to start with a letter; digits, underscores and quotes are accepted from the
  // second character on.
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
  std::size_t n = 1;
  while (n < s.size() && identChar(s[n])) ++n;
  // The comparison comes after the whole identifier is read, so a longer word is not taken for its
  // prefix: for "typed1" the loop ends at n = 6 and "typed" does not match.
  if (s.substr(0, n) != word) return std::nullopt;
  return s.substr(n);
}

// The readings of `word` wrapped in parentheses: mandatory ones only when `paren`, else the bare
// word first, then the parenthesised ones.
void readParen(bool paren, std::string_view word, std::string_view s,
               std::vector<std::string_view>& rests) {
  // With `paren` set the bare form is skipped, but the parenthesised form below is tried in both
  // cases.
  if (!paren)
    if (auto r = lexIdent(s, word)) rests.push_back(*r);
  if (auto open = lexChar(s, '(')) {
    std::vector<std::string_view> inner;
    // The pair just opened meets the requirement, so the inner call passes false. Each level
    // consumes one "(", which bounds the recursion by the input. For "(typed) x" the inner reading
    // leaves ") x", and the closing parenthesis leaves " x" as the rest.
    readParen(false, word, *open, inner);
    for (auto r : inner)
      if (auto close = lexChar(r, ')')) rests.push_back(*close);
  }
}

}  // namespace

std::vector<std::pair<SourceKind, std::string_view>> readsPrecSourceKind(int prec,
                                                                         std::string_view input) {
  std::vector<std::pair<SourceKind, std::string_view>> out;
  for (auto [word, kind] : {std::pair{std::string_view("untyped"), SourceKind::RawSource},
                            std::pair{std::string_view("typed"), SourceKind::RefinedSource}}) {
    std::vector<std::string_view> rests;
    // The limit is strict: at precedence 10 a bare "typed" is still read, at 11 it has to be
    // "(typed)".
    readParen(prec > 10, word, input, rests);
    for (auto r : rests) out.emplace_back(kind, r);
  }
  return out;
}

// ---- the system ----------------------------------------------------------------------------

System emptySystem(SourceKind kind, bool diff) {
  System s;
  // The two stores are set from their own empty values; the containers and formula sets not named
  // here keep what default construction gives them.
  s._sSubtermStore = utils::Shared<SubtermStore>(emptySubtermStore());
  s._sEqStore = utils::Shared<EqStore>(emptyEqStore());
  s._sNextGoalNr = 0;
  s._sSourceKind = kind;
  s._sDiffSystem = diff;
  return s;
}

// ---- node and rule lookups -----------------------------------------------------------------

const RuleACInst* nodeRuleSafe(const NodeId& i, const System& s) {
  // The pointer leads into the node map of `s`, so use it while that system is alive and
  // unchanged, and copy the rule instance if it is needed longer.
  return s._sNodes.lookup(i);
}

const RuleACInst& nodeRule(const NodeId& i, const System& s) {
  if (const RuleACInst* r = s._sNodes.lookup(i)) return *r;
  // This call must not return: no return statement follows it, and the function has to deliver a
  // reference.
  utils::fatal("nodeRule: node '" + utils::show(i) + "' does not exist in sequent\n" +
               utils::render(utils::nest(2, prettySystem(s))));
}

const LNFact& nodePremFact(const NodePrem& p, const System& s) {
  // An absent node ends in the fatal error of nodeRule, whose message names the node. The index
  // gets no such check here; use resolveNodePremFact when either may be missing.
  return rPrem<RuleACInstInfo>(p.second).get(nodeRule(p.first, s));
}

const LNFact& nodeConcFact(const NodeConc& c, const System& s) {
  return rConc<RuleACInstInfo>(c.second).get(nodeRule(c.first, s));
}

// The fact is returned by value, so unlike the reference from nodePremFact it does not depend on
// the lifetime of `s`. The node is tested here and the index by lookupPrem.
std::optional<LNFact> resolveNodePremFact(const NodePrem& p, const System& s) {
  const RuleACInst* r = nodeRuleSafe(p.first, s);
  if (!r) return std::nullopt;
  return lookupPrem(p.second, *r);
}

std::optional<LNFact> resolveNodeConcFact(const NodeConc& c, const System& s) {
  const RuleACInst* r = nodeRuleSafe(c.first, s);
  if (!r) return std::nullopt;
  return lookupConc(c.second, *r);
}

// Null has two meanings for a caller: the goal is of another kind, or it is an action or premise
// goal whose node has no rule instance in the system yet.
const RuleACInst* goalRule(const System& s, const Goal& g) {
  if (const auto* a = std::get_if<ActionG>(&g)) return nodeRuleSafe(a->node, s);
  if (const auto* p = std::get_if<PremiseG>(&g)) return nodeRuleSafe(p->prem.first, s);
  return nullptr;
}

// ---- premise, conclusion and action listings -----------------------------------------------

std::vector<std::tuple<NodeId, PremIdx, std::int64_t, term::LNTerm>> allPrems(const System& s) {
  // One entry per term, not per premise: if premise 1 of node i has a matching fact with terms x
  // and y, the result holds (i, 1, 0, x) and (i, 1, 1, y). Premises for which the view gives
  // nothing are skipped but still count in the index.
  std::vector<std::tuple<NodeId, PremIdx, std::int64_t, term::LNTerm>> out;
  for (const auto& [i, ru] : s._sNodes)
    for (std::size_t v = 0; v < ru._rPrems.size(); ++v)
      if (auto ts = protoOrInFactView(ru._rPrems[v]))
        for (std::size_t k = 0; k < ts->size(); ++k)
          out.emplace_back(i, PremIdx{static_cast<std::int64_t>(v)}, static_cast<std::int64_t>(k),
                           (*ts)[k]);
  return out;
}

std::vector<std::tuple<NodeId, PremIdx, term::LNTerm>> allInPrems(const System& s) {
  std::vector<std::tuple<NodeId, PremIdx, term::LNTerm>> out;
  for (const auto& [i, ru] : s._sNodes)
    for (std::size_t v = 0; v < ru._rPrems.size(); ++v)
      if (auto t = inFactView(ru._rPrems[v]))
        out.emplace_back(i, PremIdx{static_cast<std::int64_t>(v)}, std::move(*t));
  return out;
}

std::vector<std::tuple<NodeId, RuleACInst, term::LNTerm>> allKDConcs(const System& s) {
  // A node appears once per matching conclusion, and each entry carries its own copy of the rule
  // instance.
  std::vector<std::tuple<NodeId, RuleACInst, term::LNTerm>> out;
  for (const auto& [i, ru] : s._sNodes)
    for (const auto& c : ru._rConcs)
      if (auto k = kFactView(c); k && k->first == DnK)
        out.emplace_back(i, ru, std::move(k->second));
  return out;
}

std::vector<std::pair<NodeId, LNFact>> unsolvedActionAtoms(const GoalMap& goals) {
  std::vector<std::pair<NodeId, LNFact>> out;
  for (const auto& [g, st] : goals)
    if (const auto* a = std::get_if<ActionG>(&g); a && !st._gsSolved)
      out.emplace_back(a->node, a->action);
  return out;
}

std::vector<std::pair<NodeId, LNFact>> unsolvedActionAtoms(const System& s) {
  return unsolvedActionAtoms(s._sGoals);
}

std::vector<std::pair<NodeId, LNFact>> standardActionAtoms(const System& s) {
  auto xs = unsolvedActionAtoms(s);
  // The test is on the tag alone, so this list together with the goals tagged KU makes up all of
  // unsolvedActionAtoms.
  std::erase_if(xs, [](const auto& x) { return tagKind(x.second.factTag) == TagKind::KU; });
  return xs;
}

namespace {

// Keeps the facts that kFactView recognises as K facts in the up direction and puts the viewed
// term beside the fact, so callers need not take the fact apart again.
std::vector<std::tuple<NodeId, LNFact, term::LNTerm>> kuOf(
    const std::vector<std::pair<NodeId, LNFact>>& acts) {
  std::vector<std::tuple<NodeId, LNFact, term::LNTerm>> out;
  for (const auto& [i, f] : acts)
    if (auto k = kFactView(f); k && k->first == UpK) out.emplace_back(i, f, k->second);
  return out;
}

}  // namespace

// Looks at unsolved action goals alone; allKUActions also covers the actions of the rule instances
// in the node map.
std::vector<std::tuple<NodeId, LNFact, term::LNTerm>> kuActionAtoms(const System& s) {
  return kuOf(unsolvedActionAtoms(s));
}

std::vector<std::pair<NodeId, LNFact>> allActions(const System& s) {
  std::vector<std::pair<NodeId, LNFact>> out;
  forEachAction(s, [&](const NodeId& i, const LNFact& f) { out.emplace_back(i, f); });
  return out;
}

std::vector<std::tuple<NodeId, LNFact, term::LNTerm>> allKUActions(const System& s) {
  // Only the K-up actions are copied: most actions of a system are a protocol's.
  std::vector<std::tuple<NodeId, LNFact, term::LNTerm>> out;
  forEachAction(s, [&](const NodeId& i, const LNFact& f) {
    // The tag test comes first so that the view is built for KU facts alone. The result is
    // dereferenced unchecked, which relies on kFactView giving a value for every fact with this
    // tag.
    if (tagKind(f.factTag) == TagKind::KU) out.emplace_back(i, f, kFactView(f)->second);
  });
  return out;
}

// ---- goal listings -------------------------------------------------------------------------

std::vector<std::pair<NodeConc, NodePrem>> unsolvedChains(const GoalMap& goals) {
  std::vector<std::pair<NodeConc, NodePrem>> out;
  for (const auto& [g, st] : goals)
    if (const auto* c = std::get_if<ChainG>(&g); c && !st._gsSolved)
      out.emplace_back(c->conc, c->prem);
  return out;
}

std::vector<std::pair<NodeConc, NodePrem>> unsolvedChains(const System& s) {
  return unsolvedChains(s._sGoals);
}

std::vector<std::pair<NodePrem, LNFact>> unsolvedPremises(const System& s) {
  std::vector<std::pair<NodePrem, LNFact>> out;
  for (const auto& [g, st] : s._sGoals)
    if (const auto* p = std::get_if<PremiseG>(&g); p && !st._gsSolved)
      out.emplace_back(p->prem, p->fact);
  return out;
}

std::vector<std::pair<TrivialGoalPlace, LNFact>> unsolvedTrivialGoals(const System& s) {
  std::vector<std::pair<TrivialGoalPlace, LNFact>> out;
  for (const auto& [g, st] : s._sGoals) {
    if (const auto* a = std::get_if<ActionG>(&g)) {
      // An action goal needs the KU tag as well as a trivial fact, while a premise goal below
      // needs just the trivial fact. The explicit variant index records which kind of place is
      // stored.
      if (isTrivialFact(a->action) && tagKind(a->action.factTag) == TagKind::KU && !st._gsSolved)
        out.emplace_back(TrivialGoalPlace(std::in_place_index<1>, a->node), a->action);
    } else if (const auto* p = std::get_if<PremiseG>(&g)) {
      if (isTrivialFact(p->fact) && !st._gsSolved)
        out.emplace_back(TrivialGoalPlace(std::in_place_index<0>, p->prem), p->fact);
    }
  }
  // The goal map is walked in ascending order, so goals g1, g2, g3 come out as g3, g2, g1; callers
  // that take the first entry depend on this.
  std::reverse(out.begin(), out.end());
  return out;
}

// ---- relations -----------------------------------------------------------------------------

std::vector<NodePair> rawEdgeRel(const EdgeSet& edges, const GoalMap& goals) {
  std::vector<NodePair> out;
  out.reserve(edges.size());
  // The source node comes first, so a pair points from the earlier node to the later one: an edge
  // from a conclusion of a to a premise of b gives (a, b). Unsolved chains follow in the same
  // direction.
  for (const Edge& e : edges) out.emplace_back(e.eSrc.first, e.eTgt.first);
  for (const auto& [c, p] : unsolvedChains(goals)) out.emplace_back(c.first, p.first);
  return out;
}

std::vector<NodePair> rawEdgeRel(const System& s) {
  return rawEdgeRel(s._sEdges, s._sGoals);
}

std::vector<NodePair> rawLessRel(const System& s) {
  std::vector<NodePair> out;
  out.reserve(s._sLessAtoms.size() + s._sEdges.size());
  // Smaller before larger matches the direction of the edge pairs appended below, so the combined
  // list can be searched as one directed graph.
  for (const LessAtom& a : s._sLessAtoms) out.emplace_back(a._laSmaller, a._laLarger);
  auto edges = rawEdgeRel(s);
  out.insert(out.end(), std::make_move_iterator(edges.begin()),
             std::make_move_iterator(edges.end()));
  return out;
}

std::set<NodePair> getLessAtoms(const System& s) {
  std::set<NodePair> out;
  // The atoms are ordered by the same pair, so each new pair belongs at the end and the hint makes
  // the insertion constant time on average. A wrong hint would cost time but not change the set.
  for (const LessAtom& a : s._sLessAtoms) out.emplace_hint(out.end(), a._laSmaller, a._laLarger);
  return out;
}

// The lazy values hold copies of the fields they read (handles), never the whole system.
AlwaysBefore::AlwaysBefore(const System& s)
    : lessPairs_([atoms = s._sLessAtoms] {
        std::set<NodePair> out;
        for (const LessAtom& a : atoms) out.emplace_hint(out.end(), a._laSmaller, a._laLarger);
        return out;
      }),
      relation_([atoms = s._sLessAtoms, edges = s._sEdges, goals = s._sGoals] {
        // Builds the same sequence as rawLessRel, but from the captured handles, because this runs
        // after the constructor has returned and the system may be gone. A change to one of the
        // two has to be made in the other.
        std::vector<NodePair> pairs;
        for (const LessAtom& a : atoms) pairs.emplace_back(a._laSmaller, a._laLarger);
        auto rest = rawEdgeRel(edges, goals);
        pairs.insert(pairs.end(), rest.begin(), rest.end());
        return indexLessRelation(pairs);
      }) {}

// Works in three passes: collect the nodes, number them in ascending order, then fill the
// successor lists. With a < b < c, the pairs (c, a) and (a, b) give a = 0, b = 1, c = 2, succ[2] =
// [0] and succ[0] = [1].
AlwaysBefore::Relation indexLessRelation(const std::vector<NodePair>& pairs) {
  AlwaysBefore::Relation r;
  for (const auto& [from, to] : pairs) {
    r.index.emplace(from, 0);
    r.index.emplace(to, 0);
  }
  // Numbers can be given out only once all nodes are in the map, since a node inserted later could
  // sort before one already numbered.
  std::size_t n = 0;
  for (auto& [_, ix] : r.index) ix = n++;
  r.succ.resize(n);
  // Both lookups succeed because the first loop entered the two ends of every pair. Repeated pairs
  // leave repeated successors, which the `seen` marks of the search absorb.
  for (const auto& [from, to] : pairs) r.succ[r.index.at(from)].push_back(r.index.at(to));
  return r;
}

bool AlwaysBefore::operator()(const NodeId& i, const NodeId& j) const {
  // The first call computes both lazy values as they are bound to the references; later calls,
  // also on copies, reuse them.
  return alwaysBeforeIn(*relation_, *lessPairs_, i, j);
}

// The answer `reachableSet` gives from the start list [i] over the relation: a search from i that
// stops as soon as it meets j. A node is reachable from itself.
bool alwaysBeforeIn(const AlwaysBefore::Relation& r, const std::set<NodePair>& lessPairs,
                    const NodeId& i, const NodeId& j) {
  // Answered before any lookup, so it holds even for a node that the system does not mention.
  if (i == j) return true;
  if (lessPairs.contains(NodePair{i, j})) return true;
  auto from = r.index.find(i), to = r.index.find(j);
  // A node without an index occurs in no pair, so no path can start or end there.
  if (from == r.index.end() || to == r.index.end()) return false;
  std::vector<char> seen(r.succ.size(), 0);
  std::vector<std::size_t> work{from->second};
  // Nodes are marked when pushed, not when popped, so each enters the work list at most once and
  // the search ends on cyclic relations too.
  seen[from->second] = 1;
  while (!work.empty()) {
    const std::size_t u = work.back();
    work.pop_back();
    for (std::size_t w : r.succ[u]) {
      // The target is tested as a successor, before it would be pushed. With a = 0, b = 1, c = 2
      // and the pairs (c, a) and (a, b), the search from c to b pops 2, pushes 0, pops 0 and meets
      // 1.
      if (w == to->second) return true;
      if (!seen[w]) {
        seen[w] = 1;
        work.push_back(w);
      }
    }
  }
  return false;
}

AlwaysBefore alwaysBefore(const System& s) {
  return AlwaysBefore(s);
}

// ---- yes/no tests --------------------------------------------------------------------------

bool dgIsNotEmpty(const System& s) {
  return !s._sNodes.empty();
}

bool nonEmptyGraph(const System& s) {
  // Goals count here only as unsolved actions or chains: a system holding nothing but solved goals
  // or open premise goals still counts as empty.
  return !s._sNodes.empty() || !unsolvedActionAtoms(s).empty() || !unsolvedChains(s).empty() ||
         !s._sEdges.empty() || !s._sLessAtoms.empty();
}

bool isLast(const System& s, const NodeId& i) {
  return s._sLastAtom && *s._sLastAtom == i;
}

bool isInTrace(const System& s, const NodeId& i) {
  // The map lookup and the last atom are tried first because the goal scan below is linear in the
  // number of goals.
  if (s._sNodes.contains(i) || isLast(s, i)) return true;
  for (const auto& [g, st] : s._sGoals)
    if (const auto* a = std::get_if<ActionG>(&g); a && !st._gsSolved && a->node == i) return true;
  return false;
}

bool allFormulasAreSolved(const System& s) {
  // Looks at the formulas still to handle; entries in _sSolvedFormulas or _sLemmas do not affect
  // the answer.
  return s._sFormulas->empty();
}

// ---- comparison up to new variables --------------------------------------------------------

namespace {

// The node maps as ascending sequences; rule instances without their new-variable terms.
std::weak_ordering compareListsUpToNewVars(const NodeMap& a, const NodeMap& b) {
  auto x = a.begin(), y = b.begin();
  for (; x != a.end() && y != b.end(); ++x, ++y) {
    // Node ids decide before rule instances, so the rules are compared only where both maps have
    // the same node at this position.
    if (auto c = x->first <=> y->first; c != 0) return c;
    if (std::weak_ordering c = compareRulesUpToNewVars(x->second, y->second); c != 0) return c;
  }
  // One map is a prefix of the other here, and the shorter one is less: nodes {1, 2} come before
  // {1, 2, 5} when the rules at 1 and 2 compare equal.
  if (x == a.end()) return y == b.end() ? std::weak_ordering::equivalent : std::weak_ordering::less;
  return std::weak_ordering::greater;
}

}  // namespace

std::weak_ordering compareSystemsUpToNewVars(const System& a, const System& b) {
  if (a._sDiffSystem || b._sDiffSystem) return a <=> b;
  if (auto c = compareListsUpToNewVars(a._sNodes, b._sNodes); c != 0) return c;
  // With the node maps emptied in the copies, the structural order compares the remaining fields
  // alone. Leaving the maps in would bring the new-variable terms back into the result. The copies
  // are cheap, as they share the containers.
  System a2 = a, b2 = b;
  a2._sNodes = NodeMap{};
  b2._sNodes = NodeMap{};
  return a2 <=> b2;
}

// ---- largest index -------------------------------------------------------------------------

namespace {

// The largest index seen so far, fed with variables and, through their caches, terms.
struct MaxIndex {
  // Empty until the first variable arrives, which keeps "no variables" apart from "largest index
  // 0".
  std::optional<utils::Integer> best;
  void operator()(const term::LVar& v) {
    if (!best || *best < v.idx) best = v.idx;
  }
  void addTerm(const term::LNTerm& t) {
    if (!t.hasVars()) return;
    // The cached small index is the true maximum only if the term has no big index. Otherwise the
    // term is folded below and each variable goes through operator(), which compares full
    // integers.
    if (auto m = t.maxVarIndexSmall(); m && !t.hasBigIndex()) {
      if (!best || *best < *m) best = utils::Integer(*m);
      return;
    }
    term::foldFrees(*this, t);
  }
  void facts(const std::vector<LNFact>& fs) {
    for (const auto& f : fs)
      for (const auto& t : f.factTerms) addTerm(t);
  }
};

}  // namespace

utils::Integer avoidRuleInst(const RuleACInst& r) {
  MaxIndex m;
  m.facts(r._rPrems);
  m.facts(r._rConcs);
  m.facts(r._rActs);
  for (const auto& t : r._rNewVars) m.addTerm(t);
  // One above the maximum: with indices 4 and 9 the result is 10. An instance without variables
  // falls back to term::avoid_n().
  return m.best ? *m.best + 1 : term::avoid_n();
}

// Has to visit the same variables as HasFrees<System>::foldFrees. A field with variables that is
// added there but not here could make the result too small, and a variable numbered from it could
// clash with an existing one. The visiting order is free, since a maximum does not depend on it.
utils::Integer avoidSystem(const System& s) {
  MaxIndex m;
  for (const auto& [i, ru] : s._sNodes) {
    // The node id is a variable in its own right and need not occur in its rule instance.
    m(i);
    m.facts(ru._rPrems);
    m.facts(ru._rConcs);
    m.facts(ru._rActs);
    for (const auto& t : ru._rNewVars) m.addTerm(t);
  }
  for (const Edge& e : s._sEdges) {
    m(e.eSrc.first);
    m(e.eTgt.first);
  }
  for (const LessAtom& a : s._sLessAtoms) {
    m(a._laSmaller);
    m(a._laLarger);
  }
  if (s._sLastAtom) m(*s._sLastAtom);
  const SubtermStore& st = *s._sSubtermStore;
  for (const SubtermSet* set :
       {&st._negSubterms, &st._posSubterms, &st._solvedSubterms, &st._oldNegSubterms})
    for (const auto& [a, b] : *set) {
      m.addTerm(a);
      m.addTerm(b);
    }
  const EqStore& eqs = *s._sEqStore;
  // Both sides of the substitution count: a variable in its domain may occur nowhere else in the
  // system, yet its index is taken.
  for (const auto& [v, t] : eqs._eqsSubst().sMap) {
    m(v);
    m.addTerm(t);
  }
  term::HasFrees<EqConj>::foldFrees(m, eqs._eqsConj);
  // The formula sets and goals go through the general fold, which hands each free variable to `m`
  // one at a time instead of using cached term indices.
  term::foldFrees(m, *s._sFormulas);
  term::foldFrees(m, *s._sSolvedFormulas);
  term::foldFrees(m, *s._sLemmas);
  term::foldFrees(m, s._sGoals);
  return m.best ? *m.best + 1 : term::avoid_n();
}

}  // namespace diduro

namespace term {

diduro::System Apply<diduro::System>::apply(const LNSubst& s, const diduro::System& sys) {
  using namespace diduro;
  // Starting from a copy carries over the fields not assigned below, among them the edges, goals,
  // goal counter, source kind and diff flag.
  System out = sys;
  // Only the rule instances change, so two nodes cannot merge here even if the substitution maps
  // both ids to the same variable.
  out._sNodes = sys._sNodes.mapValues([&](const RuleACInst& r) { return applyRuleACInst(s, r); });
  // The set is rebuilt, so atoms whose node pairs become equal merge and the result can be smaller
  // than the input.
  out._sLessAtoms = Apply<LessAtomSet>::apply(s, sys._sLessAtoms);
  if (sys._sLastAtom) out._sLastAtom = Apply<LVar>::apply(s, *sys._sLastAtom);
  out._sSubtermStore = Apply<utils::Shared<SubtermStore>>::apply(s, sys._sSubtermStore);
  out._sEqStore = Apply<utils::Shared<EqStore>>::apply(s, sys._sEqStore);
  out._sFormulas = Apply<utils::Shared<FormulaSet>>::apply(s, sys._sFormulas);
  out._sSolvedFormulas = Apply<utils::Shared<FormulaSet>>::apply(s, sys._sSolvedFormulas);
  out._sLemmas = Apply<utils::Shared<FormulaSet>>::apply(s, sys._sLemmas);
  return out;
}

diduro::Source Apply<diduro::Source>::apply(const LNSubst& s, const diduro::Source& src) {
  using namespace diduro;
  utils::Disj<SourceCase> cases;
  cases.getDisj.reserve(src._cdCases.size());
  // Cases are carried over one for one with their names and order, even if two systems become
  // equal under the substitution.
  for (const auto& c : src._cdCases)
    cases.getDisj.emplace_back(c.first, Apply<System>::apply(s, c.second));
  // The source's own goal is substituted, unlike the goals inside each case's system, which stay
  // as they are.
  return Source{Apply<Goal>::apply(s, src._cdGoal), std::move(cases)};
}

}  // namespace term
