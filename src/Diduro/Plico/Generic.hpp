// Descriptions of the process-language types for generic code: the data-type name and, per
// constructor, its index (from 1, in declaration order), its name and its record field names.
// Traversals themselves are the explicit visitors of ProcessTraverse.hpp.
#pragma once

#include <string_view>
#include <vector>

#include "Diduro/Plico/Pattern.hpp"
#include "Diduro/Plico/Process.hpp"

namespace diduro {

struct ConstrDesc {
  int index;
  std::string_view name;
  std::vector<std::string_view> fieldNames;
};

struct DataTypeDesc {
  std::string_view name;
  std::vector<ConstrDesc> constrs;
};

const DataTypeDesc& plicoLVarDataType();
const DataTypeDesc& patternPlicoLVarDataType();
const DataTypeDesc& processParsedAnnotationDataType();
const DataTypeDesc& plicoActionDataType();
const DataTypeDesc& processCombinatorDataType();
const DataTypeDesc& processDataType();

template <class V>
const ConstrDesc& toConstr(const PlicoAction<V>& a) {
  return plicoActionDataType().constrs[a.index()];
}
template <class V>
const ConstrDesc& toConstr(const ProcessCombinator<V>& c) {
  return processCombinatorDataType().constrs[c.index()];
}
template <class Ann, class V>
const ConstrDesc& toConstr(const Process<Ann, V>& p) {
  return processDataType().constrs[p.index()];
}
inline const ConstrDesc& toConstr(const PatternPlicoLVar& p) {
  return patternPlicoLVarDataType().constrs[p.index()];
}

}  // namespace diduro
