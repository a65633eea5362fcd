// Partial evaluation of protocol rules: an abstract interpretation over-approximates the facts
// that executions can produce, starting from In and Fr over a variable and applying every rule
// until nothing new comes up; each rule is then replaced by its instances under the ways its
// premises can be matched by that final state. Rules that can never fire disappear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "term/Equal.hpp"
#include "term/HasFrees.hpp"
#include "term/Rename.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

// How much progress text partial evaluation writes on standard error.
enum class EvaluationStyle : std::uint8_t { Silent, Summary, Tracing };

// "Silent", "Summary", "Tracing".
void showsPrec(std::string& out, int prec, EvaluationStyle s);

// The iteration did not settle within the caller's bound: a rule keeps producing larger facts
// (a state that wraps itself in a free symbol grows forever). Bad input, not a broken invariant.
class PartialEvaluationError : public std::runtime_error {
 public:
  explicit PartialEvaluationError(std::size_t steps);
  std::size_t steps() const { return steps_; }

 private:
  std::size_t steps_;
};

// Facts compare by tag and terms only, so one abstract fact stands for its variants in
// annotations; inserting replaces the stored one.
using AbstractState = std::set<LNFact>;

// The facts every abstract interpretation starts from, and the one Out fact: the variable "z"
// with index 0 of the message (Fresh: fresh) sort, no annotations.
LNFact abstractInFact();
LNFact abstractFreshFact();
LNFact abstractOutFact();

// The fact as the abstract state keeps it: every Out fact is Out(z); otherwise names and free
// applications stay, and every variable or application of a symbol with equations becomes a
// variable (equal terms of the fact share one), named after the variable it replaces or "z",
// numbered from 0 within the fact.
LNFact abstractFact(const LNFact& f);

// Inserts the fact abstracted, replacing an equal one.
void insertAbstract(AbstractState& s, const LNFact& f);

template <class State, class I>
struct AbstractStep {
  State state;
  // The rule instances the state allows.
  std::vector<Rule<I>> instances;
};

namespace partial_detail {

// Every way to pick one candidate per premise, the first premise's choice varying slowest.
template <class F>
void forEachMatching(const std::vector<std::vector<const LNFact*>>& candidates, F&& f) {
  for (const auto& c : candidates)
    if (c.empty()) return;
  std::vector<std::size_t> pick(candidates.size(), 0);
  std::vector<const LNFact*> chosen(candidates.size());
  while (true) {
    for (std::size_t i = 0; i < candidates.size(); ++i) chosen[i] = candidates[i][pick[i]];
    f(chosen);
    std::size_t i = candidates.size();
    while (i > 0) {
      --i;
      if (++pick[i] < candidates[i].size()) break;
      pick[i] = 0;
      if (i == 0) return;
    }
    if (candidates.empty()) return;
  }
}

}  // namespace partial_detail

// The rule's instances under every matching of its premises by facts of the state (listed by
// `toList`, ascending), each picked fact renamed apart, and every unifier of the matching.
template <class I, class Unify, class ToList, class State>
std::vector<Rule<I>> abstractInstances(Unify& unify, ToList& toList, const State& s,
                                       const Rule<I>& r) {
  const std::vector<LNFact> facts = toList(s);
  std::vector<std::vector<const LNFact*>> candidates;
  candidates.reserve(r._rPrems.size());
  for (const auto& p : r._rPrems) {
    std::vector<const LNFact*> cs;
    for (const auto& f : facts)
      if (f.factTag == p.factTag) cs.push_back(&f);
    candidates.push_back(std::move(cs));
  }
  const utils::Integer start = term::avoid(r);
  std::vector<Rule<I>> out;
  partial_detail::forEachMatching(candidates, [&](const std::vector<const LNFact*>& chosen) {
    utils::FreshState supply(start);
    std::vector<term::Equal<LNFact>> eqs;
    eqs.reserve(chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i)
      eqs.push_back({r._rPrems[i], term::rename(*chosen[i], supply)});
    for (const auto& u : unify(eqs)) {
      utils::FreshState after = supply;
      out.push_back(term::apply(term::freshToFree(u, after), r));
    }
  });
  return out;
}

// The fixpoint iteration: from the empty state with In(z) and Fr(z) inserted, each state yields
// the instances it allows and the next state adds their conclusions; the list ends with the
// first state that adds nothing. `onTransition(n, from, to)` sees each transition as it happens.
// More than `maxTransitions` transitions throw PartialEvaluationError, after the first
// `maxTransitions` have been reported.
template <class I, class Unify, class State, class Insert, class ToList, class OnTransition>
std::vector<AbstractStep<State, I>> interpretAbstractly(Unify unify, State empty, Insert insert,
                                                        ToList toList,
                                                        const std::vector<Rule<I>>& rules,
                                                        std::optional<std::size_t> maxTransitions,
                                                        OnTransition onTransition) {
  State s = std::move(empty);
  insert(s, abstractInFact());
  insert(s, abstractFreshFact());
  std::vector<AbstractStep<State, I>> steps;
  for (std::size_t n = 0;; ++n) {
    std::vector<Rule<I>> instances;
    for (const auto& r : rules) {
      auto rs = abstractInstances(unify, toList, s, r);
      instances.insert(instances.end(), std::make_move_iterator(rs.begin()),
                       std::make_move_iterator(rs.end()));
    }
    State next = s;
    for (const auto& inst : instances)
      for (const auto& c : inst._rConcs) insert(next, c);
    const bool fixpoint = next == s;
    steps.push_back({std::move(s), std::move(instances)});
    if (fixpoint) return steps;
    if (maxTransitions && n >= *maxTransitions) throw PartialEvaluationError(*maxTransitions);
    onTransition(n, steps.back().state, next);
    s = std::move(next);
  }
}

struct PartialEvaluationResult {
  AbstractState state;
  std::vector<ProtoRuleE> rules;
};

// The abstract state the rules reach and the rules refined to the instances that can fire,
// renamed canonically, duplicates up to renaming dropped (the first kept). Each transition's
// progress goes to standard error as the style asks. A state that has not settled after
// `maxSteps` transitions is a PartialEvaluationError. Unification goes to `h`.
PartialEvaluationResult partialEvaluation(EvaluationStyle style,
                                          const std::vector<ProtoRuleE>& rules,
                                          const term::MaudeHandle& h, std::size_t maxSteps = 1000);

// The text written for transition n from `from` to `to`, without the final line break.
std::string partialEvaluationProgress(EvaluationStyle style, std::size_t n,
                                      const AbstractState& from, const AbstractState& to);

}  // namespace diduro
