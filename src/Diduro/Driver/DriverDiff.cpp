/*
 * Computes proof contexts, runs provers, and closes and reopens theories that compare a left and a
 * right system. Closing turns each open item into closed ones in parallel, marks loop breakers per
 * side, builds a plain and a diff rule cache for each side, and then replays the stored proofs
 * through the same routine that serves ordinary proving. That routine reads contexts and systems
 * from the theory it was given and writes new proofs into a copy, so a failed prover leaves the
 * old proof in place. Item order matters throughout: a side lemma may reuse only lemmas standing
 * before it, and results are written back by index.
 */
#include "Diduro/Driver/DriverDiff.hpp"

#include <algorithm>
#include <atomic>
#include <tuple>
#include <utility>
#include <variant>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Proof/DiffReplay.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Theory/AutoSources.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/LoopBreakers.hpp"
#include "utils/Fatal.hpp"
#include "utils/Parallel.hpp"

namespace diduro {

// ---- proof contexts ---------------------------------------------------------------------------

ProofContext getProofContextDiffOf(Side side, const std::string& name, TraceQuantifier quantifier,
                                   const std::vector<LemmaAttribute>& attributes,
                                   const ClosedDiffDiduro& thy) {
  using namespace closed_detail;
  // A side lemma fills both cache slots of the input with the same plain cache. Only the diff
  // context below puts two different caches there.
  const ClosedRuleCache& cache = diffCache(side, false, thy);
  return lemmaProofContext(LemmaContextInput{
      &thy._diffThySignature, &cache, &cache, attributeSourceKind(attributes),
      attributeInduction(attributes), heuristicChoice(attributes, thy._diffThyHeuristic),
      tacticChoice(thy._diffThyTactic), toSystemTraceQuantifier(quantifier), name,
      hiddenLemmaNames(attributes), thy._diffThyOptions._verboseOption, false,
      thy._diffThyIsPlico});
}

// The attributes influence only the heuristic and the hidden lemma names here. Source kind,
// induction hint and trace quantifier are fixed, so a diff lemma's context does not vary with
// attributes that would change them for a side lemma.
DiffProofContext getDiffProofContextOf(const std::string& name,
                                       const std::vector<LemmaAttribute>& attributes,
                                       const ClosedDiffDiduro& thy) {
  using namespace closed_detail;
  const std::optional<Heuristic> heuristic = heuristicChoice(attributes, thy._diffThyHeuristic);
  const std::optional<std::vector<Tactic>> tactic = tacticChoice(thy._diffThyTactic);
  // The order of the two caches matters: the diff cache comes first and the plain cache of the
  // same side second. Swapping them, or mixing sides, would still compile, since both have the
  // same type.
  const auto side = [&](Side s) {
    return lemmaProofContext(LemmaContextInput{
        &thy._diffThySignature, &diffCache(s, true, thy), &diffCache(s, false, thy),
        SourceKind::RefinedSource, InductionHint::AvoidInduction, heuristic, tactic,
        SystemTraceQuantifier::ExistsNoTrace, name, hiddenLemmaNames(attributes),
        thy._diffThyOptions._verboseOption, true, thy._diffThyIsPlico});
  };
  std::vector<ProtoRuleE> protoRules;
  for (const DiffProtoRule& r : diffDiduroDiffRules(thy)) protoRules.push_back(r._dprRule);
  // Construction and destruction rules are taken from the left diff cache alone; the right one
  // contributes only through its own side's context.
  const ClassifiedRules& leftDiff = diffCache(Side::LHS, true, thy)._crcRules.get();
  std::vector<std::pair<Side, std::vector<LNGuarded>>> restrictions;
  for (Side s : {Side::LHS, Side::RHS})
    restrictions.emplace_back(
        s, driver_detail::guardedRestrictions(diffDiduroSideRestrictions(s, thy._diffThyItems)));
  // The whole item list is scanned, so a lemma counts wherever it stands relative to the diff
  // lemma. Each formula keeps its side, because a statement about the left system says nothing by
  // itself about the right one.
  std::vector<std::pair<Side, LNGuarded>> reuse;
  for (const auto& item : thy._diffThyItems)
    if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&item)) {
      const ClosedLemma& lemma = l->lemma.second;
      // An exists-trace lemma only promises that some trace exists, so it cannot be assumed for an
      // arbitrary trace and is left out even when it carries the attribute.
      if (lemma._lTraceQuantifier == AllTraces && hasAttribute<ReuseDiffLemma>(lemma._lAttributes))
        reuse.emplace_back(l->lemma.first, formulaToGuarded_(lemma._lFormula));
    }
  return DiffProofContext{side(Side::LHS),       side(Side::RHS),      std::move(protoRules),
                          leftDiff._crConstruct, leftDiff._crDestruct, std::move(restrictions),
                          std::move(reuse)};
}

// ---- proving ----------------------------------------------------------------------------------

namespace driver_diff_detail {

bool isReusableSideLemma(Side s, SourceKind kind, Side t, TraceQuantifier quantifier,
                         const std::vector<LemmaAttribute>& attributes) {
  // For a left system not on refined sources, a left all-traces lemma marked only for reuse is
  // refused here, while one also marked as a sources lemma passes on to the next test. On refined
  // sources both pass.
  if (!hasAttribute<SourceLemma>(attributes) && kind != SourceKind::RefinedSource) return false;
  return t == s && hasAttribute<ReuseLemma>(attributes) && quantifier == AllTraces;
}

// Three things must hold: a single node, a sorry step, and no reason text. A sorry with a reason,
// or any proof with children, counts as stored and is handed to the prover as it is.
bool hasNoStoredProof(const IncrementalDiffProof& p) {
  if (!p.isLeaf()) return false;
  const auto* sorry = std::get_if<DiffSorry>(&p.root().dpsMethod);
  return sorry && !sorry->reason;
}

}  // namespace driver_diff_detail

ClosedDiffDiduro proveDiffDiduro(const DiffLemmaSelector& select, const Roveru& prover,
                                 const DiffRoveru& diffProver, const ClosedDiffDiduro& thy,
                                 const DiffProofShared& shared) {
  const std::vector<std::pair<Side, Restriction>> restrictions =
      diffDiduroRestrictions(thy._diffThyItems);
  // The lemma items passed so far, as given: a new proof changes nothing a later system reads.
  std::vector<ClosedDiffItem> earlier;
  // Every diff lemma states the same property, and its context differs from another's only by
  // the name when the attributes are the same: the search of the first such lemma without a proof
  // of its own serves the others too (a search ignores the name).
  std::vector<std::tuple<std::vector<LemmaAttribute>, std::string, IncrementalDiffProof>> searched;
  // The copy has the same items at the same positions, so index i names the same lemma in both
  // theories. Reading from the input and writing to the copy keeps one new proof from influencing
  // the next search.
  ClosedDiffDiduro out = thy;
  for (std::size_t i = 0; i < thy._diffThyItems.size(); ++i) {
    const ClosedDiffItem& item = thy._diffThyItems[i];
    if (const auto* d = std::get_if<DiffLemmaItem<IncrementalDiffProof>>(&item)) {
      const DiffLemma<IncrementalDiffProof>& lemma = d->lemma;
      if (select(lemma._lDiffName, lemma._lDiffAttributes)) {
        auto& proof =
            std::get<DiffLemmaItem<IncrementalDiffProof>>(out._diffThyItems[i]).lemma._lDiffProof;
        // Only a lemma without its own proof may borrow a result or offer one. A stored proof
        // steers the prover, so its outcome could not stand for a search that began with nothing.
        const bool fresh = driver_diff_detail::hasNoStoredProof(lemma._lDiffProof);
        // The attribute lists are compared element by element, so the same attributes in another
        // order count as different and lead to a search of their own. When the lemma is not fresh,
        // the test fails for every entry.
        const auto same = std::ranges::find_if(searched, [&](const auto& e) {
          return fresh && std::get<0>(e) == lemma._lDiffAttributes;
        });
        if (same != searched.end()) {
          proof = std::get<2>(*same);
          if (shared) shared(lemma._lDiffName, std::get<1>(*same), proof);
        } else {
          const DiffProofContext ctx = getDiffProofContext(lemma, thy);
          // When the prover gives nothing, the copied proof stays and no entry is recorded, so the
          // next lemma with the same attributes is searched again instead of inheriting the
          // failure.
          if (auto p = diffProver.runDiffRoveru(ctx, 0, emptyDiffSystem(), lemma._lDiffProof)) {
            proof = std::move(*p);
            // This copies the proof from its final place, since the prover's result was moved
            // there one step earlier.
            if (fresh) searched.emplace_back(lemma._lDiffAttributes, lemma._lDiffName, proof);
          }
        }
      }
      earlier.push_back(item);
    } else if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&item)) {
      const auto& [side, lemma] = l->lemma;
      if (select(lemma._lName, lemma._lAttributes)) {
        const ProofContext ctx = getProofContextDiff(side, lemma, thy);
        // The lemma joins the earlier items only after this call, so it can never be assumed in
        // its own proof.
        const System sys = mkSystemDiff(side, ctx, restrictions, earlier, lemma._lFormula);
        if (auto p = prover.runRoveru(ctx, 0, sys, lemma._lProof))
          std::get<EitherLemmaItem<IncrementalProof>>(out._diffThyItems[i]).lemma.second._lProof =
              std::move(*p);
      }
      // Added whether or not the lemma was selected: leaving a lemma out of proving does not stop
      // later lemmas from reusing it.
      earlier.push_back(item);
    }
  }
  return out;
}

// ---- closing ----------------------------------------------------------------------------------

namespace driver_diff_cpp {

using OpenDiffItem = OpenDiffDiduro::Item;

// The first index is the side (0 left, 1 right), the second the kind (0 plain, 1 diff), so the
// left diff cache counts in [0][1]. Static storage starts the counters at zero, and atomics keep
// the counts right if two closings overlap.
std::atomic<std::size_t> gCacheBuilds[2][2];

// One task of the parallel closing: an item of the theory, or a side rule derived from a diff rule.
struct Task {
  // Points into the open theory's item list, which must outlive the task. It is null exactly when
  // the derived rule is set, and the mapping step relies on that to choose its branch.
  const OpenDiffItem* item = nullptr;
  std::optional<std::pair<Side, OpenProtoRule>> derived;
};

// One open rule can yield several closed ones, and each gets the same side. The empty macro list
// suits derived rules, whose macros were expanded in the diff rule beforehand.
std::vector<ClosedDiffItem> closeSideRule(const term::MaudeHandle& h, Side side,
                                          const OpenProtoRule& r) {
  std::vector<ClosedDiffItem> out;
  for (ClosedProtoRule& c : closeProtoRule(h, {}, r))
    out.push_back(EitherRuleItem<ClosedProtoRule>{{side, std::move(c)}});
  return out;
}

std::vector<ClosedDiffItem> closeItem(const term::MaudeHandle& h, const OpenDiffItem& item) {
  return std::visit(
      [&](const auto& alt) -> std::vector<ClosedDiffItem> {
        using A = std::decay_t<decltype(alt)>;
        // The branch is chosen at compile time, since each one uses fields that only its own
        // alternative has. With an ordinary if, the other alternatives would not compile.
        if constexpr (std::is_same_v<A, EitherRuleItem<OpenProtoRule>>) {
          return closeSideRule(h, alt.rule.first, alt.rule.second);
        } else if constexpr (std::is_same_v<A, DiffLemmaItem<DiffProofSkeleton>>) {
          const DiffLemma<DiffProofSkeleton>& l = alt.lemma;
          return {DiffLemmaItem<IncrementalDiffProof>{DiffLemma<IncrementalDiffProof>{
              l._lDiffName, l._lDiffAttributes, skeletonToIncrementalDiffProof(l._lDiffProof)}}};
        } else if constexpr (std::is_same_v<A, EitherLemmaItem<ProofSkeleton>>) {
          const ProtoLemma<LNFormula, ProofSkeleton>& l = alt.lemma.second;
          return {EitherLemmaItem<IncrementalProof>{
              {alt.lemma.first,
               ClosedLemma{l._lName, l._lPlaintext, l._lModified, l._lTraceQuantifier, l._lFormula,
                           l._lOriginalFormula, l._lAttributes,
                           skeletonToIncrementalProof(l._lProof)}}}};
        } else {
          // Alternatives that hold neither a rule nor a proof have the same type in the open and
          // the closed item, so they carry over unchanged.
          return {ClosedDiffItem(alt)};
        }
      },
      item);
}

// The pointer refers into the given item and is valid only while that item lives. Null means the
// item is not a side rule, which the helpers below turn into an empty list.
const ClosedProtoRule* sideRule(const ClosedDiffItem& item) {
  const auto* r = std::get_if<EitherRuleItem<ClosedProtoRule>>(&item);
  return r ? &r->rule.second : nullptr;
}
std::vector<std::pair<PremIdx, LNFact>> itemPrems(const ClosedDiffItem& item) {
  if (const ClosedProtoRule* r = sideRule(item)) return enumPrems(r->_cprRuleAC);
  return {};
}
std::vector<std::pair<ConcIdx, LNFact>> itemConcs(const ClosedDiffItem& item) {
  if (const ClosedProtoRule* r = sideRule(item)) return enumConcs(r->_cprRuleAC);
  return {};
}
std::vector<term::LNSubstVFresh> itemVariants(const ClosedDiffItem& item) {
  if (const ClosedProtoRule* r = sideRule(item)) return r->_cprRuleAC._rInfo._pracVariants.getDisj;
  return {};
}
// Takes the item by value and returns it, so the caller's list stays untouched. Any breakers set
// before are replaced, not added to.
ClosedDiffItem setItemLoopBreakers(std::vector<PremIdx> breakers, ClosedDiffItem item) {
  if (auto* r = std::get_if<EitherRuleItem<ClosedProtoRule>>(&item))
    r->rule.second._cprRuleAC._rInfo._pracLoopBreakers = std::move(breakers);
  return item;
}
// Side rules by their structural order (side included); every other item after them, all
// equivalent: they carry no premises.
bool itemLess(const ClosedDiffItem& a, const ClosedDiffItem& b) {
  const auto* ra = std::get_if<EitherRuleItem<ClosedProtoRule>>(&a);
  const auto* rb = std::get_if<EitherRuleItem<ClosedProtoRule>>(&b);
  if (ra && rb) return ra->rule < rb->rule;
  // A rule sorts before a non-rule and never the reverse, and two non-rules compare false both
  // ways, as a strict weak ordering requires.
  return ra && !rb;
}

// The items with the loop breakers of each side's rules, found in that side's own rule graph. A
// side's systems hold only its own rules, so a cycle through the other side's rules is no cycle of
// its proofs; in one graph of both sides the two copies of a rule the sides share got different
// breakers, and with them different sources (one side's deconstructions left partial).
std::vector<ClosedDiffItem> withSideLoopBreakers(const std::vector<ClosedDiffItem>& items,
                                                 const term::MaudeHandle& h) {
  std::vector<ClosedDiffItem> out = items;
  for (Side side : {Side::LHS, Side::RHS}) {
    // Remembers where each rule of this side stood. With the items lemma, left rule, right rule,
    // left rule, the left pass records positions 1 and 3, and its two results go back to exactly
    // those slots.
    std::vector<std::size_t> at;
    std::vector<ClosedDiffItem> rules;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (const auto* r = std::get_if<EitherRuleItem<ClosedProtoRule>>(&items[i]);
          r && r->rule.first == side) {
        at.push_back(i);
        rules.push_back(items[i]);
      }
    std::vector<ClosedDiffItem> set =
        useAutoLoopBreakersAC(itemLess, itemPrems, itemConcs, itemVariants, setItemLoopBreakers,
                              rules, h)
            .elements;
    // Relies on the result having one element per rule, in the order given; a dropped or reordered
    // element would put a rule in the wrong slot.
    for (std::size_t k = 0; k < at.size(); ++k) out[at[k]] = std::move(set[k]);
  }
  return out;
}

// Whether the items hold this side rule already: a re-opened closed theory holds the side rules
// its diff rules gave, and deriving them again would duplicate them.
bool holdsSideRule(const std::vector<OpenDiffItem>& items, Side side, const OpenProtoRule& r) {
  // Only the rule itself is compared, not its variants, so a side rule that comes with variants
  // still counts as present.
  return std::ranges::any_of(items, [&](const OpenDiffItem& item) {
    const auto* e = std::get_if<EitherRuleItem<OpenProtoRule>>(&item);
    return e && e->rule.first == side && e->rule.second._oprRuleE == r._oprRuleE;
  });
}

// Everything a cache of the theory is built from, apart from the items.
struct CacheInputs {
  // Both pointers are borrowed from the closing call and are not owned, so this struct must not
  // outlive it.
  const SignatureWithMaude* sig;
  const OpenDiffDiduro* thy;
  // The guarded restrictions of each side are converted once and then shared by every cache build
  // of a closing, plain and diff alike.
  std::vector<LNGuarded> left;
  std::vector<LNGuarded> right;
};

ClosedRuleCache cacheOf(const CacheInputs& in, Side side, bool diff,
                        const std::vector<ClosedDiffItem>& items) {
  ++gCacheBuilds[side == Side::LHS ? 0 : 1][diff ? 1 : 0];
  // Both sides' sources lemmas: a sources lemma speaks of the protocol's messages, which the two
  // sides share.
  std::vector<LNGuarded> sourcesLemmas;
  for (const auto& item : items)
    if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&item))
      if (l->lemma.second._lTraceQuantifier == AllTraces &&
          hasAttribute<SourceLemma>(l->lemma.second._lAttributes))
        sourcesLemmas.push_back(formulaToGuarded_(l->lemma.second._lFormula));
  const OpenDiffDiduro& thy = *in.thy;
  // The intruder rules come from the open theory's list for exactly this side and kind. Reopening
  // fills the same four lists, which is how they survive a round trip.
  const std::vector<IntrRuleAC>& intruder =
      side == Side::LHS ? (diff ? thy._diffThyDiffCacheLeft : thy._diffThyCacheLeft)
                        : (diff ? thy._diffThyDiffCacheRight : thy._diffThyCacheRight);
  const Option& o = thy._diffThyOptions;
  return closeRuleCache(driver_detail::closingParameters(o, true),
                        side == Side::LHS ? in.left : in.right, sourcesLemmas, {}, *in.sig,
                        diffDiduroSideRules(side, items), intruder, o._verboseOption, diff,
                        thy._diffThyIsPlico);
}

}  // namespace driver_diff_cpp

namespace driver_diff_detail {
std::size_t cacheBuilds(Side side, bool diff) {
  return driver_diff_cpp::gCacheBuilds[side == Side::LHS ? 0 : 1][diff ? 1 : 0].load();
}
}  // namespace driver_diff_detail

ClosedDiffDiduro closeDiffDiduroWithMaude(const SignatureWithMaude& sig, const OpenDiffDiduro& thy,
                                          bool autoSources) {
  using namespace driver_diff_cpp;
  const term::MaudeHandle& h = sig._sigMaudeInfo;

  // The theory's items, then the side rules of the diff rules: all left ones, then all right ones.
  std::vector<Task> tasks;
  tasks.reserve(thy._diffThyItems.size());
  for (const OpenDiffItem& item : thy._diffThyItems) tasks.push_back(Task{&item, std::nullopt});
  const std::vector<term::LNMacro> macros = diffDiduroMacros(thy._diffThyItems);
  std::vector<DiffProtoRule> diffRules;
  // Macros are expanded before the two sides are projected, so both side rules come from the same
  // expanded rule and need no macro list of their own.
  for (const DiffProtoRule& r : diffDiduroDiffRules(thy._diffThyItems))
    diffRules.push_back(applyMacroInDiffProtoRule(macros, r));
  for (Side side : {Side::LHS, Side::RHS})
    for (const DiffProtoRule& r : diffRules) {
      // The label is added before the lookup, so the comparison below uses the same form in which
      // the rule would be stored.
      OpenProtoRule derived =
          addProtoRuleLabel(side == Side::LHS ? getLeftProtoRule(r) : getRightProtoRule(r));
      if (!holdsSideRule(thy._diffThyItems, side, derived))
        tasks.push_back(Task{nullptr, std::pair(side, std::move(derived))});
    }

  // Each task returns its own vector, so the threads share no output. Joining the vectors in task
  // order keeps the item order independent of which task finishes first, and lemma reuse depends
  // on that order.
  const std::vector<std::vector<ClosedDiffItem>> perTask = utils::parallelMap(
      [&](const Task& t) {
        return t.item ? closeItem(h, *t.item)
                      : closeSideRule(h, t.derived->first, t.derived->second);
      },
      tasks);
  std::vector<ClosedDiffItem> flat;
  flat.reserve(tasks.size());
  for (const auto& xs : perTask) flat.insert(flat.end(), xs.begin(), xs.end());
  // Has to wait until all rules are closed, because a loop can run through several rules and one
  // task sees only its own.
  std::vector<ClosedDiffItem> items = withSideLoopBreakers(flat, h);

  CacheInputs in{&sig, &thy, {}, {}};
  in.left = driver_detail::guardedRestrictions(diffDiduroSideRestrictions(Side::LHS, items));
  in.right = driver_detail::guardedRestrictions(diffDiduroSideRestrictions(Side::RHS, items));

  // The plain caches built for the decision are those of the closed items, kept when no lemma is
  // added; the right one is built only when the left one does not decide.
  std::optional<ClosedRuleCache> left, right;
  // Stays false when automatic sources are off, and then neither plain cache is built until the
  // final step.
  bool annotate = false;
  if (autoSources) {
    left = cacheOf(in, Side::LHS, false, items);
    annotate = containsPartialDeconstructions(left->_crcRefinedSources.get());
    if (!annotate) {
      right = cacheOf(in, Side::RHS, false, items);
      annotate = containsPartialDeconstructions(right->_crcRefinedSources.get());
    }
  }
  if (annotate) {
    std::vector<ClosedDiffItem> unfolded;
    unfolded.reserve(items.size());
    for (const ClosedDiffItem& item : items) {
      const auto* r = std::get_if<EitherRuleItem<ClosedProtoRule>>(&item);
      if (!r) {
        unfolded.push_back(item);
        continue;
      }
      // Each side rule is replaced by the rules its variants unfold to, all on the same side;
      // other items keep their place between them.
      for (ClosedProtoRule& u : unfoldRuleVariants(r->rule.second))
        unfolded.push_back(EitherRuleItem<ClosedProtoRule>{{r->rule.first, std::move(u)}});
    }
    // Both caches are built anew from the unfolded rules, so the caches and the items handed over
    // describe the same rules. The ones built for the decision describe the rules before
    // unfolding.
    items =
        addAutoSourcesLemmaDiff(h, kAutoSourcesLemmaName, cacheOf(in, Side::LHS, false, unfolded),
                                cacheOf(in, Side::RHS, false, unfolded), unfolded);
    // The items have just changed, so the caches built for the decision no longer match them.
    // Keeping one would pair the new rules with old sources.
    left.reset();
    right.reset();
  }
  // Without annotation a closing builds four caches in all, whether or not automatic sources were
  // asked for. With annotation it builds seven when the left cache decides (one, two unfolded,
  // four final) and eight when the right one was needed too.
  if (!left) left = cacheOf(in, Side::LHS, false, items);
  if (!right) right = cacheOf(in, Side::RHS, false, items);

  // Braced initialisation evaluates its elements from left to right, so both diff caches read the
  // items before these are moved into the theory. The two diff cache entries must stay ahead of
  // the move.
  ClosedDiffDiduro closed{thy._diffThyName,
                          thy._diffThyInFile,
                          thy._diffThyHeuristic,
                          thy._diffThyTactic,
                          sig,
                          std::move(*left),
                          std::move(*right),
                          cacheOf(in, Side::LHS, true, items),
                          cacheOf(in, Side::RHS, true, items),
                          std::move(items),
                          thy._diffThyOptions,
                          thy._diffThyIsPlico};
  // The four caches are independent: their sources are computed side by side instead of one after
  // the other as the replay and the reports first read them.
  const std::vector<const ClosedRuleCache*> caches{
      &closed._diffThyCacheLeft, &closed._diffThyCacheRight, &closed._diffThyDiffCacheLeft,
      &closed._diffThyDiffCacheRight};
  // The returned sizes are thrown away; reading them is what forces the lazy values. The pointers
  // stay valid because the closed theory is not moved while this runs.
  utils::parallelMap(
      [](const ClosedRuleCache* c) {
        return c->_crcRefinedSources.get().size() + c->_crcInjectiveFactInsts.get().size();
      },
      caches);
  // Where the replay needs a case the stored proof lacks, this puts a sorry without a reason and
  // keeps the diff system reached, so the gap stays visible and can be proved later.
  const DiffRoveru missingDiffCase{
      [](const DiffProofContext&, int, const DiffSystem& ds,
         const IncrementalDiffProof&) -> std::optional<IncrementalDiffProof> {
        return diffSorry(std::optional<std::string>(), DiffStepSystem(ds));
      }};
  // Every lemma is replayed, whatever the options select for proving.
  return proveDiffDiduro(
      [](const std::string&, const std::vector<LemmaAttribute>&) { return true; },
      driver_detail::replayRoveru(), checkAndExtendDiffRoveru(missingDiffCase), closed);
}

ClosedDiffDiduro closeDiffDiduro(const std::string& maudePath, const OpenDiffDiduro& thy,
                                 bool autoSources) {
  return closeDiffDiduroWithMaude(toSignatureWithMaude(maudePath, thy._diffThySignature), thy,
                                  autoSources);
}

OpenDiffDiduro openDiffDiduro(const ClosedDiffDiduro& thy) {
  // The order of the items is kept, because the merge at the end joins only neighbouring rules and
  // the variants of one rule were closed next to each other.
  std::vector<OpenDiffDiduro::Item> reopened;
  reopened.reserve(thy._diffThyItems.size());
  for (const ClosedDiffItem& item : thy._diffThyItems)
    reopened.push_back(std::visit(
        [](const auto& alt) -> OpenDiffDiduro::Item {
          using A = std::decay_t<decltype(alt)>;
          if constexpr (std::is_same_v<A, EitherRuleItem<ClosedProtoRule>>) {
            // Derived side rules are reopened like any others and stay in the list. Closing again
            // finds them there and does not derive them a second time.
            return EitherRuleItem<OpenProtoRule>{{alt.rule.first, openProtoRule(alt.rule.second)}};
          } else if constexpr (std::is_same_v<A, DiffLemmaItem<IncrementalDiffProof>>) {
            return DiffLemmaItem<DiffProofSkeleton>{DiffLemma<DiffProofSkeleton>{
                alt.lemma._lDiffName, alt.lemma._lDiffAttributes,
                incrementalToSkeletonDiffProof(alt.lemma._lDiffProof)}};
          } else if constexpr (std::is_same_v<A, EitherLemmaItem<IncrementalProof>>) {
            return EitherLemmaItem<ProofSkeleton>{
                {alt.lemma.first,
                 mapLemmaProof(
                     [](const IncrementalProof& p) { return incrementalToSkeletonProof(p); },
                     alt.lemma.second)}};
          } else {
            return alt;
          }
        },
        item));
  return OpenDiffDiduro{thy._diffThyName,
                        thy._diffThyInFile,
                        thy._diffThyHeuristic,
                        thy._diffThyTactic,
                        toSignaturePure(thy._diffThySignature),
                        openRuleCache(thy._diffThyCacheLeft),
                        openRuleCache(thy._diffThyCacheRight),
                        openRuleCache(thy._diffThyDiffCacheLeft),
                        openRuleCache(thy._diffThyDiffCacheRight),
                        mergeOpenProtoRulesDiff(reopened),
                        thy._diffThyOptions,
                        thy._diffThyIsPlico};
}

// ---- single lemmas ----------------------------------------------------------------------------

std::optional<IncrementalProof> lookupLemmaProofDiff(Side side, const std::string& name,
                                                     const ClosedDiffDiduro& thy) {
  // Nothing means that no such lemma exists. A lemma that was never proved still returns its
  // proof, which is then just a sorry.
  if (auto l = lookupLemmaDiff(side, name, thy)) return l->_lProof;
  return std::nullopt;
}

std::optional<IncrementalDiffProof> lookupDiffLemmaProof(const std::string& name,
                                                         const ClosedDiffDiduro& thy) {
  if (auto l = lookupDiffLemma(name, thy)) return l->_lDiffProof;
  return std::nullopt;
}

// Builds the same system as the proving loop does, but for one lemma, and leaves the proofs of all
// other items as they were.
std::optional<ClosedDiffDiduro> modifyLemmaProofDiff(Side side, const Roveru& prover,
                                                     const std::string& name,
                                                     const ClosedDiffDiduro& thy) {
  const auto& items = thy._diffThyItems;
  const auto at = std::ranges::find_if(items, [&](const ClosedDiffItem& item) {
    const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&item);
    return l && l->lemma.second._lName == name && l->lemma.first == side;
  });
  if (at == items.end()) return std::nullopt;
  const ClosedLemma& lemma = std::get<EitherLemmaItem<IncrementalProof>>(*at).lemma.second;
  // Ends just before the lemma, so neither the lemma itself nor a later one can be assumed. The
  // restrictions, by contrast, are taken from the whole list, even from behind the lemma.
  const std::vector<ClosedDiffItem> before(items.begin(), at);
  const ProofContext ctx = getProofContextDiff(side, lemma, thy);
  const System sys =
      mkSystemDiff(side, ctx, diffDiduroRestrictions(items), before, lemma._lFormula);
  std::optional<IncrementalProof> p = prover.runRoveru(ctx, 0, sys, lemma._lProof);
  // Returns before the theory is copied, so a prover that gives nothing costs no copy.
  if (!p) return std::nullopt;
  ClosedDiffDiduro out = thy;
  // The iterator belongs to the input's list and cannot be used on the copy, so its distance from
  // the start is taken: a lemma found at position 4 is changed at position 4 of the copy.
  auto& changed = out._diffThyItems[static_cast<std::size_t>(at - items.begin())];
  auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&changed);
  if (!l || l->lemma.first != side) utils::fatal("LemmaProof: change: impossible");
  l->lemma.second._lProof = std::move(*p);
  return out;
}

// Changes this one lemma only. Unlike the proving loop, it does not pass the new proof on to other
// diff lemmas with the same attributes.
std::optional<ClosedDiffDiduro> modifyDiffLemmaProof(const DiffRoveru& prover,
                                                     const std::string& name,
                                                     const ClosedDiffDiduro& thy) {
  const auto& items = thy._diffThyItems;
  const auto at = std::ranges::find_if(items, [&](const ClosedDiffItem& item) {
    const auto* l = std::get_if<DiffLemmaItem<IncrementalDiffProof>>(&item);
    return l && l->lemma._lDiffName == name;
  });
  if (at == items.end()) return std::nullopt;
  const DiffLemma<IncrementalDiffProof>& lemma =
      std::get<DiffLemmaItem<IncrementalDiffProof>>(*at).lemma;
  const DiffProofContext ctx = getDiffProofContext(lemma, thy);
  std::optional<IncrementalDiffProof> p =
      prover.runDiffRoveru(ctx, 0, mkDiffSystem(ctx, items, lemma), lemma._lDiffProof);
  if (!p) return std::nullopt;
  ClosedDiffDiduro out = thy;
  auto* l = std::get_if<DiffLemmaItem<IncrementalDiffProof>>(
      &out._diffThyItems[static_cast<std::size_t>(at - items.begin())]);
  // Cannot happen while the copy keeps the order of the items; the check stops the program rather
  // than write a proof into the wrong kind of item.
  if (!l) utils::fatal("DiffLemmaProof: change: impossible");
  l->lemma._lDiffProof = std::move(*p);
  return out;
}

}  // namespace diduro
