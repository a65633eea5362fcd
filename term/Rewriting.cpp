// Conversion between rewrite rules and context subterm rules.
#include "term/Rewriting.hpp"

namespace term {

// Turns a rewrite rule into a context subterm rule by searching the left side for the right, and
// judges convergence from the positions found.
std::optional<CtxtStRule> rRuleToCtxtStRule(const RRule& r) {
  std::vector<Position> ps = findPos(r.rhs, r.lhs);
  if (ps.empty() && r.rhs.hasVars()) return std::nullopt;
  return CtxtStRule{r.lhs, StRhs{std::move(ps), r.rhs}};
}

RRule ctxtStRuleToRRule(const CtxtStRule& r) {
  return RRule{r.lhs, r.rhs.term};
}

bool isSubtermConvergentCtxtRule(const CtxtStRule& r, const std::vector<CtxtStRule>& all) {
  if (!r.rhs.positions.empty()) return true;
  if (r.rhs.term.hasVars()) return false;
  // Judged alone, f(a) = f(b) is refused because f heads the left side, while f(a) = b passes.
  return !anySubterm(r.rhs.term, [&](const LNTerm& s) {
    if (!s.isApp()) return false;
    for (const auto& o : all)
      if (o.lhs.isApp() && o.lhs.symRec() == s.symRec()) return true;
    return false;
  });
}

}  // namespace term
