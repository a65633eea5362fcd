// Subterms that may need normalisation.
#include "term/Classes.hpp"

namespace term {

namespace {
void collect(const MaudeSig& sig, const LNTerm& t, std::vector<LNTerm>& out) {
  if (!t.isApp()) return;
  if (sig.reducibleFunSyms.count(t.sym())) out.push_back(t);
  for (const auto& a : t.args()) collect(sig, a, out);
}
}  // namespace

std::vector<LNTerm> maybeNotNfSubterms(const MaudeSig& sig, const LNTerm& t) {
  std::vector<LNTerm> out;
  collect(sig, t, out);
  return out;
}

static_assert(IsConst<Name>);
static_assert(IsVar<LVar>);
static_assert(IsVar<BVar<LVar>>);

}  // namespace term
