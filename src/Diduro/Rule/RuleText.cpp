// Rule bodies, attribute lists, variant blocks, loop-breaker comments and named rules.
#include "Diduro/Rule/RuleText.hpp"

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Plico/ProcessPrint.hpp"
#include "Diduro/Plico/Term.hpp"
#include "term/Pretty.hpp"

namespace diduro {

namespace {

// Prints the premise indices in the order of the vector, neither sorted nor deduplicated. The
// wording depends on the count alone, so the indices 2 and 2 give "loop breakers: [2,2]".
utils::Doc loopBreakers(const std::vector<PremIdx>& lbs) {
  if (lbs.empty()) return {};
  if (lbs.size() == 1)
    return lineComment_("loop breaker: [" + std::to_string(lbs.front().getPremIdx) + "]");
  std::string s = "loop breakers: [";
  for (std::size_t i = 0; i < lbs.size(); ++i) {
    if (i > 0) s += ',';
    s += std::to_string(lbs[i].getPremIdx);
  }
  return lineComment_(s + "]");
}

// Stands in for the info printer of rule kinds that show nothing below the body. Callers name the
// info type, as in noInfo<ProtoRuleEInfo>, because prettyNamedRule takes a std::function and a
// bare template name would not tell which instance is meant.
utils::Doc noInfo(const auto&) {
  return {};
}

}  // namespace

// Fixes the header's template to the LN types with printers wrapped in std::function, so a caller
// can choose how facts and formulas look without instantiating the layout itself.
utils::Doc prettyRuleRestrGen(const FactDoc& fact, const FormulaDoc& formula,
                              const std::vector<LNFact>& prems, const std::vector<LNFact>& acts,
                              const std::vector<LNFact>& concs,
                              const std::vector<SyntacticLNFormula>& restrictions) {
  return prettyRuleRestrGenT<LNFact, SyntacticLNFormula>(fact, formula, prems, acts, concs,
                                                         restrictions);
}

utils::Doc prettyRuleRestr(const std::vector<LNFact>& prems, const std::vector<LNFact>& acts,
                           const std::vector<LNFact>& concs,
                           const std::vector<SyntacticLNFormula>& restrictions) {
  return prettyRuleRestrGen([](const LNFact& f) { return prettyLNFact(f); },
                            [](const SyntacticLNFormula& f) { return prettySyntacticLNFormula(f); },
                            prems, acts, concs, restrictions);
}

// Without restrictions the arrow depends on the actions alone: no actions give "-->", one or more
// give "--[ ... ]->".
utils::Doc prettyRule(const std::vector<LNFact>& prems, const std::vector<LNFact>& acts,
                      const std::vector<LNFact>& concs) {
  return prettyRuleRestr(prems, acts, concs, {});
}

utils::Doc prettyRuleAttribute(const RuleAttributes& a) {
  std::vector<utils::Doc> items;
  if (a.ruleColor)
    items.push_back(
        utils::beside(utils::text("color="), utils::text(utils::rgbToHex(*a.ruleColor))));
  // The process printer calls attributeRulePrinter back for each rule embedded in the process, so
  // such a rule gets the same layout as a top-level one before the whole text is put in double
  // quotes.
  if (a.ruleProcess)
    items.push_back(utils::beside(
        utils::text("process="),
        utils::text("\"" + prettyPlicoTopLevel_(attributeRulePrinter, *a.ruleProcess) + "\"")));
  if (a.ignoreDerivChecks) items.push_back(utils::text("no_derivcheck"));
  if (a.isPLiCoRule) items.push_back(utils::text("isplicorule"));
  if (a.role)
    items.push_back(utils::beside(utils::text("role='"),
                                  utils::beside(utils::text(*a.role), utils::text("'"))));
  return utils::fsep(utils::punctuate(utils::comma(), items));
}

utils::Doc prettyLoopBreakers(const ProtoRuleACInfo& i) {
  return loopBreakers(i._pracLoopBreakers);
}
utils::Doc prettyInstLoopBreakers(const ProtoRuleACInstInfo& i) {
  return loopBreakers(i._praciLoopBreakers);
}
utils::Doc prettyProtoRuleACInstInfo(const ProtoRuleACInstInfo& i) {
  return prettyInstLoopBreakers(i);
}

utils::Doc prettyProtoRuleACInfo(const ProtoRuleACInfo& i) {
  const auto& vs = i._pracVariants.getDisj;
  utils::Doc variants;
  // The size test comes first because front() needs a non-empty vector. A list of no substitutions
  // at all differs from the one empty substitution: size 0 fails the test, so the variants block
  // is still printed.
  if (!(vs.size() == 1 && vs.front().svMap.empty()))
    variants = utils::aboveNoOverlap(kwModulo("variants", "AC"),
                                     term::prettyDisjLNSubstsVFresh(i._pracVariants));
  return utils::aboveNoOverlap(variants, prettyLoopBreakers(i));
}

std::string printPosition(
    const std::tuple<std::int64_t, std::int64_t, std::vector<std::int64_t>>& p) {
  // For (1, 2, {3, 4}) this builds "1_2_" and then appends "3_" and "4_", giving "1_2_3_4_"; an
  // empty list leaves "1_2_".
  std::string s = std::to_string(std::get<0>(p)) + "_" + std::to_string(std::get<1>(p)) + "_";
  for (auto x : std::get<2>(p)) s += std::to_string(x) + "_";
  return s;
}

// Converts the process facts and formulas to their LN forms and reuses prettyRuleRestr. The set of
// match variables is ignored, but the parameter has to stay: prettyRuleAttribute passes this
// function as the rule printer of a process.
std::string attributeRulePrinter(const std::vector<PFact<PlicoLVar>>& prems,
                                 const std::vector<PFact<PlicoLVar>>& acts,
                                 const std::vector<PFact<PlicoLVar>>& concs,
                                 const std::vector<PFormula<PlicoLVar>>& restrictions,
                                 const std::set<PlicoLVar>&) {
  auto facts = [](const std::vector<PFact<PlicoLVar>>& fs) {
    std::vector<LNFact> out;
    out.reserve(fs.size());
    for (const auto& f : fs) out.push_back(toLNFact(f));
    return out;
  };
  std::vector<SyntacticLNFormula> rs;
  rs.reserve(restrictions.size());
  for (const auto& r : restrictions) rs.push_back(toLFormula(r));
  return utils::render(prettyRuleRestr(facts(prems), facts(acts), facts(concs), rs));
}

utils::Doc prettyProtoRuleE(const ProtoRuleE& r) {
  return prettyNamedRule<ProtoRuleEInfo>(kwModulo("rule", "E"), noInfo<ProtoRuleEInfo>, r);
}
// Prints an AC rule under the E header. With noInfo its variants and loop breakers do not appear;
// prettyProtoRuleAC is the printer that shows them.
utils::Doc prettyProtoRuleACasE(const ProtoRuleAC& r) {
  return prettyNamedRule<ProtoRuleACInfo>(kwModulo("rule", "E"), noInfo<ProtoRuleACInfo>, r);
}
utils::Doc prettyIntrRuleAC(const IntrRuleAC& r) {
  return prettyNamedRule<IntrRuleACInfo>(kwModulo("rule", "AC"), noInfo<IntrRuleACInfo>, r);
}
utils::Doc prettyRuleACInst(const RuleACInst& r) {
  return prettyNamedRule<RuleACInstInfo>(kwModulo("instance", "AC"), noInfo<RuleACInstInfo>, r);
}
utils::Doc prettyRuleAC(const RuleAC& r) {
  return prettyNamedRule<RuleACInfo>(
      kwModulo("rule", "AC"),
      [](const RuleACInfo& i) {
        // Alternative 0 holds the protocol rule's info, which has variants and loop breakers to
        // show. Any other alternative gives an empty document, so nothing follows the body.
        if (const auto* p = std::get_if<0>(&i)) return prettyProtoRuleACInfo(p->info);
        return utils::Doc{};
      },
      r);
}
utils::Doc prettyProtoRuleAC(const ProtoRuleAC& r) {
  return prettyNamedRule<ProtoRuleACInfo>(kwModulo("rule", "AC"), prettyProtoRuleACInfo, r);
}

utils::Doc prettyIntruderVariants(const std::vector<IntrRuleAC>& rs) {
  std::vector<utils::Doc> ds;
  for (std::size_t i = 0; i < rs.size(); ++i) {
    // text("") takes up a line of its own, where an empty document would vanish in vcat. Placing
    // it before each rule but the first leaves no blank line at either end.
    if (i > 0) ds.push_back(utils::text(""));
    ds.push_back(prettyIntrRuleAC(rs[i]));
  }
  return utils::vcat(ds);
}

}  // namespace diduro
