// The concrete syntax of rules: bodies with embedded restrictions, attribute lists, variant blocks
// and loop-breaker comments, position texts, and the named-rule printers of every rule kind.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "Diduro/Plico/Process.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "utils/Doc.hpp"

namespace diduro {

using FactDoc = std::function<utils::Doc(const LNFact&)>;
using FormulaDoc = std::function<utils::Doc(const SyntacticLNFormula&)>;

// Premises in brackets, the arrow ("-->", or "--[" actions and "_restrict(" formula ")" entries
// "]->"), conclusions in brackets: on one line when it fits, else one per line, the fact lists
// indented by one column. Generic in the facts and formulas, so that rules embedded in processes
// share the layout.
template <class Fct, class Fml, class PF, class PR>
utils::Doc prettyRuleRestrGenT(PF&& fact, PR&& formula, const std::vector<Fct>& prems,
                               const std::vector<Fct>& acts, const std::vector<Fct>& concs,
                               const std::vector<Fml>& restrictions) {
  auto list = [&](const std::vector<Fct>& fs) {
    std::vector<utils::Doc> ds;
    ds.reserve(fs.size());
    for (const auto& f : fs) ds.push_back(fact(f));
    return utils::fsep({utils::operator_("["), utils::fsep(utils::punctuate(utils::comma(), ds)),
                        utils::operator_("]")});
  };
  utils::Doc arrow;
  if (acts.empty() && restrictions.empty()) {
    arrow = utils::operator_("-->");
  } else {
    std::vector<utils::Doc> ds;
    for (const auto& a : acts) ds.push_back(fact(a));
    for (const auto& r : restrictions)
      ds.push_back(utils::beside(utils::beside(utils::operator_("_restrict("), formula(r)),
                                 utils::operator_(")")));
    arrow = utils::fsep({utils::operator_("--["), utils::fsep(utils::punctuate(utils::comma(), ds)),
                         utils::operator_("]->")});
  }
  return utils::sep({utils::nest(1, list(prems)), arrow, utils::nest(1, list(concs))});
}

utils::Doc prettyRuleRestrGen(const FactDoc& fact, const FormulaDoc& formula,
                              const std::vector<LNFact>& prems, const std::vector<LNFact>& acts,
                              const std::vector<LNFact>& concs,
                              const std::vector<SyntacticLNFormula>& restrictions);
utils::Doc prettyRuleRestr(const std::vector<LNFact>& prems, const std::vector<LNFact>& acts,
                           const std::vector<LNFact>& concs,
                           const std::vector<SyntacticLNFormula>& restrictions);
utils::Doc prettyRule(const std::vector<LNFact>& prems, const std::vector<LNFact>& acts,
                      const std::vector<LNFact>& concs);

// The attributes that are set, in field order, separated by commas; empty for none.
utils::Doc prettyRuleAttribute(const RuleAttributes& a);

// "// loop breaker: [3]", "// loop breakers: [0,2]", or nothing.
utils::Doc prettyLoopBreakers(const ProtoRuleACInfo& i);
utils::Doc prettyInstLoopBreakers(const ProtoRuleACInstInfo& i);
utils::Doc prettyProtoRuleACInstInfo(const ProtoRuleACInstInfo& i);
// The variants (left out when they are the one empty substitution) above the loop breakers.
utils::Doc prettyProtoRuleACInfo(const ProtoRuleACInfo& i);

// "a_b_p1_p2_..._": every position text ends with "_".
std::string printPosition(
    const std::tuple<std::int64_t, std::int64_t, std::vector<std::int64_t>>& p);
template <class Tuple>
std::string printFactPosition(const Tuple& t) {
  return std::to_string(std::get<0>(t));
}

// The text of a rule embedded in a process, as the "process=" attribute shows it: types of
// variables in restrictions dropped, match variables not marked.
std::string attributeRulePrinter(const std::vector<PFact<PlicoLVar>>& prems,
                                 const std::vector<PFact<PlicoLVar>>& acts,
                                 const std::vector<PFact<PlicoLVar>>& concs,
                                 const std::vector<PFormula<PlicoLVar>>& restrictions,
                                 const std::set<PlicoLVar>& match);

// ---- Named rules ---------------------------------------------------------------------------

// The restrictions a rule carries in its info: those written in a rule as read, none otherwise.
inline const std::vector<SyntacticLNFormula>& infoRestrictions(const ProtoRuleEInfo& i) {
  return i._preRestriction;
}
template <class I>
const std::vector<SyntacticLNFormula>& infoRestrictions(const I&) {
  static const std::vector<SyntacticLNFormula> none;
  return none;
}

// How many of the rule's last actions the reader generated from the restrictions written inside it
// (the k-th named "Restr_" + rule name + "_" + k): they print as those restrictions, since reading
// the printed rule generates them again.
inline std::size_t generatedRestrictionActions(const ProtoRuleEInfo& i,
                                               const std::vector<LNFact>& acts) {
  const std::size_t n = i._preRestriction.size();
  const auto* stand = std::get_if<StandRule>(&i._preName);
  if (n == 0 || !stand || acts.size() < n) return 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto* p = std::get_if<ProtoFact>(&acts[acts.size() - n + k].factTag);
    if (!p || p->multiplicity != Linear ||
        p->name != "Restr_" + stand->name + "_" + std::to_string(k + 1))
      return 0;
  }
  return n;
}
template <class I>
std::size_t generatedRestrictionActions(const I&, const std::vector<LNFact>&) {
  return 0;
}

// header name[attributes]:
//   body
//   info lines
// The rule's own diff label is not printed; its embedded restrictions are, so that a printed
// theory reads back with them.
template <class I>
utils::Doc prettyNamedRule(const utils::Doc& header,
                           const std::function<utils::Doc(const I&)>& info, const Rule<I>& r) {
  const RuleAttributes attrs = ruleAttributes(r);
  utils::Doc attrDoc;
  if (!(attrs == memptyAttributes()))
    attrDoc = utils::hcat({utils::text("["), prettyRuleAttribute(attrs), utils::text("]")});
  const utils::Doc line = utils::besideSp(
      header, utils::beside(prettyRuleName(r), utils::beside(attrDoc, utils::text(":"))));
  const std::string label = "Diff" + getRuleNameDiff(r);
  std::vector<LNFact> acts;
  const std::size_t generated = generatedRestrictionActions(r._rInfo, r._rActs);
  for (const auto& a : std::span(r._rActs).first(r._rActs.size() - generated)) {
    const auto* p = std::get_if<ProtoFact>(&a.factTag);
    if (p && p->multiplicity == Linear && p->name == label && p->arity == 0 && a.factTerms.empty())
      continue;
    acts.push_back(a);
  }
  const utils::Doc body = prettyRuleRestr(r._rPrems, acts, r._rConcs, infoRestrictions(r._rInfo));
  return utils::aboveNoOverlap(utils::aboveNoOverlap(line, utils::nest(2, body)),
                               utils::nest(2, info(r._rInfo)));
}

utils::Doc prettyProtoRuleE(const ProtoRuleE& r);
utils::Doc prettyProtoRuleACasE(const ProtoRuleAC& r);
utils::Doc prettyIntrRuleAC(const IntrRuleAC& r);
utils::Doc prettyRuleACInst(const RuleACInst& r);
utils::Doc prettyRuleAC(const RuleAC& r);
utils::Doc prettyProtoRuleAC(const ProtoRuleAC& r);
// The rules one below the other, an empty line between each two.
utils::Doc prettyIntruderVariants(const std::vector<IntrRuleAC>& rs);

}  // namespace diduro
