// orvel prove: a theory read, checked, closed and proved, its verdicts or the theory with its
// proofs printed; the pieces that trace and diff theories share.
#pragma once

#include <chrono>
#include <cstddef>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Checks/Guardedness.hpp"
#include "Diduro/Checks/Places.hpp"
#include "Diduro/Checks/Wellformedness/Wellformedness.hpp"
#include "Diduro/Model/Signature.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Reader/Parser.hpp"
#include "term/maude/Deadline.hpp"
#include "tools/support/Arguments.hpp"
#include "tools/support/Output.hpp"
#include "tools/support/Render.hpp"
#include "utils/Doc.hpp"
#include "utils/Parsec.hpp"
#include "utils/Process.hpp"

namespace orvel {

// When the run started: its end says how long it took.
extern std::chrono::steady_clock::time_point runStart;

// The whole of prove: the output file opened and the theory's text read before any work; a rule
// that closing finds ill-sorted is the user's mistake, with the rule's place.
int runProve(const ProveArgs& a);

// ---- shared by trace and diff theories --------------------------------------------------------

// A diff theory proved.
int runProveDiff(const ProveArgs& a, std::optional<OutputFile>& out,
                 const std::optional<std::string>& text, const diduro::TheoryPlaces& places);

RenderOptions renderOptions(const ProveArgs& a);

// The text on standard output, or into the --output file; 1 when that cannot be written.
int emit(std::optional<OutputFile>& out, const std::string& text);

// A lemma argument that matches no lemma is most likely a typo: the run stops (status 2) with the
// lemmas the theory has, before any work; so does a --render of a lemma the theory lacks.
int checkSelection(const ProveArgs& a, const std::vector<std::string>& lemmaNames);

// The command line's choices in a theory's options (trace and diff options name them alike).
template <class Options>
void setOptions(const ProveArgs& a, Options& options) {
  options._lemmasToProve = a.lemmas;
  if (a.openChains) options._openChainsLimit = *a.openChains;
  if (a.saturation) options._saturationLimit = *a.saturation;
}

// The one Maude that serves the checks, the intruder's variant rules and the whole closing. A Maude
// that dies later goes up as a ProcessGone, which `finish` reports with status 3.
std::optional<diduro::SignatureWithMaude> startMaude(const ProveArgs& a,
                                                     const diduro::SignaturePure& sig);

// The prover of the message-derivation checks.
extern const diduro::AutoRoveru kAutoRoveru;

// The prover the command line asks for: its bound and its extractor.
diduro::AutoRoveru autoRoveruOf(const ProveArgs& a);

// A lemma or restriction whose formula has no guarded form is the user's mistake: its message
// names the file, the line and column where the formula starts (an embedded restriction's inside
// its rule) and the item, with the library's text (which quotes the formula); status 1 before
// closing.
int checkGuarded(const diduro::TheoryPlaces& places,
                 const std::optional<diduro::UnguardedFormula>& unguarded);

// Maude's deadlines: none while closing (variants take what they take) unless --maude-timeout
// sets one; during proof search a CPU limit that honest queries do not come near.
term::maude::Limits maudeLimits(const ProveArgs& a, bool closing);

// Text after the theory's "end" is never read. An item there (a stray "end" above the lemmas) is a
// mistake that would drop it without a verdict: an error at its place (1). Other text is a
// warning naming its place, counted in `warned` as a failed check (0). Under --quit-on-warning the
// checks' stop follows.
int textAfterEnd(const ProveArgs& a, const std::optional<std::string>& text,
                 const std::optional<utils::parsec::SourcePos>& at, std::size_t& warned);

// A -D flag that no "#ifdef" of the theory tests is most likely misspelt: a warning naming the
// flags it does test; the count of such flags. Nothing the checks found: the final WARNING line
// names them on their own.
std::size_t warnUntestedFlags(const ProveArgs& a, const std::optional<std::string>& text);

// A warning at the formula of each lemma or restriction that applies a symbol an equation
// rewrites, naming the symbols (the checks' report lists the whole term only).
void warnReducibleFormulas(const diduro::TheoryPlaces& places,
                           const std::vector<diduro::ReducibleFormula>& found);

// The stop of --quit-on-warning, which says what made it (1).
int quitOnWarning(const std::string& why);

// The run's time, then the final lines of a run with untested -D flags, checks that warned or
// verdicts that carry notes.
void finalWarning(std::size_t failed, std::size_t noted = 0, std::size_t untestedFlags = 0);
// The note of every verdict of a run whose checks failed.
inline constexpr const char* kChecksFailedNote = "though the wellformedness checks failed";

// A report of the checks, on standard error when it is not empty; with `places`, each message that
// names an item with the line of that item. 0 goes on to closing; 1 stops at a warning under
// --quit-on-warning; 3 when Maude failed while checking. `failed` counts the checks that warned (a
// check may warn more than once).
template <class Check>
int reportChecks(const ProveArgs& a, const diduro::TheoryPlaces* places, std::size_t& failed,
                 Check&& check) {
  diduro::WfErrorReport report;
  try {
    report = check();
  } catch (const utils::ProcessError& e) {
    std::cerr << "orvel: " << e.what() << "\n";
    return 3;
  }
  if (report.empty()) return 0;
  std::set<std::string> topics;
  for (const auto& w : report) topics.insert(w.topic);
  failed += topics.size();
  if (places) report = diduro::placeReport(*places, std::move(report));
  std::cerr << utils::render(diduro::prettyWfErrorReport(report)) << std::endl;
  return a.quitOnWarning ? quitOnWarning("the report above") : 0;
}

}  // namespace orvel
