// Restrictions: named formulas every trace is assumed to satisfy; the side of a two-sided theory a
// declaration applies to; macros applied with the formula as written kept; and the translation of
// a restriction embedded in a rule into a global one plus the action the rule must carry.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Model/FactType.hpp"
#include "Diduro/Model/Formula.hpp"
#include "utils/Accessor.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

template <class F>
struct ProtoRestriction {
  std::string _rstrName;
  F _rstrFormula;
  // The formula before the theory's macros were first applied to it, once they have been.
  std::optional<F> _rstrOriginalFormula;

  friend bool operator==(const ProtoRestriction&, const ProtoRestriction&) = default;
  friend std::strong_ordering operator<=>(const ProtoRestriction&,
                                          const ProtoRestriction&) = default;
  friend void showsPrec(std::string& out, int prec, const ProtoRestriction& r) {
    utils::showRecord(out, prec, "Restriction", utils::field("_rstrName", r._rstrName),
                      utils::field("_rstrFormula", r._rstrFormula),
                      utils::field("_rstrOriginalFormula", r._rstrOriginalFormula));
  }
  ORVEL_RECORD_IN_CLASS(ProtoRestriction, _rstrName, _rstrFormula, _rstrOriginalFormula)
};

using Restriction = ProtoRestriction<LNFormula>;

// Setting the formula leaves the original formula as it is.
inline constexpr auto rstrName = utils::field(&Restriction::_rstrName);
inline constexpr auto rstrFormula = utils::field(&Restriction::_rstrFormula);

enum class RestrictionAttribute : std::uint8_t { LHSRestriction, RHSRestriction, BothRestriction };
using enum RestrictionAttribute;
BOOST_DESCRIBE_ENUM(RestrictionAttribute, LHSRestriction, RHSRestriction, BothRestriction)

// The time point of the rule instance inside a restriction embedded in a rule: #NOW.
const term::LVar& varNow();

Restriction applyMacroInRestriction(const std::vector<term::LNMacro>& macros, const Restriction& r);

// The restriction "Restr_" + name and the action fact of the same name that the rule carries.
// Every rule term the formula mentions (outside quantified variables and NOW) is replaced by a
// fresh message variable; the action carries the replaced terms in the order they were met.
std::pair<Restriction, LNFact> fromRuleRestriction(const std::string& name, const LNFormula& f);

}  // namespace diduro
