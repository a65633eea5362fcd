/*
 * Builds the constructor descriptions that the traversal templates index, and raises their
 * failures through `fatal`.
 */
#include "utils/Generic.hpp"

#include <memory>

namespace utils {

// Names are kept as views, so their characters must outlive the description; each call allocates
// another one.
const DataTypeDesc& internDataType(
    std::string_view name,
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> constrs) {
  // Never freed: descriptions are constants that outlive every value described.
  auto* d = new DataTypeDesc{name, {}};
  // The first constructor gets index 1 but sits at position 0 of `constrs`.
  int i = 1;
  for (auto& [n, fs] : constrs)
    d->constrs.push_back(ConstrDesc{i++, n, std::move(fs), Fixity::Prefix, d});
  return *d;
}

namespace generic_detail {

void gunfoldNonAlgebraic(std::string_view dataType) {
  fatal("gunfold: constructor indices are not supported for the data type " +
        std::string(dataType));
}

void gmapQiMissing(int i, std::string_view constr) {
  fatal("gmapQi: index " + std::to_string(i) + " names no field of " + std::string(constr));
}

}  // namespace generic_detail

}  // namespace utils
