// A text a theory carries for an outside export target, filed under a tag. The library never
// interprets it; tags need not be unique.
#pragma once

#include <compare>
#include <string>

#include "utils/Accessor.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

struct ExportInfo {
  std::string _eTag;
  std::string _eText;

  friend bool operator==(const ExportInfo&, const ExportInfo&) = default;
  friend std::strong_ordering operator<=>(const ExportInfo&, const ExportInfo&) = default;
};
ORVEL_RECORD(ExportInfo, _eTag, _eText)

inline constexpr auto eTag = utils::field(&ExportInfo::_eTag);
inline constexpr auto eText = utils::field(&ExportInfo::_eText);

}  // namespace diduro
