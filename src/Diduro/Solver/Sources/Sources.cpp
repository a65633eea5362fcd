#include "Diduro/Solver/Sources/Sources.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Conjoin.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Solver/Reduction/Substitution.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "term/Equal.hpp"
#include "term/Rename.hpp"
#include "term/Unify.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Fresh.hpp"
#include "utils/Lazy.hpp"
#include "utils/List.hpp"

namespace diduro {

// ---- redundant cases -----------------------------------------------------------------------

namespace {

// The renaming every case starts from: the stable variables bound to themselves, new indices
// above all of theirs.
struct CanonicalSeed {
  std::map<term::LVar, term::LVar> bindings;
  utils::Integer counter;
};

CanonicalSeed canonicalSeed(const std::vector<term::LVar>& stable) {
  CanonicalSeed seed{{}, term::avoid_n()};
  if (stable.empty()) return seed;
  utils::Integer top = stable.front().idx;
  for (const term::LVar& v : stable) {
    seed.bindings.emplace(v, v);
    if (top < v.idx) top = v.idx;
  }
  seed.counter = top + 1;
  return seed;
}

System canonicalFrom(const CanonicalSeed& seed, const System& s) {
  // The variables of the node map ordered by their occurrence sets; the stable sort keeps
  // variables with equal sets in variable order.
  auto occ = term::varOccurences(s);
  std::vector<std::pair<term::LVar, std::set<term::Occurrence>>> entries(occ.begin(), occ.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<term::LVar> order;
  order.reserve(entries.size());
  for (const auto& e : entries)
    if (e.first.sort != term::LSortNode) order.push_back(e.first);

  std::map<term::LVar, term::LVar> bindings = seed.bindings;
  utils::FreshState supply(seed.counter);
  (void)term::renameDropNamehint(order, supply, bindings);
  System out = term::renameDropNamehint(s, supply, bindings);
  return sEqStore.modify(std::move(out), [](const EqStore& st) { return dropNameHintsBound(st); });
}

}  // namespace

System canonicalCaseSystem(const std::vector<term::LVar>& stable, const System& s) {
  return canonicalFrom(canonicalSeed(stable), s);
}

namespace sources_detail {

bool mayHaveRedundantCases(const ProofContext& pc) {
  const term::MaudeSig& sig = pcMaudeHandle.get(pc).sig();
  return sig.enableBP || sig.enableMSet;
}

std::vector<std::size_t> survivingCases(const std::vector<term::LVar>& stable,
                                        const std::vector<System>& systems) {
  const CanonicalSeed seed = canonicalSeed(stable);
  std::vector<System> canon;
  canon.reserve(systems.size());
  for (const System& s : systems) canon.push_back(canonicalFrom(seed, s));
  std::vector<std::size_t> idx(systems.size());
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  // The de-duplication keeps the first of every run of equal forms in input order, so the same
  // case survives on every run: stored proofs name it.
  std::vector<std::size_t> keep = utils::sortednubBy(
      [&](std::size_t a, std::size_t b) { return compareSystemsUpToNewVars(canon[a], canon[b]); },
      std::move(idx));
  std::sort(keep.begin(), keep.end());
  return keep;
}

}  // namespace sources_detail

// ---- applying sources ----------------------------------------------------------------------

namespace sources_detail {

utils::Integer avoidSource(const Source& s) {
  utils::Integer top = term::avoid(s._cdGoal);
  for (const SourceCase& c : s._cdCases) {
    utils::Integer a = avoidSystem(c.second);
    if (top < a) top = std::move(a);
  }
  return top;
}

CaseNameParts mergedCaseParts(const CaseNameParts& old, CaseNameParts fresh) {
  for (const std::string& p : old)
    if (p != "coerce") return {p};
  return fresh;
}

Source rebuildSource(const ProofContext& pc, const Goal& goal, std::vector<SourceCase> cases,
                     const std::set<term::LVar>& alsoKeep) {
  std::set<term::LVar> keep = term::frees(goal);
  keep.insert(alsoKeep.begin(), alsoKeep.end());
  const std::vector<term::LVar> stable(keep.begin(), keep.end());
  for (SourceCase& c : cases) {
    const term::LNSubst& subst = c.second._sEqStore->_eqsSubst();
    bool foreign = false;
    for (const auto& [v, t] : subst.sMap) foreign = foreign || !keep.count(v);
    if (!foreign) continue;
    c.second = sSubst.modify(std::move(c.second), [&](const term::LNSubst& s) {
      return term::restrict([&](const term::LVar& v) { return keep.count(v) != 0; }, s);
    });
  }
  auto kept = removeRedundantCases(
      pc, stable, [](const SourceCase& c) -> const System& { return c.second; }, std::move(cases));
  return Source{goal, utils::Disj<SourceCase>{std::move(kept)}};
}

}  // namespace sources_detail

namespace {

// The fact of a goal a source can serve, with its node; nothing for every other goal.
struct ServedGoal {
  NodeId node;
  const LNFact* fact;
};
std::optional<ServedGoal> servedGoal(const Goal& g) {
  if (const auto* p = std::get_if<PremiseG>(&g)) return ServedGoal{p->prem.first, &p->fact};
  if (const auto* a = std::get_if<ActionG>(&g)) {
    if (isKUFact(a->action) && a->action.factTerms.size() == 1)
      return ServedGoal{a->node, &a->action};
  }
  return std::nullopt;
}

bool kuTermMayServe(const term::LNTerm& t, const term::LNTerm& u) {
  if (u.isLit()) {
    if (!u.hasVars()) return true;  // a name
    if (term::varSortOfLeaf(u) != term::LSortFresh) return true;
    return t.isLit() && term::sortOfLNTerm(t) == term::LSortFresh;
  }
  return t.isLit() || t.symRec() == u.symRec();
}

}  // namespace

bool sourceMayServe(const Goal& g, const Goal& sourceGoal) {
  if (const auto* p = std::get_if<PremiseG>(&g)) {
    const auto* q = std::get_if<PremiseG>(&sourceGoal);
    return q && q->fact.factTag == p->fact.factTag;
  }
  const auto* a = std::get_if<ActionG>(&g);
  if (!a || !isKUFact(a->action) || a->action.factTerms.size() != 1) return false;
  const auto* b = std::get_if<ActionG>(&sourceGoal);
  if (!b || !isKUFact(b->action) || b->action.factTerms.size() != 1) return false;
  return kuTermMayServe(a->action.factTerms.front(), b->action.factTerms.front());
}

namespace {

// Every edge into `from` then ends in premise `to` of the same node.
System retargetEdges(const System& s, const NodePrem& from, PremIdx to) {
  bool any = false;
  for (const Edge& e : s._sEdges) any = any || e.eTgt == from;
  if (!any) return s;
  System out = s;
  out._sEdges = s._sEdges.map([&](const Edge& e) {
    if (e.eTgt != from) return e;
    return Edge{e.eSrc, NodePrem{from.first, to}};
  });
  return out;
}

using SpecialiseResult = std::pair<Unit, CaseNameParts>;

// A case of the renamed source made an instance of the goal: the edges into the source goal's
// premise moved to the goal's premise index, then the matcher solved as equations and applied.
struct Specialise {
  std::optional<std::pair<NodePrem, PremIdx>> retarget;
  term::LNSubst matcher;

  Cases<SpecialiseResult> operator()(const ProofContext& pc, RedState st) const {
    if (retarget) st.sys = retargetEdges(st.sys, retarget->first, retarget->second);
    return seq(solveSubstEqs(SplitStrategy::SplitNow, matcher), substSystem(),
               pure(SpecialiseResult{}))(pc, std::move(st));
  }
};

// One case of the specialised source: its system with fresh variables except the goal's,
// conjoined into the current system; the case's name parts are the result.
struct ConjoinCase {
  const Goal* goal;
  const SourceCase* sourceCase;

  Cases<CaseNameParts> operator()(const ProofContext& pc, RedState st) const {
    System inst = term::someInst(sourceCase->second, *goal, st.fresh);
    return then(conjoinSystem(std::move(inst)), pure(sourceCase->first))(pc, std::move(st));
  }
};

// ---- sessions reused for an xor operand --------------------------------------------------------

// The protocol rule of a node that may be a session already in the system; nothing for the
// adversary's rules and for a rule that takes a fresh value, whose instances the simplifier merges
// as soon as they take the same value (another case for them would only repeat one).
const ProtoRuleName* sessionRuleName(const RuleACInst& r) {
  const auto* p = std::get_if<ProtoInfo<ProtoRuleACInstInfo>>(&r._rInfo);
  if (!p || std::holds_alternative<FreshRule>(p->info._praciName)) return nullptr;
  for (const LNFact& f : r._rPrems)
    if (tagKind(f.factTag) == TagKind::Fresh) return nullptr;
  return &p->info._praciName;
}

// Whether a trace search should first try each session a source case adds as one the system holds
// already: the goal is knowledge of an operand of the adversary's xor construction. Masks are
// taken off outputs already in the trace (two answers xored to cancel their common part), and a
// fresh session of the answering rule brings its own input, state and challenge, each to be found
// again, so the search went deep without reaching the trace. Only where a trace is sought, and
// not in diff systems: the reusing cases narrow a case that is kept beside them, so what they
// find is a trace of the goal, and a search that finds none has still gone through every case,
// but a proof of all traces would only pay for them.
bool reusesSessions(const ProofContext& pc, const System& sys, const Goal& goal) {
  if (pc._pcTraceQuantifier != SystemTraceQuantifier::ExistsSomeTrace || sys._sDiffSystem)
    return false;
  const auto* a = std::get_if<ActionG>(&goal);
  if (!a || tagKind(a->action.factTag) != TagKind::KU || a->action.factTerms.size() != 1)
    return false;
  const term::LNTerm& t = a->action.factTerms.front();
  for (const auto& [i, r] : sys._sNodes) {
    const auto* info = std::get_if<IntrInfo<IntrRuleACInfo>>(&r._rInfo);
    const auto* c = info ? std::get_if<ConstrRule>(&info->info) : nullptr;
    if (!c || std::string_view(c->name.bytes) != "_xor") continue;
    for (const LNFact& p : r._rPrems)
      if (tagKind(p.factTag) == TagKind::KU && p.factTerms.size() == 1 && p.factTerms[0] == t)
        return true;
  }
  return false;
}

// A case of the source conjoined as `ConjoinCase` does, preceded by the same case with one of its
// new protocol nodes equated with a node of the system of the same rule, one case per such pair
// (nodes whose instances do not unify give none). Each reusing case keeps the case's name: the
// names made unique then put it first.
struct ConjoinCaseReusing {
  const Goal* goal;
  const SourceCase* sourceCase;

  Cases<CaseNameParts> operator()(const ProofContext& pc, RedState st) const {
    const NodeMap before = st.sys._sNodes;
    Cases<CaseNameParts> out;
    for (auto& [parts, s] : ConjoinCase{goal, sourceCase}(pc, std::move(st))) {
      std::vector<term::Equal<NodeId>> pairs;
      for (const auto& [c, rc] : s.sys._sNodes) {
        const ProtoRuleName* name = sessionRuleName(rc);
        if (!name || before.contains(c)) continue;
        for (const auto& [old, _] : before) {
          const RuleACInst* ro = s.sys._sNodes.lookup(old);
          const ProtoRuleName* oldName = ro ? sessionRuleName(*ro) : nullptr;
          if (oldName && *oldName == *name) pairs.push_back({old, c});
        }
      }
      for (const auto& eq : pairs)
        for (auto& [_, r] : then(solveNodeIdEqs({eq}), substSystem())(pc, s))
          out.emplace_back(parts, std::move(r));
      out.emplace_back(std::move(parts), std::move(s));
    }
    return out;
  }
};

// Per fresh value a node of `s` takes from a Fr premise, that node's rule.
using FreshTakers = std::map<term::LNTerm, const RuleACInstInfo*>;

FreshTakers freshTakers(const System& s) {
  FreshTakers out;
  for (const auto& [i, r] : s._sNodes)
    for (const LNFact& p : r._rPrems)
      if (tagKind(p.factTag) == TagKind::Fresh && !p.factTerms.empty())
        out.emplace(p.factTerms.front(), &r._rInfo);
  return out;
}

// Whether the case has a node of another rule take a fresh value, made of the goal's variables
// only, that a node of the current system takes already. One value is taken once, and one node
// is one rule's instance: the conjoined case dies in simplification, so it is not conjoined.
bool takesTakenFreshValue(const FreshTakers& taken, const std::set<term::LVar>& goalVars,
                          const System& c) {
  for (const auto& [i, r] : c._sNodes)
    for (const LNFact& p : r._rPrems) {
      if (tagKind(p.factTag) != TagKind::Fresh || p.factTerms.empty()) continue;
      const auto it = taken.find(p.factTerms.front());
      if (it == taken.end() || *it->second == r._rInfo) continue;
      bool ownVars = true;
      term::foldFrees([&](const term::LVar& v) { ownVars = ownVars && goalVars.count(v) > 0; },
                      p.factTerms.front());
      if (ownVars) return true;
    }
  return false;
}

// Marks the goal solved and splits into the specialised source's cases, in order.
Cases<CaseNameParts> applySpecialised(const ProofContext& pc, RedState st, const Goal& goal,
                                      const FreshTakers& taken, const Source& specialised) {
  std::vector<std::size_t> idx;
  idx.reserve(specialised._cdCases.size());
  const std::set<term::LVar> goalVars = term::frees(goal);
  for (std::size_t i = 0; i < specialised._cdCases.size(); ++i)
    if (taken.empty() ||
        !takesTakenFreshValue(taken, goalVars, specialised._cdCases.getDisj[i].second))
      idx.push_back(i);
  if (reusesSessions(pc, st.sys, goal)) {
    const auto branch = [&](std::size_t i) {
      return ConjoinCaseReusing{&goal, &specialised._cdCases.getDisj[i]};
    };
    return then(markGoalAsSolved("precomputed", goal),
                bind(disjunctionOfList(std::move(idx)), branch))(pc, std::move(st));
  }
  const auto branch = [&](std::size_t i) {
    return ConjoinCase{&goal, &specialised._cdCases.getDisj[i]};
  };
  return then(markGoalAsSolved("precomputed", goal),
              bind(disjunctionOfList(std::move(idx)), branch))(pc, std::move(st));
}

struct ApplySource {
  Goal goal;
  Source specialised;

  Cases<CaseNameParts> operator()(const ProofContext& pc, RedState st) const {
    const FreshTakers taken = freshTakers(st.sys);
    return applySpecialised(pc, std::move(st), goal, taken, specialised);
  }
};

// ---- prepared sources ----------------------------------------------------------------------

// What applying a source needs of it whatever the goal, computed once per theory: among many
// protocols a source has a case per protocol, and renaming and specialising every case at every
// step made a step grow with the theory.
struct PreparedSource {
  // The whole source renamed from index 0, its goal first and then its cases with one supply and
  // one binding map: renaming from any other start shifts every index by that start, so a case
  // renamed alone through this map is the case as the whole source's renaming gives it.
  std::map<term::LVar, term::LVar> renamedAtZero;
  utils::Integer avoidAtZero;
  // Per case, the fresh values made of the goal's variables alone (none of them bound in the
  // case's store) that a node takes from a Fr premise, with that node's rule.
  std::vector<std::vector<std::pair<term::LNTerm, const RuleACInstInfo*>>> takes;
};

PreparedSource prepareSource(const Source& src) {
  PreparedSource out;
  utils::FreshState supply(0);
  Source renamed{term::renameWith(src._cdGoal, supply, out.renamedAtZero), {}};
  renamed._cdCases.getDisj.reserve(src._cdCases.size());
  for (const SourceCase& c : src._cdCases)
    renamed._cdCases.getDisj.emplace_back(c.first,
                                          term::renameWith(c.second, supply, out.renamedAtZero));
  out.avoidAtZero = sources_detail::avoidSource(renamed);
  const std::set<term::LVar> goalVars = term::frees(src._cdGoal);
  out.takes.reserve(src._cdCases.size());
  for (const SourceCase& c : src._cdCases) {
    auto& takes = out.takes.emplace_back();
    const term::LNSubst& subst = c.second._sEqStore->_eqsSubst();
    for (const auto& [i, r] : c.second._sNodes)
      for (const LNFact& p : r._rPrems) {
        if (tagKind(p.factTag) != TagKind::Fresh || p.factTerms.empty()) continue;
        const term::LNTerm& t = p.factTerms.front();
        bool own = true;
        term::foldFrees(
            [&](const term::LVar& v) {
              own = own && goalVars.count(v) > 0 && subst.sMap.count(v) == 0;
            },
            t);
        if (own) takes.emplace_back(t, &r._rInfo);
      }
  }
  return out;
}

struct PreparedSources {
  utils::Shared<std::vector<Source>> sources;
  // In the order of the sources, each prepared when a goal first matches it: a proof applies a
  // few of a theory's sources, and preparing renames every case of one.
  std::vector<utils::Lazy<PreparedSource>> prepared;
};

// A few theories at a time, as for the action index: a diff theory's two sides, or a front end
// that proves one theory after another.
constexpr std::size_t kPreparedSlots = 8;

struct PreparedTable {
  std::mutex mutex;
  std::array<std::shared_ptr<const PreparedSources>, kPreparedSlots> slots;
  std::size_t next = 0;
};

std::shared_ptr<const PreparedSources> preparedSources(const ProofContext& pc) {
  static PreparedTable t;
  {
    std::lock_guard lock(t.mutex);
    for (const auto& e : t.slots)
      if (e && e->sources.sameAs(pc._pcSources)) return e;
  }
  // Built outside the lock: two threads may prepare the same sources, and either result serves.
  auto built = std::make_shared<PreparedSources>();
  built->sources = pc._pcSources;
  built->prepared.reserve(pc._pcSources->size());
  // The record holds the list: the computations may read it for as long as the record lives.
  for (const Source& src : *built->sources)
    built->prepared.emplace_back([&src] { return prepareSource(src); });
  std::lock_guard lock(t.mutex);
  for (const auto& e : t.slots)
    if (e && e->sources.sameAs(pc._pcSources)) return e;
  t.slots[t.next] = built;
  t.next = (t.next + 1) % kPreparedSlots;
  return built;
}

// A source of the context's own list applied as ApplySource applies its specialised form, but
// only the cases that can survive are renamed and specialised: a case whose node of another rule
// takes, under the matcher, a fresh value a node of the current system takes already dies after
// specialising as well (the fresh value is a variable or name, which the matcher's solving leaves
// as the matcher gives it).
struct ApplyPreparedSource {
  Goal goal;
  std::shared_ptr<const PreparedSources> prepared;
  std::size_t which;
  utils::Integer start;
  Goal renamedGoal;
  Specialise step;

  Cases<CaseNameParts> operator()(const ProofContext& pc, RedState st) const {
    const Source& src = (*prepared->sources)[which];
    const PreparedSource& ps = prepared->prepared[which].get();
    const auto shifted = [&](const term::LVar& v) {
      const term::LVar& w = ps.renamedAtZero.at(v);
      return term::LVar(w.name, w.sort, start + w.idx);
    };
    const FreshTakers taken = freshTakers(st.sys);
    const std::set<term::LVar> goalVars = term::frees(goal);
    const auto diesAlready = [&](std::size_t i) {
      for (const auto& [t, info] : ps.takes[i]) {
        const term::LNTerm value = term::applyVTerm(step.matcher, term::mapFrees(shifted, t));
        const auto it = taken.find(value);
        if (it == taken.end() || *it->second == *info) continue;
        bool ownVars = true;
        term::foldFrees([&](const term::LVar& v) { ownVars = ownVars && goalVars.count(v) > 0; },
                        value);
        if (ownVars) return true;
      }
      return false;
    };
    Source renamed{renamedGoal, {}};
    for (std::size_t i = 0; i < src._cdCases.size(); ++i) {
      if (!taken.empty() && diesAlready(i)) continue;
      const SourceCase& c = src._cdCases.getDisj[i];
      renamed._cdCases.getDisj.emplace_back(c.first, term::mapFrees(shifted, c.second));
    }
    const Source specialised =
        sources_detail::refineSourceFrom(pc, step, renamed, start + ps.avoidAtZero, goalVars)
            .second;
    return applySpecialised(pc, std::move(st), goal, taken, specialised);
  }
};

}  // namespace

std::optional<std::pair<Reduction<CaseNameParts>, Source>> solveWithSourceAndReturn(
    const ProofContext& pc, const std::vector<Source>& sources, const Goal& g) {
  const std::optional<ServedGoal> served = servedGoal(g);
  if (!served) return std::nullopt;
  std::optional<utils::Integer> start;  // computed for the first source that passes
  for (const Source& src : sources) {
    if (!sourceMayServe(g, src._cdGoal)) continue;
    if (!start) start = term::avoid(g);
    // Renaming the goal first and the cases only after a match gives the renaming of the whole
    // source: one supply and one binding map, the goal visited before the cases.
    utils::FreshState supply(*start);
    std::map<term::LVar, term::LVar> bindings;
    const Goal renamedGoal = term::renameWith(src._cdGoal, supply, bindings);
    const ServedGoal sg = *servedGoal(renamedGoal);
    const term::Match<term::LNTerm> problem =
        term::combine(matchFact(*served->fact, *sg.fact),
                      term::matchWith(term::varTerm(served->node), term::varTerm(sg.node)));
    if (std::holds_alternative<term::NoMatch>(problem)) continue;
    const std::vector<term::LNSubst> matchers =
        term::solveMatchLNTerm(problem, &pcMaudeHandle.get(pc));
    if (matchers.empty()) continue;

    Specialise step{std::nullopt, matchers.front()};
    if (const auto* p = std::get_if<PremiseG>(&g)) {
      const auto& sp = std::get<PremiseG>(renamedGoal).prem;
      step.retarget = std::pair<NodePrem, PremIdx>{sp, p->prem.second};
    }
    // The context's own sources are prepared once per theory, and their cases renamed and
    // specialised only when the step runs, with the system at hand. Where cases may be
    // redundant, which of them survive depends on all of them: those keep the eager form.
    if (&sources == &*pc._pcSources && !sources_detail::mayHaveRedundantCases(pc)) {
      const auto index = static_cast<std::size_t>(&src - sources.data());
      return std::pair<Reduction<CaseNameParts>, Source>{
          Reduction<CaseNameParts>(ApplyPreparedSource{g, preparedSources(pc), index, *start,
                                                       renamedGoal, std::move(step)}),
          src};
    }

    Source renamed{renamedGoal, {}};
    renamed._cdCases.getDisj.reserve(src._cdCases.size());
    for (const SourceCase& c : src._cdCases)
      renamed._cdCases.getDisj.emplace_back(c.first, term::renameWith(c.second, supply, bindings));

    // The matcher's equations bind the goal's own variables too (a message variable of `g`
    // matched by a fresh one of the source, say): those bindings must reach the current system
    // through the conjoined store, so the specialised cases keep them beside the source goal's.
    Source specialised = refineSource(pc, step, renamed, term::frees(g)).second;
    return std::pair<Reduction<CaseNameParts>, Source>{
        Reduction<CaseNameParts>(ApplySource{g, std::move(specialised)}), src};
  }
  return std::nullopt;
}

std::optional<Reduction<CaseNameParts>> solveWithSource(const ProofContext& pc,
                                                        const std::vector<Source>& sources,
                                                        const Goal& g) {
  auto r = solveWithSourceAndReturn(pc, sources, g);
  if (!r) return std::nullopt;
  return std::move(r->first);
}

}  // namespace diduro

#undef ORVEL_SOURCES_CAN_CONJOIN
