// What the wellformedness checks share: the topics, the pieces their messages are made of, the
// fact signature, the walks over rule values and formulas, and every check with the inputs its
// driver prepares. The checks of diff theories build on the same pieces.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Model/Fact.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Doc.hpp"

namespace diduro::wf {

// ---- Topics -----------------------------------------------------------------------------------
// Each built once; titles and hints are kept letter for letter, stray blanks included, because
// users and golden files read them.

const std::string& topicNatSorts();
const std::string& topicUnboundVariables();
const std::string& topicFreshPublicConstants();
const std::string& topicFreshFactArguments();
const std::string& topicVariableClashes();
const std::string& topicVariants();
const std::string& topicNoVariants();
const std::string& topicLhsOnlyFacts();
const std::string& topicUnmatchablePremises();
const std::string& topicReservedNames();
const std::string& topicSpecialFacts();
const std::string& topicMultiplicationRestriction();
const std::string& topicPublicConstantCapitalization();
const std::string& topicQuantifierSorts();
const std::string& topicFormulaTerms();
// With the leading blank: the topic of trace theories.
const std::string& topicFormulaGuardedness();
// Without it: the topic of diff theories.
const std::string& topicFormulaGuardednessDiff();
const std::string& topicLemmaAnnotations();
const std::string& topicSubtermConvergence();
const std::string& topicLemmaActions();
const std::string& topicRestrictionActions();
const std::string& topicFactMultiplicity();
const std::string& topicFactArity();
const std::string& topicFactCapitalization();
const std::string& topicLemmaArguments();
// Diff theories only; the spelling "Inexistant" and the short restriction title are theirs.
const std::string& topicLemmaActionsDiff();
const std::string& topicRestrictionActionsDiff();
const std::string& topicFactUsage();
const std::string& topicReservedPrefixes();
const std::string& topicLeftRule();
const std::string& topicRightRule();
// The topic of the message-derivation report.
const std::string& topicMessageDerivation();

// ---- Message pieces ---------------------------------------------------------------------------

utils::Doc prettyWfTerm(const term::LNTerm& t);
utils::Doc prettyWfVar(const term::LVar& v);
utils::Doc prettyWfFact(const LNFact& f);
// "rule (modulo E) name[attributes]:" with the body below, nothing after it.
utils::Doc prettyWfRule(const ProtoRuleE& r);
// An empty text line: unlike the empty document it takes a line of its own.
utils::Doc emptyLine();
// The documents, empty ones dropped, one empty line between neighbours.
utils::Doc blankLineJoin(const std::vector<utils::Doc>& ds);
// `fsep` of the documents with a comma after every one but the last.
utils::Doc commaFill(const std::vector<utils::Doc>& ds);

// Every character mapped by the simple Unicode lower-case mapping.
std::string lowerText(std::string_view s);
// The tag's name, lower-cased: "fr", "out", "in", ... for the built-in tags.
std::string lowerFactTagName(const FactTag& g);
// The text as a quoted string literal: '"' and '\' escaped, as in debug texts.
std::string quoted(std::string_view s);
// The name of a rule in its case-name form.
std::string wfRuleName(const ProtoRuleE& r);

// The triple by which the checks tell facts apart: tag, arity and multiplicity, ordered in this
// order (the tag structurally, Persistent before Linear).
struct FactSignature {
  FactTag tag;
  std::int64_t arity;
  Multiplicity multiplicity;
  friend bool operator==(const FactSignature&, const FactSignature&) = default;
  friend std::strong_ordering operator<=>(const FactSignature&, const FactSignature&) = default;
};
FactSignature factSignature(const LNFact& f);
FactSignature factSignature(const Fact<term::BLTerm>& f);
// "(ProtoFact Linear \"A\" 2,2,Linear)".
std::string showFactSignature(const FactSignature& s);

// ---- Walks ------------------------------------------------------------------------------------

// Every name inside the rule value, fields in declaration order and depth first: the info (its
// process attribute with the annotations of every node, then the embedded restrictions), the
// premises, the conclusions, the actions and the new-variable terms.
std::vector<term::Name> ruleNames(const ProtoRuleE& r);

// The variables of the facts' terms, facts and terms in order, depth first, repeats kept.
std::vector<term::LVar> factVariables(const std::vector<LNFact>& fs);

// The terms of every atom of the guarded formula, its bound indices opened to the variables of
// their binders (an index without binder stays bound); guard atoms are not walked.
std::vector<term::BLTerm> openedAtomTerms(const LNGuarded& g);
// Bound index i becomes the message variable "boundVar" with index i.
term::LNTerm replaceBoundVars(const term::BLTerm& t);

// Every subformula, pre-order and the left operand first (the order in which the formula is
// read), on an explicit stack: formulas of any depth.
template <class F, class Visit>
void walkFormula(const F& f, Visit&& visit) {
  std::vector<const F*> work{&f};
  while (!work.empty()) {
    const F* g = work.back();
    work.pop_back();
    visit(*g);
    if (const auto* n = g->ifNot()) {
      work.push_back(&n->operand);
    } else if (const auto* c = g->ifConn()) {
      work.push_back(&c->right);
      work.push_back(&c->left);
    } else if (const auto* q = g->ifQua()) {
      work.push_back(&q->body);
    }
  }
}

// ---- What the drivers compute once ------------------------------------------------------------

using Items = std::vector<DiduroItem<OpenProtoRule, ProofSkeleton, TranslationElement>>;

struct FactEntry {
  utils::Doc doc;
  FactSignature signature;
};
struct FactOccurrence {
  std::string origin;
  std::vector<FactEntry> facts;
};
using FactOccurrences = std::vector<FactOccurrence>;

FactOccurrences factOccurrences(const std::vector<IntrRuleAC>& intruderRules, const Items& items,
                                const std::vector<ProtoRuleE>& expandedRules);
std::set<FactSignature> knownActions(const Items& items,
                                     const std::vector<ProtoRuleE>& expandedRules);

struct FlatOccurrence {
  std::string origin;
  FactEntry fact;
};
std::vector<FlatOccurrence> flattenOccurrences(const FactOccurrences& occs);
std::vector<std::vector<FlatOccurrence>> factGroups(const FactOccurrences& occs);

// The terms the natural-number sort check looks at: a rule's fact terms, and the atom terms of a
// formula in guarded form (bound variables as message variables "boundVar"); a formula outside the
// guarded fragment adds none.
void appendRuleTerms(std::vector<term::LNTerm>& out, const ProtoRuleE& r);
void appendFormulaTerms(std::vector<term::LNTerm>& out, const LNFormula& f);
std::vector<term::LNTerm> natCheckTerms(const Items& items,
                                        const std::vector<ProtoRuleE>& expandedRules);

// ---- The checks -------------------------------------------------------------------------------

// Rule facts.
WfErrorReport checkReservedFactsInRules(const std::vector<ProtoRuleE>& rules);
WfErrorReport checkSpecialFacts(const std::vector<ProtoRuleE>& rules);

// Rule terms.
WfErrorReport checkPublicConstantCapitalization(const std::vector<ProtoRuleE>& rules);
WfErrorReport checkNatSorts(const std::vector<term::LNTerm>& terms);

// Rule variables.
WfErrorReport checkLhsOnlyFacts(const std::vector<ProtoRuleE>& rules);
// Premises that some rule produces, but whose arguments no conclusion of that fact can take (a
// fresh variable where every conclusion holds a public one, two distinct constants, different
// constructors): the rule can never fire. Terms under symbols with equations count as matching.
WfErrorReport checkUnmatchablePremises(const term::FunSig& irreducible,
                                       const std::vector<ProtoRuleE>& rules);
// The rules of those premises, by their names in the checks' messages.
std::set<std::string> rulesThatCanNeverFire(const term::FunSig& irreducible,
                                            const std::vector<ProtoRuleE>& rules);
WfErrorReport checkFreshPublicConstants(const std::vector<ProtoRuleE>& rules);
WfErrorReport checkUnboundVariables(const std::string& header, const ProtoRuleEInfo& info,
                                    const std::vector<LNFact>& prems,
                                    const std::vector<LNFact>& concs,
                                    const std::vector<LNFact>& acts);
WfErrorReport checkFreshFactArguments(const std::vector<ProtoRuleE>& rules);
WfErrorReport checkVariableClashes(const std::string& header, const ProtoRuleE& r);

// Rule variants: at most one "Variants" warning, then at most one "Rule has no variants".
WfErrorReport checkRuleVariants(const term::MaudeHandle& h,
                                const std::vector<term::LNMacro>& macros, const std::string& header,
                                const ProtoRuleE& rule, const std::vector<ProtoRuleAC>& given);

// Multiplication restriction.
ProtoRuleE replaceReducibleLhsTerms(const term::FunSig& irreducible, const ProtoRuleE& r);
WfErrorReport checkMultiplicationRestriction(const term::FunSig& irreducible,
                                             const std::vector<ProtoRuleE>& rules);

// Fact usage, over the families of `factGroups`.
WfErrorReport checkFactCapitalization(const std::vector<std::vector<FlatOccurrence>>& groups);
WfErrorReport checkFactArity(const std::vector<std::vector<FlatOccurrence>>& groups);
WfErrorReport checkFactMultiplicity(const std::vector<std::vector<FlatOccurrence>>& groups);

// Formulas: quantifier sorts, the form of atom terms and guardedness, in this order.
WfErrorReport checkFormula(const std::string& header, const term::MaudeSig& sig, const LNFormula& f,
                           const std::string& guardednessTopic);

// Lemmas and restrictions.
WfErrorReport checkReservedFactNames(const FactOccurrences& occs);
WfErrorReport checkLemmaActions(const Items& items, const std::set<FactSignature>& known);
WfErrorReport checkRestrictionActions(const Items& items, const std::set<FactSignature>& known);
WfErrorReport checkLemmaAnnotations(const Items& items);
WfErrorReport checkSubtermConvergence(const SignaturePure& sig);

// ---- Diff theories ----------------------------------------------------------------------------

using DiffItems = std::vector<OpenDiffDiduro::Item>;
using SideLemma = std::pair<Side, ProtoLemma<LNFormula, ProofSkeleton>>;

// The lists the diff checks share, computed once from the item list.
struct DiffInputs {
  std::vector<term::LNMacro> macros;
  // The rule of every diff rule item with the macros applied; the stored projections apart.
  std::vector<ProtoRuleE> diffRules;
  // The diff rules (as written) that store their left and right projections.
  std::vector<DiffProtoRule> withProjections;
  std::vector<SideLemma> sideLemmas;
  std::vector<std::pair<Side, Restriction>> sideRestrictions;
  // The entries of the diff rules first (one per rule of `diffRules`), then side rules, their
  // variants and side lemmas; no intruder rules, diff lemmas, side restrictions or projections.
  FactOccurrences occurrences;
};
DiffInputs diffInputs(const DiffItems& items);
std::vector<term::LNTerm> natCheckTermsDiff(const DiffItems& items,
                                            const std::vector<ProtoRuleE>& diffRules);

// Stored projections against the projections of their (expanded) diff rule; the left one wins.
WfErrorReport checkDiffRuleProjections(const std::vector<term::LNMacro>& macros,
                                       const std::vector<DiffProtoRule>& withProjections);
// The manual variants of each stored projection, left then right.
WfErrorReport checkProjectionVariants(const term::MaudeHandle& h,
                                      const std::vector<term::LNMacro>& macros,
                                      const std::vector<DiffProtoRule>& withProjections);
// The item of a protocol fact whose name starts, in any case, with "DiffIntr" or "DiffProto".
std::optional<utils::Doc> hasReservedPrefix(const utils::Doc& fact, const FactSignature& s);
WfErrorReport checkReservedPrefixes(const FactOccurrences& ruleEntries);

// Every action some rule of either side can have once closing labelled the rules.
std::set<FactSignature> diffKnownActions(const DiffInputs& in, const DiffItems& items,
                                         const std::vector<IntrRuleAC>& cacheLeft,
                                         const std::vector<IntrRuleAC>& cacheRight,
                                         const std::vector<IntrRuleAC>& diffCacheLeft,
                                         const std::vector<IntrRuleAC>& diffCacheRight);
WfErrorReport checkDiffLemmaActions(const std::set<FactSignature>& known,
                                    const std::vector<SideLemma>& lemmas);
WfErrorReport checkDiffRestrictionActions(const std::set<FactSignature>& known,
                                          const std::vector<std::pair<Side, Restriction>>& rs);
// The formula checks of every side lemma, then of every side restriction.
WfErrorReport checkDiffFormulas(const term::MaudeSig& sig, const DiffInputs& in);
WfErrorReport checkDiffLemmaAnnotations(const std::vector<SideLemma>& lemmas);
// One warning per family of like-named facts used with two or more signatures.
WfErrorReport checkDiffFactUsage(const FactOccurrences& occs);

}  // namespace diduro::wf
