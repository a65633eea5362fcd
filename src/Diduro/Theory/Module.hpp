// The output targets a lemma may name in its "output=[…]" attribute. The declaration order is the
// order, the enumeration and the one-byte encoding; it also decides how target lists are read:
// the reader tries the texts in this order, so each longer text stands before the shorter text
// it begins with ("lorxtyped" before "lorx", "proverifequiv" before "proverif").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/Reflect.hpp"

namespace diduro {

enum class ModuleType : std::uint8_t {
  ModuleLorxTyped,
  ModuleLorx,
  ModuleMsr,
  ModuleRovEruifEquivalence,
  ModuleRovEruif,
  ModuleDeepSec,
};
using enum ModuleType;
ORVEL_ENUM(ModuleType, ModuleLorxTyped, ModuleLorx, ModuleMsr, ModuleRovEruifEquivalence,
           ModuleRovEruif, ModuleDeepSec)

inline constexpr int kModuleTypeCount = 6;
// The name of the type in generic representations.
inline constexpr std::string_view kModuleTypeName = "Diduro.Module.ModuleType";

// The word written in theory files ("lorxtyped", …).
std::string_view moduleTypeText(ModuleType m);
// The one-line description offered to front ends.
std::string_view description(ModuleType m);

// The debug text is the target's word at every precedence, never parenthesised; a list of
// targets so shows as "[lorx,msr]".
void showsPrec(std::string& out, int prec, ModuleType m);

// All targets in index order.
const std::array<ModuleType, kModuleTypeCount>& allModuleTypes();
// "[lorxtyped,lorx,msr,proverifequiv,proverif,deepsec]" for all targets.
std::string moduleTypesText(const std::vector<ModuleType>& ms);

// Bounded enumeration: the successor of the last target, the predecessor of the first and an
// index outside 0 to 5 are internal errors naming the type.
inline int fromModuleType(ModuleType m) {
  return static_cast<int>(m);
}
ModuleType toModuleType(std::int64_t index);
ModuleType succModuleType(ModuleType m);
ModuleType predModuleType(ModuleType m);
// From, from-then, from-to and from-then-to ranges in index order; they never fail.
std::vector<ModuleType> moduleTypeRange(ModuleType from, std::optional<ModuleType> then = {},
                                        std::optional<ModuleType> to = {});

// The first target, in index order, whose whole text begins `input`, with the length of that
// text; absent when none does. Letter case matters.
std::optional<std::pair<ModuleType, std::size_t>> readModuleTypePrefix(std::string_view input);

}  // namespace diduro
