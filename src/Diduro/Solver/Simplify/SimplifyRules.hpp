// Simplification rules that the simplifier runs in every pass, and the finishing step that orders
// deduced messages. Every rule reads the system once, derives its whole work list from that
// snapshot (in ascending set or map order), then makes its changes in order; its indicator comes
// from its own work list, never from comparing systems. A rule with nothing to do answers
// Unchanged and leaves the case's state exactly as it was: a wrong Unchanged stops the simplifier
// short, a wrong Changed makes it loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "term/EqTheory.hpp"
#include "term/Equal.hpp"
#include "term/LTerm.hpp"
#include "utils/Fatal.hpp"
#include "utils/List.hpp"

namespace diduro {

// ---- running several indicator steps -------------------------------------------------------

// The steps in order on every case, each on what the one before left; every surviving case
// carries the indicators of all steps, in step order.
struct CollectChanges {
  std::vector<Reduction<ChangeIndicator>> steps;
  Cases<std::vector<ChangeIndicator>> operator()(const ProofContext& pc, RedState st) const;
};

// ---- uniqueness (DG4, N5↓, N5↑) ------------------------------------------------------------

// A key, and the payload and node that the key's other holders are equated with.
template <class K, class P>
using UniqueItem = std::pair<K, std::pair<P, NodeId>>;

// The payload of a Fresh-rule instance: there is nothing to equate.
struct NoPayload {
  friend bool operator==(NoPayload, NoPayload) = default;
  friend auto operator<=>(NoPayload, NoPayload) = default;
};

namespace simplify_detail {
// The group's payload equations, then its node equations, each in one solver call.
template <class P, class Solver>
struct MergeGroup {
  Solver solver;
  std::vector<term::Equal<P>> payloadEqs;
  std::vector<term::Equal<NodeId>> nodeEqs;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const {
    Cases<ChangeIndicator> out;
    for (auto& [c1, st1] : solver(payloadEqs)(pc, std::move(st)))
      for (auto& [c2, st2] : solveNodeIdEqs(nodeEqs)(pc, std::move(st1)))
        out.emplace_back(combine(c1, c2), std::move(st2));
    return out;
  }
};
// A hash of an item's key: equal keys hash alike.
template <class K>
std::uint64_t uniqueKeyHash(const K& k) {
  return std::hash<K>{}(k);
}
std::uint64_t uniqueKeyHash(const RuleACInst& r);
inline std::uint64_t uniqueKeyHash(const term::LNTerm& t) {
  return t.hash();
}

// Whether no two items' keys hash alike, so that no two keys are equal.
template <class Item>
bool distinctKeyHashes(const std::vector<Item>& items) {
  if (items.size() < 2) return true;
  std::vector<std::uint64_t> hs;
  hs.reserve(items.size());
  for (const Item& i : items) hs.push_back(uniqueKeyHash(i.first));
  std::sort(hs.begin(), hs.end());
  return std::adjacent_find(hs.begin(), hs.end()) == hs.end();
}
}  // namespace simplify_detail

// Groups the items that `extract` finds in the system by key and equates, per group, every
// member's payload (through `solver`, one call) and node (one `solveNodeIdEqs` call) with the
// first member's. All groups are taken from the system as the step finds it, so an equation of
// one group never joins two groups within the same run. `label` names the rule in the error of an
// empty group, which grouping cannot produce.
template <class Solver, class Extract>
struct MergeUniqueItems {
  Solver solver;
  Extract extract;
  std::string_view label;

  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const {
    auto items = extract(st.sys);
    using Item = typename decltype(items)::value_type;
    using P = typename Item::second_type::first_type;
    Cases<ChangeIndicator> out;
    // Most systems hold no two items with one key; distinct hashes show it without sorting the
    // keys (whole rule instances, for fresh values) against each other.
    if (simplify_detail::distinctKeyHashes(items)) {
      out.emplace_back(Unchanged, std::move(st));
      return out;
    }
    auto groups = utils::groupSortOn([](const Item& i) { return i.first; }, std::move(items));
    std::vector<Reduction<ChangeIndicator>> steps;
    steps.reserve(groups.size());
    for (auto& g : groups) {
      if (g.empty()) utils::unreachable(label);
      // A group of one equates nothing: its step would keep the one case as it is.
      if (g.size() == 1) continue;
      simplify_detail::MergeGroup<P, Solver> m{solver, {}, {}};
      const auto& [p1, i1] = g.front().second;
      for (std::size_t k = 1; k < g.size(); ++k) {
        m.payloadEqs.push_back({p1, g[k].second.first});
        m.nodeEqs.push_back({i1, g[k].second.second});
      }
      steps.emplace_back(std::move(m));
    }
    for (auto& [cs, st1] : CollectChanges{std::move(steps)}(pc, std::move(st)))
      out.emplace_back(combineAll(cs), std::move(st1));
    return out;
  }
};
template <class Solver, class Extract>
MergeUniqueItems<Solver, Extract> mergeUniqueItems(Solver solver, Extract extract,
                                                   std::string_view label) {
  return {std::move(solver), std::move(extract), label};
}

// The items of the three rules, in extraction order.
std::vector<UniqueItem<RuleACInst, NoPayload>> freshInstanceItems(const System& s);
std::vector<UniqueItem<term::LNTerm, RuleACInst>> kdConclusionItems(const System& s);
std::vector<UniqueItem<term::LNTerm, LNFact>> kuActionItems(const System& s);

using UniquenessChanges = std::tuple<ChangeIndicator, ChangeIndicator, ChangeIndicator>;
using FreshAndKuChanges = std::pair<ChangeIndicator, ChangeIndicator>;

// DG4, N5↓ and N5↑, each reading the system the previous one left: a plain system's rules.
Reduction<UniquenessChanges> enforceUniqueness();
// DG4 and N5↑: a diff system never merges nodes for their K↓ conclusions.
Reduction<FreshAndKuChanges> enforceFreshAndKuUniqueness();

// ---- unique edges (DG2, DG3) ---------------------------------------------------------------

enum class EdgeEnd : std::uint8_t { Source, Target };

// Groups the edges by one end and equates the other end of each further edge of a group with the
// first edge's. Different indices on the two sides refute the case; otherwise the nodes are
// equated in one call.
struct MergeEdgeEnds {
  std::vector<Edge> edges;
  EdgeEnd grouping;
  EdgeEnd merged;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline MergeEdgeEnds mergeEdgeEnds(std::vector<Edge> edges, EdgeEnd grouping, EdgeEnd merged) {
  return {std::move(edges), grouping, merged};
}

// One premise has one incoming edge (DG2), a linear conclusion one outgoing edge (DG3). Both
// lists, and the linearity of each source, come from the system as the step finds it; a source
// node that is missing counts as not linear.
struct ExploitEdgeProps {
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline ExploitEdgeProps exploitEdgeProps() {
  return {};
}

// ---- formulas ------------------------------------------------------------------------------

// Every formula of `_sFormulas` that insertion reduces at once is taken out and inserted again.
struct DecomposeFormulas {
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline DecomposeFormulas decomposeFormulas() {
  return {};
}

// The instances of every formula, then every lemma, at the system's actions that the system holds
// neither as formula nor as solved formula, in clause order; an instance found twice is kept
// twice.
std::vector<LNGuarded> newForallInstances(const term::EqTheorySolver* solver, const System& s);

// Inserts every new instance, in order. Keeps a memo on the case; without one, it takes the memo
// the system carries from the step that left it (`_sForallMemo`).
struct SaturateForallClauses {
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline SaturateForallClauses saturateForallClauses() {
  return {};
}

// The memo of a system that saturation leaves unchanged, as a simplified system is: for the next
// step on it. It keeps the clause patterns of the memo `from` (the last one of the step that left
// the system, if any) for the clauses the system still has.
std::shared_ptr<const ForallMemo> saturatedForallMemo(const System& s,
                                                      const ForallMemo* from = nullptr);

#ifdef ORVEL_DEBUG_CHECKS
namespace simplify_rules_detail {
// While on, saturation takes every formula gone since its memo for one a substitution rewrote, as
// a memo that overlooked a lost instance would: the tests show that the comparison with the whole
// computation (utils/DebugChecks.hpp) catches such a memo.
void setForallMemoTakesDroppedForRewritten(bool on);
}  // namespace simplify_rules_detail
#endif

// ---- fresh orderings -----------------------------------------------------------------------

// Whether two rule instances can be unified, remembered across the passes of one simplifier
// call: the answer depends on the two instances alone, and the same pairs come back pass after
// pass. Safe to share between cases evaluated on different threads.
//
// Looked up by the instances' content hash (their terms' hashes are kept in the nodes), so that a
// lookup neither copies the rules nor orders them; only a pair seen for the first time is copied.
class RuleUnifiabilityMemo {
 public:
  // The remembered answer, computing it with `h` on first sight.
  bool unifiable(const RuleACInst& a, const RuleACInst& b, const term::EqTheorySolver* h);
  // How many pairs have been asked of the solver so far.
  std::size_t computed() const;

 private:
  struct Known {
    RuleACInst a;
    RuleACInst b;
    bool unifiable;
  };
  mutable std::mutex mu_;
  std::unordered_multimap<std::uint64_t, Known> known_;
};

// Whether a node draws a fresh value (an Fr premise) that a protocol fact of the system holds at
// a position where only other rules' draws can put it: no trace has it, since every fresh value
// is drawn once. The ordering step below drops such a case.
bool drawsCarriedFreshElsewhere(const ProofContext& pc, const System& s);

// Nodes that use a fresh value (directly, or inside a term known to contain it) come after the
// node that creates it, unless their rule instances could be one node; and the end of the
// creator's chain of single linear conclusions comes before the user too. Changed exactly when
// an atom was missing or held another reason. Without a memo, each node pair is still asked at
// most once per call.
struct OrderFreshVariables {
  RuleUnifiabilityMemo* memo = nullptr;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline OrderFreshVariables orderFreshVariables(RuleUnifiabilityMemo* memo = nullptr) {
  return {memo};
}

// The nodes met by following, from b, the single linear conclusion of each node along its edge
// (the last edge of that conclusion in set order), b first. The chain stops at a node without
// exactly one such conclusion and outgoing edge, and before the first node it has already passed:
// a cycle of edges cannot make it endless.
std::vector<NodeId> conclusionChain(const System& s, const NodeId& b);

// ---- finishing step ------------------------------------------------------------------------

// The node of a message's K↓ conclusion comes before the node of its K↑ action (the last such
// node of each side in listing order); a node may be ordered before itself.
struct OrderDeducedMessages {
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};
inline OrderDeducedMessages orderDeducedMessages() {
  return {};
}

}  // namespace diduro
