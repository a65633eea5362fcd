// Multiset rewriting rules: one record over an info that says what kind of rule it is (a protocol
// rule as written, with its variants, as an instance in a constraint system, or an intruder
// rule), with the names, attributes, indices, classification and the term layer's substitution
// and free-variable classes of every rule kind.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Plico/Process.hpp"
#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"
#include "utils/Accessor.hpp"
#include "utils/ByteString.hpp"
#include "utils/Colour.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// ---- Indices -------------------------------------------------------------------------------

// The position of a premise or conclusion in its rule, from 0.
struct PremIdx {
  std::int64_t getPremIdx = 0;
  friend bool operator==(const PremIdx&, const PremIdx&) = default;
  friend std::strong_ordering operator<=>(const PremIdx&, const PremIdx&) = default;
};
ORVEL_RECORD(PremIdx, getPremIdx)

struct ConcIdx {
  std::int64_t getConcIdx = 0;
  friend bool operator==(const ConcIdx&, const ConcIdx&) = default;
  friend std::strong_ordering operator<=>(const ConcIdx&, const ConcIdx&) = default;
};
ORVEL_RECORD(ConcIdx, getConcIdx)

// ---- Names ---------------------------------------------------------------------------------

// The built-in rule that creates fresh names.
struct FreshRule {
  friend bool operator==(const FreshRule&, const FreshRule&) = default;
  friend std::strong_ordering operator<=>(const FreshRule&, const FreshRule&) = default;
};
ORVEL_CONSTRUCTOR(FreshRule)
// A rule named by the user.
struct StandRule {
  std::string name;
  friend bool operator==(const StandRule&, const StandRule&) = default;
  friend std::strong_ordering operator<=>(const StandRule&, const StandRule&) = default;
};
ORVEL_CONSTRUCTOR(StandRule, name)

using ProtoRuleName = std::variant<FreshRule, StandRule>;

// ---- Intruder infos ------------------------------------------------------------------------
// In declaration order; the position decides the order and is the encoded tag.

struct ConstrRule {
  utils::ByteString name;
  friend bool operator==(const ConstrRule&, const ConstrRule&) = default;
  friend std::strong_ordering operator<=>(const ConstrRule&, const ConstrRule&) = default;
};
ORVEL_CONSTRUCTOR(ConstrRule, name)
struct DestrRule {
  utils::ByteString name;
  // How many more times the rule may be applied.
  std::int64_t remaining = 0;
  bool subterm = false;
  bool constant = false;
  friend bool operator==(const DestrRule&, const DestrRule&) = default;
  friend std::strong_ordering operator<=>(const DestrRule&, const DestrRule&) = default;
};
ORVEL_CONSTRUCTOR(DestrRule, name, remaining, subterm, constant)

#define DIDURO_INTR_INFO_(T)                                               \
  struct T {                                                               \
    friend bool operator==(const T&, const T&) = default;                  \
    friend std::strong_ordering operator<=>(const T&, const T&) = default; \
  };                                                                       \
  ORVEL_CONSTRUCTOR(T)
DIDURO_INTR_INFO_(CoerceRule)
DIDURO_INTR_INFO_(IRecvRule)
DIDURO_INTR_INFO_(ISendRule)
DIDURO_INTR_INFO_(PubConstrRule)
DIDURO_INTR_INFO_(NatConstrRule)
DIDURO_INTR_INFO_(FreshConstrRule)
DIDURO_INTR_INFO_(IEqualityRule)
#undef DIDURO_INTR_INFO_

using IntrRuleACInfo = std::variant<ConstrRule, DestrRule, CoerceRule, IRecvRule, ISendRule,
                                    PubConstrRule, NatConstrRule, FreshConstrRule, IEqualityRule>;

// ---- Attributes ----------------------------------------------------------------------------

struct RuleAttributes {
  std::optional<utils::RGB> ruleColor;
  // The process the rule was translated from.
  std::optional<PlainProcess> ruleProcess;
  bool ignoreDerivChecks = false;
  bool isPLiCoRule = false;
  std::optional<std::string> role;

  friend bool operator==(const RuleAttributes&, const RuleAttributes&) = default;
  friend auto operator<=>(const RuleAttributes&, const RuleAttributes&) = default;
};
ORVEL_RECORD(RuleAttributes, ruleColor, ruleProcess, ignoreDerivChecks, isPLiCoRule, role)

// The empty attributes: the unit of `combine`, and the attributes of every intruder rule.
inline RuleAttributes memptyAttributes() {
  return {};
}
// a <> b: b's colour, process and role where b sets them, else a's; the flags of either.
RuleAttributes combine(const RuleAttributes& a, const RuleAttributes& b);
// a1 <> (a2 <> (... <> an)); the empty attributes for no element.
RuleAttributes mconcatAttributes(const std::vector<RuleAttributes>& as);

// ---- Protocol infos ------------------------------------------------------------------------

struct ProtoRuleEInfo {
  ProtoRuleName _preName;
  RuleAttributes _preAttributes;
  // The restrictions written inside the rule, in order.
  std::vector<SyntacticLNFormula> _preRestriction;

  friend bool operator==(const ProtoRuleEInfo&, const ProtoRuleEInfo&) = default;
  friend auto operator<=>(const ProtoRuleEInfo&, const ProtoRuleEInfo&) = default;
};
ORVEL_RECORD(ProtoRuleEInfo, _preName, _preAttributes, _preRestriction)

struct ProtoRuleACInfo {
  ProtoRuleName _pracName;
  RuleAttributes _pracAttributes;
  // One substitution per variant modulo AC, in order.
  utils::Disj<term::LNSubstVFresh> _pracVariants;
  std::vector<PremIdx> _pracLoopBreakers;

  friend bool operator==(const ProtoRuleACInfo&, const ProtoRuleACInfo&) = default;
  friend auto operator<=>(const ProtoRuleACInfo&, const ProtoRuleACInfo&) = default;
};
ORVEL_RECORD(ProtoRuleACInfo, _pracName, _pracAttributes, _pracVariants, _pracLoopBreakers)

struct ProtoRuleACInstInfo {
  ProtoRuleName _praciName;
  RuleAttributes _praciAttributes;
  std::vector<PremIdx> _praciLoopBreakers;

  friend bool operator==(const ProtoRuleACInstInfo&, const ProtoRuleACInstInfo&) = default;
  friend auto operator<=>(const ProtoRuleACInstInfo&, const ProtoRuleACInstInfo&) = default;
};
ORVEL_RECORD(ProtoRuleACInstInfo, _praciName, _praciAttributes, _praciLoopBreakers)

// ---- Either kind ---------------------------------------------------------------------------

template <class P>
struct ProtoInfo {
  P info;
  friend bool operator==(const ProtoInfo&, const ProtoInfo&) = default;
  friend auto operator<=>(const ProtoInfo&, const ProtoInfo&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(ProtoInfo, info)
};
template <class I>
struct IntrInfo {
  I info;
  friend bool operator==(const IntrInfo&, const IntrInfo&) = default;
  friend auto operator<=>(const IntrInfo&, const IntrInfo&) = default;
  ORVEL_CONSTRUCTOR_IN_CLASS(IntrInfo, info)
};

template <class P, class I>
using RuleInfo = std::variant<ProtoInfo<P>, IntrInfo<I>>;

// The name of a rule of any kind: a protocol rule's name or the whole intruder info.
using RuleName = RuleInfo<ProtoRuleName, IntrRuleACInfo>;

// Case analysis of an info: the matching function applied to the alternative's content.
template <class P, class I, class FP, class FI>
auto ruleInfo(FP&& fp, FI&& fi, const RuleInfo<P, I>& x) {
  if (const auto* p = std::get_if<0>(&x)) return fp(p->info);
  return fi(std::get<1>(x).info);
}

// ---- The rule ------------------------------------------------------------------------------

template <class I>
struct Rule {
  I _rInfo;
  std::vector<LNFact> _rPrems;
  std::vector<LNFact> _rConcs;
  std::vector<LNFact> _rActs;
  // Filled in by whoever builds the rule; neither computed nor checked here.
  std::vector<term::LNTerm> _rNewVars;

  friend bool operator==(const Rule&, const Rule&) = default;
  friend auto operator<=>(const Rule&, const Rule&) = default;
  ORVEL_RECORD_IN_CLASS(Rule, _rInfo, _rPrems, _rConcs, _rActs, _rNewVars)
};

using ProtoRuleE = Rule<ProtoRuleEInfo>;
using ProtoRuleAC = Rule<ProtoRuleACInfo>;
using IntrRuleAC = Rule<IntrRuleACInfo>;
using RuleACInfo = RuleInfo<ProtoRuleACInfo, IntrRuleACInfo>;
using RuleACInstInfo = RuleInfo<ProtoRuleACInstInfo, IntrRuleACInfo>;
using RuleAC = Rule<RuleACInfo>;
using RuleACInst = Rule<RuleACInstInfo>;

// ---- Accessors -----------------------------------------------------------------------------

template <class I>
constexpr auto rInfo() {
  return utils::field(&Rule<I>::_rInfo);
}
template <class I>
constexpr auto rPrems() {
  return utils::field(&Rule<I>::_rPrems);
}
template <class I>
constexpr auto rConcs() {
  return utils::field(&Rule<I>::_rConcs);
}
template <class I>
constexpr auto rActs() {
  return utils::field(&Rule<I>::_rActs);
}
template <class I>
constexpr auto rNewVars() {
  return utils::field(&Rule<I>::_rNewVars);
}
inline constexpr auto preName = utils::field(&ProtoRuleEInfo::_preName);
inline constexpr auto preAttributes = utils::field(&ProtoRuleEInfo::_preAttributes);
inline constexpr auto preRestriction = utils::field(&ProtoRuleEInfo::_preRestriction);
inline constexpr auto pracName = utils::field(&ProtoRuleACInfo::_pracName);
inline constexpr auto pracAttributes = utils::field(&ProtoRuleACInfo::_pracAttributes);
inline constexpr auto pracVariants = utils::field(&ProtoRuleACInfo::_pracVariants);
inline constexpr auto pracLoopBreakers = utils::field(&ProtoRuleACInfo::_pracLoopBreakers);
inline constexpr auto praciName = utils::field(&ProtoRuleACInstInfo::_praciName);
inline constexpr auto praciAttributes = utils::field(&ProtoRuleACInstInfo::_praciAttributes);
inline constexpr auto praciLoopBreakers = utils::field(&ProtoRuleACInstInfo::_praciLoopBreakers);

// The premise (conclusion) at an index; an index outside the list is a fault of the caller and
// ends with a FatalError naming the operation and the index.
[[noreturn]] void ruleIndexError(std::string_view op, std::int64_t index, std::size_t size);

template <class I>
struct RulePremAccessor {
  using Whole = Rule<I>;
  using Part = LNFact;
  PremIdx i;
  std::size_t at(const Rule<I>& r) const {
    if (i.getPremIdx < 0 || static_cast<std::size_t>(i.getPremIdx) >= r._rPrems.size())
      ruleIndexError("rPrem", i.getPremIdx, r._rPrems.size());
    return static_cast<std::size_t>(i.getPremIdx);
  }
  const LNFact& get(const Rule<I>& r) const { return r._rPrems[at(r)]; }
  Rule<I> set(Rule<I> r, LNFact f) const {
    r._rPrems[at(r)] = std::move(f);
    return r;
  }
  template <class Fn>
  Rule<I> modify(Rule<I> r, Fn&& fn) const {
    const std::size_t k = at(r);
    r._rPrems[k] = fn(std::move(r._rPrems[k]));
    return r;
  }
};
template <class I>
struct RuleConcAccessor {
  using Whole = Rule<I>;
  using Part = LNFact;
  ConcIdx i;
  std::size_t at(const Rule<I>& r) const {
    if (i.getConcIdx < 0 || static_cast<std::size_t>(i.getConcIdx) >= r._rConcs.size())
      ruleIndexError("rConc", i.getConcIdx, r._rConcs.size());
    return static_cast<std::size_t>(i.getConcIdx);
  }
  const LNFact& get(const Rule<I>& r) const { return r._rConcs[at(r)]; }
  Rule<I> set(Rule<I> r, LNFact f) const {
    r._rConcs[at(r)] = std::move(f);
    return r;
  }
  template <class Fn>
  Rule<I> modify(Rule<I> r, Fn&& fn) const {
    const std::size_t k = at(r);
    r._rConcs[k] = fn(std::move(r._rConcs[k]));
    return r;
  }
};
template <class I>
RulePremAccessor<I> rPrem(PremIdx i) {
  return {i};
}
template <class I>
RuleConcAccessor<I> rConc(ConcIdx i) {
  return {i};
}

// ---- Index operations ----------------------------------------------------------------------

template <class I>
std::vector<std::pair<PremIdx, LNFact>> enumPrems(const Rule<I>& r) {
  std::vector<std::pair<PremIdx, LNFact>> out;
  out.reserve(r._rPrems.size());
  for (std::size_t i = 0; i < r._rPrems.size(); ++i)
    out.emplace_back(PremIdx{static_cast<std::int64_t>(i)}, r._rPrems[i]);
  return out;
}
template <class I>
std::vector<std::pair<ConcIdx, LNFact>> enumConcs(const Rule<I>& r) {
  std::vector<std::pair<ConcIdx, LNFact>> out;
  out.reserve(r._rConcs.size());
  for (std::size_t i = 0; i < r._rConcs.size(); ++i)
    out.emplace_back(ConcIdx{static_cast<std::int64_t>(i)}, r._rConcs[i]);
  return out;
}
template <class I>
std::optional<LNFact> lookupPrem(PremIdx i, const Rule<I>& r) {
  if (i.getPremIdx < 0 || static_cast<std::size_t>(i.getPremIdx) >= r._rPrems.size())
    return std::nullopt;
  return r._rPrems[static_cast<std::size_t>(i.getPremIdx)];
}
template <class I>
std::optional<LNFact> lookupConc(ConcIdx i, const Rule<I>& r) {
  if (i.getConcIdx < 0 || static_cast<std::size_t>(i.getConcIdx) >= r._rConcs.size())
    return std::nullopt;
  return r._rConcs[static_cast<std::size_t>(i.getConcIdx)];
}

// ---- Names and attributes of every kind ----------------------------------------------------

inline RuleName infoRuleName(const ProtoRuleEInfo& i) {
  return ProtoInfo<ProtoRuleName>{i._preName};
}
inline RuleName infoRuleName(const ProtoRuleACInfo& i) {
  return ProtoInfo<ProtoRuleName>{i._pracName};
}
inline RuleName infoRuleName(const ProtoRuleACInstInfo& i) {
  return ProtoInfo<ProtoRuleName>{i._praciName};
}
inline RuleName infoRuleName(const IntrRuleACInfo& i) {
  return IntrInfo<IntrRuleACInfo>{i};
}
template <class P, class I>
RuleName infoRuleName(const RuleInfo<P, I>& x) {
  return ruleInfo([](const P& p) { return infoRuleName(p); },
                  [](const I& i) { return infoRuleName(i); }, x);
}

inline const RuleAttributes& infoRuleAttributes(const ProtoRuleEInfo& i) {
  return i._preAttributes;
}
inline const RuleAttributes& infoRuleAttributes(const ProtoRuleACInfo& i) {
  return i._pracAttributes;
}
inline const RuleAttributes& infoRuleAttributes(const ProtoRuleACInstInfo& i) {
  return i._praciAttributes;
}
inline RuleAttributes infoRuleAttributes(const IntrRuleACInfo&) {
  return {};
}
template <class P, class I>
RuleAttributes infoRuleAttributes(const RuleInfo<P, I>& x) {
  return ruleInfo([](const P& p) -> RuleAttributes { return infoRuleAttributes(p); },
                  [](const I& i) -> RuleAttributes { return infoRuleAttributes(i); }, x);
}

// HasRuleName and HasRuleAttributes: every rule kind, and every type that declares `ruleName`
// (`ruleAttributes`) for itself, such as the theory's rule items.
template <class I>
RuleName ruleName(const Rule<I>& r) {
  return infoRuleName(r._rInfo);
}
template <class I>
RuleAttributes ruleAttributes(const Rule<I>& r) {
  return infoRuleAttributes(r._rInfo);
}

template <class T>
concept HasRuleName = requires(const T& x) {
  { ruleName(x) } -> std::same_as<RuleName>;
};
template <class T>
concept HasRuleAttributes = requires(const T& x) {
  { ruleAttributes(x) } -> std::convertible_to<RuleAttributes>;
};

// ---- Classification ------------------------------------------------------------------------

bool isProtocolRuleName(const RuleName& n);
bool isIntruderRuleName(const RuleName& n);
bool isFreshRuleName(const RuleName& n);
bool isConstrRuleName(const RuleName& n);
bool isDestrRuleName(const RuleName& n);
bool isSubtermRuleName(const RuleName& n);
bool isConstantRuleName(const RuleName& n);
bool isPubConstrRuleName(const RuleName& n);
bool isNatConstrRuleName(const RuleName& n);
bool isIEqualityRuleName(const RuleName& n);
bool isCoerceRuleName(const RuleName& n);
bool isIRecvRuleName(const RuleName& n);
bool isISendRuleName(const RuleName& n);

#define DIDURO_RULE_PREDICATE_(P) \
  template <HasRuleName R>        \
  bool P(const R& r) {            \
    return P##Name(ruleName(r));  \
  }
DIDURO_RULE_PREDICATE_(isProtocolRule)
DIDURO_RULE_PREDICATE_(isIntruderRule)
DIDURO_RULE_PREDICATE_(isFreshRule)
DIDURO_RULE_PREDICATE_(isConstrRule)
DIDURO_RULE_PREDICATE_(isDestrRule)
DIDURO_RULE_PREDICATE_(isSubtermRule)
DIDURO_RULE_PREDICATE_(isConstantRule)
DIDURO_RULE_PREDICATE_(isPubConstrRule)
DIDURO_RULE_PREDICATE_(isNatConstrRule)
DIDURO_RULE_PREDICATE_(isIEqualityRule)
DIDURO_RULE_PREDICATE_(isCoerceRule)
DIDURO_RULE_PREDICATE_(isIRecvRule)
DIDURO_RULE_PREDICATE_(isISendRule)
#undef DIDURO_RULE_PREDICATE_

// ---- Mapping over the info, size -----------------------------------------------------------

// The rule with its info replaced by f's result; the other four fields unchanged.
template <class I, class F>
auto fmapRule(F&& f, const Rule<I>& r) -> Rule<std::decay_t<std::invoke_result_t<F&, const I&>>> {
  return {f(r._rInfo), r._rPrems, r._rConcs, r._rActs, r._rNewVars};
}
template <class J, class I>
Rule<J> withInfo(J info, const Rule<I>& r) {
  return {std::move(info), r._rPrems, r._rConcs, r._rActs, r._rNewVars};
}

// The sum of the sizes of the terms of every premise, conclusion and action.
template <class I>
std::uint64_t ruleSize(const Rule<I>& r) {
  std::uint64_t n = 0;
  for (const auto* fs : {&r._rPrems, &r._rConcs, &r._rActs})
    for (const auto& f : *fs) n += factSize(f);
  return n;
}

// The term layer's size of a value.
template <class I>
std::uint64_t sizeOf(const Rule<I>& r) {
  return ruleSize(r);
}

// ---- Conversions ---------------------------------------------------------------------------

inline RuleAC ruleACIntrToRuleAC(const IntrRuleAC& r) {
  return withInfo(RuleACInfo{IntrInfo<IntrRuleACInfo>{r._rInfo}}, r);
}
inline RuleACInst ruleACIntrToRuleACInst(const IntrRuleAC& r) {
  return withInfo(RuleACInstInfo{IntrInfo<IntrRuleACInfo>{r._rInfo}}, r);
}
inline std::optional<IntrRuleAC> ruleACToIntrRuleAC(const RuleAC& r) {
  if (const auto* i = std::get_if<1>(&r._rInfo)) return withInfo(i->info, r);
  return std::nullopt;
}

// The count of a destructor rule; 0 for every other rule.
template <class P>
std::int64_t getRemainingRuleApplications(const Rule<RuleInfo<P, IntrRuleACInfo>>& r) {
  if (const auto* i = std::get_if<1>(&r._rInfo))
    if (const auto* d = std::get_if<DestrRule>(&i->info)) return d->remaining;
  return 0;
}
template <class P>
Rule<RuleInfo<P, IntrRuleACInfo>> setRemainingRuleApplications(Rule<RuleInfo<P, IntrRuleACInfo>> r,
                                                               std::int64_t n) {
  if (auto* i = std::get_if<1>(&r._rInfo))
    if (auto* d = std::get_if<DestrRule>(&i->info)) d->remaining = n;
  return r;
}

}  // namespace diduro

// ---- The term layer's classes ------------------------------------------------------------------
namespace term {

template <>
struct HasFrees<diduro::PremIdx> : NoFrees<diduro::PremIdx> {};
template <>
struct HasFrees<diduro::ConcIdx> : NoFrees<diduro::ConcIdx> {};
template <>
struct HasFrees<diduro::ProtoRuleName> : NoFrees<diduro::ProtoRuleName> {};
template <>
struct HasFrees<diduro::RuleAttributes> : NoFrees<diduro::RuleAttributes> {};
template <>
struct HasFrees<diduro::IntrRuleACInfo> : NoFrees<diduro::IntrRuleACInfo> {};
template <>
struct HasFrees<diduro::ProtoRuleACInstInfo> : NoFrees<diduro::ProtoRuleACInstInfo> {};

// The restriction formulas are the only part with variables; they report no occurrences.
template <>
struct HasFrees<diduro::ProtoRuleEInfo> {
  using X = diduro::ProtoRuleEInfo;
  template <class F>
  static void foldFrees(F& f, const X& x) {
    HasFrees<std::vector<diduro::SyntacticLNFormula>>::foldFrees(f, x._preRestriction);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const X&) {}
  template <class F>
  static X mapFrees(F& f, const X& x) {
    return {x._preName, x._preAttributes,
            HasFrees<std::vector<diduro::SyntacticLNFormula>>::mapFrees(f, x._preRestriction)};
  }
};

// The variants' substitutions; no occurrences.
template <>
struct HasFrees<diduro::ProtoRuleACInfo> {
  using X = diduro::ProtoRuleACInfo;
  using D = utils::Disj<LNSubstVFresh>;
  template <class F>
  static void foldFrees(F& f, const X& x) {
    HasFrees<D>::foldFrees(f, x._pracVariants);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const X&) {}
  template <class F>
  static X mapFrees(F& f, const X& x) {
    return {x._pracName, x._pracAttributes, HasFrees<D>::mapFrees(f, x._pracVariants),
            x._pracLoopBreakers};
  }
};

// The side it holds; no occurrences.
template <class P, class I>
struct HasFrees<diduro::RuleInfo<P, I>> {
  using X = diduro::RuleInfo<P, I>;
  template <class F>
  static void foldFrees(F& f, const X& x) {
    if (const auto* p = std::get_if<0>(&x))
      HasFrees<P>::foldFrees(f, p->info);
    else
      HasFrees<I>::foldFrees(f, std::get<1>(x).info);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const X&) {}
  template <class F>
  static X mapFrees(F& f, const X& x) {
    if (const auto* p = std::get_if<0>(&x))
      return diduro::ProtoInfo<P>{HasFrees<P>::mapFrees(f, p->info)};
    return diduro::IntrInfo<I>{HasFrees<I>::mapFrees(f, std::get<1>(x).info)};
  }
};

// Info, premises, conclusions, actions, new variables. Occurrences are those of the facts only,
// under the info's debug text and the triple's labels "fst", "snd", "thd".
template <class I>
struct HasFrees<diduro::Rule<I>> {
  using R = diduro::Rule<I>;
  using Fs = std::vector<diduro::LNFact>;
  template <class F>
  static void foldFrees(F& f, const R& r) {
    HasFrees<I>::foldFrees(f, r._rInfo);
    HasFrees<Fs>::foldFrees(f, r._rPrems);
    HasFrees<Fs>::foldFrees(f, r._rConcs);
    HasFrees<Fs>::foldFrees(f, r._rActs);
    HasFrees<std::vector<LNTerm>>::foldFrees(f, r._rNewVars);
  }
  template <class F>
  static void foldFreesOcc(F& f, const Occurrence& ctx, const R& r) {
    Occurrence inner;
    inner.reserve(ctx.size() + 1);
    inner.push_back(utils::show(r._rInfo));
    inner.insert(inner.end(), ctx.begin(), ctx.end());
    HasFrees<Fs>::foldFreesOcc(f, pushLabel(inner, "fst"), r._rPrems);
    HasFrees<Fs>::foldFreesOcc(f, pushLabel(inner, "snd"), r._rConcs);
    HasFrees<Fs>::foldFreesOcc(f, pushLabel(inner, "thd"), r._rActs);
  }
  template <class F>
  static R mapFrees(F& f, const R& r) {
    // Separate statements: the order of the effects is part of the result.
    I info = HasFrees<I>::mapFrees(f, r._rInfo);
    Fs prems = HasFrees<Fs>::mapFrees(f, r._rPrems);
    Fs concs = HasFrees<Fs>::mapFrees(f, r._rConcs);
    Fs acts = HasFrees<Fs>::mapFrees(f, r._rActs);
    std::vector<LNTerm> nvs = HasFrees<std::vector<LNTerm>>::mapFrees(f, r._rNewVars);
    return {std::move(info), std::move(prems), std::move(concs), std::move(acts), std::move(nvs)};
  }
};

// Substitution changes the terms of facts and new variables only: no info holds substitutable
// parts (embedded restrictions stay as written), and an info with variants has no substitution.
template <>
struct Apply<diduro::PremIdx> : ApplyNothing<diduro::PremIdx> {};
template <>
struct Apply<diduro::ConcIdx> : ApplyNothing<diduro::ConcIdx> {};
template <>
struct Apply<diduro::ProtoRuleName> : ApplyNothing<diduro::ProtoRuleName> {};
template <>
struct Apply<diduro::RuleAttributes> : ApplyNothing<diduro::RuleAttributes> {};
template <>
struct Apply<diduro::IntrRuleACInfo> : ApplyNothing<diduro::IntrRuleACInfo> {};
template <>
struct Apply<diduro::ProtoRuleACInstInfo> : ApplyNothing<diduro::ProtoRuleACInstInfo> {};
template <>
struct Apply<diduro::ProtoRuleEInfo> : ApplyNothing<diduro::ProtoRuleEInfo> {};

template <class P, class I>
struct Apply<diduro::RuleInfo<P, I>> {
  using X = diduro::RuleInfo<P, I>;
  static X apply(const LNSubst& s, const X& x) {
    if (const auto* p = std::get_if<0>(&x))
      return diduro::ProtoInfo<P>{Apply<P>::apply(s, p->info)};
    return diduro::IntrInfo<I>{Apply<I>::apply(s, std::get<1>(x).info)};
  }
};

template <class I>
struct Apply<diduro::Rule<I>> {
  using R = diduro::Rule<I>;
  using Fs = std::vector<diduro::LNFact>;
  static R apply(const LNSubst& s, const R& r) {
    return {Apply<I>::apply(s, r._rInfo), Apply<Fs>::apply(s, r._rPrems),
            Apply<Fs>::apply(s, r._rConcs), Apply<Fs>::apply(s, r._rActs),
            Apply<std::vector<LNTerm>>::apply(s, r._rNewVars)};
  }
};

}  // namespace term

namespace diduro {

// A rule instance substituted without touching its info (no instance info has variables).
inline RuleACInst applyRuleACInst(const term::LNSubst& s, const RuleACInst& r) {
  using Fs = std::vector<LNFact>;
  return {r._rInfo, term::Apply<Fs>::apply(s, r._rPrems), term::Apply<Fs>::apply(s, r._rConcs),
          term::Apply<Fs>::apply(s, r._rActs),
          term::Apply<std::vector<term::LNTerm>>::apply(s, r._rNewVars)};
}

}  // namespace diduro

// ---- Rule names
// ----------------------------------------------------------------------------------
namespace diduro {

// The printed names of the fresh rule and of intruder rules, which a protocol rule's printed name
// must not coincide with ("nat" is not among them).
const std::vector<std::string>& reservedRuleNames();

// "_" in front of a reserved name or of a name that starts with "_".
std::string escapeRuleName(std::string_view n);

// The printed name: "Fresh", the escaped user name, or the intruder rule's name.
std::string protoRuleNameText(const ProtoRuleName& n);
std::string intrRuleACInfoText(const IntrRuleACInfo& i);
std::string ruleNameText(const RuleName& n);
utils::Doc prettyProtoRuleName(const ProtoRuleName& n);
utils::Doc prettyIntrRuleACInfo(const IntrRuleACInfo& i);

// The plain name (never escaped, the intruder kind spelled out) and the diff name ("Proto" or
// "Intr" in front of the plain name).
std::string plainRuleName(const RuleName& n);
std::string plainRuleNameDiff(const RuleName& n);

// Drops two trailing all-digit parts ("out_c_0_12" to "out_c") from a name of at least three
// "_"-separated parts; empty parts count as digits.
std::string trimPlicoName(std::string_view n);
// The dot label of a rule with that name and that process-translation flag.
std::string dotRuleName(const RuleName& n, bool isPLiCoRule);

template <HasRuleName R>
utils::Doc prettyRuleName(const R& r) {
  return utils::text(ruleNameText(ruleName(r)));
}
template <HasRuleName R>
std::string showRuleCaseName(const R& r) {
  return ruleNameText(ruleName(r));
}
template <class R>
requires HasRuleName<R> && HasRuleAttributes<R> std::string showDotRuleCaseName(const R& r) {
  return dotRuleName(ruleName(r), RuleAttributes(ruleAttributes(r)).isPLiCoRule);
}
template <HasRuleName R>
std::string getRuleName(const R& r) {
  return plainRuleName(ruleName(r));
}
template <HasRuleName R>
std::string getRuleNameDiff(const R& r) {
  return plainRuleNameDiff(ruleName(r));
}

}  // namespace diduro
