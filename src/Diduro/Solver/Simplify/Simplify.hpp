// The simplifier: the named rules run pass after pass until a pass in which none of them reports
// a change, then the finishing steps once. Also the rules that live here: unambiguous actions,
// the valuation of atoms and its propagation into formulas, the subterm-store step, and the
// equations and orderings that injective facts allow.
//
// The loop stops on the rules' own indicators only: it never compares systems, and the
// substitution at the start of a pass never keeps it going. A pass's report, its trace document
// and its copy of the pass-start system exist only when a message is written (from pass 11 on).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "Diduro/Solver/Simplify/SimplifyRules.hpp"
#include "Diduro/Tools/MonotonicBehaviour.hpp"
#include "term/LTerm.hpp"

namespace diduro {

// ---- the loop ------------------------------------------------------------------------------

// The simplification step. Each case that a rule splits off goes on, in the order the rule
// yields it, through the rest of its pass, its own later passes and the finishing steps; a
// closed case yields nothing and writes nothing.
struct SimplifySystem {
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};
inline SimplifySystem simplifySystem() {
  return {};
}

// The texts under which the rules of a pass report, in pass order (rule 1 to rule 11).
const std::vector<std::string_view>& simplifierRuleTexts();

// The trace message of the pass with counter n: the rules that reported a change, in order, and
// the system as it stood when the pass began. Without the final line break.
std::string simplifierTrace(std::int64_t n, const std::vector<std::string_view>& changedRules,
                            const System& passStart);

namespace simplify_detail {
// The number of passes after which a debug-checks build gives up ("simplifySystem: no fixed
// point after N passes"), after writing the rules of the last pass to standard error. 10,000
// unless a test lowers it; release builds have no bound.
inline constexpr std::uint64_t kDefaultPassCap = 10000;
void setPassCap(std::uint64_t cap);
std::uint64_t passCap();
// The passes every call so far has run, all threads together: what a measurement divides by its
// calls.
std::uint64_t passesRun();
// Off: every rule runs in every pass and every pass starts with the substitution, even where the
// parts of the system they read are those they left unchanged before. For tests that compare the
// two roads; not thread-safe to flip while steps run.
void setSkipUnchanged(bool on);
bool skipUnchanged();
}  // namespace simplify_detail

// ---- unambiguous actions (S_@) -------------------------------------------------------------

// (fact tag, number of terms).
using ActionSignature = std::pair<FactTag, std::size_t>;

// The signatures that exactly one action of one non-silent rule has.
std::set<ActionSignature> unambiguousActionSignatures(const ClassifiedRules& rules);

// Solves every open action goal (as the system stands at the start) whose signature is
// unambiguous and none of whose terms has a multiset union on top. The signatures are those of
// the proof context's rules; a caller that asks many times may hand them in, computed once. A
// case's memo keeps the signatures it was made with, and knows them again by their address.
struct SolveUnambiguousActions {
  std::shared_ptr<const std::set<ActionSignature>> signatures;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline SolveUnambiguousActions solveUnambiguousActions(
    std::shared_ptr<const std::set<ActionSignature>> signatures = nullptr) {
  return {std::move(signatures)};
}

// ---- atom valuation ------------------------------------------------------------------------

// The truth of atoms in every solution of one system: true, false or undecided. The ordering
// relation and the node-distinctness answers are prepared once and shared by all atoms asked;
// the structural tests of each line come before unification. The system and context must outlive
// the valuation.
class SystemAtomValuation {
 public:
  SystemAtomValuation(const ProofContext& pc, const System& s,
                      RuleUnifiabilityMemo* memo = nullptr);
  std::optional<bool> operator()(const LNTermAtom& a);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

std::optional<bool> atomValuation(const ProofContext& pc, const System& s, const LNTermAtom& a);

// Every formula that the valuation simplifies is replaced: a disjunction's goal is marked solved
// ("simplified"), the old formula moves to the solved formulas and the new one is inserted.
struct PropagateAtomValuation {
  RuleUnifiabilityMemo* memo = nullptr;
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline PropagateAtomValuation propagateAtomValuation(RuleUnifiabilityMemo* memo = nullptr) {
  return {memo};
}

// ---- subterm store -------------------------------------------------------------------------

// The store simplified and the system aligned with it: open subterm goals the store no longer
// asks for deleted, new ones inserted (only when the store asks for some), its formulas
// inserted. A change of the processed negatives alone, and formulas already known, are no
// change.
struct SimplifySubtermConstraints {
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline SimplifySubtermConstraints simplifySubtermConstraints() {
  return {};
}

// ---- injective facts -----------------------------------------------------------------------

using BehaviourLists = std::vector<std::vector<MonotonicBehaviour>>;

// The term cut into n components along right-nested pairs, the last being the remainder. The tag
// and behaviour lists only name the fact in the error of a term with too few pairs.
std::vector<term::LNTerm> shapeTerm(std::int64_t n, const term::LNTerm& t, const FactTag& tag,
                                    const BehaviourLists& behaviours);

// Equations, disequalities and orderings between the premise instances of injective facts that
// share their first term, all computed from the system as the step finds it; formulas are
// inserted first, then the orderings added. Changed when the known formulas changed, or else
// when there were orderings.
struct ExploitInjectiveFacts {
  Cases<ChangeIndicator> operator()(const ProofContext& pc, RedState st) const;
};
inline ExploitInjectiveFacts exploitInjectiveFacts() {
  return {};
}

// Finishing step: along each edge carrying an injective instance, the nodes before the edge's
// target that hold the same instance are ordered before its source, or after its target.
struct OrderInjectiveFactInstances {
  RuleUnifiabilityMemo* memo = nullptr;
  Cases<Unit> operator()(const ProofContext& pc, RedState st) const;
};
inline OrderInjectiveFactInstances orderInjectiveFactInstances(
    RuleUnifiabilityMemo* memo = nullptr) {
  return {memo};
}

}  // namespace diduro
