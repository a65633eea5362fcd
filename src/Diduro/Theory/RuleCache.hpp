// Closing a theory's rules: the protocol rules as written become the rules the solver works with
// (one per hand-given variant, or one carrying the variants Maude computes), the intruder's
// destruction rules get their application counts and variants, and the rule cache that every
// proof of the theory shares is built. And the way back, when a closed theory is opened again.
//
// Everything is a pure function of its arguments; the only effect is the Maude process behind the
// handle, which serialises its own queries, so these run from parallel closings without a lock.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Model/Fact.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Solver/Sources/Sources.hpp"
#include "Diduro/Theory/RuleItem.hpp"
#include "Diduro/Tools/MonotonicBehaviour.hpp"
#include "term/Macro.hpp"
#include "term/maude/MaudeHandle.hpp"

namespace diduro {

// ---- the rule cache ------------------------------------------------------------------------

// The cache of a theory. Every field is computed when first read and at most once: the
// classified rules close the intruder rules (Maude), the injective facts analyse the protocol
// rules, and only the two source fields start the costly source precomputation. The raw sources
// assume the restrictions that are closed safety formulas; the refined ones also the sources
// lemmas. The context the sources are precomputed in has no lemma and no trace quantifier:
// reading either there is a FatalError.
ClosedRuleCache closeRuleCache(
    const IntegerParameters& parameters, const std::vector<LNGuarded>& restrictions,
    const std::vector<LNGuarded>& sourcesLemmas, const std::set<FactTag>& forcedInjectiveFacts,
    const SignatureWithMaude& sig, const std::vector<ClosedProtoRule>& protoRules,
    const std::vector<IntrRuleAC>& intrRules, bool verbose, bool diffContext, bool isPlico);

// The pieces of `closeRuleCache`, each usable alone.
namespace rule_cache_detail {

// Intruder receive and send rules first, then the protocol rules in order; the destruction
// (`DestrRule`, `IEqualityRule`) and construction classes in the order of the closed intruder
// rules.
ClassifiedRules classifyRules(const term::MaudeHandle& h,
                              const std::vector<ClosedProtoRule>& protoRules,
                              const std::vector<IntrRuleAC>& intrRules);

// The computed injective facts united with one pair per forced tag: as many lists holding
// `Unspecified` alone as the tag has terms (a protocol tag's arity, 1 for the builtin tags).
InjectiveFactInstances injectiveFactInsts(const term::MaudeHandle& h,
                                          const std::vector<ClosedProtoRule>& protoRules,
                                          const std::set<FactTag>& forcedInjectiveFacts);

// The context in which sources are precomputed: raw sources, no sources yet, no induction, no
// heuristic, tactic, lemma name or trace quantifier.
ProofContext precomputationContext(const SignatureWithMaude& sig, ClassifiedRules rules,
                                   InjectiveFactInstances injective, bool verbose, bool diffContext,
                                   bool isPlico);

}  // namespace rule_cache_detail

// The intruder rules of the classes: those of the protocol class (receive, send), then of the
// construction class, then of the destruction class; protocol rules left out. A re-opened theory
// gets its intruder rules in this order.
std::vector<IntrRuleAC> intruderRules(const ClassifiedRules& rules);
std::vector<IntrRuleAC> openRuleCache(const ClosedRuleCache& cache);

// Whether the refined sources (the given sources) still hold an unsolved chain goal in some case:
// a partial deconstruction, on which proofs may loop.
bool containsPartialDeconstructions(const ClosedRuleCache& cache);
bool containsPartialDeconstructions(const std::vector<Source>& sources);

// ---- single rules --------------------------------------------------------------------------

// One closed rule per hand-given variant (no macros applied, no Maude asked); else the rule's
// variants through Maude, computed on the rule with the macros expanded, while the stored E-rule
// stays the rule as written. A rule without variants is left out and its warning line written on
// standard error: a rule lost silently would make every verdict about another protocol.
std::vector<ClosedProtoRule> closeProtoRule(const term::MaudeHandle& h,
                                            const std::vector<term::LNMacro>& macros,
                                            const OpenProtoRule& r);

// A destruction rule with the count -1 and the shape KD(t), ... --> KD(u) gets its count: 0 when
// u and t do not unify, else the number of positions of t less 1 (a private free symbol on top
// of t) or less 2. Then its variants, unless it is a subterm rule. Every other rule comes back
// unchanged, alone.
std::vector<IntrRuleAC> closeIntrRule(const term::MaudeHandle& h, const IntrRuleAC& r);

// The E-rule with the AC rule as its one hand-given variant, or with none when the AC rule was
// computed (same name and fact tags as the E-rule): closing computes it again.
OpenProtoRule openProtoRule(const ClosedProtoRule& r);

// One closed rule per variant, named R___VARIANT_i from 1 (the fresh rule keeps its name), each
// variant's fresh variables made free apart from every variable of the AC rule and applied; the
// E-rule stays. A rule whose only variant is trivial comes back alone, unchanged.
std::vector<ClosedProtoRule> unfoldRuleVariants(const ClosedProtoRule& r);

// Equal E-rules and pairwise equal variants, each pair up to a diff label in either direction.
bool equalOpenRuleUpToDiffAnnotation(const OpenProtoRule& a, const OpenProtoRule& b);
// The fact put in front of the AC rule's actions unless already among them.
ClosedProtoRule addActionClosedProtoRule(ClosedProtoRule r, const LNFact& f);
// The diff label as last action of the E-rule and of every hand-given variant.
OpenProtoRule addProtoDiffLabel(OpenProtoRule r, const std::string& label);
std::string getOpenProtoRuleName(const OpenProtoRule& r);

}  // namespace diduro
