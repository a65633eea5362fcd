// Computing the sources of a closed theory: one raw source per premise fact shape and per
// intruder-knowledge message shape, saturated step by step within the theory's limits, then
// refined under the sources lemmas. Closing waits for these and every later proof applies them,
// so the result is the same on every run, whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "Diduro/Solver/Sources/Sources.hpp"
#include "term/MaudeSig.hpp"
#include "utils/Integer.hpp"
#include "utils/Lazy.hpp"
#include "utils/Warn.hpp"

namespace diduro {

// ---- the entry points ----------------------------------------------------------------------

// The raw sources: first one per premise shape of the rules (in shape order), then one per
// knowledge message (in group order), each solved once in an empty system of kind `RawSource`
// holding `formulas` as lemmas, then saturated; the case-name parts keep only "_", ASCII letters
// and digits, and parts left empty are dropped. Reads neither the context's trace quantifier nor
// its lemma name.
std::vector<Source> precomputeSources(const IntegerParameters& params, const ProofContext& pc,
                                      const std::vector<LNGuarded>& formulas);

// Saturates every case of every source, step by step, using the sources of at most one case as
// it goes; the same sources in the same order with the same goals, only their cases changed.
// Writes its progress on standard error when `_showSaturationSteps` is on, and the open-chains
// text at most once per call whatever the switch says. The sources of one step are refined in
// parallel; the result does not depend on the schedule.
std::vector<Source> saturateSources(const IntegerParameters& params, const ProofContext& pc,
                                    std::vector<Source> sources);

// The sources recomputed under the assumptions: without any, only the cases' source kind becomes
// `RefinedSource` and nothing is written; with some, they join every case's formulas, the
// sources are saturated again (writing what saturation writes) and every case is cleaned of its
// formulas, solved formulas and disjunction goals.
std::vector<Source> refineWithSourceAsms(const IntegerParameters& params,
                                         const std::vector<LNGuarded>& assumptions,
                                         const ProofContext& pc, std::vector<Source> sources);

// For every case, in order, the number of its chain goals not yet solved.
std::vector<std::size_t> unsolvedChainConstraints(const Source& s);

// Every cache of a theory saturates alike (four for a diff theory, all again after the automatic
// sources lemma): a caller that shows one run to a user has each saturation text said once in the
// run, from then on; otherwise every saturation says its own.
void sayEachSaturationTextOnce();

// ---- pieces, exposed for their tests -------------------------------------------------------

// (fact tag, number of terms), ordered by tag then number.
using PremiseShape = std::pair<FactTag, std::int64_t>;

namespace sources_precompute {

// The shapes of the protocol, deduction and term facts among the premises and conclusions of
// all rules, sorted, each once.
std::vector<PremiseShape> premiseShapes(const ClassifiedRules& rules);

// The messages whose knowledge gets a source: the fresh variable; the bilinear map of two
// messages (bilinear pairing only); the natural one and the sum of two naturals (natural numbers
// only); every free symbol that is not implicit and is private or takes arguments, applied to
// message variables. Grouped so, the groups sorted and de-duplicated.
std::vector<term::LNTerm> knowledgeMessages(const term::MaudeSig& sig);

// The goals the raw sources are for: premise 0 of node "i" (index 0) on the shape's tag with the
// message variables "t" 1 to k, and a KU action of that node on the message.
Goal premiseShapeGoal(const PremiseShape& shape);
Goal knowledgeGoal(const term::LNTerm& message);

// The goal inserted into `initial` and solved: one case per case of the solving, named by it.
Source rawSource(const ProofContext& pc, const System& initial, const Goal& g);

// "_", ASCII letters and digits kept in order; parts left empty dropped.
CaseNameParts cleanCaseNameParts(const CaseNameParts& parts);

// What ends a saturation step n under the limit: go on (the step changed something and n is
// within the limit), give up (n is beyond the limit, changed or not), or stop because nothing
// changed. With a limit of 1 or more at most limit + 1 steps run; below 1, exactly one.
enum class SaturationVerdict : std::uint8_t { Continue, Aborted, Done };
SaturationVerdict saturationVerdict(const utils::Integer& step, const utils::Integer& limit,
                                    bool changed);

// The standard-error texts of saturation, without line breaks.
std::string saturationStepText(const utils::Integer& step, const utils::Integer& limit);
std::string saturationAbortedText(const utils::Integer& limit);
std::string saturationDoneText();
std::string openChainsText(const utils::Integer& limit);
// The line after a call that stopped solving open chains: whether the `open` chains left in its
// result (partial deconstructions) were the price of the stop.
std::string openChainsOutcomeText(std::size_t open);

// Writes a saturation text as the caller chose (`sayEachSaturationTextOnce`).
void saySaturationText(std::string_view text);

// Runs steps 1, 2, ... (`step(n)` gives whether step n changed something, and its result) until
// the verdict ends them; the result of the last step computed. Each verdict writes its text when
// `show` is on.
template <class F>
auto saturationLoop(const utils::Integer& limit, bool show, F step) {
  for (utils::Integer n = 1;; ++n) {
    auto [changed, result] = step(n);
    switch (saturationVerdict(n, limit, changed)) {
      case SaturationVerdict::Continue:
        if (show) saySaturationText(saturationStepText(n, limit));
        break;
      case SaturationVerdict::Aborted:
        if (show) saySaturationText(saturationAbortedText(limit));
        return result;
      case SaturationVerdict::Done:
        if (show) saySaturationText(saturationDoneText());
        return result;
    }
  }
}

// The sources of at most one case, in order: those saturation may apply.
std::vector<Source> usableSources(const std::vector<Source>& sources);

// Solving one case of a source ahead of time, repeatedly, until no goal is safe to solve, no
// deconstruction goal is left and no usable source serves a useful goal. Its result is (whether
// any case-name part was gathered, the gathered parts); a contradictory branch yields nothing.
// `usable` and `openChains` are shared read-only by the parallel tasks of one step (the lazy text
// is written on first read and then reads as false); `goal` is the source's goal, named only in
// the diagnostic of a case that never ends (a debug-checks build gives up after
// `kCaseStepCap` steps with "saturateCase: no end after N steps").
struct SaturateCase {
  const std::vector<Source>* usable = nullptr;
  utils::Integer openChainsLimit;
  utils::Lazy<bool> openChains;
  const Goal* goal = nullptr;

  Cases<std::pair<bool, CaseNameParts>> operator()(const ProofContext& pc, RedState st) const;
};
inline constexpr std::uint64_t kCaseStepCap = 100000;

inline SaturateCase saturateCase(const std::vector<Source>& usable, utils::Integer openChainsLimit,
                                 utils::Lazy<bool> openChains, const Goal* goal = nullptr) {
  return SaturateCase{&usable, std::move(openChainsLimit), std::move(openChains), goal};
}

}  // namespace sources_precompute

}  // namespace diduro
