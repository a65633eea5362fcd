// The driver for diff theories: each lemma's proof context (side lemmas over one side's rules,
// diff lemmas over both sides' diff caches), the initial systems, running the caller's provers
// over the selected side and diff lemmas, closing an open diff theory with a running Maude (side
// rules derived from the diff rules, four rule caches, the automatic sources lemma per side, the
// replay of every stored proof) and opening it again, single proof lookups and changes, the
// queries on what closing computed, and the printed forms.
//
// A cache read from the wrong side, or a lemma reused across sides, gives a wrong equivalence
// verdict: every choice of side and cache below is one of the four named ones, never inferred.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/DiffSystem.hpp"
#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Model/Restriction.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Proof/Roveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Theory/DiduroObject.hpp"
#include "Diduro/Theory/LemmaItem.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "term/Macro.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// ---- proof contexts ---------------------------------------------------------------------------

// A side lemma's context: rules, sources and injective facts of that side's plain cache
// (`_diffThyCacheLeft` for LHS, `_diffThyCacheRight` for RHS), never of a diff cache.
ProofContext getProofContextDiffOf(Side side, const std::string& name, TraceQuantifier quantifier,
                                   const std::vector<LemmaAttribute>& attributes,
                                   const ClosedDiffDiduro& thy);
template <class F, class P>
ProofContext getProofContextDiff(Side side, const ProtoLemma<F, P>& lemma,
                                 const ClosedDiffDiduro& thy) {
  return getProofContextDiffOf(side, lemma._lName, lemma._lTraceQuantifier, lemma._lAttributes,
                               thy);
}

// A diff lemma's context: each side's context over that side's diff cache (the two destruction
// rule tests over its plain cache), the diff rules as written, the construction and destruction
// rules of the left diff cache, the restrictions of each side as [(LHS, ..), (RHS, ..)] and the
// all-traces "diff_reuse" side lemmas in item order.
//
// Every field is computed when the context is built: a side restriction or "diff_reuse" lemma
// without guarded form fails here, with the conversion's error, even for a proof that would never
// read it.
DiffProofContext getDiffProofContextOf(const std::string& name,
                                       const std::vector<LemmaAttribute>& attributes,
                                       const ClosedDiffDiduro& thy);
template <class P>
DiffProofContext getDiffProofContext(const DiffLemma<P>& lemma, const ClosedDiffDiduro& thy) {
  return getDiffProofContextOf(lemma._lDiffName, lemma._lDiffAttributes, thy);
}

// ---- lemma systems and proving ----------------------------------------------------------------

namespace driver_diff_detail {
// Whether an earlier side lemma of side `t` goes into the lemma set of a side-`s` system built on
// `kind`: same side, all-traces, "reuse", and "sources" unless the system is on refined sources.
// Hidden names are not consulted on sides.
bool isReusableSideLemma(Side s, SourceKind kind, Side t, TraceQuantifier quantifier,
                         const std::vector<LemmaAttribute>& attributes);
// A leaf without a reason: the lemma was given no proof.
bool hasNoStoredProof(const IncrementalDiffProof& p);
}  // namespace driver_diff_detail

// The initial system of a side lemma of side `side`: its formula (negated when the context
// searches for no trace) under that side's restrictions only, with the earlier lemmas of that side
// it may reuse. Diff lemmas among `earlier` never contribute.
template <class DR, class SR, class DP, class SP>
System mkSystemDiff(Side side, const ProofContext& ctx,
                    const std::vector<std::pair<Side, Restriction>>& restrictions,
                    const std::vector<DiffDiduroItem<DR, SR, DP, SP>>& earlier,
                    const LNFormula& formula) {
  System base = formulaToSystem(driver_detail::guardedRestrictions(filterSide(side, restrictions)),
                                ctx._pcSourceKind, pcTraceQuantifier.get(ctx), false, formula);
  std::vector<LNGuarded> reused;
  for (const auto& item : earlier)
    if (const auto* l = std::get_if<EitherLemmaItem<SP>>(&item))
      if (driver_diff_detail::isReusableSideLemma(side, base._sSourceKind, l->lemma.first,
                                                  l->lemma.second._lTraceQuantifier,
                                                  l->lemma.second._lAttributes))
        reused.push_back(formulaToGuarded_(l->lemma.second._lFormula));
  return insertLemmas(reused, std::move(base));
}

// Every diff prover starts from the empty diff system, whatever it is given.
template <class A, class B, class C>
DiffSystem mkDiffSystem(const A&, const B&, const C&) {
  return emptyDiffSystem();
}

// Sees a lemma only through its name and attributes; the same test for side and diff lemmas.
using DiffLemmaSelector =
    std::function<bool(const std::string& name, const std::vector<LemmaAttribute>& attributes)>;

// Told of a diff lemma that got the proof of an earlier one: its name, the earlier one's, the
// proof.
using DiffProofShared = std::function<void(const std::string& lemma, const std::string& searchedFor,
                                           const IncrementalDiffProof& proof)>;

// Every selected side lemma gets `prover`'s proof and every selected diff lemma `diffProver`'s
// (each keeps its own when its prover gives none); contexts and systems come from the given
// theory, whatever the other lemmas' new proofs. Diff lemmas without a proof of their own and with
// the same attributes are searched once: the later ones get the first one's proof, `diffProver`
// is not called for them, and `shared` (when set) is told.
ClosedDiffDiduro proveDiffDiduro(const DiffLemmaSelector& select, const Roveru& prover,
                                 const DiffRoveru& diffProver, const ClosedDiffDiduro& thy,
                                 const DiffProofShared& shared = {});

// ---- closing and opening ----------------------------------------------------------------------

// Starts Maude at `maudePath` for the theory's signature and closes the theory with it.
ClosedDiffDiduro closeDiffDiduro(const std::string& maudePath, const OpenDiffDiduro& thy,
                                 bool autoSources);
// Closes with the running Maude of `sig` (the theory's own signature is not read): the side rules
// of every diff rule are derived (macros expanded in the diff rule only) and appended, left ones
// before right ones, unless the theory holds that side rule already (as a re-opened closed theory
// does); the four caches; with `autoSources`, the sources lemma on the sides whose sources hold
// partial deconstructions; every stored proof replayed. Saturation steps are shown.
ClosedDiffDiduro closeDiffDiduroWithMaude(const SignatureWithMaude& sig, const OpenDiffDiduro& thy,
                                          bool autoSources);
// Side rules as written (computed variants dropped, neighbours merged), proofs as skeletons, the
// pure signature, each cache's intruder rules.
OpenDiffDiduro openDiffDiduro(const ClosedDiffDiduro& thy);

namespace driver_diff_detail {
// How many rule caches of each kind closing has built in this process (a test seam: the decision
// on the sources lemma must not build the right cache when the left one decides).
std::size_t cacheBuilds(Side side, bool diff);
}  // namespace driver_diff_detail

// ---- single lemmas ----------------------------------------------------------------------------

// The proof of the first side lemma of that side and name.
std::optional<IncrementalProof> lookupLemmaProofDiff(Side side, const std::string& name,
                                                     const ClosedDiffDiduro& thy);
// The proof of the first diff lemma of that name.
std::optional<IncrementalDiffProof> lookupDiffLemmaProof(const std::string& name,
                                                         const ClosedDiffDiduro& thy);
// The first side lemma of that side and name with the prover's proof; nothing when there is none
// or the prover gives nothing.
std::optional<ClosedDiffDiduro> modifyLemmaProofDiff(Side side, const Roveru& prover,
                                                     const std::string& name,
                                                     const ClosedDiffDiduro& thy);
// The first diff lemma of that name with the diff prover's proof, which starts from the empty
// diff system; nothing when there is no such lemma or the prover gives nothing.
std::optional<ClosedDiffDiduro> modifyDiffLemmaProof(const DiffRoveru& prover,
                                                     const std::string& name,
                                                     const ClosedDiffDiduro& thy);

// ---- queries ----------------------------------------------------------------------------------

std::vector<DiffLemma<IncrementalDiffProof>> getDiffLemmas(const ClosedDiffDiduro& thy);
std::vector<std::pair<Side, ClosedLemma>> getEitherLemmas(const ClosedDiffDiduro& thy);
// The side's rules as written, ascending and without repetitions.
std::vector<ProtoRuleE> getProtoRuleEsDiff(Side side, const ClosedDiffDiduro& thy);

// The cache of a side, plain (`diff` false) or for diff proofs (`diff` true).
const ClosedRuleCache& diffCache(Side side, bool diff, const ClosedDiffDiduro& thy);
const std::vector<Source>& getDiffSource(Side side, bool diff, SourceKind kind,
                                         const ClosedDiffDiduro& thy);
const ClassifiedRules& getDiffClassifiedRules(Side side, bool diff, const ClosedDiffDiduro& thy);
const InjectiveFactInstances& getDiffInjectiveFactInsts(Side side, bool diff,
                                                        const ClosedDiffDiduro& thy);
// The intruder rules of the side's plain cache; the diff caches are never read.
std::vector<IntrRuleAC> getIntrVariantsDiff(Side side, const ClosedDiffDiduro& thy);

// The side rule closed without macros (given variants used as they are).
std::pair<Side, std::vector<ClosedProtoRule>> closeEitherProtoRule(
    const term::MaudeHandle& h, const std::pair<Side, OpenProtoRule>& r);
// The diff rule as written with the macros expanded; stored projections stay as they are.
DiffProtoRule applyMacroInDiffProtoRule(const std::vector<term::LNMacro>& macros,
                                        const DiffProtoRule& r);

// ---- printing ---------------------------------------------------------------------------------

ProofStatus incrementalDiffProofStatus(const IncrementalDiffProof& p);
std::size_t diffProofStepCount(const IncrementalDiffProof& p);
// A diff lemma's verdict count, as `verdictCount` has it: "trace of 7 steps" down to the first
// attack, "proof of 36 steps", "partial proof of 12 steps".
std::string diffVerdictCount(const IncrementalDiffProof& p);

// The key of a lemma in the notes and stops of a diff theory: "LHS: name" or "RHS: name" for a
// side lemma (the two sides' lemmas share their names), the name itself for a diff lemma.
std::string diffLemmaKey(Side side, const std::string& name);

// "LHS :  name (all-traces): verified (proof of 3 steps)" for every side lemma, then
// "DiffLemma:  name : verified (proof of 9 steps)" for every diff lemma, each group in item order.
// With `only`, the lemmas whose names it keeps. Notes and stops, by `diffLemmaKey`, show as
// `prettyClosedSummary` shows them: "verified, NOTE (proof of 3 steps)", "analysis incomplete
// (interrupted)", "not done (interrupted)".
utils::Doc prettyClosedDiffSummary(const ClosedDiffDiduro& thy,
                                   const std::function<bool(const std::string&)>& only = {},
                                   const VerdictNotes& notes = {}, const SearchStops& stops = {});
// The rules lines of the four caches, then the eight sources lines.
utils::Doc prettyDiffPrecomputation(const ClosedDiffDiduro& thy);
// The whole diff theory with its proofs; derived side rules print nothing. A lemma with a note (by
// `diffLemmaKey`) is followed by a comment "/* LHS: name: verdict, NOTE */".
utils::Doc prettyClosedDiffDiduro(const ClosedDiffDiduro& thy, const VerdictNotes& notes = {});

}  // namespace diduro
