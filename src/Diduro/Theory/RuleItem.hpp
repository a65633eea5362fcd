// A theory's protocol rules in their three forms (as written, closed, and the rules of diff
// theories) and the closed rule cache: what closing computes once for all of a theory's lemmas.
#pragma once

#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Tools/MonotonicBehaviour.hpp"
#include "utils/Accessor.hpp"
#include "utils/Binary.hpp"
#include "utils/Lazy.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// ---- rule records ---------------------------------------------------------------------------
// Each is named (`ruleName`) and nothing else: attributes, free variables and substitutions are
// the business of the rules inside.

// A rule as written, with the variants modulo AC the text gives for it (none: closing computes
// them).
struct OpenProtoRule {
  ProtoRuleE _oprRuleE;
  std::vector<ProtoRuleAC> _oprRuleAC;

  friend bool operator==(const OpenProtoRule&, const OpenProtoRule&) = default;
  friend auto operator<=>(const OpenProtoRule&, const OpenProtoRule&) = default;
};
ORVEL_RECORD(OpenProtoRule, _oprRuleE, _oprRuleAC)

// A rule after closing: the rule modulo E with one rule modulo AC carrying its variants. It is
// named after the AC rule, so the closed rules made from hand-given variants keep their names.
struct ClosedProtoRule {
  ProtoRuleE _cprRuleE;
  ProtoRuleAC _cprRuleAC;

  friend bool operator==(const ClosedProtoRule&, const ClosedProtoRule&) = default;
  friend auto operator<=>(const ClosedProtoRule&, const ClosedProtoRule&) = default;
};
ORVEL_RECORD(ClosedProtoRule, _cprRuleE, _cprRuleAC)

// A rule of a diff theory, its terms holding both sides, with explicit left and right
// projections (present together or absent together).
struct DiffProtoRule {
  ProtoRuleE _dprRule;
  std::optional<std::pair<OpenProtoRule, OpenProtoRule>> _dprLeftRight;

  friend bool operator==(const DiffProtoRule&, const DiffProtoRule&) = default;
  friend auto operator<=>(const DiffProtoRule&, const DiffProtoRule&) = default;
};
ORVEL_RECORD(DiffProtoRule, _dprRule, _dprLeftRight)

inline RuleName ruleName(const OpenProtoRule& r) {
  return ruleName(r._oprRuleE);
}
inline RuleName ruleName(const ClosedProtoRule& r) {
  return ruleName(r._cprRuleAC);
}
inline RuleName ruleName(const DiffProtoRule& r) {
  return ruleName(r._dprRule);
}

inline constexpr auto oprRuleE = utils::field(&OpenProtoRule::_oprRuleE);
inline constexpr auto oprRuleAC = utils::field(&OpenProtoRule::_oprRuleAC);
inline constexpr auto cprRuleE = utils::field(&ClosedProtoRule::_cprRuleE);
inline constexpr auto cprRuleAC = utils::field(&ClosedProtoRule::_cprRuleAC);
inline constexpr auto dprRule = utils::field(&DiffProtoRule::_dprRule);
inline constexpr auto dprLeftRight = utils::field(&DiffProtoRule::_dprLeftRight);

// ---- the closed rule cache ------------------------------------------------------------------

// Every field is computed at most once and only when read: closing builds the cache from
// computations, and a reader that needs the classified rules only must not pay for the sources.
// Equality, order, debug text and encoding force all four fields.
class ClosedRuleCache {
 public:
  ClosedRuleCache(ClassifiedRules rules, std::vector<Source> rawSources,
                  std::vector<Source> refinedSources, InjectiveFactInstances injectiveFactInsts)
      : _crcRules(utils::Lazy<ClassifiedRules>::ready(std::move(rules))),
        _crcRawSources(utils::Lazy<std::vector<Source>>::ready(std::move(rawSources))),
        _crcRefinedSources(utils::Lazy<std::vector<Source>>::ready(std::move(refinedSources))),
        _crcInjectiveFactInsts(
            utils::Lazy<InjectiveFactInstances>::ready(std::move(injectiveFactInsts))) {}

  ClosedRuleCache(utils::Lazy<ClassifiedRules> rules, utils::Lazy<std::vector<Source>> rawSources,
                  utils::Lazy<std::vector<Source>> refinedSources,
                  utils::Lazy<InjectiveFactInstances> injectiveFactInsts)
      : _crcRules(std::move(rules)),
        _crcRawSources(std::move(rawSources)),
        _crcRefinedSources(std::move(refinedSources)),
        _crcInjectiveFactInsts(std::move(injectiveFactInsts)) {}

  utils::Lazy<ClassifiedRules> _crcRules;
  utils::Lazy<std::vector<Source>> _crcRawSources;
  utils::Lazy<std::vector<Source>> _crcRefinedSources;
  utils::Lazy<InjectiveFactInstances> _crcInjectiveFactInsts;
  // The guarded forms of the theory's formulas, converted as lemma systems need them; shared by
  // every copy of the cache and by the contexts built from it. Not part of the cache's value.
  std::shared_ptr<GuardedForms> _crcGuardedForms = std::make_shared<GuardedForms>();

  friend bool operator==(const ClosedRuleCache& a, const ClosedRuleCache& b);
  friend std::weak_ordering operator<=>(const ClosedRuleCache& a, const ClosedRuleCache& b);
};

// "ClosedRuleCache {_crcRules = …, _crcRawSources = […], _crcRefinedSources = […],
// _crcInjectiveFactInsts = fromList […]}".
void showsPrec(std::string& out, int prec, const ClosedRuleCache& c);
void encode(utils::Encoder& e, const ClosedRuleCache& c);
ClosedRuleCache decode(utils::Decoder& d, utils::Tag<ClosedRuleCache>);
constexpr std::size_t encodedMinSize(utils::Tag<ClosedRuleCache>) {
  return 4 * 8;
}

namespace rule_item_detail {

// One lazily held field of the cache: get forces it, set stores a ready value, modify computes
// the new value when the new field is first read.
template <class T>
struct CacheFieldAccessor {
  utils::Lazy<T> ClosedRuleCache::*member;

  const T& get(const ClosedRuleCache& c) const { return (c.*member).get(); }
  ClosedRuleCache set(ClosedRuleCache c, T value) const {
    c.*member = utils::Lazy<T>::ready(std::move(value));
    return c;
  }
  template <class Fn>
  ClosedRuleCache modify(ClosedRuleCache c, Fn fn) const {
    utils::Lazy<T> old = c.*member;
    c.*member = utils::Lazy<T>([old, fn]() -> T { return std::invoke(fn, T(old.get())); });
    return c;
  }
};

}  // namespace rule_item_detail

inline constexpr rule_item_detail::CacheFieldAccessor<ClassifiedRules> crcRules{
    &ClosedRuleCache::_crcRules};
inline constexpr rule_item_detail::CacheFieldAccessor<std::vector<Source>> crcRawSources{
    &ClosedRuleCache::_crcRawSources};
inline constexpr rule_item_detail::CacheFieldAccessor<std::vector<Source>> crcRefinedSources{
    &ClosedRuleCache::_crcRefinedSources};
inline constexpr rule_item_detail::CacheFieldAccessor<InjectiveFactInstances> crcInjectiveFactInsts{
    &ClosedRuleCache::_crcInjectiveFactInsts};

}  // namespace diduro
