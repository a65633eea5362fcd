#include "Diduro/Tools/DhVariants.hpp"

#include "utils/Binary.hpp"

namespace diduro {

std::optional<std::vector<IntrRuleAC>> storedDhVariantRules(const term::MaudeSig& sig) {
  if (!sig.enableDH || sig.enableBP || sig.enableXor || sig.enableMSet || sig.enableNat)
    return std::nullopt;
  static const std::optional<std::vector<IntrRuleAC>> rules =
      storedDhVariantBytes().empty()
          ? std::nullopt
          : std::optional<std::vector<IntrRuleAC>>(
                utils::fromBytes<std::vector<IntrRuleAC>>(storedDhVariantBytes()));
  return rules;
}

}  // namespace diduro
