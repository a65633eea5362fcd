// Process printing with the rule printer of embedded rules.
#include "Diduro/Rule/PlicoPrint.hpp"

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Rule/RuleText.hpp"

namespace diduro {

namespace {
// Converts the facts of an embedded rule term by term to pattern facts and lays them out with the
// generic rule printer. rulePrinter does this for one rule and renders the result to a string. The
// three entry points pass it as a callback to the process printers, which keeps the layout of a
// process separate from the syntax of its rules.
Fact<PatternTerm> patternFact(const MatchVars& m, const PlicoFact& f) {
  return mapFactTerms([&](const PlicoTerm& t) { return unextractMatchingVariables(m, t); }, f);
}
std::vector<Fact<PatternTerm>> patternFacts(const MatchVars& m, const std::vector<PlicoFact>& fs) {
  std::vector<Fact<PatternTerm>> out;
  out.reserve(fs.size());
  for (const auto& f : fs) out.push_back(patternFact(m, f));
  return out;
}
}  // namespace

std::string rulePrinter(const std::vector<PlicoFact>& prems, const std::vector<PlicoFact>& acts,
                        const std::vector<PlicoFact>& concs,
                        const std::vector<PlicoFormula>& restrictions, const MatchVars& match) {
  std::vector<SyntacticLNFormula> rs;
  rs.reserve(restrictions.size());
  for (const auto& r : restrictions) rs.push_back(toLFormula(r));
  // Only the premises are converted with the real match set. Actions and conclusions get an empty
  // one, so a variable that is matched in a premise appears there without the mark.
  const utils::Doc body = prettyRuleRestrGenT<Fact<PatternTerm>, SyntacticLNFormula>(
      [](const Fact<PatternTerm>& f) { return prettyFact(prettyPlicoTerm<PatternPlicoLVar>, f); },
      [](const SyntacticLNFormula& f) { return prettySyntacticLNFormula(f); },
      patternFacts(match, prems), patternFacts({}, acts), patternFacts({}, concs), rs);
  return utils::render(body);
}

utils::Doc prettyPlico(const PlainProcess& p) {
  return prettyPlico_(rulePrinter, p);
}
std::string prettyPlicoTopLevel(const PlainProcess& p) {
  return prettyPlicoTopLevel_(rulePrinter, p);
}
std::string prettyPlicoAction(const PlainAction& a) {
  return prettyPlicoAction_(rulePrinter, a);
}

}  // namespace diduro
