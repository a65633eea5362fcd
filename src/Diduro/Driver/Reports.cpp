/*
 * Turns a closed theory into message lines about two things: stored proofs that no longer replay,
 * and sources that still hold unsolved chains. For proofs, each lemma's tree is searched for its
 * first broken step, which becomes one line. For sources, the open chains of every case are summed
 * and a few of the messages behind them are named; the overloads for whole theories pick the
 * sources and pass them to the one that counts.
 */
#include "Diduro/Driver/Reports.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Solver/Goals/ProofMethod.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// Walks the tree depth first with an explicit stack and returns at the first broken step.
std::optional<UnreplayedStep> firstUnreplayedStep(const IncrementalProof& p) {
  struct Visit {
    const IncrementalProof* tree;
    std::string path;
  };
  std::vector<Visit> todo{{&p, ""}};
  while (!todo.empty()) {
    // Copied because pop_back destroys the stack entry.
    const Visit v = todo.back();
    todo.pop_back();
    const auto& step = root(*v.tree);
    const auto& cases = children(*v.tree);
    const auto* sorry = std::get_if<Sorry>(&step.psMethod);
    // A replaced step is recognised by this exact reason and a single child under the empty name;
    // the child holds the stored step to print.
    if (sorry && sorry->reason == std::optional<std::string>("invalid proof step encountered") &&
        cases.size() == 1 && cases.begin()->first.empty())
      return UnreplayedStep{v.path,
                            utils::render(prettyProofMethod(root(cases.begin()->second).psMethod))};
    // A stored case the solver no longer makes keeps its steps without a system.
    if (!step.psInfo)
      return UnreplayedStep{v.path, utils::render(prettyProofMethod(step.psMethod))};
    // Any other sorry that has a system is an ordinary open end, so nothing below it is searched.
    if (sorry) continue;
    // Pushed in reverse so that the first case is popped first. An empty case name adds nothing to
    // the path: "a", then "", then "b" gives "a/b".
    for (auto it = cases.rbegin(); it != cases.rend(); ++it)
      todo.push_back({&it->second, it->first.empty()
                                       ? v.path
                                       : v.path + (v.path.empty() ? "" : "/") + it->first});
  }
  return std::nullopt;
}

std::vector<std::string> unreplayedProofLines(
    const ClosedDiduro& thy, const std::function<bool(const ClosedLemma&)>& selected) {
  std::vector<std::string> lines;
  for (const auto& item : thy._thyItems) {
    const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&item);
    if (!l) continue;
    const auto at = firstUnreplayedStep(l->lemma._lProof);
    if (!at) continue;
    // The selection changes only the wording; an unselected lemma is reported too.
    lines.push_back("lemma " + l->lemma._lName + ": stored proof does not replay at " +
                    (at->path.empty() ? "its root" : at->path) + ": " + at->step + "; " +
                    (selected(l->lemma) ? "proved again" : "kept as sorry"));
  }
  return lines;
}

std::vector<std::string> partialDeconstructionsHint(const ClosedDiduro& thy) {
  return partialDeconstructionsHint(thy._thyCache._crcRefinedSources.get());
}

std::vector<std::string> partialDeconstructionsHint(const ClosedDiffDiduro& thy) {
  std::vector<std::string> lines;
  for (Side side : {Side::LHS, Side::RHS}) {
    std::vector<std::string> hint =
        partialDeconstructionsHint(getDiffSource(side, true, SourceKind::RefinedSource, thy));
    // The second choice of sources is asked only when the first has no open chains.
    if (hint.empty())
      hint = partialDeconstructionsHint(getDiffSource(side, false, SourceKind::RefinedSource, thy));
    for (std::string& line : hint) lines.push_back((side == Side::LHS ? "LHS: " : "RHS: ") + line);
  }
  return lines;
}

// The count covers every open chain, while names are given once per message: two cases with 2 and
// 1 chains on the same message give 3 and one named line.
std::vector<std::string> partialDeconstructionsHint(const std::vector<Source>& sources) {
  constexpr std::size_t kShown = 3;
  std::size_t count = 0;
  std::vector<std::pair<std::string, std::size_t>> seen;
  std::vector<std::string> shown;
  bool more = false;
  for (const Source& src : sources)
    for (const auto& c : src._cdCases.getDisj) {
      const std::size_t open = unsolvedChains(c.second).size();
      if (open == 0) continue;
      count += open;
      // The protocol rule whose message the intruder takes apart, and that message.
      bool named = false;
      for (const auto& [node, rule] : c.second._sNodes) {
        if (!isProtocolRuleName(ruleName(rule))) continue;
        // Only the first Out conclusion is used, and setting named ends the loop.
        for (std::size_t k = 0; k < rule._rConcs.size() && !named; ++k) {
          const auto sent = outFactView(rule._rConcs[k]);
          if (!sent) continue;
          named = true;
          std::pair<std::string, std::size_t> key(getRuleName(rule), k);
          if (std::find(seen.begin(), seen.end(), key) != seen.end()) break;
          seen.push_back(key);
          if (shown.size() < kShown) {
            shown.push_back("  " + key.first + " sends " +
                            utils::render(term::prettyLNTerm(*sent)));
          } else {
            more = true;
          }
        }
        // Stops at the first protocol rule node, even if that rule sends nothing.
        break;
      }
      // Open chains without a message to name still show up as the closing dots.
      if (!named) more = true;
    }
  if (count == 0) return {};
  std::vector<std::string> lines{
      std::to_string(count) +
      " partial deconstructions left: the proof search may not terminate. Add a [sources] lemma, "
      "or try --auto-sources or --heuristic=S."};
  // Four distinct messages give five lines: the summary, three names and the dots.
  lines.insert(lines.end(), shown.begin(), shown.end());
  if (more) lines.push_back("  ...");
  return lines;
}

}  // namespace diduro
