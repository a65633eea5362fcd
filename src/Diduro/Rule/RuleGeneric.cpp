// The generic descriptions of the rule types.
#include "Diduro/Rule/RuleGeneric.hpp"

namespace diduro {

namespace {
using Constrs = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;
// Callers pass string literals for the name, constructors and fields. The views do not own their
// text, so a name built at run time would have to outlive the description.
const DataTypeDesc& described(std::string_view name, Constrs cs) {
  return utils::internDataType(name, std::move(cs));
}
}  // namespace

// One description serves every Rule<I>, because the info type is reported separately through
// genericParams. The names follow the order of the fields, since traversal pairs them with
// children by position.
const DataTypeDesc& ruleDataType() {
  // The static reference is bound on the first call, so the type is interned once and later calls
  // return the same object. The language makes this initialisation safe between threads.
  static const DataTypeDesc& d =
      described("Diduro.Model.Rule.Rule",
                {{"Rule", {"_rInfo", "_rPrems", "_rConcs", "_rActs", "_rNewVars"}}});
  return d;
}
const DataTypeDesc& genericDataType(utils::Tag<ProtoRuleName>) {
  static const DataTypeDesc& d =
      described("Diduro.Model.Rule.ProtoRuleName", {{"FreshRule", {}}, {"StandRule", {}}});
  return d;
}
// An empty list means that no field names are given, not that the constructor holds nothing:
// ConstrRule carries a name and DestrRule carries four values.
const DataTypeDesc& genericDataType(utils::Tag<IntrRuleACInfo>) {
  static const DataTypeDesc& d =
      described("Diduro.Model.Rule.IntrRuleACInfo", {{"ConstrRule", {}},
                                                     {"DestrRule", {}},
                                                     {"CoerceRule", {}},
                                                     {"IRecvRule", {}},
                                                     {"ISendRule", {}},
                                                     {"PubConstrRule", {}},
                                                     {"NatConstrRule", {}},
                                                     {"FreshConstrRule", {}},
                                                     {"IEqualityRule", {}}});
  return d;
}
const DataTypeDesc& genericDataType(utils::Tag<ProtoRuleEInfo>) {
  static const DataTypeDesc& d =
      described("Diduro.Model.Rule.ProtoRuleEInfo",
                {{"ProtoRuleEInfo", {"_preName", "_preAttributes", "_preRestriction"}}});
  return d;
}
// A field added to or moved in RuleAttributes must be added or moved here too, or names and
// children no longer line up.
const DataTypeDesc& genericDataType(utils::Tag<RuleAttributes>) {
  static const DataTypeDesc& d =
      described("Diduro.Model.Rule.RuleAttributes",
                {{"RuleAttributes",
                  {"ruleColor", "ruleProcess", "ignoreDerivChecks", "isPLiCoRule", "role"}}});
  return d;
}
const DataTypeDesc& genericDataType(utils::Tag<PremIdx>) {
  static const DataTypeDesc& d =
      described("Diduro.Model.Rule.PremIdx", {{"PremIdx", {"getPremIdx"}}});
  return d;
}
const DataTypeDesc& genericDataType(utils::Tag<ConcIdx>) {
  static const DataTypeDesc& d =
      described("Diduro.Model.Rule.ConcIdx", {{"ConcIdx", {"getConcIdx"}}});
  return d;
}

}  // namespace diduro
