// orvel prove --diff: a diff theory's side lemmas and diff lemmas proved.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

#include "Diduro/Checks/MessageDerivationChecks.hpp"
#include "Diduro/Checks/Verdicts.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Driver/Reports.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Reader/TextAfterEnd.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "tools/support/Prove.hpp"
#include "tools/support/Watch.hpp"

namespace orvel {

namespace ps = utils::parsec;
namespace tp = diduro::reader;

namespace {

// The intruder rules of a diff theory: those of a trace theory in the two side caches, and in the
// two diff caches the diff-mode rules (the equality test among them) labelled for the diff proofs.
diduro::OpenDiffDiduro withDiffIntruderRules(const term::MaudeHandle& maude,
                                             diduro::OpenDiffDiduro thy) {
  std::vector<diduro::IntrRuleAC> labelled = diduro::builtinIntruderRules(true, maude);
  for (auto& r : labelled) r = diduro::addIntrRuleLabels_addRuleLabel(std::move(r));
  return diduro::addIntrRuleACsDiffBothDiff(
      labelled,
      diduro::addIntrRuleACsDiffBoth(diduro::builtinIntruderRules(false, maude), std::move(thy)));
}

// Each diff lemma's result line, with its time, as soon as it is done, and the watch over its
// search. A search stopped at the memory limit keeps the tree it had, its open cases sorry leaves;
// one that ran out of memory leaves a sorry step at the root, and one stopped by a stop signal a
// sorry step "interrupted" (the lemmas after it keep the proofs they came with). Either way the
// summary says why in place of the count.
// The proof is put in place by `place` and told to `found` as the search starts and ends.
using PlaceDiffProof = std::function<void(const std::string&, const diduro::IncrementalDiffProof&)>;
diduro::DiffRoveru reportingDiffRoveru(diduro::DiffRoveru inner, SearchWatch& watch,
                                       Unfinished& unfinished, Found& found,
                                       const PlaceDiffProof& place) {
  return diduro::DiffRoveru{
      [inner = std::move(inner), &watch, &unfinished, &found, &place](
          const diduro::DiffProofContext& ctx, int depth, const diduro::DiffSystem& sys,
          const diduro::IncrementalDiffProof& old) -> std::optional<diduro::IncrementalDiffProof> {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t runsBefore = diduro::methodRuns();
        const std::string name = ctx._dpcPCLeft._pcLemmaName.value_or("");
        if (watch.interrupted()) {
          unfinished.notStarted.insert(name);
          return std::nullopt;
        }
        const auto stopped = [&sys](const char* why) {
          return diduro::diffSorry(std::optional<std::string>(why), diduro::DiffStepSystem(sys));
        };
        place(name, stopped("interrupted"));
        found.starting(name);
        const auto ending = [&](std::optional<diduro::IncrementalDiffProof> p) {
          place(name, p ? *p : old);
          found.done(name);
          return p;
        };
        std::optional<diduro::IncrementalDiffProof> proof;
        bool outOfMemory = false;
        try {
          proof = watchedSearch(watch, name + " (diff)", name,
                                [&] { return inner.runDiffRoveru(ctx, depth, sys, old); });
        } catch (const std::bad_alloc&) {
          // What the search held is freed by now: the run goes on with the next lemma.
          outOfMemory = true;
        } catch (const utils::Stopped&) {
          // A step stopped inside keeps no tree: it ends as a lack of memory does.
          outOfMemory = !watch.interrupted();
        }
        if (watch.interrupted()) {
          watch.end();
          unfinished.interrupted.insert(name);
          std::cerr << name << " (diff): interrupted, "
                    << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
          return stopped("interrupted");
        }
        if (watch.end() || outOfMemory) {
          unfinished.memory.insert(name);
          if (outOfMemory) {
            proof = stopped("memory limit");
            releaseFreedMemory();
          }
          std::cerr << name << " (diff): analysis incomplete (memory limit), "
                    << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
        } else if (proof) {
          std::cerr << name << " (diff): "
                    << diduro::showDiffProofStatus(diduro::incrementalDiffProofStatus(*proof))
                    << " (" << diduro::diffVerdictCount(*proof) << ", " << searched(watch) << "), "
                    << seconds(std::chrono::steady_clock::now() - start) << " s" << std::endl;
          statsLine(watch, name + " (diff)", runsBefore);
        }
        return ending(std::move(proof));
      }};
}

}  // namespace

int runProveDiff(const ProveArgs& a, std::optional<OutputFile>& out,
                 const std::optional<std::string>& text, const diduro::TheoryPlaces& places) {
  std::vector<std::string> flags = a.flags;
  flags.push_back("diff");
  std::optional<ps::SourcePos> afterEnd;
  diduro::OpenDiffDiduro thy = diduro::addDefaultDiffLemma([&] {
    if (a.file != "-") return tp::parseOpenDiffDiduro(flags, a.file, afterEnd);
    auto r = tp::parseOpenDiffDiduroString(flags, *text, afterEnd);
    if (r.index() == 0) throw tp::ParseFailure(std::move(std::get<0>(r)));
    return std::move(std::get<1>(r));
  }());
  std::vector<std::string> lemmaNames;
  std::vector<std::string> sideNames;
  for (const auto& item : thy._diffThyItems) {
    if (const auto* l = std::get_if<diduro::EitherLemmaItem<diduro::ProofSkeleton>>(&item)) {
      lemmaNames.push_back(l->lemma.second._lName);
      sideNames.push_back(l->lemma.second._lName);
    }
    if (const auto* d = std::get_if<diduro::DiffLemmaItem<diduro::DiffProofSkeleton>>(&item))
      lemmaNames.push_back(d->lemma._lDiffName);
  }
  if (const int status = checkSelection(a, lemmaNames); status != 0) return status;
  setOptions(a, thy._diffThyOptions);
  // The checks match the arguments against the side lemmas only; one that names a diff lemma was
  // matched above.
  std::erase_if(thy._diffThyOptions._lemmasToProve, [&](const std::string& arg) {
    return std::none_of(sideNames.begin(), sideNames.end(),
                        [&](const std::string& n) { return diduro::lemmaArgumentMatches(arg, n); });
  });
  if (a.heuristic) thy._diffThyHeuristic = commandLineRankings(*a.heuristic, true, a.file);

  const auto start = std::chrono::steady_clock::now();
  std::optional<diduro::SignatureWithMaude> sig = startMaude(a, thy._diffThySignature);
  if (!sig) return 3;
  sig->_sigMaudeInfo = sig->_sigMaudeInfo.withLimits(maudeLimits(a, true));
  thy = withDiffIntruderRules(sig->_sigMaudeInfo, std::move(thy));
  // Checked with the intruder's rules in place: lemmas may name the labels of their rules.
  std::size_t failedChecks = 0;
  if (const int status = textAfterEnd(a, text, afterEnd, failedChecks); status != 0) return status;
  const std::size_t untestedFlags = warnUntestedFlags(a, text);
  if (a.check) {
    const int status = reportChecks(a, &places, failedChecks,
                                    [&] { return diduro::checkWellformednessDiff(thy, *sig); });
    if (status != 0) return status;
    warnReducibleFormulas(places, diduro::reducibleFormulas(thy));
  }
  if (a.quitOnWarning && (failedChecks > 0 || untestedFlags > 0))
    return quitOnWarning("the warning above");
  if (const int status = checkGuarded(places, diduro::firstUnguardedFormula(thy)); status != 0)
    return status;
  if (a.derivcheck) {
    const int status = reportChecks(a, &places, failedChecks, [&] {
      return diduro::diffCheckVariableDeducability(thy, *sig, false,
                                                   diduro::runAutoRoveru(kAutoRoveru),
                                                   diduro::runAutoDiffRoveru(kAutoRoveru));
    });
    if (status != 0) return status;
  }
  ClosingWatch closingWatch;
  diduro::ClosedDiffDiduro closed = diduro::closeDiffDiduroWithMaude(*sig, thy, a.autoSources);
  const std::string precomputation = utils::render(diduro::prettyDiffPrecomputation(closed));
  closingWatch.stop();
  std::cerr << "closed in " << seconds(std::chrono::steady_clock::now() - start) << " s\n"
            << precomputation << std::endl;
  for (const std::string& line : diduro::partialDeconstructionsHint(closed))
    std::cerr << line << "\n";
  std::cerr << std::flush;

  const std::vector<std::string> wanted =
      a.lemmas.empty() && a.render.step ? std::vector<std::string>{stepParts(*a.render.step)[0]}
                                        : a.lemmas;
  auto select = [wanted](const std::string& name, const std::vector<diduro::LemmaAttribute>&) {
    if (wanted.empty()) return true;
    for (const auto& arg : wanted)
      if (diduro::lemmaArgumentMatches(arg, name)) return true;
    return false;
  };
  closed._diffThySignature._sigMaudeInfo =
      closed._diffThySignature._sigMaudeInfo.withLimits(maudeLimits(a, false));
  // A side lemma is proved with its side's rules, which tell the two sides apart.
  const diduro::ClassifiedRules* leftRules = &closed._diffThyCacheLeft._crcRules.get();
  auto side = [leftRules](const diduro::ProofContext& ctx) {
    return std::string(&ctx._pcRules.get() == leftRules ? "LHS: " : "RHS: ");
  };
  // The lemmas this run proves, keyed as the notes are.
  std::vector<std::string> keys;
  for (const auto& item : closed._diffThyItems) {
    if (const auto* l = std::get_if<diduro::EitherLemmaItem<diduro::IncrementalProof>>(&item)) {
      if (select(l->lemma.second._lName, l->lemma.second._lAttributes))
        keys.push_back(diduro::diffLemmaKey(l->lemma.first, l->lemma.second._lName));
    } else if (const auto* d =
                   std::get_if<diduro::DiffLemmaItem<diduro::IncrementalDiffProof>>(&item)) {
      if (select(d->lemma._lDiffName, d->lemma._lDiffAttributes))
        keys.push_back(d->lemma._lDiffName);
    }
  }
  // The verdicts of this run only: a lemma not selected keeps the proof it came with. After a
  // failed check every verdict may be wrong, and says so where it is read; `resting` counts the
  // verdicts that rest on other lemmas, as the final WARNING does.
  const auto notesOf = [&](const diduro::ClosedDiffDiduro& thy, std::size_t* resting) {
    diduro::VerdictNotes notes = diduro::diffVerdictNotes(thy);
    std::erase_if(notes, [&](const auto& note) {
      const std::string& key = note.first;
      const bool side = key.starts_with("LHS: ") || key.starts_with("RHS: ");
      return !select(side ? key.substr(5) : key, {});
    });
    if (resting) *resting = notes.size();
    if (failedChecks > 0)
      for (const auto& key : keys) {
        std::string& note = notes[key];
        note += note.empty() ? kChecksFailedNote : std::string(", ") + kChecksFailedNote;
      }
    return notes;
  };
  // The summary says a stop in place of the count; the printed theory in its lemma's note.
  const auto shown = [&](const diduro::ClosedDiffDiduro& thy, const Unfinished& stops,
                         bool stopped) {
    const diduro::VerdictNotes notes = notesOf(thy, nullptr);
    return utils::render(a.summary
                             ? diduro::prettyClosedDiffSummary(
                                   thy, [&](const std::string& name) { return select(name, {}); },
                                   notes, searchStops(stops))
                             : diduro::prettyClosedDiffDiduro(
                                   thy, stopped ? withStops(notes, stops) : notes)) +
           "\n";
  };
  Unfinished unfinished;
  {
    // The theory as a stop would show it: each search's proof put in place as it goes.
    diduro::ClosedDiffDiduro now = closed;
    Found found(unfinished, keys, [&](const Unfinished& stops) { return shown(now, stops, true); });
    const PlaceProof placeSide = [&now, leftRules](const diduro::ProofContext& ctx,
                                                   const diduro::IncrementalProof& proof) {
      const diduro::Side side =
          &ctx._pcRules.get() == leftRules ? diduro::Side::LHS : diduro::Side::RHS;
      for (auto& item : now._diffThyItems)
        if (auto* l = std::get_if<diduro::EitherLemmaItem<diduro::IncrementalProof>>(&item))
          if (l->lemma.first == side && l->lemma.second._lName == ctx._pcLemmaName) {
            l->lemma.second._lProof = proof;
            return;
          }
    };
    const PlaceDiffProof placeDiff = [&now](const std::string& name,
                                            const diduro::IncrementalDiffProof& proof) {
      for (auto& item : now._diffThyItems)
        if (auto* d = std::get_if<diduro::DiffLemmaItem<diduro::IncrementalDiffProof>>(&item))
          if (d->lemma._lDiffName == name) {
            d->lemma._lDiffProof = proof;
            return;
          }
    };
    SearchWatch watch(a.maxMemory);
    const DeferredStops stops(watch);
    closed = diduro::proveDiffDiduro(
        select,
        reportingRoveru(diduro::runAutoRoveru(autoRoveruOf(a), watch.monitor()), watch, unfinished,
                        side, &found, placeSide),
        reportingDiffRoveru(diduro::runAutoDiffRoveru(autoRoveruOf(a), watch.monitor()), watch,
                            unfinished, found, placeDiff),
        closed,
        [&](const std::string& name, const std::string& searchedFor,
            const diduro::IncrementalDiffProof& proof) {
          // A search stopped short stops the lemmas that share it the same way.
          for (auto* stopped : {&unfinished.memory, &unfinished.interrupted})
            if (stopped->contains(searchedFor)) stopped->insert(name);
          placeDiff(name, proof);
          found.done(name);
          std::cerr << name << " (diff): "
                    << diduro::showDiffProofStatus(diduro::incrementalDiffProofStatus(proof))
                    << " (" << diduro::diffVerdictCount(proof) << "), the proof of " << searchedFor
                    << std::endl;
        });
  }
  if (orvel::stopped()) orvel::awaitEnd();
  std::size_t resting = 0;
  const diduro::VerdictNotes notes = notesOf(closed, &resting);
  // As for trace theories: the verdict lines went out before the notes were known.
  if (!notes.empty()) {
    std::set<std::string> noted;
    for (const auto& [key, note] : notes)
      noted.insert(key.starts_with("LHS: ") || key.starts_with("RHS: ") ? key.substr(5) : key);
    std::cerr << "the verdicts above with their notes:\n"
              << utils::render(diduro::prettyClosedDiffSummary(
                     closed, [&](const std::string& name) { return noted.contains(name); }, notes,
                     searchStops(unfinished)))
              << "\n";
  }
  int status;
  if (a.render.step) {
    status = orvel::renderDiffStep(*a.render.step, renderOptions(a), closed, out ? &*out : nullptr);
  } else {
    status = emit(out, shown(closed, unfinished, false));
  }
  if (status == 0) {
    std::cout.flush();
    // Said before the final lines, which stay the run's last.
    const bool quit = a.quitOnWarning && resting > 0;
    if (quit)
      std::cerr << "orvel: status 1 by --quit-on-warning: the notes of the verdicts above\n";
    finalWarning(failedChecks, resting, untestedFlags);
    if (quit) return 1;
  }
  return status;
}

}  // namespace orvel
