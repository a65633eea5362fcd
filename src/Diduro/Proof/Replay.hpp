// Replaying stored proofs against the solver: each stored step is tested on the system at its node
// and executed; the solver's cases are matched by name with the stored cases (`mergeMapsWith`),
// cases the stored proof lacks go to an extending function, stored cases the solver does not give
// stay unreplayed, and a step that does not apply becomes an open sorry step above the stored one.
// A replayed proof is computed node by node as it is examined.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "Diduro/Proof/Roveru.hpp"
#include "Diduro/Proof/Step.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

// The union of the keys of L and R, ascending; a key only in L gets lo(its value), only in R
// ro(its value), in both both(L's value, R's value). Each value is computed when first read.
template <class Lo, class Ro, class Both, class K, class A, class B, class C1>
auto mergeMapsWith(Lo lo, Ro ro, Both both, const std::map<K, A, C1>& l,
                   const std::map<K, B, C1>& r)
    -> std::map<K, utils::Lazy<std::decay_t<std::invoke_result_t<Lo&, const A&>>>, C1> {
  using V = std::decay_t<std::invoke_result_t<Lo&, const A&>>;
  static_assert(
      std::is_same_v<V, std::decay_t<std::invoke_result_t<Ro&, const B&>>> &&
          std::is_same_v<V, std::decay_t<std::invoke_result_t<Both&, const A&, const B&>>>,
      "the three functions give values of one type");
  std::map<K, utils::Lazy<V>, C1> out;
  auto i = l.begin();
  auto j = r.begin();
  const auto less = l.key_comp();
  while (i != l.end() || j != r.end()) {
    if (j == r.end() || (i != l.end() && less(i->first, j->first))) {
      out.emplace_hint(out.end(), i->first, utils::Lazy<V>([lo, a = i->second] { return lo(a); }));
      ++i;
    } else if (i == l.end() || less(j->first, i->first)) {
      out.emplace_hint(out.end(), j->first, utils::Lazy<V>([ro, b = j->second] { return ro(b); }));
      ++j;
    } else {
      out.emplace_hint(out.end(), i->first,
                       utils::Lazy<V>([both, a = i->second, b = j->second] { return both(a, b); }));
      ++i;
      ++j;
    }
  }
  return out;
}

// ---- replay -----------------------------------------------------------------------------------

// The step that marks a stored step that does not apply; the stored node hangs below it under the
// empty case name.
inline constexpr const char* kInvalidProofStep = "invalid proof step encountered";

template <class A>
using ReplayedProof = Proof<std::pair<std::optional<A>, StepSystem>>;

// How a replay extends a case that the stored proof lacks: from the depth of the replayed node and
// the case's system.
using ReplayExtension = std::function<IncrementalProof(int, const System&)>;

namespace proof_detail {

template <class A>
ReplayedProof<A> unreplayed(const Proof<A>& p) {
  return mapProofInfo(
      [](const A& y) { return std::pair<std::optional<A>, StepSystem>(y, StepSystem()); }, p);
}

template <class A>
ReplayedProof<A> replayNode(std::shared_ptr<const ProofContext> ctx, ReplayExtension ext, int d,
                            System s, Proof<A> node) {
  using R = ReplayedProof<A>;
  using Info = std::pair<std::optional<A>, StepSystem>;
  return R::lazy([ctx, ext, d, s, node]() -> typename R::Node {
    const auto& n = node.node();
    const ProofMethod& m = n.root.psMethod;
    const Info here(n.root.psInfo, s);
    if (std::holds_alternative<Sorry>(m)) {
      typename R::Node out{ProofStep<Info>{m, here}, {}};
      for (const auto& [name, sub] : n.children)
        out.children.emplace_hint(out.children.end(), name, unreplayed(sub));
      return out;
    }
    // A stored `Invalidated` step applies to no system: replayed like a step that fails its test.
    std::optional<std::map<CaseName, System>> cases;
    if (!std::holds_alternative<Invalidated>(m)) cases = checkAndExecProofMethod(*ctx, m, s);
    if (!cases) {
      typename R::Node out{ProofStep<Info>{Sorry{std::string(kInvalidProofStep)}, here}, {}};
      out.children.emplace(CaseName(), unreplayed(node));
      return out;
    }
    auto merged = mergeMapsWith(
        // A case only the solver gives: extended at this node's own depth.
        [ext, d](const System& sc) {
          return mapProofInfo([](const StepSystem& y) { return Info(std::nullopt, y); },
                              ext(d, sc));
        },
        [](const Proof<A>& stored) { return unreplayed(stored); },
        [ctx, ext, d](const System& sc, const Proof<A>& stored) {
          return replayNode(ctx, ext, d + 1, sc, stored);
        },
        *cases, n.children);
    typename R::Node out{ProofStep<Info>{m, here}, {}};
    for (auto& [name, value] : merged)
      out.children.emplace_hint(
          out.children.end(), name,
          R::lazy([value = value]() -> typename R::Node { return value.get().node(); }));
    return out;
  });
}

}  // namespace proof_detail

// The stored proof replayed at depth d on the system s. Each node's annotation pairs the stored
// annotation (absent for nodes the extension built) with the system it was replayed on (absent for
// stored nodes left unreplayed).
template <class A>
ReplayedProof<A> checkProof(const ProofContext& ctx, ReplayExtension ext, int d, const System& s,
                            const Proof<A>& p) {
  return proof_detail::replayNode(std::make_shared<const ProofContext>(ctx), std::move(ext), d, s,
                                  p);
}

// The sorry leaf "unhandled case" without a system, for a case the extending prover cannot handle.
inline IncrementalProof checkAndExtendRoveru_unhandledCase() {
  return sorry(std::optional<std::string>("unhandled case"), StepSystem());
}

// Replays the given proof and extends the cases it lacks with p (falling back to the "unhandled
// case" leaf); always a proof, whose steps carry the systems they were replayed on.
inline Roveru checkAndExtendRoveru(Roveru p) {
  return Roveru{
      [p = std::move(p.runRoveru)](const ProofContext& ctx, int d, const System& s,
                                   const IncrementalProof& prf) -> std::optional<IncrementalProof> {
        auto held = std::make_shared<const ProofContext>(ctx);
        ReplayExtension ext = [p, held](int d2, const System& s2) {
          const IncrementalProof unhandled = checkAndExtendRoveru_unhandledCase();
          auto r = p(*held, d2, s2, unhandled);
          return r ? *r : unhandled;
        };
        return mapProofInfo(
            [](const std::pair<std::optional<StepSystem>, StepSystem>& a) { return a.second; },
            proof_detail::replayNode(held, std::move(ext), d, s, prf));
      }};
}

}  // namespace diduro
