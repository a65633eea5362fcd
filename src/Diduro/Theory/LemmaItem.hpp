// Lemmas as a theory holds them: trace lemmas (`ProtoLemma`, over a formula type and a proof type,
// so that one record serves the lemma as read, in an open theory and in a closed one) and diff
// lemmas (`DiffLemma`, over a diff-proof type), with their trace quantifier and attributes.
//
// Equality, order, debug text and encoding are structural over every field: the plaintext, the
// modified flag, the original formula and the proof take part like the name does. They are the
// persisted form of a theory's lemmas, so no field may be skipped.
#pragma once

#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Theory/Module.hpp"
#include "utils/Binary.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// ---- trace quantifier -----------------------------------------------------------------------

// "exists-trace": the formula holds on some trace; "all-traces": on every trace.
enum class TraceQuantifier : std::uint8_t { ExistsTrace, AllTraces };
using enum TraceQuantifier;
ORVEL_ENUM(TraceQuantifier, ExistsTrace, AllTraces)

// ---- attributes -----------------------------------------------------------------------------
// In declaration order: the position is the order's first key and the encoded byte.

#define DIDURO_PLAIN_ATTRIBUTE_(T)                                         \
  struct T {                                                               \
    friend bool operator==(const T&, const T&) = default;                  \
    friend std::strong_ordering operator<=>(const T&, const T&) = default; \
  };                                                                       \
  ORVEL_CONSTRUCTOR(T)
DIDURO_PLAIN_ATTRIBUTE_(SourceLemma)
DIDURO_PLAIN_ATTRIBUTE_(ReuseLemma)
DIDURO_PLAIN_ATTRIBUTE_(ReuseDiffLemma)
DIDURO_PLAIN_ATTRIBUTE_(InvariantLemma)
DIDURO_PLAIN_ATTRIBUTE_(LHSLemma)
DIDURO_PLAIN_ATTRIBUTE_(RHSLemma)
#undef DIDURO_PLAIN_ATTRIBUTE_

// The name of a lemma this one does not assume; "ALL" hides every earlier lemma.
struct HideLemma {
  std::string name;
  friend bool operator==(const HideLemma&, const HideLemma&) = default;
  friend std::strong_ordering operator<=>(const HideLemma&, const HideLemma&) = default;
};
ORVEL_CONSTRUCTOR(HideLemma, name)

struct LemmaHeuristic {
  std::vector<GoalRanking> rankings;
  friend bool operator==(const LemmaHeuristic&, const LemmaHeuristic&) = default;
  friend std::weak_ordering operator<=>(const LemmaHeuristic&, const LemmaHeuristic&) = default;
};
ORVEL_CONSTRUCTOR(LemmaHeuristic, rankings)

// No reader builds it and nothing acts on it; it survives decoding and is never printed.
struct LemmaTactic {
  std::string name;
  friend bool operator==(const LemmaTactic&, const LemmaTactic&) = default;
  friend std::strong_ordering operator<=>(const LemmaTactic&, const LemmaTactic&) = default;
};
ORVEL_CONSTRUCTOR(LemmaTactic, name)

struct LemmaModule {
  std::vector<ModuleType> modules;
  friend bool operator==(const LemmaModule&, const LemmaModule&) = default;
  friend std::strong_ordering operator<=>(const LemmaModule&, const LemmaModule&) = default;
};
ORVEL_CONSTRUCTOR(LemmaModule, modules)

using LemmaAttribute =
    std::variant<SourceLemma, ReuseLemma, ReuseDiffLemma, InvariantLemma, HideLemma, LHSLemma,
                 RHSLemma, LemmaHeuristic, LemmaTactic, LemmaModule>;

// Whether an attribute of that alternative is in the list.
template <class A>
bool hasAttribute(const std::vector<LemmaAttribute>& as) {
  for (const auto& a : as)
    if (std::holds_alternative<A>(a)) return true;
  return false;
}

// ---- the records ----------------------------------------------------------------------------

// The constructor is `Lemma`; the debug text uses that name.
template <class F, class P>
struct ProtoLemma {
  std::string _lName;
  // The lemma's source text as read, comments removed; a fixed marker for built lemmas.
  std::string _lPlaintext;
  // Carried, never set by the library and never acted on.
  bool _lModified = false;
  TraceQuantifier _lTraceQuantifier = AllTraces;
  F _lFormula;
  // The formula as written, before macros were applied: what the printer shows.
  std::optional<F> _lOriginalFormula;
  // In the order written; attributes added later stand in front.
  std::vector<LemmaAttribute> _lAttributes;
  P _lProof;

  friend bool operator==(const ProtoLemma&, const ProtoLemma&) = default;
  friend auto operator<=>(const ProtoLemma&, const ProtoLemma&) = default;
  BOOST_DESCRIBE_CLASS(ProtoLemma, (),
                       (_lName, _lPlaintext, _lModified, _lTraceQuantifier, _lFormula,
                        _lOriginalFormula, _lAttributes, _lProof),
                       (), ())
  friend ORVEL_REFLECT_INFO_(ProtoLemma, "Lemma", Record)
};

template <class F, class P>
ProtoLemma<F, P> Lemma(std::string name, std::string plaintext, bool modified,
                       TraceQuantifier quantifier, F formula, std::optional<F> originalFormula,
                       std::vector<LemmaAttribute> attributes, P proof) {
  return ProtoLemma<F, P>{std::move(name),
                          std::move(plaintext),
                          modified,
                          quantifier,
                          std::move(formula),
                          std::move(originalFormula),
                          std::move(attributes),
                          std::move(proof)};
}

template <class P>
struct DiffLemma {
  std::string _lDiffName;
  std::vector<LemmaAttribute> _lDiffAttributes;
  P _lDiffProof;

  friend bool operator==(const DiffLemma&, const DiffLemma&) = default;
  friend auto operator<=>(const DiffLemma&, const DiffLemma&) = default;
  ORVEL_RECORD_IN_CLASS(DiffLemma, _lDiffName, _lDiffAttributes, _lDiffProof)
};

// ---- accessors ------------------------------------------------------------------------------
// Each gets (`get`, or a call), sets and modifies one field, copying the others unchanged; setting
// the formula leaves the original formula as it was. `lName`, `lAttributes` and `lPlaintext` are
// also the named-field getters a selector calls on either kind of lemma: on a diff lemma `lName`
// and `lAttributes` read `_lDiffName` and `_lDiffAttributes`, and a diff lemma has no plaintext.

namespace lemma_detail {

template <class Sel>
struct Accessor {
  template <class L>
  decltype(auto) get(const L& l) const {
    return Sel::ref(l);
  }
  template <class L>
  decltype(auto) operator()(const L& l) const {
    return Sel::ref(l);
  }
  // The value's type is not deduced, so that a braced list can be given.
  template <class L>
  L set(L l, std::remove_cvref_t<decltype(Sel::ref(std::declval<L&>()))> value) const {
    Sel::ref(l) = std::move(value);
    return l;
  }
  template <class L, class Fn>
  L modify(L l, Fn&& fn) const {
    auto& f = Sel::ref(l);
    f = std::invoke(std::forward<Fn>(fn), std::move(f));
    return l;
  }
};

#define DIDURO_LEMMA_FIELD_(Sel, field)                 \
  struct Sel {                                          \
    template <class F, class P>                         \
    static auto& ref(ProtoLemma<F, P>& l) {             \
      return l.field;                                   \
    }                                                   \
    template <class F, class P>                         \
    static const auto& ref(const ProtoLemma<F, P>& l) { \
      return l.field;                                   \
    }                                                   \
  };
#define DIDURO_DIFF_LEMMA_FIELD_(Sel, field)        \
  struct Sel {                                      \
    template <class P>                              \
    static auto& ref(DiffLemma<P>& l) {             \
      return l.field;                               \
    }                                               \
    template <class P>                              \
    static const auto& ref(const DiffLemma<P>& l) { \
      return l.field;                               \
    }                                               \
  };
DIDURO_LEMMA_FIELD_(PlaintextSel, _lPlaintext)
DIDURO_LEMMA_FIELD_(ModifiedSel, _lModified)
DIDURO_LEMMA_FIELD_(TraceQuantifierSel, _lTraceQuantifier)
DIDURO_LEMMA_FIELD_(FormulaSel, _lFormula)
DIDURO_LEMMA_FIELD_(OriginalFormulaSel, _lOriginalFormula)
DIDURO_LEMMA_FIELD_(ProofSel, _lProof)
DIDURO_DIFF_LEMMA_FIELD_(DiffNameSel, _lDiffName)
DIDURO_DIFF_LEMMA_FIELD_(DiffAttributesSel, _lDiffAttributes)
DIDURO_DIFF_LEMMA_FIELD_(DiffProofSel, _lDiffProof)
#undef DIDURO_LEMMA_FIELD_
#undef DIDURO_DIFF_LEMMA_FIELD_

// The two fields both kinds answer to.
struct NameSel {
  template <class F, class P>
  static auto& ref(ProtoLemma<F, P>& l) {
    return l._lName;
  }
  template <class F, class P>
  static const auto& ref(const ProtoLemma<F, P>& l) {
    return l._lName;
  }
  template <class P>
  static auto& ref(DiffLemma<P>& l) {
    return l._lDiffName;
  }
  template <class P>
  static const auto& ref(const DiffLemma<P>& l) {
    return l._lDiffName;
  }
};
struct AttributesSel {
  template <class F, class P>
  static auto& ref(ProtoLemma<F, P>& l) {
    return l._lAttributes;
  }
  template <class F, class P>
  static const auto& ref(const ProtoLemma<F, P>& l) {
    return l._lAttributes;
  }
  template <class P>
  static auto& ref(DiffLemma<P>& l) {
    return l._lDiffAttributes;
  }
  template <class P>
  static const auto& ref(const DiffLemma<P>& l) {
    return l._lDiffAttributes;
  }
};

}  // namespace lemma_detail

inline constexpr lemma_detail::Accessor<lemma_detail::NameSel> lName{};
inline constexpr lemma_detail::Accessor<lemma_detail::PlaintextSel> lPlaintext{};
inline constexpr lemma_detail::Accessor<lemma_detail::ModifiedSel> lModified{};
inline constexpr lemma_detail::Accessor<lemma_detail::TraceQuantifierSel> lTraceQuantifier{};
inline constexpr lemma_detail::Accessor<lemma_detail::FormulaSel> lFormula{};
inline constexpr lemma_detail::Accessor<lemma_detail::OriginalFormulaSel> lOriginalFormula{};
inline constexpr lemma_detail::Accessor<lemma_detail::AttributesSel> lAttributes{};
inline constexpr lemma_detail::Accessor<lemma_detail::ProofSel> lProof{};
inline constexpr lemma_detail::Accessor<lemma_detail::DiffNameSel> lDiffName{};
inline constexpr lemma_detail::Accessor<lemma_detail::DiffAttributesSel> lDiffAttributes{};
inline constexpr lemma_detail::Accessor<lemma_detail::DiffProofSel> lDiffProof{};

// ---- the proof inside -----------------------------------------------------------------------
// A lemma is a container of exactly one element, its proof.

// The lemma with its proof replaced by fn(proof); every other field is copied.
template <class Fn, class F, class P>
auto mapLemmaProof(Fn&& fn, const ProtoLemma<F, P>& l) {
  using Q = std::decay_t<std::invoke_result_t<Fn&, const P&>>;
  return ProtoLemma<F, Q>{l._lName,    l._lPlaintext,       l._lModified,   l._lTraceQuantifier,
                          l._lFormula, l._lOriginalFormula, l._lAttributes, fn(l._lProof)};
}
template <class Fn, class P>
auto mapDiffLemmaProof(Fn&& fn, const DiffLemma<P>& l) {
  using Q = std::decay_t<std::invoke_result_t<Fn&, const P&>>;
  return DiffLemma<Q>{l._lDiffName, l._lDiffAttributes, fn(l._lDiffProof)};
}
template <class Q, class F, class P>
ProtoLemma<F, Q> replaceLemmaProof(Q proof, const ProtoLemma<F, P>& l) {
  return mapLemmaProof([&](const P&) { return std::move(proof); }, l);
}
template <class Q, class P>
DiffLemma<Q> replaceDiffLemmaProof(Q proof, const DiffLemma<P>& l) {
  return mapDiffLemmaProof([&](const P&) { return std::move(proof); }, l);
}

// Traversal with an optional effect: the action runs once, on the proof; no proof, no lemma.
template <class Fn, class F, class P>
auto traverseLemmaProof(Fn&& fn, const ProtoLemma<F, P>& l) {
  using Q = typename std::decay_t<std::invoke_result_t<Fn&, const P&>>::value_type;
  std::optional<Q> q = fn(l._lProof);
  if (!q) return std::optional<ProtoLemma<F, Q>>{};
  return std::optional<ProtoLemma<F, Q>>(replaceLemmaProof(std::move(*q), l));
}
template <class F, class P>
std::optional<ProtoLemma<F, P>> sequenceLemmaProof(const ProtoLemma<F, std::optional<P>>& l) {
  return traverseLemmaProof([](const std::optional<P>& p) { return p; }, l);
}

// Folds see the proof once: a right fold gives f(proof, z), a left fold f(z, proof).
template <class Fn, class Z, class F, class P>
Z foldrLemma(Fn&& fn, Z z, const ProtoLemma<F, P>& l) {
  return fn(l._lProof, std::move(z));
}
template <class Fn, class Z, class F, class P>
Z foldlLemma(Fn&& fn, Z z, const ProtoLemma<F, P>& l) {
  return fn(std::move(z), l._lProof);
}
template <class F, class P>
std::vector<P> lemmaElements(const ProtoLemma<F, P>& l) {
  return {l._lProof};
}

}  // namespace diduro
