#include "Diduro/Solver/Goals/ExecProofMethod.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/SystemChecks.hpp"
#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "Diduro/Solver/Simplify/SimplifyRules.hpp"
#include "Diduro/Solver/Sources/Sources.hpp"
#include "Diduro/Tools/SubtermStore.hpp"
#include "term/HasFrees.hpp"
#include "term/Rename.hpp"
#include "utils/DebugChecks.hpp"
#include "utils/Fatal.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

namespace exec_proof_method_detail {

using NamedCase = std::pair<std::string, System>;

// Every case of the method's reduction simplified, keeping the name the method gave it.
struct SimplifyAfter {
  auto operator()(std::string name) const { return then(simplifySystem(), pure(std::move(name))); }
};

// The two cases of induction: the formula set replaced by the base case, then by the step case.
struct InductionCases {
  LNGuarded base;
  LNGuarded stepCase;
  Cases<std::string> operator()(const ProofContext&, RedState st) const {
    Cases<std::string> cs;
    RedState empty = st;
    empty.sys = sFormulas.set(std::move(empty.sys), FormulaSet{base});
    cs.emplace_back("empty_trace", std::move(empty));
    st.sys = sFormulas.set(std::move(st.sys), FormulaSet{stepCase});
    cs.emplace_back("non_empty_trace", std::move(st));
    return cs;
  }
};

std::string joinParts(const CaseNameParts& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '_';
    out += parts[i];
  }
  return out;
}

// The count behind `methodRuns`, on a cache line of its own: the searching threads add to it.
struct alignas(64) RunCount {
  std::atomic<std::uint64_t> n{0};
};
RunCount runCount;

// The method's cases, simplified, cleaned, without redundant ones and uniquely named.
CaseMap runMethod(const ProofContext& ctx, const Reduction<std::string>& method, const System& s) {
  runCount.n.fetch_add(1, std::memory_order_relaxed);
  auto results = bind(method, SimplifyAfter{})(ctx, RedState{s, utils::FreshState(term::avoid(s))});
  std::vector<NamedCase> cases;
  cases.reserve(results.size());
  // Each case is simplified: saturation would leave it as it is, so its memo needs no run. It keeps
  // the clause patterns of the case's last saturation.
  for (auto& [name, st] : results) {
    System c = sharingWith(s, cleanedSystem(st.sys));
    c._sForallMemo.p = saturatedForallMemo(c, st.forallMemo.p.get());
    cases.emplace_back(std::move(name), std::move(c));
  }
  cases = removeRedundantCases(ctx, {}, &NamedCase::second, std::move(cases));
  std::vector<std::string> names;
  names.reserve(cases.size());
  for (const auto& c : cases) names.push_back(c.first);
  names = uniqueCaseNames(names);
  CaseMap out;
  for (std::size_t i = 0; i < cases.size(); ++i)
    if (!out.emplace(std::move(names[i]), std::move(cases[i].second)).second)
      utils::fatal("case names not unique");
  return out;
}

Reduction<std::string> solveGoalStep(const ProofContext& ctx, const Goal& g) {
  if (auto src = solveWithSourceAndReturn(ctx, *ctx._pcSources, g))
    return Reduction<std::string>(fmap(joinParts, std::move(src->first)));
  return Reduction<std::string>(solveGoal(g));
}

std::optional<CaseMap> execInduction(const ProofContext& ctx, const System& s) {
  if (s._sFormulas->empty()) return std::nullopt;
  auto split = ginduct(*s._sFormulas->begin());
  auto* cases = std::get_if<1>(&split);
  if (!cases) return std::nullopt;
  return runMethod(ctx, InductionCases{std::move(cases->first), std::move(cases->second)}, s);
}

// Whether the cleaned system c is s cleaned, without renaming s where an answer comes cheaper:
// renaming keeps every count below, and the systems of a proof are cleaned already, so that s
// itself is most often what c is compared with.
bool sameUpToRenaming(const System& c, const System& s) {
  if (c._sNextGoalNr != s._sNextGoalNr || c._sGoals.size() != s._sGoals.size() ||
      c._sNodes.size() != s._sNodes.size() || c._sEdges.size() != s._sEdges.size() ||
      c._sLessAtoms.size() != s._sLessAtoms.size() ||
      c._sFormulas->size() != s._sFormulas->size() ||
      c._sSolvedFormulas->size() != s._sSolvedFormulas->size())
    return false;
  return c == s || c == cleanedSystem(s);
}

std::optional<CaseMap> execSimplify(const ProofContext& ctx, const System& s) {
  CaseMap m = runMethod(ctx, pure(std::string()), s);
  if (m.size() == 1 && sameUpToRenaming(m.begin()->second, s)) return std::nullopt;
  return m;
}

std::string zeroPadded(std::size_t k, std::size_t width) {
  std::string d = std::to_string(k);
  if (d.size() < width) d.insert(0, width - d.size(), '0');
  return d;
}

}  // namespace exec_proof_method_detail

namespace {

// The canonical renaming of one system, part by part: folding the parts in the order the renaming
// of the whole meets them gives each variable the image the whole renaming gives it, and tells
// whether a part holds a variable that moves. A part that holds none stays as it is, shared with
// the system it came from. A case of a cleaned system keeps most of its variables' names, so it
// moves little more than what its step added.
class CanonicalNames {
 public:
  void operator()(const term::LVar& v) {
    auto it = images_.find(v);
    if (it == images_.end())
      it = images_.emplace(v, term::freshLVar(supply_, v.name, v.sort)).first;
    moved_ = moved_ || !(it->second == v);
  }
  // Whether the values hold a variable that moves; met for the first time, their variables get
  // their images.
  template <class... T>
  bool moves(const T&... xs) {
    moved_ = false;
    (term::foldFrees(*this, xs), ...);
    return moved_;
  }
  // `moves` of a node entry, in the order of the rule instance's fold (an instance's info holds
  // no variable); a term met before is answered from memory, its variables all met.
  bool nodeMoves(const NodeId& i, const RuleACInst& r) {
    moved_ = false;
    (*this)(i);
    bool any = moved_;
    for (const auto* facts : {&r._rPrems, &r._rConcs, &r._rActs})
      for (const LNFact& f : *facts)
        for (const term::LNTerm& t : f.factTerms) any = termMoves(t) || any;
    for (const term::LNTerm& t : r._rNewVars) any = termMoves(t) || any;
    return any;
  }
  template <class T>
  void meetAsMapped(const T& x) {
    term::mapFrees(
        [&](const term::LVar& v) {
          (*this)(v);
          return images_.at(v);
        },
        x);
  }
  // Only after `moves` has met every variable of x.
  template <class T>
  T renamed(const T& x) const {
    return term::mapFrees([&](const term::LVar& v) { return images_.at(v); }, x);
  }

 private:
  bool termMoves(const term::LNTerm& t) {
    if (!t.hasVars()) return false;
    auto [it, first] = seenTerms_.try_emplace(t.identity(), false);
    if (!first) return it->second;
    moved_ = false;
    term::foldFrees(*this, t);
    it->second = moved_;
    return moved_;
  }

  // Met at every occurrence: a hash on the index, sort and name's length and first letter costs
  // less than an ordered lookup, which compared names at every level.
  struct Hash {
    std::size_t operator()(const term::LVar& v) const noexcept {
      const std::uint64_t h = v.idx.hash() * 0x9e3779b97f4a7c15ULL;
      return static_cast<std::size_t>(
          h ^ (static_cast<std::uint64_t>(v.sort) << 8) ^ (v.name.size() << 16) ^
          (v.name.empty()
               ? 0
               : static_cast<std::uint64_t>(static_cast<unsigned char>(v.name[0])) << 24));
    }
  };
  utils::PreciseFreshState supply_;
  std::unordered_map<term::LVar, term::LVar, Hash> images_;
  std::unordered_map<const void*, bool> seenTerms_;
  bool moved_ = false;
};

// A renaming is one to one, so the moved entries are all taken out before any is put back: an
// image may be the key of an entry that moves too.
template <class Map, class Moves>
Map renamedEntries(CanonicalNames& names, const Map& m, Moves moves) {
  std::vector<const typename Map::value_type*> moved;
  for (const auto& e : m)
    if (moves(e)) moved.push_back(&e);
  if (moved.empty()) return m;
  Map out = m;
  for (const auto* e : moved) out.erase(e->first);
  for (const auto* e : moved)
    out.insert_or_assign(names.renamed(e->first), names.renamed(e->second));
  return out;
}

// The set with its moved elements renamed; nothing when none moves, so that the caller keeps
// (and shares) what it has.
template <class Set>
std::optional<Set> renamedElements(CanonicalNames& names, const Set& xs) {
  std::vector<const typename Set::value_type*> moved;
  for (const auto& x : xs)
    if (names.moves(x)) moved.push_back(&x);
  if (moved.empty()) return std::nullopt;
  Set out = xs;
  for (const auto* x : moved) out.erase(*x);
  for (const auto* x : moved) out.insert(names.renamed(*x));
  return out;
}

void renameFormulas(CanonicalNames& names, utils::Shared<FormulaSet>& fs) {
  if (auto out = renamedElements(names, *fs)) fs = utils::Shared<FormulaSet>(std::move(*out));
}

// The whole system renamed at once: what the part-wise renaming must equal.
[[maybe_unused]] System wholeCleanedSystem(const System& s) {
  utils::PreciseFreshState supply;
  System c = term::renamePrecise(s, supply);
  return sSubst.set(std::move(c), term::LNSubst{});
}

}  // namespace

System cleanedSystem(const System& s) {
  // Field by field in the order of the whole system's fold (`HasFrees<System>`).
  CanonicalNames names;
  System c = s;
  c._sForallMemo = {};
  c._sNodes = renamedEntries(names, s._sNodes,
                             [&](const auto& e) { return names.nodeMoves(e.first, e.second); });
  if (auto edges = renamedElements(names, s._sEdges)) c._sEdges = std::move(*edges);
  if (auto less = renamedElements(names, s._sLessAtoms)) c._sLessAtoms = std::move(*less);
  if (s._sLastAtom && names.moves(*s._sLastAtom)) c._sLastAtom = names.renamed(*s._sLastAtom);
  if (names.moves(*s._sSubtermStore))
    c._sSubtermStore = utils::Shared<SubtermStore>(names.renamed(*s._sSubtermStore));
  // The free substitution is dropped, but its variables take their names first, in the order
  // its own mapping meets them: that mapping reads a binding's variable and image in one
  // expression, so the order is the compiler's, and only the mapping itself repeats it.
  const EqStore& eqs = *s._sEqStore;
  if (!eqs._eqsFree.empty()) names.meetAsMapped(eqs._eqsSubst());
  bool disjMoved = false;
  for (const auto& [_, alts] : eqs._eqsConj)
    for (const auto& x : alts) disjMoved = names.moves(x) || disjMoved;
  if (disjMoved || !eqs._eqsFree.empty()) {
    EqStore bare = eqsSubst.set(eqs, term::LNSubst{});
    c._sEqStore = utils::Shared<EqStore>(disjMoved ? names.renamed(bare) : std::move(bare));
  }
  renameFormulas(names, c._sFormulas);
  renameFormulas(names, c._sSolvedFormulas);
  renameFormulas(names, c._sLemmas);
  c._sGoals = renamedEntries(names, s._sGoals,
                             [&](const auto& e) { return names.moves(e.first, e.second); });
#ifdef ORVEL_DEBUG_CHECKS
  if (utils::crossChecks() && !(c == wholeCleanedSystem(s)))
    utils::fatal("cleanedSystem: renaming the parts that move differs from renaming the whole");
#endif
  return c;
}

namespace {

// `own` rebuilt on `above`'s tree: the entries of `above` that `own` lacks erased, those `own`
// holds otherwise put in. Every entry both hold the same (`same`) stays the one of `above`, and
// with it the subtrees around it. When most entries differ, `own` stays as it is: rebuilding
// would cost more than it shares.
template <class Tree, class KeyOf, class Same, class Put>
Tree sharingEntries(const Tree& above, const Tree& own, KeyOf keyOf, Same same, Put put) {
  if (above.sameAs(own) || above.empty() || own.empty()) return own;
  const auto less = own.key_comp();
  std::vector<const typename Tree::value_type*> extra;
  std::vector<const typename Tree::key_type*> gone;
  std::size_t kept = 0;
  auto a = above.begin();
  auto o = own.begin();
  while (a != above.end() || o != own.end()) {
    if (o == own.end() || (a != above.end() && less(keyOf(*a), keyOf(*o)))) {
      gone.push_back(&keyOf(*a));
      ++a;
    } else if (a == above.end() || less(keyOf(*o), keyOf(*a))) {
      extra.push_back(&*o);
      ++o;
    } else {
      if (same(*a, *o)) {
        ++kept;
      } else {
        extra.push_back(&*o);
      }
      ++a;
      ++o;
    }
  }
  if (kept * 2 < own.size()) return own;
  Tree out = above;
  for (const auto* k : gone) out.erase(*k);
  for (const auto* e : extra) put(out, *e);
  return out;
}

struct EntryKey {
  template <class E>
  const typename E::first_type& operator()(const E& e) const {
    return e.first;
  }
};
struct ElementKey {
  template <class E>
  const E& operator()(const E& e) const {
    return e;
  }
};

}  // namespace

System sharingWith(const System& above, System s) {
  s._sNodes = sharingEntries(
      above._sNodes, s._sNodes, EntryKey{}, [](const auto& x, const auto& y) { return x == y; },
      [](NodeMap& m, const auto& e) { m.insert_or_assign(e.first, e.second); });
  s._sGoals = sharingEntries(
      above._sGoals, s._sGoals, EntryKey{}, [](const auto& x, const auto& y) { return x == y; },
      [](GoalMap& m, const auto& e) { m.insert_or_assign(e.first, e.second); });
  s._sEdges = sharingEntries(
      above._sEdges, s._sEdges, ElementKey{}, [](const Edge&, const Edge&) { return true; },
      [](EdgeSet& m, const Edge& e) { m.insert(e); });
  // Ordering atoms compare by their pair alone: the reason must match as well.
  s._sLessAtoms = sharingEntries(
      above._sLessAtoms, s._sLessAtoms, ElementKey{},
      [](const LessAtom& x, const LessAtom& y) { return x._laReason == y._laReason; },
      [](LessAtomSet& m, const LessAtom& e) { m.insert(e); });
  auto shareValue = [](auto& own, const auto& up) {
    if (!own.sameAs(up) && *own == *up) own = up;
  };
  shareValue(s._sSubtermStore, above._sSubtermStore);
  shareValue(s._sEqStore, above._sEqStore);
  shareValue(s._sFormulas, above._sFormulas);
  shareValue(s._sSolvedFormulas, above._sSolvedFormulas);
  shareValue(s._sLemmas, above._sLemmas);
  return s;
}

std::vector<std::string> uniqueCaseNames(const std::vector<std::string>& names) {
  using exec_proof_method_detail::zeroPadded;
  const std::size_t n = names.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  std::vector<std::string> out(n);
  for (std::size_t b = 0; b < n;) {
    std::size_t e = b + 1;
    while (e < n && names[order[e]] == names[order[b]]) ++e;
    const std::size_t size = e - b;
    if (size == 0) utils::fatal("impossible");
    const std::string& x = names[order[b]];
    const std::size_t width = std::to_string(size).size();
    for (std::size_t k = 0; k < size; ++k) {
      std::string& name = out[order[b + k]];
      if (size == 1) {
        name = x;
      } else if (x.empty()) {
        name = std::to_string(k + 1);
      } else {
        name = x + "_case_" + zeroPadded(k + 1, width);
      }
    }
    b = e;
  }
  // A user rule named like a generated name can still clash; later holders move aside.
  const std::set<std::string> stepNames(out.begin(), out.end());
  if (stepNames.size() == n) return out;
  std::set<std::string> given;
  for (std::string& name : out) {
    if (given.insert(name).second) continue;
    for (std::size_t k = 1;; ++k) {
      std::string candidate = name + "_" + std::to_string(k);
      if (!stepNames.count(candidate) && !given.count(candidate)) {
        name = std::move(candidate);
        break;
      }
    }
    given.insert(name);
  }
  return out;
}

std::optional<CaseMap> execProofMethod(const ProofContext& ctx, const ProofMethod& m,
                                       const System& s) {
  using namespace exec_proof_method_detail;  // NOLINT(google-build-using-namespace)
  switch (m.index()) {
    case 0:  // Sorry
    case 4:  // Finished
      return CaseMap{};
    case 1:
      return execSimplify(ctx, s);
    case 2:
      return runMethod(ctx, solveGoalStep(ctx, std::get<SolveGoal>(m).goal), s);
    case 3:
      return execInduction(ctx, s);
    default:  // Invalidated
      return std::nullopt;
  }
}

std::optional<CaseMap> checkAndExecProofMethod(const ProofContext& ctx, const ProofMethod& m,
                                               const System& s) {
  bool applies = false;
  switch (m.index()) {
    case 0:
    case 1:
      applies = true;
      break;
    case 2:
      applies = s._sGoals.contains(std::get<SolveGoal>(m).goal);
      break;
    case 3:
      applies = s._sNodes.empty() && s._sSolvedFormulas->empty() && s._sGoals.empty() &&
                s._sFormulas->size() == 1;
      break;
    case 4: {
      const auto verdict = isFinished(ctx, s);
      applies = verdict && verdict->index() == std::get<Finished>(m).result.index();
      break;
    }
    default:  // Invalidated: a step that editing above has made invalid fits no system.
      break;
  }
  if (!applies) return std::nullopt;
  return execProofMethod(ctx, m, s);
}

std::uint64_t methodRuns() {
  return exec_proof_method_detail::runCount.n.load(std::memory_order_relaxed);
}

bool finishedSubterms(const ProofContext& ctx, const System& s) {
  return hasReducibleOperatorsOnTop(pcMaudeHandle.get(ctx).sig().reducibleFunSyms,
                                    *s._sSubtermStore);
}

std::optional<Result> isFinished(const ProofContext& ctx, const System& s) {
  if (isInitialSystem(s)) return std::nullopt;
  if (auto c = firstContradiction(ctx, s)) return Result{Contradictory{std::move(*c)}};
  if (hasOpenGoal(s)) return std::nullopt;
  if (finishedSubterms(ctx, s)) return Result{Solved{}};
  return Result{Unfinishable{}};
}

}  // namespace diduro
