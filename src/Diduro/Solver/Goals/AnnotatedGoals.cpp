/*
 * Decides which goals of a constraint system are still open and how promising each one looks.
 * Every listing copies the system into a Shared record, whose lazy members hold the values that
 * several tests need, and then walks the goals in order. goalOpen picks the test for the goal's
 * kind, and goals that pass go to the caller's visitor, which ends the walk by returning false.
 * visitOpenGoals adds a lazy usefulness to each goal, and its closure keeps the Shared record
 * alive after the walk. openGoals and hasOpenGoal are small visitors on top of it.
 */
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

#include "Diduro/Constraint/LessRelation.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "Diduro/Tools/SubtermStore.hpp"
#include "term/LTerm.hpp"
#include "utils/Fatal.hpp"
#include "utils/Lazy.hpp"
#include "utils/Show.hpp"

namespace diduro {

std::vector<std::pair<Goal, GoalStatus>> plainOpenGoals(const System& s) {
  std::vector<std::pair<Goal, GoalStatus>> out;
  for (const auto& [g, st] : s._sGoals)
    if (!st._gsSolved) out.emplace_back(g, st);
  return out;
}

namespace {

using term::LNTerm;
using KnownMessages = std::vector<std::tuple<NodeId, LNFact, LNTerm>>;

// m itself and every component of a pair or argument of an inverse that m exposes, recursively.
template <class Fn>
void forExposed(const LNTerm& t, Fn&& fn) {
  // Runs before the descent, so compound terms are reported as well as their parts. For a pair of
  // a and the inverse of b the calls are: the pair, a, the inverse, b. Other operators, such as
  // products, are reported but not opened.
  fn(t);
  if (term::isPair(t)) {
    forExposed(t.args()[0], fn);
    forExposed(t.args()[1], fn);
  } else if (term::isInverse(t)) {
    forExposed(t.args()[0], fn);
  }
}

// The nodes (the last one excepted) whose rule sends a message in the open, by that message's
// term node: what `extractable` asks for each knowledge goal, collected in one pass.
using ExposedBy = std::unordered_map<const void*, std::vector<NodeId>>;

// The map is keyed by identity(), so a lookup succeeds only for a term with the same identity, not
// by a structural comparison made here.
ExposedBy exposedByNodes(const System& s) {
  ExposedBy out;
  for (const auto& [j, r] : s._sNodes) {
    if (s._sLastAtom && *s._sLastAtom == j) continue;
    auto add = [&out, &j = j](const LNTerm& m) {
      auto& nodes = out[m.identity()];
      // All messages of one node are added before the next node starts, so comparing with the last
      // entry is enough to list j once even when it sends m several times.
      if (nodes.empty() || !(nodes.back() == j)) nodes.push_back(j);
    };
    for (const LNFact& f : r._rConcs) {
      if (std::holds_alternative<OutFact>(f.factTag) && f.factTerms.size() == 1) {
        forExposed(f.factTerms[0], add);
      } else if (const auto v = kFactView(f); v && v->first == DnK) {
        forExposed(v->second, add);
      }
    }
  }
  return out;
}

// The values that several tests of one listing share, each computed on first use. Usefulness
// computations may run after the listing returned, and from several threads: hence a shared,
// thread-safe record holding its own copy of the system.
struct Shared {
  explicit Shared(const System& sys)
      : s(sys),
        relation([this] { return indexLessRelation(rawLessRel(s)); }),
        lessPairs([this] { return getLessAtoms(s); }),
        known([this] { return allKUActions(s); }),
        exposedBy([this] { return exposedByNodes(s); }),
        kuGuard([this] {
          for (const LNGuarded& f : *s._sFormulas)
            for (const FactTag& t : guardFactTags(f))
              if (std::holds_alternative<KUFact>(t)) return true;
          return false;
        }) {}
  // The lazy members capture `this`; in a copied record they would go on reading the original,
  // which may be gone.
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // The nodes reachable from i over the ordering relation, i included, as flags over the
  // relation's index; nodes outside the index are reachable only when they are i.
  std::vector<char> reachableFrom(const NodeId& i) const {
    const auto& r = *relation;
    std::vector<char> seen(r.succ.size(), 0);
    auto from = r.index.find(i);
    // An i without an index entry gives all zeros, and not even i is marked. Callers therefore
    // have to compare with i themselves, as extractable does.
    if (from == r.index.end()) return seen;
    std::vector<std::size_t> work{from->second};
    seen[from->second] = 1;
    while (!work.empty()) {
      const std::size_t u = work.back();
      work.pop_back();
      for (std::size_t w : r.succ[u])
        if (!seen[w]) {
          // Marked when pushed, not when popped, so a node enters the work list at most once and a
          // cycle in the relation cannot keep the loop running.
          seen[w] = 1;
          work.push_back(w);
        }
    }
    return seen;
  }

  bool alwaysBefore(const NodeId& i, const NodeId& j) const {
    return alwaysBeforeIn(*relation, *lessPairs, i, j);
  }

  // Declared before the lazy members, which read this copy and not the caller's system.
  System s;
  utils::Lazy<AlwaysBefore::Relation> relation;
  utils::Lazy<std::set<NodePair>> lessPairs;
  utils::Lazy<KnownMessages> known;
  utils::Lazy<ExposedBy> exposedBy;
  utils::Lazy<bool> kuGuard;
};

bool isMsgVar(const LNTerm& t) {
  return term::isVarTerm(t) && term::varSortOfLeaf(t) == term::LSortMsg;
}

// ---- open tests ----------------------------------------------------------------------------

// Whether the KU goal's message is one the intruder obviously has or builds by rule insertion.
bool kuMessageNeedsNoSolving(const System& s, const NodeId& i, const LNTerm& m) {
  // A message variable is left alone only while its node is absent from the system. Once the node
  // exists, none of the tests below match a variable of sort Msg, and the goal counts as open.
  if (isMsgVar(m) && !s._sNodes.contains(i)) return true;
  const term::LSort sort = term::sortOfLNTerm(m);
  if (sort == term::LSortPub || sort == term::LSortNat) return true;
  if (term::isInverse(m) || term::isProduct(m) || term::isUnion(m) || term::isPair(m)) return true;
  // A constant, that is a function symbol without arguments, needs no solving when it is public; a
  // private one stays a goal.
  if (m.isApp() && m.args().empty()) {
    const auto* n = std::get_if<term::NoEq>(&m.sym());
    if (n && n->privacy == term::Public) return true;
  }
  return false;
}

// Facts other than KU go by the solved flag alone. In a diff system KU facts do too, so there an
// unsolved KU goal for a pair or a public name is open although it would be skipped elsewhere.
bool actionGoalOpen(const Shared& sh, const ActionG& a, const GoalStatus& st) {
  const auto view = kFactView(a.action);
  if (!view || view->first != UpK) return !st._gsSolved;
  if (sh.s._sDiffSystem) return !st._gsSolved;
  if (st._gsSolved) return false;
  return !kuMessageNeedsNoSolving(sh.s, a.node, view->second);
}

// Ends the run with the offending view written in the style of Haskell's show: "Nothing", or "Just
// (tag,term)".
[[noreturn]] void impossibleChainFact(const std::optional<std::pair<DirTag, LNTerm>>& view) {
  std::string text = "openChainGoals: impossible fact: ";
  if (!view) {
    text += "Nothing";
  } else {
    text += "Just (";
    utils::showsPrec(text, 0, view->first);
    text += ",";
    utils::showsPrec(text, 0, view->second);
    text += ")";
  }
  utils::fatal(text);
}

bool chainGoalOpen(const Shared& sh, const ChainG& c, const GoalStatus& st) {
  const NodeId& v = c.conc.first;
  const auto view = kFactView(nodeConcFact(c.conc, sh.s));
  if (!view || view->first != DnK) impossibleChainFact(view);
  const LNTerm& t = view->second;
  if (term::isUnion(t)) {
    if (st._gsSolved) return false;
    // One argument that is not a message variable is enough to make the union worth solving.
    for (const LNTerm& a : t.args())
      if (!isMsgVar(a)) return true;
    // Every argument a message variable: open unless each is known before v.
    for (const LNTerm& a : t.args()) {
      bool knownEarly = false;
      for (const auto& [j, f, m] : *sh.known)
        if (m == a && isMsgVar(m) && sh.alwaysBefore(j, v)) {
          knownEarly = true;
          break;
        }
      if (!knownEarly) return true;
    }
    return false;
  }
  if (isMsgVar(t)) {
    if (st._gsSolved) return false;
    // A chain that starts at a bare message variable is open only if it ends in a premise of an
    // equality rule and the same variable is known before v.
    if (!isIEqualityRule(nodeRule(c.prem.first, sh.s))) return false;
    for (const auto& [j, f, m] : *sh.known)
      if (m == t && sh.alwaysBefore(j, v)) return true;
    return false;
  }
  return !st._gsSolved;
}

// The case numbers follow the order of the alternatives in Goal, and the default branch takes
// every index from 5 on as a subterm goal. Reordering or extending Goal means changing this
// switch, or std::get throws.
bool goalOpen(const Shared& sh, const Goal& g, const GoalStatus& st) {
  switch (g.index()) {
    case 0:
      return actionGoalOpen(sh, std::get<ActionG>(g), st);
    case 1:
      return chainGoalOpen(sh, std::get<ChainG>(g), st);
    case 2:
      return !st._gsSolved;
    case 3:
      // The solved flag is not consulted: the goal is open for as long as the equation store still
      // has this split. Subterm goals below likewise go by the positive subterms of the store.
      return splitSize(*sh.s._sEqStore, std::get<SplitG>(g).split).has_value();
    case 4:
      // An empty disjunction has no case to choose, so it is not listed even when unsolved.
      return !std::get<DisjG>(g).disj.getDisj.empty() && !st._gsSolved;
    default: {
      const auto& [a, b] = std::get<SubtermG>(g).subterm;
      return elemSubterm(a, b, sh.s._sSubtermStore->_posSubterms);
    }
  }
}

// ---- usefulness ----------------------------------------------------------------------------

// Whether every leaf is public or a natural number.
bool onlyPublicLeaves(const LNTerm& m) {
  // A term without any leaf, such as a constant, keeps the initial true; usefulness therefore
  // tests for private symbols separately.
  bool ok = true;
  term::foldLits(m, [&](const term::Lit<term::Name, term::LVar>& l) {
    const term::LSort s = l.isVar() ? l.getVar().sort : term::sortOfName(l.getCon());
    if (s != term::LSortPub && s != term::LSortNat) ok = false;
  });
  return ok;
}
bool hasFreshLeaf(const LNTerm& m) {
  bool fresh = false;
  term::foldLits(m, [&](const term::Lit<term::Name, term::LVar>& l) {
    const term::LSort s = l.isVar() ? l.getVar().sort : term::sortOfName(l.getCon());
    if (s == term::LSortFresh) fresh = true;
  });
  return fresh;
}

// Some node other than the last, not after i, sends m in the open.
bool extractable(const Shared& sh, const NodeId& i, const LNTerm& m) {
  const auto& by = *sh.exposedBy;
  auto senders = by.find(m.identity());
  if (senders == by.end()) return false;
  std::optional<std::vector<char>> reach;
  for (const NodeId& j : senders->second) {
    if (j == i) continue;
    // Reachability is computed once, and only when some sender other than i exists. A sender
    // missing from the index has no order to i, so it is not after i and counts.
    if (!reach) reach = sh.reachableFrom(i);
    const auto& idx = sh.relation->index;
    auto it = idx.find(j);
    if (it == idx.end() || !(*reach)[it->second]) return true;
  }
  return false;
}

// The tests run from the strongest verdict down. A message variable that no node exposes is not
// public, so it is not CurrentlyDeducible; it has no fresh leaf, so it is ProbablyConstructible.
// The same variable inside a term with a fresh name is Useful.
Usefulness usefulness(const Shared& sh, const Goal& g, bool loopBreaker) {
  if (loopBreaker) return Usefulness::LoopBreaker;
  const auto* a = std::get_if<ActionG>(&g);
  if (!a) return Usefulness::Useful;
  const auto view = kFactView(a->action);
  if (!view || view->first != UpK) return Usefulness::Useful;
  // Once a formula is guarded by a KU fact, no KU goal is ranked lower, whatever its message.
  if (*sh.kuGuard) return Usefulness::Useful;
  const LNTerm& m = view->second;
  const bool priv = term::containsPrivate(m);
  if (!priv && onlyPublicLeaves(m)) return Usefulness::CurrentlyDeducible;
  if (extractable(sh, a->node, m)) return Usefulness::CurrentlyDeducible;
  if (!priv && !hasFreshLeaf(m)) return Usefulness::ProbablyConstructible;
  return Usefulness::Useful;
}

}  // namespace

void visitOpenGoals(const System& s, const std::function<bool(AnnotatedGoal)>& visit) {
  // Returns before the system is copied into the shared record.
  if (s._sGoals.empty()) return;
  auto sh = std::make_shared<const Shared>(s);
  // The goals of the shared copy: a usefulness computation refers to its goal there instead of
  // holding a copy of it.
  for (const auto& [g, st] : sh->s._sGoals) {
    if (!goalOpen(*sh, g, st)) continue;
    GoalUsefulness u = st._gsLoopBreaker ? GoalUsefulness(Usefulness::LoopBreaker)
                                         : GoalUsefulness(utils::Lazy<Usefulness>([sh, gp = &g] {
                                             return usefulness(*sh, *gp, false);
                                           }));
    if (!visit(AnnotatedGoal{g, {st._gsNr, std::move(u)}})) return;
  }
}

void visitOpenGoalEntries(const System& s,
                          const std::function<bool(const Goal&, const GoalStatus&)>& visit) {
  if (s._sGoals.empty()) return;
  // Nothing outlives the walk here, so the record can sit on the stack and the visitor receives
  // references into the caller's own goal map.
  const Shared sh(s);
  for (const auto& [g, st] : s._sGoals)
    if (goalOpen(sh, g, st) && !visit(g, st)) return;
}

void visitOpenGoalEntriesOf(const System& s, const std::vector<const Goal*>& goals,
                            const std::function<bool(const Goal&, const GoalStatus&)>& visit) {
  if (goals.empty()) return;
  const Shared sh(s);
  // The pointers must not be null. A goal listed twice is tested and visited twice.
  for (const Goal* g : goals)
    if (const GoalStatus* st = s._sGoals.lookup(*g); st && goalOpen(sh, *g, *st) && !visit(*g, *st))
      return;
}

// Runs the open test of every goal, so an impossible chain fact anywhere in the system is fatal
// here; the usefulness values stay uncomputed.
std::vector<AnnotatedGoal> openGoals(const System& s) {
  std::vector<AnnotatedGoal> out;
  visitOpenGoals(s, [&](AnnotatedGoal g) {
    out.push_back(std::move(g));
    return true;
  });
  return out;
}

bool hasOpenGoal(const System& s) {
  bool any = false;
  visitOpenGoals(s, [&](const AnnotatedGoal&) {
    any = true;
    // Stops at the first open goal, whose usefulness is never computed.
    return false;
  });
  return any;
}

}  // namespace diduro
