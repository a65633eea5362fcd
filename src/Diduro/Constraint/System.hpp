// The constraint system every solver step reads and rebuilds: the dependency graph of rule
// instances (nodes, edges, ordering atoms, the last node), the equation and subterm stores, the
// guarded formulas still to handle, handled and assumed, and the goals with their status; plus
// the precomputed case distinctions (`Source`) that hold one system per case, and the read-only
// queries over a system.
//
// Copying a `System` copies thirteen handles and a memo. The node map, the edge set, the ordering
// atoms and the goal map are persistent trees (an update of one entry shares everything else); the
// stores and the formula sets sit behind shared immutable pointers.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Guarded/Constraints.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "Diduro/Tools/SubtermStore.hpp"
#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "term/LVar.hpp"
#include "utils/Accessor.hpp"
#include "utils/Binary.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Integer.hpp"
#include "utils/Lazy.hpp"
#include "utils/Persistent.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// ---- goal status ---------------------------------------------------------------------------

// A goal's status: solved or not, its creation number (the goal counter when it was first
// inserted) and whether it is the premise goal of a loop-breaking premise.
struct GoalStatus {
  bool _gsSolved = false;
  utils::Integer _gsNr;
  bool _gsLoopBreaker = false;

  friend bool operator==(const GoalStatus&, const GoalStatus&) = default;
  friend std::strong_ordering operator<=>(const GoalStatus&, const GoalStatus&) = default;
};
ORVEL_RECORD(GoalStatus, _gsSolved, _gsNr, _gsLoopBreaker)

inline constexpr auto gsSolved = utils::field(&GoalStatus::_gsSolved);
inline constexpr auto gsNr = utils::field(&GoalStatus::_gsNr);
inline constexpr auto gsLoopBreaker = utils::field(&GoalStatus::_gsLoopBreaker);

// The status of a goal inserted again: solved if either is, the older (smaller) number, loop
// breaker if either is.
GoalStatus combineGoalStatus(const GoalStatus& a, const GoalStatus& b);

// ---- small enumerations --------------------------------------------------------------------

// Whether a system is solved with the raw sources or with those refined by the source lemmas.
// Debug text "raw" / "refined" at every precedence; read back from "untyped" / "typed".
enum class SourceKind : std::uint8_t { RawSource, RefinedSource };
ORVEL_ENUM(SourceKind, RawSource, RefinedSource)
void showsPrec(std::string& out, int prec, SourceKind k);

// Every reading of a source kind at the front of `input`: after optional white space, the lexeme
// "untyped" (`RawSource`) or "typed" (`RefinedSource`), inside any number of parentheses (at
// least one pair above precedence 10), each with the rest of the input. No reading is the only
// failure.
std::vector<std::pair<SourceKind, std::string_view>> readsPrecSourceKind(int prec,
                                                                         std::string_view input);

// The proof type of a diff system; debug text the constructor name.
enum class DiffProofType : std::uint8_t { RuleEquivalence, None };
ORVEL_ENUM(DiffProofType, RuleEquivalence, None)

// The three-valued verdict of evaluating restrictions on a system. Equality only: there is no
// order between the verdicts. Debug text "TTrue", "TFalse", "TUnknown".
class Trivalent {
 public:
  enum Value : std::uint8_t { TTrue, TFalse, TUnknown };
  constexpr Trivalent(Value v) noexcept : v_(v) {}  // NOLINT(google-explicit-constructor)
  constexpr Value value() const noexcept { return v_; }
  friend constexpr bool operator==(Trivalent a, Trivalent b) noexcept { return a.v_ == b.v_; }
  friend void showsPrec(std::string& out, int prec, Trivalent t);

 private:
  Value v_;
};
inline constexpr Trivalent TTrue{Trivalent::TTrue};
inline constexpr Trivalent TFalse{Trivalent::TFalse};
inline constexpr Trivalent TUnknown{Trivalent::TUnknown};

// ---- the system ----------------------------------------------------------------------------

using NodeMap = utils::PersistentMap<NodeId, RuleACInst>;
using EdgeSet = utils::PersistentSet<Edge>;
// Keyed by (smaller, larger): an insertion replaces the atom of the same pair, so the reason of
// the later insertion stays.
using LessAtomSet = utils::PersistentSet<LessAtom>;
using GoalMap = utils::PersistentMap<Goal, GoalStatus>;
using FormulaSet = std::set<LNGuarded>;

struct ForallMemo;  // Solver/Simplify/SimplifyRules.cpp

// What the saturation under universal clauses knew of a system when a proof step left it: a
// cache for the next step on the system, so systems that differ in it alone are equal.
struct ForallMemoRef {
  std::shared_ptr<const ForallMemo> p;
  friend bool operator==(const ForallMemoRef&, const ForallMemoRef&) { return true; }
  friend std::strong_ordering operator<=>(const ForallMemoRef&, const ForallMemoRef&) {
    return std::strong_ordering::equal;
  }
};

// Fields in declaration order: the order of equality, order, debug text and encoding; the memo
// last, outside all four.
struct System {
  NodeMap _sNodes;
  EdgeSet _sEdges;
  LessAtomSet _sLessAtoms;
  std::optional<NodeId> _sLastAtom;
  utils::Shared<SubtermStore> _sSubtermStore;
  utils::Shared<EqStore> _sEqStore;
  utils::Shared<FormulaSet> _sFormulas;
  utils::Shared<FormulaSet> _sSolvedFormulas;
  utils::Shared<FormulaSet> _sLemmas;
  GoalMap _sGoals;
  utils::Integer _sNextGoalNr;
  SourceKind _sSourceKind = SourceKind::RawSource;
  bool _sDiffSystem = false;
  ForallMemoRef _sForallMemo{};

  friend bool operator==(const System&, const System&) = default;
  friend std::weak_ordering operator<=>(const System&, const System&) = default;
};
ORVEL_RECORD(System, _sNodes, _sEdges, _sLessAtoms, _sLastAtom, _sSubtermStore, _sEqStore,
             _sFormulas, _sSolvedFormulas, _sLemmas, _sGoals, _sNextGoalNr, _sSourceKind,
             _sDiffSystem)

// No nodes, edges, atoms, formulas or goals, empty stores, goal counter 0.
System emptySystem(SourceKind kind, bool diff);

// Plain accessors: each reads, replaces or modifies its own field and touches no other. The
// stores and formula sets are read and written as values.
inline constexpr auto sNodes = utils::field(&System::_sNodes);
inline constexpr auto sEdges = utils::field(&System::_sEdges);
inline constexpr auto sLessAtoms = utils::field(&System::_sLessAtoms);
inline constexpr auto sLastAtom = utils::field(&System::_sLastAtom);
inline constexpr auto sSubtermStore = utils::sharedField(&System::_sSubtermStore);
inline constexpr auto sEqStore = utils::sharedField(&System::_sEqStore);
inline constexpr auto sFormulas = utils::sharedField(&System::_sFormulas);
inline constexpr auto sSolvedFormulas = utils::sharedField(&System::_sSolvedFormulas);
inline constexpr auto sLemmas = utils::sharedField(&System::_sLemmas);
inline constexpr auto sGoals = utils::field(&System::_sGoals);
inline constexpr auto sNextGoalNr = utils::field(&System::_sNextGoalNr);
inline constexpr auto sSourceKind = utils::field(&System::_sSourceKind);
inline constexpr auto sDiffSystem = utils::field(&System::_sDiffSystem);
// The equation store's free substitution and its disjunctions; the store's other fields stay.
inline constexpr auto sSubst = utils::compose(sEqStore, eqsSubst);
inline constexpr auto sConjDisjEqs = utils::compose(sEqStore, eqsConj);

inline const NodeId& nodeConcNode(const NodeConc& c) {
  return c.first;
}
inline const NodeId& nodePremNode(const NodePrem& p) {
  return p.first;
}

// ---- sources -------------------------------------------------------------------------------

// One case of a source: its name parts and the constraints it adds.
using SourceCase = std::pair<std::vector<std::string>, System>;

// A precomputed case distinction for one goal; the cases in the order they are printed and
// tried. No cases: the goal is impossible.
struct Source {
  Goal _cdGoal;
  utils::Disj<SourceCase> _cdCases;

  friend bool operator==(const Source&, const Source&) = default;
  friend std::weak_ordering operator<=>(const Source&, const Source&) = default;
};
ORVEL_RECORD(Source, _cdGoal, _cdCases)

inline constexpr auto cdGoal = utils::field(&Source::_cdGoal);
inline constexpr auto cdCases = utils::field(&Source::_cdCases);

// ---- node and rule lookups -----------------------------------------------------------------

// The node's rule instance, or null when the node is absent.
const RuleACInst* nodeRuleSafe(const NodeId& i, const System& s);
// The node's rule instance; an absent node is fatal, the text ending with the printed system.
const RuleACInst& nodeRule(const NodeId& i, const System& s);
// The premise (conclusion) fact at that index; the index must exist.
const LNFact& nodePremFact(const NodePrem& p, const System& s);
const LNFact& nodeConcFact(const NodeConc& c, const System& s);
// Nothing when the node or the index is absent.
std::optional<LNFact> resolveNodePremFact(const NodePrem& p, const System& s);
std::optional<LNFact> resolveNodeConcFact(const NodeConc& c, const System& s);
// The rule instance at the node of an action or premise goal; null for other goals.
const RuleACInst* goalRule(const System& s, const Goal& g);

// ---- premise, conclusion and action listings -----------------------------------------------
// Node order, then premise (conclusion, action) order within the rule instance.

// Every term of every protocol or In premise, with its position within the fact.
std::vector<std::tuple<NodeId, PremIdx, std::int64_t, term::LNTerm>> allPrems(const System& s);
std::vector<std::tuple<NodeId, PremIdx, term::LNTerm>> allInPrems(const System& s);
// Every KD conclusion with the whole rule instance of its node.
std::vector<std::tuple<NodeId, RuleACInst, term::LNTerm>> allKDConcs(const System& s);

// The unsolved action goals, goal order.
std::vector<std::pair<NodeId, LNFact>> unsolvedActionAtoms(const GoalMap& goals);
std::vector<std::pair<NodeId, LNFact>> unsolvedActionAtoms(const System& s);
// Those whose fact tag is not KU (the terms are not looked at).
std::vector<std::pair<NodeId, LNFact>> standardActionAtoms(const System& s);
std::vector<std::tuple<NodeId, LNFact, term::LNTerm>> kuActionAtoms(const System& s);
// The unsolved action goals, then every action of every node.
std::vector<std::pair<NodeId, LNFact>> allActions(const System& s);
// Calls f(node, fact) on the actions of `allActions`, in its order, without copying them.
template <class F>
void forEachAction(const System& s, F&& f) {
  for (const auto& [g, st] : s._sGoals)
    if (const auto* a = std::get_if<ActionG>(&g); a && !st._gsSolved) f(a->node, a->action);
  for (const auto& [i, ru] : s._sNodes)
    for (const auto& a : ru._rActs) f(i, a);
}
std::vector<std::tuple<NodeId, LNFact, term::LNTerm>> allKUActions(const System& s);

// ---- goal listings -------------------------------------------------------------------------

std::vector<std::pair<NodeConc, NodePrem>> unsolvedChains(const GoalMap& goals);
std::vector<std::pair<NodeConc, NodePrem>> unsolvedChains(const System& s);
std::vector<std::pair<NodePrem, LNFact>> unsolvedPremises(const System& s);

// A trivial goal's place: the premise of a premise goal, or the node of a KU action goal.
using TrivialGoalPlace = std::variant<NodePrem, NodeId>;
// Unsolved premise goals and KU action goals whose fact is trivial, in reverse goal order.
std::vector<std::pair<TrivialGoalPlace, LNFact>> unsolvedTrivialGoals(const System& s);

// ---- relations -----------------------------------------------------------------------------

using NodePair = std::pair<NodeId, NodeId>;

// (conclusion node, premise node) of every edge in set order, then of every unsolved chain in
// goal order; duplicates kept.
std::vector<NodePair> rawEdgeRel(const EdgeSet& edges, const GoalMap& goals);
std::vector<NodePair> rawEdgeRel(const System& s);
// (smaller, larger) of every ordering atom in set order, then `rawEdgeRel`.
std::vector<NodePair> rawLessRel(const System& s);

// The (smaller, larger) pairs of the ordering atoms; edges and chains are not included.
std::set<NodePair> getLessAtoms(const System& s);

// Whether the system forces node i before node j: an ordering atom (i, j), or j reachable from
// i along `rawLessRel`. Prepared once per system and asked many times; the pair set and the
// relation are computed on first need and shared by every copy. A node counts as reachable from
// itself, so (i, i) is always true.
class AlwaysBefore {
 public:
  explicit AlwaysBefore(const System& s);
  bool operator()(const NodeId& i, const NodeId& j) const;

  // `rawLessRel` indexed once: the nodes in ascending order and each one's successors.
  struct Relation {
    std::map<NodeId, std::size_t> index;
    std::vector<std::vector<std::size_t>> succ;
  };

 private:
  utils::Lazy<std::set<NodePair>> lessPairs_;
  utils::Lazy<Relation> relation_;
};
AlwaysBefore alwaysBefore(const System& s);

// ---- yes/no tests --------------------------------------------------------------------------

bool dgIsNotEmpty(const System& s);
// Nodes, open actions, open chains, edges, ordering atoms; tested in this order.
bool nonEmptyGraph(const System& s);
bool isLast(const System& s, const NodeId& i);
// A node, the last node, or the node of an unsolved action goal; tested in this order.
bool isInTrace(const System& s, const NodeId& i);
bool allFormulasAreSolved(const System& s);
inline bool isDiffSystem(const System& s) {
  return s._sDiffSystem;
}

// ---- comparison up to new variables --------------------------------------------------------

// The structural order with the new-variable terms of the node map's rule instances left out,
// unless either system is a diff system (then the structural order itself).
std::weak_ordering compareSystemsUpToNewVars(const System& a, const System& b);

// ---- largest index -------------------------------------------------------------------------

// The first index above every variable index of the system: the fold that `term::avoid` makes,
// answered from the terms' cached largest indices.
utils::Integer avoidSystem(const System& s);
// The same for one rule instance (`term::avoid` of it).
utils::Integer avoidRuleInst(const RuleACInst& r);

}  // namespace diduro

// ---- free variables and substitution -------------------------------------------------------

namespace term {

// Persistent containers and shared values traverse like std::set, std::map and the value itself:
// elements ascending, mapped sets and maps rebuilt with the later of equal images.
template <class X, class Cmp>
struct HasFrees<utils::PersistentSet<X, Cmp>> {
  using S = utils::PersistentSet<X, Cmp>;
  template <class F>
  static void foldFrees(F& f, const S& xs) {
    for (const auto& x : xs) HasFrees<X>::foldFrees(f, x);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const S& xs) {
    for (const auto& x : xs) HasFrees<X>::foldFreesOcc(f, ctx, x);
  }
  template <class F>
  static S mapFrees(F& f, const S& xs) {
    return xs.map([&](const X& x) { return HasFrees<X>::mapFrees(f, x); });
  }
};

template <class K, class X, class Cmp>
struct HasFrees<utils::PersistentMap<K, X, Cmp>> {
  using M = utils::PersistentMap<K, X, Cmp>;
  template <class F>
  static void foldFrees(F& f, const M& m) {
    for (const auto& [k, x] : m) {
      HasFrees<K>::foldFrees(f, k);
      HasFrees<X>::foldFrees(f, x);
    }
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const M& m) {
    for (const auto& [k, x] : m) {
      HasFrees<K>::foldFreesOcc(f, ctx, k);
      HasFrees<X>::foldFreesOcc(f, ctx, x);
    }
  }
  template <class F>
  static M mapFrees(F& f, const M& m) {
    return m.mapEntries([&](const std::pair<K, X>& e) {
      K k = HasFrees<K>::mapFrees(f, e.first);
      X x = HasFrees<X>::mapFrees(f, e.second);
      return std::pair<K, X>{std::move(k), std::move(x)};
    });
  }
};

template <class X>
struct HasFrees<utils::Shared<X>> {
  template <class F>
  static void foldFrees(F& f, const utils::Shared<X>& x) {
    HasFrees<X>::foldFrees(f, *x);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const utils::Shared<X>& x) {
    HasFrees<X>::foldFreesOcc(f, ctx, *x);
  }
  template <class F>
  static utils::Shared<X> mapFrees(F& f, const utils::Shared<X>& x) {
    return utils::Shared<X>(HasFrees<X>::mapFrees(f, *x));
  }
};

template <class X, class Cmp>
struct Apply<utils::PersistentSet<X, Cmp>> {
  static utils::PersistentSet<X, Cmp> apply(const LNSubst& s,
                                            const utils::PersistentSet<X, Cmp>& xs) {
    return xs.map([&](const X& x) { return Apply<X>::apply(s, x); });
  }
};
template <class X>
struct Apply<utils::Shared<X>> {
  static utils::Shared<X> apply(const LNSubst& s, const utils::Shared<X>& x) {
    return utils::Shared<X>(Apply<X>::apply(s, *x));
  }
};

template <>
struct HasFrees<diduro::GoalStatus> : NoFrees<diduro::GoalStatus> {};

// The ten fields that can hold variables, in field order; the occurrence fold sees the node map
// only, under the labels "a" and "system". Mapping rebuilds the sets and maps, so elements and
// keys that become equal merge.
template <>
struct HasFrees<diduro::System> {
  using S = diduro::System;
  // A set of closed formulas (the lemmas, often all the hypotheses) stays the one it is.
  template <class F>
  static utils::Shared<diduro::FormulaSet> mapFormulas(F& f,
                                                       const utils::Shared<diduro::FormulaSet>& x) {
    if (std::none_of(x->begin(), x->end(), [](const auto& g) { return g.hasFrees(); })) return x;
    return HasFrees<utils::Shared<diduro::FormulaSet>>::mapFrees(f, x);
  }
  template <class F>
  static void foldFrees(F& f, const S& s) {
    HasFrees<diduro::NodeMap>::foldFrees(f, s._sNodes);
    HasFrees<diduro::EdgeSet>::foldFrees(f, s._sEdges);
    HasFrees<diduro::LessAtomSet>::foldFrees(f, s._sLessAtoms);
    if (s._sLastAtom) f(*s._sLastAtom);
    HasFrees<diduro::SubtermStore>::foldFrees(f, *s._sSubtermStore);
    HasFrees<diduro::EqStore>::foldFrees(f, *s._sEqStore);
    HasFrees<diduro::FormulaSet>::foldFrees(f, *s._sFormulas);
    HasFrees<diduro::FormulaSet>::foldFrees(f, *s._sSolvedFormulas);
    HasFrees<diduro::FormulaSet>::foldFrees(f, *s._sLemmas);
    HasFrees<diduro::GoalMap>::foldFrees(f, s._sGoals);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const S& s) {
    HasFrees<diduro::NodeMap>::foldFreesOcc(f, pushLabel(pushLabel(ctx, "system"), "a"), s._sNodes);
  }
  template <class F>
  static S mapFrees(F& f, const S& s) {
    S out;
    out._sNodes = HasFrees<diduro::NodeMap>::mapFrees(f, s._sNodes);
    out._sEdges = HasFrees<diduro::EdgeSet>::mapFrees(f, s._sEdges);
    out._sLessAtoms = HasFrees<diduro::LessAtomSet>::mapFrees(f, s._sLessAtoms);
    if (s._sLastAtom) out._sLastAtom = f(*s._sLastAtom);
    out._sSubtermStore =
        HasFrees<utils::Shared<diduro::SubtermStore>>::mapFrees(f, s._sSubtermStore);
    out._sEqStore = HasFrees<utils::Shared<diduro::EqStore>>::mapFrees(f, s._sEqStore);
    out._sFormulas = mapFormulas(f, s._sFormulas);
    out._sSolvedFormulas = mapFormulas(f, s._sSolvedFormulas);
    out._sLemmas = mapFormulas(f, s._sLemmas);
    out._sGoals = HasFrees<diduro::GoalMap>::mapFrees(f, s._sGoals);
    out._sNextGoalNr = s._sNextGoalNr;
    out._sSourceKind = s._sSourceKind;
    out._sDiffSystem = s._sDiffSystem;
    return out;
  }
};

// The goal, then the cases in order (each its name parts, then its system); no occurrences.
template <>
struct HasFrees<diduro::Source> {
  using S = diduro::Source;
  template <class F>
  static void foldFrees(F& f, const S& s) {
    HasFrees<diduro::Goal>::foldFrees(f, s._cdGoal);
    for (const auto& c : s._cdCases) HasFrees<diduro::System>::foldFrees(f, c.second);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const S&) {}
  template <class F>
  static S mapFrees(F& f, const S& s) {
    diduro::Goal g = HasFrees<diduro::Goal>::mapFrees(f, s._cdGoal);
    utils::Disj<diduro::SourceCase> cases;
    cases.getDisj.reserve(s._cdCases.size());
    for (const auto& c : s._cdCases)
      cases.getDisj.emplace_back(c.first, HasFrees<diduro::System>::mapFrees(f, c.second));
    return S{std::move(g), std::move(cases)};
  }
};

// Node keys, edges and goals stay as they are; the rule instances, ordering atoms, last node,
// stores and formula sets are substituted. The node map keeps its shape.
template <>
struct Apply<diduro::System> {
  static diduro::System apply(const LNSubst& s, const diduro::System& sys);
};
template <>
struct Apply<diduro::Source> {
  static diduro::Source apply(const LNSubst& s, const diduro::Source& src);
};

template <>
inline utils::Integer avoid<diduro::System>(const diduro::System& s) {
  return diduro::avoidSystem(s);
}

}  // namespace term
