/*
 * Reads a closed theory without changing it, to configure the solver for a lemma and to print
 * results. For a proof context, small helpers derive the source kind, induction hint, heuristic
 * and hidden lemmas from the attributes and theory settings; these are packed with pointers to the
 * signature and rule cache and turned into a `ProofContext`. For printing, the status folded from
 * a proof and its step count make the verdict in the summary lines, and the same status goes into
 * the note comments of the full theory. The rule cache is the common source for contexts, queries
 * and the precomputation report.
 */
#include "Diduro/Driver/ClosedDiduro.hpp"

#include <set>
#include <utility>
#include <variant>

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Theory/AutoSources.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

// ---- proof contexts ---------------------------------------------------------------------------

namespace closed_detail {

// The search ends at the first heuristic attribute: with lists [a] and then [b] the result is [a].
// Because an empty list there also counts, a lemma can switch off the theory's heuristic that way.
std::optional<Heuristic> heuristicChoice(const std::vector<LemmaAttribute>& attributes,
                                         const std::vector<GoalRanking>& theoryHeuristic) {
  for (const LemmaAttribute& a : attributes)
    if (const auto* h = std::get_if<LemmaHeuristic>(&a)) return Heuristic{h->rankings};
  if (!theoryHeuristic.empty()) return Heuristic{theoryHeuristic};
  return std::nullopt;
}

std::optional<std::vector<Tactic>> tacticChoice(const std::vector<Tactic>& theoryTactics) {
  if (theoryTactics.empty()) return std::nullopt;
  return theoryTactics;
}

std::vector<std::string> hiddenLemmaNames(const std::vector<LemmaAttribute>& attributes) {
  std::vector<std::string> out;
  for (const LemmaAttribute& a : attributes)
    if (const auto* h = std::get_if<HideLemma>(&a)) out.push_back(h->name);
  return out;
}

// An invariant lemma differs from a source lemma here: it also gets induction from
// `attributeInduction`, but keeps the refined sources.
SourceKind attributeSourceKind(const std::vector<LemmaAttribute>& attributes) {
  return hasAttribute<SourceLemma>(attributes) ? SourceKind::RawSource : SourceKind::RefinedSource;
}

InductionHint attributeInduction(const std::vector<LemmaAttribute>& attributes) {
  return hasAttribute<SourceLemma>(attributes) || hasAttribute<InvariantLemma>(attributes)
             ? InductionHint::UseInduction
             : InductionHint::AvoidInduction;
}

// The result refers into the cache, so it must not be kept longer than the theory that owns it.
// `sharedCacheSources` is the form for holders that need their own handle.
const std::vector<Source>& cacheSources(SourceKind kind, const ClosedRuleCache& cache) {
  return kind == SourceKind::RawSource ? cache._crcRawSources.get()
                                       : cache._crcRefinedSources.get();
}

utils::Shared<std::vector<Source>> sharedCacheSources(SourceKind kind,
                                                      const ClosedRuleCache& cache) {
  return utils::Shared<std::vector<Source>>(kind == SourceKind::RawSource
                                                ? cache._crcRawSources.share()
                                                : cache._crcRefinedSources.share());
}

// The fields are filled by position. `verbose` and `diffContext` are neighbours of the same type,
// so swapping them would still compile. `in` is taken by value so that its strings, heuristic and
// tactics can be moved into the context.
ProofContext lemmaProofContext(LemmaContextInput in) {
  // Used for the two destruction-rule tests alone; the rules the context works with come from
  // `in.cache`, which may be another cache.
  const ClassifiedRules& intruder = in.intruderCache->_crcRules.get();
  return ProofContext{*in.signature,
                      utils::Shared<ClassifiedRules>(in.cache->_crcRules.share()),
                      in.cache->_crcInjectiveFactInsts.get(),
                      in.sourceKind,
                      sharedCacheSources(in.sourceKind, *in.cache),
                      in.induction,
                      std::move(in.heuristic),
                      std::move(in.tactic),
                      in.quantifier,
                      std::move(in.lemmaName),
                      std::move(in.hiddenLemmas),
                      in.verbose,
                      in.diffContext,
                      allDestrRulesSubterm(intruder),
                      someDestrRuleConstantRHS(intruder),
                      in.isPlico,
                      GuardedFormsHandle{in.cache->_crcGuardedForms}};
}

}  // namespace closed_detail

ProofContext getProofContextOf(const std::string& name, TraceQuantifier quantifier,
                               const std::vector<LemmaAttribute>& attributes,
                               const ClosedDiduro& thy) {
  using namespace closed_detail;
  // The cache is named twice because a trace lemma has no separate intruder cache. The literal
  // false is `diffContext`.
  return lemmaProofContext(LemmaContextInput{
      &thy._thySignature, &thy._thyCache, &thy._thyCache, attributeSourceKind(attributes),
      attributeInduction(attributes), heuristicChoice(attributes, thy._thyHeuristic),
      tacticChoice(thy._thyTactic), toSystemTraceQuantifier(quantifier), name,
      hiddenLemmaNames(attributes), thy._thyOptions._verboseOption, false, thy._thyIsPlico});
}

// ---- queries ----------------------------------------------------------------------------------

std::vector<ProtoLemma<LNFormula, IncrementalProof>> getLemmas(const ClosedDiduro& thy) {
  return diduroLemmas(thy);
}

std::vector<ProtoRuleE> getProtoRuleEs(const ClosedDiduro& thy) {
  std::set<ProtoRuleE> rules;
  for (const auto& item : thy._thyItems)
    if (const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item))
      rules.insert(r->rule._cprRuleE);
  return {rules.begin(), rules.end()};
}

const std::vector<Source>& getSource(SourceKind kind, const ClosedDiduro& thy) {
  return closed_detail::cacheSources(kind, thy._thyCache);
}

const ClassifiedRules& getClassifiedRules(const ClosedDiduro& thy) {
  return thy._thyCache._crcRules.get();
}

const InjectiveFactInstances& getInjectiveFactInsts(const ClosedDiduro& thy) {
  return thy._thyCache._crcInjectiveFactInsts.get();
}

std::vector<IntrRuleAC> getIntrVariants(const ClosedDiduro& thy) {
  return intruderRules(getClassifiedRules(thy));
}

OpenProtoRule applyMacroInProtoRule(const std::vector<term::LNMacro>& macros,
                                    const OpenProtoRule& r) {
  return OpenProtoRule{applyMacroInRule(macros, r._oprRuleE), r._oprRuleAC};
}

// ---- printing ---------------------------------------------------------------------------------

ProofStatus incrementalProofStatus(const IncrementalProof& p) {
  return proofStatus(p);
}

// Each step maps to 1 and the fold adds them up from 0, so a root with two leaf cases gives 1 + 1
// + 1 = 3.
std::size_t proofStepCount(const IncrementalProof& p) {
  return foldProof([](std::size_t x, std::size_t y) { return x + y; }, std::size_t{0},
                   [](const ProofStep<StepSystem>&) { return std::size_t{1}; }, p);
}

// Grouped in thousands, as the search's count beside it: "1,308 steps".
std::string stepsText(std::size_t n) {
  // Appended digit by digit: g++ 12 takes inserts into a short string in a large unity batch for
  // overlapping copies (a false -Wrestrict).
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits still to come is a multiple of three. For 1308
    // that is at i = 1, with 4 - 1 = 3 left, giving "1,308". The test i > 0 keeps 283 from
    // becoming ",283".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  out += n == 1 ? " step" : " steps";
  return out;
}

std::string verdictCount(const IncrementalProof& p) {
  switch (incrementalProofStatus(p)) {
    case TraceFound:
      // The switch looks at the status of the whole proof, while this walk asks each step for its
      // own status, so that it can tell at which depth the trace stands.
      return "trace of " +
             stepsText(closed_detail::stepsToTrace(
                 p, [](const ProofStep<StepSystem>& s) { return proofStepStatus(s); }));
    case CompleteProof:
      return "proof of " + stepsText(proofStepCount(p));
    // Takes every status but the two above, so a status added to `ProofStatus` would be worded as
    // a partial proof without notice.
    default:
      return "partial proof of " + stepsText(proofStepCount(p));
  }
}

namespace closed_detail {

utils::Doc verdictCountDoc(const std::string& count) {
  return utils::parens(utils::text(count));
}

utils::Doc lemmaSummaryLine(const ProtoLemma<LNFormula, IncrementalProof>& l,
                            const std::string& note, std::optional<SearchStop> stop) {
  const SystemTraceQuantifier q = toSystemTraceQuantifier(l._lTraceQuantifier);
  const std::string verdict = showProofStatus(q, incrementalProofStatus(l._lProof));
  // `verdictCount` walks the proof and runs just for a lemma without a stop. A lemma that was not
  // started also gets "interrupted" here, but the status below then leaves the count out.
  const utils::Doc count = !stop ? verdictCountDoc(verdictCount(l._lProof))
                           : *stop == SearchStop::MemoryLimit
                               ? utils::parens(utils::text("memory limit"))
                               : utils::parens(utils::text("interrupted"));
  // Comparing an empty optional with a value gives false, so a lemma without a stop takes the
  // second branch. For a lemma that was not started, the verdict and any note are dropped; for the
  // other two stops both stay and only the count is replaced.
  const utils::Doc status =
      stop == SearchStop::NotStarted
          ? utils::text("not done (interrupted)")
          : utils::besideSp(utils::text(note.empty() ? verdict : verdict + ", " + note), count);
  const utils::Doc quantifier = utils::parens(
      utils::text(l._lTraceQuantifier == ExistsTrace ? "exists-trace" : "all-traces"));
  // `beside` joins without a space and `besideSp` with one, which sets the colon directly after
  // the closing parenthesis.
  return utils::besideSp(utils::text(l._lName),
                         utils::beside(quantifier, utils::besideSp(utils::char_(':'), status)));
}

}  // namespace closed_detail

namespace closed_diduro_cpp {

// Sums over every case of every source: one source with a single case holding 1 unsolved chain and
// another whose two cases hold 0 and 2 give 3.
std::size_t openChainCount(const std::vector<Source>& sources) {
  std::size_t n = 0;
  for (const Source& s : sources)
    for (const SourceCase& c : s._cdCases.getDisj) n += unsolvedChains(c.second).size();
  return n;
}

// Built on the first call and then shared by all rules printed; the reference stays valid because
// the document is static.
const utils::Doc& trivialVariantComment() {
  static const utils::Doc d = multiComment_({"has exactly the trivial AC variant"});
  return d;
}

}  // namespace closed_diduro_cpp

utils::Doc prettyClosedSummary(
    const ClosedDiduro& thy, const VerdictNotes& notes,
    const std::function<bool(const ProtoLemma<LNFormula, IncrementalProof>&)>& only,
    const SearchStops& stops) {
  std::vector<utils::Doc> lines;
  for (const auto& item : thy._thyItems) {
    const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&item);
    // An empty `only` tests as false and so keeps every lemma; it must be tested before the call,
    // since calling an empty std::function throws.
    if (!l || (only && !only(l->lemma))) continue;
    const auto note = notes.find(l->lemma._lName);
    const auto stop = stops.find(l->lemma._lName);
    // Both lookups go by lemma name and may find nothing, so the iterators are checked before they
    // are read. Names in `notes` or `stops` that belong to no printed lemma have no effect.
    lines.push_back(closed_detail::lemmaSummaryLine(
        l->lemma, note == notes.end() ? "" : note->second,
        stop == stops.end() ? std::nullopt : std::optional<SearchStop>(stop->second)));
  }
  return utils::vcat(lines);
}

utils::Doc prettySourcesLine(const std::string& header, const std::vector<Source>& sources) {
  // The line mixes two counts: "cases" is the length of the source list, not the cases inside each
  // source, while the deconstructions are summed over those inner cases. Three sources with 2 open
  // chains read "3 cases, 2 partial deconstructions left".
  const std::size_t open = closed_diduro_cpp::openChainCount(sources);
  const std::string deconstructions = open == 0
                                          ? "deconstructions complete"
                                          : std::to_string(open) + " partial deconstructions left";
  return utils::besideSp(
      utils::text(header),
      utils::beside(utils::text(std::to_string(sources.size()) + " cases"),
                    utils::besideSp(utils::char_(','), utils::text(deconstructions))));
}

utils::Doc prettyPrecomputation(const ClosedDiduro& thy) {
  // Restrictions change the label alone; the number after it counts the protocol rules and does
  // not include them.
  const bool restricted = !diduroRestrictions(thy._thyItems).empty();
  const utils::Doc rules =
      utils::besideSp(utils::text(std::string("Multiset rewriting rules") +
                                  (restricted ? " and restrictions:" : ":")),
                      utils::text(std::to_string(getClassifiedRules(thy)._crProtocol.size())));
  return utils::aboveNoOverlap(
      utils::aboveNoOverlap(
          rules, prettySourcesLine("Raw sources:", getSource(SourceKind::RawSource, thy))),
      prettySourcesLine("Refined sources:", getSource(SourceKind::RefinedSource, thy)));
}

// A closed rule prints as written only when its AC form is the trivial variant; otherwise it prints
// its AC form, with the actions the restrictions written inside it generated.
const ProtoRuleE* ruleWithWrittenRestrictions(const ClosedProtoRule& r) {
  // The pointer refers into `r` and must not outlive it; null tells the caller to use the AC form.
  return isTrivialProtoVariantAC(r._cprRuleAC, r._cprRuleE) ? &r._cprRuleE : nullptr;
}

utils::Doc prettyClosedProtoRule(const ClosedProtoRule& r) {
  using closed_diduro_cpp::trivialVariantComment;
  const ProtoRuleE& e = r._cprRuleE;
  const ProtoRuleAC& ac = r._cprRuleAC;
  const utils::Doc breakers = prettyLoopBreakers(ac._rInfo);
  // A function rather than a value, so that the AC text is rendered just in the two branches that
  // print it.
  const auto acText = [&] {
    return prettyNamedRule<ProtoRuleACInfo>(kwModulo("rule", "AC"), prettyProtoRuleACInfo, ac);
  };
  // The tests run from the closest match to the loosest, and their order matters: each later
  // branch relies on the earlier ones having failed.
  if (isTrivialProtoVariantAC(ac, e))
    return utils::aboveApart(
        prettyProtoRuleE(e),
        utils::nest(2, utils::aboveNoOverlap(breakers, trivialVariantComment())));
  // Here the AC form is the rule itself and the written rule stands in the comment, the reverse of
  // the `equalUpToTerms` branch below.
  if (!(ac._rInfo._pracName == e._rInfo._preName))
    return utils::aboveApart(
        acText(), utils::nest(3, utils::aboveNoOverlap(
                                     utils::aboveNoOverlap(breakers, multiComment_({"variant of"})),
                                     multiComment(prettyProtoRuleE(e)))));
  if (equalUpToTerms(ac, e))
    return utils::aboveApart(
        prettyProtoRuleE(e),
        utils::nest(2, utils::aboveNoOverlap(breakers, multiComment(acText()))));
  // Left for rules that share the name but differ in more than their terms. The AC form is then
  // printed in the place of the written rule, which does not appear at all.
  return utils::aboveApart(
      prettyProtoRuleACasE(ac),
      utils::nest(2, utils::aboveNoOverlap(breakers, trivialVariantComment())));
}

utils::Doc ppInjectiveFactInsts(const ClosedRuleCache& cache) {
  const InjectiveFactInstances& insts = cache._crcInjectiveFactInsts.get();
  // Without this test a cache with no such facts would print a comment with a heading and an empty
  // list.
  if (insts.empty()) return utils::emptyDoc();
  std::vector<utils::Doc> tags;
  for (const auto& [tag, _] : insts) tags.push_back(utils::text(showFactTagArity(tag)));
  return multiComment(
      utils::sep({utils::text("looping facts with injective instances:"),
                  utils::nest(2, utils::fsep(utils::punctuate(utils::char_(','), tags)))}));
}

utils::Doc prettyClosedDiduro(const ClosedDiduro& thy, const VerdictNotes& notes) {
  using Reopened = DiduroItem<OpenProtoRule, IncrementalProof, TranslationElement>;
  // `mergeOpenProtoRules` works on open rules, so the items are copied with each closed rule
  // reopened and each proof kept as it is. The theory passed in stays untouched.
  std::vector<Reopened> reopened;
  reopened.reserve(thy._thyItems.size());
  for (const ClosedItem& item : thy._thyItems)
    reopened.push_back(mapDiduroItem([](const ClosedProtoRule& r) { return openProtoRule(r); },
                                     [](const IncrementalProof& p) { return p; }, item));
  std::vector<Reopened> merged = mergeOpenProtoRules(reopened);

  const auto sigDoc = [](const SignatureWithMaude& s) { return prettySignatureWithMaude(s); };
  const auto cacheDoc = [](const ClosedRuleCache& c) { return ppInjectiveFactInsts(c); };
  const auto proofDoc = [](const IncrementalProof& p) { return prettyIncrementalProof(p); };
  // Translation elements print as an empty document, so their content does not show in the output.
  const auto elemDoc = [](const TranslationElement&) { return utils::emptyDoc(); };
  // A note follows its lemma's proof as a comment, which reading the theory back passes over.
  const auto noteAfter = [&notes](const auto& items) {
    // The inner function keeps references to `notes` and `items` and looks items up by index. It
    // must therefore get the very list that is being printed, and that list must live until the
    // sections are built.
    return [&notes, &items](std::size_t i) {
      const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&items[i]);
      if (!l) return utils::Doc();
      const auto note = notes.find(l->lemma._lName);
      if (note == notes.end()) return utils::Doc();
      const SystemTraceQuantifier q = toSystemTraceQuantifier(l->lemma._lTraceQuantifier);
      // The verdict is folded from the proof again here, so the comment agrees with the one in the
      // summary.
      return multiComment_({l->lemma._lName + ": " +
                            showProofStatus(q, incrementalProofStatus(l->lemma._lProof)) + ", " +
                            note->second});
    };
  };
  // Rules given with their variants print as given; otherwise each closed rule shows how its AC
  // form relates to the rule as written.
  if (containsManualRuleVariants(merged)) {
    // `diduroSections` takes a whole theory, so one is put together from the fields of `thy` and
    // the merged items. `merged` is moved from here on, which is why the notes below read
    // `shown._thyItems`.
    const Diduro<SignatureWithMaude, ClosedRuleCache, OpenProtoRule, IncrementalProof,
                 TranslationElement>
        shown{thy._thyName,      thy._thyInFile,    thy._thyHeuristic,
              thy._thyTactic,    thy._thySignature, thy._thyCache,
              std::move(merged), thy._thyOptions,   thy._thyIsPlico};
    return utils::vsep(diduroSections(
        sigDoc, cacheDoc, [](const OpenProtoRule& r) { return prettyOpenProtoRuleAsClosedRule(r); },
        proofDoc, elemDoc, shown, noteAfter(shown._thyItems)));
  }
  // Prints from `thy` itself with its closed rules; the merged list served just for the test
  // above.
  return utils::vsep(diduroSections(
      sigDoc, cacheDoc, [](const ClosedProtoRule& r) { return prettyClosedProtoRule(r); }, proofDoc,
      elemDoc, thy, noteAfter(thy._thyItems)));
}

}  // namespace diduro
