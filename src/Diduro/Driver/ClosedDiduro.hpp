// What a front end reads of a closed theory: the proof context of each lemma, the rules, sources
// and injective facts closing computed, and the printed forms (the whole theory with its proofs,
// one result line per lemma, the precomputation report).
//
// Everything here is a selection from values closing computed once; nothing talks to Maude except
// through the handle a context shares with its theory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "Diduro/Theory/LemmaItem.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "Diduro/Theory/RuleItem.hpp"
#include "term/Macro.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// Why a lemma's search ended without a verdict of its own, by lemma name, as the front end that
// stopped it tells: at the memory limit, by a stop signal, or not started after one.
enum class SearchStop : std::uint8_t { MemoryLimit, Interrupted, NotStarted };
using SearchStops = std::map<std::string, SearchStop>;

// ---- proof contexts ---------------------------------------------------------------------------

// The pieces of a lemma's context that trace and diff lemmas share; each reads only what it names.
namespace closed_detail {

// The first "heuristic=" list of the attributes, also an empty one; else the theory's list when
// it is not empty; else none.
std::optional<Heuristic> heuristicChoice(const std::vector<LemmaAttribute>& attributes,
                                         const std::vector<GoalRanking>& theoryHeuristic);
// The theory's tactics when there are any; a lemma's "tactic" attribute plays no part.
std::optional<std::vector<Tactic>> tacticChoice(const std::vector<Tactic>& theoryTactics);
// The "hide_lemma=" names in attribute order, repetitions kept.
std::vector<std::string> hiddenLemmaNames(const std::vector<LemmaAttribute>& attributes);
// `RawSource` for a "sources" lemma, else `RefinedSource`.
SourceKind attributeSourceKind(const std::vector<LemmaAttribute>& attributes);
// `UseInduction` for a "sources" or "use_induction" lemma.
InductionHint attributeInduction(const std::vector<LemmaAttribute>& attributes);
// The raw or the refined sources of the cache.
const std::vector<Source>& cacheSources(SourceKind kind, const ClosedRuleCache& cache);
// The same list as a handle that shares it with the cache.
utils::Shared<std::vector<Source>> sharedCacheSources(SourceKind kind,
                                                      const ClosedRuleCache& cache);

// A lemma's context over one cache: rules, injective facts and sources from `cache`, the two
// destruction-rule tests from `intruderCache` (the same cache for trace lemmas; the side's
// plain cache for the contexts of a diff lemma).
struct LemmaContextInput {
  const SignatureWithMaude* signature;
  const ClosedRuleCache* cache;
  const ClosedRuleCache* intruderCache;
  SourceKind sourceKind;
  InductionHint induction;
  std::optional<Heuristic> heuristic;
  std::optional<std::vector<Tactic>> tactic;
  SystemTraceQuantifier quantifier;
  std::string lemmaName;
  std::vector<std::string> hiddenLemmas;
  bool verbose;
  bool diffContext;
  bool isPlico;
};
ProofContext lemmaProofContext(LemmaContextInput in);

// A verdict's count in parentheses ("(trace of 5 steps)", see `verdictCount`), and a lemma's
// summary line "name (all-traces): verified (proof of 9 steps)", with a note after the verdict
// when there is one ("verified, NOTE (proof of 9 steps)"); the diff summary prints the same
// pieces.
utils::Doc verdictCountDoc(const std::string& count);

// The steps from the root of `p` down to its first step that `status` finds a trace at, walking
// the cases in order; 0 when there is none. Iterative: a proof may be deeper than the stack.
template <class Tree, class Status>
std::size_t stepsToTrace(const Tree& p, const Status& status) {
  std::vector<std::pair<const Tree*, std::size_t>> todo{{&p, 1}};
  while (!todo.empty()) {
    const auto [tree, depth] = todo.back();
    todo.pop_back();
    if (status(tree->root()) == TraceFound) return depth;
    const auto& cases = tree->children();
    for (auto it = cases.rbegin(); it != cases.rend(); ++it)
      todo.push_back({&it->second, depth + 1});
  }
  return 0;
}
utils::Doc lemmaSummaryLine(const ProtoLemma<LNFormula, IncrementalProof>& l,
                            const std::string& note = {},
                            std::optional<SearchStop> stop = std::nullopt);

}  // namespace closed_detail

// The solver's configuration for a lemma of the theory (the lemma is not looked up: the caller
// passes one of the theory's lemmas).
ProofContext getProofContextOf(const std::string& name, TraceQuantifier quantifier,
                               const std::vector<LemmaAttribute>& attributes,
                               const ClosedDiduro& thy);
template <class F, class P>
ProofContext getProofContext(const ProtoLemma<F, P>& lemma, const ClosedDiduro& thy) {
  return getProofContextOf(lemma._lName, lemma._lTraceQuantifier, lemma._lAttributes, thy);
}

// ---- queries ----------------------------------------------------------------------------------

std::vector<ProtoLemma<LNFormula, IncrementalProof>> getLemmas(const ClosedDiduro& thy);
// The rules as written, ascending and without repetitions (item order is lost).
std::vector<ProtoRuleE> getProtoRuleEs(const ClosedDiduro& thy);
const std::vector<Source>& getSource(SourceKind kind, const ClosedDiduro& thy);
const ClassifiedRules& getClassifiedRules(const ClosedDiduro& thy);
const InjectiveFactInstances& getInjectiveFactInsts(const ClosedDiduro& thy);
// The intruder rules of the classified rules, in the order `intruderRules` gives them.
std::vector<IntrRuleAC> getIntrVariants(const ClosedDiduro& thy);
// The rule as written with the macros expanded; hand-given variants stay as they are.
OpenProtoRule applyMacroInProtoRule(const std::vector<term::LNMacro>& macros,
                                    const OpenProtoRule& r);

// ---- printing ---------------------------------------------------------------------------------

// A proof's status folded from all its steps, and its number of steps (every node, sorry steps
// included). A proof that a prover left unbounded may be infinite: counting it never ends, which
// is why front ends bound their provers.
ProofStatus incrementalProofStatus(const IncrementalProof& p);
std::size_t proofStepCount(const IncrementalProof& p);

// What a verdict rests on, counted in proof steps, so that the result is told apart from the work
// that found it: "trace of 5 steps" when the proof found a trace (the steps from the root down to
// the first trace in case order: the trace's length, however much else the proof holds), "proof
// of 9 steps" when it is complete (every step), "partial proof of 283 steps" otherwise (every
// step, sorry leaves included).
std::string verdictCount(const IncrementalProof& p);
// "1 step", "12 steps", "1,308 steps".
std::string stepsText(std::size_t n);

// What qualifies a lemma's verdict, by lemma name ("relying on the falsified sources lemma
// `src'"): the printers show it beside the verdict. The checks judge it; the printers only show it.
using VerdictNotes = std::map<std::string, std::string>;

// "name (all-traces): verified (proof of 3 steps)", one line per lemma, in item order; a lemma
// with a note reads "name (all-traces): verified, NOTE (proof of 3 steps)". With `only`, the lemmas
// it keeps. A lemma in `stops` says why in place of its count ("(memory limit)", "(interrupted)"),
// or, not started, in place of its verdict: "name (all-traces): not done (interrupted)".
utils::Doc prettyClosedSummary(
    const ClosedDiduro& thy, const VerdictNotes& notes = {},
    const std::function<bool(const ProtoLemma<LNFormula, IncrementalProof>&)>& only = {},
    const SearchStops& stops = {});
// The text of one sources line: "header k cases, deconstructions complete" or
// "header k cases, n partial deconstructions left".
utils::Doc prettySourcesLine(const std::string& header, const std::vector<Source>& sources);
// The rules line, the raw sources line and the refined sources line.
utils::Doc prettyPrecomputation(const ClosedDiduro& thy);
// The closed rule: by whether its AC rule is trivial, named otherwise, or differs in terms only.
utils::Doc prettyClosedProtoRule(const ClosedProtoRule& r);
// The facts with injective instances in a comment; nothing for none.
utils::Doc ppInjectiveFactInsts(const ClosedRuleCache& cache);
// The whole theory with its proofs; a lemma with a note is followed by a comment
// "/* name: verdict, NOTE */".
utils::Doc prettyClosedDiduro(const ClosedDiduro& thy, const VerdictNotes& notes = {});

}  // namespace diduro
