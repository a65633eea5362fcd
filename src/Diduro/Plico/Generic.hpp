// Generic traversal of the process-language types (utils/Generic.hpp): their descriptions, the
// sum each process node is, and the fields of the node alternatives. Children are visited in
// field order; a match set, a list or an optional channel is one child. Process nodes are shared,
// so the maps build new nodes and never change the ones they read.
#pragma once

#include <tuple>

#include "Diduro/Plico/Annotation.hpp"
#include "Diduro/Plico/Pattern.hpp"
#include "Diduro/Plico/Process.hpp"
#include "utils/Generic.hpp"

namespace diduro {

using utils::ConstrDesc;
using utils::ConstrRep;
using utils::dataCast1;
using utils::dataCast2;
using utils::DataTypeDesc;
using utils::dataTypeOf;
using utils::gfoldl;
using utils::gmapM;
using utils::gmapMo;
using utils::gmapMp;
using utils::gmapQ;
using utils::gmapQi;
using utils::gmapQl;
using utils::gmapQr;
using utils::gmapT;
using utils::gunfold;
using utils::toConstr;

const DataTypeDesc& plicoLVarDataType();
const DataTypeDesc& patternPlicoLVarDataType();
const DataTypeDesc& processParsedAnnotationDataType();
const DataTypeDesc& plicoActionDataType();
const DataTypeDesc& processCombinatorDataType();
const DataTypeDesc& processDataType();
// The term library's substitution, over untyped or typed variables alike.
const DataTypeDesc& substDataType();

inline const DataTypeDesc& genericDataType(utils::Tag<PlicoLVar>) {
  return plicoLVarDataType();
}
inline const DataTypeDesc& genericDataType(utils::Tag<PatternPlicoLVar>) {
  return patternPlicoLVarDataType();
}
inline const DataTypeDesc& genericDataType(utils::Tag<ProcessParsedAnnotation>) {
  return processParsedAnnotationDataType();
}
template <class V>
const DataTypeDesc& genericDataType(utils::Tag<PlicoAction<V>>) {
  return plicoActionDataType();
}
template <class V>
const DataTypeDesc& genericDataType(utils::Tag<ProcessCombinator<V>>) {
  return processCombinatorDataType();
}
template <class Ann, class V>
const DataTypeDesc& genericDataType(utils::Tag<Process<Ann, V>>) {
  return processDataType();
}

template <class V>
utils::TypeParams<V> genericParams(utils::Tag<PlicoAction<V>>);
template <class V>
utils::TypeParams<V> genericParams(utils::Tag<ProcessCombinator<V>>);
template <class Ann, class V>
utils::TypeParams<Ann, V> genericParams(utils::Tag<Process<Ann, V>>);

template <class Ann, class V>
const typename Process<Ann, V>::Node& genericSum(const Process<Ann, V>& p) {
  return p.node();
}
template <class Ann, class V>
auto genericTie(const ProcessNull<Ann, V>& x) {
  return std::tie(x.ann);
}
template <class Ann, class V>
auto genericTie(const ProcessComb<Ann, V>& x) {
  return std::tie(x.comb, x.ann, x.left, x.right);
}
template <class Ann, class V>
auto genericTie(const ProcessAction<Ann, V>& x) {
  return std::tie(x.act, x.ann, x.cont);
}

}  // namespace diduro

namespace term {

template <class K, class V>
const utils::DataTypeDesc& genericDataType(utils::Tag<Subst<K, V>>) {
  return diduro::substDataType();
}
template <class K, class V>
auto genericTie(const Subst<K, V>& s) {
  return std::tie(s.sMap);
}

}  // namespace term
