// What a front end reads of a closed diff theory: the lemmas, the rules as written, the fields of
// the four caches, and the printed forms.
#include <set>
#include <utility>
#include <variant>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Notation/Pretty.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Theory/AutoSources.hpp"
#include "Diduro/Theory/DiduroPretty.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"

namespace diduro {

// ---- queries ----------------------------------------------------------------------------------

std::vector<DiffLemma<IncrementalDiffProof>> getDiffLemmas(const ClosedDiffDiduro& thy) {
  return diffDiduroDiffLemmas(thy);
}

std::vector<std::pair<Side, ClosedLemma>> getEitherLemmas(const ClosedDiffDiduro& thy) {
  return diffDiduroLemmas(thy);
}

// Collecting into a set sorts the rules by the ordering of ProtoRuleE and drops duplicates, so
// closed rules that share one _cprRuleE give a single entry. The result therefore does not follow
// the order of the theory's items.
std::vector<ProtoRuleE> getProtoRuleEsDiff(Side side, const ClosedDiffDiduro& thy) {
  std::set<ProtoRuleE> rules;
  for (const ClosedProtoRule& r : diffDiduroSideRules(side, thy)) rules.insert(r._cprRuleE);
  return {rules.begin(), rules.end()};
}

// Side and diff flag together select one of the four caches; for example RHS with diff set gives
// _diffThyDiffCacheRight. The result refers into the theory, so the theory must outlive it. The
// accessors below go through this choice and share that dependence.
const ClosedRuleCache& diffCache(Side side, bool diff, const ClosedDiffDiduro& thy) {
  if (side == Side::LHS) return diff ? thy._diffThyDiffCacheLeft : thy._diffThyCacheLeft;
  return diff ? thy._diffThyDiffCacheRight : thy._diffThyCacheRight;
}

const std::vector<Source>& getDiffSource(Side side, bool diff, SourceKind kind,
                                         const ClosedDiffDiduro& thy) {
  return closed_detail::cacheSources(kind, diffCache(side, diff, thy));
}

const ClassifiedRules& getDiffClassifiedRules(Side side, bool diff, const ClosedDiffDiduro& thy) {
  return diffCache(side, diff, thy)._crcRules.get();
}

const InjectiveFactInstances& getDiffInjectiveFactInsts(Side side, bool diff,
                                                        const ClosedDiffDiduro& thy) {
  return diffCache(side, diff, thy)._crcInjectiveFactInsts.get();
}

// The flag is fixed to false, so the intruder rules come from the side's ordinary cache and not
// from its [Diff] cache.
std::vector<IntrRuleAC> getIntrVariantsDiff(Side side, const ClosedDiffDiduro& thy) {
  return intruderRules(getDiffClassifiedRules(side, false, thy));
}

// One open rule may close into several rules, which all stay paired with the rule's side. The
// macro list handed on is empty: this step expands nothing, so macros have to be applied to the
// rule beforehand.
std::pair<Side, std::vector<ClosedProtoRule>> closeEitherProtoRule(
    const term::MaudeHandle& h, const std::pair<Side, OpenProtoRule>& r) {
  return {r.first, closeProtoRule(h, {}, r.second)};
}

// Macros are expanded in _dprRule; _dprLeftRight is carried over as it stands.
DiffProtoRule applyMacroInDiffProtoRule(const std::vector<term::LNMacro>& macros,
                                        const DiffProtoRule& r) {
  return DiffProtoRule{applyMacroInRule(macros, r._dprRule), r._dprLeftRight};
}

// ---- printing ---------------------------------------------------------------------------------

ProofStatus incrementalDiffProofStatus(const IncrementalDiffProof& p) {
  return diffProofStatus(p);
}

// Folds the proof tree with addition, where a step counts one whatever it holds: a root with two
// leaf cases gives 1 + 1 + 1 = 3.
std::size_t diffProofStepCount(const IncrementalDiffProof& p) {
  return foldDiffProof([](std::size_t x, std::size_t y) { return x + y; }, std::size_t{0},
                       [](const DiffProofStep<DiffStepSystem>&) { return std::size_t{1}; }, p);
}

// The status decides what is counted. For a found trace the number comes from stepsToTrace, which
// reads the status of the steps, so it need not be the size of the tree; the other two cases count
// the whole tree. The default case takes in whatever status is neither a found trace nor a
// complete proof.
std::string diffVerdictCount(const IncrementalDiffProof& p) {
  switch (incrementalDiffProofStatus(p)) {
    case TraceFound:
      return "trace of " +
             stepsText(closed_detail::stepsToTrace(
                 p, [](const DiffProofStep<DiffStepSystem>& s) { return diffProofStepStatus(s); }));
    case CompleteProof:
      return "proof of " + stepsText(diffProofStepCount(p));
    default:
      return "partial proof of " + stepsText(diffProofStepCount(p));
  }
}

// Builds the key under which a side lemma is looked up in the notes and stops: "secrecy" on the
// right side becomes "RHS: secrecy". The prefix keeps equally named lemmas of the two sides apart;
// diff lemmas use their bare name. Whoever fills those maps must use the same form, or the entry
// is silently not found.
std::string diffLemmaKey(Side side, const std::string& name) {
  return (side == Side::LHS ? "LHS: " : "RHS: ") + name;
}

// One pass over the items sorts the lines into two lists, so all side lemmas print before the diff
// lemmas, each group in theory order. An empty `only` function lets every lemma through.
utils::Doc prettyClosedDiffSummary(const ClosedDiffDiduro& thy,
                                   const std::function<bool(const std::string&)>& only,
                                   const VerdictNotes& notes, const SearchStops& stops) {
  // A missing note becomes the empty string, which the status below treats as no note at all.
  const auto noteOf = [&](const std::string& key) {
    const auto it = notes.find(key);
    return it == notes.end() ? std::string() : it->second;
  };
  const auto stopOf = [&](const std::string& key) -> std::optional<SearchStop> {
    const auto it = stops.find(key);
    return it == stops.end() ? std::nullopt : std::optional<SearchStop>(it->second);
  };
  std::vector<utils::Doc> sides, diffs;
  for (const auto& item : thy._diffThyItems) {
    if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&item)) {
      // The filter sees the bare name, without the side prefix, so one accepted name selects the
      // lemma on both sides. Notes and stops are looked up by the prefixed key instead.
      if (only && !only(l->lemma.second._lName)) continue;
      const std::string key = diffLemmaKey(l->lemma.first, l->lemma.second._lName);
      sides.push_back(utils::besideSp(
          utils::besideSp(utils::text(l->lemma.first == Side::LHS ? "LHS" : "RHS"),
                          utils::text(": ")),
          closed_detail::lemmaSummaryLine(l->lemma.second, noteOf(key), stopOf(key))));
    } else if (const auto* d = std::get_if<DiffLemmaItem<IncrementalDiffProof>>(&item)) {
      if (only && !only(d->lemma._lDiffName)) continue;
      const IncrementalDiffProof& p = d->lemma._lDiffProof;
      const std::string note = noteOf(d->lemma._lDiffName);
      const std::optional<SearchStop> stop = stopOf(d->lemma._lDiffName);
      const std::string verdict = showDiffProofStatus(incrementalDiffProofStatus(p));
      // A search that was stopped shows its reason in place of a step count: the memory limit by
      // name, any other stop as interrupted. For NotStarted this document goes unused, because the
      // status below replaces the whole text.
      const utils::Doc count = !stop ? closed_detail::verdictCountDoc(diffVerdictCount(p))
                               : *stop == SearchStop::MemoryLimit
                                   ? utils::parens(utils::text("memory limit"))
                                   : utils::parens(utils::text("interrupted"));
      // An empty optional compares unequal to NotStarted, so a lemma without a stop takes the
      // second branch and shows its verdict. A note is joined to the verdict with a comma and the
      // count follows both.
      const utils::Doc status =
          stop == SearchStop::NotStarted
              ? utils::text("not done (interrupted)")
              : utils::besideSp(utils::text(note.empty() ? verdict : verdict + ", " + note), count);
      diffs.push_back(utils::besideSp(
          utils::besideSp(
              utils::besideSp(utils::text("DiffLemma: "), utils::text(d->lemma._lDiffName)),
              utils::char_(':')),
          status));
    }
  }
  return utils::above(utils::vcat(sides), utils::vcat(diffs));
}

// Gives twelve lines: four rule counts (two sides, without and with [Diff]), then eight source
// lines, raw before refined. In each group LHS comes before RHS and the plain pair before the
// [Diff] pair.
utils::Doc prettyDiffPrecomputation(const ClosedDiffDiduro& thy) {
  const auto sideName = [](Side s) { return std::string(s == Side::LHS ? "LHS" : "RHS"); };
  std::vector<utils::Doc> lines;
  for (bool diff : {false, true})
    for (Side s : {Side::LHS, Side::RHS}) {
      // Restrictions belong to a side, not to a cache, so the plain and the [Diff] line of one
      // side agree on this wording.
      const bool restricted = !diffDiduroSideRestrictions(s, thy._diffThyItems).empty();
      lines.push_back(utils::besideSp(
          utils::text(sideName(s) + ": Multiset rewriting rules" +
                      (restricted ? " and restrictions" : "") + (diff ? " [Diff]:" : ":")),
          utils::text(std::to_string(getDiffClassifiedRules(s, diff, thy)._crProtocol.size()))));
    }
  for (SourceKind kind : {SourceKind::RawSource, SourceKind::RefinedSource})
    for (bool diff : {false, true})
      for (Side s : {Side::LHS, Side::RHS})
        lines.push_back(prettySourcesLine(
            sideName(s) + (kind == SourceKind::RawSource ? ": Raw sources" : ": Refined sources") +
                (diff ? " [Diff]:" : ":"),
            getDiffSource(s, diff, kind, thy)));
  // The loops above run over fixed non-empty lists, so there is a first line to start from and the
  // joining can begin at index 1.
  utils::Doc out = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) out = utils::aboveNoOverlap(out, lines[i]);
  return out;
}

utils::Doc prettyClosedDiffDiduro(const ClosedDiffDiduro& thy, const VerdictNotes& notes) {
  using Reopened =
      DiffDiduroItem<DiffProtoRule, OpenProtoRule, IncrementalDiffProof, IncrementalProof>;
  // The side rules are opened again while the other items are copied unchanged. The merged list
  // serves to detect manual rule variants; without them the closed theory itself is printed and
  // this list is dropped.
  std::vector<Reopened> reopened;
  reopened.reserve(thy._diffThyItems.size());
  for (const ClosedDiffItem& item : thy._diffThyItems)
    reopened.push_back(std::visit(
        [](const auto& alt) -> Reopened {
          using A = std::decay_t<decltype(alt)>;
          if constexpr (std::is_same_v<A, EitherRuleItem<ClosedProtoRule>>)
            return EitherRuleItem<OpenProtoRule>{{alt.rule.first, openProtoRule(alt.rule.second)}};
          else
            return alt;
        },
        item));
  std::vector<Reopened> merged = mergeLeftRightRulesDiff(mergeOpenProtoRulesDiff(reopened));

  const auto sigDoc = [](const SignatureWithMaude& s) { return prettySignatureWithMaude(s); };
  const auto cacheDoc = [](const ClosedRuleCache& c) { return ppInjectiveFactInsts(c); };
  // The side rules are the diff rules' projections, or the user's side rules: neither is text the
  // reader takes back, so they print nothing.
  const auto sideDoc = [](const auto&) { return utils::emptyDoc(); };
  const auto diffProofDoc = [](const IncrementalDiffProof& p) {
    return prettyIncrementalDiffProof(p);
  };
  const auto proofDoc = [](const IncrementalProof& p) { return prettyIncrementalProof(p); };
  // A note follows its lemma's proof as a comment, which reading the theory back passes over.
  const auto noteAfter = [&notes](const auto& items) {
    // The callback keeps references to the notes and to the item list, and its index is a position
    // in exactly that list. Both must stay alive while the sections are built.
    return [&notes, &items](std::size_t i) {
      std::string key, verdict;
      if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&items[i])) {
        key = diffLemmaKey(l->lemma.first, l->lemma.second._lName);
        // The verdict of a side lemma depends on its quantifier as well as on the proof's status;
        // a diff lemma has no quantifier to pass.
        verdict = showProofStatus(toSystemTraceQuantifier(l->lemma.second._lTraceQuantifier),
                                  incrementalProofStatus(l->lemma.second._lProof));
      } else if (const auto* d = std::get_if<DiffLemmaItem<IncrementalDiffProof>>(&items[i])) {
        key = d->lemma._lDiffName;
        verdict = showDiffProofStatus(incrementalDiffProofStatus(d->lemma._lDiffProof));
      } else {
        // Items other than lemmas, and lemmas without a note, add an empty document.
        return utils::Doc();
      }
      const auto note = notes.find(key);
      if (note == notes.end()) return utils::Doc();
      return multiComment_({key + ": " + verdict + ", " + note->second});
    };
  };
  if (containsManualRuleVariantsDiff(merged)) {
    const DiffDiduro<SignatureWithMaude, ClosedRuleCache, DiffProtoRule, OpenProtoRule,
                     IncrementalDiffProof, IncrementalProof>
        shown{thy._diffThyName,       thy._diffThyInFile,        thy._diffThyHeuristic,
              thy._diffThyTactic,     thy._diffThySignature,     thy._diffThyCacheLeft,
              thy._diffThyCacheRight, thy._diffThyDiffCacheLeft, thy._diffThyDiffCacheRight,
              std::move(merged),      thy._diffThyOptions,       thy._diffThyIsPlico};
    // The callback is built over the items of `shown`, not those of the theory: merging may shift
    // positions, and `merged` has already been moved from.
    return utils::vsep(diffDiduroSections(sigDoc, cacheDoc, sideDoc, diffProofDoc, proofDoc, shown,
                                          false, noteAfter(shown._diffThyItems)));
  }
  return utils::vsep(diffDiduroSections(sigDoc, cacheDoc, sideDoc, diffProofDoc, proofDoc, thy,
                                        false, noteAfter(thy._diffThyItems)));
}

}  // namespace diduro
