// Whether the formulas of a theory as read have a guarded form: a lemma or restriction without one
// is the user's mistake, found before closing (which would fail on it) and told with the item.
#pragma once

#include <optional>
#include <string>

#include "Diduro/Theory/OpenDiduro.hpp"

namespace diduro {

// A formula without a guarded form: the item's keyword ("lemma" or "restriction"), its name, and
// the conversion's text, which quotes the formula.
struct UnguardedFormula {
  std::string keyword;
  std::string name;
  std::string message;
  bool operator==(const UnguardedFormula&) const = default;
};

// The first lemma or restriction, in item order, whose formula has no guarded form (in a diff
// theory: the side lemmas and side restrictions); nothing when all have one.
std::optional<UnguardedFormula> firstUnguardedFormula(const OpenDiduro& thy);
std::optional<UnguardedFormula> firstUnguardedFormula(const OpenDiffDiduro& thy);

}  // namespace diduro
