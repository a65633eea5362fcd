// The simplifier's driver. Each pending case carries its pass counter and whether its last pass
// reported a change; the cases wait on an explicit stack, so neither passes nor splits deepen the
// call stack, and they are taken up depth first, in the order the rules yield them.
#include "Diduro/Solver/Simplify/Simplify.hpp"

#include <array>
#include <atomic>
#include <boost/container/small_vector.hpp>
#include <string>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Substitution.hpp"
#include "Diduro/Solver/Simplify/ActionIndex.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"
#include "utils/Warn.hpp"

namespace diduro {

const std::vector<std::string_view>& simplifierRuleTexts() {
  static const std::vector<std::string_view> texts{
      "unique fresh instances (DG4)",
      "unique K↓-facts (N5↓)",
      "unique K↑-facts (N5↑)",
      "unique (linear) edges (DG2 and DG3)",
      "solve unambiguous actions (S_@)",
      "decompose trace formula",
      "propagate atom valuation to formula",
      "saturate under ∀-clauses (S_∀)",
      "orderings for ~vars (S_fresh-order)",
      "simplification of SubtermStore",
      "equations and monotonicity from injective Facts",
  };
  return texts;
}

std::string simplifierTrace(std::int64_t n, const std::vector<std::string_view>& changedRules,
                            const System& passStart) {
  std::vector<utils::Doc> items;
  items.reserve(changedRules.size() + 2);
  items.push_back(utils::text("The reduction-rules for"));
  for (std::size_t k = 0; k < changedRules.size(); ++k) {
    std::string t(changedRules[k]);
    if (k + 1 < changedRules.size()) t += ',';
    items.push_back(utils::text(t));
  }
  items.push_back(utils::text("were applied to the following constraint system."));
  return utils::render(utils::vsep({utils::text("Simplifier iteration " + std::to_string(n) + ":"),
                                    utils::fsep(items), utils::nest(2, prettySystem(passStart))}));
}

namespace simplify_detail {
namespace {
std::atomic<std::uint64_t> passCapValue{kDefaultPassCap};
std::atomic<std::uint64_t> passesRunValue{0};
std::atomic<bool> skipUnchangedOn{true};
}  // namespace
void setSkipUnchanged(bool on) {
  skipUnchangedOn.store(on, std::memory_order_relaxed);
}
bool skipUnchanged() {
  return skipUnchangedOn.load(std::memory_order_relaxed);
}
void setPassCap(std::uint64_t cap) {
  passCapValue.store(cap, std::memory_order_relaxed);
}
std::uint64_t passCap() {
  return passCapValue.load(std::memory_order_relaxed);
}
std::uint64_t passesRun() {
  return passesRunValue.load(std::memory_order_relaxed);
}
}  // namespace simplify_detail

namespace {

// Bit k: rule k + 1 of the pass reported Changed.
using RuleMask = std::uint16_t;
constexpr RuleMask ruleBit(int rule) {
  return static_cast<RuleMask>(1U << (rule - 1));
}
RuleMask bitIf(ChangeIndicator c, int rule) {
  return c == Changed ? ruleBit(rule) : RuleMask{0};
}

std::vector<std::string_view> changedRuleTexts(RuleMask m) {
  std::vector<std::string_view> out;
  const auto& texts = simplifierRuleTexts();
  for (std::size_t k = 0; k < texts.size(); ++k)
    if (m & (1U << k)) out.push_back(texts[k]);
  return out;
}

struct PassCase {
  RuleMask changed;
  RedState st;
};
using PassCases = boost::container::small_vector<PassCase, 1>;

// Runs one rule on every case, in order; `bits` turns the rule's result into its report bits.
template <class S, class Bits>
void runRule(const ProofContext& pc, PassCases& cur, const S& step, Bits bits) {
  if (cur.size() == 1) {
    auto cs = step(pc, std::move(cur.front().st));
    const RuleMask before = cur.front().changed;
    if (cs.size() == 1) {
      cur.front() = PassCase{static_cast<RuleMask>(before | bits(cs.front().first)),
                             std::move(cs.front().second)};
      return;
    }
    cur.clear();
    for (auto& [r, st] : cs)
      cur.push_back({static_cast<RuleMask>(before | bits(r)), std::move(st)});
    return;
  }
  PassCases next;
  for (auto& c : cur)
    for (auto& [r, st] : step(pc, std::move(c.st)))
      next.push_back({static_cast<RuleMask>(c.changed | bits(r)), std::move(st)});
  cur = std::move(next);
}

template <int Rule>
struct Bit {
  RuleMask operator()(ChangeIndicator c) const { return bitIf(c, Rule); }
};

// ---- rules whose inputs did not change ----------------------------------------------------
//
// Most passes after the first change a few parts of the system only, and the confirming pass
// none. A rule is a function of the parts of the system it reads (and of the proof context, which
// a call does not change), so a rule that left a system as it was leaves as it is any system whose
// parts it reads are those same parts: the persistent containers tell that by identity, without a
// comparison. Each rule keeps the last system it left unchanged, and is not run again on one that
// shares its inputs.

enum Part : std::uint16_t {
  kNodes = 1U << 0,
  kEdges = 1U << 1,
  kLess = 1U << 2,
  kLast = 1U << 3,
  kSubterms = 1U << 4,
  kEqs = 1U << 5,
  kFormulas = 1U << 6,
  kSolved = 1U << 7,
  kLemmas = 1U << 8,
  kGoals = 1U << 9,
  kCounters = 1U << 10,  // the goal counter, the source kind and the diff flag
  kAllParts = (1U << 11) - 1,
};

bool sameParts(std::uint16_t parts, const System& a, const System& b) {
  return (!(parts & kNodes) || a._sNodes.sameAs(b._sNodes)) &&
         (!(parts & kEdges) || a._sEdges.sameAs(b._sEdges)) &&
         (!(parts & kLess) || a._sLessAtoms.sameAs(b._sLessAtoms)) &&
         (!(parts & kLast) || a._sLastAtom == b._sLastAtom) &&
         (!(parts & kSubterms) || a._sSubtermStore.sameAs(b._sSubtermStore)) &&
         (!(parts & kEqs) || a._sEqStore.sameAs(b._sEqStore)) &&
         (!(parts & kFormulas) || a._sFormulas.sameAs(b._sFormulas)) &&
         (!(parts & kSolved) || a._sSolvedFormulas.sameAs(b._sSolvedFormulas)) &&
         (!(parts & kLemmas) || a._sLemmas.sameAs(b._sLemmas)) &&
         (!(parts & kGoals) || a._sGoals.sameAs(b._sGoals)) &&
         (!(parts & kCounters) ||
          (a._sNextGoalNr == b._sNextGoalNr && a._sSourceKind == b._sSourceKind &&
           a._sDiffSystem == b._sDiffSystem));
}

// The rules of a pass, each with the parts of the system it reads.
enum PassRule : std::uint8_t {
  kUniqueness,
  kEdgeProps,
  kUnambiguous,
  kDecompose,
  kValuation,
  kForall,
  kFreshOrder,
  kSubtermStore,
  kInjective,
  kPassRules
};

// Within one call: the rules' last unchanged systems, the memo of rule unifiability and the
// theory's action index.
struct CallShared {
  RuleUnifiabilityMemo memo;
  std::shared_ptr<const ActionIndex> actions;
  std::array<std::optional<System>, kPassRules> leftAsItWas;
};

// `runRule` on the one case, unless the rule left a system with the same inputs unchanged
// before.
template <class S, class Bits>
void runReadingRule(const ProofContext& pc, PassCases& cur, const S& step, Bits bits,
                    CallShared& shared, PassRule slot, std::uint16_t reads) {
  std::optional<System>& seen = shared.leftAsItWas[slot];
  if (cur.size() != 1 || !simplify_detail::skipUnchanged()) {
    runRule(pc, cur, step, bits);
    return;
  }
  const System& sys = cur.front().st.sys;
  if (seen && sameParts(reads, *seen, sys)) return;
  System before = sys;
  const utils::FreshState fresh = cur.front().st.fresh;
  const RuleMask changed = cur.front().changed;
  runRule(pc, cur, step, bits);
  // Unchanged, and in fact: the same system and fresh names.
  if (cur.size() == 1 && cur.front().changed == changed && cur.front().st.fresh == fresh &&
      sameParts(kAllParts, before, cur.front().st.sys))
    seen = std::move(before);
}

// The rules of one pass after the substitution, chosen by the diff flag of the substituted
// system.
PassCases runChain(const ProofContext& pc, RedState st, CallShared& shared) {
  RuleUnifiabilityMemo& memo = shared.memo;
  PassCases cur;
  const bool diff = st.sys._sDiffSystem;
  cur.push_back({0, std::move(st)});
  // Fresh instances are nodes; K-down facts are conclusions; K-up facts are actions of nodes or
  // of goals, and a diff system's equality tests are found through its orderings.
  constexpr std::uint16_t uniquenessReads = kNodes | kGoals | kLess | kCounters;
  if (diff) {
    runReadingRule(
        pc, cur, enforceFreshAndKuUniqueness(),
        [](const FreshAndKuChanges& c) {
          return static_cast<RuleMask>(bitIf(c.first, 1) | bitIf(c.second, 3));
        },
        shared, kUniqueness, uniquenessReads);
  } else {
    runReadingRule(
        pc, cur, enforceUniqueness(),
        [](const UniquenessChanges& c) {
          return static_cast<RuleMask>(bitIf(std::get<0>(c), 1) | bitIf(std::get<1>(c), 2) |
                                       bitIf(std::get<2>(c), 3));
        },
        shared, kUniqueness, uniquenessReads);
  }
  runReadingRule(pc, cur, exploitEdgeProps(), Bit<4>{}, shared, kEdgeProps, kEdges | kNodes);
  if (!shared.actions) shared.actions = actionIndex(pc);
  runReadingRule(pc, cur,
                 solveUnambiguousActions(std::shared_ptr<const std::set<ActionSignature>>(
                     shared.actions, &shared.actions->unambiguous)),
                 Bit<5>{}, shared, kUnambiguous, kAllParts);
  runReadingRule(pc, cur, decomposeFormulas(), Bit<6>{}, shared, kDecompose, kAllParts);
  runReadingRule(pc, cur, propagateAtomValuation(&memo), Bit<7>{}, shared, kValuation, kAllParts);
  // The clauses, the instances known already, and the actions they are instantiated with.
  runReadingRule(pc, cur, saturateForallClauses(), Bit<8>{}, shared, kForall,
                 kFormulas | kSolved | kLemmas | kGoals | kNodes | kEqs | kCounters);
  // The fresh values' premises and users, the subterm links, the chains along first conclusions
  // and the orderings already known.
  runReadingRule(pc, cur, orderFreshVariables(&memo), Bit<9>{}, shared, kFreshOrder,
                 kNodes | kEdges | kSubterms | kLess | kCounters);
  runReadingRule(pc, cur, simplifySubtermConstraints(), Bit<10>{}, shared, kSubtermStore,
                 kAllParts);
  runReadingRule(pc, cur, exploitInjectiveFacts(), Bit<11>{}, shared, kInjective, kAllParts);
  return cur;
}

// The substitution (its indicator ignored), then the chain on each case it leaves. The
// substitution is idempotent, and the rules bring no variable of its domain back unless they
// bind more: a case that comes out of the chain with the store the substitution left needs no
// substitution at the start of its next pass. Whether it does is kept in `substituted`.
PassCases runPass(const ProofContext& pc, RedState st, bool alreadySubstituted, CallShared& shared,
                  std::vector<bool>& substituted) {
  PassCases out;
  substituted.clear();
  auto chain = [&](RedState st1) {
    const utils::Shared<EqStore> store = st1.sys._sEqStore;
    PassCases cs = runChain(pc, std::move(st1), shared);
    for (auto& c : cs) {
      substituted.push_back(c.st.sys._sEqStore.sameAs(store));
      out.push_back(std::move(c));
    }
  };
  if (alreadySubstituted && simplify_detail::skipUnchanged()) {
    chain(std::move(st));
    return out;
  }
  for (auto& [ignored, st1] : substSystem()(pc, std::move(st))) chain(std::move(st1));
  return out;
}

RedState finish(const ProofContext& pc, RedState st, bool diff, RuleUnifiabilityMemo& memo) {
  auto one = [&](const auto& step) {
    auto cs = step(pc, std::move(st));
    if (cs.size() != 1) utils::fatal("simplifySystem: a finishing step must keep its one case");
    st = std::move(cs.front().second);
  };
  if (diff) {
    one(removeSolvedSplitGoals());
    return st;
  }
  one(orderDeducedMessages());
  one(removeSolvedSplitGoals());
  one(orderInjectiveFactInstances(&memo));
  return st;
}

[[maybe_unused]] [[noreturn]] void simplifierNoFixedPoint(std::uint64_t cap, RuleMask lastPass) {
  std::string msg = "simplifySystem: the rules that reported a change in the last pass:";
  for (auto t : changedRuleTexts(lastPass)) {
    msg += "\n  ";
    msg += t;
  }
  utils::debugOutput(msg);
  utils::fatal("simplifySystem: no fixed point after " + std::to_string(cap) + " passes");
}

}  // namespace

Cases<Unit> SimplifySystem::operator()(const ProofContext& pc, RedState st) const {
  const bool entryDiff = st.sys._sDiffSystem;
  CallShared shared;
  struct Pending {
    RedState st;
    std::int64_t n;
    // Some rule of the last pass reported Changed (true before the first pass).
    bool again;
    RuleMask lastPass;
    // The equation store's substitution applied already (false before the first pass).
    bool substituted;
  };
  Cases<Unit> out;
  boost::container::small_vector<Pending, 4> stack;
  std::vector<bool> substituted;
  stack.push_back(Pending{std::move(st), 0, true, 0, false});
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    if (!p.again) {
      out.emplace_back(Unit{}, finish(pc, std::move(p.st), entryDiff, shared.memo));
      continue;
    }
#ifdef ORVEL_DEBUG_CHECKS
    if (static_cast<std::uint64_t>(p.n) >= simplify_detail::passCap())
      simplifierNoFixedPoint(simplify_detail::passCap(), p.lastPass);
#endif
    const bool traced = p.n > 10;
    std::optional<System> passStart;
    if (traced) passStart = p.st.sys;
    PassCases cs = runPass(pc, std::move(p.st), p.substituted, shared, substituted);
    simplify_detail::passesRunValue.fetch_add(1, std::memory_order_relaxed);
    if (traced)
      for (const auto& c : cs)
        utils::debugOutput(simplifierTrace(p.n, changedRuleTexts(c.changed), *passStart));
    // Pushed last to first, so that the first case is taken up next.
    for (std::size_t k = cs.size(); k-- > 0;)
      stack.push_back(
          Pending{std::move(cs[k].st), p.n + 1, cs[k].changed != 0, cs[k].changed, substituted[k]});
  }
  return out;
}

}  // namespace diduro
