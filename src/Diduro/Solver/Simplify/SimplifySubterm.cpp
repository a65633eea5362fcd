// The subterm store's simplification brought into the system. Its indicator is decided before
// the formulas go in (it only asks whether they were known), so every case that the insertions
// leave carries the same one.
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"

namespace diduro {

namespace {

// xs with, for each element of ys in turn, the first equal element of xs removed.
std::vector<Goal> goalListDifference(std::vector<Goal> xs, const std::vector<Goal>& ys) {
  for (const auto& y : ys) {
    auto it = std::find(xs.begin(), xs.end(), y);
    if (it != xs.end()) xs.erase(it);
  }
  return xs;
}

// Brings the subterm goals in line with those the store asks for; true when some goal was
// deleted or inserted.
bool alignSubtermGoals(System& s, const std::vector<Goal>& wanted) {
  if (wanted.empty()) return false;
  std::vector<Goal> open, known;
  for (const auto& [g, st] : s._sGoals) {
    if (!std::holds_alternative<SubtermG>(g)) continue;
    known.push_back(g);
    if (!st._gsSolved) open.push_back(g);
  }
  const std::vector<Goal> stale = goalListDifference(std::move(open), wanted);
  const std::vector<Goal> missing = goalListDifference(wanted, known);
  for (const auto& g : stale) s._sGoals.erase(g);
  for (const auto& g : missing)
    s = insertGoalEntryIn(std::move(s), g, GoalStatus{false, utils::Integer(0), false});
  return stale.size() + missing.size() > 0;
}

bool knownFormula(const System& s, const LNGuarded& f) {
  return s._sFormulas->count(f) || s._sSolvedFormulas->count(f);
}

}  // namespace

Cases<ChangeIndicator> SimplifySubtermConstraints::operator()(const ProofContext& pc,
                                                              RedState st) const {
  const term::FunSig& reducible = pcMaudeHandle.get(pc).sig().reducibleFunSyms;
  const utils::Shared<SubtermStore> old = st.sys._sSubtermStore;
  SubtermSimpResult res = simpSubtermStore(st.fresh, reducible, *old);

  SubtermStore compared = res.store;
  compared._oldNegSubterms = old->_oldNegSubterms;
  const bool storeChanged = !(compared == *old);
  st.sys._sSubtermStore = utils::Shared<SubtermStore>(std::move(res.store));

  const bool goalsChanged = alignSubtermGoals(st.sys, res.goals);
  bool formulasChanged = false;
  for (const auto& f : res.formulas)
    if (!knownFormula(st.sys, f)) {
      formulasChanged = true;
      break;
    }
  const ChangeIndicator c = storeChanged || goalsChanged || formulasChanged ? Changed : Unchanged;

  Cases<ChangeIndicator> cur;
  cur.emplace_back(c, std::move(st));
  for (auto& f : res.formulas) {
    Cases<ChangeIndicator> next;
    for (auto& [c1, st1] : cur)
      for (auto& [u, st2] : insertFormula(f)(pc, std::move(st1)))
        next.emplace_back(c1, std::move(st2));
    cur = std::move(next);
  }
  return cur;
}

}  // namespace diduro
