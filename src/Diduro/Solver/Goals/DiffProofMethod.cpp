/*
 * Executes and ranks the proof methods of a diff proof, which shows that the two sides of a theory
 * behave alike. A proof first splits into one case per rule, then into a left and a right side,
 * and then advances by ordinary trace proof methods on the chosen side until the system is
 * mirrored, an attack is found or the proof cannot be finished. execWith gives no value when a
 * method does not apply, and otherwise the map of its cases, which is empty when nothing remains
 * to be proved. The ranking is a lazy list that tries the fixed methods first and the
 * backward-search steps after them. DiffStepValues keeps the costly values that these methods
 * share for one diff system.
 */
#include "Diduro/Solver/Goals/DiffProofMethod.hpp"

#include <utility>
#include <variant>

#include "Diduro/Constraint/DiffSystemPretty.hpp"
#include "Diduro/Constraint/Independence.hpp"
#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Constraint/Mirror.hpp"
#include "Diduro/Constraint/Restrictions.hpp"
#include "Diduro/Constraint/SystemChecks.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Model/Formula.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "Diduro/Tools/SubtermStore.hpp"

namespace diduro {

namespace diff_proof_method_detail {

// The values several diff methods of one diff system share, each computed on its first read and
// only then. Holds references: it lives no longer than the context and the diff system.
class DiffStepValues {
 public:
  DiffStepValues(const DiffProofContext& ctx, const DiffSystem& ds)
      : mirrors_([&ctx, &ds]() -> std::optional<std::vector<System>> {
          if (!ds._dsSide || !ds._dsSystem) return std::nullopt;
          return getMirrorDG(ctx, *ds._dsSide, *ds._dsSystem);
        }),
        finishable_([this, &ctx, &ds]() -> std::optional<bool> {
          const auto& ms = mirrors();
          if (!ds._dsSide || !ds._dsSystem || !ms) return std::nullopt;
          const Side side = *ds._dsSide;
          const auto& own = pcMaudeHandle.get(eitherProofContext(ctx, side)).sig().reducibleFunSyms;
          // The system's own store is checked against the reducible symbols of its own side, each
          // mirror against those of the opposite side. One failed check makes the result false; an
          // empty list of mirrors leaves it to the own store alone.
          if (!hasReducibleOperatorsOnTop(own, *ds._dsSystem->_sSubtermStore)) return false;
          const auto& other =
              pcMaudeHandle.get(eitherProofContext(ctx, opposite(side))).sig().reducibleFunSyms;
          for (const System& m : *ms)
            if (!hasReducibleOperatorsOnTop(other, *m._sSubtermStore)) return false;
          return true;
        }),
        solved_([&ctx, &ds]() -> bool {
          if (!ds._dsSide || !ds._dsSystem) return false;
          // Most systems of a search have an open goal: they are not solved, whatever the
          // contradiction search (the costly part of the verdict) would find.
          if (isInitialSystem(*ds._dsSystem) || hasOpenGoal(*ds._dsSystem)) return false;
          const auto verdict = isFinished(eitherProofContext(ctx, *ds._dsSide), *ds._dsSystem);
          // No verdict and a verdict other than Solved, such as a contradiction, both count as not
          // solved.
          return verdict && std::holds_alternative<Solved>(*verdict);
        }) {}
  // finishable_ captures `this` to read the mirrors, so a copy would refer back to the original
  // object.
  DiffStepValues(const DiffStepValues&) = delete;
  DiffStepValues& operator=(const DiffStepValues&) = delete;

  // Absent without a side or a system.
  const std::optional<std::vector<System>>& mirrors() const { return mirrors_.get(); }
  // Absent without a side, a system or mirrors.
  const std::optional<bool>& finishable() const { return finishable_.get(); }
  bool solved() const { return solved_.get(); }

 private:
  utils::Lazy<std::optional<std::vector<System>>> mirrors_;
  utils::Lazy<std::optional<bool>> finishable_;
  utils::Lazy<bool> solved_;
};

// An unset proof type compares unequal, so this is false until rule equivalence has been chosen.
bool isRuleEquivalence(const DiffSystem& ds) {
  return ds._dsProofType == DiffProofType::RuleEquivalence;
}

bool hasNodes(const System& s) {
  return !s._sNodes.empty();
}

// Treats an absent value like false. DiffUnfinishable cannot use this, since it must tell "no
// answer" from "not finishable".
bool finishableTrue(const DiffStepValues& v) {
  const auto& f = v.finishable();
  return f && *f;
}

// The mirrors must be present, as they are dereferenced here; callers test v.mirrors() first.
// Reading v.solved() may start the contradiction search, which is a reason to call this after the
// cheaper tests.
Trivalent restrictionVerdict(const DiffProofContext& ctx, const DiffSystem& ds,
                             const DiffStepValues& v) {
  return evaluateRestrictions(ctx, ds, *v.mirrors(), v.solved()).first;
}

// The case of one rule: the rule is the current rule and every rule set is the context's, one
// copy shared by all cases and every system below them.
DiffSystem ruleCase(const DiffSystem& rules, const DiffSystem& ds, std::string diffName) {
  // Everything not set below, the side and the system included, is taken over from ds.
  DiffSystem out = ds;
  out._dsProofType = DiffProofType::RuleEquivalence;
  out._dsProtoRules = rules._dsProtoRules;
  out._dsConstrRules = rules._dsConstrRules;
  out._dsDestrRules = rules._dsDestrRules;
  out._dsCurrentRule = std::move(diffName);
  return out;
}

DiffCaseMap ruleEquivalenceCases(const DiffProofContext& ctx, const DiffSystem& ds) {
  DiffSystem rules;
  rules._dsProtoRules = std::set<ProtoRuleE>(ctx._dpcProtoRules.begin(), ctx._dpcProtoRules.end());
  rules._dsConstrRules = std::set<RuleAC>(ctx._dpcConstrRules.begin(), ctx._dpcConstrRules.end());
  rules._dsDestrRules = std::set<RuleAC>(ctx._dpcDestrRules.begin(), ctx._dpcDestrRules.end());
  DiffCaseMap cases;
  auto add = [&](const RuleAC& r) {
    const std::string base = "Rule_" + getRuleName(r);
    const std::string diffName = getRuleNameDiff(r);
    // A rule of the same diff name gives the same case again. A rule of another diff name that
    // prints the same (a protocol rule named like an intruder rule) keeps its own obligation under
    // the next free suffix.
    std::string name = base;
    // With three rules that all print as Rule_A but have different diff names, the first takes
    // Rule_A, the second finds it occupied and takes Rule_A_1, and the third passes both and takes
    // Rule_A_2. The loop ends because each round tries a new name and the map is finite.
    for (std::size_t k = 1;; ++k) {
      const auto it = cases.find(name);
      if (it == cases.end() || it->second._dsCurrentRule == diffName) break;
      name = base + "_" + std::to_string(k);
    }
    cases.insert_or_assign(name, ruleCase(rules, ds, diffName));
  };
  // Destruction rules are added first, so on a clash they keep the plain name and the protocol
  // rule gets the suffix. Changing the order would rename cases.
  for (const RuleAC& r : ctx._dpcDestrRules) add(r);
  for (const RuleAC& r : ctx._dpcPCLeft._pcRules->_crProtocol)
    if (getRuleNameDiff(r) != "IntrRecv") add(r);
  return cases;
}

// Both sides always get a case, each with a fresh initial system for the rule. Setting the side
// here is what later stops DiffBackwardSearch from applying again and allows the steps.
DiffCaseMap sideCases(const DiffProofContext& ctx, const DiffSystem& ds, const std::string& rule) {
  DiffCaseMap cases;
  for (Side side : {Side::LHS, Side::RHS}) {
    DiffSystem c = ds;
    c._dsSide = side;
    c._dsSystem = diffRuleInitialSystem(ctx, side, rule);
    cases.emplace(side == Side::LHS ? "LHS" : "RHS", std::move(c));
  }
  return cases;
}

// Whether a method of the side's proof may become a backward-search step at all: induction
// belongs to trace lemmas, and a forbidden deduction is no contradiction of the diff proof.
bool stepMethodAllowed(const ProofMethod& m) {
  if (std::holds_alternative<Induction>(m)) return false;
  if (const auto* f = std::get_if<Finished>(&m))
    if (const auto* c = std::get_if<Contradictory>(&f->result))
      if (c->contradiction && std::holds_alternative<ForbiddenKD>(*c->contradiction)) return false;
  return true;
}

// Has to hold before the side and the system are dereferenced; DiffBackwardSearchStep and
// firstFixed both rely on it.
bool stepPossible(const DiffSystem& ds) {
  return isRuleEquivalence(ds) && ds._dsCurrentRule && ds._dsSide && ds._dsSystem;
}

// Wraps each resulting system in a copy of ds, so the rule, the side and the rule sets carry over
// and the case names stay the same. The cases are appended with a hint at the end because they
// come from a map in key order.
DiffCaseMap stepCases(const DiffSystem& ds, const CaseMap& cases) {
  DiffCaseMap out;
  for (const auto& [name, s] : cases) {
    DiffSystem c = ds;
    c._dsSystem = s;
    out.emplace_hint(out.end(), name, std::move(c));
  }
  return out;
}

std::optional<DiffCaseMap> execWith(const DiffProofContext& ctx, const DiffProofMethod& method,
                                    const DiffSystem& ds, const DiffStepValues& v) {
  // One overload per method, so std::visit makes the compiler ask for a decision when a method is
  // added to the variant.
  struct Exec {
    const DiffProofContext& ctx;
    const DiffSystem& ds;
    const DiffStepValues& v;

    // Applies to any diff system and leaves no cases.
    std::optional<DiffCaseMap> operator()(const DiffSorry&) const { return DiffCaseMap{}; }

    std::optional<DiffCaseMap> operator()(const DiffRuleEquivalence&) const {
      // Only a system without a proof type can be split into rules, so this method opens the proof
      // and cannot recur below itself.
      if (ds._dsProofType) return std::nullopt;
      return ruleEquivalenceCases(ctx, ds);
    }

    std::optional<DiffCaseMap> operator()(const DiffBackwardSearch&) const {
      // Needs a current rule but no side yet: the search from a rule starts once, and after that
      // only steps continue it.
      if (!isRuleEquivalence(ds) || !ds._dsCurrentRule || ds._dsSide) return std::nullopt;
      return sideCases(ctx, ds, *ds._dsCurrentRule);
    }

    std::optional<DiffCaseMap> operator()(const DiffBackwardSearchStep& step) const {
      if (!isRuleEquivalence(ds) || !stepMethodAllowed(step.method) || !stepPossible(ds))
        return std::nullopt;
      auto cases =
          checkAndExecProofMethod(eitherProofContext(ctx, *ds._dsSide), step.method, *ds._dsSystem);
      // No value means that the trace method does not apply. An empty case map is different: the
      // step applies and closes this side's system.
      if (!cases) return std::nullopt;
      return stepCases(ds, *cases);
    }

    std::optional<DiffCaseMap> operator()(const DiffMirrored&) const {
      if (!isRuleEquivalence(ds) || !ds._dsCurrentRule || !ds._dsSystem) return std::nullopt;
      const System& s = *ds._dsSystem;
      // The structural tests come before finishableTrue, which is the first to ask for the
      // mirrors, so a system that fails early never computes them.
      if (!hasNodes(s) || !allOpenGoalsAreSimpleFacts(ctx, s) ||
          !allOpenFactGoalsAreIndependent(s) || !finishableTrue(v) || !v.mirrors() || !ds._dsSide)
        return std::nullopt;
      // A verdict that is neither TTrue nor TFalse lets neither this method nor DiffAttack apply,
      // and the search has to go on.
      if (restrictionVerdict(ctx, ds, v) != TTrue) return std::nullopt;
      return DiffCaseMap{};
    }

    std::optional<DiffCaseMap> operator()(const DiffAttack&) const {
      if (!isRuleEquivalence(ds) || !ds._dsCurrentRule || !ds._dsSide || !ds._dsSystem)
        return std::nullopt;
      const System& s = *ds._dsSystem;
      // A solved system needs no further test of its shape. An unsolved one must have nodes, only
      // simple and independent open goals, and no contradiction on its side.
      if (!v.solved()) {
        if (!hasNodes(s) || !allOpenGoalsAreSimpleFacts(ctx, s) ||
            !allOpenFactGoalsAreIndependent(s) ||
            !contradictions(eitherProofContext(ctx, *ds._dsSide), s).empty())
          return std::nullopt;
      }
      if (!finishableTrue(v) || !v.mirrors()) return std::nullopt;
      if (restrictionVerdict(ctx, ds, v) != TFalse) return std::nullopt;
      return DiffCaseMap{};
    }

    std::optional<DiffCaseMap> operator()(const DiffUnfinishable&) const {
      if (!isRuleEquivalence(ds) || !ds._dsCurrentRule || !ds._dsSide || !ds._dsSystem)
        return std::nullopt;
      // Solved first: only a solved system needs its mirrors here, and most systems of a search
      // are not solved. The answer is the same in either order.
      if (!v.solved()) return std::nullopt;
      const auto& f = v.finishable();
      // Applies only when finishable is known to be false. DiffMirrored and DiffAttack require it
      // to be true, so neither can apply to the same system together with this one.
      if (!f || *f) return std::nullopt;
      return DiffCaseMap{};
    }
  };
  return std::visit(Exec{ctx, ds, v}, method);
}

// ---- the lazy ranking -----------------------------------------------------------------------

using Cons = RankedDiffCons;

// Everything the lazy list still needs after rankDiffProofMethods has returned. Each unread tail
// holds a shared pointer to this one record, so the mirrors and verdicts are computed once for the
// whole list.
struct DiffListState {
  DiffListState(std::shared_ptr<const DiffProofContext> c, DiffSystem d, GoalRanking r,
                std::vector<Tactic> t)
      : ctx(std::move(c)),
        ds(std::move(d)),
        ranking(std::move(r)),
        tactics(std::move(t)),
        values(*ctx, ds) {}
  std::shared_ptr<const DiffProofContext> ctx;
  DiffSystem ds;
  GoalRanking ranking;
  std::vector<Tactic> tactics;
  DiffStepValues values;  // refers to *ctx and ds above
};

struct FixedCandidate {
  DiffProofMethod method;
  const char* explanation;
};

// The order here is the order of the ranking, and fromFixed addresses the entries by position.
const std::vector<FixedCandidate>& fixedCandidates() {
  static const std::vector<FixedCandidate> cs{
      {DiffRuleEquivalence{}, "Prove equivalence using rule equivalence"},
      {DiffMirrored{}, "Backward search completed"},
      {DiffAttack{}, "Found attack"},
      {DiffUnfinishable{}, "Proof cannot be finished"},
      {DiffBackwardSearch{}, "Do backward search from rule"},
  };
  return cs;
}

RankedDiffMethods emptyDiffList() {
  return RankedDiffMethods(utils::Lazy<std::optional<Cons>>::ready(std::nullopt));
}

// Declared ahead because firstStep and firstFixed build the tails that call them again.
RankedDiffMethods fromFixed(std::shared_ptr<const DiffListState> st, std::size_t k);
RankedDiffMethods fromStep(std::shared_ptr<const DiffListState> st, RankedMethods side);

// The first backward-search step of the side's ranked methods from `side` on. The side's ranking
// already executed each method: checking it again would give the same cases, so they are reused.
std::optional<Cons> firstStep(const std::shared_ptr<const DiffListState>& st, RankedMethods side) {
  for (const RankedMethods* l = &side; !l->empty(); l = &l->tail()) {
    const RankedMethod& r = l->head();
    // Simplification, solving a goal and a contradiction carry over to the diff proof. Other
    // methods of the side are passed over, a Finished with the result Solved among them: a solved
    // side alone does not settle the comparison.
    const bool kept = std::holds_alternative<Simplify>(r.method) ||
                      std::holds_alternative<SolveGoal>(r.method) ||
                      (std::holds_alternative<Finished>(r.method) &&
                       std::holds_alternative<Contradictory>(std::get<Finished>(r.method).result));
    if (!kept || !stepMethodAllowed(r.method)) continue;
    return Cons{RankedDiffMethod{DiffBackwardSearchStep{r.method}, stepCases(st->ds, r.cases),
                                 "Do backward search step"},
                fromStep(st, l->tail())};
  }
  return std::nullopt;
}

// Returns the first fixed method from position k on that applies, with a tail that resumes at i +
// 1. If positions 0 and 1 do not apply and 2 does, the tail starts at 3. When none is left, the
// list goes on with the steps of the side's own ranking, provided a side and a system have been
// chosen.
std::optional<Cons> firstFixed(const std::shared_ptr<const DiffListState>& st, std::size_t k) {
  const auto& cs = fixedCandidates();
  for (std::size_t i = k; i < cs.size(); ++i)
    if (auto cases = execWith(*st->ctx, cs[i].method, st->ds, st->values))
      return Cons{RankedDiffMethod{cs[i].method, std::move(*cases), cs[i].explanation},
                  fromFixed(st, i + 1)};
  if (!stepPossible(st->ds)) return std::nullopt;
  const Side side = *st->ds._dsSide;
  // Points to the side's context but shares ownership of the whole diff context, so the context
  // stays alive for as long as the side's lazy ranking does.
  std::shared_ptr<const ProofContext> sideCtx(st->ctx, &eitherProofContext(*st->ctx, side));
  return firstStep(st, rankProofMethods(st->ranking, st->tactics, sideCtx, *st->ds._dsSystem));
}

RankedDiffMethods fromFixed(std::shared_ptr<const DiffListState> st, std::size_t k) {
  // Only captures the state and the position; no method is executed until the list is read.
  return RankedDiffMethods(utils::Lazy<std::optional<Cons>>(
      [st = std::move(st), k]() -> std::optional<Cons> { return firstFixed(st, k); }));
}

RankedDiffMethods fromStep(std::shared_ptr<const DiffListState> st, RankedMethods side) {
  return RankedDiffMethods(utils::Lazy<std::optional<Cons>>(
      [st = std::move(st), side = std::move(side)]() -> std::optional<Cons> {
        return firstStep(st, side);
      }));
}

}  // namespace diff_proof_method_detail

// Builds the start of the backward search: some time point i exists at which the action "Diff" +
// rule occurs, under the restrictions of the given side. For the rule name "X" the formula asks
// for the action DiffX, without arguments, at i.
System diffRuleInitialSystem(const DiffProofContext& ctx, Side side, const std::string& rule) {
  using T = LNFormula::TermT;
  // Index 0 refers to the nearest enclosing quantifier, which is the Ex put around the atom below.
  const T at = T::lit(LNFormula::Lit::var(term::BVar<term::LVar>(term::Bound{0})));
  const LNAtom happens =
      Action<T>{at, protoFact<T>(Multiplicity::Linear, "Diff" + rule, std::vector<T>{})};
  const LNFormula formula =
      LNFormula::qua(Quantifier::Ex, Hint("i", term::LSortNode), LNFormula::ato(happens));
  System s = formulaToSystem(evaluateRestrictions_restrictions_(side, ctx._dpcRestrictions),
                             SourceKind::RefinedSource, SystemTraceQuantifier::ExistsSomeTrace,
                             true, formula);
  std::vector<LNGuarded> lemmas;
  // Reuse lemmas are stored with their side; those of the other side must not be added to this
  // system.
  for (const auto& [s2, f] : ctx._dpcReuseLemmas)
    if (s2 == side) lemmas.push_back(f);
  return insertLemmas(lemmas, std::move(s));
}

std::optional<DiffCaseMap> execDiffProofMethod(const DiffProofContext& ctx,
                                               const DiffProofMethod& m, const DiffSystem& ds) {
  // Lives for this call only, so repeated calls compute the mirrors and verdicts anew, whereas a
  // ranking shares them among its methods.
  const diff_proof_method_detail::DiffStepValues values(ctx, ds);
  return diff_proof_method_detail::execWith(ctx, m, ds, values);
}

std::vector<RankedDiffMethod> RankedDiffMethods::toVector() const {
  std::vector<RankedDiffMethod> out;
  // Reads the list to its end and so executes every candidate; callers that need only the best
  // method should read the head instead.
  for (const RankedDiffMethods* l = this; !l->empty(); l = &l->tail()) out.push_back(l->head());
  return out;
}

RankedDiffMethods rankDiffProofMethods(const GoalRanking& ranking,
                                       const std::vector<Tactic>& tactics,
                                       std::shared_ptr<const DiffProofContext> ctx,
                                       const DiffSystem& ds) {
  // The state takes its own copy of ds and shares the context, so the returned list does not
  // depend on the caller's diff system.
  auto st = std::make_shared<const diff_proof_method_detail::DiffListState>(std::move(ctx), ds,
                                                                            ranking, tactics);
  return diff_proof_method_detail::fromFixed(std::move(st), 0);
}

RankedDiffMethods rankDiffProofMethods(const GoalRanking& ranking,
                                       const std::vector<Tactic>& tactics,
                                       const DiffProofContext& ctx, const DiffSystem& ds) {
  // Copies the whole context, since the lazy list may outlive the reference. A caller that ranks
  // often avoids this with the shared_ptr overload.
  return rankDiffProofMethods(ranking, tactics, std::make_shared<const DiffProofContext>(ctx), ds);
}

}  // namespace diduro
