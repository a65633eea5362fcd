// The proof-script text of nodes, edges, ordering atoms and goals. Proofs name the goal they solve
// by this text and the proof-script reader parses it back, so every character, blank and
// subscript here is part of the theory file format.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/System/Constraints.hpp"
#include "Diduro/Constraint/System/GuardedPretty.hpp"
#include "Diduro/Model/AtomText.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Text/Pretty.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// The node variable's text.
utils::Doc prettyNodeText(const NodeId& v);
// "(i, 3)": the node text, a comma, one blank, the index in decimal.
utils::Doc prettyNodeRef(const NodeId& v, std::int64_t index);
// "▶" followed by the index in subscript digits: "▶₁₂". Plain text, not an operator.
std::string premiseMarker(std::int64_t index);

template <class C>
utils::Doc prettyNodeConc(const NodeRef<C>& c) {
  return prettyNodeRef(c.first, nodeIndexValue(c.second));
}
template <class P>
utils::Doc prettyNodePrem(const NodeRef<P>& p) {
  return prettyNodeRef(p.first, nodeIndexValue(p.second));
}

// "(i, 0) >--> (j, 1)".
template <class C, class P>
utils::Doc prettyEdge(const EdgeOf<C, P>& e) {
  return utils::besideSp(prettyNodeConc(e.eSrc),
                         utils::besideSp(utils::operator_(">-->"), prettyNodePrem(e.eTgt)));
}

// "i: " and the rule instance's document, printed by the rule model's `prettyRuleACInst`.
template <class RuleInst>
utils::Doc prettyNode(const std::pair<NodeId, RuleInst>& n) {
  return utils::besideSp(utils::beside(prettyNodeText(n.first), utils::colon()),
                         prettyRuleACInst(n.second));
}

// "i < j: induced by fresh value".
utils::Doc prettyLess(const LessAtom& a);

// The goal forms that do not depend on the index types.
utils::Doc prettyActionGoal(const ActionG& g);
utils::Doc prettyPremiseGoal(const NodeId& node, std::int64_t index, const LNFact& fact);
utils::Doc prettySplitGoal(const SplitG& g);
utils::Doc prettyDisjGoal(const DisjG& g);
utils::Doc prettySubtermGoal(const SubtermG& g);

template <class C, class P>
utils::Doc prettyGoal(const GoalOf<C, P>& g) {
  switch (g.index()) {
    case 0: return prettyActionGoal(std::get<0>(g));
    case 1: {
      const auto& c = std::get<1>(g);
      return utils::besideSp(prettyNodeConc(c.conc),
                             utils::besideSp(utils::operator_("~~>"), prettyNodePrem(c.prem)));
    }
    case 2: {
      const auto& p = std::get<2>(g);
      return prettyPremiseGoal(p.prem.first, nodeIndexValue(p.prem.second), p.fact);
    }
    case 3: return prettySplitGoal(std::get<3>(g));
    case 4: return prettyDisjGoal(std::get<4>(g));
    default: return prettySubtermGoal(std::get<5>(g));
  }
}

}  // namespace diduro
