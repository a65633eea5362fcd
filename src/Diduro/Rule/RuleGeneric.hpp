// Generic traversal of rule values (utils/Generic.hpp): the description of each type and
// constructor; the children are the fields in declaration order (a list, an optional value or a
// text is one child). Rule infos that mix kinds (RuleInfo) and the infos with variants or loop
// breakers have none.
#pragma once

#include "Diduro/Plico/Generic.hpp"
#include "Diduro/Rule/Rule.hpp"

namespace diduro {

const DataTypeDesc& genericDataType(utils::Tag<ProtoRuleName>);
const DataTypeDesc& genericDataType(utils::Tag<IntrRuleACInfo>);
const DataTypeDesc& genericDataType(utils::Tag<ProtoRuleEInfo>);
const DataTypeDesc& genericDataType(utils::Tag<RuleAttributes>);
const DataTypeDesc& genericDataType(utils::Tag<PremIdx>);
const DataTypeDesc& genericDataType(utils::Tag<ConcIdx>);
const DataTypeDesc& ruleDataType();
template <class I>
const DataTypeDesc& genericDataType(utils::Tag<Rule<I>>) {
  return ruleDataType();
}
template <class I>
utils::TypeParams<I> genericParams(utils::Tag<Rule<I>>);

}  // namespace diduro
