// The generic descriptions of the rule types.
#include "Diduro/Model/RuleGeneric.hpp"

namespace diduro {

namespace {
// Builds the descriptions that `toConstr` and `gunfold` read for the rule types. Each table is a
// function-local static made with `con`, after which `link` numbers its constructors from 1 and
// points them back at the table. `toConstr` picks an entry by variant position and `gunfold`
// switches on the linked number, so the order of constructors must agree with both.
DataTypeDesc* link(DataTypeDesc* d) {
  int i = 1;
  for (auto& c : d->constrs) {
    c.index = i++;
    c.dataType = d;
  }
  return d;
}
// The index and the back pointer keep their defaults until `link` runs. Names are views, so they
// need text that outlives the table, such as literals.
ConstrDesc con(std::string_view name, std::vector<std::string_view> fields = {}) {
  ConstrDesc c;
  c.name = name;
  c.fields = std::move(fields);
  return c;
}
}  // namespace

const DataTypeDesc& ruleDataType() {
  static DataTypeDesc d{"Diduro.Model.Rule.Rule",
                        {con("Rule", {"_rInfo", "_rPrems", "_rConcs", "_rActs", "_rNewVars"})}};
  // The comma expression makes linking a static initializer: it runs once, when `d` is already at
  // its final address, so the stored `dataType` pointers stay valid.
  static const bool linked = (link(&d), true);
  (void)linked;
  return d;
}
const DataTypeDesc& dataTypeOf(utils::Tag<ProtoRuleName>) {
  static DataTypeDesc d{"Diduro.Model.Rule.ProtoRuleName", {con("FreshRule"), con("StandRule")}};
  static const bool linked = (link(&d), true);
  (void)linked;
  return d;
}
const DataTypeDesc& dataTypeOf(utils::Tag<IntrRuleACInfo>) {
  // A value holding alternative 1 maps to the second entry, linked as 2, for which `gunfold`
  // builds a DestrRule.
  static DataTypeDesc d{
      "Diduro.Model.Rule.IntrRuleACInfo",
      {con("ConstrRule"), con("DestrRule"), con("CoerceRule"), con("IRecvRule"), con("ISendRule"),
       con("PubConstrRule"), con("NatConstrRule"), con("FreshConstrRule"), con("IEqualityRule")}};
  static const bool linked = (link(&d), true);
  (void)linked;
  return d;
}
const DataTypeDesc& dataTypeOf(utils::Tag<ProtoRuleEInfo>) {
  static DataTypeDesc d{"Diduro.Model.Rule.ProtoRuleEInfo",
                        {con("ProtoRuleEInfo", {"_preName", "_preAttributes", "_preRestriction"})}};
  static const bool linked = (link(&d), true);
  (void)linked;
  return d;
}
const DataTypeDesc& dataTypeOf(utils::Tag<RuleAttributes>) {
  static DataTypeDesc d{"Diduro.Model.Rule.RuleAttributes",
                        {con("RuleAttributes", {"ruleColor", "ruleProcess", "ignoreDerivChecks",
                                                "isPLiCoRule", "role"})}};
  static const bool linked = (link(&d), true);
  (void)linked;
  return d;
}
const DataTypeDesc& dataTypeOf(utils::Tag<PremIdx>) {
  static DataTypeDesc d{"Diduro.Model.Rule.PremIdx", {con("PremIdx", {"getPremIdx"})}};
  static const bool linked = (link(&d), true);
  (void)linked;
  return d;
}
const DataTypeDesc& dataTypeOf(utils::Tag<ConcIdx>) {
  static DataTypeDesc d{"Diduro.Model.Rule.ConcIdx", {con("ConcIdx", {"getConcIdx"})}};
  static const bool linked = (link(&d), true);
  (void)linked;
  return d;
}

// Reached from `gunfold` only for the two sum types; `con` leaves `rep` at AlgRep, so the tables
// above do not lead here.
void gunfoldNonAlgebraic(std::string_view dataType) {
  utils::fatal("gunfold: constructor indices are not supported for the data type " +
               std::string(dataType));
}

}  // namespace diduro
