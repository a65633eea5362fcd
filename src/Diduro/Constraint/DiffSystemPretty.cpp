/*
 * Renders the state of a diff proof as labelled text sections. The mirror section is the costly
 * one: it searches for mirror graphs only after the open goals pass the simplicity test defined
 * here and the independence test. That simplicity test is also exported, and it compares a
 * protocol rule's left and right originals through the diff proof context.
 */
#include "Diduro/Constraint/DiffSystemPretty.hpp"

#include <string>
#include <variant>
#include <vector>

#include "Diduro/Constraint/Independence.hpp"
#include "Diduro/Constraint/Mirror.hpp"
#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "utils/Show.hpp"

namespace diduro {

namespace {

// An action goal must be a trivial KU fact. A premise goal must be a trivial fact of either an
// intruder instance or a protocol instance whose original rule is the same on both sides. Every
// other kind of goal is refused.
bool simpleGoal(const DiffProofContext& ctx, const System& s, const Goal& g) {
  if (const auto* a = std::get_if<ActionG>(&g))
    return tagKind(a->action.factTag) == TagKind::KU && isTrivialFact(a->action).has_value();
  if (const auto* p = std::get_if<PremiseG>(&g)) {
    if (!isTrivialFact(p->fact)) return false;
    const RuleACInst& r = nodeRule(p->prem.first, s);
    // Intruder instances must leave here, because getOriginalRule below expects a protocol rule.
    if (r._rInfo.index() == 1) return true;
    return getOriginalRule(ctx, Side::LHS, r._rInfo) == getOriginalRule(ctx, Side::RHS, r._rInfo);
  }
  return false;
}

// Not `section`, the name of SystemPretty.cpp's helper: in a unity batch both files' helpers meet,
// and that file's calls with a string literal then chose this overload.
utils::Doc diffSection(const char* label, const utils::Doc& body) {
  return utils::fsep({utils::beside(utils::keyword_(label), utils::colon()), utils::nest(2, body)});
}

utils::Doc mirrorSection(const DiffProofContext& ctx, const DiffSystem& ds) {
  const utils::Doc none = utils::text("none");
  if (!ds._dsSide || !ds._dsSystem) return none;
  const System& s = *ds._dsSystem;
  // Without nodes, or with open goals that are not simple or not independent, the section says
  // "none" and getMirrorDG is not called.
  if (s._sNodes.empty() || !allOpenGoalsAreSimpleFacts(ctx, s) ||
      !allOpenFactGoalsAreIndependent(s))
    return none;
  std::vector<utils::Doc> ms;
  for (const System& m : getMirrorDG(ctx, *ds._dsSide, s)) ms.push_back(prettySystem(m));
  return utils::vsep(ms);
}

}  // namespace

// Solved goals pass unexamined, and a system without goals gives true. After the first failure the
// loop runs on, but simpleGoal is no longer called.
bool allOpenGoalsAreSimpleFacts(const DiffProofContext& ctx, const System& s) {
  bool ok = true;
  for (const auto& [g, st] : s._sGoals) ok = ok && (st._gsSolved || simpleGoal(ctx, s, g));
  return ok;
}

// An absent optional field prints "none", whereas an empty rule set keeps its label over an empty
// list.
utils::Doc prettyNonGraphSystemDiff(const DiffProofContext& ctx, const DiffSystem& ds) {
  const utils::Doc none = utils::text("none");
  std::vector<utils::Doc> protocol, constr, destr;
  for (const auto& r : *ds._dsProtoRules) protocol.push_back(prettyProtoRuleE(r));
  for (const auto& r : *ds._dsConstrRules) constr.push_back(prettyRuleAC(r));
  for (const auto& r : *ds._dsDestrRules) destr.push_back(prettyRuleAC(r));
  return utils::vsep({
      diffSection("proof type",
                  ds._dsProofType ? utils::text(utils::show(*ds._dsProofType)) : none),
      diffSection("current rule", ds._dsCurrentRule ? utils::text(*ds._dsCurrentRule) : none),
      diffSection("system", ds._dsSystem ? prettyNonGraphSystem(*ds._dsSystem) : none),
      diffSection("mirror system", mirrorSection(ctx, ds)),
      diffSection("protocol rules", utils::vsep(protocol)),
      diffSection("construction rules", utils::vsep(constr)),
      diffSection("destruction rules", utils::vsep(destr)),
  });
}

}  // namespace diduro
