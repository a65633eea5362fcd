// Proof steps and the proofs built from them: a step is a proof method with an annotation whose
// type follows the proof's stage (nothing in a skeleton read from a script, the constraint system
// in an incremental proof, a status or a path during a pass over the proof). The whole-proof
// operations here fold, annotate, map and tag proofs with paths; the mapped forms are computed
// node by node on first look.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Diduro/Constraint/DiffSystem.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Proof/Deep.hpp"
#include "Diduro/Proof/DiffStepSystem.hpp"
#include "Diduro/Proof/StepSystem.hpp"
#include "Diduro/Proof/Tree.hpp"
#include "Diduro/Solver/Goals/ProofMethod.hpp"
#include "term/HasFrees.hpp"
#include "utils/Binary.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// The empty annotation of skeletons: shown "()", encoded as nothing.
struct NoInfo {
  friend bool operator==(NoInfo, NoInfo) = default;
  friend std::strong_ordering operator<=>(NoInfo, NoInfo) = default;
};
inline void showsPrec(std::string& out, int /*prec*/, NoInfo) {
  out += "()";
}
inline void encode(utils::Encoder&, NoInfo) {}
inline NoInfo decode(utils::Decoder&, utils::Tag<NoInfo>) {
  return {};
}
constexpr std::size_t encodedMinSize(utils::Tag<NoInfo>) {
  return 0;
}

// Equality and order: the method first, then the annotation.
template <class A>
struct ProofStep {
  ProofMethod psMethod;
  A psInfo;
  friend bool operator==(const ProofStep&, const ProofStep&) = default;
  friend auto operator<=>(const ProofStep&, const ProofStep&) = default;
  ORVEL_RECORD_IN_CLASS(ProofStep, psMethod, psInfo)
};

template <class A>
struct DiffProofStep {
  DiffProofMethod dpsMethod;
  A dpsInfo;
  friend bool operator==(const DiffProofStep&, const DiffProofStep&) = default;
  friend auto operator<=>(const DiffProofStep&, const DiffProofStep&) = default;
  ORVEL_RECORD_IN_CLASS(DiffProofStep, dpsMethod, dpsInfo)
};

template <class A>
using Proof = LTree<CaseName, ProofStep<A>>;
template <class A>
using DiffProof = LTree<CaseName, DiffProofStep<A>>;

// Each step carries the system it was (or is to be) taken on; absent before replay.
using IncrementalProof = Proof<StepSystem>;
using IncrementalDiffProof = DiffProof<DiffStepSystem>;
using ProofSkeleton = Proof<NoInfo>;
using DiffProofSkeleton = DiffProof<NoInfo>;

using ProofPath = std::vector<CaseName>;

// ---- one step, whatever its kind ------------------------------------------------------------

namespace proof_detail {
template <class A>
const A& infoOf(const ProofStep<A>& s) {
  return s.psInfo;
}
template <class A>
const A& infoOf(const DiffProofStep<A>& s) {
  return s.dpsInfo;
}
template <class A>
const ProofMethod& methodOf(const ProofStep<A>& s) {
  return s.psMethod;
}
template <class A>
const DiffProofMethod& methodOf(const DiffProofStep<A>& s) {
  return s.dpsMethod;
}
template <class B, class A>
ProofStep<B> withInfo(const ProofStep<A>& s, B b) {
  return ProofStep<B>{s.psMethod, std::move(b)};
}
template <class B, class A>
DiffProofStep<B> withInfo(const DiffProofStep<A>& s, B b) {
  return DiffProofStep<B>{s.dpsMethod, std::move(b)};
}
template <class S>
struct StepInfo;
template <class A>
struct StepInfo<ProofStep<A>> {
  using type = A;
  template <class B>
  using With = ProofStep<B>;
};
template <class A>
struct StepInfo<DiffProofStep<A>> {
  using type = A;
  template <class B>
  using With = DiffProofStep<B>;
};
}  // namespace proof_detail

// Mapping over a step changes the annotation and keeps the method.
template <class F, class A>
auto mapStepInfo(F&& f, const ProofStep<A>& s) {
  return proof_detail::withInfo(s, f(s.psInfo));
}
template <class F, class A>
auto mapStepInfo(F&& f, const DiffProofStep<A>& s) {
  return proof_detail::withInfo(s, f(s.dpsInfo));
}

// ---- one-node proofs ------------------------------------------------------------------------

template <class A>
Proof<A> sorry(std::optional<std::string> reason, A info) {
  return Proof<A>(ProofStep<A>{Sorry{std::move(reason)}, std::move(info)});
}
template <class A>
Proof<A> unproven(A info) {
  return sorry(std::nullopt, std::move(info));
}
template <class A>
DiffProof<A> diffSorry(std::optional<std::string> reason, A info) {
  return DiffProof<A>(DiffProofStep<A>{DiffSorry{std::move(reason)}, std::move(info)});
}
template <class A>
DiffProof<A> diffUnproven(A info) {
  return diffSorry(std::nullopt, std::move(info));
}

// ---- folds ----------------------------------------------------------------------------------

namespace proof_detail {

// The combining operation receives its right operand as a thunk when it accepts one, so that it
// can leave it (and the subtrees behind it) unevaluated; otherwise the value.
template <class Tree, class R, class Op, class F>
struct Folder {
  Op& op;
  const R& empty;
  F& f;

  template <class Y>
  R combine(R x, const Y& y) const {
    if constexpr (std::is_invocable_r_v<R, Op&, R, const Y&>) {
      return op(std::move(x), y);
    } else {
      return op(std::move(x), y());
    }
  }
  R node(const Tree& t) const {
    return deep([&]() -> R {
      const auto& n = t.node();
      return combine(f(n.root), [&]() -> R { return list(n.children.begin(), n.children.end()); });
    });
  }
  template <class It>
  R list(It i, It end) const {
    if (i == end) return empty;
    return combine(node(i->second), [&, i]() -> R { return list(std::next(i), end); });
  }
};

template <class Tree, class R, class Op, class F>
R foldTree(Op& op, const R& empty, F& f, const Tree& t) {
  return Folder<Tree, R, Op, F>{op, empty, f}.node(t);
}

}  // namespace proof_detail

// f(root) ⊕ (c1 ⊕ (c2 ⊕ … (cn ⊕ e))), the ci the folds of the cases in ascending order: the
// empty value is combined in below every node, leaves included. `op` is called as op(x, y) with
// y a function of no arguments giving the right operand when it accepts that, else with the value.
template <class Op, class R, class F, class A>
R foldProof(Op op, R empty, F f, const Proof<A>& p) {
  return proof_detail::foldTree(op, empty, f, p);
}
template <class Op, class R, class F, class A>
R foldDiffProof(Op op, R empty, F f, const DiffProof<A>& p) {
  return proof_detail::foldTree(op, empty, f, p);
}

// ---- annotations ----------------------------------------------------------------------------

namespace proof_detail {

template <class B, class Step, class F>
LTree<CaseName, typename StepInfo<Step>::template With<B>> annotateTree(
    F& f, const LTree<CaseName, Step>& t) {
  using Out = LTree<CaseName, typename StepInfo<Step>::template With<B>>;
  return deep([&]() -> Out {
    const auto& n = t.node();
    typename Out::Children cs;
    std::vector<B> below;
    below.reserve(n.children.size());
    for (const auto& [label, sub] : n.children) {
      Out a = annotateTree<B>(f, sub);
      below.push_back(infoOf(a.root()));
      cs.emplace_hint(cs.end(), label, std::move(a));
    }
    B mine = f(n.root, std::as_const(below));
    return Out(withInfo(n.root, std::move(mine)), std::move(cs));
  });
}

template <class Step>
LTree<CaseName,
      typename StepInfo<Step>::template With<std::pair<typename StepInfo<Step>::type, ProofPath>>>
pathsFrom(const LTree<CaseName, Step>& t, ProofPath path) {
  using A = typename StepInfo<Step>::type;
  using Out = LTree<CaseName, typename StepInfo<Step>::template With<std::pair<A, ProofPath>>>;
  return Out::lazy([t, path = std::move(path)]() {
    const auto& n = t.node();
    typename Out::Node out{withInfo(n.root, std::pair<A, ProofPath>(infoOf(n.root), path)), {}};
    for (const auto& [label, sub] : n.children) {
      ProofPath below = path;
      below.push_back(label);
      out.children.emplace_hint(out.children.end(), label, pathsFrom(sub, std::move(below)));
    }
    return out;
  });
}

}  // namespace proof_detail

// Bottom-up: f sees a step with its old annotation and the new annotations of its cases' root
// steps in ascending case-name order (none for a leaf). B is the new annotation type.
template <class B, class F, class A>
Proof<B> annotateProof(F f, const Proof<A>& p) {
  return proof_detail::annotateTree<B>(f, p);
}
template <class B, class F, class A>
DiffProof<B> annotateDiffProof(F f, const DiffProof<A>& p) {
  return proof_detail::annotateTree<B>(f, p);
}

// Every annotation a becomes g(a); computed node by node on first look.
template <class G, class A>
auto mapProofInfo(G g, const Proof<A>& p) {
  return mapTree([g](const ProofStep<A>& s) { return mapStepInfo(g, s); }, p);
}
template <class G, class A>
auto mapDiffProofInfo(G g, const DiffProof<A>& p) {
  return mapTree([g](const DiffProofStep<A>& s) { return mapStepInfo(g, s); }, p);
}

// Every annotation a becomes (a, the path from the root to its step).
template <class A>
Proof<std::pair<A, ProofPath>> insertPaths(const Proof<A>& p) {
  return proof_detail::pathsFrom(p, {});
}
template <class A>
DiffProof<std::pair<A, ProofPath>> insertPathsDiff(const DiffProof<A>& p) {
  return proof_detail::pathsFrom(p, {});
}

template <class A>
std::optional<DiffProof<A>> atPathDiff(const DiffProof<A>& p, const ProofPath& path) {
  return atPath(p, path);
}

}  // namespace diduro

// ---- free variables: the method's, then the annotation's -----------------------------------

namespace term {

template <class A>
struct HasFrees<diduro::ProofStep<A>> {
  using S = diduro::ProofStep<A>;
  template <class F>
  static void foldFrees(F& f, const S& s) {
    HasFrees<diduro::ProofMethod>::foldFrees(f, s.psMethod);
    HasFrees<A>::foldFrees(f, s.psInfo);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const S&) {}
  template <class F>
  static S mapFrees(F& f, const S& s) {
    diduro::ProofMethod m = HasFrees<diduro::ProofMethod>::mapFrees(f, s.psMethod);
    A a = HasFrees<A>::mapFrees(f, s.psInfo);
    return S{std::move(m), std::move(a)};
  }
};

template <class A>
struct HasFrees<diduro::DiffProofStep<A>> {
  using S = diduro::DiffProofStep<A>;
  template <class F>
  static void foldFrees(F& f, const S& s) {
    HasFrees<diduro::DiffProofMethod>::foldFrees(f, s.dpsMethod);
    HasFrees<A>::foldFrees(f, s.dpsInfo);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const S&) {}
  template <class F>
  static S mapFrees(F& f, const S& s) {
    diduro::DiffProofMethod m = HasFrees<diduro::DiffProofMethod>::mapFrees(f, s.dpsMethod);
    A a = HasFrees<A>::mapFrees(f, s.dpsInfo);
    return S{std::move(m), std::move(a)};
  }
};

template <>
struct HasFrees<diduro::NoInfo> : NoFrees<diduro::NoInfo> {};

}  // namespace term
