/*
 * Replaces the rules of a closed theory by the ones partial evaluation computes for them. Both
 * entry points take the same path: collect the distinct written rules from the closed theory,
 * evaluate them with the Maude handle of its signature, open the theory, splice the report and the
 * refined rules into its item list, and close the result under the same signature. The trace and
 * the diff version share the helpers for collecting, reporting and splicing; the diff version runs
 * evaluation and report once per side and joins both in one text item.
 */
#include "Diduro/Driver/ApplyPartialEvaluation.hpp"

#include <set>
#include <utility>
#include <variant>

#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Model/FactText.hpp"
#include "utils/Doc.hpp"

namespace diduro {

namespace apply_partial_evaluation_cpp {

inline constexpr char kReportHeader[] = "text";

// The rules as written, without repetitions and ascending: the variants of one rule count once.
template <class Rules>
std::vector<ProtoRuleE> inputRules(const Rules& closed) {
  // Closed rules are compared by `_cprRuleE` alone, so three closed rules of which two share it
  // give 2 entries. The size of this result is what the report calls the original number of rules.
  std::set<ProtoRuleE> rules;
  for (const ClosedProtoRule& r : closed) rules.insert(r._cprRuleE);
  return {rules.begin(), rules.end()};
}

// `which` is glued to the next word and so brings its own trailing space: with 3 facts, "left "
// gives "3 left facts:" and "" gives "3 facts:".
utils::Doc reportDoc(const AbstractState& state, std::size_t refined, std::size_t input,
                     const std::string& which) {
  std::vector<utils::Doc> facts;
  for (const LNFact& f : state) facts.push_back(prettyLNFact(f));
  utils::Doc out = utils::text(" the abstract state after partial evaluation contains " +
                               std::to_string(state.size()) + " " + which + "facts:");
  // An empty state gets no numbered list, just the heading with 0 and the blank line after it.
  if (!facts.empty())
    out =
        utils::aboveNoOverlap(utils::aboveNoOverlap(out, utils::text("")), utils::numbered_(facts));
  out = utils::aboveNoOverlap(out, utils::text(""));
  return utils::aboveNoOverlap(
      out,
      utils::text("This abstract state results in " + std::to_string(refined) + " " + which +
                  "refined multiset rewriting rules.\nNote that the original number of multiset "
                  "rewriting rules was " +
                  std::to_string(input) + ".\n\n"));
}

// The items before the first one `isRule` holds for, then `inserted`, then the other items that
// are no rule items; nothing changes without a rule item.
template <class Item, class IsRule>
std::vector<Item> replaceRules(const std::vector<Item>& items, std::vector<Item> inserted,
                               IsRule isRule) {
  // With items A, R1, B, R2, where the R are rules, and T, S to insert, the result is A, T, S, B.
  std::vector<Item> out;
  bool seen = false;
  for (const Item& item : items) {
    if (!isRule(item)) {
      out.push_back(item);
    } else if (!seen) {
      // The loop below moves the elements out of `inserted`, so it must run for one rule item at
      // most; a second run would push moved-from values.
      seen = true;
      for (Item& i : inserted) out.push_back(std::move(i));
    }
  }
  return out;
}

}  // namespace apply_partial_evaluation_cpp

std::string partialEvaluationReport(const AbstractState& state, std::size_t refined,
                                    std::size_t input, const std::string& which) {
  return utils::render(apply_partial_evaluation_cpp::reportDoc(state, refined, input, which));
}

ClosedDiduro applyPartialEvaluation(EvaluationStyle style, bool autoSources,
                                    const ClosedDiduro& thy, std::size_t maxSteps) {
  using namespace apply_partial_evaluation_cpp;
  const std::vector<ProtoRuleE> input = inputRules(diduroRules(thy));
  PartialEvaluationResult r =
      partialEvaluation(style, input, thy._thySignature._sigMaudeInfo, maxSteps);
  OpenDiduro open = openDiduro(thy);
  using Item = OpenDiduro::Item;
  std::vector<Item> inserted{TextItem{
      {kReportHeader, partialEvaluationReport(r.state, r.rules.size(), input.size(), "")}}};
  // The report item is already in the list, which puts it in front of the rules. The empty second
  // part means that the rule carries no hand-given variants.
  for (ProtoRuleE& rule : r.rules)
    inserted.push_back(RuleItem<OpenProtoRule>{OpenProtoRule{std::move(rule), {}}});
  open._thyItems = replaceRules(open._thyItems, std::move(inserted), [](const Item& item) {
    return std::holds_alternative<RuleItem<OpenProtoRule>>(item);
  });
  return closeDiduroWithMaude(thy._thySignature, open, autoSources, true);
}

ClosedDiffDiduro applyPartialEvaluationDiff(EvaluationStyle style, bool autoSources,
                                            const ClosedDiffDiduro& thy, std::size_t maxSteps) {
  using namespace apply_partial_evaluation_cpp;
  const term::MaudeHandle& h = thy._diffThySignature._sigMaudeInfo;
  const std::vector<ProtoRuleE> leftInput = inputRules(diffDiduroSideRules(Side::LHS, thy));
  const std::vector<ProtoRuleE> rightInput = inputRules(diffDiduroSideRules(Side::RHS, thy));
  // Each side is evaluated on its own rules and gets the full `maxSteps`; steps spent on the left
  // do not shorten the right.
  PartialEvaluationResult left = partialEvaluation(style, leftInput, h, maxSteps);
  PartialEvaluationResult right = partialEvaluation(style, rightInput, h, maxSteps);
  const std::string report = utils::render(utils::aboveNoOverlap(
      utils::aboveNoOverlap(reportDoc(left.state, left.rules.size(), leftInput.size(), "left "),
                            utils::text("")),
      reportDoc(right.state, right.rules.size(), rightInput.size(), "right ")));
  OpenDiffDiduro open = openDiffDiduro(thy);
  using Item = OpenDiffDiduro::Item;
  std::vector<Item> inserted{DiffTextItem{{kReportHeader, report}}};
  // The pairs hold pointers because the elements of a braced list are const: pairs holding the
  // results themselves would be copies whose rules could not be moved out.
  for (auto [side, result] : {std::pair<Side, PartialEvaluationResult*>{Side::LHS, &left},
                              std::pair<Side, PartialEvaluationResult*>{Side::RHS, &right}})
    for (ProtoRuleE& rule : result->rules)
      inserted.push_back(EitherRuleItem<OpenProtoRule>{{side, OpenProtoRule{std::move(rule), {}}}});
  open._diffThyItems = replaceRules(open._diffThyItems, std::move(inserted), [](const Item& item) {
    return std::holds_alternative<EitherRuleItem<OpenProtoRule>>(item);
  });
  return closeDiffDiduroWithMaude(thy._diffThySignature, open, autoSources);
}

}  // namespace diduro
