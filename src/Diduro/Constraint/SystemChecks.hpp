// Judgements over whole constraint systems: whether a system is still initial, whether its
// dependency graph is complete on the premise side, the order of node lists up to new variables,
// and which restrictions can concern a system at all.
#pragma once

#include <compare>
#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace diduro {

// No formula solved yet and `gfalse` not among the formulas.
bool isInitialSystem(const System& s);

// Every premise of every node has exactly one incoming edge, and the conclusion at its source
// carries the premise's fact (tag and terms; annotations do not count). Checked from the greatest
// node down and from the last premise down, stopping at the first failure: an edge from a node
// missing in the node map is `nodeRule`'s fatal error only when the check reaches it.
bool isCorrectDG(const System& s);

// Lexicographic over the entries: node identifiers by the variable order, then rule instances
// with their new variables left out; a proper prefix is smaller.
using NodeEntries = std::vector<std::pair<NodeId, RuleACInst>>;
std::strong_ordering compareListsUpToNewVars(const NodeEntries& a, const NodeEntries& b);

// The restrictions, in input order, one of whose action atoms (anywhere in the formula, guards
// included) unifies modulo the theory with an action of a rule instance of the node map.
// Restrictions without an action atom never pass.
std::vector<LNGuarded> filterRestrictions(const ProofContext& ctx, const System& s,
                                          const std::vector<LNGuarded>& restrictions);
// The same under the Maude of any signature.
std::vector<LNGuarded> filterRestrictions(const term::MaudeHandle& h, const System& s,
                                          const std::vector<LNGuarded>& restrictions);

}  // namespace diduro
