// The constant descriptions of facts and atoms.
#include "Diduro/Model/Generic.hpp"

namespace diduro {

// Supplies the constructor tables that the templates in Generic.hpp hand to the shared traversal
// code. Each function passes its table to `utils::internDataType` on the first call and keeps the
// returned reference in a function-local static, so later calls skip the lookup. Facts, atoms and
// syntactic sugar take no tag here because one table serves every instantiation of those
// templates.
const utils::DataTypeDesc& factDataType() {
  // The field names follow the order in which `genericTie` ties the members, so a reordering has
  // to be made in both places.
  static const utils::DataTypeDesc& d = utils::internDataType(
      "Diduro.Model.Fact.Fact", {{"Fact", {"factTag", "factAnnotations", "factTerms"}}});
  return d;
}
const utils::DataTypeDesc& genericDataType(utils::Tag<FactTag>) {
  // An empty list means no field names, not no fields: `fromRuleRestriction` builds a ProtoFact
  // from a multiplicity, a name and a term count.
  static const utils::DataTypeDesc& d =
      utils::internDataType("Diduro.Model.Fact.FactTag", {{"ProtoFact", {}},
                                                          {"FreshFact", {}},
                                                          {"OutFact", {}},
                                                          {"InFact", {}},
                                                          {"KUFact", {}},
                                                          {"KDFact", {}},
                                                          {"DedFact", {}},
                                                          {"TermFact", {}}});
  return d;
}
const utils::DataTypeDesc& genericDataType(utils::Tag<Multiplicity>) {
  static const utils::DataTypeDesc& d =
      utils::internDataType("Diduro.Model.Fact.Multiplicity", {{"Persistent", {}}, {"Linear", {}}});
  return d;
}
const utils::DataTypeDesc& genericDataType(utils::Tag<FactAnnotation>) {
  static const utils::DataTypeDesc& d =
      utils::internDataType("Diduro.Model.Fact.FactAnnotation",
                            {{"SolveFirst", {}}, {"SolveLast", {}}, {"NoSources", {}}});
  return d;
}
const utils::DataTypeDesc& protoAtomDataType() {
  // EqE stands at position 1, the variant index at which the formula printer reads equalities.
  static const utils::DataTypeDesc& d =
      utils::internDataType("Diduro.Model.Atom.ProtoAtom", {{"Action", {}},
                                                            {"EqE", {}},
                                                            {"Subterm", {}},
                                                            {"Less", {}},
                                                            {"Last", {}},
                                                            {"Syntactic", {}}});
  return d;
}
const utils::DataTypeDesc& syntacticSugarDataType() {
  static const utils::DataTypeDesc& d =
      utils::internDataType("Diduro.Model.Atom.SyntacticSugar", {{"Pred", {}}});
  return d;
}

}  // namespace diduro
