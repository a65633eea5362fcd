// The variants of each protocol rule computed while the theory is still open: a rule without any
// variant, and hand-written variants that the computed ones do not confirm.
#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "Diduro/Tools/RuleVariants.hpp"

namespace diduro::wf {

namespace wf_variants {

utils::Doc prettyVariant(const ProtoRuleAC& r) {
  return prettyNamedRule<ProtoRuleACInfo>(
      kwModulo("rule", "AC"), [](const ProtoRuleACInfo& i) { return prettyProtoRuleACInfo(i); }, r);
}

// Shares one layout between the hand-written and the recomputed lists, so that a reader can
// compare the two by eye.
utils::Doc numberedVariants(const std::vector<ProtoRuleAC>& rs) {
  std::vector<utils::Doc> ds;
  ds.reserve(rs.size());
  for (const auto& r : rs) ds.push_back(prettyVariant(r));
  return utils::nest(2, utils::numbered_(ds));
}

}  // namespace wf_variants

// The comparison runs one way: each given variant must match some recomputed one, while a
// recomputed variant missing from `given` raises nothing. With `given` empty, only the no-variants
// warning can arise.
WfErrorReport checkRuleVariants(const term::MaudeHandle& h,
                                const std::vector<term::LNMacro>& macros, const std::string& header,
                                const ProtoRuleE& rule, const std::vector<ProtoRuleAC>& given) {
  using namespace wf_variants;
  // Maude's failures are not caught: a failing Maude must never read as a rule without variants.
  std::vector<ProtoRuleAC> recomputed;
  // Macros are expanded before the variants are computed, yet the closed rule is built with the
  // unexpanded `rule`. Without a result the list stays empty, which fails any given variant and
  // also triggers the second warning.
  if (auto ac = variantsProtoRule(h, applyMacroInRule(macros, rule)))
    for (const auto& c : unfoldRuleVariants(ClosedProtoRule{rule, *ac}))
      recomputed.push_back(c._cprRuleAC);

  WfErrorReport out;
  bool confirmed = true;
  for (const auto& g : given) {
    bool found = false;
    // Position does not matter, and two given variants may match the same recomputed one.
    for (const auto& r : recomputed)
      if (equalUpToAddedActions(g, r)) {
        found = true;
        break;
      }
    // One miss settles the result, since the message prints both lists whole and does not single
    // out the variant that failed.
    if (!found) {
      confirmed = false;
      break;
    }
  }
  if (!confirmed) {
    utils::Doc msg = utils::aboveNoOverlap(utils::text(header), numberedVariants(given));
    msg = utils::aboveNoOverlap(msg, emptyLine());
    msg = utils::aboveNoOverlap(msg, utils::text("Recomputed variants: "));
    const utils::Doc again = numberedVariants(recomputed);
    // An empty list adds no trailing blank line, so the message then ends at its "Recomputed
    // variants: " label.
    if (!again.isEmpty())
      msg = utils::aboveNoOverlap(utils::aboveNoOverlap(msg, emptyLine()), again);
    out.push_back({topicVariants(), msg});
  }
  // Independent of the mismatch above: with one given variant and none recomputed, the report
  // holds two warnings, the mismatch first.
  if (recomputed.empty()) {
    const utils::Doc name =
        utils::hcat({utils::text("Rule "), prettyRuleName(rule), utils::text(" has no variants.")});
    const utils::Doc why = utils::beside(
        utils::text(
            "Most likely, this means that the rule's use of fresh variables is contradictory. "),
        utils::text(
            "For exaple, a rule with the premises In(~x) and Fr(~x) has no variants because ~x "
            "cannot be sent before it is generated."));
    out.push_back(
        {topicNoVariants(), utils::aboveNoOverlap(utils::aboveNoOverlap(name, emptyLine()), why)});
  }
  return out;
}

}  // namespace diduro::wf
