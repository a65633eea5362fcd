/*
 * Derives lookup tables from a theory's rules, keyed by action signature and by conclusion tag,
 * and shares them through a small process-wide cache. Callers enter through actionIndex, which
 * looks for the context's rules among the cached entries and builds an index only on a miss. The
 * conclusion table and the lazy hidden-value answer point into the rules, so each cache entry
 * holds rules and index together.
 */
#include "Diduro/Solver/Simplify/ActionIndex.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <utility>

#include "Diduro/Solver/Simplify/Contradictions.hpp"

namespace diduro {

const ClassifiedRules& ActionIndex::rulesWithAction(const ActionSignature& sig) const {
  // Static, because the function returns a reference that must stay valid after the call; find is
  // used so that a miss adds no key.
  static const ClassifiedRules none;
  const auto it = withAction.find(sig);
  return it == withAction.end() ? none : it->second;
}

const std::vector<const RuleAC*>& ActionIndex::rulesWithConclusion(const FactTag& tag) const {
  static const std::vector<const RuleAC*> none;
  const auto it = withConclusion.find(tag);
  return it == withConclusion.end() ? none : it->second;
}

ActionIndex buildActionIndex(const ClassifiedRules& rules) {
  ActionIndex out;
  out.unambiguous = unambiguousActionSignatures(rules);
  const auto add = [&](const std::vector<RuleAC>& list,
                       std::vector<RuleAC> ClassifiedRules::*member) {
    for (const RuleAC& r : list) {
      // A set, so that a rule is listed once per signature: actions A(x), A(y) and B(z) give two
      // keys, A with arity 1 and B with arity 1.
      std::set<ActionSignature> sigs;
      for (const auto& a : r._rActs) sigs.emplace(a.factTag, a.factTerms.size());
      for (const auto& sig : sigs) (out.withAction[sig].*member).push_back(r);
    }
  };
  add(rules._crProtocol, &ClassifiedRules::_crProtocol);
  add(rules._crDestruct, &ClassifiedRules::_crDestruct);
  add(rules._crConstruct, &ClassifiedRules::_crConstruct);
  for (const auto* list : {&rules._crProtocol, &rules._crConstruct})
    for (const RuleAC& r : *list) {
      std::set<FactTag> tags;
      for (const auto& c : r._rConcs) tags.insert(c.factTag);
      for (const auto& tag : tags) out.withConclusion[tag].push_back(&r);
    }
  // Captured as a pointer by value, since the closure may first run long after this call has
  // returned.
  const ClassifiedRules* of = &rules;
  out.keepsHidden =
      std::make_shared<const utils::Lazy<bool>>([of] { return everyRuleKeepsHidden(*of); });
  return out;
}

namespace {

struct Entry {
  utils::Shared<ClassifiedRules> rules;
  std::shared_ptr<const ActionIndex> index;
};

// A few theories at a time: a diff theory's caches, or a front end that proves one theory after
// another.
constexpr std::size_t kSlots = 8;

struct Table {
  std::mutex mutex;
  std::array<std::optional<Entry>, kSlots> slots;
  std::size_t next = 0;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

std::shared_ptr<const ActionIndex> actionIndex(const ProofContext& pc) {
  Table& t = table();
  {
    std::lock_guard lock(t.mutex);
    for (const auto& e : t.slots)
      if (e && e->rules.sameAs(pc._pcRules)) return e->index;
  }
  // Built outside the lock: two threads may build the same index, and either result serves.
  auto index = std::make_shared<const ActionIndex>(buildActionIndex(*pc._pcRules));
  std::lock_guard lock(t.mutex);
  // Another thread may have stored these rules during the build; without this second look they
  // could take up two slots.
  for (const auto& e : t.slots)
    if (e && e->rules.sameAs(pc._pcRules)) return e->index;
  t.slots[t.next] = Entry{pc._pcRules, index};
  // Round robin: slot 7 is followed by slot 0, so the ninth entry stored replaces the first.
  t.next = (t.next + 1) % kSlots;
  return index;
}

}  // namespace diduro
