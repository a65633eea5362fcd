// The automatic sources lemma. When the raw sources of a closed theory still hold partial
// deconstructions (open chain goals), proofs can loop on them. For every such chain this finds
// where protocol rules receive the chain's message (inside a protected subterm of a received
// term, or through a protocol fact whose premise goal is open) and which rules may have produced
// it; the receiving and producing rules get automatically named actions, and one sources lemma
// says, for every receipt, that the received subterm was known to the adversary earlier or that
// a producing rule ran earlier.
//
// The actions and the lemma are printed into saved theories and the lemma refines the sources of
// every later proof: names, action order and the lemma's binders are a persisted format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Model/Fact.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Theory/DiduroItem.hpp"
#include "Diduro/Theory/RuleItem.hpp"
#include "Diduro/Theory/TranslationElement.hpp"
#include "term/LTerm.hpp"
#include "term/Position.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace diduro {

// ---- inputs of partial deconstructions -------------------------------------------------------

// A place in a rule's premises: the premise, the term within the fact (from 0), the position in
// that term.
using InputPosition = std::tuple<PremIdx, std::int64_t, term::Position>;
// An input an earlier chain produced: the receiving rule's name and the place.
using HandledInput = std::pair<RuleName, InputPosition>;

// A protected subterm a rule sends (in an Out conclusion or a protocol fact), and a non-Out
// conclusion of a rule; each with the rule that produces it.
using OutputSubterm = std::pair<ClosedProtoRule, term::LNTerm>;
using OutputFact = std::pair<ClosedProtoRule, LNFact>;

// The received subterm x inside m, the deepest protected subterm of the received term around x.
struct TermInput {
  term::LNTerm m;
  term::LNTerm x;
  std::vector<OutputSubterm> outputs;
  friend bool operator==(const TermInput&, const TermInput&) = default;
};
// A protocol fact received through an open premise goal.
struct FactInput {
  LNFact fact;
  std::vector<OutputFact> outputs;
  friend bool operator==(const FactInput&, const FactInput&) = default;
};
struct PartialInput {
  ClosedProtoRule rule;
  std::variant<TermInput, FactInput> input;
  InputPosition position;
  friend bool operator==(const PartialInput&, const PartialInput&) = default;
};

// Rule order, conclusion order, term order, then the protected subterms of each term in the
// term library's order. An Out conclusion with other than one term sends nothing here (the
// wellformedness checks only warn about it).
std::vector<OutputSubterm> outputSubterms(const std::vector<ClosedProtoRule>& rules);
// Every conclusion that is no Out fact, rule order, conclusion order.
std::vector<OutputFact> outputFacts(const std::vector<ClosedProtoRule>& rules);

// The inputs of one open chain of `sys`, each with the outputs of other rules that unify with it
// (through the handle). Premises that do not fit (an In fact with other than one term among
// them) are skipped; a chain start without a rule instance or whose conclusion has no terms is a
// broken invariant (FatalError).
std::vector<PartialInput> partialInputs(const term::MaudeHandle& h,
                                        const std::vector<ClosedProtoRule>& rules,
                                        const std::vector<OutputSubterm>& outSubterms,
                                        const std::vector<OutputFact>& outFacts,
                                        const std::vector<HandledInput>& handled, const System& sys,
                                        const std::pair<NodeConc, NodePrem>& chain);

// ---- actions and conjuncts -------------------------------------------------------------------

// "AUTO_IN_TERM_" i "_" j "_" p1 "_" ... "_" "_" rule, and the like; the output actions carry the
// receiving rule's name.
std::string autoInTermName(const InputPosition& p, const std::string& receiver);
std::string autoOutTermName(const InputPosition& p, const std::string& receiver);
std::string autoInFactName(const InputPosition& p, const std::string& receiver);
std::string autoOutFactName(const InputPosition& p, const std::string& receiver);

// The linear protocol fact of that name over the terms, no annotations.
LNFact autoActionFact(const std::string& name, std::vector<term::LNTerm> terms);

// The conjunct of one input: term input
//   All x m #i. AUTO_IN_TERM(m, x) @ #i ==> (Ex #j. KU(x) @ #j & #j < #i)
//                                          | (Ex #j. AUTO_OUT_TERM(m) @ #j & #j < #i)
// (the second disjunct only with outputs); fact input
//   All m1 .. mn #i. AUTO_IN_FACT(m1, .., mn) @ #i
//                      ==> Ex #j. AUTO_OUT_FACT(m1, .., mk) @ #j & #j < #i
// (false without outputs; k the arity of the first output's fact).
LNFormula partialInputConjunct(const PartialInput& in);

// ---- the lemma -------------------------------------------------------------------------------

using ClosedItem = DiduroItem<ClosedProtoRule, IncrementalProof, TranslationElement>;
using ClosedDiffItem =
    DiffDiduroItem<DiffProtoRule, ClosedProtoRule, IncrementalDiffProof, IncrementalProof>;

// Annotates the rules for every open chain of the cache's raw sources and appends the sources
// lemma of that name (formula true when there is no chain), unless a lemma of that name is among
// the items already: then only the actions are added.
std::vector<ClosedItem> addAutoSourcesLemma(const term::MaudeHandle& h, const std::string& name,
                                            const ClosedRuleCache& cache,
                                            std::vector<ClosedItem> items);

// The diff-level items first, then the left side's items, then the right side's; a side whose
// refined sources still hold partial deconstructions is annotated and gets the lemma named
// `name` + "_LHS" / "_RHS".
std::vector<ClosedDiffItem> addAutoSourcesLemmaDiff(const term::MaudeHandle& h,
                                                    const std::string& name,
                                                    const ClosedRuleCache& left,
                                                    const ClosedRuleCache& right,
                                                    const std::vector<ClosedDiffItem>& items);

// A trace item as an item of that side (a lemma gets the side's attribute in front unless it
// has it already); nothing for predicates and front-end elements.
std::optional<ClosedDiffItem> toSide(Side s, const ClosedItem& item);
// The rule, lemma or restriction of that side as a trace item; nothing for anything else.
std::optional<ClosedItem> itemOfSide(Side s, const ClosedDiffItem& item);

}  // namespace diduro
