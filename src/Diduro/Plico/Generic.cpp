// The constant descriptions of the process-language types.
#include "Diduro/Plico/Generic.hpp"

namespace diduro {

namespace {
// Supplies the constructor and field names that generic traversal uses for the process-language
// types. Each public function interns its table through numbered on the first call, keeps the
// reference in a local static and returns the same object from then on. The names are string views
// of literals, so they stay valid for the whole run.
const DataTypeDesc& numbered(
    std::string_view name,
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> cs) {
  return utils::internDataType(name, std::move(cs));
}
}  // namespace

const DataTypeDesc& plicoLVarDataType() {
  static const DataTypeDesc& d =
      numbered("Diduro.Plico.Term.PlicoLVar", {{"PlicoLVar", {"slvar", "stype"}}});
  return d;
}

const DataTypeDesc& patternPlicoLVarDataType() {
  // Listed in the order of the PatternPlicoLVar variant, bind at index 0 and match at index 1. An
  // empty list means that no field names are given, not that the constructor is empty: both hold a
  // var.
  static const DataTypeDesc& d = numbered("Diduro.Plico.Pattern.PatternPlicoLVar",
                                          {{"PatternBind", {}}, {"PatternMatch", {}}});
  return d;
}

const DataTypeDesc& processParsedAnnotationDataType() {
  // The field names follow the order in which the struct declares its members.
  static const DataTypeDesc& d =
      numbered("Diduro.Plico.Annotation.ProcessParsedAnnotation",
               {{"ProcessParsedAnnotation", {"processnames", "location", "backSubstitution"}}});
  return d;
}

const DataTypeDesc& plicoActionDataType() {
  static const DataTypeDesc& d =
      numbered("Diduro.Plico.Process.PlicoAction",
               {{"Rep", {}},
                {"New", {}},
                {"ChIn", {"inChan", "inMsg", "inMatch"}},
                {"ChOut", {}},
                {"Insert", {}},
                {"Delete", {}},
                {"Lock", {}},
                {"Unlock", {}},
                {"Event", {}},
                {"MSR", {"iPrems", "iActs", "iConcs", "iRest", "iMatch"}}});
  return d;
}

const DataTypeDesc& processCombinatorDataType() {
  static const DataTypeDesc& d = numbered("Diduro.Plico.Process.ProcessCombinator",
                                          {{"Parallel", {}},
                                           {"NDC", {}},
                                           {"Cond", {}},
                                           {"CondEq", {}},
                                           {"Lookup", {}},
                                           {"Let", {"letLeft", "letRight", "letMatch"}},
                                           {"ProcessCall", {}}});
  return d;
}

const DataTypeDesc& processDataType() {
  // ProcessComb is listed without field names, although genericTie gives it four children: comb,
  // ann, left and right.
  static const DataTypeDesc& d =
      numbered("Diduro.Plico.Process.Process",
               {{"ProcessNull", {}}, {"ProcessComb", {}}, {"ProcessAction", {}}});
  return d;
}

const DataTypeDesc& substDataType() {
  // The single name stands for the one child that genericTie exposes for a Subst.
  static const DataTypeDesc& d = numbered("Term.Substitution.Subst", {{"Subst", {"sMap"}}});
  return d;
}

}  // namespace diduro
