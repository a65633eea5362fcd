// Generic traversal of rule values: the description of each type and constructor, the immediate
// fields of a value in declaration order, and building a value from a constructor description.
// Rule infos that mix kinds (RuleInfo) and the infos with variants or loop breakers have none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "Diduro/Model/Rule.hpp"
#include "utils/Fatal.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// How a constructor is represented: only algebraic ones have an index that selects a constructor.
enum class ConstrRep : std::uint8_t { AlgRep, IntRep, FloatRep, CharRep };
enum class Fixity : std::uint8_t { Prefix, Infix };

struct DataTypeDesc;

struct ConstrDesc {
  // Counted from 1 in declaration order.
  int index = 1;
  std::string_view name;
  // Empty for a constructor declared without field names.
  std::vector<std::string_view> fields;
  Fixity fixity = Fixity::Prefix;
  ConstrRep rep = ConstrRep::AlgRep;
  const DataTypeDesc* dataType = nullptr;
};

struct DataTypeDesc {
  // The module name and the type name joined by a dot.
  std::string_view name;
  std::vector<ConstrDesc> constrs;
};

const DataTypeDesc& dataTypeOf(utils::Tag<ProtoRuleName>);
const DataTypeDesc& dataTypeOf(utils::Tag<IntrRuleACInfo>);
const DataTypeDesc& dataTypeOf(utils::Tag<ProtoRuleEInfo>);
const DataTypeDesc& dataTypeOf(utils::Tag<RuleAttributes>);
const DataTypeDesc& dataTypeOf(utils::Tag<PremIdx>);
const DataTypeDesc& dataTypeOf(utils::Tag<ConcIdx>);
const DataTypeDesc& ruleDataType();
template <class I>
const DataTypeDesc& dataTypeOf(utils::Tag<Rule<I>>) {
  return ruleDataType();
}

template <class T>
const ConstrDesc& toConstr(const T& x) {
  const auto& d = dataTypeOf(utils::Tag<T>{});
  if constexpr (requires { x.index(); }) {
    return d.constrs[x.index()];
  } else {
    return d.constrs[0];
  }
}

// The immediate fields of a value, in declaration order, as a tuple of references (a list, an
// optional value or a text is one field).
inline auto immediateFields(const ProtoRuleEInfo& x) {
  return std::tie(x._preName, x._preAttributes, x._preRestriction);
}
inline auto immediateFields(const RuleAttributes& x) {
  return std::tie(x.ruleColor, x.ruleProcess, x.ignoreDerivChecks, x.isPLiCoRule, x.role);
}
inline auto immediateFields(const PremIdx& x) {
  return std::tie(x.getPremIdx);
}
inline auto immediateFields(const ConcIdx& x) {
  return std::tie(x.getConcIdx);
}
template <class I>
auto immediateFields(const Rule<I>& x) {
  return std::tie(x._rInfo, x._rPrems, x._rConcs, x._rActs, x._rNewVars);
}

// gmapQ: the query applied to every immediate field, in order. For the sum types the fields are
// those of the constructor the value holds.
template <class R, class T, class Q>
std::vector<R> gmapQ(Q&& q, const T& x) {
  std::vector<R> out;
  auto all = [&](const auto&... fs) { (out.push_back(q(fs)), ...); };
  if constexpr (std::is_same_v<T, ProtoRuleName>) {
    if (const auto* s = std::get_if<StandRule>(&x)) all(s->name);
  } else if constexpr (std::is_same_v<T, IntrRuleACInfo>) {
    if (const auto* c = std::get_if<ConstrRule>(&x)) all(c->name);
    if (const auto* d = std::get_if<DestrRule>(&x))
      all(d->name, d->remaining, d->subterm, d->constant);
  } else {
    std::apply(all, immediateFields(x));
  }
  return out;
}

// gmapQi: the query applied to the i-th immediate field (from 0); an index that names no field is
// a FatalError.
template <class R, class T, class Q>
R gmapQi(int i, Q&& q, const T& x) {
  std::optional<R> r;
  int k = 0;
  gmapQ<int>(
      [&](const auto& f) {
        if (k++ == i) r = q(f);
        return 0;
      },
      x);
  if (!r)
    utils::fatal("gmapQi: index " + std::to_string(i) + " names no field of " +
                 std::string(toConstr(x).name));
  return *r;
}

inline auto mutableFields(ProtoRuleEInfo& x) {
  return std::tie(x._preName, x._preAttributes, x._preRestriction);
}
inline auto mutableFields(RuleAttributes& x) {
  return std::tie(x.ruleColor, x.ruleProcess, x.ignoreDerivChecks, x.isPLiCoRule, x.role);
}
inline auto mutableFields(PremIdx& x) {
  return std::tie(x.getPremIdx);
}
inline auto mutableFields(ConcIdx& x) {
  return std::tie(x.getConcIdx);
}
template <class I>
auto mutableFields(Rule<I>& x) {
  return std::tie(x._rInfo, x._rPrems, x._rConcs, x._rActs, x._rNewVars);
}

// gunfold: builds the constructor a description selects, asking `k` for each field in order.
// An index outside the constructors selects the last one.
[[noreturn]] void gunfoldNonAlgebraic(std::string_view dataType);

template <class T, class K>
T gunfold(K&& k, const ConstrDesc& c) {
  if constexpr (std::is_same_v<T, ProtoRuleName>) {
    if (c.rep != ConstrRep::AlgRep) gunfoldNonAlgebraic(dataTypeOf(utils::Tag<T>{}).name);
    if (c.index == 1) return FreshRule{};
    return StandRule{k(utils::Tag<std::string>{})};
  } else if constexpr (std::is_same_v<T, IntrRuleACInfo>) {
    if (c.rep != ConstrRep::AlgRep) gunfoldNonAlgebraic(dataTypeOf(utils::Tag<T>{}).name);
    switch (c.index) {
      case 1:
        return ConstrRule{k(utils::Tag<utils::ByteString>{})};
      case 2: {
        auto name = k(utils::Tag<utils::ByteString>{});
        auto n = k(utils::Tag<std::int64_t>{});
        auto sub = k(utils::Tag<bool>{});
        auto con = k(utils::Tag<bool>{});
        return DestrRule{std::move(name), n, sub, con};
      }
      case 3:
        return CoerceRule{};
      case 4:
        return IRecvRule{};
      case 5:
        return ISendRule{};
      case 6:
        return PubConstrRule{};
      case 7:
        return NatConstrRule{};
      case 8:
        return FreshConstrRule{};
      default:
        return IEqualityRule{};
    }
  } else {
    // Single constructors do not look at the description; fields are asked for in order.
    (void)c;
    T x{};
    std::apply(
        [&](auto&... fs) { ((fs = k(utils::Tag<std::remove_cvref_t<decltype(fs)>>{})), ...); },
        mutableFields(x));
    return x;
  }
}

}  // namespace diduro
