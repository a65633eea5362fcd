// A named process definition of the process front end ("let" in a theory's process part).
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Plico/Process.hpp"
#include "Diduro/Plico/Term.hpp"
#include "utils/Accessor.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

struct ProcessDef {
  std::string _pName;
  // Node annotations take part in comparison: bodies differing in one annotation differ.
  PlainProcess _pBody;
  // The parameters in declaration order; an absent list and an empty one are different values.
  std::optional<std::vector<PlicoLVar>> _pVars;

  friend bool operator==(const ProcessDef&, const ProcessDef&) = default;
  friend auto operator<=>(const ProcessDef&, const ProcessDef&) = default;
};
ORVEL_RECORD(ProcessDef, _pName, _pBody, _pVars)

inline constexpr auto pName = utils::field(&ProcessDef::_pName);
inline constexpr auto pBody = utils::field(&ProcessDef::_pBody);
inline constexpr auto pVars = utils::field(&ProcessDef::_pVars);

}  // namespace diduro
