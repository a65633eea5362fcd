// The small values that name the parts of a constraint system (nodes, premise and conclusion
// references, dependency edges, ordering atoms with their reason) and the goals the solver
// discharges. Edges and ordering atoms live in ordered sets and goals are keys of the goal map,
// so the orders below decide what counts as one element.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Guarded/SplitId.hpp"
#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Model/FactType.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "term/LVar.hpp"
#include "utils/Accessor.hpp"
#include "utils/Binary.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// ---- nodes and their premises and conclusions ----------------------------------------------

// A node is named by its node variable.
using NodeId = term::LVar;

// A premise or conclusion of a node: the node, then the index into its rule instance.
using NodePrem = std::pair<NodeId, PremIdx>;
using NodeConc = std::pair<NodeId, ConcIdx>;

// ---- reasons -------------------------------------------------------------------------------

// Why an ordering atom was added; the position is its order and its encoding byte.
enum class Reason : std::uint8_t { Formula, InjectiveFacts, Fresh, Adversary, NormalForm };
ORVEL_ENUM(Reason, Formula, InjectiveFacts, Fresh, Adversary, NormalForm)

// "formula", "injective facts", "fresh value", "adversary", "normal form condition".
std::string_view reasonText(Reason r);
// The debug text is the reason's text at every precedence.
void showsPrec(std::string& out, int prec, Reason r);

// ---- edges ---------------------------------------------------------------------------------

// An edge of the dependency graph from a conclusion to the premise consuming its fact. Ordered by
// source, then target; each end by node variable, then index. Debug text in record syntax under
// the name "Edge".
struct Edge {
  NodeConc eSrc;
  NodePrem eTgt;

  friend bool operator==(const Edge&, const Edge&) = default;
  friend std::strong_ordering operator<=>(const Edge&, const Edge&) = default;
};
// Encoded as the conclusion pair, then the premise pair, each node variable then index.
ORVEL_RECORD(Edge, eSrc, eTgt)

inline const NodeConc& eSrc(const Edge& e) {
  return e.eSrc;
}
inline const NodePrem& eTgt(const Edge& e) {
  return e.eTgt;
}

// The names under which the edge and the reason types are described to generic traversals.
constexpr std::string_view dataTypeName(utils::Tag<Edge>) {
  return "Diduro.Constraint.System.Constraints.Edge";
}
constexpr std::string_view dataTypeName(utils::Tag<Reason>) {
  return "Diduro.Constraint.System.Constraints.Reason";
}
constexpr std::string_view dataConstructorName(utils::Tag<Reason>, Reason r) {
  switch (r) {
    case Reason::Formula:
      return "Formula";
    case Reason::InjectiveFacts:
      return "InjectiveFacts";
    case Reason::Fresh:
      return "Fresh";
    case Reason::Adversary:
      return "Adversary";
    case Reason::NormalForm:
      return "NormalForm";
  }
  return "";
}

// ---- ordering atoms ------------------------------------------------------------------------

// The smaller node happens strictly before the larger one. Only the two nodes take part in
// equality and order: a set of ordering atoms holds one atom per pair of nodes, and the reason
// of the one kept is whatever the caller's set operation keeps.
struct LessAtom {
  NodeId _laSmaller;
  NodeId _laLarger;
  Reason _laReason;

  friend bool operator==(const LessAtom& a, const LessAtom& b) {
    return a._laSmaller == b._laSmaller && a._laLarger == b._laLarger;
  }
  friend std::strong_ordering operator<=>(const LessAtom& a, const LessAtom& b) {
    if (auto c = a._laSmaller <=> b._laSmaller; c != 0) return c;
    return a._laLarger <=> b._laLarger;
  }
};
// "LessAtom {_laSmaller = i, _laLarger = j, _laReason = formula}"; encoded field by field.
ORVEL_RECORD(LessAtom, _laSmaller, _laLarger, _laReason)

inline constexpr auto laSmaller = utils::field(&LessAtom::_laSmaller);
inline constexpr auto laLarger = utils::field(&LessAtom::_laLarger);
inline constexpr auto laReason = utils::field(&LessAtom::_laReason);

// The atom between the edge's two nodes; both indices are dropped.
inline LessAtom lessAtomFromEdge(Reason r, const Edge& e) {
  return LessAtom{e.eSrc.first, e.eTgt.first, r};
}
// (smaller, larger); the reason is dropped.
std::pair<NodeId, NodeId> lessAtomToEdge(const LessAtom& a);
// lessAtomToEdge of every atom, in order, duplicates kept.
std::vector<std::pair<NodeId, NodeId>> getLessRel(const std::vector<LessAtom>& as);

// ---- goals ---------------------------------------------------------------------------------

// The action must happen at the node.
struct ActionG {
  NodeId node;
  LNFact action;
  friend bool operator==(const ActionG&, const ActionG&);
  friend std::strong_ordering operator<=>(const ActionG& a, const ActionG& b);
};
ORVEL_CONSTRUCTOR(ActionG, node, action)

// A chain of deconstruction steps must lead from the conclusion to the premise.
struct ChainG {
  NodeConc conc;
  NodePrem prem;
  friend bool operator==(const ChainG&, const ChainG&) = default;
  friend std::strong_ordering operator<=>(const ChainG&, const ChainG&) = default;
};
ORVEL_CONSTRUCTOR(ChainG, conc, prem)

// The fact needed at the premise must be provided.
struct PremiseG {
  NodePrem prem;
  LNFact fact;
  friend bool operator==(const PremiseG&, const PremiseG&);
  friend std::strong_ordering operator<=>(const PremiseG& a, const PremiseG& b);
};
ORVEL_CONSTRUCTOR(PremiseG, prem, fact)

// A case split over the equation store's disjunction with this number.
struct SplitG {
  SplitId split;
  friend bool operator==(const SplitG&, const SplitG&) = default;
  friend std::strong_ordering operator<=>(const SplitG&, const SplitG&) = default;
};
ORVEL_CONSTRUCTOR(SplitG, split)

// A case split over the alternatives of a disjunction of guarded formulas, kept in their order.
struct DisjG {
  utils::Disj<LNGuarded> disj;
  friend bool operator==(const DisjG&, const DisjG&);
  friend std::strong_ordering operator<=>(const DisjG& a, const DisjG& b);
};
ORVEL_CONSTRUCTOR(DisjG, disj)

// The first term is a subterm of the second.
struct SubtermG {
  std::pair<term::LNTerm, term::LNTerm> subterm;
  friend bool operator==(const SubtermG&, const SubtermG&);
  friend std::strong_ordering operator<=>(const SubtermG&, const SubtermG&);
};
ORVEL_CONSTRUCTOR(SubtermG, subterm)

// The variant's position is the goal order's first key and the encoding byte.
using Goal = std::variant<ActionG, ChainG, PremiseG, SplitG, DisjG, SubtermG>;

// The goals' comparisons are compiled once, in Goals.cpp: each one instantiates the comparison of
// facts, terms or guarded formulas, which nearly every unit that holds a goal would repeat.
std::strong_ordering compare(const Goal& a, const Goal& b);
// Of two equal goals, max gives the second and min the first.
const Goal& max(const Goal& a, const Goal& b);
const Goal& min(const Goal& a, const Goal& b);

inline bool isActionGoal(const Goal& g) {
  return g.index() == 0;
}
// An action goal whose fact is not a KU fact.
inline bool isStandardActionGoal(const Goal& g) {
  const auto* a = std::get_if<ActionG>(&g);
  return a && !isKUFact(a->action);
}
inline bool isChainGoal(const Goal& g) {
  return g.index() == 1;
}
inline bool isPremiseGoal(const Goal& g) {
  return g.index() == 2;
}
inline bool isSplitGoal(const Goal& g) {
  return g.index() == 3;
}
inline bool isDisjGoal(const Goal& g) {
  return g.index() == 4;
}
inline bool isSubtermGoal(const Goal& g) {
  return g.index() == 5;
}

}  // namespace diduro

// ---- substitution and free variables -------------------------------------------------------
// Node variables are replaced through the substitution of single variables; indices, reasons
// (enumerations, which the term layer already leaves alone) and split numbers are never touched.

namespace term {

template <>
struct HasFrees<diduro::Edge> {
  using E = diduro::Edge;
  template <class F>
  static void foldFrees(F& f, const E& e) {
    f(e.eSrc.first);
    f(e.eTgt.first);
  }
  // Under "edge", walked as the pair (eSrc, eTgt) of (node, index) pairs.
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const E& e) {
    HasFrees<std::pair<diduro::NodeConc, diduro::NodePrem>>::foldFreesOcc(
        f, pushLabel(ctx, "edge"), std::pair{e.eSrc, e.eTgt});
  }
  template <class F>
  static E mapFrees(F& f, const E& e) {
    diduro::NodeId src = f(e.eSrc.first);
    diduro::NodeId tgt = f(e.eTgt.first);
    return E{{std::move(src), e.eSrc.second}, {std::move(tgt), e.eTgt.second}};
  }
};

template <>
struct HasFrees<diduro::LessAtom> {
  using A = diduro::LessAtom;
  template <class F>
  static void foldFrees(F& f, const A& a) {
    f(a._laSmaller);
    f(a._laLarger);
  }
  // Under "lessAtom", walked as the pair (smaller, larger).
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const A& a) {
    HasFrees<std::pair<LVar, LVar>>::foldFreesOcc(f, pushLabel(ctx, "lessAtom"),
                                                  std::pair{a._laSmaller, a._laLarger});
  }
  template <class F>
  static A mapFrees(F& f, const A& a) {
    LVar s = f(a._laSmaller);
    LVar l = f(a._laLarger);
    return A{std::move(s), std::move(l), a._laReason};
  }
};

template <>
struct Apply<diduro::Edge> {
  static diduro::Edge apply(const LNSubst& s, const diduro::Edge& e) {
    return {{Apply<LVar>::apply(s, e.eSrc.first), e.eSrc.second},
            {Apply<LVar>::apply(s, e.eTgt.first), e.eTgt.second}};
  }
};

template <>
struct Apply<diduro::LessAtom> {
  static diduro::LessAtom apply(const LNSubst& s, const diduro::LessAtom& a) {
    return {Apply<LVar>::apply(s, a._laSmaller), Apply<LVar>::apply(s, a._laLarger), a._laReason};
  }
};

template <>
struct Apply<diduro::Goal> {
  using G = diduro::Goal;
  static G apply(const LNSubst& s, const G& g) {
    switch (g.index()) {
      case 0: {
        const auto& a = std::get<0>(g);
        return diduro::ActionG{Apply<LVar>::apply(s, a.node),
                               Apply<diduro::LNFact>::apply(s, a.action)};
      }
      case 1: {
        const auto& c = std::get<1>(g);
        return diduro::ChainG{{Apply<LVar>::apply(s, c.conc.first), c.conc.second},
                              {Apply<LVar>::apply(s, c.prem.first), c.prem.second}};
      }
      case 2: {
        const auto& p = std::get<2>(g);
        return diduro::PremiseG{{Apply<LVar>::apply(s, p.prem.first), p.prem.second},
                                Apply<diduro::LNFact>::apply(s, p.fact)};
      }
      case 3:
        return g;
      case 4:
        return diduro::DisjG{Apply<utils::Disj<diduro::LNGuarded>>::apply(s, std::get<4>(g).disj)};
      default: {
        const auto& t = std::get<5>(g).subterm;
        return diduro::SubtermG{
            {Apply<LNTerm>::apply(s, t.first), Apply<LNTerm>::apply(s, t.second)}};
      }
    }
  }
};

// Plain fold and map: the node variable before the fact's terms, the conclusion before the
// premise, the formulas and the terms in order; a split number has none. The occurrence fold
// covers action and chain goals only: the other goals report no occurrences.
template <>
struct HasFrees<diduro::Goal> {
  using G = diduro::Goal;
  template <class F>
  static void foldFrees(F& f, const G& g) {
    switch (g.index()) {
      case 0: {
        const auto& a = std::get<0>(g);
        f(a.node);
        HasFrees<diduro::LNFact>::foldFrees(f, a.action);
        return;
      }
      case 1: {
        const auto& c = std::get<1>(g);
        f(c.conc.first);
        f(c.prem.first);
        return;
      }
      case 2: {
        const auto& p = std::get<2>(g);
        f(p.prem.first);
        HasFrees<diduro::LNFact>::foldFrees(f, p.fact);
        return;
      }
      case 3:
        return;
      case 4:
        HasFrees<utils::Disj<diduro::LNGuarded>>::foldFrees(f, std::get<4>(g).disj);
        return;
      default:
        HasFrees<std::pair<LNTerm, LNTerm>>::foldFrees(f, std::get<5>(g).subterm);
        return;
    }
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const G& g) {
    if (const auto* a = std::get_if<0>(&g)) {
      HasFrees<std::pair<LVar, diduro::LNFact>>::foldFreesOcc(f, pushLabel(ctx, "ActionG"),
                                                              std::pair{a->node, a->action});
    } else if (const auto* c = std::get_if<1>(&g)) {
      HasFrees<std::pair<diduro::NodeConc, diduro::NodePrem>>::foldFreesOcc(
          f, pushLabel(ctx, "ChainG"), std::pair{c->conc, c->prem});
    }
  }
  template <class F>
  static G mapFrees(F& f, const G& g) {
    switch (g.index()) {
      case 0: {
        const auto& a = std::get<0>(g);
        LVar n = f(a.node);
        diduro::LNFact fact = HasFrees<diduro::LNFact>::mapFrees(f, a.action);
        return diduro::ActionG{std::move(n), std::move(fact)};
      }
      case 1: {
        const auto& c = std::get<1>(g);
        LVar cn = f(c.conc.first);
        LVar pn = f(c.prem.first);
        return diduro::ChainG{{std::move(cn), c.conc.second}, {std::move(pn), c.prem.second}};
      }
      case 2: {
        const auto& p = std::get<2>(g);
        LVar n = f(p.prem.first);
        diduro::LNFact fact = HasFrees<diduro::LNFact>::mapFrees(f, p.fact);
        return diduro::PremiseG{{std::move(n), p.prem.second}, std::move(fact)};
      }
      case 3:
        return g;
      case 4:
        return diduro::DisjG{
            HasFrees<utils::Disj<diduro::LNGuarded>>::mapFrees(f, std::get<4>(g).disj)};
      default:
        return diduro::SubtermG{
            HasFrees<std::pair<LNTerm, LNTerm>>::mapFrees(f, std::get<5>(g).subterm)};
    }
  }
};

}  // namespace term
