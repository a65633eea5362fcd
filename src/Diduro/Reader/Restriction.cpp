// The restriction parsers of trace and diff theories.
#include "Diduro/Reader/Restriction.hpp"

#include <algorithm>

#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "utils/Warn.hpp"

namespace diduro::reader {

namespace restriction_detail {

namespace ps = utils::parsec;
using TraceR = ProtoRestriction<SyntacticLNFormula>;

// Each kind of theory warns once per run.
utils::WarnOnce traceAxiomWarning;
utils::WarnOnce diffAxiomWarning;

// Reads keyword, name, colon and a quoted formula, in that order. The caller picks the formula
// grammar, and a null `warn` means the keyword is accepted silently. The parser keeps the `warn`
// pointer, so the object behind it must outlive the parser; the ones passed here live at namespace
// scope.
Parser<TraceR> traceRestriction(const char* keyword, Parser<SyntacticLNFormula> formula,
                                utils::WarnOnce* warn) {
  return ps::doP<TraceR, ParserState>([kw = symbol_(keyword), name = identifier(), c = colon(),
                                       f = doubleQuoted(std::move(formula)),
                                       warn](ps::Do<ParserState>& d) -> std::optional<TraceR> {
    if (!d.skip(kw)) return {};
    auto n = d(name);
    if (!n) return {};
    if (!d.skip(c)) return {};
    auto phi = d(f);
    if (!phi) return {};
    // Warned only once the closing quote has been read, so an item that fails to parse does not
    // use up the single warning.
    if (warn) warn->warn(kAxiomWarning);
    return TraceR{std::move(*n), std::move(*phi), std::nullopt};
  });
}

Parser<RestrictionAttribute> attribute() {
  static const Parser<RestrictionAttribute> p = ps::choice<RestrictionAttribute, ParserState>(
      {ps::as(LHSRestriction, symbol_("left")), ps::as(RHSRestriction, symbol_("right")),
       ps::as(BothRestriction, symbol_("both"))});
  return p;
}

// Differs from `traceRestriction` in the optional attribute list between name and colon, and in a
// formula grammar that is fixed.
Parser<ParseRestriction> diffRestrictionP(const char* keyword, utils::WarnOnce* warn) {
  return ps::doP<ParseRestriction, ParserState>(
      [kw = symbol_(keyword), name = identifier(),
       attrs = ps::option(std::vector<RestrictionAttribute>{}, list(attribute())), c = colon(),
       f = doubleQuoted(plainFormula()),
       warn](ps::Do<ParserState>& d) -> std::optional<ParseRestriction> {
        if (!d.skip(kw)) return {};
        auto n = d(name);
        if (!n) return {};
        auto as = d(attrs);
        // A missing list gives an empty vector, which passes; this exit is for a list that starts
        // and then fails.
        if (!as) return {};
        if (!d.skip(c)) return {};
        auto phi = d(f);
        if (!phi) return {};
        if (warn) warn->warn(kAxiomWarning);
        return ParseRestriction{std::move(*n), std::move(*as), std::move(*phi), std::nullopt};
      });
}

// An empty list gives false, and a repeated attribute counts as one.
bool hasAttribute(const ParseRestriction& r, RestrictionAttribute a) {
  return std::find(r.pRstrAttributes.begin(), r.pRstrAttributes.end(), a) !=
         r.pRstrAttributes.end();
}

}  // namespace restriction_detail

// The attributes are dropped here, so a caller that needs the side must test the
// `ParseRestriction` itself.
Restriction toRestriction(const ParseRestriction& r) {
  return Restriction{r.pRstrName, r.pRstrFormula, r.pRstrOgFormula};
}
// Looks for the "left" attribute alone: "both" or no attribute gives false, while a list with
// "left" and "right" satisfies this test and `isRightRestriction`.
bool isLeftRestriction(const ParseRestriction& r) {
  return restriction_detail::hasAttribute(r, LHSRestriction);
}
bool isRightRestriction(const ParseRestriction& r) {
  return restriction_detail::hasAttribute(r, RHSRestriction);
}

// Built anew on each call because it depends on the arguments; a static parser would keep the
// first caller's variable parsers.
Parser<ProtoRestriction<SyntacticLNFormula>> restriction(Parser<term::LVar> msgVar,
                                                         Parser<term::LVar> nodeVar) {
  return restriction_detail::traceRestriction(
      "restriction", standardFormula(std::move(msgVar), std::move(nodeVar)), nullptr);
}

Parser<ProtoRestriction<SyntacticLNFormula>> lnRestriction() {
  static const Parser<ProtoRestriction<SyntacticLNFormula>> p =
      restriction_detail::traceRestriction(
          "restriction", standardFormula(msgvar(), nodevar(), msgvarMayStart, lnFormulaReaders()),
          nullptr);
  return p;
}

// Yields the same type as `restriction`, so the old keyword leaves no trace in the result.
Parser<ProtoRestriction<SyntacticLNFormula>> legacyAxiom() {
  static const Parser<ProtoRestriction<SyntacticLNFormula>> p =
      restriction_detail::traceRestriction("axiom", lnFormula(),
                                           &restriction_detail::traceAxiomWarning);
  return p;
}

Parser<ParseRestriction> diffRestriction() {
  static const Parser<ParseRestriction> p =
      restriction_detail::diffRestrictionP("restriction", nullptr);
  return p;
}

// Has its own warning object, so an earlier trace axiom does not silence this one.
Parser<ParseRestriction> legacyDiffAxiom() {
  static const Parser<ParseRestriction> p =
      restriction_detail::diffRestrictionP("axiom", &restriction_detail::diffAxiomWarning);
  return p;
}

ParseResult<ProtoRestriction<SyntacticLNFormula>> parseRestriction(std::string_view text) {
  namespace ps = utils::parsec;
  // Requiring the end of input turns text left after the closing quote into an error; "axiom" is
  // not accepted here.
  static const Parser<ProtoRestriction<SyntacticLNFormula>> p =
      ps::skipAfter(lnRestriction(), ps::eof<ParserState>());
  return parseString({}, "<unknown source>", p, text);
}

}  // namespace diduro::reader
