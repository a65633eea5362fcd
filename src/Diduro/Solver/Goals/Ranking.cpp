/*
 * Sends a list of open goals to the ordering that a goal ranking names, picks the ranking for a
 * proof depth, and words the explanation of a ranked goal. The two simple orders, by creation
 * number and by usefulness, are done here; the others are passed on to the built-in, oracle and
 * tactic rankings. Goals are moved through by value, so each ordering takes over the list it is
 * given.
 */
#include "Diduro/Solver/Goals/Ranking.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Solver/Goals/RankingBuiltin.hpp"
#include "Diduro/Solver/Goals/RankingOracle.hpp"
#include "Diduro/Solver/Goals/RankingTactic.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

namespace {

// An annotated goal holds its creation number in `second.first` and its usefulness in
// `second.second`. The sort is stable, so goals with equal numbers keep the order they came in.
std::vector<AnnotatedGoal> byCreationNumber(std::vector<AnnotatedGoal> goals) {
  std::stable_sort(goals.begin(), goals.end(), [](const AnnotatedGoal& a, const AnnotatedGoal& b) {
    return a.second.first < b.second.first;
  });
  return goals;
}

// Usefulness in declaration order, then creation number. Reads every goal's usefulness once.
std::vector<AnnotatedGoal> byUsefulnessThenNumber(std::vector<AnnotatedGoal> goals) {
  // Sorts pairs of usefulness and position instead of the goals. The comparison looks up creation
  // numbers through the position, so the goals must stay in place until the sort is done.
  // Usefulness ranks 0, 1, 0 with numbers 5, 1, 2 give the positions 2, 0, 1.
  std::vector<std::pair<Usefulness, std::size_t>> keys;
  keys.reserve(goals.size());
  for (std::size_t i = 0; i < goals.size(); ++i) keys.emplace_back(goals[i].second.second, i);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return goals[a.second].second.first < goals[b.second].second.first;
  });
  std::vector<AnnotatedGoal> out;
  out.reserve(goals.size());
  for (const auto& k : keys) out.push_back(std::move(goals[k.second]));
  return out;
}

// The node whose rule an explanation names: an action goal's node, a premise goal's node.
const NodeId* explainedNode(const Goal& g) {
  // The result points into `g` and is valid only as long as `g` is; other kinds of goal give null.
  if (const auto* a = std::get_if<ActionG>(&g)) return &a->node;
  if (const auto* p = std::get_if<PremiseG>(&g)) return &p->prem.first;
  return nullptr;
}

}  // namespace

Ranking rankGoals(const ProofContext& ctxt, const GoalRanking& ranking,
                  const std::vector<Tactic>& tactics, const System& sys,
                  std::vector<AnnotatedGoal> goals) {
  // One overload per kind of ranking, of which a visit runs exactly one. That is why each overload
  // may move from the shared `goals` reference.
  struct Dispatch {
    const ProofContext& ctxt;
    const std::vector<Tactic>& tactics;
    const System& sys;
    std::vector<AnnotatedGoal>& goals;

    Ranking operator()(const GoalNrRanking&) { return {byCreationNumber(std::move(goals)), {}}; }
    Ranking operator()(const UsefulGoalNrRanking&) {
      return {byUsefulnessThenNumber(std::move(goals)), {}};
    }
    Ranking operator()(const SmartRanking& r) {
      return {rankGoalsSmart(ctxt, r.allowLoopBreakers, sys, std::move(goals)), {}};
    }
    Ranking operator()(const SmartDiffRanking&) {
      return {rankGoalsSmartDiff(ctxt, sys, std::move(goals)), {}};
    }
    Ranking operator()(const InjRanking& r) {
      return {rankGoalsInjective(ctxt, r.allowLoopBreakers, sys, std::move(goals)), {}};
    }
    Ranking operator()(const PlicoRanking&) {
      return {rankGoalsForProcesses(ctxt, sys, std::move(goals)), {}};
    }
    Ranking operator()(const PlicoPKCS11Ranking&) {
      return {rankGoalsForPkcs11Processes(ctxt, sys, std::move(goals)), {}};
    }
    Ranking operator()(const OracleRanking& r) {
      const GoalPreorder byNumber = [](const System&, std::vector<AnnotatedGoal> gs) {
        return byCreationNumber(std::move(gs));
      };
      return rankGoalsWithOracle(byNumber, r.oracle, r.quit, ctxt, sys, std::move(goals));
    }
    Ranking operator()(const OracleSmartRanking& r) {
      const ProofContext& pc = ctxt;
      // Keeps a reference to the context, so this preorder must not be used after the call ends.
      // The `false` leaves loop-breaker premises at their own usefulness instead of raising them
      // to useful.
      const GoalPreorder smart = [&pc](const System& s, std::vector<AnnotatedGoal> gs) {
        return rankGoalsSmart(pc, false, s, std::move(gs));
      };
      return rankGoalsWithOracle(smart, r.oracle, r.quit, ctxt, sys, std::move(goals));
    }
    Ranking operator()(const InternalTacticRanking& r) {
      // `r.tactic` is dereferenced without a test, so it must be set by the time a ranking gets
      // here.
      return rankGoalsWithTactic(r.quit, *r.tactic, tactics, ctxt, sys, std::move(goals));
    }
  };
  return std::visit(Dispatch{ctxt, tactics, sys, goals}, ranking);
}

GoalRanking useHeuristic(const Heuristic& h, std::int64_t depth) {
  // Must come before the remainder below, which would otherwise divide by zero.
  if (h.rankings.empty()) utils::fatal("useHeuristic: empty list of rankings");
  // The cast below would turn a negative depth into a huge unsigned number and pick an unrelated
  // ranking.
  if (depth < 0) utils::fatal("useHeuristic: negative proof depth " + std::to_string(depth));
  // With three rankings, depths 0, 1 and 2 use them in turn and depth 4 uses the second, as 4 % 3
  // is 1.
  return h.rankings[static_cast<std::uint64_t>(depth) % h.rankings.size()];
}

// An empty list is accepted here and becomes fatal only when `useHeuristic` reads it.
Heuristic roundRobinHeuristic(std::vector<GoalRanking> rankings) {
  return Heuristic{std::move(rankings)};
}

std::string goalExplanation(const System& sys, const AnnotatedGoal& g) {
  std::string out = "nr. " + g.second.first.toString();
  // Both lookups must succeed: a goal of another kind, or a node without a rule instance yet,
  // leaves the rule out. A loop-breaking premise numbered 7 at a node of rule R reads "nr. 7 (from
  // rule R) (loop breaker)".
  if (const NodeId* i = explainedNode(g.first))
    if (const RuleACInst* ru = sys._sNodes.lookup(*i))
      out += " (from rule " + getRuleName(*ru) + ")";
  switch (static_cast<Usefulness>(g.second.second)) {
    case Usefulness::Useful:
      break;
    case Usefulness::LoopBreaker:
      out += " (loop breaker)";
      break;
    case Usefulness::ProbablyConstructible:
      out += " (probably constructible)";
      break;
    case Usefulness::CurrentlyDeducible:
      out += " (currently deducible)";
      break;
  }
  return out;
}

}  // namespace diduro
