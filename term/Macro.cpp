// Macros over formula variables.
#include "term/Macro.hpp"

namespace term {

BNMacro lnMacroToBNMacro(const LNMacro& m) {
  std::vector<BVar<LVar>> params;
  for (const auto& p : m.params) params.push_back(Free<LVar>{p});
  return BNMacro{m.name, std::move(params), freeTerm(m.body)};
}

}  // namespace term
