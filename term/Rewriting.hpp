// Rewrite rules and context subterm rules: a rule whose right side is a subterm of its left side
// (found at the listed positions) or a ground term.
#pragma once

#include <compare>
#include <optional>
#include <vector>

#include "term/LTerm.hpp"
#include "term/Position.hpp"

namespace term {

struct RRule {
  LNTerm lhs;
  LNTerm rhs;
  friend bool operator==(const RRule&, const RRule&) = default;
  friend std::strong_ordering operator<=>(const RRule&, const RRule&) = default;
};

// The right side of a context subterm rule: the positions at which the term occurs in the left
// side (empty for a ground right side that does not occur there), and the term.
struct StRhs {
  std::vector<Position> positions;
  LNTerm term;
  friend bool operator==(const StRhs&, const StRhs&) = default;
  friend std::strong_ordering operator<=>(const StRhs&, const StRhs&) = default;
};

struct CtxtStRule {
  LNTerm lhs;
  StRhs rhs;
  friend bool operator==(const CtxtStRule&, const CtxtStRule&) = default;
  friend std::strong_ordering operator<=>(const CtxtStRule&, const CtxtStRule&) = default;
};

// Accepted when the right side occurs in the left side or is ground.
std::optional<CtxtStRule> rRuleToCtxtStRule(const RRule& r);
RRule ctxtStRuleToRRule(const CtxtStRule& r);

// The rule's right side occurs in its left side, or it is ground and contains no symbol that
// heads a left side of the given rules.
bool isSubtermConvergentCtxtRule(const CtxtStRule& r, const std::vector<CtxtStRule>& all);
// The same, judged against the rule alone.
inline bool isSubtermConvergentCtxtRule(const CtxtStRule& r) {
  return isSubtermConvergentCtxtRule(r, {r});
}

}  // namespace term
