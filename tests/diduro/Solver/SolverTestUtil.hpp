// Proof contexts for tests of solver steps: one Maude for pairing, symmetric encryption and xor,
// shared by every test of the suite, and a verbose copy of the context.
#pragma once

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Solver/Reduction/Reduction.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"

namespace diduro::soltest {

inline const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude(
      "maude", term::mappend(term::pairMaudeSig(),
                             term::mappend(term::symEncMaudeSig(), term::xorMaudeSig())));
  return h;
}

inline const ProofContext& context() {
  static const ProofContext pc{SignatureWithMaude(maude())};
  return pc;
}
inline const ProofContext& verboseContext() {
  static const ProofContext pc = [] {
    ProofContext p{SignatureWithMaude(maude())};
    p._pcVerbose = true;
    return p;
  }();
  return pc;
}

inline System empty() {
  return emptySystem(SourceKind::RawSource, false);
}

// The single case of a step that must yield exactly one.
template <class S>
auto runOne(S&& step, const System& s, const ProofContext& pc = context(),
            utils::FreshState fresh = utils::FreshState(0)) {
  auto cs = runReduction(std::forward<S>(step), pc, s, fresh);
  if (cs.size() != 1) ADD_FAILURE() << "expected one case, got " << cs.size();
  return cs.at(0);
}

}  // namespace diduro::soltest

namespace diduro::soltest {

inline term::LNTerm senc(const term::LNTerm& m, const term::LNTerm& k) {
  return term::fAppNoEq<term::LNTerm>(term::NoEq{"senc", 2, term::Public, term::Constructor},
                                      {m, k});
}
inline term::LNTerm sdec(const term::LNTerm& m, const term::LNTerm& k) {
  return term::fAppNoEq<term::LNTerm>(term::NoEq{"sdec", 2, term::Public, term::Constructor},
                                      {m, k});
}
inline term::LNTerm xor_(std::vector<term::LNTerm> xs) {
  return term::fAppAC<term::LNTerm>(term::Xor, std::move(xs));
}
// Every query the running Maude was asked, answered from its memo or not.
inline std::uint64_t maudeQueries() {
  const auto st = maude().process().stats();
  return st.hits + st.misses;
}

}  // namespace diduro::soltest
