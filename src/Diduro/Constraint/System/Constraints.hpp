// The small values that name the parts of a constraint system (nodes, premise and conclusion
// references, dependency edges, ordering atoms with their reason) and the goals the solver
// discharges. Edges and ordering atoms live in ordered sets and goals are keys of the goal map,
// so the orders below decide what counts as one element.
//
// The node references are written over the rule model's index types (`ConcIdx`, `PremIdx`),
// passed as template arguments: any index type with an order, a debug text, an encoding, no free
// variables and its integer in `getConcIdx` or `getPremIdx` fits.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/System/Guarded.hpp"
#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Model/FactType.hpp"
#include "Diduro/Tools/SplitId.hpp"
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
template <class Idx>
using NodeRef = std::pair<NodeId, Idx>;

// The integer of a premise or conclusion index.
template <class Idx>
std::int64_t nodeIndexValue(const Idx& i) {
  if constexpr (requires { i.getPremIdx; }) {
    return static_cast<std::int64_t>(i.getPremIdx);
  } else {
    return static_cast<std::int64_t>(i.getConcIdx);
  }
}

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
template <class ConcIdx, class PremIdx>
struct EdgeOf {
  NodeRef<ConcIdx> eSrc;
  NodeRef<PremIdx> eTgt;

  friend bool operator==(const EdgeOf&, const EdgeOf&) = default;
  friend auto operator<=>(const EdgeOf&, const EdgeOf&) = default;

  friend void showsPrec(std::string& out, int prec, const EdgeOf& e) {
    utils::showRecord(out, prec, "Edge", utils::field("eSrc", e.eSrc), utils::field("eTgt", e.eTgt));
  }
  // Encoded as the conclusion pair, then the premise pair, each node variable then index.
  ORVEL_RECORD_IN_CLASS(EdgeOf, eSrc, eTgt)
};

template <class C, class P>
const NodeRef<C>& eSrc(const EdgeOf<C, P>& e) {
  return e.eSrc;
}
template <class C, class P>
const NodeRef<P>& eTgt(const EdgeOf<C, P>& e) {
  return e.eTgt;
}

// The names under which the edge and the reason types are described to generic traversals.
template <class C, class P>
constexpr std::string_view dataTypeName(utils::Tag<EdgeOf<C, P>>) {
  return "Diduro.Constraint.System.Constraints.Edge";
}
constexpr std::string_view dataTypeName(utils::Tag<Reason>) {
  return "Diduro.Constraint.System.Constraints.Reason";
}
constexpr std::string_view dataConstructorName(utils::Tag<Reason>, Reason r) {
  switch (r) {
    case Reason::Formula: return "Formula";
    case Reason::InjectiveFacts: return "InjectiveFacts";
    case Reason::Fresh: return "Fresh";
    case Reason::Adversary: return "Adversary";
    case Reason::NormalForm: return "NormalForm";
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
template <class C, class P>
LessAtom lessAtomFromEdge(Reason r, const EdgeOf<C, P>& e) {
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
  friend bool operator==(const ActionG&, const ActionG&) = default;
  friend std::strong_ordering operator<=>(const ActionG& a, const ActionG& b) {
    if (auto c = a.node <=> b.node; c != 0) return c;
    return a.action <=> b.action;
  }
};
ORVEL_CONSTRUCTOR(ActionG, node, action)

// A chain of deconstruction steps must lead from the conclusion to the premise.
template <class ConcIdx, class PremIdx>
struct ChainGOf {
  NodeRef<ConcIdx> conc;
  NodeRef<PremIdx> prem;
  friend bool operator==(const ChainGOf&, const ChainGOf&) = default;
  friend auto operator<=>(const ChainGOf&, const ChainGOf&) = default;
  friend void showsPrec(std::string& out, int prec, const ChainGOf& g) {
    utils::showCon(out, prec, "ChainG", g.conc, g.prem);
  }
  ORVEL_CONSTRUCTOR_IN_CLASS(ChainGOf, conc, prem)
};

// The fact needed at the premise must be provided.
template <class PremIdx>
struct PremiseGOf {
  NodeRef<PremIdx> prem;
  LNFact fact;
  friend bool operator==(const PremiseGOf&, const PremiseGOf&) = default;
  friend std::strong_ordering operator<=>(const PremiseGOf& a, const PremiseGOf& b) {
    if (auto c = a.prem <=> b.prem; c != 0) return c;
    return a.fact <=> b.fact;
  }
  friend void showsPrec(std::string& out, int prec, const PremiseGOf& g) {
    utils::showCon(out, prec, "PremiseG", g.prem, g.fact);
  }
  ORVEL_CONSTRUCTOR_IN_CLASS(PremiseGOf, prem, fact)
};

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
  friend bool operator==(const DisjG&, const DisjG&) = default;
  friend std::strong_ordering operator<=>(const DisjG& a, const DisjG& b) {
    return std::lexicographical_compare_three_way(a.disj.getDisj.begin(), a.disj.getDisj.end(),
                                                  b.disj.getDisj.begin(), b.disj.getDisj.end());
  }
};
ORVEL_CONSTRUCTOR(DisjG, disj)

// The first term is a subterm of the second.
struct SubtermG {
  std::pair<term::LNTerm, term::LNTerm> subterm;
  friend bool operator==(const SubtermG&, const SubtermG&) = default;
  friend std::strong_ordering operator<=>(const SubtermG&, const SubtermG&) = default;
};
ORVEL_CONSTRUCTOR(SubtermG, subterm)

// The variant's position is the goal order's first key and the encoding byte.
template <class ConcIdx, class PremIdx>
using GoalOf =
    std::variant<ActionG, ChainGOf<ConcIdx, PremIdx>, PremiseGOf<PremIdx>, SplitG, DisjG, SubtermG>;

template <class C, class P>
std::strong_ordering compare(const GoalOf<C, P>& a, const GoalOf<C, P>& b) {
  return a <=> b;
}
// Of two equal goals, max gives the second and min the first.
template <class C, class P>
const GoalOf<C, P>& max(const GoalOf<C, P>& a, const GoalOf<C, P>& b) {
  return b < a ? a : b;
}
template <class C, class P>
const GoalOf<C, P>& min(const GoalOf<C, P>& a, const GoalOf<C, P>& b) {
  return b < a ? b : a;
}

template <class C, class P>
bool isActionGoal(const GoalOf<C, P>& g) {
  return g.index() == 0;
}
// An action goal whose fact is not a KU fact.
template <class C, class P>
bool isStandardActionGoal(const GoalOf<C, P>& g) {
  const auto* a = std::get_if<ActionG>(&g);
  return a && !isKUFact(a->action);
}
template <class C, class P>
bool isChainGoal(const GoalOf<C, P>& g) {
  return g.index() == 1;
}
template <class C, class P>
bool isPremiseGoal(const GoalOf<C, P>& g) {
  return g.index() == 2;
}
template <class C, class P>
bool isSplitGoal(const GoalOf<C, P>& g) {
  return g.index() == 3;
}
template <class C, class P>
bool isDisjGoal(const GoalOf<C, P>& g) {
  return g.index() == 4;
}
template <class C, class P>
bool isSubtermGoal(const GoalOf<C, P>& g) {
  return g.index() == 5;
}

}  // namespace diduro

// ---- substitution and free variables -------------------------------------------------------
// Node variables are replaced through the substitution of single variables; indices, reasons
// (enumerations, which the term layer already leaves alone) and split numbers are never touched.

namespace term {

template <class C, class P>
struct HasFrees<diduro::EdgeOf<C, P>> {
  using E = diduro::EdgeOf<C, P>;
  template <class F>
  static void foldFrees(F& f, const E& e) {
    f(e.eSrc.first);
    f(e.eTgt.first);
  }
  // Under "edge", walked as the pair (eSrc, eTgt) of (node, index) pairs.
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const E& e) {
    HasFrees<std::pair<diduro::NodeRef<C>, diduro::NodeRef<P>>>::foldFreesOcc(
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

template <class C, class P>
struct Apply<diduro::EdgeOf<C, P>> {
  static diduro::EdgeOf<C, P> apply(const LNSubst& s, const diduro::EdgeOf<C, P>& e) {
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

template <class C, class P>
struct Apply<std::variant<diduro::ActionG, diduro::ChainGOf<C, P>, diduro::PremiseGOf<P>,
                          diduro::SplitG, diduro::DisjG, diduro::SubtermG>> {
  using G = diduro::GoalOf<C, P>;
  static G apply(const LNSubst& s, const G& g) {
    switch (g.index()) {
      case 0: {
        const auto& a = std::get<0>(g);
        return diduro::ActionG{Apply<LVar>::apply(s, a.node), Apply<diduro::LNFact>::apply(s, a.action)};
      }
      case 1: {
        const auto& c = std::get<1>(g);
        return diduro::ChainGOf<C, P>{{Apply<LVar>::apply(s, c.conc.first), c.conc.second},
                                      {Apply<LVar>::apply(s, c.prem.first), c.prem.second}};
      }
      case 2: {
        const auto& p = std::get<2>(g);
        return diduro::PremiseGOf<P>{{Apply<LVar>::apply(s, p.prem.first), p.prem.second},
                                     Apply<diduro::LNFact>::apply(s, p.fact)};
      }
      case 3: return g;
      case 4:
        return diduro::DisjG{Apply<utils::Disj<diduro::LNGuarded>>::apply(s, std::get<4>(g).disj)};
      default: {
        const auto& t = std::get<5>(g).subterm;
        return diduro::SubtermG{{Apply<LNTerm>::apply(s, t.first), Apply<LNTerm>::apply(s, t.second)}};
      }
    }
  }
};

// Plain fold and map: the node variable before the fact's terms, the conclusion before the
// premise, the formulas and the terms in order; a split number has none. The occurrence fold
// covers action and chain goals only: the other goals report no occurrences.
template <class C, class P>
struct HasFrees<std::variant<diduro::ActionG, diduro::ChainGOf<C, P>, diduro::PremiseGOf<P>,
                             diduro::SplitG, diduro::DisjG, diduro::SubtermG>> {
  using G = diduro::GoalOf<C, P>;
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
      case 3: return;
      case 4: HasFrees<utils::Disj<diduro::LNGuarded>>::foldFrees(f, std::get<4>(g).disj); return;
      default: HasFrees<std::pair<LNTerm, LNTerm>>::foldFrees(f, std::get<5>(g).subterm); return;
    }
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const G& g) {
    if (const auto* a = std::get_if<0>(&g)) {
      HasFrees<std::pair<LVar, diduro::LNFact>>::foldFreesOcc(f, pushLabel(ctx, "ActionG"),
                                                              std::pair{a->node, a->action});
    } else if (const auto* c = std::get_if<1>(&g)) {
      HasFrees<std::pair<diduro::NodeRef<C>, diduro::NodeRef<P>>>::foldFreesOcc(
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
        return diduro::ChainGOf<C, P>{{std::move(cn), c.conc.second}, {std::move(pn), c.prem.second}};
      }
      case 2: {
        const auto& p = std::get<2>(g);
        LVar n = f(p.prem.first);
        diduro::LNFact fact = HasFrees<diduro::LNFact>::mapFrees(f, p.fact);
        return diduro::PremiseGOf<P>{{std::move(n), p.prem.second}, std::move(fact)};
      }
      case 3: return g;
      case 4:
        return diduro::DisjG{HasFrees<utils::Disj<diduro::LNGuarded>>::mapFrees(f, std::get<4>(g).disj)};
      default:
        return diduro::SubtermG{HasFrees<std::pair<LNTerm, LNTerm>>::mapFrees(f, std::get<5>(g).subterm)};
    }
  }
};

}  // namespace term
