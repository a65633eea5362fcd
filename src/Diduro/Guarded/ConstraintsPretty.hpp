// The proof-script text of nodes, edges, ordering atoms and goals. Proofs name the goal they solve
// by this text and the proof-script reader parses it back, so every character, blank and
// subscript here is part of the theory file format.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Guarded/Constraints.hpp"
#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Model/AtomText.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// The node variable's text.
utils::Doc prettyNodeText(const NodeId& v);
// "(i, 3)": the node text, a comma, one blank, the index in decimal.
utils::Doc prettyNodeConc(const NodeConc& c);
utils::Doc prettyNodePrem(const NodePrem& p);
// "▶" followed by the index in subscript digits: "▶₁₂". Plain text, not an operator.
std::string premiseMarker(std::int64_t index);

// "(i, 0) >--> (j, 1)".
utils::Doc prettyEdge(const Edge& e);
// "i: " and the rule instance's document; later lines of the instance stay beside the colon.
utils::Doc prettyNode(const std::pair<NodeId, RuleACInst>& n);
// "i < j: induced by fresh value".
utils::Doc prettyLess(const LessAtom& a);
// "F(x) @ i", "(i, 0) ~~> (j, 1)", "F(x) ▶₀ i", "splitEqs(3)", "Disj (⊥)", "(a)  ∥ (b)",
// "x ⊏ h(x)".
utils::Doc prettyGoal(const Goal& g);

}  // namespace diduro
