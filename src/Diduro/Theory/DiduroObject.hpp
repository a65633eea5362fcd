// The theory records: `Diduro` (a trace theory) and `DiffDiduro` (a diff theory with a left and a
// right side), generic over signature, rule cache, rules, proofs and front-end elements so that one
// record serves the theory as read and as closed; their accessors, the case analysis and map of
// single items, and the queries and updates over their item lists.
//
// Every update returns a new theory and takes the theory by value: a caller that moves its theory
// in (the file reader, adding item after item) appends in place instead of copying the item list.
// The adders compare names exactly and only within one kind of item (and, in diff theories, one
// side); a refused addition gives no theory.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Model/Restriction.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Proof/Step.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Syntactic/Predicate.hpp"
#include "Diduro/Theory/DiduroItem.hpp"
#include "Diduro/Theory/OptionItem.hpp"
#include "Diduro/Theory/RuleItem.hpp"
#include "Diduro/Theory/TranslationElement.hpp"
#include "utils/Binary.hpp"
#include "utils/Doc.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// ---- the records ------------------------------------------------------------------------------

template <class S, class C, class R, class P, class E>
struct Diduro {
  // The defaulted comparison goes through the fields in declaration order, so the name decides
  // first. Moving a field changes how theories sort.
  std::string _thyName;
  // The path the reader was given; empty for a text, "default" in a default theory.
  std::string _thyInFile;
  // An empty list counts as no heuristic set: addHeuristic accepts a new one only while this is
  // empty.
  std::vector<GoalRanking> _thyHeuristic;
  // In the order added; addTactic lets two tactics of one name stand side by side.
  std::vector<Tactic> _thyTactic;
  // A pure signature in the open theories, one with a Maude handle in the closed ones.
  S _thySignature;
  // A plain list of intruder rules while the theory is open, the closed rule cache once it is
  // closed.
  C _thyCache;
  // Order carries meaning here: the adders append, lookups take the first match, and
  // getLemmaPreItems gives a lemma just the items that stand before it.
  std::vector<DiduroItem<R, P, E>> _thyItems;
  Option _thyOptions;
  bool _thyIsPlico = false;

  using Item = DiduroItem<R, P, E>;

  friend bool operator==(const Diduro&, const Diduro&) = default;
  friend auto operator<=>(const Diduro&, const Diduro&) = default;
  // The field list has the order that decodeClosedDiduro reads. A new field has to be added to the
  // struct, to this list and to that decoder at the same place.
  ORVEL_RECORD_IN_CLASS(Diduro, _thyName, _thyInFile, _thyHeuristic, _thyTactic, _thySignature,
                        _thyCache, _thyItems, _thyOptions, _thyIsPlico)
};

// DR and DP are the types of the diff rules and of the proofs of diff lemmas; SR and SP those of
// the rules and lemma proofs that belong to one side. There is no parameter for front-end
// elements, since the diff items have no alternative for them.
template <class S, class C, class DR, class SR, class DP, class SP>
struct DiffDiduro {
  std::string _diffThyName;
  std::string _diffThyInFile;
  std::vector<GoalRanking> _diffThyHeuristic;
  std::vector<Tactic> _diffThyTactic;
  S _diffThySignature;
  // The four caches share the type C, so the compiler does not notice when two are exchanged in a
  // positional initialisation. decodeClosedDiffDiduro relies on the order left, right, diff left,
  // diff right.
  C _diffThyCacheLeft;
  C _diffThyCacheRight;
  C _diffThyDiffCacheLeft;
  C _diffThyDiffCacheRight;
  // One list holds both sides mixed with the diff-level items. The side is stored in the single
  // item, so queries for one side filter this list and keep its relative order.
  std::vector<DiffDiduroItem<DR, SR, DP, SP>> _diffThyItems;
  Option _diffThyOptions;
  bool _diffThyIsPlico = false;

  using Item = DiffDiduroItem<DR, SR, DP, SP>;

  friend bool operator==(const DiffDiduro&, const DiffDiduro&) = default;
  friend auto operator<=>(const DiffDiduro&, const DiffDiduro&) = default;
  // Has to stay in step with the declaration order above and with the reads in
  // decodeClosedDiffDiduro.
  ORVEL_RECORD_IN_CLASS(DiffDiduro, _diffThyName, _diffThyInFile, _diffThyHeuristic, _diffThyTactic,
                        _diffThySignature, _diffThyCacheLeft, _diffThyCacheRight,
                        _diffThyDiffCacheLeft, _diffThyDiffCacheRight, _diffThyItems,
                        _diffThyOptions, _diffThyIsPlico)
};

using OpenDiduro = Diduro<SignaturePure, std::vector<IntrRuleAC>, OpenProtoRule, ProofSkeleton,
                          TranslationElement>;
// The front-end elements removed: every translation item holds the empty element.
using OpenTranslatedDiduro =
    Diduro<SignaturePure, std::vector<IntrRuleAC>, OpenProtoRule, ProofSkeleton, std::monostate>;
using ClosedDiduro = Diduro<SignatureWithMaude, ClosedRuleCache, ClosedProtoRule, IncrementalProof,
                            TranslationElement>;
using OpenDiffDiduro = DiffDiduro<SignaturePure, std::vector<IntrRuleAC>, DiffProtoRule,
                                  OpenProtoRule, DiffProofSkeleton, ProofSkeleton>;
using ClosedDiffDiduro = DiffDiduro<SignatureWithMaude, ClosedRuleCache, DiffProtoRule,
                                    ClosedProtoRule, IncrementalDiffProof, IncrementalProof>;

// A closed theory's signature is decoded with the Maude program the caller names; the path stored
// in the bytes is only kept to be written back, never run.
ClosedDiduro decodeClosedDiduro(utils::Decoder& d, const std::string& maudePath);
ClosedDiffDiduro decodeClosedDiffDiduro(utils::Decoder& d, const std::string& maudePath);

// Of two equal values `maxOf` gives the second and `minOf` the first.
template <class T>
const T& maxOf(const T& x, const T& y) {
  // Only operator< is needed. On a tie y < x is false, so y is returned. The result refers to one
  // of the arguments, so it must not be kept beyond a temporary that was passed in.
  return y < x ? x : y;
}
template <class T>
const T& minOf(const T& x, const T& y) {
  // The same test with the results exchanged: on a tie this gives x. For two equal but distinct
  // objects, minOf and maxOf together therefore return both of them, not one twice.
  return y < x ? y : x;
}

// ---- accessors --------------------------------------------------------------------------------

namespace object_detail {

// A field of a theory as a value that can be passed around. Sel names the field through its static
// function ref, and the accessor has no state of its own. Reading goes through the const overload
// of ref, set and modify through the other one.
template <class Sel>
struct Accessor {
  template <class T>
  decltype(auto) get(const T& t) const {
    // decltype(auto) passes the const reference on without a copy, so the result is valid only as
    // long as the theory it was read from.
    return Sel::ref(t);
  }
  template <class T>
  decltype(auto) operator()(const T& t) const {
    return Sel::ref(t);
  }
  // The theory comes by value, so the caller's copy stays as it was unless it was moved in. The
  // type of value is computed from the field and not deduced, which lets a braced list or a string
  // literal convert to it.
  template <class T>
  T set(T t, std::remove_cvref_t<decltype(Sel::ref(std::declval<T&>()))> value) const {
    Sel::ref(t) = std::move(value);
    return t;
  }
  template <class T, class Fn>
  T modify(T t, Fn&& fn) const {
    // The reference points into the local theory t, so the assignment below changes the theory
    // that is returned.
    auto& f = Sel::ref(t);
    // The old field is moved into the function and its result written back. The function must
    // therefore return the complete new field; changing its argument in place and returning
    // nothing does not compile.
    f = std::invoke(std::forward<Fn>(fn), std::move(f));
    return t;
  }
};

// Makes a selector type for one field of the trace theory. Both overloads are needed: without the
// const one the accessors could not read a const theory, without the other one set and modify
// could not assign.
#define DIDURO_THY_FIELD_(Sel, field)                        \
  struct Sel {                                               \
    template <class S, class C, class R, class P, class E>   \
    static auto& ref(Diduro<S, C, R, P, E>& t) {             \
      return t.field;                                        \
    }                                                        \
    template <class S, class C, class R, class P, class E>   \
    static const auto& ref(const Diduro<S, C, R, P, E>& t) { \
      return t.field;                                        \
    }                                                        \
  };
// The same for the diff theory, which has six type parameters. The letters of the parameters only
// have to differ from each other; the field is found by its name.
#define DIDURO_DIFF_THY_FIELD_(Sel, field)                          \
  struct Sel {                                                      \
    template <class S, class C, class A, class B, class D, class F> \
    static auto& ref(DiffDiduro<S, C, A, B, D, F>& t) {             \
      return t.field;                                               \
    }                                                               \
    template <class S, class C, class A, class B, class D, class F> \
    static const auto& ref(const DiffDiduro<S, C, A, B, D, F>& t) { \
      return t.field;                                               \
    }                                                               \
  };
// One line for each record field. A field added to a record needs a selector here and an accessor
// object below, otherwise it can be reached only by its member name.
DIDURO_THY_FIELD_(ThyName, _thyName)
DIDURO_THY_FIELD_(ThyInFile, _thyInFile)
DIDURO_THY_FIELD_(ThyHeuristic, _thyHeuristic)
DIDURO_THY_FIELD_(ThyTactic, _thyTactic)
DIDURO_THY_FIELD_(ThySignature, _thySignature)
DIDURO_THY_FIELD_(ThyCache, _thyCache)
DIDURO_THY_FIELD_(ThyItems, _thyItems)
DIDURO_THY_FIELD_(ThyOptions, _thyOptions)
DIDURO_THY_FIELD_(ThyIsPlico, _thyIsPlico)
DIDURO_DIFF_THY_FIELD_(DiffThyName, _diffThyName)
DIDURO_DIFF_THY_FIELD_(DiffThyInFile, _diffThyInFile)
DIDURO_DIFF_THY_FIELD_(DiffThyHeuristic, _diffThyHeuristic)
DIDURO_DIFF_THY_FIELD_(DiffThyTactic, _diffThyTactic)
DIDURO_DIFF_THY_FIELD_(DiffThySignature, _diffThySignature)
DIDURO_DIFF_THY_FIELD_(DiffThyCacheLeft, _diffThyCacheLeft)
DIDURO_DIFF_THY_FIELD_(DiffThyCacheRight, _diffThyCacheRight)
DIDURO_DIFF_THY_FIELD_(DiffThyDiffCacheLeft, _diffThyDiffCacheLeft)
DIDURO_DIFF_THY_FIELD_(DiffThyDiffCacheRight, _diffThyDiffCacheRight)
DIDURO_DIFF_THY_FIELD_(DiffThyItems, _diffThyItems)
DIDURO_DIFF_THY_FIELD_(DiffThyOptions, _diffThyOptions)
DIDURO_DIFF_THY_FIELD_(DiffThyIsPlico, _diffThyIsPlico)
#undef DIDURO_THY_FIELD_
#undef DIDURO_DIFF_THY_FIELD_

}  // namespace object_detail

// Selectors start with a capital and are types, accessors start with a small letter and are
// objects. thyName(thy) reads the name, thyName.set(thy, "A") gives a copy of the theory named A,
// and thyName.modify(thy, f) gives one whose name went through f.
inline constexpr object_detail::Accessor<object_detail::ThyName> thyName{};
inline constexpr object_detail::Accessor<object_detail::ThyInFile> thyInFile{};
inline constexpr object_detail::Accessor<object_detail::ThyHeuristic> thyHeuristic{};
inline constexpr object_detail::Accessor<object_detail::ThyTactic> thyTactic{};
inline constexpr object_detail::Accessor<object_detail::ThySignature> thySignature{};
inline constexpr object_detail::Accessor<object_detail::ThyCache> thyCache{};
inline constexpr object_detail::Accessor<object_detail::ThyItems> thyItems{};
inline constexpr object_detail::Accessor<object_detail::ThyOptions> thyOptions{};
inline constexpr object_detail::Accessor<object_detail::ThyIsPlico> thyIsPlico{};
// The diff theory has its own accessors, because the selectors match one record only: thyName on a
// diff theory does not compile.
inline constexpr object_detail::Accessor<object_detail::DiffThyName> diffThyName{};
inline constexpr object_detail::Accessor<object_detail::DiffThyInFile> diffThyInFile{};
inline constexpr object_detail::Accessor<object_detail::DiffThyHeuristic> diffThyHeuristic{};
inline constexpr object_detail::Accessor<object_detail::DiffThyTactic> diffThyTactic{};
inline constexpr object_detail::Accessor<object_detail::DiffThySignature> diffThySignature{};
inline constexpr object_detail::Accessor<object_detail::DiffThyCacheLeft> diffThyCacheLeft{};
inline constexpr object_detail::Accessor<object_detail::DiffThyCacheRight> diffThyCacheRight{};
inline constexpr object_detail::Accessor<object_detail::DiffThyDiffCacheLeft>
    diffThyDiffCacheLeft{};
inline constexpr object_detail::Accessor<object_detail::DiffThyDiffCacheRight>
    diffThyDiffCacheRight{};
inline constexpr object_detail::Accessor<object_detail::DiffThyItems> diffThyItems{};
inline constexpr object_detail::Accessor<object_detail::DiffThyOptions> diffThyOptions{};
inline constexpr object_detail::Accessor<object_detail::DiffThyIsPlico> diffThyIsPlico{};

// ---- single items -----------------------------------------------------------------------------

// The function for the item's kind applied to its payload. Unlike the alternative order, the
// restriction function comes before the lemma function.
template <class R, class P, class E, class FRule, class FRestr, class FLemma, class FText,
          class FConfig, class FPred, class FMacro, class FElem>
auto foldDiduroItem(FRule&& fRule, FRestr&& fRestr, FLemma&& fLemma, FText&& fText,
                    FConfig&& fConfig, FPred&& fPred, FMacro&& fMacro, FElem&& fElem,
                    const DiduroItem<R, P, E>& item) {
  using Res = std::invoke_result_t<FRule&, const R&>;
  // The result type is that of the rule function. What the other functions return is converted to
  // it, so the rule function decides the type even for an item that is no rule.
  return std::visit(
      [&](const auto& alt) -> Res {
        using A = std::decay_t<decltype(alt)>;
        // The last branch is meant for the translation item and takes its element. An alternative
        // added to DiduroItem without a branch of its own ends up there, and the compiler objects
        // if it has no member of that name.
        if constexpr (std::is_same_v<A, RuleItem<R>>)
          return fRule(alt.rule);
        else if constexpr (std::is_same_v<A, RestrictionItem>)
          return fRestr(alt.restriction);
        else if constexpr (std::is_same_v<A, LemmaItem<P>>)
          return fLemma(alt.lemma);
        else if constexpr (std::is_same_v<A, TextItem>)
          return fText(alt.text);
        else if constexpr (std::is_same_v<A, ConfigBlockItem>)
          return fConfig(alt.config);
        else if constexpr (std::is_same_v<A, PredicateItem>)
          return fPred(alt.predicate);
        else if constexpr (std::is_same_v<A, MacroItem>)
          return fMacro(alt.macros);
        else
          return fElem(alt.element);
      },
      item);
}

// Rules through f, lemma proofs through g; every other item as it was.
template <class F, class G, class R, class P, class E>
auto mapDiduroItem(F&& f, G&& g, const DiduroItem<R, P, E>& item) {
  using R2 = std::decay_t<std::invoke_result_t<F&, const R&>>;
  using P2 = std::decay_t<std::invoke_result_t<G&, const P&>>;
  using Out = DiduroItem<R2, P2, E>;
  // The result can have other rule and proof types than the input, which is why the item is
  // rebuilt and not changed in place. The element type stays E.
  return std::visit(
      [&](const auto& alt) -> Out {
        using A = std::decay_t<decltype(alt)>;
        // Only the two alternatives that depend on R or P need rebuilding. The others are the same
        // types in the new variant, so the last branch can return them as they are. For a lemma
        // only the proof goes through g.
        if constexpr (std::is_same_v<A, RuleItem<R>>)
          return RuleItem<R2>{f(alt.rule)};
        else if constexpr (std::is_same_v<A, LemmaItem<P>>)
          return LemmaItem<P2>{mapLemmaProof(g, alt.lemma)};
        else
          return alt;
      },
      item);
}

// In alternative order; the side kinds receive the whole pair of side and payload.
template <class DR, class SR, class DP, class SP, class F0, class F1, class F2, class F3, class F4,
          class F5, class F6, class F7>
auto foldDiffDiduroItem(F0&& fDiffRule, F1&& fSideRule, F2&& fDiffLemma, F3&& fSideLemma,
                        F4&& fSideRestr, F5&& fMacro, F6&& fText, F7&& fConfig,
                        const DiffDiduroItem<DR, SR, DP, SP>& item) {
  using Res = std::invoke_result_t<F0&, const DR&>;
  // As with the trace fold, the first function, here the one for diff rules, sets the result type
  // for the remaining ones.
  return std::visit(
      [&](const auto& alt) -> Res {
        using A = std::decay_t<decltype(alt)>;
        // The final branch is for the configuration block. Rules, lemmas and restrictions of a
        // side arrive as pairs, so a handler reads the side from first and the payload from
        // second.
        if constexpr (std::is_same_v<A, DiffRuleItem<DR>>)
          return fDiffRule(alt.rule);
        else if constexpr (std::is_same_v<A, EitherRuleItem<SR>>)
          return fSideRule(alt.rule);
        else if constexpr (std::is_same_v<A, DiffLemmaItem<DP>>)
          return fDiffLemma(alt.lemma);
        else if constexpr (std::is_same_v<A, EitherLemmaItem<SP>>)
          return fSideLemma(alt.lemma);
        else if constexpr (std::is_same_v<A, EitherRestrictionItem>)
          return fSideRestr(alt.restriction);
        else if constexpr (std::is_same_v<A, DiffMacroItem>)
          return fMacro(alt.macros);
        else if constexpr (std::is_same_v<A, DiffTextItem>)
          return fText(alt.text);
        else
          return fConfig(alt.config);
      },
      item);
}

// Diff rules through f1, side-rule pairs through f2 (which may change the side), diff lemmas
// through f3, side-lemma pairs through f4; every other item as it was.
template <class F1, class F2, class F3, class F4, class DR, class SR, class DP, class SP>
auto mapDiffDiduroItem(F1&& f1, F2&& f2, F3&& f3, F4&& f4,
                       const DiffDiduroItem<DR, SR, DP, SP>& item) {
  using DR2 = std::decay_t<std::invoke_result_t<F1&, const DR&>>;
  using SR2 =
      typename std::decay_t<std::invoke_result_t<F2&, const std::pair<Side, SR>&>>::second_type;
  using DP2 = decltype(std::declval<std::decay_t<std::invoke_result_t<F3&, const DiffLemma<DP>&>>>()
                           ._lDiffProof);
  using SP2 = decltype(std::declval<typename std::decay_t<std::invoke_result_t<
                           F4&, const std::pair<Side, ProtoLemma<LNFormula, SP>>&>>::second_type>()
                           ._lProof);
  using Out = DiffDiduroItem<DR2, SR2, DP2, SP2>;
  // The new payload types are read off what the functions return. f2 and f4 have to return pairs,
  // f3 and the second part of f4's pair need the proof members of the lemma types; a function that
  // returns only a rule or a proof does not compile.
  return std::visit(
      [&](const auto& alt) -> Out {
        using A = std::decay_t<decltype(alt)>;
        // Unlike mapDiduroItem, which hands only the proof to its function, the lemma functions
        // here get the lemma itself, so they can also change its name, formula or attributes. No
        // check for names that then occur twice follows.
        if constexpr (std::is_same_v<A, DiffRuleItem<DR>>)
          return DiffRuleItem<DR2>{f1(alt.rule)};
        else if constexpr (std::is_same_v<A, EitherRuleItem<SR>>)
          return EitherRuleItem<SR2>{f2(alt.rule)};
        else if constexpr (std::is_same_v<A, DiffLemmaItem<DP>>)
          return DiffLemmaItem<DP2>{f3(alt.lemma)};
        else if constexpr (std::is_same_v<A, EitherLemmaItem<SP>>)
          return EitherLemmaItem<SP2>{f4(alt.lemma)};
        else
          return alt;
      },
      item);
}

// The values of the pairs whose side is `s`, in order.
template <class T>
std::vector<T> filterSide(Side s, const std::vector<std::pair<Side, T>>& xs) {
  // For the left side, the pairs (LHS, a), (RHS, b), (LHS, c) give a, c. The values are copied and
  // the side is dropped from the result.
  std::vector<T> out;
  for (const auto& [side, x] : xs)
    if (side == s) out.push_back(x);
  return out;
}

// ---- trace-theory queries ---------------------------------------------------------------------
// Each over an item list and over a theory; results in item order.

namespace object_detail {

// The payloads of the items of alternative A, through `get`.
template <class A, class Items, class Get>
auto collect(const Items& items, Get get) {
  using T = std::decay_t<std::invoke_result_t<Get&, const A&>>;
  // The element type is decayed, so the result owns copies and stays valid after the item list has
  // changed or gone.
  std::vector<T> out;
  // get_if gives null for an item of another alternative, which is then passed over. The function
  // serves trace and diff items alike, because the list type is a parameter.
  for (const auto& item : items)
    if (const auto* a = std::get_if<A>(&item)) out.push_back(get(*a));
  return out;
}

// The elements of translation items holding alternative A, through `get`.
template <class A, class R, class P, class Get>
auto collectElements(const std::vector<DiduroItem<R, P, TranslationElement>>& items, Get get) {
  using T = std::decay_t<std::invoke_result_t<Get&, const A&>>;
  // Two alternatives have to match: the item must be a translation item and its element must hold
  // an A. Other elements, such as a process while case tests are collected, are skipped without an
  // error.
  std::vector<T> out;
  for (const auto& item : items)
    if (const auto* t = std::get_if<TranslationItem<TranslationElement>>(&item))
      if (const auto* a = std::get_if<A>(&t->element)) out.push_back(get(*a));
  return out;
}

}  // namespace object_detail

// Adds the form that takes a theory and forwards to the form over its items. For the element
// queries further down the inner call accepts only lists whose element type is TranslationElement,
// so using them on a theory that holds empty elements fails to compile.
#define DIDURO_THEORY_FORM_(name)                        \
  template <class S, class C, class R, class P, class E> \
  auto name(const Diduro<S, C, R, P, E>& thy) {          \
    return name(thy._thyItems);                          \
  }

template <class R, class P, class E>
std::vector<R> diduroRules(const std::vector<DiduroItem<R, P, E>>& items) {
  // The rules are copied out, so changing the result does not change the theory.
  return object_detail::collect<RuleItem<R>>(items, [](const RuleItem<R>& r) { return r.rule; });
}
DIDURO_THEORY_FORM_(diduroRules)

// Every macro of every block, the blocks in item order.
template <class R, class P, class E>
std::vector<term::LNMacro> diduroMacros(const std::vector<DiduroItem<R, P, E>>& items) {
  // The borders between blocks are lost: a block with m1, m2 and a later one with m3 give m1, m2,
  // m3. A name defined in two blocks appears twice, since nothing is compared.
  std::vector<term::LNMacro> out;
  for (const auto& item : items)
    if (const auto* m = std::get_if<MacroItem>(&item))
      out.insert(out.end(), m->macros.begin(), m->macros.end());
  return out;
}
DIDURO_THEORY_FORM_(diduroMacros)

template <class R, class P, class E>
std::vector<std::pair<std::string, std::string>> diduroFormalComments(
    const std::vector<DiduroItem<R, P, E>>& items) {
  return object_detail::collect<TextItem>(items, [](const TextItem& t) { return t.text; });
}
DIDURO_THEORY_FORM_(diduroFormalComments)

template <class R, class P, class E>
std::vector<Restriction> diduroRestrictions(const std::vector<DiduroItem<R, P, E>>& items) {
  return object_detail::collect<RestrictionItem>(
      items, [](const RestrictionItem& r) { return r.restriction; });
}
DIDURO_THEORY_FORM_(diduroRestrictions)

template <class R, class P, class E>
std::vector<ProtoLemma<LNFormula, P>> diduroLemmas(const std::vector<DiduroItem<R, P, E>>& items) {
  // Each lemma is copied together with its proof, which can be large. A search for one name is
  // better served by lookupLemma, which copies only the lemma it finds.
  return object_detail::collect<LemmaItem<P>>(items, [](const LemmaItem<P>& l) { return l.lemma; });
}
DIDURO_THEORY_FORM_(diduroLemmas)

template <class R, class P, class E>
std::vector<Predicate> diduroPredicates(const std::vector<DiduroItem<R, P, E>>& items) {
  return object_detail::collect<PredicateItem>(items,
                                               [](const PredicateItem& p) { return p.predicate; });
}
DIDURO_THEORY_FORM_(diduroPredicates)

// The texts of all configuration blocks joined with nothing between them.
template <class R, class P, class E>
std::string diduroConfigBlock(const std::vector<DiduroItem<R, P, E>>& items) {
  // Two blocks "a" and "b" give "ab", so a separator has to be part of the texts themselves. A
  // theory without a block and one whose blocks are empty both give an empty string.
  std::string out;
  for (const auto& item : items)
    if (const auto* c = std::get_if<ConfigBlockItem>(&item)) out += c->config;
  return out;
}
DIDURO_THEORY_FORM_(diduroConfigBlock)

#define DIDURO_ELEMENT_QUERY_(name, Alt, expr)                                            \
  template <class R, class P>                                                             \
  auto name(const std::vector<DiduroItem<R, P, TranslationElement>>& items) {             \
    return object_detail::collectElements<Alt>(items, [](const Alt& a) { return expr; }); \
  }                                                                                       \
  DIDURO_THEORY_FORM_(name)
DIDURO_ELEMENT_QUERY_(diduroCaseTests, CaseTestItem, a.test)
DIDURO_ELEMENT_QUERY_(diduroAccLemmas, AccLemmaItem, a.lemma)
DIDURO_ELEMENT_QUERY_(diduroProcesses, ProcessItem, a.process)
DIDURO_ELEMENT_QUERY_(diduroProcessDefs, ProcessDefItem, a.def)
DIDURO_ELEMENT_QUERY_(diduroFunctionTypingInfos, FunctionTypingInfo, a.typing)
DIDURO_ELEMENT_QUERY_(diduroExportInfos, ExportInfoItem, a.info)
DIDURO_ELEMENT_QUERY_(diduroBuiltins, SignatureBuiltin, a.name)
DIDURO_ELEMENT_QUERY_(diduroEquivLemmas, EquivLemma, std::pair(a.first, a.second))
DIDURO_ELEMENT_QUERY_(diduroDiffEquivLemmas, DiffEquivLemma, a.process)
#undef DIDURO_ELEMENT_QUERY_

// ---- trace-theory lookups (the key first, the theory last; the first match) --------------------

namespace object_detail {
template <class T, class Key>
std::optional<T> firstWhere(const std::vector<T>& xs, Key key) {
  // Returns a copy and not a pointer, because the callers pass lists built just for the call,
  // which are gone once the lookup has returned.
  for (const auto& x : xs)
    if (key(x)) return x;
  return std::nullopt;
}
}  // namespace object_detail

template <class S, class C, class R, class P, class E>
std::optional<ProtoLemma<LNFormula, P>> lookupLemma(const std::string& name,
                                                    const Diduro<S, C, R, P, E>& thy) {
  // Walks the items directly, so that no list of lemmas and proofs is built first. Only LemmaItem
  // counts; the AccLemmaItem elements have their own lookup.
  for (const auto& item : thy._thyItems)
    if (const auto* l = std::get_if<LemmaItem<P>>(&item))
      if (l->lemma._lName == name) return l->lemma;
  return std::nullopt;
}
template <class S, class C, class R, class P>
std::optional<CaseTest> lookupCaseTest(const std::string& name,
                                       const Diduro<S, C, R, P, TranslationElement>& thy) {
  // The collected list is a temporary. firstWhere copies the match out of it, so the result does
  // not depend on that list.
  return object_detail::firstWhere(diduroCaseTests(thy),
                                   [&](const CaseTest& t) { return t._cName == name; });
}
template <class S, class C, class R, class P>
std::optional<AccLemma> lookupAccLemma(const std::string& name,
                                       const Diduro<S, C, R, P, TranslationElement>& thy) {
  // Only AccLemmaItem elements are searched. A plain lemma of the same name is not found here, and
  // lookupLemma does not find these.
  return object_detail::firstWhere(diduroAccLemmas(thy),
                                   [&](const AccLemma& a) { return a._aName == name; });
}
template <class S, class C, class R, class P>
std::optional<ProcessDef> lookupProcessDef(const std::string& name,
                                           const Diduro<S, C, R, P, TranslationElement>& thy) {
  // Only the name is compared. addProcessDef lets no second definition of a name in, but a list
  // filled in another way can hold several, and then the first one counts.
  return object_detail::firstWhere(diduroProcessDefs(thy),
                                   [&](const ProcessDef& d) { return d._pName == name; });
}
// The theory itself when it defines a process of that name.
template <class S, class C, class R, class P>
std::optional<Diduro<S, C, R, P, TranslationElement>> findProcess(
    const std::string& name, const Diduro<S, C, R, P, TranslationElement>& thy) {
  // The search serves only as a test; the definition found is dropped and the result is a copy of
  // the whole theory. A caller who wants the definition uses lookupProcessDef.
  if (!lookupProcessDef(name, thy)) return std::nullopt;
  return thy;
}
// The first typing whose symbol equals the key in name (bytewise), arity, privacy and
// constructability.
template <class S, class C, class R, class P>
std::optional<FunctionTyping> lookupFunctionTypingInfo(
    const FunctionSymbolTyping& key, const Diduro<S, C, R, P, TranslationElement>& thy) {
  // Element 0 of a typing is its symbol. The rest of the typing plays no part in the comparison,
  // so two typings of one symbol are the same to this lookup and the earlier one is returned.
  return object_detail::firstWhere(diduroFunctionTypingInfos(thy),
                                   [&](const FunctionTyping& t) { return std::get<0>(t) == key; });
}
// Every export text of the tag, in item order.
template <class S, class C, class R, class P>
std::vector<ExportInfo> lookupExportInfo(const std::string& tag,
                                         const Diduro<S, C, R, P, TranslationElement>& thy) {
  // Unlike the lookups above this gives all matches, because addExportInfo accepts a tag more than
  // once. An unknown tag gives an empty list.
  std::vector<ExportInfo> out;
  for (const auto& e : diduroExportInfos(thy))
    if (e._eTag == tag) out.push_back(e);
  return out;
}

// ---- trace-theory adders ----------------------------------------------------------------------
// The new element first, the theory last; accepted: one new item at the end.

template <class S, class C, class R, class P, class E>
std::optional<Diduro<S, C, R, P, E>> addRestriction(Restriction r, Diduro<S, C, R, P, E> thy) {
  // The name is checked before anything is changed. As with the other adders that can refuse, a
  // theory that was moved in is gone after a refusal, so a caller who wants to go on with it has
  // to pass a copy.
  for (const auto& x : diduroRestrictions(thy._thyItems))
    if (x._rstrName == r._rstrName) return std::nullopt;
  // The argument is moved only after the comparison above, which still needs its name.
  thy._thyItems.push_back(RestrictionItem{std::move(r)});
  return thy;
}
template <class S, class C, class R, class P, class E>
std::optional<Diduro<S, C, R, P, E>> addLemma(ProtoLemma<LNFormula, P> l,
                                              Diduro<S, C, R, P, E> thy) {
  // Lemma names have to differ only from the names of other plain lemmas. A restriction or an
  // AccLemmaItem of the same name does not block the addition.
  if (lookupLemma(l._lName, thy)) return std::nullopt;
  thy._thyItems.push_back(LemmaItem<P>{std::move(l)});
  return thy;
}
// Before the item at position i (counting items of every kind): 0 or less makes it the first
// item, the number of items or more the last.
template <class S, class C, class R, class P, class E>
std::optional<Diduro<S, C, R, P, E>> addLemmaAtIndex(ProtoLemma<LNFormula, P> l, std::int64_t i,
                                                     Diduro<S, C, R, P, E> thy) {
  // The check for the name comes before the position is looked at, so a name already in use is
  // refused whatever the index.
  if (lookupLemma(l._lName, thy)) return std::nullopt;
  // The size is made signed for the comparison below. Compared as unsigned, a negative index would
  // turn into a huge number and put the lemma last instead of first.
  const auto n = static_cast<std::int64_t>(thy._thyItems.size());
  // With three items, index -2 becomes 0, 1 stays 1 and 7 becomes 3, so the position lies between
  // the first item and the end. lookupLemmaIndex counts from 1, so its result used here places the
  // new lemma directly behind the one it found.
  const std::int64_t at = i < 0 ? 0 : (i > n ? n : i);
  // The items from this position on move back by one, so indices taken earlier for them are no
  // longer right.
  thy._thyItems.insert(thy._thyItems.begin() + at, LemmaItem<P>{std::move(l)});
  return thy;
}
template <class S, class C, class R, class P>
std::optional<Diduro<S, C, R, P, TranslationElement>> addCaseTest(
    CaseTest t, Diduro<S, C, R, P, TranslationElement> thy) {
  // Names are compared among case tests only.
  if (lookupCaseTest(t._cName, thy)) return std::nullopt;
  thy._thyItems.push_back(TranslationItem<TranslationElement>{CaseTestItem{std::move(t)}});
  return thy;
}
template <class S, class C, class R, class P>
std::optional<Diduro<S, C, R, P, TranslationElement>> addAccLemma(
    AccLemma a, Diduro<S, C, R, P, TranslationElement> thy) {
  if (lookupAccLemma(a._aName, thy)) return std::nullopt;
  // The value is wrapped twice: the alternative of the element type inside, the translation item
  // around it. collectElements unwraps in the same two steps.
  thy._thyItems.push_back(TranslationItem<TranslationElement>{AccLemmaItem{std::move(a)}});
  return thy;
}
template <class S, class C, class R, class P>
std::optional<Diduro<S, C, R, P, TranslationElement>> addProcessDef(
    ProcessDef d, Diduro<S, C, R, P, TranslationElement> thy) {
  // A second definition of a name is refused whatever its other fields hold, since the lookup
  // compares nothing but the name.
  if (lookupProcessDef(d._pName, thy)) return std::nullopt;
  thy._thyItems.push_back(TranslationItem<TranslationElement>{ProcessDefItem{std::move(d)}});
  return thy;
}
// Refused when a predicate of the theory, or the built-in "Smaller"/2, has the head's tag.
template <class S, class C, class R, class P, class E>
std::optional<Diduro<S, C, R, P, E>> addPredicate(Predicate p, Diduro<S, C, R, P, E> thy) {
  // The theory's predicates are collected afresh for this test, so adding many predicates copies
  // the growing list at each addition.
  if (lookupPredicate(p._pFact, diduroPredicates(thy._thyItems))) return std::nullopt;
  thy._thyItems.push_back(PredicateItem{std::move(p)});
  return thy;
}

// ---- predicate expansion, filtering and removal -----------------------------------------------

// The restriction with its predicates expanded, or the tag of a predicate the theory does not
// define (the main formula first; the original formula only when the main one expands).
template <class S, class C, class R, class P, class E>
std::variant<FactTag, Restriction> expandRestriction(
    const Diduro<S, C, R, P, E>& thy, const ProtoRestriction<SyntacticLNFormula>& r) {
  // Collected once and used for both formulas, so that the main formula and the original one are
  // expanded with the same definitions.
  const std::vector<Predicate> defs = diduroPredicates(thy._thyItems);
  PredicateExpansion f = expandFormula(defs, r._rstrFormula);
  // A tag in the result means that the formula uses a predicate that could not be resolved. It is
  // passed on as the error, and no restriction is built.
  if (const auto* tag = std::get_if<FactTag>(&f)) return *tag;
  // Stays empty when the restriction came without an original formula, so the result has one
  // exactly when the input had one.
  std::optional<LNFormula> original;
  if (r._rstrOriginalFormula) {
    PredicateExpansion o = expandFormula(defs, *r._rstrOriginalFormula);
    // The main formula has already been expanded here, but a failure in the original one still
    // discards it: the caller gets either a complete restriction or a tag.
    if (const auto* tag = std::get_if<FactTag>(&o)) return *tag;
    original = std::get<LNFormula>(std::move(o));
  }
  // The tag case has returned above, so f holds a formula and std::get cannot throw. The theory is
  // only read; adding the result is a separate call to addRestriction.
  return Restriction{r._rstrName, std::get<LNFormula>(std::move(f)), std::move(original)};
}
template <class S, class C, class R, class P, class E, class LP>
std::variant<FactTag, ProtoLemma<LNFormula, LP>> expandLemma(
    const Diduro<S, C, R, P, E>& thy, const ProtoLemma<SyntacticLNFormula, LP>& l) {
  // The same steps as for restrictions, over the two formulas of a lemma. Its proof type LP is
  // independent of the theory's P, so a lemma whose proof has another type can be expanded too.
  const std::vector<Predicate> defs = diduroPredicates(thy._thyItems);
  PredicateExpansion f = expandFormula(defs, l._lFormula);
  if (const auto* tag = std::get_if<FactTag>(&f)) return *tag;
  std::optional<LNFormula> original;
  if (l._lOriginalFormula) {
    PredicateExpansion o = expandFormula(defs, *l._lOriginalFormula);
    // As in expandRestriction, an unresolved predicate in the original formula makes the whole
    // expansion fail.
    if (const auto* tag = std::get_if<FactTag>(&o)) return *tag;
    original = std::get<LNFormula>(std::move(o));
  }
  // The fields are given by position and have to follow the declaration of ProtoLemma. Apart from
  // the two formulas they are copied unchanged, the proof included.
  return ProtoLemma<LNFormula, LP>{l._lName,
                                   l._lPlaintext,
                                   l._lModified,
                                   l._lTraceQuantifier,
                                   std::get<LNFormula>(std::move(f)),
                                   std::move(original),
                                   l._lAttributes,
                                   l._lProof};
}

// Keeps every non-lemma item and the lemmas the predicate holds for, in order.
template <class Pred, class S, class C, class R, class P, class E>
Diduro<S, C, R, P, E> filterLemma(Pred&& keep, Diduro<S, C, R, P, E> thy) {
  // The test for null comes first, so keep is called for lemmas only and other items are not
  // erased. keep true means the lemma stays, the reverse of what erase_if expects, hence the
  // negation.
  std::erase_if(thy._thyItems, [&](const auto& item) {
    const auto* l = std::get_if<LemmaItem<P>>(&item);
    return l && !keep(l->lemma);
  });
  return thy;
}
// Every lemma of the name goes; absent when there is none.
template <class S, class C, class R, class P, class E>
std::optional<Diduro<S, C, R, P, E>> removeLemma(const std::string& name,
                                                 Diduro<S, C, R, P, E> thy) {
  // This test separates the two outcomes: filterLemma alone would return the theory unchanged for
  // an unknown name, and the caller could not tell that nothing was removed.
  if (!lookupLemma(name, thy)) return std::nullopt;
  // Proofs and attributes are not compared. If the item list holds two lemmas of the name, both
  // go, although lookupLemma would show only the first.
  return filterLemma([&](const ProtoLemma<LNFormula, P>& l) { return l._lName != name; },
                     std::move(thy));
}

// ---- diff-theory queries, lookups and adders -----------------------------------------------

#define DIDURO_DIFF_THEORY_FORM_(name)                                \
  template <class S, class C, class DR, class SR, class DP, class SP> \
  auto name(const DiffDiduro<S, C, DR, SR, DP, SP>& thy) {            \
    return name(thy._diffThyItems);                                   \
  }
// For the queries that depend on a side. The side is the first argument in both forms, so a call
// reads the same for an item list and for a theory.
#define DIDURO_DIFF_SIDE_THEORY_FORM_(name)                           \
  template <class S, class C, class DR, class SR, class DP, class SP> \
  auto name(Side side, const DiffDiduro<S, C, DR, SR, DP, SP>& thy) { \
    return name(side, thy._diffThyItems);                             \
  }

template <class DR, class SR, class DP, class SP>
std::vector<DR> diffDiduroDiffRules(const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  // Only the rules at diff level; the rules of the single sides are separate items and come from
  // diffDiduroSideRules.
  return object_detail::collect<DiffRuleItem<DR>>(items,
                                                  [](const DiffRuleItem<DR>& r) { return r.rule; });
}
DIDURO_DIFF_THEORY_FORM_(diffDiduroDiffRules)

template <class DR, class SR, class DP, class SP>
std::vector<SR> diffDiduroSideRules(Side side,
                                    const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  // The pairs of both sides are collected first and then reduced to one side, so the rules of the
  // other side are copied as well and thrown away.
  return filterSide(side, object_detail::collect<EitherRuleItem<SR>>(
                              items, [](const EitherRuleItem<SR>& r) { return r.rule; }));
}
DIDURO_DIFF_SIDE_THEORY_FORM_(diffDiduroSideRules)
template <class Items>
auto leftDiduroRules(const Items& items) {
  // Items may be an item list or a whole diff theory, because diffDiduroSideRules has a form for
  // each.
  return diffDiduroSideRules(Side::LHS, items);
}
template <class Items>
auto rightDiduroRules(const Items& items) {
  return diffDiduroSideRules(Side::RHS, items);
}

template <class DR, class SR, class DP, class SP>
std::vector<std::pair<Side, Restriction>> diffDiduroRestrictions(
    const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  // The side stays with each restriction here; diffDiduroSideRestrictions drops it after
  // filtering.
  return object_detail::collect<EitherRestrictionItem>(
      items, [](const EitherRestrictionItem& r) { return r.restriction; });
}
DIDURO_DIFF_THEORY_FORM_(diffDiduroRestrictions)

template <class DR, class SR, class DP, class SP>
std::vector<Restriction> diffDiduroSideRestrictions(
    Side side, const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  return filterSide(side, diffDiduroRestrictions(items));
}
DIDURO_DIFF_SIDE_THEORY_FORM_(diffDiduroSideRestrictions)

template <class DR, class SR, class DP, class SP>
std::vector<term::LNMacro> diffDiduroMacros(
    const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  // Macro blocks carry no side, so the result holds for both. As in diduroMacros the blocks run
  // together in item order.
  std::vector<term::LNMacro> out;
  for (const auto& item : items)
    if (const auto* m = std::get_if<DiffMacroItem>(&item))
      out.insert(out.end(), m->macros.begin(), m->macros.end());
  return out;
}
DIDURO_DIFF_THEORY_FORM_(diffDiduroMacros)

template <class DR, class SR, class DP, class SP>
std::vector<std::pair<std::string, std::string>> diffDiduroFormalComments(
    const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  return object_detail::collect<DiffTextItem>(items, [](const DiffTextItem& t) { return t.text; });
}
DIDURO_DIFF_THEORY_FORM_(diffDiduroFormalComments)

template <class DR, class SR, class DP, class SP>
std::vector<std::pair<Side, ProtoLemma<LNFormula, SP>>> diffDiduroLemmas(
    const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  // Lemmas of both sides in item order, each paired with its side. Diff lemmas are another
  // alternative and are not among them.
  return object_detail::collect<EitherLemmaItem<SP>>(
      items, [](const EitherLemmaItem<SP>& l) { return l.lemma; });
}
DIDURO_DIFF_THEORY_FORM_(diffDiduroLemmas)

template <class DR, class SR, class DP, class SP>
std::vector<ProtoLemma<LNFormula, SP>> diffDiduroSideLemmas(
    Side side, const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  return filterSide(side, diffDiduroLemmas(items));
}
DIDURO_DIFF_SIDE_THEORY_FORM_(diffDiduroSideLemmas)

template <class DR, class SR, class DP, class SP>
std::vector<DiffLemma<DP>> diffDiduroDiffLemmas(
    const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  return object_detail::collect<DiffLemmaItem<DP>>(
      items, [](const DiffLemmaItem<DP>& l) { return l.lemma; });
}
DIDURO_DIFF_THEORY_FORM_(diffDiduroDiffLemmas)

template <class DR, class SR, class DP, class SP>
std::string diffDiduroConfigBlock(const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& items) {
  // Joined without a separator, as for trace theories; one configuration text serves both sides.
  std::string out;
  for (const auto& item : items)
    if (const auto* c = std::get_if<DiffConfigBlockItem>(&item)) out += c->config;
  return out;
}
DIDURO_DIFF_THEORY_FORM_(diffDiduroConfigBlock)

template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<ProtoLemma<LNFormula, SP>> lookupLemmaDiff(
    Side side, const std::string& name, const DiffDiduro<S, C, DR, SR, DP, SP>& thy) {
  // Side and name both have to match. When the name exists only on the other side the result is
  // empty.
  return object_detail::firstWhere(
      diffDiduroSideLemmas(side, thy),
      [&](const ProtoLemma<LNFormula, SP>& l) { return l._lName == name; });
}
template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<DiffLemma<DP>> lookupDiffLemma(const std::string& name,
                                             const DiffDiduro<S, C, DR, SR, DP, SP>& thy) {
  // Diff lemmas have no side, and their names are kept apart from those of the side lemmas: a diff
  // lemma and a left lemma may both be called A.
  return object_detail::firstWhere(diffDiduroDiffLemmas(thy),
                                   [&](const DiffLemma<DP>& l) { return l._lDiffName == name; });
}

// Names are compared within one side: a left lemma may share a right lemma's name.
template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DR, SR, DP, SP>> addRestrictionDiff(
    Side side, Restriction r, DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  // With a restriction r on the left, another r for the left is refused, while one for the right
  // is accepted.
  for (const auto& x : diffDiduroSideRestrictions(side, thy._diffThyItems))
    if (x._rstrName == r._rstrName) return std::nullopt;
  thy._diffThyItems.push_back(EitherRestrictionItem{{side, std::move(r)}});
  return thy;
}
template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DR, SR, DP, SP>> addLemmaDiff(Side side, ProtoLemma<LNFormula, SP> l,
                                                             DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  // A lemma meant for both sides needs two calls, one for each side, and each call makes its own
  // check.
  if (lookupLemmaDiff(side, l._lName, thy)) return std::nullopt;
  thy._diffThyItems.push_back(EitherLemmaItem<SP>{{side, std::move(l)}});
  return thy;
}
template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DR, SR, DP, SP>> addDiffLemma(DiffLemma<DP> l,
                                                             DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  // Compared with the other diff lemmas only.
  if (lookupDiffLemma(l._lDiffName, thy)) return std::nullopt;
  thy._diffThyItems.push_back(DiffLemmaItem<DP>{std::move(l)});
  return thy;
}
// Always present.
template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DR, SR, DP, SP>> addDiffMacros(
    std::vector<term::LNMacro> ms, DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  // The macros stay together as one item, and an empty list still adds an item. Names are not
  // compared with those of earlier blocks.
  thy._diffThyItems.push_back(DiffMacroItem{std::move(ms)});
  return thy;
}
template <class S, class C, class DR, class SR, class DP, class SP>
DiffDiduro<S, C, DR, SR, DP, SP> addFormalCommentDiff(std::pair<std::string, std::string> c,
                                                      DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  thy._diffThyItems.push_back(DiffTextItem{std::move(c)});
  return thy;
}
// The document rendered in the default page layout (100 columns, 1.5 ribbons).
template <class S, class C, class DR, class SR, class DP, class SP>
DiffDiduro<S, C, DR, SR, DP, SP> addDiffComment(const utils::Doc& d,
                                                DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  // The document is laid out here and the item stores the finished text, so a later change of page
  // layout does not affect the comment.
  return addFormalCommentDiff({"", utils::render(d)}, std::move(thy));
}

// ---- further updates --------------------------------------------------------------------------

template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DR, SR, DP, SP>> removeLemmaDiff(
    Side side, const std::string& name, DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  // Tested first so that an unknown name, or one that exists only on the other side, gives an
  // empty result and not an unchanged theory.
  if (!lookupLemmaDiff(side, name, thy)) return std::nullopt;
  std::erase_if(thy._diffThyItems, [&](const auto& item) {
    const auto* l = std::get_if<EitherLemmaItem<SP>>(&item);
    // All three conditions are needed: without the side, removing the left lemma would take a
    // right lemma of the same name with it.
    return l && l->lemma.first == side && l->lemma.second._lName == name;
  });
  return thy;
}
template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DR, SR, DP, SP>> removeDiffLemma(
    const std::string& name, DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  if (!lookupDiffLemma(name, thy)) return std::nullopt;
  // Only the DiffLemmaItem alternative is looked at, so side lemmas of the same name stay.
  std::erase_if(thy._diffThyItems, [&](const auto& item) {
    const auto* l = std::get_if<DiffLemmaItem<DP>>(&item);
    return l && l->lemma._lDiffName == name;
  });
  return thy;
}

namespace object_detail {

// How the process maps thread a step's result: a plain value always goes on; an optional or a
// variant whose first alternative is an error stops the walk at the first failure, which becomes
// the result.
template <class Res>
struct Effect {
  // The general case, used when a step returns the bare value. The maps ask ok, then take the
  // value or pass the failure on; Out is the type of the whole result, here the plain theory.
  static bool ok(const Res&) { return true; }
  static Res value(Res r) { return r; }
  template <class T>
  using Out = T;
  template <class T>
  static T pure(T t) {
    return t;
  }
  template <class T>
  static T fail(const Res&) {
    // Must exist although it cannot run: the maps contain the failure branch for every kind of
    // step, so it is compiled for plain steps too. ok is constantly true there, which keeps the
    // branch from being taken.
    utils::unreachable("mapMProcesses: a plain step cannot fail");
  }
};
// For steps that return an optional: empty means failure, and the map then returns an empty
// optional in place of the theory.
template <class X>
struct Effect<std::optional<X>> {
  static bool ok(const std::optional<X>& r) { return r.has_value(); }
  // May be called only after ok has returned true, as reading an empty optional is undefined.
  static X value(std::optional<X> r) { return std::move(*r); }
  template <class T>
  using Out = std::optional<T>;
  template <class T>
  static std::optional<T> pure(T t) {
    return std::optional<T>(std::move(t));
  }
  template <class T>
  static std::optional<T> fail(const std::optional<X>&) {
    return std::nullopt;
  }
};
// For steps that return either an error or a value. Alternatives are addressed by index, 0 for the
// error and 1 for the value, so the template works even when both have the same type.
template <class Err, class X>
struct Effect<std::variant<Err, X>> {
  static bool ok(const std::variant<Err, X>& r) { return r.index() == 1; }
  static X value(std::variant<Err, X> r) { return std::get<1>(std::move(r)); }
  template <class T>
  using Out = std::variant<Err, T>;
  template <class T>
  static std::variant<Err, T> pure(T t) {
    // The index is named explicitly, since choosing the alternative by type would be ambiguous if
    // Err and T were the same type.
    return std::variant<Err, T>(std::in_place_index<1>, std::move(t));
  }
  template <class T>
  static std::variant<Err, T> fail(const std::variant<Err, X>& r) {
    // The value type changes from the step's X to the theory, so the result variant is a different
    // type. The error is therefore taken out and put into a new variant, not returned as it is.
    return std::variant<Err, T>(std::in_place_index<0>, std::get<0>(r));
  }
};

}  // namespace object_detail

// The step on every process of a process item, a diff-equivalence lemma and an equivalence lemma
// (its left process first), in item order; every other item passes unchanged. A failing step
// ends the walk: no later step runs.
template <class Step, class S, class C, class R, class P>
auto mapMProcesses(Step&& step, Diduro<S, C, R, P, TranslationElement> thy) {
  using Res = std::decay_t<std::invoke_result_t<Step&, const PlainProcess&>>;
  using Eff = object_detail::Effect<Res>;
  using Thy = Diduro<S, C, R, P, TranslationElement>;
  // Replaces one process by the result of the step. The lambda returns nothing on success and the
  // failed result otherwise; the process is overwritten only on success.
  auto run = [&](PlainProcess& p) {
    // The step gets a const view and has to return the new process; it cannot change the old one
    // in place.
    Res r = step(std::as_const(p));
    // For a step that returns an optional this is an optional inside an optional. An outer one
    // that holds an empty inner one means failure, an empty outer one means success, so callers
    // must test the outer one only.
    if (!Eff::ok(r)) return std::optional<Res>(std::move(r));
    p = Eff::value(std::move(r));
    return std::optional<Res>();
  };
  // The walk changes the local theory. If a later step fails, the replacements made so far are
  // discarded with it, so the caller never receives a half-mapped theory.
  for (auto& item : thy._thyItems) {
    auto* t = std::get_if<TranslationItem<TranslationElement>>(&item);
    if (!t) continue;
    std::optional<Res> failed;
    // Three kinds of element carry processes here. Process definitions are not among them and are
    // not visited; mapMProcessesDef handles those.
    if (auto* a = std::get_if<ProcessItem>(&t->element)) {
      failed = run(a->process);
    } else if (auto* d = std::get_if<DiffEquivLemma>(&t->element)) {
      failed = run(d->process);
    } else if (auto* e = std::get_if<EquivLemma>(&t->element)) {
      failed = run(e->first);
      // The right process is tried only if the left one succeeded. Otherwise a second failure
      // would hide the first, and a step with side effects would run once too often.
      if (!failed) failed = run(e->second);
    }
    // With three processes and a failure at the second, the third is not visited and the second's
    // failure is the result.
    if (failed) return Eff::template fail<Thy>(*failed);
  }
  return Eff::template pure<Thy>(std::move(thy));
}
// The step on every process definition (the whole record), in item order.
template <class Step, class S, class C, class R, class P>
auto mapMProcessesDef(Step&& step, Diduro<S, C, R, P, TranslationElement> thy) {
  using Res = std::decay_t<std::invoke_result_t<Step&, const ProcessDef&>>;
  using Eff = object_detail::Effect<Res>;
  using Thy = Diduro<S, C, R, P, TranslationElement>;
  // The same scheme as mapMProcesses with a single kind of element. The two walks are separate, so
  // a change that concerns processes and definitions needs both calls.
  for (auto& item : thy._thyItems) {
    auto* t = std::get_if<TranslationItem<TranslationElement>>(&item);
    if (!t) continue;
    if (auto* d = std::get_if<ProcessDefItem>(&t->element)) {
      // The step receives the whole record and may return one with another name. Names are not
      // compared again afterwards, so a step that renames has to keep them distinct itself.
      Res r = step(std::as_const(d->def));
      // As above, the partly changed local theory is dropped and only the failure leaves the
      // function.
      if (!Eff::ok(r)) return Eff::template fail<Thy>(r);
      d->def = Eff::value(std::move(r));
    }
  }
  return Eff::template pure<Thy>(std::move(thy));
}

// Every lemma through the change; always present.
template <class Fn, class S, class C, class R, class P, class E>
std::optional<Diduro<S, C, R, P, E>> modifyLemma(Fn&& change, Diduro<S, C, R, P, E> thy) {
  // The lemma is moved into the change and the result takes its place, so the change must return a
  // complete lemma, also for those it wants to leave alone. A name it alters is not checked
  // against the other lemmas.
  for (auto& item : thy._thyItems)
    if (auto* l = std::get_if<LemmaItem<P>>(&item)) l->lemma = change(std::move(l->lemma));
  return thy;
}

template <class S, class C, class R, class P>
Diduro<S, C, R, P, TranslationElement> addProcess(PlainProcess p,
                                                  Diduro<S, C, R, P, TranslationElement> thy) {
  // Processes have no name to compare, so a theory can collect several; diduroProcesses returns
  // them in the order added.
  thy._thyItems.push_back(TranslationItem<TranslationElement>{ProcessItem{std::move(p)}});
  return thy;
}
template <class S, class C, class R, class P>
Diduro<S, C, R, P, TranslationElement> addFunctionTypingInfo(
    FunctionTyping t, Diduro<S, C, R, P, TranslationElement> thy) {
  // A second typing of the same symbol is stored too, but lookupFunctionTypingInfo still answers
  // with the first. To replace typings, clearFunctionTypingInfos has to run before the new ones
  // are added.
  thy._thyItems.push_back(TranslationItem<TranslationElement>{FunctionTypingInfo{std::move(t)}});
  return thy;
}
template <class S, class C, class R, class P>
Diduro<S, C, R, P, TranslationElement> clearFunctionTypingInfos(
    Diduro<S, C, R, P, TranslationElement> thy) {
  // Whole items are erased, not only their contents, so the items behind them move forward and
  // indices from lookupLemmaIndex taken before are out of date.
  std::erase_if(thy._thyItems, [](const auto& item) {
    const auto* t = std::get_if<TranslationItem<TranslationElement>>(&item);
    return t && std::holds_alternative<FunctionTypingInfo>(t->element);
  });
  return thy;
}
// Never refuses: tags need not be unique.
template <class S, class C, class R, class P>
Diduro<S, C, R, P, TranslationElement> addExportInfo(ExportInfo e,
                                                     Diduro<S, C, R, P, TranslationElement> thy) {
  thy._thyItems.push_back(TranslationItem<TranslationElement>{ExportInfoItem{std::move(e)}});
  return thy;
}
// Always present.
template <class S, class C, class R, class P, class E>
std::optional<Diduro<S, C, R, P, E>> addMacros(std::vector<term::LNMacro> ms,
                                               Diduro<S, C, R, P, E> thy) {
  // Every call adds a block of its own, even for an empty list, and macro names are not checked
  // for duplicates.
  thy._thyItems.push_back(MacroItem{std::move(ms)});
  return thy;
}

// Only ever switches on.
template <class Acc, class S, class C, class R, class P, class E>
Diduro<S, C, R, P, E> setOption(const Acc& switchField, Diduro<S, C, R, P, E> thy) {
  // switchField is an accessor for one boolean of the options. The old value is ignored and true
  // written, so a repeated call changes nothing.
  thy._thyOptions = switchField.modify(std::move(thy._thyOptions), [](bool) { return true; });
  return thy;
}
// Replaces the set; no union with the old one.
template <class S, class C, class R, class P, class E>
Diduro<S, C, R, P, E> setforcedInjectiveFacts(std::set<FactTag> tags, Diduro<S, C, R, P, E> thy) {
  // Passing an empty set clears the facts set earlier. To add one, read the current set, insert
  // the tag and pass the result.
  thy._thyOptions._forcedInjectiveFacts = std::move(tags);
  return thy;
}

// Refused once a heuristic is set; an empty one counts as none.
template <class S, class C, class R, class P, class E>
std::optional<Diduro<S, C, R, P, E>> addHeuristic(std::vector<GoalRanking> h,
                                                  Diduro<S, C, R, P, E> thy) {
  // After an empty list was set the next call is still accepted; after a list with at least one
  // ranking it is refused and the first one stays in force.
  if (!thy._thyHeuristic.empty()) return std::nullopt;
  thy._thyHeuristic = std::move(h);
  return thy;
}
template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DR, SR, DP, SP>> addDiffHeuristic(
    std::vector<GoalRanking> h, DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  // One heuristic serves both sides of a diff theory, and it can be set once, as in addHeuristic.
  if (!thy._diffThyHeuristic.empty()) return std::nullopt;
  thy._diffThyHeuristic = std::move(h);
  return thy;
}
// Always present; tactic names are not compared.
template <class S, class C, class R, class P, class E>
std::optional<Diduro<S, C, R, P, E>> addTactic(Tactic t, Diduro<S, C, R, P, E> thy) {
  // The result is an optional only in form, so that it can be used like the adders that refuse.
  thy._thyTactic.push_back(std::move(t));
  return thy;
}
template <class S, class C, class DR, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DR, SR, DP, SP>> addDiffTactic(
    Tactic t, DiffDiduro<S, C, DR, SR, DP, SP> thy) {
  thy._diffThyTactic.push_back(std::move(t));
  return thy;
}

// The position of the first lemma of the name, counted from 1 over items of every kind.
template <class R, class P, class E>
std::optional<std::size_t> lookupLemmaIndex(const std::string& name,
                                            const std::vector<DiduroItem<R, P, E>>& items) {
  // For a rule followed by the lemmas A and B the index of A is 2 and that of B is 3: the rule is
  // counted as well. The result is thus not a position in the list returned by diduroLemmas.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (const auto* l = std::get_if<LemmaItem<P>>(&items[i]))
      if (l->lemma._lName == name) return i + 1;
  return std::nullopt;
}
template <class S, class C, class R, class P, class E>
std::optional<std::size_t> lookupLemmaIndex(const std::string& name,
                                            const Diduro<S, C, R, P, E>& thy) {
  return lookupLemmaIndex(name, thy._thyItems);
}
// The items before the first lemma of the name; none when there is no such lemma.
template <class R, class P, class E>
std::vector<DiduroItem<R, P, E>> getLemmaPreItems(const std::string& name,
                                                  const std::vector<DiduroItem<R, P, E>>& items) {
  // The index is at least 1, so the subtraction below cannot go under zero.
  const std::optional<std::size_t> n = lookupLemmaIndex(name, items);
  if (!n) return {};
  // Index 3 means two items stand in front, hence n - 1. A lemma that is the first item gives an
  // empty list, just like an unknown name; where the difference matters, ask lookupLemmaIndex.
  return std::vector<DiduroItem<R, P, E>>(items.begin(),
                                          items.begin() + static_cast<std::ptrdiff_t>(*n - 1));
}
template <class S, class C, class R, class P, class E>
std::vector<DiduroItem<R, P, E>> getLemmaPreItems(const std::string& name,
                                                  const Diduro<S, C, R, P, E>& thy) {
  return getLemmaPreItems(name, thy._thyItems);
}

template <class S, class C, class R, class P, class E>
Diduro<S, C, R, P, E> addFormalComment(std::pair<std::string, std::string> c,
                                       Diduro<S, C, R, P, E> thy) {
  // Comments are ordinary items, so they keep their place between rules and lemmas, and they count
  // in lemma indices.
  thy._thyItems.push_back(TextItem{std::move(c)});
  return thy;
}
// A function appending the document, rendered in the default page layout, as a comment.
inline auto addComment(utils::Doc d) {
  // The lambda owns the document and only reads it, so it can be applied to several theories; the
  // text is rendered anew each time. It calls addFormalComment, which takes trace theories only;
  // diff theories use addDiffComment.
  return [d = std::move(d)]<class Thy>(Thy thy) {
    return addFormalComment(std::pair<std::string, std::string>("", utils::render(d)),
                            std::move(thy));
  };
}
// The string's lines one under another; a final line break is dropped.
utils::Doc stringCommentDoc(std::string_view s);
inline auto addStringComment(std::string_view s) {
  // The string is split into lines now, not when the returned function is applied.
  return addComment(stringCommentDoc(s));
}

template <class R, class P, class E>
bool isRuleItem(const DiduroItem<R, P, E>& item) {
  return std::holds_alternative<RuleItem<R>>(item);
}
template <class R, class P, class E>
std::optional<R> itemToRule(const DiduroItem<R, P, E>& item) {
  // The rule is copied out of the item; for any other kind of item the result is empty.
  if (const auto* r = std::get_if<RuleItem<R>>(&item)) return r->rule;
  return std::nullopt;
}

#undef DIDURO_THEORY_FORM_
#undef DIDURO_DIFF_THEORY_FORM_
#undef DIDURO_DIFF_SIDE_THEORY_FORM_

}  // namespace diduro
