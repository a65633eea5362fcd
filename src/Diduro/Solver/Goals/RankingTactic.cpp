/*
 * Orders the open goals by a tactic of the theory. The requested name is resolved to a tactic,
 * whose presort fixes a base order; prio and deprio blocks are then each matched against that
 * whole presorted list, and what neither part holds goes between them. The presorted list stays
 * unchanged to the end, because the match flags are indexed by its positions and the log numbers
 * goals by them.
 */
#include "Diduro/Solver/Goals/RankingTactic.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "Diduro/Solver/Goals/RankingOracle.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"
#include "utils/Warn.hpp"

namespace diduro {

namespace {

// Returns a reference into `tactics`, so that list must outlive the result. The paths after the
// loop rely on `utils::fatal` not returning.
const Tactic& selectTactic(const Tactic& requested, const std::vector<Tactic>& tactics) {
  for (const Tactic& t : tactics)
    if (t._name == requested._name) return t;
  if (tactics.empty()) utils::fatal("No tactic has been written in the theory file");
  std::string names;
  // Walking backwards lists the tactics A, B, C of a theory as C,B,A.
  for (auto it = tactics.rbegin(); it != tactics.rend(); ++it) {
    if (!names.empty()) names.push_back(',');
    names.append(it->_name);
  }
  std::string text("The tactic specified ( ");
  utils::showString(text, requested._name);
  text.append(" ) is not written in the theory file, please chose among the following: ");
  utils::showString(text, names);
  utils::fatal(text);
}

// The goals of `presorted` that some block matches, grouped by the first matching block in block
// order, each group reordered by its block's ordering function when there is one. `matched` is
// set for every goal a block matched. Works for prios and deprios alike through the two field
// readers.
template <class Block, class TestsOf, class OrderOf>
std::vector<AnnotatedGoal> tacticBlockPart(const std::vector<Block>& blocks, TestsOf testsOf,
                                           OrderOf orderOf,
                                           const std::vector<AnnotatedGoal>& presorted,
                                           const ProofContext& ctxt, const System& sys,
                                           std::vector<bool>& matched) {
  std::vector<std::vector<AnnotatedGoal>> groups(blocks.size());
  for (std::size_t g = 0; g < presorted.size(); ++g) {
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const auto& tests = testsOf(blocks[b]);
      const bool hit = std::any_of(tests.begin(), tests.end(),
                                   [&](const auto& test) { return test(presorted[g], ctxt, sys); });
      // The first block with an accepting test takes the goal, and the break keeps later blocks
      // from seeing it, so a goal position lands in at most one group per call. A block without
      // tests matches nothing. Groups keep the presorted order because goals are visited in that
      // order.
      if (hit) {
        groups[b].push_back(presorted[g]);
        matched[g] = true;
        break;
      }
    }
  }
  std::vector<AnnotatedGoal> part;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (groups[b].empty()) continue;
    const auto& order = orderOf(blocks[b]);
    // Without an ordering function the group stays in presorted order; with one, its result is
    // taken as it is, even if goals were dropped. Empty groups never reach the function.
    std::vector<AnnotatedGoal> group = order ? (*order)(groups[b]) : std::move(groups[b]);
    for (auto& goal : group) part.push_back(std::move(goal));
  }
  return part;
}

bool tacticHasGoal(const std::vector<AnnotatedGoal>& goals, const AnnotatedGoal& g) {
  return std::find(goals.begin(), goals.end(), g) != goals.end();
}

constexpr const char* kTacticMarker = ">>>>>>>>>>>>>>>>>>>>>>>> ";

void logTacticCall(const std::vector<AnnotatedGoal>& presorted,
                   const std::vector<AnnotatedGoal>& ranked) {
  if (!utils::debugTexts()) return;
  std::string text;
  text.append(kTacticMarker).append("START INPUT\n");
  for (std::size_t i = 0; i < presorted.size(); ++i)
    text.append(std::to_string(i))
        .append(": ")
        .append(oracleGoalText(presorted[i].first))
        .append("\n");
  text.append("\n").append(kTacticMarker).append("START OUTPUT\n");
  for (const AnnotatedGoal& g : ranked) {
    // Output numbers are presorted positions, and equal goals print the position of the first. A
    // goal that an ordering function returned but the presorted list does not hold prints -1.
    const auto it = std::find(presorted.begin(), presorted.end(), g);
    text.append(it == presorted.end() ? std::string("-1") : std::to_string(it - presorted.begin()));
    text.append("\n");
  }
  text.append("\n").append(kTacticMarker).append("END Tactic call\n");
  utils::debugOutput(text);
}

}  // namespace

Ranking rankGoalsWithTactic(bool quit, const Tactic& requested, const std::vector<Tactic>& tactics,
                            const ProofContext& ctxt, const System& sys,
                            std::vector<AnnotatedGoal> goals) {
  const Tactic& tactic = selectTactic(requested, tactics);
  const std::vector<AnnotatedGoal> presorted =
      rankGoals(ctxt, tactic._presort, {tactic}, sys, std::move(goals)).ranked;

  std::vector<bool> byPrio(presorted.size(), false);
  std::vector<bool> byDeprio(presorted.size(), false);
  std::vector<AnnotatedGoal> prioPart = tacticBlockPart(
      tactic._prios, [](const Prio& p) -> const auto& { return p.functionsPrio; },
      [](const Prio& p) -> const auto& { return p.rankingPrio; }, presorted, ctxt, sys, byPrio);
  // Deprios see the full presorted list too, not what the prios left. Take presorted A, B, C, D
  // and no ordering functions: a first prio accepting C, a second accepting A and C, and one
  // deprio accepting A and D give C A, then B, then A D, logged as 2, 0, 1, 0, 3.
  std::vector<AnnotatedGoal> deprioPart = tacticBlockPart(
      tactic._deprios, [](const Deprio& d) -> const auto& { return d.functionsDeprio; },
      [](const Deprio& d) -> const auto& { return d.rankingDeprio; }, presorted, ctxt, sys,
      byDeprio);

  // Membership by value, not by the match flags: an ordering function may have dropped a goal
  // from its block, which then stays among the unmatched ones.
  std::vector<AnnotatedGoal> middle;
  for (const AnnotatedGoal& g : presorted)
    if (!tacticHasGoal(prioPart, g) && !tacticHasGoal(deprioPart, g)) middle.push_back(g);

  Ranking r;
  r.ranked = std::move(prioPart);
  r.ranked.reserve(r.ranked.size() + middle.size() + deprioPart.size());
  for (auto& g : middle) r.ranked.push_back(std::move(g));
  for (auto& g : deprioPart) r.ranked.push_back(std::move(g));

  // The flags decide here, not the parts: a goal that matched but was dropped by its ordering
  // function still prevents `ApplySorry`. An empty goal list has no match, so `quit` alone then
  // asks for it.
  const bool anyMatched = std::find(byPrio.begin(), byPrio.end(), true) != byPrio.end() ||
                          std::find(byDeprio.begin(), byDeprio.end(), true) != byDeprio.end();
  if (quit && !anyMatched) r.instruction = ProofInstruction::ApplySorry;

  logTacticCall(presorted, r.ranked);
  return r;
}

}  // namespace diduro
