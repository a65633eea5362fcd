/*
 * Tests, decodes and filters the parts of a diff proof's state. The generic decoder delegates to
 * the one taking a Maude path, which reads the fields in their declaration order, so any change of
 * that order changes the encoding.
 */
#include "Diduro/Constraint/DiffSystem.hpp"

namespace diduro {

bool nonEmptyGraphDiff(const DiffSystem& ds) {
  return ds._dsSystem && nonEmptyGraph(*ds._dsSystem);
}

DiffSystem decodeDiffSystem(utils::Decoder& d, const std::string& maudePath) {
  DiffSystem ds;
  ds._dsProofType = d.get<std::optional<DiffProofType>>();
  ds._dsSide = d.get<std::optional<Side>>();
  // The presence tag is read by hand because decoding the context needs `maudePath`; any tag but 1
  // leaves it absent.
  if (d.tag(2) == 1)
    ds._dsProofContext = utils::Shared<ProofContext>(decodeProofContext(d, maudePath));
  ds._dsSystem = d.get<std::optional<System>>();
  ds._dsProtoRules = d.get<utils::Shared<std::set<ProtoRuleE>>>();
  ds._dsConstrRules = d.get<utils::Shared<std::set<RuleAC>>>();
  ds._dsDestrRules = d.get<utils::Shared<std::set<RuleAC>>>();
  ds._dsCurrentRule = d.get<std::optional<std::string>>();
  return ds;
}

DiffSystem decode(utils::Decoder& d, utils::Tag<DiffSystem>) {
  return decodeDiffSystem(d, defaultMaudePath());
}

std::vector<LNGuarded> evaluateRestrictions_restrictions_(
    Side s, const std::vector<std::pair<Side, std::vector<LNGuarded>>>& restrictions) {
  std::vector<LNGuarded> out;
  for (const auto& [side, fs] : restrictions)
    if (side == s) out.insert(out.end(), fs.begin(), fs.end());
  return out;
}

}  // namespace diduro
