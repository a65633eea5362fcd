/*
 * Closes an open theory against a running Maude, runs provers over the lemmas of a closed theory,
 * and opens a closed theory again. Closing treats the items one by one in parallel, joins the
 * results in item order, sets loop breakers and builds the rule cache; when sources stay partial
 * and automatic sources are wanted, it unfolds the rules, adds a sources lemma and rebuilds the
 * cache. Its last step is a proving run with the replaying prover, which needs the finished cache
 * and items because the proof contexts are drawn from them. Proving reads from the given theory
 * and writes new proofs into a copy, so the outcome for one lemma does not feed into the next.
 */
#include "Diduro/Driver/Driver.hpp"

#include <algorithm>
#include <functional>
#include <utility>
#include <variant>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Proof/Replay.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Theory/AutoSources.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "Diduro/Tools/LoopBreakers.hpp"
#include "utils/Fatal.hpp"
#include "utils/Parallel.hpp"

namespace diduro {

// ---- shared pieces ----------------------------------------------------------------------------

namespace driver_detail {

bool isReusableLemma(SourceKind kind, const std::vector<std::string>& hidden,
                     const std::string& name, TraceQuantifier quantifier,
                     const std::vector<LemmaAttribute>& attributes) {
  // A system on raw sources is that of a sources lemma, which may only rest on other sources
  // lemmas: the refined sources are proved from them.
  if (!hasAttribute<SourceLemma>(attributes) && kind != SourceKind::RefinedSource) return false;
  if (!hasAttribute<ReuseLemma>(attributes)) return false;
  if (quantifier != AllTraces) return false;
  // Either entry suffices to hide a lemma: with "ALL" in the list no lemma is reusable, whatever
  // its name.
  return std::ranges::find(hidden, name) == hidden.end() &&
         std::ranges::find(hidden, std::string("ALL")) == hidden.end();
}

std::vector<LNGuarded> guardedRestrictions(const std::vector<Restriction>& restrictions) {
  std::vector<LNGuarded> out;
  out.reserve(restrictions.size());
  for (const Restriction& r : restrictions) out.push_back(formulaToGuarded_(r._rstrFormula));
  return out;
}

std::vector<LNGuarded> guardedRestrictions(const ProofContext& ctx,
                                           const std::vector<Restriction>& restrictions) {
  std::vector<LNGuarded> out;
  out.reserve(restrictions.size());
  for (const Restriction& r : restrictions) out.push_back(guardedFormOf(ctx, r._rstrFormula));
  return out;
}

IntegerParameters closingParameters(const Option& options, bool showSaturation) {
  return IntegerParameters{options._openChainsLimit, options._saturationLimit, showSaturation};
}

Roveru replayRoveru() {
  // This prover gives a proof on every call, so a proving run with it replaces the stored proof of
  // each selected lemma. It takes the proof's shape from the stored steps and the systems from the
  // replay.
  return Roveru{[](const ProofContext& ctx, int depth, const System& s,
                   const IncrementalProof& stored) -> std::optional<IncrementalProof> {
    // Called for a case that the stored proof does not cover. The sorry step keeps the system of
    // that case, so a later prover can go on from there.
    const ReplayExtension missingCase = [](int, const System& z) {
      return sorry(std::optional<std::string>(), StepSystem(z));
    };
    // The check leaves a pair at each step, whose first half may be absent. Keeping the second
    // half, which is present throughout, turns the result back into a plain incremental proof.
    return mapProofInfo(
        [](const std::pair<std::optional<StepSystem>, StepSystem>& a) { return a.second; },
        checkProof(ctx, missingCase, depth, s, stored));
  }};
}

}  // namespace driver_detail

// ---- proving ----------------------------------------------------------------------------------

ClosedDiduro proveDiduro(const LemmaSelector& select, const Roveru& prover,
                         const ClosedDiduro& thy) {
  const std::vector<Restriction> restrictions = diduroRestrictions(thy._thyItems);
  // Converted when the first system is built: a restriction without guarded form fails only when
  // some lemma is selected.
  std::optional<std::vector<LNGuarded>> guarded;
  // The lemmas passed so far, each with its guarded form once some later lemma reuses it. Only
  // their names, quantifiers, formulas and attributes are read, which a new proof does not change.
  struct Earlier {
    // Points into the items of the given theory. It stays valid through the loop because new
    // proofs go into the copy, not into that list.
    const ClosedLemma* lemma;
    std::optional<LNGuarded> guarded;
  };
  std::vector<Earlier> earlier;
  ClosedDiduro out = thy;
  // The copy has the same items at the same positions, so one index serves both for reading the
  // lemma here and for storing its proof below.
  for (std::size_t i = 0; i < thy._thyItems.size(); ++i) {
    const auto* item = std::get_if<LemmaItem<IncrementalProof>>(&thy._thyItems[i]);
    if (!item) continue;
    const ClosedLemma& lemma = item->lemma;
    if (select(lemma)) {
      if (!guarded) guarded = driver_detail::guardedRestrictions(restrictions);
      const ProofContext ctx = getProofContext(lemma, thy);
      System sys = formulaToSystem(*guarded, ctx._pcSourceKind, pcTraceQuantifier.get(ctx), false,
                                   lemma._lFormula);
      std::vector<LNGuarded> reused;
      for (Earlier& e : earlier) {
        const ClosedLemma& l = *e.lemma;
        if (!driver_detail::isReusableLemma(sys._sSourceKind, ctx._pcHiddenLemmas, l._lName,
                                            l._lTraceQuantifier, l._lAttributes))
          continue;
        // Converted at the first reuse and kept, so a lemma reused by five later ones is converted
        // once. A lemma that no selected lemma reuses is not converted at all, and a formula
        // without guarded form then causes no failure.
        if (!e.guarded) e.guarded = formulaToGuarded_(l._lFormula);
        reused.push_back(*e.guarded);
      }
      // The reused lemmas have to be in the system before the prover sees it; otherwise it would
      // search without them.
      sys = insertLemmas(reused, std::move(sys));
      if (std::optional<IncrementalProof> p = prover.runRoveru(ctx, 0, sys, lemma._lProof))
        std::get<LemmaItem<IncrementalProof>>(out._thyItems[i]).lemma._lProof = std::move(*p);
    }
    // Added after the lemma's own turn, so that it cannot be reused in its own proof, and added
    // even if it was not selected. With lemmas A, B and C and only C selected, both A and B are
    // candidates for C.
    earlier.push_back(Earlier{&lemma, std::nullopt});
  }
  return out;
}

// ---- closing ----------------------------------------------------------------------------------

namespace driver_cpp {

using OpenItem = OpenDiduro::Item;

// One open item closed by itself: none, one or several closed items.
std::vector<ClosedItem> closeItem(const term::MaudeHandle& h,
                                  const std::vector<term::LNMacro>& macros, const OpenItem& item) {
  return std::visit(
      [&](const auto& alt) -> std::vector<ClosedItem> {
        using A = std::decay_t<decltype(alt)>;
        // A rule may close into several items, which is why the result is a list; the other kinds
        // of item give exactly one.
        if constexpr (std::is_same_v<A, RuleItem<OpenProtoRule>>) {
          std::vector<ClosedItem> out;
          for (ClosedProtoRule& r : closeProtoRule(h, macros, alt.rule))
            out.push_back(RuleItem<ClosedProtoRule>{std::move(r)});
          return out;
        } else if constexpr (std::is_same_v<A, LemmaItem<ProofSkeleton>>) {
          const ProtoLemma<LNFormula, ProofSkeleton>& l = alt.lemma;
          // The expanded formula goes first and the formula as written goes into the field after
          // it, so the text before macro expansion is not lost. The skeleton becomes an
          // incremental proof here, and its systems follow with the replay at the end of closing.
          return {LemmaItem<IncrementalProof>{
              ClosedLemma{l._lName, l._lPlaintext, l._lModified, l._lTraceQuantifier,
                          applyMacroInFormula(macros, l._lFormula), l._lFormula, l._lAttributes,
                          skeletonToIncrementalProof(l._lProof)}}};
        } else if constexpr (std::is_same_v<A, RestrictionItem>) {
          const Restriction& r = alt.restriction;
          // An original formula that is already recorded wins. Only without one does the formula
          // before expansion take its place, so an earlier original is not overwritten.
          return {RestrictionItem{Restriction{
              r._rstrName, applyMacroInFormula(macros, r._rstrFormula),
              r._rstrOriginalFormula ? r._rstrOriginalFormula : std::optional(r._rstrFormula)}}};
        } else {
          return {ClosedItem(alt)};
        }
      },
      item);
}

// This function and the next three are the view of an item that the loop breaker computation gets.
// Items that are not rules answer with empty lists and come back unchanged, so the whole item list
// can be passed without filtering it first.
std::vector<std::pair<PremIdx, LNFact>> itemPrems(const ClosedItem& item) {
  if (const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item))
    return enumPrems(r->rule._cprRuleAC);
  return {};
}
std::vector<std::pair<ConcIdx, LNFact>> itemConcs(const ClosedItem& item) {
  if (const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item))
    return enumConcs(r->rule._cprRuleAC);
  return {};
}
std::vector<term::LNSubstVFresh> itemVariants(const ClosedItem& item) {
  if (const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item))
    return r->rule._cprRuleAC._rInfo._pracVariants.getDisj;
  return {};
}
ClosedItem setItemLoopBreakers(std::vector<PremIdx> breakers, ClosedItem item) {
  if (auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item))
    r->rule._cprRuleAC._rInfo._pracLoopBreakers = std::move(breakers);
  return item;
}
// Rules by their structural order; every other item after them, all equivalent: they carry no
// premises, so they are no node of the loop graph.
bool itemLess(const ClosedItem& a, const ClosedItem& b) {
  const auto* ra = std::get_if<RuleItem<ClosedProtoRule>>(&a);
  const auto* rb = std::get_if<RuleItem<ClosedProtoRule>>(&b);
  if (ra && rb) return ra->rule < rb->rule;
  return ra && !rb;
}

// Works on the complete list because loops run across rules: a breaker cannot be chosen from one
// rule alone.
std::vector<ClosedItem> withLoopBreakers(const term::MaudeHandle& h,
                                         const std::vector<ClosedItem>& items) {
  return useAutoLoopBreakersAC(itemLess, itemPrems, itemConcs, itemVariants, setItemLoopBreakers,
                               items, h)
      .elements;
}

// K(X): the rule cache of an item list.
ClosedRuleCache cacheOf(const SignatureWithMaude& sig, const OpenDiduro& thy,
                        const std::vector<LNGuarded>& restrictions, bool showSaturation,
                        const std::vector<ClosedItem>& items) {
  // A lemma marked as sources counts only if it is all-traces; an exists-trace lemma says nothing
  // about all traces and is left out.
  std::vector<LNGuarded> sourcesLemmas;
  for (const auto& item : items)
    if (const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&item))
      if (l->lemma._lTraceQuantifier == AllTraces &&
          hasAttribute<SourceLemma>(l->lemma._lAttributes))
        sourcesLemmas.push_back(formulaToGuarded_(l->lemma._lFormula));
  const Option& o = thy._thyOptions;
  // Protocol rules come from the given item list, while the starting cache and the options come
  // from the open theory. The function can therefore be called again for a changed item list
  // without carrying anything over from the earlier result.
  return closeRuleCache(driver_detail::closingParameters(o, showSaturation), restrictions,
                        sourcesLemmas, o._forcedInjectiveFacts, sig, diduroRules(items),
                        thy._thyCache, o._verboseOption, false, thy._thyIsPlico);
}

}  // namespace driver_cpp

using driver_cpp::OpenItem;

ClosedDiduro closeDiduroWithMaude(const SignatureWithMaude& sig, const OpenDiduro& thy,
                                  bool autoSources, bool showSaturation) {
  const term::MaudeHandle& h = sig._sigMaudeInfo;
  const std::vector<term::LNMacro> macros = diduroMacros(thy._thyItems);

  // Each item is closed without looking at the others, which is what allows the parallel map.
  // Steps that need the whole list, such as the loop breakers and the cache, wait until the
  // results are joined.
  const std::vector<std::vector<ClosedItem>> perItem = utils::parallelMap(
      [&](const OpenItem& item) { return driver_cpp::closeItem(h, macros, item); }, thy._thyItems);
  std::vector<ClosedItem> flat;
  flat.reserve(thy._thyItems.size());
  for (const auto& xs : perItem) flat.insert(flat.end(), xs.begin(), xs.end());

  std::vector<ClosedItem> items = driver_cpp::withLoopBreakers(h, flat);
  // Taken from the closed items, so macros are already expanded in the formulas. They are
  // converted once for all the caches below, which holds because unfolding replaces rules and
  // copies the other items.
  const std::vector<LNGuarded> restrictions =
      driver_detail::guardedRestrictions(diduroRestrictions(items));
  const auto cache = [&](const std::vector<ClosedItem>& xs) {
    return driver_cpp::cacheOf(sig, thy, restrictions, showSaturation, xs);
  };

  // The cache of the closed items serves both the test for partial deconstructions and, when no
  // lemma is added, as the final cache.
  ClosedRuleCache finalCache = cache(items);
  // The test for partial deconstructions runs only when automatic sources are wanted; otherwise
  // the first cache is final.
  if (autoSources && containsPartialDeconstructions(finalCache)) {
    std::vector<ClosedItem> unfolded;
    unfolded.reserve(items.size());
    for (const ClosedItem& item : items) {
      const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item);
      if (!r) {
        unfolded.push_back(item);
        continue;
      }
      // One rule can give several unfolded rules. They take its place in the list, so the order
      // relative to the surrounding items is kept.
      for (ClosedProtoRule& u : unfoldRuleVariants(r->rule))
        unfolded.push_back(RuleItem<ClosedProtoRule>{std::move(u)});
    }
    // The cache is built in its own statement: an argument list may move `unfolded` into the
    // call before the cache reads it.
    const ClosedRuleCache unfoldedCache = cache(unfolded);
    items = addAutoSourcesLemma(h, kAutoSourcesLemmaName, unfoldedCache, std::move(unfolded));
    // The earlier caches no longer fit: the rules are unfolded and the list may now hold the added
    // sources lemma, which the cache reads along with the others.
    finalCache = cache(items);
  }

  // The theory is put together before any replay because proof contexts are taken from it. It
  // carries the signature passed in, with its running Maude, in place of the open theory's own.
  ClosedDiduro closed{
      thy._thyName,          thy._thyInFile,   thy._thyHeuristic, thy._thyTactic, sig,
      std::move(finalCache), std::move(items), thy._thyOptions,   thy._thyIsPlico};
  // Every lemma is replayed, whatever the options select for proving.
  return proveDiduro([](const ClosedLemma&) { return true; }, driver_detail::replayRoveru(),
                     closed);
}

ClosedDiduro closeDiduro(const std::string& maudePath, const OpenDiduro& thy, bool autoSources) {
  return closeDiduroWithMaude(toSignatureWithMaude(maudePath, thy._thySignature), thy, autoSources,
                              true);
}

OpenDiduro openDiduro(const ClosedDiduro& thy) {
  using Reopened = DiduroItem<OpenProtoRule, ProofSkeleton, TranslationElement>;
  std::vector<Reopened> reopened;
  reopened.reserve(thy._thyItems.size());
  for (const ClosedItem& item : thy._thyItems)
    reopened.push_back(mapDiduroItem(
        [](const ClosedProtoRule& r) { return openProtoRule(r); },
        [](const IncrementalProof& p) { return incrementalToSkeletonProof(p); }, item));
  std::vector<Reopened> items;
  // Merging comes after all items are reopened, since the closed rules of one open rule are
  // separate items until then. Translation items are filtered from the merged list.
  for (Reopened& item : mergeOpenProtoRules(reopened))
    if (!std::holds_alternative<TranslationItem<TranslationElement>>(item))
      items.push_back(std::move(item));
  return OpenDiduro{thy._thyName,
                    thy._thyInFile,
                    thy._thyHeuristic,
                    thy._thyTactic,
                    toSignaturePure(thy._thySignature),
                    openRuleCache(thy._thyCache),
                    std::move(items),
                    thy._thyOptions,
                    thy._thyIsPlico};
}

// ---- single lemmas ----------------------------------------------------------------------------

std::optional<IncrementalProof> lookupLemmaProof(const std::string& name, const ClosedDiduro& thy) {
  if (std::optional<ClosedLemma> l = lookupLemma(name, thy)) return l->_lProof;
  return std::nullopt;
}

std::optional<ClosedDiduro> modifyLemmaProof(const Roveru& prover, const std::string& name,
                                             const ClosedDiduro& thy) {
  const std::optional<std::size_t> position = lookupLemmaIndex(name, thy._thyItems);
  if (!position) return std::nullopt;
  // Positions from the lookup count from one: position 1 is item 0.
  const std::size_t at = *position - 1;
  const auto* item = std::get_if<LemmaItem<IncrementalProof>>(&thy._thyItems[at]);
#ifndef NDEBUG
  // The lookup has to give the position of a lemma with this name. Debug builds check that, and
  // the code below relies on it.
  if (!item || item->lemma._lName != name) utils::fatal("LemmaProof: change: impossible");
#endif
  const ClosedLemma& lemma = item->lemma;
  // The items strictly before the lemma, empty if it comes first. Neither the lemma itself nor a
  // later one can thus end up among the reused lemmas, the same order that proveDiduro keeps.
  const std::vector<ClosedItem> before(thy._thyItems.begin(),
                                       thy._thyItems.begin() + static_cast<std::ptrdiff_t>(at));
  const ProofContext ctx = getProofContext(lemma, thy);
  // Restrictions are taken from the whole theory, also those written after the lemma; the position
  // limits only which lemmas may be reused.
  const System sys = mkSystem(ctx, diduroRestrictions(thy._thyItems), before, lemma._lFormula);
  std::optional<IncrementalProof> p = prover.runRoveru(ctx, 0, sys, lemma._lProof);
  if (!p) return std::nullopt;
  // The theory is copied only once there is a proof to store, so a failed attempt costs no copy
  // and the given theory stays unchanged in either case.
  ClosedDiduro out = thy;
  std::get<LemmaItem<IncrementalProof>>(out._thyItems[at]).lemma._lProof = std::move(*p);
  return out;
}

}  // namespace diduro
