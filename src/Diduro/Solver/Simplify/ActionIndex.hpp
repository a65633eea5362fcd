// What a theory's rules say about actions, and whether they keep hidden what they receive inside
// exponents. It depends on the rules alone, yet the simplifier asks for the unambiguous
// signatures at every call, solving an action goal asks for the rules that could produce the
// action, and the check of fresh values sent only inside exponents asks at every knowledge goal it
// meets: all are computed once per rules object that the contexts share (every lemma context of a
// theory shares its rules), not once per step.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

struct ActionIndex {
  // `unambiguousActionSignatures` of the rules.
  std::set<ActionSignature> unambiguous;
  // Per signature, the rules with some action of that signature, each list in its order: its
  // `nonSilentRules` are those of the whole rules with such an action, in the same order. A rule
  // without such an action cannot label an action goal of the signature (fact equations need
  // equal tags and arities).
  std::map<ActionSignature, ClassifiedRules> withAction;

  // The rules with an action of the signature; none when no rule has one.
  const ClassifiedRules& rulesWithAction(const ActionSignature& sig) const;

  // Per fact tag, the protocol rules and then the construction rules (each in its order) with a
  // conclusion of that tag: the only ones that can provide a premise of the tag, pointing into
  // the rules the index was built from.
  std::map<FactTag, std::vector<const RuleAC*>> withConclusion;

  // The rules with a conclusion of the tag; none when no rule has one.
  const std::vector<const RuleAC*>& rulesWithConclusion(const FactTag& tag) const;

  // `everyRuleKeepsHidden` of the rules, computed on the first question only: most theories
  // never ask it.
  std::shared_ptr<const utils::Lazy<bool>> keepsHidden;
};

// The index points into the rules, which must outlive it.
ActionIndex buildActionIndex(const ClassifiedRules& rules);

// The index of the context's rules, kept for the last few rules objects asked about; each entry
// holds its rules, so that no other rules object can come to live at that address meanwhile.
// Safe from parallel callers.
std::shared_ptr<const ActionIndex> actionIndex(const ProofContext& pc);

}  // namespace diduro
