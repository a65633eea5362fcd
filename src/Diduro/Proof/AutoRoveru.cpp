#include "Diduro/Proof/AutoRoveru.hpp"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "Diduro/Solver/Goals/DiffProofMethod.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "Diduro/Solver/Goals/Ranking.hpp"
#include "Diduro/Tools/SubtermStore.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

namespace auto_roveru {

// The children of one computed node that are not computed yet share its method and the way to its
// system: each makes its own system when reached, rather than holding it while it waits (a search
// keeps thousands of cases waiting at its depth limit). The node's system itself is held only at
// every few levels; in between it is made again from the family above, and kept while somebody
// uses it. The cases the method gave are kept a little while, since the children of a node are
// mostly reached soon after it; a child that comes late runs the method again.
template <class Sys, class Method>
struct FamilyOf {
  FamilyOf(std::shared_ptr<FamilyOf> u, std::string n, Method m, std::shared_ptr<const Sys> h)
      : up(std::move(u)), name(std::move(n)), method(std::move(m)), held(std::move(h)) {}
  // The family of the node and the node's case in it; null where the node's system is held.
  const std::shared_ptr<FamilyOf> up;
  const std::string name;
  const Method method;
  const std::shared_ptr<const Sys> held;
  std::mutex mu;
  // The node's system, made again, while somebody uses it.
  std::weak_ptr<const Sys> made;
  // The cases no child has taken yet, while remembered; their stamp in the recent list, and the
  // bytes the list counts for them (shared with the list's entry, changed under the list's lock).
  std::optional<std::map<std::string, Sys>> left;
  std::uint64_t stamp = 0;
  std::shared_ptr<std::size_t> counted;
};
using Family = FamilyOf<System, ProofMethod>;
// A diff proof's families: the diff systems also hold the theory's rules, and a diff search keeps
// as many cases waiting as a trace search.
using DiffFamily = FamilyOf<DiffSystem, DiffProofMethod>;

// What a system holds, roughly: its entries at a typical size each. The cases of one method share
// most of their entries with each other and with their parent, and this counts them again for every
// case: it is an upper estimate, which weighs a family of large systems against one of small ones.
std::size_t estimatedBytes(const System& s) {
  // A rule instance carries its facts and terms; an edge, an ordering atom, a goal, a formula, a
  // subterm pair or a binding is a few handles and a tree node.
  constexpr std::size_t kPerNode = 512;
  constexpr std::size_t kPerEntry = 96;
  const SubtermStore& st = *s._sSubtermStore;
  const std::size_t entries = s._sEdges.size() + s._sLessAtoms.size() + s._sGoals.size() +
                              s._sFormulas->size() + s._sSolvedFormulas->size() +
                              s._sLemmas->size() + st._negSubterms.size() + st._posSubterms.size() +
                              st._solvedSubterms.size() + s._sEqStore->_eqsFree.size() +
                              s._sEqStore->_eqsConj.size();
  return sizeof(System) + kPerNode * s._sNodes.size() + kPerEntry * entries;
}

// A diff system's rule sets are one copy shared by the whole proof: they cost a case nothing.
std::size_t estimatedBytes(const DiffSystem& s) {
  return sizeof(DiffSystem) + (s._dsSystem ? estimatedBytes(*s._dsSystem) : 0);
}

template <class Sys>
std::size_t estimatedBytes(const std::map<std::string, Sys>& cases) {
  std::size_t n = 0;
  for (const auto& [name, s] : cases) n += name.size() + estimatedBytes(s);
  return n;
}

// The families whose cases are kept, the newest last. The cases each family was given count, by
// their estimate, until a child takes them or the family leaves the list: what is kept is at most
// the budget, and the oldest families lose their cases to stay within it. The newest family keeps
// its cases whatever they hold. A family that dies with cases left counts them until its entry
// leaves the list.
template <class F>
class RecentFamilies {
 public:
  using Cases = typename decltype(F::left)::value_type;
  explicit RecentFamilies(std::size_t budget) : budget_(budget) {}

  void remember(const std::shared_ptr<F>& f, Cases cases) {
    std::vector<Cases> dropped;  // freed outside the locks
    auto counted = std::make_shared<std::size_t>(estimatedBytes(cases));
    std::lock_guard lock(mu_);
    const std::uint64_t stamp = ++next_;
    {
      std::lock_guard fl(f->mu);
      if (f->left) dropped.push_back(std::move(*f->left));
      if (f->counted) uncount(*f->counted);
      f->left = std::move(cases);
      f->stamp = stamp;
      f->counted = counted;
    }
    counted_ += *counted;
    if (*counted > 0) ++live_;
    recent_.push_back(Entry{f, stamp, std::move(counted)});
    // An entry whose cases were all taken only holds its family's block: they go once they are
    // most of the list.
    if (recent_.size() > kSlack + 2 * live_)
      std::erase_if(recent_, [](const Entry& x) { return *x.counted == 0; });
    while (counted_ > budget_ && recent_.size() > 1) {
      Entry old = std::move(recent_.front());
      recent_.pop_front();
      uncount(*old.counted);
      if (const std::shared_ptr<F> o = old.family.lock()) {
        std::lock_guard fl(o->mu);
        if (o->stamp == old.stamp && o->left) {
          dropped.push_back(std::move(*o->left));
          o->left.reset();
        }
      }
    }
  }

  // A child took a case of `bytes` from the cases counted as `counted`: they count no longer. Its
  // family's entry may have left the list meanwhile, and then counts nothing.
  void taken(const std::shared_ptr<std::size_t>& counted, std::size_t bytes) {
    std::lock_guard lock(mu_);
    if (*counted == 0) return;
    const std::size_t n = std::min(bytes, *counted);
    *counted -= n;
    counted_ -= n;
    if (*counted == 0) --live_;
  }

 private:
  struct Entry {
    std::weak_ptr<F> family;
    std::uint64_t stamp;
    std::shared_ptr<std::size_t> counted;
  };
  void uncount(std::size_t& n) {
    if (n == 0) return;
    counted_ -= n;
    n = 0;
    --live_;
  }
  static constexpr std::size_t kSlack = 256;
  const std::size_t budget_;
  std::mutex mu_;
  std::deque<Entry> recent_;
  std::uint64_t next_ = 0;
  std::size_t counted_ = 0;
  // The entries that count some bytes.
  std::size_t live_ = 0;
};

// The bytes of kept cases: enough for the families the threads expand before their children are
// reached. A child whose family lost its cases runs its parent's method again, after making the
// parent's system again from the families above, which may have lost theirs too: keeping 256
// families on the chain family's sources lemma (3,123 steps) ran 748 methods again on one thread
// and 1,304 on four, where the helpers compute the nodes on the deepening's limit a whole round
// before their children are reached. A count alone let the families of large systems hold what
// they liked: a family of a newcomer's NSPK (no sources lemma, a few nodes a case) is estimated at
// 190 KB and holds about 100 KB, and 1,280 of them were most of the search's 186 MB at its peak.
// Cases a child has taken count no longer: counting them until their family left the list, the
// 7-message chain's sources lemma (16,438 steps) ran 5,617 methods again on two threads, none on
// one, and took 1.3 times one thread's time rather than half of it.
constexpr std::size_t kKeptBase = std::size_t{64} << 20;
constexpr std::size_t kKeptPerHelper = std::size_t{16} << 20;

std::size_t searchThreads() {
  const auto arena = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  const std::size_t allowed =
      tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  return std::max<std::size_t>(1, std::min(arena, allowed));
}

// What every node of one call shares: fixed once, read by all threads (the recent families
// excepted, which lock).
struct TraceEnv {
  std::shared_ptr<const ProofContext> ctx;
  Heuristic heuristic;
  std::vector<Tactic> tactics;
  term::FunSig reducible;
  std::shared_ptr<SearchMonitor> monitor;
  std::unique_ptr<RecentFamilies<Family>> recent =
      std::make_unique<RecentFamilies<Family>>(kKeptBase + kKeptPerHelper * (searchThreads() - 1));
};

struct DiffEnv {
  std::shared_ptr<const DiffProofContext> ctx;
  Heuristic heuristic;
  std::vector<Tactic> tactics;
  std::shared_ptr<SearchMonitor> monitor;
  std::unique_ptr<RecentFamilies<DiffFamily>> recent = std::make_unique<RecentFamilies<DiffFamily>>(
      kKeptBase + kKeptPerHelper * (searchThreads() - 1));
};

std::optional<CaseMap> execMethod(const TraceEnv& e, const ProofMethod& m, const System& s) {
  return execProofMethod(*e.ctx, m, s);
}
std::optional<DiffCaseMap> execMethod(const DiffEnv& e, const DiffProofMethod& m,
                                      const DiffSystem& s) {
  return execDiffProofMethod(*e.ctx, m, s);
}

template <class Env, class Sys, class Method>
std::shared_ptr<const Sys> nodeSystem(const Env& e,
                                      const std::shared_ptr<FamilyOf<Sys, Method>>& f);

// The system of case `name` of the family: taken from the kept cases, else made again.
template <class Env, class Sys, class Method>
Sys caseSystem(const Env& e, const std::shared_ptr<FamilyOf<Sys, Method>>& f,
               const std::string& name) {
  {
    std::unique_lock lock(f->mu);
    if (f->left) {
      if (auto it = f->left->find(name); it != f->left->end()) {
        Sys s = std::move(it->second);
        f->left->erase(it);
        if (f->left->empty()) f->left.reset();
        std::shared_ptr<std::size_t> counted = f->counted;
        lock.unlock();
        e.recent->taken(counted, name.size() + estimatedBytes(s));
        return s;
      }
    }
  }
  if (e.monitor) e.monitor->rerun.fetch_add(1, std::memory_order_relaxed);
  auto cases = [&] {
    const std::shared_ptr<const Sys> above = nodeSystem(e, f);
    return execMethod(e, f->method, *above);
  }();
  if (!cases) utils::fatal("auto prover: a method no longer applies to the system it was taken on");
  auto it = cases->find(name);
  if (it == cases->end()) utils::fatal("auto prover: a method no longer gives the case " + name);
  Sys s = std::move(it->second);
  cases->erase(it);
  // The later siblings are likely to come soon: this child's turn came after a wait.
  if (!cases->empty()) e.recent->remember(f, std::move(*cases));
  return s;
}

// The system of the family's node: held, in use, or made again from the family above.
template <class Env, class Sys, class Method>
std::shared_ptr<const Sys> nodeSystem(const Env& e,
                                      const std::shared_ptr<FamilyOf<Sys, Method>>& f) {
  if (f->held) return f->held;
  {
    std::lock_guard lock(f->mu);
    if (std::shared_ptr<const Sys> s = f->made.lock()) return s;
  }
  auto s = std::make_shared<const Sys>(caseSystem(e, f->up, f->name));
  std::lock_guard lock(f->mu);
  if (std::shared_ptr<const Sys> other = f->made.lock()) return other;
  f->made = s;
  return s;
}

using Budget = std::optional<DepthBudget>;

Budget below(const Budget& b) {
  return b ? Budget(b->below()) : std::nullopt;
}

// Counts the node about to be computed; false when the search is to stop.
bool watch(SearchMonitor& m, std::int64_t depth) {
  --m.open;
  if (m.stop.load(std::memory_order_relaxed)) return false;
  ++m.steps;
  m.depth.store(depth, std::memory_order_relaxed);
  return true;
}

// The loop-breaking premise fact most often consumed in the system, and the action of two
// arguments computed with xor most often recorded, for the monitor.
void noteUnfolded(SearchMonitor& m, const System& s) {
  std::map<std::string, std::int64_t> counts;
  for (const auto& [i, r] : s._sNodes) {
    const auto* p = std::get_if<ProtoInfo<ProtoRuleACInstInfo>>(&r._rInfo);
    if (!p) continue;
    for (const PremIdx& k : p->info._praciLoopBreakers) {
      const auto ix = static_cast<std::size_t>(k.getPremIdx);
      if (ix >= r._rPrems.size()) continue;
      if (const auto* f = std::get_if<ProtoFact>(&r._rPrems[ix].factTag)) ++counts[f->name];
    }
  }
  SearchMonitor::Unfolded most;
  for (const auto& [name, n] : counts)
    if (n > most.times) {
      most.fact = name;
      most.times = n;
    }
  std::map<std::pair<std::string, std::string>, std::int64_t> checks;
  for (const auto& [i, r] : s._sNodes) {
    const auto* p = std::get_if<ProtoInfo<ProtoRuleACInstInfo>>(&r._rInfo);
    if (!p) continue;
    for (const LNFact& a : r._rActs) {
      const auto* f = std::get_if<ProtoFact>(&a.factTag);
      if (!f || a.factTerms.size() != 2) continue;
      const auto xored = [](const term::LNTerm& t) {
        return term::anySubterm(t, [](const term::LNTerm& u) { return term::isXor(u); });
      };
      if (xored(a.factTerms[0]) || xored(a.factTerms[1])) ++checks[{f->name, showRuleCaseName(r)}];
    }
  }
  for (const auto& [at, n] : checks)
    if (n > most.checks) {
      most.checkFact = at.first;
      most.checkRule = at.second;
      most.checks = n;
    }
  m.setUnfolded(std::move(most));
}

// Where a node's system comes from: the root's is given, any other is a case of its family. Every
// waiting child holds one, so the root's system is behind a pointer rather than an empty optional
// the size of a system.
template <class F>
struct SourceOf {
  std::shared_ptr<typename decltype(F::left)::value_type::mapped_type> given;
  std::shared_ptr<F> family;
  std::string name;
};
using NodeSource = SourceOf<Family>;
using DiffNodeSource = SourceOf<DiffFamily>;

// Every how many levels a family holds its node's system: a child that comes late makes at most
// this many systems again, and the waiting children cost a system per this many families. The
// deepening search stops at every level, its nodes computed and their children waiting a round, so
// while a round's limit lies on a held level every node there holds its system. At eight, a
// newcomer's NSPK without sources held some 460 MB after a minute on two threads; at 32 it holds
// under 190 MB and takes as many steps, each made again from at most 31 levels up.
constexpr std::int64_t kHeldEvery = 32;
constexpr std::int64_t kHeldAt = 3;
// A diff search's held levels lie as far apart: a diff system holds the theory's rules besides the
// side's system, and the copied-ballot board with named ballots deepens to level 20 with some
// 7,000 nodes on level 19, which held some 530 MB of its 860 MB there at eight. A late child makes
// at most this many diff systems again.
constexpr std::int64_t kDiffHeldEvery = 32;

// A node keeps its system as `kept`: the root holds it, every other node makes it again from
// its parent's when somebody reads it. The system itself lives only while the node is computed;
// a proof search that keeps every step it took would otherwise keep a whole system per step. A
// solved step holds its system: it is what front ends draw.
IncrementalProof traceNode(std::shared_ptr<const TraceEnv> env, std::int64_t d, Budget budget,
                           NodeSource src, StepSystem kept) {
  return IncrementalProof::lazy([env, d, budget = std::move(budget), src = std::move(src),
                                 kept = std::move(kept)]() mutable -> IncrementalProof::Node {
    const TraceEnv& e = *env;
    if (e.monitor && !watch(*e.monitor, d))
      return {ProofStep<StepSystem>{Sorry{std::string("stopped")}, std::move(kept)}, {}};
    System s = src.given ? std::move(*src.given) : caseSystem(e, src.family, src.name);
    if (e.monitor) noteUnfolded(*e.monitor, s);
    std::shared_ptr<Family> up = src.given ? nullptr : std::move(src.family);
    std::string upName = std::move(src.name);
    src = NodeSource{};
    const RankedMethods ranked =
        rankProofMethods(useHeuristic(e.heuristic, d), e.tactics, e.ctx, s);
    auto expanded = [&]() -> IncrementalProof::Node {
      if (ranked.empty()) {
        Result r = hasReducibleOperatorsOnTop(e.reducible, *s._sSubtermStore)
                       ? Result{Solved{}}
                       : Result{Unfinishable{}};
        if (std::holds_alternative<Solved>(r) && !kept.isHeld()) kept = StepSystem(std::move(s));
        return {ProofStep<StepSystem>{Finished{std::move(r)}, std::move(kept)}, {}};
      }
      const RankedMethod& m = ranked.head();
      IncrementalProof::Node out{ProofStep<StepSystem>{m.method, std::move(kept)}, {}};
      const Budget next = below(budget);
      if (m.cases.empty()) return out;
      // A family goes when its last child is computed and no family below needs it.
      const bool hold = !up || d % kHeldEvery == kHeldAt;
      auto family =
          hold ? std::make_shared<Family>(nullptr, std::string(), m.method,
                                          std::make_shared<const System>(std::move(s)))
               : std::make_shared<Family>(std::move(up), std::move(upName), m.method, nullptr);
      for (const auto& [name, sc] : m.cases) {
        StepSystem remade = StepSystem::remade(e.ctx, out.root.psInfo, m.method, name);
        out.children.emplace_hint(
            out.children.end(), name,
            traceNode(env, d + 1, next, NodeSource{nullptr, family, name}, std::move(remade)));
      }
      e.recent->remember(family, m.cases);
      return out;
    };
    auto n = budget ? budget->apply(expanded()) : expanded();
    if (e.monitor) e.monitor->open += static_cast<std::int64_t>(n.children.size());
    return n;
  });
}

// The same for a diff proof's node: the root holds its diff system, every other node makes it
// again from its parent's when somebody reads it, and an attack holds it (what front ends draw).
IncrementalDiffProof diffNode(std::shared_ptr<const DiffEnv> env, std::int64_t d, Budget budget,
                              DiffNodeSource src, DiffStepSystem kept) {
  return IncrementalDiffProof::lazy([env, d, budget = std::move(budget), src = std::move(src),
                                     kept =
                                         std::move(kept)]() mutable -> IncrementalDiffProof::Node {
    const DiffEnv& e = *env;
    if (e.monitor && !watch(*e.monitor, d))
      return {DiffProofStep<DiffStepSystem>{DiffSorry{std::string("stopped")}, std::move(kept)},
              {}};
    DiffSystem s = src.given ? std::move(*src.given) : caseSystem(e, src.family, src.name);
    const std::size_t graphNodes = s._dsSystem ? s._dsSystem->_sNodes.size() : 0;
    kept.noteGraphNodes(graphNodes);
    std::shared_ptr<DiffFamily> up = src.given ? nullptr : std::move(src.family);
    std::string upName = std::move(src.name);
    src = DiffNodeSource{};
    const RankedDiffMethods ranked =
        rankDiffProofMethods(useHeuristic(e.heuristic, d), e.tactics, e.ctx, s);
    auto expanded = [&]() -> IncrementalDiffProof::Node {
      if (ranked.empty())
        return {
            DiffProofStep<DiffStepSystem>{DiffSorry{std::string("Cannot prove")}, std::move(kept)},
            {}};
      const RankedDiffMethod& m = ranked.head();
      if (std::holds_alternative<DiffAttack>(m.method) && !kept.isHeld()) {
        kept = DiffStepSystem(std::move(s));
        kept.noteGraphNodes(graphNodes);
      }
      IncrementalDiffProof::Node out{DiffProofStep<DiffStepSystem>{m.method, std::move(kept)}, {}};
      const Budget next = below(budget);
      if (m.cases.empty()) return out;
      const bool hold = !up || d % kDiffHeldEvery == kHeldAt;
      auto family =
          hold ? std::make_shared<DiffFamily>(nullptr, std::string(), m.method,
                                              std::make_shared<const DiffSystem>(std::move(s)))
               : std::make_shared<DiffFamily>(std::move(up), std::move(upName), m.method, nullptr);
      const auto method = std::make_shared<const DiffProofMethod>(m.method);
      for (const auto& [name, sc] : m.cases) {
        DiffStepSystem remade = DiffStepSystem::remade(e.ctx, out.root.dpsInfo, method, name);
        out.children.emplace_hint(
            out.children.end(), name,
            diffNode(env, d + 1, next, DiffNodeSource{nullptr, family, name}, std::move(remade)));
      }
      e.recent->remember(family, m.cases);
      return out;
    };
    auto n = budget ? budget->apply(expanded()) : expanded();
    if (e.monitor) e.monitor->open += static_cast<std::int64_t>(n.children.size());
    return n;
  });
}

template <class A>
ProofStep<A> boundLeaf(const ProofStep<A>& s, const std::string& reason) {
  return ProofStep<A>{Sorry{reason}, s.psInfo};
}
template <class A>
DiffProofStep<A> boundLeaf(const DiffProofStep<A>& s, const std::string& reason) {
  return DiffProofStep<A>{DiffSorry{reason}, s.dpsInfo};
}

// The node is read even when it becomes a leaf: the leaf keeps its annotation.
template <class Tree>
Tree limitDepth(std::shared_ptr<const std::string> reason, std::int64_t budget, Tree t) {
  return Tree::lazy([reason, budget, t = std::move(t)]() -> typename Tree::Node {
    const auto& n = t.node();
    if (budget <= 0) return {boundLeaf(n.root, *reason), {}};
    typename Tree::Node out{n.root, {}};
    for (const auto& [label, sub] : n.children)
      out.children.emplace_hint(out.children.end(), label, limitDepth(reason, budget - 1, sub));
    return out;
  });
}

std::shared_ptr<const std::string> boundReason(std::int64_t bound) {
  return std::make_shared<const std::string>("bound " + std::to_string(bound) + " hit");
}

// An empty heuristic gives no ranking for any depth: it counts as absent.
const Heuristic* nonEmpty(const std::optional<Heuristic>& h) {
  return h && !h->rankings.empty() ? &*h : nullptr;
}

GoalRanking withQuitFlag(bool quit, GoalRanking r) {
  std::visit(
      [quit](auto& x) {
        using R = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<R, OracleRanking> || std::is_same_v<R, OracleSmartRanking> ||
                      std::is_same_v<R, InternalTacticRanking>)
          x.quit = quit;
      },
      r);
  return r;
}

}  // namespace auto_roveru

namespace ar = auto_roveru;

void encode(utils::Encoder& e, const AutoRoveru& a) {
  e.put(a.apDefaultHeuristic, a.apDefaultTactic, a.apBound, a.apCut, a.quitOnEmptyOracle);
}

AutoRoveru decode(utils::Decoder& d, utils::Tag<AutoRoveru>) {
  auto h = d.get<std::optional<Heuristic>>();
  auto t = d.get<std::optional<std::vector<Tactic>>>();
  auto b = d.get<std::optional<std::int64_t>>();
  auto c = d.get<SolutionExtractor>();
  auto q = d.get<bool>();
  return AutoRoveru(std::move(h), std::move(t), b, c, q);
}

Heuristic selectHeuristic(const AutoRoveru& a, const ProofContext& ctx) {
  const Heuristic* found = ar::nonEmpty(a.apDefaultHeuristic);
  if (found == nullptr) found = ar::nonEmpty(ctx._pcHeuristic);
  if (found == nullptr) return Heuristic{{SmartRanking{false}}};
  Heuristic out;
  out.rankings.reserve(found->rankings.size());
  for (const GoalRanking& r : found->rankings)
    out.rankings.push_back(ar::withQuitFlag(a.quitOnEmptyOracle, r));
  return out;
}

Heuristic selectDiffHeuristic(const AutoRoveru& a, const DiffProofContext& ctx) {
  if (const Heuristic* h = ar::nonEmpty(a.apDefaultHeuristic)) return *h;
  if (const Heuristic* h = ar::nonEmpty(ctx._dpcPCLeft._pcHeuristic)) return *h;
  return Heuristic{{SmartDiffRanking{}}};
}

std::vector<Tactic> selectTactic(const AutoRoveru& a, const ProofContext& ctx) {
  if (a.apDefaultTactic) return *a.apDefaultTactic;
  if (ctx._pcTactic) return *ctx._pcTactic;
  return {defaultTactic()};
}

std::vector<Tactic> selectDiffTactic(const AutoRoveru& a, const DiffProofContext& ctx) {
  return selectTactic(a, ctx._dpcPCLeft);
}

namespace auto_roveru {

IncrementalProof expand(const ProofContext& ctx, const Heuristic& h,
                        const std::vector<Tactic>& tactics, term::FunSig reducible,
                        std::int64_t depth, Budget budget, const System& s,
                        std::shared_ptr<SearchMonitor> monitor = nullptr) {
  if (monitor) ++monitor->open;
  auto env =
      std::make_shared<const TraceEnv>(TraceEnv{std::make_shared<const ProofContext>(ctx), h,
                                                tactics, std::move(reducible), std::move(monitor)});
  return traceNode(std::move(env), depth, std::move(budget),
                   NodeSource{std::make_shared<System>(s), nullptr, {}}, StepSystem(s));
}

IncrementalDiffProof expandDiff(const DiffProofContext& ctx, const Heuristic& h,
                                const std::vector<Tactic>& tactics, std::int64_t depth,
                                Budget budget, const DiffSystem& s,
                                std::shared_ptr<SearchMonitor> monitor = nullptr) {
  if (monitor) ++monitor->open;
  auto env = std::make_shared<const DiffEnv>(
      DiffEnv{std::make_shared<const DiffProofContext>(ctx), h, tactics, std::move(monitor)});
  return diffNode(std::move(env), depth, std::move(budget),
                  DiffNodeSource{std::make_shared<DiffSystem>(s), nullptr, {}}, DiffStepSystem(s));
}

Budget budgetOf(const std::optional<std::int64_t>& bound) {
  return bound ? Budget(DepthBudget(*bound)) : std::nullopt;
}

}  // namespace auto_roveru

DepthBudget::DepthBudget(std::int64_t bound) : reason_(ar::boundReason(bound)), left_(bound) {}

IncrementalProof::Node DepthBudget::apply(IncrementalProof::Node n) const {
  if (left_ > 0) return n;
  return {ProofStep<StepSystem>{Sorry{*reason_}, std::move(n.root.psInfo)}, {}};
}
IncrementalDiffProof::Node DepthBudget::apply(IncrementalDiffProof::Node n) const {
  if (left_ > 0) return n;
  return {DiffProofStep<DiffStepSystem>{DiffSorry{*reason_}, std::move(n.root.dpsInfo)}, {}};
}

IncrementalProof expandProofTree(const ProofContext& ctx, const Heuristic& h,
                                 const std::vector<Tactic>& tactics, term::FunSig reducible,
                                 std::int64_t depth, const System& s) {
  return ar::expand(ctx, h, tactics, std::move(reducible), depth, std::nullopt, s);
}

IncrementalDiffProof expandDiffProofTree(const DiffProofContext& ctx, const Heuristic& h,
                                         const std::vector<Tactic>& tactics, std::int64_t depth,
                                         const DiffSystem& s) {
  return ar::expandDiff(ctx, h, tactics, depth, std::nullopt, s);
}

IncrementalProof limitProofDepth(std::int64_t bound, const IncrementalProof& p) {
  return ar::limitDepth(ar::boundReason(bound), bound, p);
}
IncrementalDiffProof limitDiffProofDepth(std::int64_t bound, const IncrementalDiffProof& p) {
  return ar::limitDepth(ar::boundReason(bound), bound, p);
}

Roveru runAutoRoveru(AutoRoveru a, std::shared_ptr<SearchMonitor> monitor) {
  return Roveru{
      [a = std::move(a), monitor](const ProofContext& ctx, int depth, const System& s,
                                  const IncrementalProof&) -> std::optional<IncrementalProof> {
        const IncrementalProof p = ar::expand(ctx, selectHeuristic(a, ctx), selectTactic(a, ctx),
                                              pcMaudeHandle.get(ctx).sig().reducibleFunSyms, depth,
                                              ar::budgetOf(a.apBound), s, monitor);
        return applySolutionExtractor(a.apCut, p);
      }};
}

DiffRoveru runAutoDiffRoveru(AutoRoveru a, std::shared_ptr<SearchMonitor> monitor) {
  return DiffRoveru{[a = std::move(a), monitor](
                        const DiffProofContext& ctx, int depth, const DiffSystem& s,
                        const IncrementalDiffProof&) -> std::optional<IncrementalDiffProof> {
    const IncrementalDiffProof p =
        ar::expandDiff(ctx, selectDiffHeuristic(a, ctx), selectDiffTactic(a, ctx), depth,
                       ar::budgetOf(a.apBound), s, monitor);
    return applySolutionExtractorDiff(a.apCut, p);
  }};
}

}  // namespace diduro
