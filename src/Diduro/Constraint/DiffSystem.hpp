// The state of one node of a diff proof: which diff proof runs, the side explored with its proof
// context and current system, the diff theory's rules and the rule under inspection.
#pragma once

#include <compare>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "utils/Accessor.hpp"
#include "utils/Binary.hpp"
#include "utils/Persistent.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// Fields in declaration order: the order of equality, order, debug text and encoding. The proof
// context and the rule sets are shared between the diff systems of one proof and compared by their
// values: every step of a diff proof copies its diff system once per case.
struct DiffSystem {
  std::optional<DiffProofType> _dsProofType;
  std::optional<Side> _dsSide;
  std::optional<utils::Shared<ProofContext>> _dsProofContext;
  std::optional<System> _dsSystem;
  utils::Shared<std::set<ProtoRuleE>> _dsProtoRules;
  utils::Shared<std::set<RuleAC>> _dsConstrRules;
  utils::Shared<std::set<RuleAC>> _dsDestrRules;
  // The diff name of the rule whose equivalence is being shown.
  std::optional<std::string> _dsCurrentRule;

  friend bool operator==(const DiffSystem&, const DiffSystem&) = default;
  friend std::weak_ordering operator<=>(const DiffSystem&, const DiffSystem&) = default;
};
ORVEL_RECORD(DiffSystem, _dsProofType, _dsSide, _dsProofContext, _dsSystem, _dsProtoRules,
             _dsConstrRules, _dsDestrRules, _dsCurrentRule)

inline constexpr auto dsProofType = utils::field(&DiffSystem::_dsProofType);
inline constexpr auto dsSide = utils::field(&DiffSystem::_dsSide);
inline constexpr auto dsProofContext = utils::field(&DiffSystem::_dsProofContext);
inline constexpr auto dsSystem = utils::field(&DiffSystem::_dsSystem);
inline constexpr auto dsProtoRules = utils::sharedField(&DiffSystem::_dsProtoRules);
inline constexpr auto dsConstrRules = utils::sharedField(&DiffSystem::_dsConstrRules);
inline constexpr auto dsDestrRules = utils::sharedField(&DiffSystem::_dsDestrRules);
inline constexpr auto dsCurrentRule = utils::field(&DiffSystem::_dsCurrentRule);

// The root of every diff proof: every optional field absent, every rule set empty.
inline DiffSystem emptyDiffSystem() {
  return {};
}

// False without a system, else whether the system's graph is not empty.
bool nonEmptyGraphDiff(const DiffSystem& ds);

// Reads a diff system; a proof context in it gets a new Maude started from `maudePath`. The
// generic decoder starts the default Maude program.
DiffSystem decodeDiffSystem(utils::Decoder& d, const std::string& maudePath);
DiffSystem decode(utils::Decoder& d, utils::Tag<DiffSystem>);

// The formulas of every entry of side `s`, entries in order.
std::vector<LNGuarded> evaluateRestrictions_restrictions_(
    Side s, const std::vector<std::pair<Side, std::vector<LNGuarded>>>& restrictions);

}  // namespace diduro
