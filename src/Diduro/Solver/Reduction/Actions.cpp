/*
 * Inserts action goals and breaks adversary knowledge of composite terms into knowledge of their
 * parts. `insertActionOn` and `requireOn` call each other: one finds the parts of a term, the
 * other draws an earlier node for a part and inserts its KU action there. Both change the one
 * `RedState` in place, so fresh variables and goal numbers follow the order of the calls, and the
 * recursion ends because each part is a direct subterm.
 */
#include "Diduro/Solver/Reduction/Actions.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"

namespace diduro {

namespace {

// `parts` are the direct subterms in the order they are required. `rule` names the construction
// rule and `reason` the solved mark, both used only in diff systems; the pointers refer to string
// literals and need no owner.
struct Shape {
  std::vector<term::LNTerm> parts;
  const char* rule;
  const char* reason;
};

// The decomposable shapes by the term's own view; no signature is consulted.
std::optional<Shape> decomposable(const term::LNTerm& t) {
  return std::visit(
      [](auto&& v) -> std::optional<Shape> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, term::FPair<term::LNTerm>>) {
          return Shape{{v.first, v.second}, "_pair", "pair"};
        } else if constexpr (std::is_same_v<V, term::FUnion<term::LNTerm>>) {
          return Shape{v.args, "_union", "union"};
        } else if constexpr (std::is_same_v<V, term::FMult<term::LNTerm>>) {
          return Shape{v.factors, "_mult", "mult"};
        } else if constexpr (std::is_same_v<V, term::FInv<term::LNTerm>>) {
          return Shape{{v.arg}, "_inv", "inv"};
        } else {
          return std::nullopt;
        }
      },
      term::viewTerm2(t));
}

void requireOn(bool verbose, RedState& st, const NodeId& i, const FactAnnotations& as,
               const term::LNTerm& m) {
  // The node is drawn before the part is decomposed. For the pair of a and the pair of b and c,
  // with a, b and c atomic, the draws serve a, then the inner pair, then b, then c, and the last
  // two nodes come before the inner pair's node.
  const NodeId j = term::freshLVar(st.fresh, "vk", term::LSortNode);
  st.sys = insertLessIn(std::move(st.sys), LessAtom{j, i, Reason::Adversary});
  insertActionOn(verbose, st, j, kuFactAnn(as, m));
}

}  // namespace

// `i` and `f` are still read after `st.sys` has been replaced, so callers must not pass references
// into that system.
ChangeIndicator insertActionOn(bool verbose, RedState& st, const NodeId& i, const LNFact& f) {
  const Goal g = ActionG{i, f};
  // Everything decided on the system as it is at entry.
  const bool present = st.sys._sGoals.lookup(g) != nullptr;
  const bool diff = st.sys._sDiffSystem;
  const bool isNode = st.sys._sNodes.lookup(i) != nullptr;
  if (present) return Unchanged;
  const GoalStatus open{false, utils::Integer(0), false};
  const auto kf = kFactView(f);
  const std::optional<Shape> shape =
      kf && kf->first == UpK ? decomposable(kf->second) : std::nullopt;
  // Protocol actions, KD facts and KU facts of other shapes end here; the result is `Unchanged`
  // although a goal was added.
  if (!shape) {
    st.sys = insertGoalEntryIn(std::move(st.sys), g, open);
    return Unchanged;
  }
  // The node already there stands for the derivation, so the goal is closed at once and no part is
  // required.
  if (diff && isNode) {
    st.sys = insertGoalEntryIn(std::move(st.sys), g, open);
    st.sys = markGoalAsSolvedIn(std::move(st.sys), verbose, "exists", g);
    return Changed;
  }
  // A diff system records the derivation as a node: the parts are its premises, and `f` is both
  // its conclusion and its action. That settles the goal, while outside diff systems it stays open
  // beside the goals for its parts.
  if (diff) {
    std::vector<LNFact> prems;
    prems.reserve(shape->parts.size());
    for (const auto& m : shape->parts) prems.push_back(kuFactAnn(f.factAnnotations, m));
    const RuleACInst r{
        RuleACInstInfo{IntrInfo<IntrRuleACInfo>{ConstrRule{utils::ByteString{shape->rule}}}},
        std::move(prems),
        {f},
        {f},
        {}};
    st.sys._sNodes.insert_or_assign(i, r);
    st.sys = insertGoalEntryIn(std::move(st.sys), g, open);
    st.sys = markGoalAsSolvedIn(std::move(st.sys), verbose, shape->reason, g);
  } else {
    st.sys = insertGoalEntryIn(std::move(st.sys), g, open);
  }
  for (const auto& m : shape->parts) requireOn(verbose, st, i, f.factAnnotations, m);
  return Changed;
}

Cases<ChangeIndicator> InsertAction::operator()(const ProofContext& pc, RedState st) const {
  Cases<ChangeIndicator> out;
  const ChangeIndicator c = insertActionOn(pc._pcVerbose, st, node, fact);
  out.emplace_back(c, std::move(st));
  return out;
}

Cases<Unit> RequireDeductionBefore::operator()(const ProofContext& pc, RedState st) const {
  requireOn(pc._pcVerbose, st, node, annotations, term);
  Cases<Unit> out;
  out.emplace_back(Unit{}, std::move(st));
  return out;
}

}  // namespace diduro
