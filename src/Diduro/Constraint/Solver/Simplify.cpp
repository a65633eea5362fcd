// The simplifier's driver. Each pending case carries its pass counter and whether its last pass
// reported a change; the cases wait on an explicit stack, so neither passes nor splits deepen the
// call stack, and they are taken up depth first, in the order the rules yield them.
#include "Diduro/Constraint/Solver/Simplify.hpp"

#include <atomic>
#include <boost/container/small_vector.hpp>
#include <string>

#include "Diduro/Constraint/Solver/ActionIndex.hpp"
#include "Diduro/Constraint/Solver/Bookkeeping.hpp"
#include "Diduro/Constraint/Solver/Substitution.hpp"
#include "Diduro/Constraint/SystemPretty.hpp"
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

// The rules are joined by commas with none after the last, and the system printed is the one from
// before the pass, not its result.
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
// Both values are shared by the whole process. Relaxed order suffices because each stands alone
// and no other data is published through it.
std::atomic<std::uint64_t> passCapValue{kDefaultPassCap};
std::atomic<std::uint64_t> passesRunValue{0};
}  // namespace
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
// Rules count from 1 and bits from 0: rule 4 gives 1 << 3 = 8. With eleven rules the highest bit
// is 1024, which fits the 16-bit mask.
constexpr RuleMask ruleBit(int rule) {
  return static_cast<RuleMask>(1U << (rule - 1));
}
RuleMask bitIf(ChangeIndicator c, int rule) {
  return c == Changed ? ruleBit(rule) : RuleMask{0};
}

// Bit k selects text k, so the order of simplifierRuleTexts must match the rule numbers used in
// runChain. A mask of 9 yields the first and the fourth text.
std::vector<std::string_view> changedRuleTexts(RuleMask m) {
  std::vector<std::string_view> out;
  const auto& texts = simplifierRuleTexts();
  for (std::size_t k = 0; k < texts.size(); ++k)
    if (m & (1U << k)) out.push_back(texts[k]);
  return out;
}

// A case inside a pass; its mask gathers the bits of the rules run so far on the path that led to
// it, so cases split from one another share their earlier bits.
struct PassCase {
  RuleMask changed;
  RedState st;
};
using PassCases = boost::container::small_vector<PassCase, 1>;

// Runs one rule on every case, in order; `bits` turns the rule's result into its report bits.
template <class S, class Bits>
void runRule(const ProofContext& pc, PassCases& cur, const S& step, Bits bits) {
  // One case in and one out is handled in place, without building a second container. A rule that
  // yields no case empties the list, and the remaining rules then have nothing to run on.
  if (cur.size() == 1) {
    auto cs = step(pc, std::move(cur.front().st));
    // The mask is saved first because both ways below overwrite or clear the element that holds
    // it.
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
  // Results are appended case by case, which keeps the order in which the rules yield them; each
  // result inherits the mask of the case it came from.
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

// The rules of one pass after the substitution, chosen by the diff flag of the substituted
// system.
struct CallShared {
  // Lives for one simplifier call and is shared by its passes and cases, so what one pass stored
  // here is there for the next.
  RuleUnifiabilityMemo memo;
  std::shared_ptr<const ActionIndex> actions;
};

PassCases runChain(const ProofContext& pc, RedState st, CallShared& shared) {
  RuleUnifiabilityMemo& memo = shared.memo;
  PassCases cur;
  // Read before the state is moved into the case list on the next line.
  const bool diff = st.sys._sDiffSystem;
  cur.push_back({0, std::move(st)});
  if (diff) {
    // A diff system skips the uniqueness of K↓-facts, so the second indicator here belongs to rule
    // 3 and bit 2 stays clear.
    runRule(pc, cur, enforceFreshAndKuUniqueness(), [](const FreshAndKuChanges& c) {
      return static_cast<RuleMask>(bitIf(c.first, 1) | bitIf(c.second, 3));
    });
  } else {
    runRule(pc, cur, enforceUniqueness(), [](const UniquenessChanges& c) {
      return static_cast<RuleMask>(bitIf(std::get<0>(c), 1) | bitIf(std::get<1>(c), 2) |
                                   bitIf(std::get<2>(c), 3));
    });
  }
  runRule(pc, cur, exploitEdgeProps(), Bit<4>{});
  // The index is fetched on the first chain only; holding the shared pointer in the call's data
  // keeps the list passed by address below alive.
  if (!shared.actions) shared.actions = actionIndex(pc);
  runRule(pc, cur, solveUnambiguousActions(&shared.actions->unambiguous), Bit<5>{});
  runRule(pc, cur, decomposeFormulas(), Bit<6>{});
  runRule(pc, cur, propagateAtomValuation(&memo), Bit<7>{});
  runRule(pc, cur, saturateForallClauses(), Bit<8>{});
  runRule(pc, cur, orderFreshVariables(&memo), Bit<9>{});
  runRule(pc, cur, simplifySubtermConstraints(), Bit<10>{});
  runRule(pc, cur, exploitInjectiveFacts(), Bit<11>{});
  return cur;
}

// The substitution (its indicator ignored), then the chain on each case it leaves.
PassCases runPass(const ProofContext& pc, RedState st, CallShared& shared) {
  PassCases out;
  // Since the indicator is ignored, a pass in which only the substitution did something counts as
  // unchanged and ends the loop for that case.
  for (auto& [ignored, st1] : substSystem()(pc, std::move(st))) {
    PassCases cs = runChain(pc, std::move(st1), shared);
    for (auto& c : cs) out.push_back(std::move(c));
  }
  return out;
}

// Runs once per case after its last pass. The diff flag is the one the system had on entry to the
// simplifier, whereas runChain reads it anew in each pass.
RedState finish(const ProofContext& pc, RedState st, bool diff, RuleUnifiabilityMemo& memo) {
  auto one = [&](const auto& step) {
    auto cs = step(pc, std::move(st));
    // The steps chain through the one variable st, so a step that split or dropped the case could
    // not be represented here and is fatal.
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

// Names the rules that still reported a change before it ends the run, since those are the ones
// that keep a case from settling.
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
    // Counts the passes along this case's own path, starting at 0; cases split from one parent
    // continue from the same number.
    std::int64_t n;
    // Some rule of the last pass reported Changed (true before the first pass).
    bool again;
    RuleMask lastPass;
  };
  Cases<Unit> out;
  boost::container::small_vector<Pending, 4> stack;
  stack.push_back(Pending{std::move(st), 0, true, 0});
  while (!stack.empty()) {
    Pending p = std::move(stack.back());
    stack.pop_back();
    // A case is finished only after a whole pass in which no rule reported a change. Its mask is
    // then 0, so even a case that starts out settled goes through one pass.
    if (!p.again) {
      out.emplace_back(Unit{}, finish(pc, std::move(p.st), entryDiff, shared.memo));
      continue;
    }
#ifdef ORVEL_DEBUG_CHECKS
    // The comparison comes before the pass: with a cap of 3, passes 0, 1 and 2 run, and a case
    // that still changes is stopped when it comes up with n = 3.
    if (static_cast<std::uint64_t>(p.n) >= simplify_detail::passCap())
      simplifierNoFixedPoint(simplify_detail::passCap(), p.lastPass);
#endif
    // Numbering starts at 0, so tracing begins with the twelfth pass of a case, n = 11.
    const bool traced = p.n > 10;
    std::optional<System> passStart;
    // The pass consumes the state, so the system to be printed has to be copied beforehand;
    // untraced passes skip that copy.
    if (traced) passStart = p.st.sys;
    PassCases cs = runPass(pc, std::move(p.st), shared);
    simplify_detail::passesRunValue.fetch_add(1, std::memory_order_relaxed);
    if (traced)
      for (const auto& c : cs)
        utils::debugOutput(simplifierTrace(p.n, changedRuleTexts(c.changed), *passStart));
    // Pushed last to first, so that the first case is taken up next.
    for (auto it = cs.rbegin(); it != cs.rend(); ++it)
      stack.push_back(Pending{std::move(it->st), p.n + 1, it->changed != 0, it->changed});
  }
  return out;
}

}  // namespace diduro
