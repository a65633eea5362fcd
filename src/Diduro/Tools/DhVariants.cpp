/*
 * Serves stored intruder rule variants: each lookup first tests the signature's builtins, then
 * returns a copy of rules decoded from its byte table.
 */
#include "Diduro/Tools/DhVariants.hpp"

#include "utils/Binary.hpp"

namespace diduro {

namespace {

std::optional<std::vector<IntrRuleAC>> decoded(std::span<const std::uint8_t> bytes) {
  // An empty table yields nullopt, the same answer as an unsupported signature.
  if (bytes.empty()) return std::nullopt;
  return utils::fromBytes<std::vector<IntrRuleAC>>(bytes);
}

// Pairing on (it brings Diffie-Hellman) and no other equational builtin.
bool pairingAlone(const term::MaudeSig& sig) {
  return sig.enableBP && sig.enableDH && !sig.enableXor && !sig.enableMSet && !sig.enableNat;
}

}  // namespace

std::optional<std::vector<IntrRuleAC>> storedDhVariantRules(const term::MaudeSig& sig) {
  if (!sig.enableDH || sig.enableXor || sig.enableMSet || sig.enableNat) return std::nullopt;
  // Decoded once, on the first accepted call; one cached value fits every accepted signature
  // because the table does not depend on sig.
  static const std::optional<std::vector<IntrRuleAC>> rules = decoded(storedDhVariantBytes());
  return rules;
}

std::optional<std::vector<IntrRuleAC>> storedBpVariantRules(const term::MaudeSig& sig) {
  if (!pairingAlone(sig)) return std::nullopt;
  static const std::optional<std::vector<IntrRuleAC>> rules = decoded(storedBpVariantBytes());
  return rules;
}

}  // namespace diduro
