/*
 * Builds the ranked list of applicable methods as a chain of lazy cells. Reading the first cell
 * looks for a verdict, then ranks the open goals and turns them into candidates, and then executes
 * candidates until one applies. The cell after an entry remembers only the index at which to
 * resume. These later cells share one `ListState`, which is not changed once the first search
 * starts, so they can be read long after the call that made the list.
 */
#include "Diduro/Solver/Goals/RankProofMethods.hpp"

#include <utility>

#include "Diduro/Constraint/SystemChecks.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "Diduro/Solver/Goals/Ranking.hpp"

namespace diduro {

namespace rank_proof_methods_detail {

using Cons = RankedCons;

// A method that has not been executed yet; whether it applies is known only once `execProofMethod`
// returns cases for it.
struct Candidate {
  ProofMethod method;
  std::string explanation;
};

// What every cell of one list reads: the context, the system and the candidates in order.
struct ListState {
  std::shared_ptr<const ProofContext> ctx;
  System sys;
  std::vector<Candidate> candidates;
};

// Ends the one-entry lists of a verdict or an instruction; its cell is already computed.
RankedMethods emptyList() {
  return RankedMethods(utils::Lazy<std::optional<Cons>>::ready(std::nullopt));
}

// Declared ahead because `firstFrom` makes the tail with it, and its cell in turn calls
// `firstFrom`.
RankedMethods fromCandidate(std::shared_ptr<const ListState> st, std::size_t k);

// The first applicable candidate from k on, executing the candidates before it (which do not
// apply) and it; the rest of the list stays unread.
std::optional<Cons> firstFrom(const std::shared_ptr<const ListState>& st, std::size_t k) {
  // With candidates simplify, induction and one goal, where induction does not apply, reading from
  // 0 gives simplify with a tail at 1. Reading that tail tries induction, skips it and gives the
  // goal with a tail at 3, which is empty.
  for (std::size_t i = k; i < st->candidates.size(); ++i) {
    const Candidate& c = st->candidates[i];
    if (auto cases = execProofMethod(*st->ctx, c.method, st->sys))
      return Cons{RankedMethod{c.method, std::move(*cases), c.explanation},
                  fromCandidate(st, i + 1)};
  }
  return std::nullopt;
}

RankedMethods fromCandidate(std::shared_ptr<const ListState> st, std::size_t k) {
  return RankedMethods(utils::Lazy<std::optional<Cons>>(
      [st = std::move(st), k]() -> std::optional<Cons> { return firstFrom(st, k); }));
}

std::vector<Candidate> candidates(const ProofContext& ctx, const System& s, Ranking ranking) {
  std::vector<Candidate> out;
  // Room for the goals plus simplification and induction.
  out.reserve(ranking.ranked.size() + 2);
  // Induction is offered only on an initial system; later systems get simplification and the
  // goals.
  if (!isInitialSystem(s)) {
    out.push_back({Simplify{}, {}});
  } else if (ctx._pcUseInduction == InductionHint::UseInduction) {
    out.push_back({Induction{}, {}});
    out.push_back({Simplify{}, {}});
  } else {
    out.push_back({Simplify{}, {}});
    out.push_back({Induction{}, {}});
  }
  for (AnnotatedGoal& g : ranking.ranked) {
    // The explanation must be taken before the goal is moved out of `g`, because it reads the goal
    // to find its node.
    std::string why = goalExplanation(s, g);
    out.push_back({SolveGoal{std::move(g.first)}, std::move(why)});
  }
  return out;
}

// The whole list: the verdict, or the ranking's instruction, or the candidates executed on demand.
std::optional<Cons> firstEntry(const GoalRanking& ranking, const std::vector<Tactic>& tactics,
                               const std::shared_ptr<const ProofContext>& ctx, const System& s) {
  // Returning here skips the ranking, which for an oracle ranking would run a program.
  if (auto verdict = isFinished(*ctx, s))
    return Cons{RankedMethod{Finished{std::move(*verdict)}, CaseMap{}, std::string()}, emptyList()};
  Ranking ranked = rankGoals(*ctx, ranking, tactics, s, openGoals(s));
  // An instruction replaces the whole list: the ranked goals are dropped, and simplification and
  // induction are not offered either.
  if (ranked.instruction)
    return Cons{RankedMethod{Sorry{std::string("Oracle ranked no proof methods")}, CaseMap{},
                             std::string()},
                emptyList()};
  auto st = std::make_shared<ListState>();
  st->ctx = ctx;
  // Copied, since later cells read the system after `s` may be gone.
  st->sys = s;
  st->candidates = candidates(*ctx, s, std::move(ranked));
  return firstFrom(st, 0);
}

}  // namespace rank_proof_methods_detail

std::vector<RankedMethod> RankedMethods::toVector() const {
  std::vector<RankedMethod> out;
  for (const RankedMethods* l = this; !l->empty(); l = &l->tail()) out.push_back(l->head());
  return out;
}

RankedMethods rankProofMethods(const GoalRanking& ranking, const std::vector<Tactic>& tactics,
                               std::shared_ptr<const ProofContext> ctx, const System& s) {
  // Everything is captured by value because the cell may first be read after the caller's
  // arguments have ended.
  return RankedMethods(utils::Lazy<std::optional<RankedCons>>(
      [ranking, tactics, ctx = std::move(ctx), s]() -> std::optional<RankedCons> {
        return rank_proof_methods_detail::firstEntry(ranking, tactics, ctx, s);
      }));
}

RankedMethods rankProofMethods(const GoalRanking& ranking, const std::vector<Tactic>& tactics,
                               const ProofContext& ctx, const System& s) {
  return rankProofMethods(ranking, tactics, std::make_shared<const ProofContext>(ctx), s);
}

}  // namespace diduro
