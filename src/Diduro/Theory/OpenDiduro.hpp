// Open theories as the reader builds them: the default theories, the diff labels and projections
// of rules, adding and looking up protocol rules, merging the rule items of re-opened theories,
// the intruder rules of the rule caches, and opening and normalising translated theories.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

// ---- defaults -----------------------------------------------------------------------------------

// Named "default" (also as file), no heuristic or tactics, the empty signature of the flag, empty
// caches and items, the default options, not from the process front end.
OpenDiduro defaultOpenDiduro(bool diff);
OpenDiffDiduro defaultOpenDiffDiduro(bool diff);

inline constexpr char kDefaultDiffLemmaName[] = "Observational_equivalence";

// The diff lemma "Observational_equivalence" with the unproven diff proof, unless a diff lemma of
// that name is there already.
template <class S, class C, class DR, class SR, class SP>
DiffDiduro<S, C, DR, SR, DiffProofSkeleton, SP> addDefaultDiffLemma(
    DiffDiduro<S, C, DR, SR, DiffProofSkeleton, SP> thy) {
  if (lookupDiffLemma(kDefaultDiffLemmaName, thy)) return thy;
  return *addDiffLemma(unprovenDiffLemma(kDefaultDiffLemmaName, {}), std::move(thy));
}

// ---- rule labels and projections ----------------------------------------------------------------

// The E-rule and every hand-given variant get the action "DiffProto" + the E-rule's name.
OpenProtoRule addProtoRuleLabel(OpenProtoRule r);
// The stored projection when there is one, else the E-rule's projection without variants.
OpenProtoRule getLeftProtoRule(const DiffProtoRule& r);
OpenProtoRule getRightProtoRule(const DiffProtoRule& r);

// ---- front-end elements -------------------------------------------------------------------------

template <class R, class P, class E>
DiduroItem<R, P, std::monostate> removeTranslationElement(const DiduroItem<R, P, E>& item) {
  return replaceDiduroItemElement(std::monostate{}, item);
}
// Every translation item keeps its place with the empty element.
template <class S, class C, class R, class P, class E>
Diduro<S, C, R, P, std::monostate> removeTranslationItems(const Diduro<S, C, R, P, E>& thy) {
  std::vector<DiduroItem<R, P, std::monostate>> items;
  items.reserve(thy._thyItems.size());
  for (const auto& item : thy._thyItems) items.push_back(removeTranslationElement(item));
  return {thy._thyName,  thy._thyInFile,   thy._thyHeuristic, thy._thyTactic, thy._thySignature,
          thy._thyCache, std::move(items), thy._thyOptions,   thy._thyIsPlico};
}

// Whether some rule item holds hand-given variants; for diff theories, whether some diff rule has
// stored projections (side rules never count).
template <class P, class E>
bool containsManualRuleVariants(const std::vector<DiduroItem<OpenProtoRule, P, E>>& items) {
  return std::ranges::any_of(items, [](const auto& item) {
    const auto* r = std::get_if<RuleItem<OpenProtoRule>>(&item);
    return r && !r->rule._oprRuleAC.empty();
  });
}
template <class SR, class DP, class SP>
bool containsManualRuleVariantsDiff(
    const std::vector<DiffDiduroItem<DiffProtoRule, SR, DP, SP>>& items) {
  return std::ranges::any_of(items, [](const auto& item) {
    const auto* r = std::get_if<DiffRuleItem<DiffProtoRule>>(&item);
    return r && r->rule._dprLeftRight.has_value();
  });
}

// ---- protocol rules -----------------------------------------------------------------------------

// The E-rule and the variants bear pairwise different names.
bool meetsNamingCondition(const OpenProtoRule& r);

template <class S, class C, class P, class E>
std::optional<OpenProtoRule> lookupOpenProtoRule(const ProtoRuleName& name,
                                                 const Diduro<S, C, OpenProtoRule, P, E>& thy) {
  for (const auto& item : thy._thyItems)
    if (const auto* r = std::get_if<RuleItem<OpenProtoRule>>(&item))
      if (r->rule._oprRuleE._rInfo._preName == name) return r->rule;
  return std::nullopt;
}
// Side rules are not searched.
template <class S, class C, class SR, class DP, class SP>
std::optional<DiffProtoRule> lookupOpenDiffProtoDiffRule(
    const ProtoRuleName& name, const DiffDiduro<S, C, DiffProtoRule, SR, DP, SP>& thy) {
  for (const auto& item : thy._diffThyItems)
    if (const auto* r = std::get_if<DiffRuleItem<DiffProtoRule>>(&item))
      if (r->rule._dprRule._rInfo._preName == name) return r->rule;
  return std::nullopt;
}

// The adders refuse a rule whose name another, different rule bears. A rule equal to the one of
// its name is appended again, and the theory then holds two equal rule items: the reader relies
// on this, so it is not a duplicate to refuse.
template <class S, class C, class P, class E>
std::optional<Diduro<S, C, OpenProtoRule, P, E>> addOpenProtoRule(
    OpenProtoRule r, Diduro<S, C, OpenProtoRule, P, E> thy) {
  if (auto found = lookupOpenProtoRule(r._oprRuleE._rInfo._preName, thy))
    if (!(found->_oprRuleE == r._oprRuleE) || !(found->_oprRuleAC == r._oprRuleAC))
      return std::nullopt;
  if (!meetsNamingCondition(r)) return std::nullopt;
  thy._thyItems.push_back(RuleItem<OpenProtoRule>{std::move(r)});
  return thy;
}
template <class S, class C, class P, class E>
std::optional<Diduro<S, C, OpenProtoRule, P, E>> addProtoRule(
    ProtoRuleE r, Diduro<S, C, OpenProtoRule, P, E> thy) {
  if (auto found = lookupOpenProtoRule(r._rInfo._preName, thy))
    if (!(found->_oprRuleE == r)) return std::nullopt;
  thy._thyItems.push_back(RuleItem<OpenProtoRule>{OpenProtoRule{std::move(r), {}}});
  return thy;
}
template <class S, class C, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DiffProtoRule, SR, DP, SP>> addProtoDiffRule(
    ProtoRuleE r, DiffDiduro<S, C, DiffProtoRule, SR, DP, SP> thy) {
  if (auto found = lookupOpenDiffProtoDiffRule(r._rInfo._preName, thy))
    if (!(found->_dprRule == r)) return std::nullopt;
  thy._diffThyItems.push_back(
      DiffRuleItem<DiffProtoRule>{DiffProtoRule{std::move(r), std::nullopt}});
  return thy;
}
// Projections must each meet the naming condition and bear the diff rule's name.
bool diffRuleProjectionsFit(const DiffProtoRule& r);
template <class S, class C, class SR, class DP, class SP>
std::optional<DiffDiduro<S, C, DiffProtoRule, SR, DP, SP>> addOpenProtoDiffRule(
    DiffProtoRule r, DiffDiduro<S, C, DiffProtoRule, SR, DP, SP> thy) {
  if (auto found = lookupOpenDiffProtoDiffRule(r._dprRule._rInfo._preName, thy))
    if (!(*found == r)) return std::nullopt;
  if (!diffRuleProjectionsFit(r)) return std::nullopt;
  thy._diffThyItems.push_back(DiffRuleItem<DiffProtoRule>{std::move(r)});
  return thy;
}

// Neighbouring rule items with equal E-rules become one holding all their variants in order;
// every other item is passed on unchanged.
template <class P, class E>
std::vector<DiduroItem<OpenProtoRule, P, E>> mergeOpenProtoRules(
    const std::vector<DiduroItem<OpenProtoRule, P, E>>& items) {
  std::vector<DiduroItem<OpenProtoRule, P, E>> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    const auto* r = std::get_if<RuleItem<OpenProtoRule>>(&item);
    auto* last = out.empty() ? nullptr : std::get_if<RuleItem<OpenProtoRule>>(&out.back());
    if (r && last && last->rule._oprRuleE == r->rule._oprRuleE) {
      auto& vs = last->rule._oprRuleAC;
      vs.insert(vs.end(), r->rule._oprRuleAC.begin(), r->rule._oprRuleAC.end());
    } else {
      out.push_back(item);
    }
  }
  return out;
}
// The same over side rules of one side; diff rules are never merged.
template <class DR, class DP, class SP>
std::vector<DiffDiduroItem<DR, OpenProtoRule, DP, SP>> mergeOpenProtoRulesDiff(
    const std::vector<DiffDiduroItem<DR, OpenProtoRule, DP, SP>>& items) {
  std::vector<DiffDiduroItem<DR, OpenProtoRule, DP, SP>> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    const auto* r = std::get_if<EitherRuleItem<OpenProtoRule>>(&item);
    auto* last = out.empty() ? nullptr : std::get_if<EitherRuleItem<OpenProtoRule>>(&out.back());
    if (r && last && last->rule.first == r->rule.first &&
        last->rule.second._oprRuleE == r->rule.second._oprRuleE) {
      auto& vs = last->rule.second._oprRuleAC;
      vs.insert(vs.end(), r->rule.second._oprRuleAC.begin(), r->rule.second._oprRuleAC.end());
    } else {
      out.push_back(item);
    }
  }
  return out;
}

// ---- printing -----------------------------------------------------------------------------------

// No hand-given variants: the E-rule. One or more: the E-rule, then "variants" and the variants
// separated by lines holding a comma. A single variant is not printed alone: that dropped the
// E-rule, and the rule's name with it, on save.
utils::Doc prettyOpenProtoRule(const OpenProtoRule& r);
// The E-rule, and with stored projections "left" and "right" each with its rule, indented below.
utils::Doc prettyDiffRule(const DiffProtoRule& r);
// The E-rule alone: neither the side nor the variants.
utils::Doc prettyEitherRule(const std::pair<Side, OpenProtoRule>& r);
// The layout a closed rule has (a display, not read back): the E-rule with the trivial-variant
// comment; a single variant alone with its loop breakers and its variants in a comment; two or
// more as in prettyOpenProtoRule.
utils::Doc prettyOpenProtoRuleAsClosedRule(const OpenProtoRule& r);
// The whole theory; the intruder rules of the cache are not printed.
utils::Doc prettyOpenDiduro(const OpenDiduro& thy);
// As prettyOpenDiduro; translation items print nothing.
utils::Doc prettyOpenTranslatedDiduro(const OpenTranslatedDiduro& thy);
// The whole diff theory; the four caches print nothing.
utils::Doc prettyOpenDiffDiduro(const OpenDiffDiduro& thy);

// ---- merging side rules into diff rules ---------------------------------------------------------

// A rule item of a diff theory as `mergeLeftRightRulesDiff` sees it.
using DiffRuleEntry = std::variant<DiffProtoRule, std::pair<Side, OpenProtoRule>>;
// One run of rule entries of one name, merged from its end towards its front and simplified.
// Nothing is lost: a side rule that a merge replaces, and two entries that cannot merge, stay as
// entries of their own in front of the merged one.
std::vector<DiffRuleEntry> mergeLeftRightRuleRun(const std::vector<DiffRuleEntry>& run);

// The side rules put back into the diff rules of their name: rule items first, sorted stably by
// rule name (the fresh rule first), each name's run merged; the other items after them in their
// own order.
template <class DP, class SP>
std::vector<DiffDiduroItem<DiffProtoRule, OpenProtoRule, DP, SP>> mergeLeftRightRulesDiff(
    const std::vector<DiffDiduroItem<DiffProtoRule, OpenProtoRule, DP, SP>>& items) {
  using Item = DiffDiduroItem<DiffProtoRule, OpenProtoRule, DP, SP>;
  std::vector<DiffRuleEntry> rules;
  std::vector<Item> others;
  for (const auto& item : items) {
    if (const auto* d = std::get_if<DiffRuleItem<DiffProtoRule>>(&item))
      rules.emplace_back(d->rule);
    else if (const auto* e = std::get_if<EitherRuleItem<OpenProtoRule>>(&item))
      rules.emplace_back(e->rule);
    else
      others.push_back(item);
  }
  const auto nameOf = [](const DiffRuleEntry& r) -> const ProtoRuleName& {
    if (const auto* d = std::get_if<DiffProtoRule>(&r)) return d->_dprRule._rInfo._preName;
    return std::get<1>(r).second._oprRuleE._rInfo._preName;
  };
  std::stable_sort(rules.begin(), rules.end(),
                   [&](const auto& a, const auto& b) { return nameOf(a) < nameOf(b); });
  std::vector<Item> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < rules.size();) {
    std::size_t j = i + 1;
    while (j < rules.size() && nameOf(rules[j]) == nameOf(rules[i])) ++j;
    const std::vector<DiffRuleEntry> run(rules.begin() + static_cast<std::ptrdiff_t>(i),
                                         rules.begin() + static_cast<std::ptrdiff_t>(j));
    for (auto& r : mergeLeftRightRuleRun(run)) {
      if (auto* d = std::get_if<DiffProtoRule>(&r))
        out.push_back(DiffRuleItem<DiffProtoRule>{std::move(*d)});
      else
        out.push_back(EitherRuleItem<OpenProtoRule>{std::move(std::get<1>(r))});
    }
    i = j;
  }
  for (auto& o : others) out.push_back(std::move(o));
  return out;
}

// ---- intruder rules -----------------------------------------------------------------------------

// The duplicate test of the cache adders: structural equality.
inline bool addIntrRuleACs1(const IntrRuleAC& a, const IntrRuleAC& b) {
  return a == b;
}
// The old rules followed by the new ones, keeping the first of equal rules (old duplicates too).
std::vector<IntrRuleAC> addIntrRulesNoDuplicates(const std::vector<IntrRuleAC>& old,
                                                 const std::vector<IntrRuleAC>& rules);

template <class S, class R, class P, class E>
Diduro<S, std::vector<IntrRuleAC>, R, P, E> addIntrRuleACs(
    const std::vector<IntrRuleAC>& rules, Diduro<S, std::vector<IntrRuleAC>, R, P, E> thy) {
  thy._thyCache = addIntrRulesNoDuplicates(thy._thyCache, rules);
  return thy;
}
template <class S, class R, class P, class E>
Diduro<S, std::vector<IntrRuleAC>, R, P, E> addIntrRuleACsAfterTranslate(
    const std::vector<IntrRuleAC>& rules, Diduro<S, std::vector<IntrRuleAC>, R, P, E> thy) {
  return addIntrRuleACs(rules, std::move(thy));
}

#define DIDURO_DIFF_CACHE_ADDER_(name, ...)                                             \
  template <class S, class DR, class SR, class DP, class SP>                            \
  DiffDiduro<S, std::vector<IntrRuleAC>, DR, SR, DP, SP> name(                          \
      const std::vector<IntrRuleAC>& rules,                                             \
      DiffDiduro<S, std::vector<IntrRuleAC>, DR, SR, DP, SP> thy) {                     \
    for (auto* cache : {__VA_ARGS__}) *cache = addIntrRulesNoDuplicates(*cache, rules); \
    return thy;                                                                         \
  }
DIDURO_DIFF_CACHE_ADDER_(addIntrRuleACsDiffLeft, &thy._diffThyCacheLeft)
DIDURO_DIFF_CACHE_ADDER_(addIntrRuleACsDiffRight, &thy._diffThyCacheRight)
DIDURO_DIFF_CACHE_ADDER_(addIntrRuleACsDiffBoth, &thy._diffThyCacheLeft, &thy._diffThyCacheRight)
DIDURO_DIFF_CACHE_ADDER_(addIntrRuleACsDiffLeftDiff, &thy._diffThyDiffCacheLeft)
DIDURO_DIFF_CACHE_ADDER_(addIntrRuleACsDiffRightDiff, &thy._diffThyDiffCacheRight)
DIDURO_DIFF_CACHE_ADDER_(addIntrRuleACsDiffBothDiff, &thy._diffThyDiffCacheLeft,
                         &thy._diffThyDiffCacheRight)
#undef DIDURO_DIFF_CACHE_ADDER_
// The diff caches first, then the side caches; each cache on its own.
template <class S, class DR, class SR, class DP, class SP>
DiffDiduro<S, std::vector<IntrRuleAC>, DR, SR, DP, SP> addIntrRuleACsDiffAll(
    const std::vector<IntrRuleAC>& rules,
    DiffDiduro<S, std::vector<IntrRuleAC>, DR, SR, DP, SP> thy) {
  return addIntrRuleACsDiffBoth(rules, addIntrRuleACsDiffBothDiff(rules, std::move(thy)));
}

// The action "DiffIntr" + the rule's name appended after its actions.
IntrRuleAC addIntrRuleLabels_addRuleLabel(IntrRuleAC r);
template <class S, class DR, class SR, class DP, class SP>
DiffDiduro<S, std::vector<IntrRuleAC>, DR, SR, DP, SP> addIntrRuleLabels(
    DiffDiduro<S, std::vector<IntrRuleAC>, DR, SR, DP, SP> thy) {
  for (auto* cache : {&thy._diffThyCacheLeft, &thy._diffThyCacheRight, &thy._diffThyDiffCacheLeft,
                      &thy._diffThyDiffCacheRight})
    for (auto& r : *cache) r = addIntrRuleLabels_addRuleLabel(std::move(r));
  return thy;
}

// ---- translated theories ------------------------------------------------------------------------

// Translation items are dropped; every other item stays.
template <class R, class P, class E>
std::optional<DiduroItem<R, P, TranslationElement>> openTranslatedDiduro1(
    const DiduroItem<R, P, E>& item) {
  if (std::holds_alternative<TranslationItem<E>>(item)) return std::nullopt;
  return mapDiduroItemElement(
      [](const E&) -> TranslationElement { utils::unreachable("openTranslatedDiduro1"); }, item);
}
template <class S, class C, class R, class P, class E>
Diduro<S, C, R, P, TranslationElement> openTranslatedDiduro(const Diduro<S, C, R, P, E>& thy) {
  std::vector<DiduroItem<R, P, TranslationElement>> items;
  items.reserve(thy._thyItems.size());
  for (const auto& item : thy._thyItems)
    if (auto kept = openTranslatedDiduro1(item)) items.push_back(std::move(*kept));
  return {thy._thyName,  thy._thyInFile,   thy._thyHeuristic, thy._thyTactic, thy._thySignature,
          thy._thyCache, std::move(items), thy._thyOptions,   thy._thyIsPlico};
}

// The cache sorted (stably); every stored proof without reasons of sorry steps and without the
// contradictions of contradictory steps.
ProofMethod normalizeProofMethod(const ProofMethod& m);
template <class S, class R, class P, class E>
Diduro<S, std::vector<IntrRuleAC>, R, P, E> normalizeDiduro(
    Diduro<S, std::vector<IntrRuleAC>, R, P, E> thy) {
  std::stable_sort(thy._thyCache.begin(), thy._thyCache.end());
  for (auto& item : thy._thyItems)
    if (auto* l = std::get_if<LemmaItem<P>>(&item))
      l->lemma._lProof = mapTree(
          [](const auto& s) {
            return std::decay_t<decltype(s)>{normalizeProofMethod(s.psMethod), {}};
          },
          l->lemma._lProof);
  return thy;
}

}  // namespace diduro
