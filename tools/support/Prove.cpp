#include "tools/support/Prove.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <variant>

#include "Diduro/Checks/Flags.hpp"
#include "Diduro/Checks/MessageDerivationChecks.hpp"
#include "Diduro/Checks/Verdicts.hpp"
#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/Reports.hpp"
#include "Diduro/Reader/Preprocessor.hpp"
#include "Diduro/Reader/TextAfterEnd.hpp"
#include "Diduro/Solver/Goals/RankingOracle.hpp"
#include "Diduro/Solver/Sources/SourcesPrecompute.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "Diduro/Tools/RuleVariants.hpp"
#include "tools/support/Watch.hpp"

namespace orvel {

namespace ps = utils::parsec;
namespace tp = diduro::reader;

std::chrono::steady_clock::time_point runStart;

orvel::RenderOptions renderOptions(const ProveArgs& a) {
  return orvel::RenderOptions{a.render.format, a.render.graph, a.render.fullNodes};
}

namespace {

// The output file of --output, opened before any work so that an unwritable place fails at once;
// false when it cannot be opened.
bool openOutput(const ProveArgs& a, std::optional<OutputFile>& out) {
  if (!a.output) return true;
  out.emplace();
  return out->open(*a.output);
}

bool holdsProcesses(const diduro::OpenDiduro& thy) {
  for (const auto& item : thy._thyItems)
    if (const auto* t = std::get_if<diduro::TranslationItem<diduro::TranslationElement>>(&item))
      if (std::holds_alternative<diduro::ProcessItem>(t->element) ||
          std::holds_alternative<diduro::ProcessDefItem>(t->element))
        return true;
  return false;
}

// The theory's text: the file's bytes, or standard input's for "-"; the messages about items find
// their places in it.
std::optional<std::string> theoryText(const ProveArgs& a) {
  if (a.file == "-") {
    std::string text(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
    if (std::cin.bad()) throw ps::InputError("cannot read standard input");
    return text;
  }
  // Anything but a regular file is left to the reader, which refuses it with its own message.
  struct stat st {};
  if (::stat(a.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(a.file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

// The wellformedness report of the theory as read, with the action checks on.
int checkTheory(const ProveArgs& a, const diduro::TheoryPlaces& places,
                const diduro::OpenDiduro& thy, const diduro::SignatureWithMaude& sig,
                std::size_t& failed) {
  return reportChecks(a, &places, failed,
                      [&] { return diduro::checkWellformedness(true, thy, sig); });
}

}  // namespace

int emit(std::optional<OutputFile>& out, const std::string& text) {
  if (out) return out->write(text) ? 0 : 1;
  orvel::printOutput(text);
  return 0;
}

namespace {

// A name that matches no lemma, with the lemmas there are (status 2).
int noSuchLemma(const std::string& what, const std::vector<std::string>& lemmaNames) {
  std::cerr << "orvel: " << what;
  if (lemmaNames.empty()) {
    std::cerr << "; it has no lemmas\n";
  } else {
    std::cerr << "; its lemmas:";
    for (std::size_t i = 0; i < lemmaNames.size(); ++i)
      std::cerr << (i == 0 ? " " : ", ") << lemmaNames[i];
    std::cerr << "\n";
  }
  return 2;
}

}  // namespace

int checkSelection(const ProveArgs& a, const std::vector<std::string>& lemmaNames) {
  for (const auto& arg : a.lemmas) {
    bool found = false;
    for (const auto& n : lemmaNames) found = found || diduro::lemmaArgumentMatches(arg, n);
    if (!found) return noSuchLemma("no lemma of the theory matches `" + arg + "'", lemmaNames);
  }
  if (a.render.step) {
    const std::string lemma = stepParts(*a.render.step)[0];
    if (std::find(lemmaNames.begin(), lemmaNames.end(), lemma) == lemmaNames.end())
      return noSuchLemma("--render: the theory has no lemma `" + lemma + "'", lemmaNames);
  }
  return 0;
}

// A closing's Maude query that has taken this long gets a progress line.
constexpr std::chrono::seconds kSlowMaudeQuery{5};

// The one Maude that serves the checks, the intruder's variant rules and the whole closing. A Maude
// that dies later goes up as a ProcessGone, which `finish` reports with status 3.
std::optional<diduro::SignatureWithMaude> startMaude(const ProveArgs& a,
                                                     const diduro::SignaturePure& sig) {
  term::maude::setSlowQueryReporter([](const std::string& task) {
    std::cerr << "orvel: Maude has been " << task << " for " << kSlowMaudeQuery.count() << " s\n"
              << std::flush;
  });
  try {
    return diduro::toSignatureWithMaude(a.maude, sig);
  } catch (const utils::ProcessError& e) {
    std::cerr << "orvel: cannot start Maude: " << e.what() << "\n";
    return std::nullopt;
  }
}

extern const diduro::AutoRoveru kAutoRoveru;
const diduro::AutoRoveru kAutoRoveru(std::nullopt, std::nullopt, std::nullopt,
                                     diduro::SolutionExtractor::CutMixed, false);

// The prover the command line asks for: its bound and its extractor.
diduro::AutoRoveru autoRoveruOf(const ProveArgs& a) {
  return diduro::AutoRoveru(std::nullopt, std::nullopt, a.bound, a.cut, false);
}

// A lemma or restriction whose formula has no guarded form is the user's mistake: its message
// names the file, the line and column where the formula starts (an embedded restriction's inside
// its rule) and the item, with the library's text (which quotes the formula); status 1 before
// closing.
int checkGuarded(const diduro::TheoryPlaces& places,
                 const std::optional<diduro::UnguardedFormula>& unguarded) {
  if (!unguarded) return 0;
  std::cerr << places.at(places.formula(unguarded->keyword, unguarded->name)) << " "
            << unguarded->keyword << " " << unguarded->name << ": " << unguarded->message << "\n";
  return 1;
}

constexpr std::chrono::milliseconds kProofSearchMaudeCpu{600000};

term::maude::Limits maudeLimits(const ProveArgs& a, bool closing) {
  const std::chrono::milliseconds d = a.maudeTimeout ? *a.maudeTimeout
                                      : closing      ? std::chrono::milliseconds::max()
                                                     : kProofSearchMaudeCpu;
  term::maude::Limits l;
  l.unify = l.variants = l.normalise = d;
  if (closing) l.reportAfter = kSlowMaudeQuery;
  return l;
}

// Text after the theory's "end" is never read. An item there (a stray "end" above the lemmas) is a
// mistake that would drop it without a verdict: an error at its place (1). Other text is a
// warning naming its place (0). Under --quit-on-warning the checks' stop follows.
int textAfterEnd(const ProveArgs& a, const std::optional<std::string>& text,
                 const std::optional<ps::SourcePos>& at, std::size_t& warned) {
  if (!at) return 0;
  const std::string place = std::string(a.file == "-" ? "<stdin>" : a.file) + ":" +
                            std::to_string(at->line) + ":" + std::to_string(at->column) + ": ";
  std::string word;
  if (text) {
    std::size_t offset = 0;
    for (long line = 1; line < at->line && offset != std::string::npos; ++line)
      offset = text->find('\n', offset) == std::string::npos ? std::string::npos
                                                             : text->find('\n', offset) + 1;
    if (offset != std::string::npos) {
      offset += static_cast<std::size_t>(at->column - 1);
      while (offset < text->size() &&
             (std::isalnum(static_cast<unsigned char>((*text)[offset])) || (*text)[offset] == '_'))
        word += (*text)[offset++];
    }
  }
  static const std::set<std::string> items = {
      "rule",      "lemma",     "restriction", "builtins",       "functions",
      "function",  "equations", "macros",      "predicates",     "predicate",
      "heuristic", "tactic",    "options",     "axiom",          "test",
      "process",   "let",       "equivLemma",  "diffEquivLemma", "export"};
  if (items.contains(word)) {
    std::cerr << place << "a " << word
              << " after the theory's `end' would not be read: the theory ends at its first "
                 "`end' (move that `end' to the end of the file)\n";
    return 1;
  }
  std::cerr << "orvel: warning: " << place << "text after the theory's `end' is not read\n";
  ++warned;
  return 0;
}

// A -D flag that no "#ifdef" of the theory tests is most likely misspelt: a warning naming the
// flags it does test; the count of such flags. Nothing the checks found: the final WARNING line
// names them on their own.
std::size_t warnUntestedFlags(const ProveArgs& a, const std::optional<std::string>& text) {
  if (a.flags.empty() || !text) return 0;
  const std::set<std::string> tested =
      diduro::flagsTested(*text, a.file == "-" ? std::nullopt : std::optional(a.file));
  std::size_t warned = 0;
  for (const auto& flag : a.flags) {
    if (tested.contains(flag)) continue;
    std::cerr << "orvel: warning: no #ifdef of the theory tests the flag `" << flag << "'";
    if (tested.empty()) {
      std::cerr << "; it tests none\n";
    } else {
      std::cerr << "; it tests:";
      for (const auto& t : tested) std::cerr << " " << t;
      std::cerr << "\n";
    }
    ++warned;
  }
  return warned;
}

// The check refuses the formula, and the run goes on as after any failed check: the warning says
// what to write instead, and every verdict says the checks failed.
void warnReducibleFormulas(const diduro::TheoryPlaces& places,
                           const std::vector<diduro::ReducibleFormula>& found) {
  for (const auto& r : found) {
    std::cerr << "orvel: warning: " << places.at(places.formula(r.keyword, r.name)) << " "
              << r.keyword << " " << r.name << ": its formula applies ";
    for (std::size_t i = 0; i < r.symbols.size(); ++i) {
      const std::string& s = r.symbols[i];
      std::cerr << (i == 0                      ? ""
                    : i + 1 == r.symbols.size() ? " and "
                                                : ", ")
                << "`" << (s == "exp" ? "^" : s) << "'";
    }
    std::cerr << (r.symbols.size() == 1 ? ", which an equation rewrites"
                                        : ", which equations rewrite")
              << ": a formula's terms may hold only symbols without equations, so the verdicts "
                 "of this run may be wrong; write the term the equations leave\n";
  }
}

int quitOnWarning(const std::string& why) {
  std::cerr << "orvel: stopped by --quit-on-warning: " << why << "\n";
  return 1;
}

// The run's time, then the final lines of a run with untested -D flags, checks that warned or
// verdicts that carry notes.
void finalWarning(std::size_t failed, std::size_t noted, std::size_t untestedFlags) {
  std::cerr << "finished in " << seconds(std::chrono::steady_clock::now() - runStart) << " s\n";
  if (untestedFlags > 0)
    std::cerr << "WARNING: " << untestedFlags
              << " -D flag(s) that no #ifdef tests (see the warning above); the run went as "
                 "without them\n";
  if (failed == 0 && noted == 0) {
    std::cerr << std::flush;
    return;
  }
  std::cerr << "WARNING: ";
  if (failed > 0) std::cerr << failed << " wellformedness check(s) failed";
  if (failed > 0 && noted > 0) std::cerr << " and ";
  if (noted > 0)
    std::cerr << noted
              << " verdict(s) rest on lemmas that are not proven or on actions no rule has";
  std::cerr << "; the verdicts above may be wrong (see the "
            << (failed > 0 && noted > 0 ? "report and the notes"
                : failed > 0            ? "report"
                                        : "notes beside them")
            << " above)" << std::endl;
}

namespace {

int runProveTrace(const ProveArgs& a, std::optional<OutputFile>& out,
                  const std::optional<std::string>& text, const diduro::TheoryPlaces& places) {
  std::optional<ps::SourcePos> afterEnd;
  diduro::OpenDiduro thy = [&] {
    if (a.file != "-") return tp::parseOpenDiduro(a.flags, a.file, afterEnd);
    auto r = tp::parseOpenDiduroString(a.flags, *text, afterEnd);
    if (r.index() == 0) throw tp::ParseFailure(std::move(std::get<0>(r)));
    return std::move(std::get<1>(r));
  }();
  std::vector<std::string> lemmaNames;
  for (const auto& item : thy._thyItems)
    if (const auto* l = std::get_if<diduro::LemmaItem<diduro::ProofSkeleton>>(&item))
      lemmaNames.push_back(l->lemma._lName);
  if (const int status = checkSelection(a, lemmaNames); status != 0) return status;
  setOptions(a, thy._thyOptions);
  if (a.heuristic) thy._thyHeuristic = commandLineRankings(*a.heuristic, false, a.file);
  if (holdsProcesses(thy))
    std::cerr
        << "orvel: warning: the theory's processes are not translated into rules (that translation "
           "is outside the library); its lemmas are proved over its rules alone\n";

  const auto start = std::chrono::steady_clock::now();
  std::optional<diduro::SignatureWithMaude> sig = startMaude(a, thy._thySignature);
  if (!sig) return 3;
  sig->_sigMaudeInfo = sig->_sigMaudeInfo.withLimits(maudeLimits(a, true));
  std::size_t failedChecks = 0;
  if (const int status = textAfterEnd(a, text, afterEnd, failedChecks); status != 0) return status;
  const std::size_t untestedFlags = warnUntestedFlags(a, text);
  if (a.check) {
    if (const int status = checkTheory(a, places, thy, *sig, failedChecks); status != 0)
      return status;
    warnReducibleFormulas(places, diduro::reducibleFormulas(thy));
  }
  if (a.quitOnWarning && (failedChecks > 0 || untestedFlags > 0))
    return quitOnWarning("the warning above");
  // After the report, which says more of a formula's faults; before closing, which would fail on
  // it.
  if (const int status = checkGuarded(places, diduro::firstUnguardedFormula(thy)); status != 0)
    return status;
  thy = diduro::addIntrRuleACs(diduro::builtinIntruderRules(false, sig->_sigMaudeInfo),
                               std::move(thy));
  // The auxiliary theories need the intruder's rules that the theory itself is closed with.
  if (a.derivcheck) {
    const int status = reportChecks(a, &places, failedChecks, [&] {
      return diduro::checkVariableDeducability(thy, *sig, false,
                                               diduro::runAutoRoveru(kAutoRoveru));
    });
    if (status != 0) return status;
  }
  // The report forces the sources, which closing leaves to be computed when first needed: the
  // time said is that of closing with the precomputation.
  ClosingWatch closingWatch;
  diduro::ClosedDiduro closed = diduro::closeDiduroWithMaude(*sig, thy, a.autoSources, true);
  const std::string precomputation = utils::render(diduro::prettyPrecomputation(closed));
  closingWatch.stop();
  std::cerr << "closed in " << seconds(std::chrono::steady_clock::now() - start) << " s\n"
            << precomputation << std::endl;
  // Sources left with partial deconstructions: the search may not end.
  for (const std::string& line : diduro::partialDeconstructionsHint(closed))
    std::cerr << line << "\n";
  std::cerr << std::flush;

  // Rendering one lemma's step needs no other lemma's proof.
  const std::vector<std::string> wanted =
      a.lemmas.empty() && a.render.step ? std::vector<std::string>{stepParts(*a.render.step)[0]}
                                        : a.lemmas;
  auto select = [wanted](const diduro::ClosedLemma& l) {
    if (wanted.empty()) return true;
    for (const auto& arg : wanted)
      if (diduro::lemmaArgumentMatches(arg, l._lName)) return true;
    return false;
  };
  for (const std::string& line : diduro::unreplayedProofLines(closed, select))
    std::cerr << line << std::endl;
  closed._thySignature._sigMaudeInfo =
      closed._thySignature._sigMaudeInfo.withLimits(maudeLimits(a, false));
  // The verdicts of this run only: a lemma not selected keeps the proof it came with.
  // After a failed check every verdict may be wrong, and says so where it is read; `resting`
  // counts the verdicts that rest on other lemmas, as the final WARNING does.
  const auto notesOf = [&](const diduro::ClosedDiduro& thy, std::size_t* resting) {
    diduro::VerdictNotes notes = diduro::verdictNotes(thy);
    for (const auto& lemma : diduro::getLemmas(thy))
      if (!select(lemma)) notes.erase(lemma._lName);
    if (resting) *resting = notes.size();
    if (failedChecks > 0)
      for (const auto& lemma : diduro::getLemmas(thy))
        if (select(lemma)) {
          std::string& note = notes[lemma._lName];
          note += note.empty() ? kChecksFailedNote : std::string(", ") + kChecksFailedNote;
        }
    return notes;
  };
  // The summary says a stop in place of the count; the printed theory in its lemma's note.
  const auto shown = [&](const diduro::ClosedDiduro& thy, const Unfinished& stops) {
    const diduro::VerdictNotes notes = notesOf(thy, nullptr);
    return utils::render(a.summary
                             ? diduro::prettyClosedSummary(thy, notes, select, searchStops(stops))
                             : diduro::prettyClosedDiduro(thy, withStops(notes, stops))) +
           "\n";
  };
  Unfinished unfinished;
  {
    // The theory as a stop would show it: each search's proof put in place as it goes.
    diduro::ClosedDiduro now = closed;
    std::vector<std::string> keys;
    for (const auto& lemma : diduro::getLemmas(closed))
      if (select(lemma)) keys.push_back(lemma._lName);
    Found found(unfinished, std::move(keys),
                [&](const Unfinished& stops) { return shown(now, stops); });
    const PlaceProof place = [&now](const diduro::ProofContext& ctx,
                                    const diduro::IncrementalProof& proof) {
      for (auto& item : now._thyItems)
        if (auto* l = std::get_if<diduro::LemmaItem<diduro::IncrementalProof>>(&item))
          if (l->lemma._lName == ctx._pcLemmaName) {
            l->lemma._lProof = proof;
            return;
          }
    };
    SearchWatch watch(a.maxMemory);
    const DeferredStops stops(watch);
    closed =
        diduro::proveDiduro(select,
                            reportingRoveru(diduro::runAutoRoveru(autoRoveruOf(a), watch.monitor()),
                                            watch, unfinished, {}, &found, place),
                            closed);
  }
  if (orvel::stopped()) orvel::awaitEnd();
  std::size_t resting = 0;
  const diduro::VerdictNotes notes = notesOf(closed, &resting);
  // Each verdict line went out as its search ended, before the notes, which look at the lemmas a
  // proof rests on: the noted verdicts are said again with their notes, where the final WARNING
  // points.
  if (!notes.empty())
    std::cerr << "the verdicts above with their notes:\n"
              << utils::render(diduro::prettyClosedSummary(
                     closed, notes,
                     [&](const diduro::ClosedLemma& l) { return notes.contains(l._lName); },
                     searchStops(unfinished)))
              << "\n";
  int status;
  if (a.render.step) {
    status = orvel::renderStep(*a.render.step, renderOptions(a), closed, out ? &*out : nullptr);
  } else {
    status = emit(out, shown(closed, unfinished));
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

}  // namespace

// The output file opened and the theory's text read before any work; a rule that closing finds
// ill-sorted is the user's mistake, with the rule's place.
int runProve(const ProveArgs& a) {
  diduro::sayEachSaturationTextOnce();
  if (a.oracleTimeout) diduro::setOracleDeadline(*a.oracleTimeout);
  std::optional<OutputFile> out;
  if (!openOutput(a, out)) return 1;
  const std::optional<std::string> text = theoryText(a);
  const diduro::TheoryPlaces places(a.file == "-" ? "<stdin>" : a.file, text);
  try {
    return a.diff ? runProveDiff(a, out, text, places) : runProveTrace(a, out, text, places);
  } catch (const diduro::IllSortedSumError& e) {
    std::cerr << places.at(places.item("rule", e.rule())) << " " << e.what() << "\n";
    return 1;
  }
}

}  // namespace orvel
