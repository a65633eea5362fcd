// Pattern variables: a variable of a pattern either binds the value found at its place or must
// equal the value it already has. Processes store a pattern as a plain term plus the set of its
// match variables; the conversions here go both ways, and the two checks reject patterns that
// would bind one variable twice or bind a variable that is already bound.
#pragma once

#include <set>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Plico/Term.hpp"

namespace diduro {

struct PatternBind {
  PlicoLVar var;
  friend bool operator==(const PatternBind&, const PatternBind&) = default;
  friend std::strong_ordering operator<=>(const PatternBind&, const PatternBind&) = default;
};
ORVEL_CONSTRUCTOR(PatternBind, var)

struct PatternMatch {
  PlicoLVar var;
  friend bool operator==(const PatternMatch&, const PatternMatch&) = default;
  friend std::strong_ordering operator<=>(const PatternMatch&, const PatternMatch&) = default;
};
ORVEL_CONSTRUCTOR(PatternMatch, var)

// Every bind before every match.
using PatternPlicoLVar = std::variant<PatternBind, PatternMatch>;

// A bound variable reads as the variable; a match variable with "=" in front, never
// parenthesised.
void showsPrec(std::string& out, int prec, const PatternBind& p);
void showsPrec(std::string& out, int prec, const PatternMatch& p);

inline const PlicoLVar& unpatternVar(const PatternPlicoLVar& p) {
  return p.index() == 0 ? std::get<0>(p).var : std::get<1>(p).var;
}
inline std::pair<std::string, term::LSort> hint(const PatternPlicoLVar& p) {
  return hint(unpatternVar(p));
}
std::uint64_t hashValue(const PatternPlicoLVar& p);
inline const utils::Integer* varIndexOf(const PatternPlicoLVar& p) {
  return varIndexOf(unpatternVar(p));
}

using PatternLit = term::Lit<term::Name, PatternPlicoLVar>;
using PatternTerm = term::Term<PatternLit>;

PatternTerm patternBindTerm(const PlicoLVar& v);
PatternTerm patternMatchTerm(const PlicoLVar& v);

PlicoTerm unpattern(const PatternTerm& p);
MatchVars extractMatchingVariables(const PatternTerm& p);
// Members of the set become match variables, every other variable a binder.
PatternTerm unextractMatchingVariables(const MatchVars& m, const PlicoTerm& t);

// (binders, matchers) in walk order, every occurrence.
std::pair<std::vector<PlicoLVar>, std::vector<PlicoLVar>> freesPatternPlicoLVar(
    const PatternTerm& p);

bool validPattern(const MatchVars& bound, const PatternTerm& p);

namespace pattern_detail {
template <class Facts>
std::pair<std::vector<PlicoLVar>, std::vector<PlicoLVar>> freesOfFacts(const Facts& fs) {
  std::pair<std::vector<PlicoLVar>, std::vector<PlicoLVar>> out;
  for (const auto& f : fs)
    for (const auto& t : f.factTerms) {
      auto [b, m] = freesPatternPlicoLVar(t);
      out.first.insert(out.first.end(), b.begin(), b.end());
      out.second.insert(out.second.end(), m.begin(), m.end());
    }
  return out;
}
bool sharesElement(const MatchVars& bound, const std::vector<PlicoLVar>& matchers,
                   const std::vector<PlicoLVar>& binders);
}  // namespace pattern_detail

// An embedded rule: no match variable outside the premises, and no premise binder that is
// already bound or matched in the premises. Repeated binders are allowed here.
template <class Facts>
bool validMSR(const MatchVars& bound, const std::tuple<Facts, Facts, Facts>& rule) {
  auto [bp, mp] = pattern_detail::freesOfFacts(std::get<0>(rule));
  auto acts = pattern_detail::freesOfFacts(std::get<1>(rule));
  if (!acts.second.empty()) return false;
  auto concs = pattern_detail::freesOfFacts(std::get<2>(rule));
  if (!concs.second.empty()) return false;
  return !pattern_detail::sharesElement(bound, mp, bp);
}

}  // namespace diduro
