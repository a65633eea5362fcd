// Generic traversal of facts and atoms (utils/Generic.hpp): their descriptions, and the fields of
// a fact in record order (tag, annotations, terms). The annotations are one child, as a set.
#pragma once

#include <tuple>

#include "Diduro/Model/Atom.hpp"
#include "Diduro/Model/Fact.hpp"
#include "utils/Generic.hpp"

namespace diduro {

using utils::gmapQ;
using utils::gmapQi;
using utils::toConstr;

const utils::DataTypeDesc& factDataType();
const utils::DataTypeDesc& genericDataType(utils::Tag<FactTag>);
const utils::DataTypeDesc& genericDataType(utils::Tag<Multiplicity>);
const utils::DataTypeDesc& genericDataType(utils::Tag<FactAnnotation>);
const utils::DataTypeDesc& protoAtomDataType();
const utils::DataTypeDesc& syntacticSugarDataType();

template <class T>
const utils::DataTypeDesc& genericDataType(utils::Tag<Fact<T>>) {
  return factDataType();
}
template <class T>
auto genericTie(const Fact<T>& f) {
  return std::tie(f.factTag, f.factAnnotations, f.factTerms);
}
template <template <class> class S, class T>
const utils::DataTypeDesc& genericDataType(utils::Tag<ProtoAtom<S, T>>) {
  return protoAtomDataType();
}
template <class T>
const utils::DataTypeDesc& genericDataType(utils::Tag<SyntacticSugar<T>>) {
  return syntacticSugarDataType();
}

}  // namespace diduro
