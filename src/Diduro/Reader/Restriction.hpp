// Restriction declarations of trace theories ("restriction", and the retired "axiom", with a
// formula that may use predicates) and of diff theories (with an optional list of the sides the
// restriction applies to, over a formula without predicates). These parsers only read: names are
// checked when the reader adds the restriction.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Diduro/Model/Formula.hpp"
#include "Diduro/Model/Restriction.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "utils/Reflect.hpp"

namespace diduro::reader {

// A restriction of a diff theory as read: the side attributes as written (empty when none).
struct ParseRestriction {
  std::string pRstrName;
  std::vector<RestrictionAttribute> pRstrAttributes;
  LNFormula pRstrFormula;
  std::optional<LNFormula> pRstrOgFormula;

  friend bool operator==(const ParseRestriction&, const ParseRestriction&) = default;
  friend std::strong_ordering operator<=>(const ParseRestriction&,
                                          const ParseRestriction&) = default;
};
ORVEL_RECORD(ParseRestriction, pRstrName, pRstrAttributes, pRstrFormula, pRstrOgFormula)

// The attributes dropped.
Restriction toRestriction(const ParseRestriction& r);
bool isLeftRestriction(const ParseRestriction& r);
bool isRightRestriction(const ParseRestriction& r);

// "restriction NAME: \"formula\"" over the given variable parsers.
Parser<ProtoRestriction<SyntacticLNFormula>> restriction(Parser<term::LVar> msgVar,
                                                         Parser<term::LVar> nodeVar);
// `restriction` over `msgvar` and `nodevar`, with the formulas' fast path; built once.
Parser<ProtoRestriction<SyntacticLNFormula>> lnRestriction();
// The same under "axiom"; the first one built in a run warns that the keyword is retired.
Parser<ProtoRestriction<SyntacticLNFormula>> legacyAxiom();
// "restriction NAME [left, right, both]: \"formula\"" in diff theories.
Parser<ParseRestriction> diffRestriction();
Parser<ParseRestriction> legacyDiffAxiom();

// One restriction declaration read from a text named "<unknown source>"; text after it is an
// error.
ParseResult<ProtoRestriction<SyntacticLNFormula>> parseRestriction(std::string_view text);

inline constexpr char kAxiomWarning[] =
    "Deprecation Warning: using 'axiom' is retired notation, replace all uses of 'axiom' by "
    "'restriction'.";

}  // namespace diduro::reader
