// The items a theory is made of, in the order they were added: `DiduroItem` for trace theories and
// `DiffDiduroItem` for diff theories. Both are parameterised by the payloads that change from one
// stage of a theory to the next (rules as written or closed, proof skeletons or incremental
// proofs, front-end elements or a placeholder for them), so one item type serves every stage.
//
// The alternative's position is the order's first key and the encoded byte; the two types order
// their text and macro items differently (3/6 against 6/5), and each keeps its own order.
#pragma once

#include <compare>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Model/Restriction.hpp"
#include "Diduro/Syntactic/Predicate.hpp"
#include "Diduro/Theory/LemmaItem.hpp"
#include "term/Macro.hpp"
#include "utils/Binary.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// ---- macro lists ------------------------------------------------------------------------------
// A macro block: each macro a name (written as a byte string, the UTF-8 bytes of its name), its
// parameters and its body; shown as the triple ("name",[params],body).

void showMacroList(std::string& out, const std::vector<term::LNMacro>& ms);
void encodeMacroList(utils::Encoder& e, const std::vector<term::LNMacro>& ms);
std::vector<term::LNMacro> decodeMacroList(utils::Decoder& d);
// The name bytewise, then the parameters, then the body; lists lexicographically.
std::weak_ordering compareMacroLists(const std::vector<term::LNMacro>& a,
                                     const std::vector<term::LNMacro>& b);

namespace item_detail {
// A macro block item of either item type; `Name` is the alternative's shown name.
template <const char* Name>
struct MacroBlock {
  std::vector<term::LNMacro> macros;

  friend bool operator==(const MacroBlock&, const MacroBlock&) = default;
  friend std::weak_ordering operator<=>(const MacroBlock& a, const MacroBlock& b) {
    return compareMacroLists(a.macros, b.macros);
  }
  friend void showsPrec(std::string& out, int prec, const MacroBlock& m) {
    utils::showParen(out, prec >= utils::kAppPrec, [&] {
      out += Name;
      out += ' ';
      showMacroList(out, m.macros);
    });
  }
  friend void encode(utils::Encoder& e, const MacroBlock& m) { encodeMacroList(e, m.macros); }
  friend MacroBlock decode(utils::Decoder& d, utils::Tag<MacroBlock>) {
    return MacroBlock{decodeMacroList(d)};
  }
  friend constexpr std::size_t encodedMinSize(utils::Tag<MacroBlock>) { return 8; }
};
inline constexpr char kMacroItemName[] = "MacroItem";
inline constexpr char kDiffMacroItemName[] = "DiffMacroItem";
}  // namespace item_detail

// ---- trace-theory items -----------------------------------------------------------------------

template <class R>
struct RuleItem {
  R rule;
  friend bool operator==(const RuleItem&, const RuleItem&) = default;
  friend auto operator<=>(const RuleItem&, const RuleItem&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(RuleItem, rule)
};

template <class P>
struct LemmaItem {
  ProtoLemma<LNFormula, P> lemma;
  friend bool operator==(const LemmaItem&, const LemmaItem&) = default;
  friend auto operator<=>(const LemmaItem&, const LemmaItem&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(LemmaItem, lemma)
};

struct RestrictionItem {
  Restriction restriction;
  friend bool operator==(const RestrictionItem&, const RestrictionItem&) = default;
  friend auto operator<=>(const RestrictionItem&, const RestrictionItem&) = default;
};
ORVEL_CONSTRUCTOR(RestrictionItem, restriction)

// A formal comment: its header word and its body.
struct TextItem {
  std::pair<std::string, std::string> text;
  friend bool operator==(const TextItem&, const TextItem&) = default;
  friend auto operator<=>(const TextItem&, const TextItem&) = default;
};
ORVEL_CONSTRUCTOR(TextItem, text)

struct ConfigBlockItem {
  std::string config;
  friend bool operator==(const ConfigBlockItem&, const ConfigBlockItem&) = default;
  friend auto operator<=>(const ConfigBlockItem&, const ConfigBlockItem&) = default;
};
ORVEL_CONSTRUCTOR(ConfigBlockItem, config)

struct PredicateItem {
  Predicate predicate;
  friend bool operator==(const PredicateItem&, const PredicateItem&) = default;
  friend auto operator<=>(const PredicateItem&, const PredicateItem&) = default;
};
ORVEL_CONSTRUCTOR(PredicateItem, predicate)

using MacroItem = item_detail::MacroBlock<item_detail::kMacroItemName>;

template <class E>
struct TranslationItem {
  E element;
  friend bool operator==(const TranslationItem&, const TranslationItem&) = default;
  friend auto operator<=>(const TranslationItem&, const TranslationItem&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(TranslationItem, element)
};
// A translated theory's items carry the unit value, which has no debug text or encoding of its
// own: "TranslationItem ()", and no bytes.
inline void showsPrec(std::string& out, int prec, const TranslationItem<std::monostate>&) {
  out += prec > 10 ? "(TranslationItem ())" : "TranslationItem ()";
}
inline void encode(utils::Encoder&, const TranslationItem<std::monostate>&) {}
inline TranslationItem<std::monostate> decode(utils::Decoder&,
                                              utils::Tag<TranslationItem<std::monostate>>) {
  return {};
}
constexpr std::size_t encodedMinSize(utils::Tag<TranslationItem<std::monostate>>) {
  return 0;
}

template <class R, class P, class E>
using DiduroItem = std::variant<RuleItem<R>, LemmaItem<P>, RestrictionItem, TextItem,
                                ConfigBlockItem, PredicateItem, MacroItem, TranslationItem<E>>;

// The element of a translation item through f; every other item as it was.
template <class Fn, class R, class P, class E>
auto mapDiduroItemElement(Fn&& fn, const DiduroItem<R, P, E>& item) {
  using E2 = std::decay_t<std::invoke_result_t<Fn&, const E&>>;
  using Out = DiduroItem<R, P, E2>;
  return std::visit(
      [&](const auto& alt) -> Out {
        using A = std::decay_t<decltype(alt)>;
        if constexpr (std::is_same_v<A, TranslationItem<E>>) {
          return TranslationItem<E2>{fn(alt.element)};
        } else {
          return alt;
        }
      },
      item);
}
template <class E2, class R, class P, class E>
DiduroItem<R, P, E2> replaceDiduroItemElement(const E2& value, const DiduroItem<R, P, E>& item) {
  return mapDiduroItemElement([&](const E&) { return value; }, item);
}

// ---- diff-theory items ------------------------------------------------------------------------

template <class R>
struct DiffRuleItem {
  R rule;
  friend bool operator==(const DiffRuleItem&, const DiffRuleItem&) = default;
  friend auto operator<=>(const DiffRuleItem&, const DiffRuleItem&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(DiffRuleItem, rule)
};

template <class R>
struct EitherRuleItem {
  std::pair<Side, R> rule;
  friend bool operator==(const EitherRuleItem&, const EitherRuleItem&) = default;
  friend auto operator<=>(const EitherRuleItem&, const EitherRuleItem&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(EitherRuleItem, rule)
};

template <class P>
struct DiffLemmaItem {
  DiffLemma<P> lemma;
  friend bool operator==(const DiffLemmaItem&, const DiffLemmaItem&) = default;
  friend auto operator<=>(const DiffLemmaItem&, const DiffLemmaItem&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(DiffLemmaItem, lemma)
};

template <class P>
struct EitherLemmaItem {
  std::pair<Side, ProtoLemma<LNFormula, P>> lemma;
  friend bool operator==(const EitherLemmaItem&, const EitherLemmaItem&) = default;
  friend auto operator<=>(const EitherLemmaItem&, const EitherLemmaItem&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(EitherLemmaItem, lemma)
};

struct EitherRestrictionItem {
  std::pair<Side, Restriction> restriction;
  friend bool operator==(const EitherRestrictionItem&, const EitherRestrictionItem&) = default;
  friend auto operator<=>(const EitherRestrictionItem&, const EitherRestrictionItem&) = default;
};
ORVEL_CONSTRUCTOR(EitherRestrictionItem, restriction)

using DiffMacroItem = item_detail::MacroBlock<item_detail::kDiffMacroItemName>;

struct DiffTextItem {
  std::pair<std::string, std::string> text;
  friend bool operator==(const DiffTextItem&, const DiffTextItem&) = default;
  friend auto operator<=>(const DiffTextItem&, const DiffTextItem&) = default;
};
ORVEL_CONSTRUCTOR(DiffTextItem, text)

struct DiffConfigBlockItem {
  std::string config;
  friend bool operator==(const DiffConfigBlockItem&, const DiffConfigBlockItem&) = default;
  friend auto operator<=>(const DiffConfigBlockItem&, const DiffConfigBlockItem&) = default;
};
ORVEL_CONSTRUCTOR(DiffConfigBlockItem, config)

template <class DR, class SR, class DP, class SP>
using DiffDiduroItem =
    std::variant<DiffRuleItem<DR>, EitherRuleItem<SR>, DiffLemmaItem<DP>, EitherLemmaItem<SP>,
                 EitherRestrictionItem, DiffMacroItem, DiffTextItem, DiffConfigBlockItem>;

// The proof of a side lemma through f; every other item, diff lemmas included, as it was.
template <class Fn, class DR, class SR, class DP, class SP>
auto mapDiffDiduroItemSideProof(Fn&& fn, const DiffDiduroItem<DR, SR, DP, SP>& item) {
  using SP2 = std::decay_t<std::invoke_result_t<Fn&, const SP&>>;
  using Out = DiffDiduroItem<DR, SR, DP, SP2>;
  return std::visit(
      [&](const auto& alt) -> Out {
        using A = std::decay_t<decltype(alt)>;
        if constexpr (std::is_same_v<A, EitherLemmaItem<SP>>) {
          return EitherLemmaItem<SP2>{{alt.lemma.first, mapLemmaProof(fn, alt.lemma.second)}};
        } else {
          return alt;
        }
      },
      item);
}
template <class SP2, class DR, class SR, class DP, class SP>
DiffDiduroItem<DR, SR, DP, SP2> replaceDiffDiduroItemSideProof(
    const SP2& value, const DiffDiduroItem<DR, SR, DP, SP>& item) {
  return mapDiffDiduroItemSideProof([&](const SP&) { return value; }, item);
}

}  // namespace diduro
