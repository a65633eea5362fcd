// Facts a protocol rule must not hold: the intruder's knowledge facts and the "K" log anywhere,
// and the built-in facts on the wrong side.
#include "Diduro/Checks/Wellformedness/Checks.hpp"

namespace diduro::wf {

namespace wf_rule_facts {

bool isReservedFact(const LNFact& f) {
  return isKUFact(f) || isKDFact(f) || isKLogFact(f);
}

// Returns the printed form of the facts that `keep` accepts, in their order in the rule. An empty
// result tells the caller that there is nothing to report.
template <class Keep>
std::vector<utils::Doc> factsWhere(const std::vector<LNFact>& fs, Keep keep) {
  std::vector<utils::Doc> out;
  for (const auto& f : fs)
    if (keep(f)) out.push_back(prettyWfFact(f));
  return out;
}

utils::Doc placeMessage(const utils::Doc& header, const std::vector<utils::Doc>& facts) {
  return utils::aboveNoOverlap(header, utils::nest(2, commaFill(facts)));
}

}  // namespace wf_rule_facts

WfErrorReport checkReservedFactsInRules(const std::vector<ProtoRuleE>& rules) {
  using namespace wf_rule_facts;
  WfErrorReport out;
  for (const auto& r : rules) {
    const utils::Doc rule = utils::text("Rule `" + wfRuleName(r) + "'");
    // The array ties each list to its wording, and its order fixes the order of the warnings for a
    // rule: premises, actions, conclusions. It holds pointers, so no facts are copied.
    const std::pair<const std::vector<LNFact>*, const char*> places[] = {
        {&r._rPrems, " on left-hand-side:"},
        {&r._rActs, " on the middle:"},
        {&r._rConcs, " on the right-hand-side:"}};
    for (const auto& [facts, label] : places) {
      auto found = factsWhere(*facts, isReservedFact);
      // Each place with a hit gives one warning that lists all its reserved facts, so a rule can
      // yield up to three.
      if (found.empty()) continue;
      const utils::Doc header = utils::besideSp(
          rule, utils::text(std::string("contains facts with reserved names") + label));
      out.push_back({topicReservedNames(), placeMessage(header, found)});
    }
  }
  return out;
}

WfErrorReport checkSpecialFacts(const std::vector<ProtoRuleE>& rules) {
  using namespace wf_rule_facts;
  WfErrorReport out;
  for (const auto& r : rules) {
    const utils::Doc rule = utils::text("rule `" + wfRuleName(r) + "'");
    // Rules produce Out facts, while In and Fr facts are there for rules to consume, so the two
    // sides are tested for different tags. A rule that breaks both gets two warnings, left side
    // first.
    auto lhs =
        factsWhere(r._rPrems, [](const LNFact& f) { return tagKind(f.factTag) == TagKind::Out; });
    if (!lhs.empty())
      out.push_back(
          {topicSpecialFacts(),
           placeMessage(
               utils::besideSp(rule, utils::text("uses disallowed facts on left-hand-side:")),
               lhs)});
    auto rhs = factsWhere(r._rConcs, [](const LNFact& f) {
      // Matching goes by the kind of the tag, so the arguments of the fact do not matter.
      return tagKind(f.factTag) == TagKind::Fresh || tagKind(f.factTag) == TagKind::In;
    });
    if (!rhs.empty())
      out.push_back(
          {topicSpecialFacts(),
           placeMessage(
               utils::besideSp(rule, utils::text("uses disallowed facts on right-hand-side:")),
               rhs)});
  }
  return out;
}

}  // namespace diduro::wf
