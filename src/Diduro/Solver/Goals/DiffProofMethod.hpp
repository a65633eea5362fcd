// The steps of a diff proof on one diff system: which diff methods apply and what cases they
// yield, and the applicable ones in the order the diff prover tries them. A diff proof first
// splits into one case per rule (rule equivalence), then per side (backward search), then runs
// ordinary proof methods on that side's system until the case is mirrored, an attack,
// unfinishable or left open. A wrong "mirrored" reports an equivalence proved, so every verdict
// here is given only on the evidence its test names.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/DiffSystem.hpp"
#include "Diduro/Constraint/Heuristics.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Solver/Goals/ProofMethod.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

// The cases of one diff proof step by name; empty when the step closes its node.
using DiffCaseMap = std::map<std::string, DiffSystem>;

// The method's cases, or nothing when it does not apply to the diff system. The mirrors of the
// side's system, whether they and the system can be finished, and whether the system is solved
// are computed at most once per call and only when the method asks. Errors of the operations
// called (building an initial system, mirroring, checking a step) pass through.
//
// Rule equivalence has one case per destruction rule and per protocol rule of the left side
// (the intruder's receive rule left out), named "Rule_" and the rule's name; when two rules of
// different diff names share that name, the later case gets "_" and the smallest k >= 1 that is
// still free, so that no rule's obligation is lost.
std::optional<DiffCaseMap> execDiffProofMethod(const DiffProofContext& ctx,
                                               const DiffProofMethod& m, const DiffSystem& ds);

// An applicable diff method, its cases and the text shown beside it.
struct RankedDiffMethod {
  DiffProofMethod method;
  DiffCaseMap cases;
  std::string explanation;
};

struct RankedDiffCons;

// A lazily computed list of ranked diff methods: reading an entry executes the methods before it
// and it, nothing after. Copies share their cells; every cell is computed once, also when several
// threads read it.
class RankedDiffMethods {
 public:
  explicit RankedDiffMethods(utils::Lazy<std::optional<RankedDiffCons>> cell);

  bool empty() const;
  // The first entry; the list must not be empty.
  const RankedDiffMethod& head() const;
  const RankedDiffMethods& tail() const;
  // The first entry, or nothing for the empty list.
  const RankedDiffMethod* first() const { return empty() ? nullptr : &head(); }
  // Every entry, computing them all.
  std::vector<RankedDiffMethod> toVector() const;

 private:
  utils::Lazy<std::optional<RankedDiffCons>> cell_;
};

struct RankedDiffCons {
  RankedDiffMethod head;
  RankedDiffMethods tail;
};

inline RankedDiffMethods::RankedDiffMethods(utils::Lazy<std::optional<RankedDiffCons>> cell)
    : cell_(std::move(cell)) {}
inline bool RankedDiffMethods::empty() const {
  return !cell_.get().has_value();
}
inline const RankedDiffMethod& RankedDiffMethods::head() const {
  return cell_.get()->head;
}
inline const RankedDiffMethods& RankedDiffMethods::tail() const {
  return cell_.get()->tail;
}

// The applicable methods in the order "Prove equivalence using rule equivalence", "Backward
// search completed" (mirrored), "Found attack", "Proof cannot be finished", "Do backward search
// from rule", then one "Do backward search step" per simplification, goal-solving or
// contradiction step that `rankProofMethods` ranks for the side's system under `ranking` and
// `tactics`, in its order. `DiffSorry` is never offered. The context is shared by the list, which
// may outlive the caller's copy.
RankedDiffMethods rankDiffProofMethods(const GoalRanking& ranking,
                                       const std::vector<Tactic>& tactics,
                                       std::shared_ptr<const DiffProofContext> ctx,
                                       const DiffSystem& ds);
// The same with a copy of the context.
RankedDiffMethods rankDiffProofMethods(const GoalRanking& ranking,
                                       const std::vector<Tactic>& tactics,
                                       const DiffProofContext& ctx, const DiffSystem& ds);

// The initial system of the backward search from the rule with diff name `rule` on `side`: a
// trace with the action "Diff" and that name, under every restriction of the side, with the
// side's reused lemmas.
System diffRuleInitialSystem(const DiffProofContext& ctx, Side side, const std::string& rule);

}  // namespace diduro
