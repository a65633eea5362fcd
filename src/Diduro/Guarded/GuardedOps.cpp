// The guarded-formula operations over names, compiled once for the whole library.
#include "Diduro/Guarded/GuardedOps.hpp"

namespace diduro {

LNGuarded closeGuarded(Quantifier q, const std::vector<term::LVar>& ys,
                       const std::vector<LNTermAtom>& guards, const LNGuarded& body) {
  return guarded_detail::closeNamed<term::Name>("closeGuarded", q, ys, guards, body);
}

LNGuarded gnotAtom(BLAtom a) {
  return gnotAtomOf<LNGuarded>(std::move(a));
}

}  // namespace diduro
