#include "Diduro/Solver/Sources/SourcesPrecompute.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Model/FactType.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "term/LTerm.hpp"
#include "term/Rename.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"
#include "utils/List.hpp"
#include "utils/Parallel.hpp"
#include "utils/Warn.hpp"

namespace diduro {

namespace sources_precompute {

// ---- raw sources ---------------------------------------------------------------------------

namespace local {

const NodeId& shapeNode() {
  static const NodeId i("i", term::LSortNode, 0);
  return i;
}
term::LNTerm shapeVar(term::LSort sort, int idx) {
  return term::varTerm(term::LVar("t", sort, idx));
}
std::vector<term::LNTerm> msgVars(std::int64_t k) {
  std::vector<term::LNTerm> out;
  out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(k, 0)));
  for (std::int64_t j = 1; j <= k; ++j)
    out.push_back(shapeVar(term::LSortMsg, static_cast<int>(j)));
  return out;
}

bool allowedNameChar(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace local

std::vector<PremiseShape> premiseShapes(const ClassifiedRules& rules) {
  std::vector<PremiseShape> shapes;
  auto collect = [&](const std::vector<LNFact>& facts) {
    for (const LNFact& f : facts) {
      switch (tagKind(f.factTag)) {
        case TagKind::Proto:
        case TagKind::Ded:
        case TagKind::Term:
          shapes.emplace_back(f.factTag, static_cast<std::int64_t>(f.factTerms.size()));
          break;
        default:
          break;
      }
    }
  };
  for (const auto* list : {&rules._crProtocol, &rules._crDestruct, &rules._crConstruct})
    for (const RuleAC& r : *list) {
      collect(r._rConcs);
      collect(r._rPrems);
    }
  return utils::sortednub(std::move(shapes));
}

std::vector<term::LNTerm> knowledgeMessages(const term::MaudeSig& sig) {
  using term::LNTerm;
  std::vector<std::vector<LNTerm>> groups;
  groups.push_back({local::shapeVar(term::LSortFresh, 1)});
  if (sig.enableBP)
    groups.push_back({term::fAppC<LNTerm>(
        term::EMap, {local::shapeVar(term::LSortMsg, 1), local::shapeVar(term::LSortMsg, 2)})});
  if (sig.enableNat)
    groups.push_back({term::fAppNoEq<LNTerm>(term::natOneSym(), std::vector<LNTerm>{}),
                      term::fAppAC<LNTerm>(term::NatPlus, {local::shapeVar(term::LSortNat, 1),
                                                           local::shapeVar(term::LSortNat, 2)})});
  std::vector<LNTerm> applied;
  const term::FunSig& implicit = term::implicitFunSig();
  for (const term::NoEq& f : term::noEqFunSyms(sig)) {
    if (implicit.contains(term::FunSym(f))) continue;
    if (f.arity > 0 || f.privacy == term::Private)
      applied.push_back(term::fAppNoEq<LNTerm>(f, local::msgVars(f.arity)));
  }
  groups.push_back(std::move(applied));
  std::vector<LNTerm> out;
  for (auto& g : utils::sortednub(std::move(groups)))
    for (auto& t : g) out.push_back(std::move(t));
  return out;
}

Goal premiseShapeGoal(const PremiseShape& shape) {
  return PremiseG{{local::shapeNode(), PremIdx{0}},
                  LNFact{shape.first, {}, local::msgVars(shape.second)}};
}

Goal knowledgeGoal(const term::LNTerm& message) {
  return ActionG{local::shapeNode(), kuFact(message)};
}

Source rawSource(const ProofContext& pc, const System& initial, const Goal& g) {
  utils::Integer start = term::avoid(g);
  if (utils::Integer a = avoidSystem(initial); start < a) start = std::move(a);
  auto solved =
      runReduction(then(insertGoal(g, false), solveGoal(g)), pc, initial, utils::FreshState(start));
  Source src{g, {}};
  src._cdCases.getDisj.reserve(solved.size());
  for (auto& c : solved)
    src._cdCases.getDisj.emplace_back(CaseNameParts{std::move(c.first.first)},
                                      std::move(c.first.second));
  return src;
}

CaseNameParts cleanCaseNameParts(const CaseNameParts& parts) {
  CaseNameParts out;
  for (const std::string& p : parts) {
    std::string kept;
    std::copy_if(p.begin(), p.end(), std::back_inserter(kept), local::allowedNameChar);
    if (!kept.empty()) out.push_back(std::move(kept));
  }
  return out;
}

// ---- saturation: the stop rule and the texts -----------------------------------------------

SaturationVerdict saturationVerdict(const utils::Integer& step, const utils::Integer& limit,
                                    bool changed) {
  if (step > limit) return SaturationVerdict::Aborted;
  return changed ? SaturationVerdict::Continue : SaturationVerdict::Done;
}

std::string saturationStepText(const utils::Integer& step, const utils::Integer& limit) {
  return "[Saturating Sources] Step " + step.toString() + " (Max " + limit.toString() + ")";
}
std::string saturationAbortedText(const utils::Integer& limit) {
  return "[Saturating Sources] Saturation aborted, more than " + limit.toString() +
         " iterations. (Limit can be change with -s=)";
}
std::string saturationDoneText() {
  return "[Saturating Sources] Done";
}

namespace {
std::atomic<bool> eachTextOnce{false};
utils::WriteOnceEach saidTexts;
}  // namespace

void saySaturationText(std::string_view text) {
  if (eachTextOnce) {
    saidTexts.write(text);
  } else {
    utils::debugOutput(text);
  }
}
std::string openChainsText(const utils::Integer& limit) {
  return "[Open Chains] Too many chain constraints, stopping precomputation. Open Chains limits "
         "(can be changed with -c=): " +
         limit.toString();
}

std::string openChainsOutcomeText(std::size_t open) {
  if (open == 0)
    return "[Open Chains] The stop left no partial deconstructions: the sources are complete, and "
           "a larger -c= would not change that.";
  return "[Open Chains] The stop left " + std::to_string(open) +
         " partial deconstructions; a larger -c= lets precomputation solve more of them.";
}

std::vector<Source> usableSources(const std::vector<Source>& sources) {
  std::vector<Source> out;
  for (const Source& s : sources)
    if (s._cdCases.getDisj.size() <= 1) out.push_back(s);
  return out;
}

// ---- saturation: one case ------------------------------------------------------------------

namespace local {

using SaturateResult = std::pair<bool, CaseNameParts>;

// What one branch of a case carries from step to step.
struct ChooseMemo;

struct Branch {
  RedState st;
  // The sources still usable here; shared until a branch applies one and drops it.
  std::shared_ptr<const std::vector<Source>> usable;
  CaseNameParts parts;
  std::optional<term::LNTerm> lastStart;
  utils::Integer budget;
  bool simplified = false;
  std::uint64_t steps = 0;
  // The last goals chosen, for the diagnostic of a case that never ends (debug checks only).
  std::deque<Goal> recent;
  // The goals a step may choose, as last taken from the branch's line (see `ChooseMemo`).
  std::shared_ptr<const ChooseMemo> chooseMemo;
};

// The goals a step may choose before it asks for their usefulness. A K-up goal is never safe and
// never a deconstruction, so it never decides that choice; nor does a solved goal, which is never
// open, unless its openness does not go by its status (splits, subterms).
bool stepCandidate(const Goal& g, const GoalStatus& st) {
  if (const auto* a = std::get_if<ActionG>(&g); a && tagKind(a->action.factTag) == TagKind::KU)
    return false;
  if (const auto* p = std::get_if<PremiseG>(&g); p && tagKind(p->fact.factTag) == TagKind::KU)
    return false;
  return !st._gsSolved || std::holds_alternative<SplitG>(g) || std::holds_alternative<SubtermG>(g);
}

// The step candidates of a goal map. A branch's systems descend from one another by a few goals
// at a time, so each is taken from the last one's by what the two maps do not share.
struct ChooseMemo {
  GoalMap goals;
  utils::PersistentSet<Goal> candidates;
};

std::shared_ptr<const ChooseMemo> chooseMemoFor(const System& s,
                                                const std::shared_ptr<const ChooseMemo>& last) {
  if (last && last->goals.sameAs(s._sGoals)) return last;
  auto m = std::make_shared<ChooseMemo>();
  m->goals = s._sGoals;
  if (last) {
    m->candidates = last->candidates;
    // An entry replaced under its goal comes on both sides, the old one first.
    s._sGoals.forEachDifference(
        last->goals, [&](const auto& e) { m->candidates.erase(e.first); },
        [&](const auto& e) {
          if (stepCandidate(e.first, e.second)) m->candidates.insert(e.first);
        });
    return m;
  }
  std::vector<Goal> all;
  for (const auto& [g, st] : s._sGoals)
    if (stepCandidate(g, st)) all.push_back(g);
  m->candidates = utils::PersistentSet<Goal>::fromAscendingList(std::move(all));
  return m;
}

bool isDeconstructionGoal(const Goal& g) {
  if (const auto* p = std::get_if<PremiseG>(&g))
    return tagKind(p->fact.factTag) == TagKind::KD && !isKDXorFact(p->fact);
  if (const auto* c = std::get_if<ChainG>(&g)) return c->prem.second == PremIdx{1};
  return false;
}

// The message a chain starts from: the KU or KD term of the conclusion it leaves.
std::optional<term::LNTerm> chainStart(const System& s, const ChainG& c) {
  auto view = kFactView(nodeConcFact(c.conc, s));
  if (!view) return std::nullopt;
  return std::move(view->second);
}

// The step chosen for a branch, with what the branch carries into its cases.
struct Choice {
  std::optional<Goal> goal;  // solved from the rules
  std::optional<Reduction<CaseNameParts>> sourced;
  std::optional<Source> applied;
  utils::Integer nextBudget;
  std::optional<term::LNTerm> nextLastStart;
};

[[noreturn]] void noEnd(const Goal* goal, const Branch& b) {
  std::string msg = "saturateCase: no end after " + std::to_string(kCaseStepCap) + " steps";
  std::string diag = msg + "\n  source goal: " +
                     (goal ? utils::render(prettyGoal(*goal)) : std::string("(unknown)")) +
                     "\n  last goals chosen:";
  for (const Goal& g : b.recent) diag += "\n    " + utils::render(prettyGoal(g));
  utils::debugOutput(diag);
  utils::fatal(msg);
}

std::optional<Choice> choose(const ProofContext& pc, const SaturateCase& self, const Branch& b) {
  const System& s = b.st.sys;
  // The open step candidates where the goal map holds them: a step solves one of them, and the
  // usefulness of the goals is read only when none is safe.
  std::vector<const Goal*> candidates;
  candidates.reserve(b.chooseMemo->candidates.size());
  for (const Goal& g : b.chooseMemo->candidates) candidates.push_back(&g);
  std::vector<std::pair<const Goal*, const GoalStatus*>> open;
  visitOpenGoalEntriesOf(s, candidates, [&](const Goal& g, const GoalStatus& st) {
    open.emplace_back(&g, &st);
    return true;
  });
#ifdef ORVEL_DEBUG_CHECKS
  if (utils::crossChecks()) {
    std::vector<const Goal*> all;
    visitOpenGoalEntries(s, [&](const Goal& g, const GoalStatus& st) {
      if (stepCandidate(g, st)) all.push_back(&g);
      return true;
    });
    const bool same = all.size() == open.size() &&
                      std::equal(all.begin(), all.end(), open.begin(),
                                 [](const Goal* a, const auto& o) { return *a == *o.first; });
    if (!same) utils::fatal("saturateCase: the step candidates differ from the goal map's");
  }
#endif

  const Goal* decon = nullptr;
  bool anyChainOpen = false;
  for (const auto& [g, _] : open) {
    if (!decon && isDeconstructionGoal(*g)) decon = g;
    anyChainOpen = anyChainOpen || std::holds_alternative<ChainG>(*g);
  }
  std::optional<bool> someUnsolvedChain;

  auto repeatsLastChain = [&](const Goal& g) {
    const auto* c = std::get_if<ChainG>(&g);
    if (!c || !b.lastStart) return false;
    const auto start = chainStart(s, *c);
    return start && term::eqModuloFreshnessNoAC(*b.lastStart, *start);
  };
  auto safe = [&](const Goal& g, const GoalStatus& st) {
    if (st._gsLoopBreaker) return false;
    switch (g.index()) {
      case 0:  // ActionG
        return tagKind(std::get<ActionG>(g).action.factTag) != TagKind::KU;
      case 1:  // ChainG
        if (b.budget > 0) return true;
        return self.openChains.get();
      case 2: {  // PremiseG
        const LNFact& f = std::get<PremiseG>(g).fact;
        return tagKind(f.factTag) != TagKind::KU && !isKDXorFact(f) && !isNoSourcesFact(f);
      }
      default:  // SplitG, DisjG, SubtermG
        if (anyChainOpen) return false;
        if (!someUnsolvedChain) someUnsolvedChain = !unsolvedChains(s).empty();
        return *someUnsolvedChain;
    }
  };
  const Goal* firstSafe = nullptr;
  for (const auto& [g, st] : open) {
    if (repeatsLastChain(*g)) continue;
    if (safe(*g, *st)) {
      firstSafe = g;
      break;
    }
  }

  const auto* safeChain = firstSafe ? std::get_if<ChainG>(firstSafe) : nullptr;
  Choice ch{std::nullopt, std::nullopt, std::nullopt, safeChain ? b.budget - 1 : b.budget,
            b.lastStart};
  if (!decon && safeChain)
    if (auto start = chainStart(s, *safeChain)) ch.nextLastStart = std::move(start);

  if (decon) {
    ch.goal = *decon;
    return ch;
  }
  if (firstSafe) {
    ch.goal = *firstSafe;
    return ch;
  }
  for (const AnnotatedGoal& ag : openGoals(s)) {
    if (ag.second.second.get() != Usefulness::Useful) continue;
    if (auto r = solveWithSourceAndReturn(pc, *b.usable, ag.first)) {
      ch.sourced = std::move(r->first);
      ch.applied = std::move(r->second);
#ifdef ORVEL_DEBUG_CHECKS
      ch.goal = ag.first;  // named in the diagnostic only
#endif
      return ch;
    }
  }
  return std::nullopt;
}

// The branch's cases after the chosen step, pushed so that the first is taken up next.
void pushCases(const ProofContext& pc, Choice ch, Branch b, std::vector<Branch>& stack) {
  Cases<CaseNameParts> cs;
  if (ch.sourced) {
    cs = (*ch.sourced)(pc, std::move(b.st));
  } else {
    for (auto& [name, st] : solveGoal (*ch.goal)(pc, std::move(b.st)))
      cs.emplace_back(CaseNameParts{std::move(name)}, std::move(st));
  }
  std::shared_ptr<const std::vector<Source>> usable = b.usable;
  if (ch.applied) {
    auto rest = std::make_shared<std::vector<Source>>();
    for (const Source& s : *b.usable)
      if (!(s == *ch.applied)) rest->push_back(s);
    usable = std::move(rest);
  }
#ifdef ORVEL_DEBUG_CHECKS
  if (ch.goal) {
    b.recent.push_back(*ch.goal);
    if (b.recent.size() > 8) b.recent.pop_front();
  }
#endif
  for (auto it = cs.rbegin(); it != cs.rend(); ++it) {
    CaseNameParts parts = b.parts;
    parts.insert(parts.end(), it->first.begin(), it->first.end());
    stack.push_back(Branch{std::move(it->second), usable, std::move(parts), ch.nextLastStart,
                           ch.nextBudget, false, b.steps + 1, b.recent, b.chooseMemo});
  }
}

}  // namespace local

Cases<std::pair<bool, CaseNameParts>> SaturateCase::operator()(const ProofContext& pc,
                                                               RedState st) const {
  using local::Branch;
  Cases<local::SaturateResult> out;
  std::vector<Branch> stack;
  // A memo from elsewhere may have been made under another context; the one this loop makes stays
  // inside it.
  st.contradictionMemo.p.reset();
  stack.push_back(Branch{std::move(st),
                         std::shared_ptr<const std::vector<Source>>(
                             std::shared_ptr<const std::vector<Source>>(), usable),
                         {},
                         std::nullopt,
                         openChainsLimit,
                         false,
                         0,
                         {},
                         nullptr});
  while (!stack.empty()) {
    Branch b = std::move(stack.back());
    stack.pop_back();
    if (!b.simplified) {
      Cases<Unit> cs = simplifySystem()(pc, std::move(b.st));
      for (auto it = cs.rbegin(); it != cs.rend(); ++it) {
        Branch next{std::move(it->second),
                    b.usable,
                    b.parts,
                    b.lastStart,
                    b.budget,
                    true,
                    b.steps,
                    b.recent,
                    b.chooseMemo};
        stack.push_back(std::move(next));
      }
      continue;
    }
#ifdef ORVEL_DEBUG_CHECKS
    if (b.steps >= kCaseStepCap) local::noEnd(goal, b);
#endif
    if (contradictoryCase(pc, b.st)) continue;
    b.chooseMemo = local::chooseMemoFor(b.st.sys, b.chooseMemo);
    std::optional<local::Choice> ch = local::choose(pc, *this, b);
    if (!ch) {
      const bool changed = !b.parts.empty();
      // Only the system and its fresh names go on: each pass's memo holds an older system and
      // indexes of its own, and a finished case waits there until every case of its source is.
      b.st = RedState{std::move(b.st.sys), std::move(b.st.fresh)};
      out.emplace_back(local::SaturateResult{changed, std::move(b.parts)}, std::move(b.st));
      continue;
    }
    local::pushCases(pc, std::move(*ch), std::move(b), stack);
  }
  return out;
}

}  // namespace sources_precompute

void sayEachSaturationTextOnce() {
  sources_precompute::eachTextOnce = true;
}

// ---- the entry points ----------------------------------------------------------------------

std::vector<Source> saturateSources(const IntegerParameters& params, const ProofContext& pc,
                                    std::vector<Source> sources) {
  using namespace sources_precompute;
  // One text per call, shared by the parallel tasks: the first chain found unsafe writes it.
  const utils::Integer limit = params._paramOpenChainsLimit;
  const utils::Lazy<bool> openChains([limit] {
    utils::debugOutput(openChainsText(limit));
    return false;
  });
  std::vector<Source> current = std::move(sources);
  std::vector<Source> result = saturationLoop(
      params._paramSaturationLimit, params._showSaturationSteps, [&](const utils::Integer&) {
        const std::vector<Source> usable = usableSources(current);
        auto refined = utils::parallelMap(
            [&](const Source& src) {
              const SaturateCase step{&usable, limit, openChains, &src._cdGoal};
              // The cases side by side too: a source of many cases (the adversary's knowledge of
              // a fresh value, a case per rule that sends one out) would otherwise be one task
              // whose cases grow with the rule chains they unfold, holding up the step alone.
              auto [flags, out] = refineSource(pc, step, src, {}, [](auto f, const auto& cases) {
                return utils::parallelMap(f, cases);
              });
              const bool changed = std::find(flags.begin(), flags.end(), true) != flags.end();
              return std::pair<bool, Source>{changed, std::move(out)};
            },
            current);
        bool changed = false;
        current.clear();
        for (auto& [c, s] : refined) {
          changed = changed || c;
          current.push_back(std::move(s));
        }
        // The next step starts from these; the loop returns a copy only once.
        return std::pair<bool, const std::vector<Source>&>{changed, current};
      });
  // Whether the stop cost anything shows only in the result: deconstruction chains are solved
  // whatever the budget, so a stop may leave none open.
  if (openChains.isComputed()) {
    std::size_t open = 0;
    for (const Source& s : result)
      for (std::size_t n : unsolvedChainConstraints(s)) open += n;
    utils::debugOutput(openChainsOutcomeText(open));
  }
  return result;
}

std::vector<Source> precomputeSources(const IntegerParameters& params, const ProofContext& pc,
                                      const std::vector<LNGuarded>& formulas) {
  using namespace sources_precompute;
  const System initial =
      insertLemmas(formulas, emptySystem(SourceKind::RawSource, pc._pcDiffContext));
  std::vector<Goal> goals;
  for (const PremiseShape& shape : premiseShapes(*pc._pcRules))
    goals.push_back(premiseShapeGoal(shape));
  for (const term::LNTerm& m : knowledgeMessages(pcMaudeHandle.get(pc).sig()))
    goals.push_back(knowledgeGoal(m));
  // Independent of each other; the order of the list is kept whatever the schedule.
  std::vector<Source> raw =
      utils::parallelMap([&](const Goal& g) { return rawSource(pc, initial, g); }, goals);
  std::vector<Source> saturated = saturateSources(params, pc, std::move(raw));
  for (Source& s : saturated)
    for (SourceCase& c : s._cdCases.getDisj) c.first = cleanCaseNameParts(c.first);
  return saturated;
}

std::vector<Source> refineWithSourceAsms(const IntegerParameters& params,
                                         const std::vector<LNGuarded>& assumptions,
                                         const ProofContext& pc, std::vector<Source> sources) {
  if (assumptions.empty()) {
    for (Source& s : sources)
      for (SourceCase& c : s._cdCases.getDisj) c.second._sSourceKind = SourceKind::RefinedSource;
    return sources;
  }
  const FormulaSet asms(assumptions.begin(), assumptions.end());
  for (Source& s : sources)
    for (SourceCase& c : s._cdCases.getDisj) {
      c.second = sFormulas.modify(std::move(c.second), [&](FormulaSet fs) {
        fs.insert(asms.begin(), asms.end());
        return fs;
      });
      c.second._sSourceKind = SourceKind::RefinedSource;
    }
  std::vector<Source> saturated = saturateSources(params, pc, std::move(sources));
  for (Source& s : saturated)
    for (SourceCase& c : s._cdCases.getDisj) {
      System& sys = c.second;
      sys = sFormulas.set(std::move(sys), FormulaSet{});
      sys = sSolvedFormulas.set(std::move(sys), FormulaSet{});
      std::vector<Goal> disj;
      for (const auto& [g, st] : sys._sGoals)
        if (std::holds_alternative<DisjG>(g)) disj.push_back(g);
      for (const Goal& g : disj) sys._sGoals.erase(g);
    }
  return saturated;
}

std::vector<std::size_t> unsolvedChainConstraints(const Source& s) {
  std::vector<std::size_t> out;
  out.reserve(s._cdCases.getDisj.size());
  for (const SourceCase& c : s._cdCases.getDisj)
    out.push_back(unsolvedChains(c.second._sGoals).size());
  return out;
}

}  // namespace diduro
