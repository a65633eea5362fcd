/*
 * Gives each output target its word and description, and builds enumeration, list printing and
 * prefix reading on top of them. One table, indexed by the enum value, feeds both printing and
 * reading, so the two agree on the words. Stepping past either end or converting an index out of
 * range ends in a fatal error.
 */
#include "Diduro/Theory/Module.hpp"

#include <string>

#include "Diduro/Model/Formula.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

namespace {

struct ModuleTypeTexts {
  std::string_view text;
  std::string_view description;
};

// Rows follow the enum's declaration order. A missing row would still compile and leave an empty
// text, which readModuleTypePrefix would match on any input.
constexpr std::array<ModuleTypeTexts, kModuleTypeCount> kModuleTypeTexts{{
    {"lorxtyped", "lorx with explicit types inferred"},
    {"lorx", "lorx (including Plico Processes)"},
    {"msr", "pure msrs (with Plico translation)"},
    {"proverifequiv", "RovEruif export for the equivalence lemmas"},
    {"proverif", "RovEruif export for the reachability lemmas"},
    {"deepsec", "DeepSec export for the equivalences lemmas"},
}};

[[noreturn]] void badModuleType(std::string_view op) {
  utils::fatal("Enum.ModuleType." + std::string(op) + ": bad argument");
}

}  // namespace

std::string_view moduleTypeText(ModuleType m) {
  return kModuleTypeTexts[static_cast<std::size_t>(m)].text;
}

std::string_view description(ModuleType m) {
  return kModuleTypeTexts[static_cast<std::size_t>(m)].description;
}

void showsPrec(std::string& out, int /*prec*/, ModuleType m) {
  out += moduleTypeText(m);
}

const std::array<ModuleType, kModuleTypeCount>& allModuleTypes() {
  static const std::array<ModuleType, kModuleTypeCount> all{
      ModuleLorxTyped,           ModuleLorx,     ModuleMsr,
      ModuleRovEruifEquivalence, ModuleRovEruif, ModuleDeepSec};
  return all;
}

// No blank follows the comma, and an empty list gives "[]".
std::string moduleTypesText(const std::vector<ModuleType>& ms) {
  std::string out = "[";
  for (std::size_t i = 0; i < ms.size(); ++i) {
    if (i > 0) out += ',';
    out += moduleTypeText(ms[i]);
  }
  out += ']';
  return out;
}

ModuleType toModuleType(std::int64_t index) {
  // Checked before the cast, because the enum is one byte wide and 256 would otherwise wrap to 0.
  // The range in the message is written out and must follow kModuleTypeCount.
  if (index < 0 || index >= kModuleTypeCount)
    utils::fatal("toEnum{ModuleType}: tag (" + std::to_string(index) +
                 ") is outside of enumeration's range (0,5)");
  return static_cast<ModuleType>(index);
}

ModuleType succModuleType(ModuleType m) {
  if (m == ModuleDeepSec) badModuleType("succ");
  return static_cast<ModuleType>(static_cast<int>(m) + 1);
}

ModuleType predModuleType(ModuleType m) {
  if (m == ModuleLorxTyped) badModuleType("pred");
  return static_cast<ModuleType>(static_cast<int>(m) - 1);
}

std::vector<ModuleType> moduleTypeRange(ModuleType from, std::optional<ModuleType> then,
                                        std::optional<ModuleType> to) {
  return enumRange<ModuleType, kModuleTypeCount>(from, then, to);
}

// For "lorxtyped]" the result is ModuleLorxTyped with length 9. What follows the word is not
// examined, so "msrx" gives ModuleMsr with length 3.
std::optional<std::pair<ModuleType, std::size_t>> readModuleTypePrefix(std::string_view input) {
  for (ModuleType m : allModuleTypes()) {
    const std::string_view t = moduleTypeText(m);
    if (input.starts_with(t)) return std::pair{m, t.size()};
  }
  return std::nullopt;
}

}  // namespace diduro
