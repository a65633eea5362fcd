/*
 * Supplies the default open theories and the helpers that label, project, check and merge rules,
 * mostly for theories with a left and a right side. Rules are taken by value or const reference
 * and results are returned, so no caller's object changes.
 */
#include "Diduro/Theory/OpenDiduro.hpp"

#include <set>

namespace diduro {

// The initialisers are positional and must follow the field order of the struct; `diff` affects
// only the signature.
OpenDiduro defaultOpenDiduro(bool diff) {
  return OpenDiduro{"default", "default",       {},   {}, emptySignaturePure(diff), {},
                    {},        defaultOption(), false};
}

OpenDiffDiduro defaultOpenDiffDiduro(bool diff) {
  return OpenDiffDiduro{"default", "default", {}, {}, emptySignaturePure(diff), {},
                        {},        {},        {}, {}, defaultOption(),          false};
}

OpenProtoRule addProtoRuleLabel(OpenProtoRule r) {
  // Built once from the main rule, before that rule is moved from, and then shared by every
  // variant.
  const std::string label = "DiffProto" + getRuleName(r._oprRuleE);
  r._oprRuleE = addDiffLabel(std::move(r._oprRuleE), label);
  for (auto& v : r._oprRuleAC) v = addDiffLabel(std::move(v), label);
  return r;
}

// An explicit pair takes precedence; otherwise the side is projected from the combined rule and
// has no variants.
OpenProtoRule getLeftProtoRule(const DiffProtoRule& r) {
  if (r._dprLeftRight) return r._dprLeftRight->first;
  return OpenProtoRule{getLeftRule(r._dprRule), {}};
}

OpenProtoRule getRightProtoRule(const DiffProtoRule& r) {
  if (r._dprLeftRight) return r._dprLeftRight->second;
  return OpenProtoRule{getRightRule(r._dprRule), {}};
}

bool meetsNamingCondition(const OpenProtoRule& r) {
  std::set<RuleName> names{ruleName(r._oprRuleE)};
  for (const auto& v : r._oprRuleAC) names.insert(ruleName(v));
  // Holds when the rule and its variants all have different names: two variants need three names
  // in the set. Without variants it is true.
  return names.size() == r._oprRuleAC.size() + 1;
}

bool diffRuleProjectionsFit(const DiffProtoRule& r) {
  if (!r._dprLeftRight) return true;
  const auto& [left, right] = *r._dprLeftRight;
  if (!meetsNamingCondition(left) || !meetsNamingCondition(right)) return false;
  const ProtoRuleName& name = r._dprRule._rInfo._preName;
  return name == left._oprRuleE._rInfo._preName &&
         left._oprRuleE._rInfo._preName == right._oprRuleE._rInfo._preName;
}

// Keeps first occurrences in order, also dropping repeats within `old`: 1,2,1 and 2,3 give 1,2,3.
std::vector<IntrRuleAC> addIntrRulesNoDuplicates(const std::vector<IntrRuleAC>& old,
                                                 const std::vector<IntrRuleAC>& rules) {
  std::vector<IntrRuleAC> out;
  out.reserve(old.size() + rules.size());
  std::set<IntrRuleAC> seen;
  for (const auto* list : {&old, &rules})
    for (const auto& r : *list)
      if (seen.insert(r).second) out.push_back(r);
  return out;
}

// Appends a linear fact without terms as the last action; a second call would append another.
IntrRuleAC addIntrRuleLabels_addRuleLabel(IntrRuleAC r) {
  const std::string name = "DiffIntr" + getRuleName(r);
  r._rActs.push_back(LNFact{ProtoFact{Linear, name, 0}, {}, {}});
  return r;
}

// Resets what Sorry and Contradictory carry to defaults, so methods differing only there become
// the same.
ProofMethod normalizeProofMethod(const ProofMethod& m) {
  if (std::holds_alternative<Sorry>(m)) return Sorry{};
  if (const auto* f = std::get_if<Finished>(&m))
    if (std::holds_alternative<Contradictory>(f->result)) return Finished{Contradictory{}};
  return m;
}

}  // namespace diduro
