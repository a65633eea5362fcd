// Small proofs written as code: steps with a method and an annotation, nodes from (name, subproof)
// lists, and the methods whose printed texts the tests compare.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Proof/Step.hpp"

namespace diduro::prooftest {

template <class A>
Proof<A> step(ProofMethod m, A info, std::vector<std::pair<CaseName, Proof<A>>> cases = {}) {
  typename Proof<A>::Children cs;
  for (auto& [name, sub] : cases) cs.insert_or_assign(name, sub);
  return Proof<A>(ProofStep<A>{std::move(m), std::move(info)}, std::move(cs));
}

template <class A>
DiffProof<A> diffStep(DiffProofMethod m, A info,
                      std::vector<std::pair<CaseName, DiffProof<A>>> cases = {}) {
  typename DiffProof<A>::Children cs;
  for (auto& [name, sub] : cases) cs.insert_or_assign(name, sub);
  return DiffProof<A>(DiffProofStep<A>{std::move(m), std::move(info)}, std::move(cs));
}

inline ProofSkeleton skel(ProofMethod m,
                          std::vector<std::pair<CaseName, ProofSkeleton>> cases = {}) {
  return step<NoInfo>(std::move(m), NoInfo{}, std::move(cases));
}
inline DiffProofSkeleton diffSkel(DiffProofMethod m,
                                  std::vector<std::pair<CaseName, DiffProofSkeleton>> cases = {}) {
  return diffStep<NoInfo>(std::move(m), NoInfo{}, std::move(cases));
}

inline ProofMethod solved() {
  return Finished{Solved{}};
}
inline ProofMethod contradiction() {
  return Finished{Contradictory{}};
}
inline ProofMethod unfinishable() {
  return Finished{Unfinishable{}};
}

// A chain of n `Simplify` steps under empty case names, ending in a `Sorry` leaf.
inline ProofSkeleton simplifyChain(std::size_t n) {
  ProofSkeleton t = skel(Sorry{});
  for (std::size_t i = 0; i < n; ++i) t = skel(Simplify{}, {{"", t}});
  return t;
}

}  // namespace diduro::prooftest
