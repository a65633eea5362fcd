// Pattern conversions and checks.
#include "Diduro/Plico/Pattern.hpp"

#include <algorithm>

namespace diduro {

// Converts between patterns whose variables are marked as bind or match and the stored form, a
// plain term with a set of match variables, and checks patterns. unpattern and
// extractMatchingVariables take a pattern apart, and unextractMatchingVariables puts it together
// again. validPattern collects the occurrences with freesPatternPlicoLVar and tests them with
// sharesElement.
void showsPrec(std::string& out, int, const PatternBind& p) {
  showsPrec(out, 0, p.var);
}
void showsPrec(std::string& out, int, const PatternMatch& p) {
  out += '=';
  showsPrec(out, 0, p.var);
}

std::uint64_t hashValue(const PatternPlicoLVar& p) {
  // The alternative's index enters the hash, as 31 for a bind and 32 for a match, so x and =x are
  // mixed from different values.
  return term::hashMix(p.index() + 31, hashValue(unpatternVar(p)));
}

PatternTerm patternBindTerm(const PlicoLVar& v) {
  return PatternTerm::lit(PatternLit::var(PatternBind{v}));
}
PatternTerm patternMatchTerm(const PlicoLVar& v) {
  return PatternTerm::lit(PatternLit::var(PatternMatch{v}));
}

PlicoTerm unpattern(const PatternTerm& p) {
  return term::mapLits<PlicoLit>(p, [](const PatternLit& l) {
    return l.isVar() ? PlicoLit::var(unpatternVar(l.getVar())) : PlicoLit::con(l.getCon());
  });
}

MatchVars extractMatchingVariables(const PatternTerm& p) {
  MatchVars out;
  if (!p.hasVars()) return out;
  term::foldLits(p, [&](const PatternLit& l) {
    if (l.isVar() && l.getVar().index() == 1) out.insert(std::get<1>(l.getVar()).var);
  });
  return out;
}

PatternTerm unextractMatchingVariables(const MatchVars& m, const PlicoTerm& t) {
  return term::mapLits<PatternLit>(t, [&](const PlicoLit& l) {
    if (!l.isVar()) return PatternLit::con(l.getCon());
    const PlicoLVar& v = l.getVar();
    // The set knows variables, not places: a pattern holding both x and =x comes back with =x at
    // both.
    return m.count(v) ? PatternLit::var(PatternMatch{v}) : PatternLit::var(PatternBind{v});
  });
}

std::pair<std::vector<PlicoLVar>, std::vector<PlicoLVar>> freesPatternPlicoLVar(
    const PatternTerm& p) {
  std::pair<std::vector<PlicoLVar>, std::vector<PlicoLVar>> out;
  if (!p.hasVars()) return out;
  // Repeats must be kept, since validPattern detects a double binder by its second entry.
  term::foldLits(p, [&](const PatternLit& l) {
    if (!l.isVar()) return;
    (l.getVar().index() == 0 ? out.first : out.second).push_back(unpatternVar(l.getVar()));
  });
  return out;
}

namespace pattern_detail {
// Both vectors have the same type, so swapped arguments would still compile; only the binders are
// looked up in bound.
bool sharesElement(const MatchVars& bound, const std::vector<PlicoLVar>& matchers,
                   const std::vector<PlicoLVar>& binders) {
  for (const auto& b : binders)
    if (bound.count(b) || std::find(matchers.begin(), matchers.end(), b) != matchers.end())
      return true;
  return false;
}
}  // namespace pattern_detail

bool validPattern(const MatchVars& bound, const PatternTerm& p) {
  auto [binders, matchers] = freesPatternPlicoLVar(p);
  if (pattern_detail::sharesElement(bound, matchers, binders)) return false;
  // adjacent_find sees only neighbours, so equal binders must be brought together: x, y, x sorts
  // to x, x, y and the pattern is refused.
  std::sort(binders.begin(), binders.end());
  return std::adjacent_find(binders.begin(), binders.end()) == binders.end();
}

}  // namespace diduro
