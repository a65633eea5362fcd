// Why a constraint system describes no trace. A finished proof case records one of these and the
// printed proof shows it after "contradiction", so the texts below are part of the proof output.
// The variant's position is the order's first key and the encoding byte (0 to 13).
#pragma once

#include <compare>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "Diduro/Guarded/Constraints.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "utils/Doc.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// The kinds without fields, each its bare constructor name at every precedence.
#define DIDURO_EMPTY_CONTRADICTION_(T)                                     \
  struct T {                                                               \
    friend bool operator==(const T&, const T&) = default;                  \
    friend std::strong_ordering operator<=>(const T&, const T&) = default; \
  };                                                                       \
  ORVEL_CONSTRUCTOR(T)

DIDURO_EMPTY_CONTRADICTION_(Cyclic)
DIDURO_EMPTY_CONTRADICTION_(SubtermCyclic)
DIDURO_EMPTY_CONTRADICTION_(NonNormalTerms)
DIDURO_EMPTY_CONTRADICTION_(ForbiddenExp)
DIDURO_EMPTY_CONTRADICTION_(ForbiddenBP)
DIDURO_EMPTY_CONTRADICTION_(ForbiddenKD)
DIDURO_EMPTY_CONTRADICTION_(ImpossibleChain)
DIDURO_EMPTY_CONTRADICTION_(ForbiddenChain)

// (i, j, k): the injective fact concluded at i is also consumed or produced at j, between i and
// the premise at k. One field: the debug text shows the triple in one pair of parentheses and
// the encoding writes the three node ids with nothing around them.
struct NonInjectiveFactInstance {
  std::tuple<NodeId, NodeId, NodeId> nodes;
  friend bool operator==(const NonInjectiveFactInstance&,
                         const NonInjectiveFactInstance&) = default;
  friend std::strong_ordering operator<=>(const NonInjectiveFactInstance&,
                                          const NonInjectiveFactInstance&) = default;
};
ORVEL_CONSTRUCTOR(NonInjectiveFactInstance, nodes)

DIDURO_EMPTY_CONTRADICTION_(IncompatibleEqs)
DIDURO_EMPTY_CONTRADICTION_(FormulasFalse)
#undef DIDURO_EMPTY_CONTRADICTION_

// The message is derived both before and after the node. No check builds it; it arises only from
// stored proofs (decoding) and from mapping the variables of one.
struct SuperfluousLearn {
  term::LNTerm term;
  NodeId node;
  friend bool operator==(const SuperfluousLearn&, const SuperfluousLearn&) = default;
  friend std::strong_ordering operator<=>(const SuperfluousLearn& a, const SuperfluousLearn& b) {
    if (auto c = a.term <=> b.term; c != 0) return c;
    return a.node <=> b.node;
  }
};
ORVEL_CONSTRUCTOR(SuperfluousLearn, term, node)

// (l, j): node j is in the trace after the last node l. One field, as for the triple above.
struct NodeAfterLast {
  std::pair<NodeId, NodeId> nodes;
  friend bool operator==(const NodeAfterLast&, const NodeAfterLast&) = default;
  friend std::strong_ordering operator<=>(const NodeAfterLast&, const NodeAfterLast&) = default;
};
ORVEL_CONSTRUCTOR(NodeAfterLast, nodes)

// A knowledge goal of a term holding a fresh value outside every exponent, where its rule
// concludes it inside exponents only, or of an exponentiation holding one that its rule concludes
// nothing from. Last, so that the encodings of the kinds before it stay as they were.
struct HiddenFresh {
  friend bool operator==(const HiddenFresh&, const HiddenFresh&) = default;
  friend std::strong_ordering operator<=>(const HiddenFresh&, const HiddenFresh&) = default;
};
ORVEL_CONSTRUCTOR(HiddenFresh)

using Contradiction =
    std::variant<Cyclic, SubtermCyclic, NonNormalTerms, ForbiddenExp, ForbiddenBP, ForbiddenKD,
                 ImpossibleChain, ForbiddenChain, NonInjectiveFactInstance, IncompatibleEqs,
                 FormulasFalse, SuperfluousLearn, NodeAfterLast, HiddenFresh>;

// The short reason shown inside the comment of a finished case: "cyclic", "non-injective facts
// (i,j,k)" (no blanks in the triple), "node j after last node l" (the later node first), and for
// a superfluous learn the quoted term, "derived before and after" and the quoted node.
utils::Doc prettyContradiction(const Contradiction& c);

}  // namespace diduro

// ---- free variables ------------------------------------------------------------------------
// The plain fold and the map visit the node ids (and the term) in field order; the occurrence fold
// reports nothing, not even for the kinds that hold node ids.

namespace term {

template <>
struct HasFrees<diduro::Contradiction> {
  using C = diduro::Contradiction;
  template <class F>
  static void foldFrees(F& f, const C& c) {
    if (const auto* n = std::get_if<diduro::NonInjectiveFactInstance>(&c)) {
      f(std::get<0>(n->nodes));
      f(std::get<1>(n->nodes));
      f(std::get<2>(n->nodes));
    } else if (const auto* s = std::get_if<diduro::SuperfluousLearn>(&c)) {
      HasFrees<LNTerm>::foldFrees(f, s->term);
      f(s->node);
    } else if (const auto* a = std::get_if<diduro::NodeAfterLast>(&c)) {
      f(a->nodes.first);
      f(a->nodes.second);
    }
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const C&) {}
  template <class F>
  static C mapFrees(F& f, const C& c) {
    if (const auto* n = std::get_if<diduro::NonInjectiveFactInstance>(&c)) {
      LVar i = f(std::get<0>(n->nodes));
      LVar j = f(std::get<1>(n->nodes));
      LVar k = f(std::get<2>(n->nodes));
      return diduro::NonInjectiveFactInstance{{std::move(i), std::move(j), std::move(k)}};
    }
    if (const auto* s = std::get_if<diduro::SuperfluousLearn>(&c)) {
      LNTerm t = HasFrees<LNTerm>::mapFrees(f, s->term);
      LVar v = f(s->node);
      return diduro::SuperfluousLearn{std::move(t), std::move(v)};
    }
    if (const auto* a = std::get_if<diduro::NodeAfterLast>(&c)) {
      LVar l = f(a->nodes.first);
      LVar j = f(a->nodes.second);
      return diduro::NodeAfterLast{{std::move(l), std::move(j)}};
    }
    return c;
  }
};

}  // namespace term
