// Subterms that may need normalisation.
#include "term/Classes.hpp"

namespace term {

// Collects the subterms whose top symbol the signature can rewrite, with one recursive walk that
// shares a single symbol cache and a single output list.
bool ReducibleSyms::operator()(const LNTerm& app) {
  const detail::SymRec* r = app.symRec();
  for (const auto& [s, b] : seen_)
    if (s == r) return b;
  const bool b = sig_.reducibleFunSyms.count(app.sym()) != 0;
  // Bounds the linear scan above to 32 entries; further symbols get the same answer from the
  // signature each time.
  if (seen_.size() < 32) seen_.emplace_back(r, b);
  return b;
}

void appendMaybeNotNfSubterms(ReducibleSyms& reducible, const LNTerm& t, std::vector<LNTerm>& out) {
  if (!t.isApp()) return;
  if (reducible(t)) out.push_back(t);
  for (const auto& a : t.args()) appendMaybeNotNfSubterms(reducible, a, out);
}

std::vector<LNTerm> maybeNotNfSubterms(const MaudeSig& sig, const LNTerm& t) {
  std::vector<LNTerm> out;
  ReducibleSyms reducible(sig);
  appendMaybeNotNfSubterms(reducible, t, out);
  return out;
}

static_assert(IsConst<Name>);
static_assert(IsVar<LVar>);
static_assert(IsVar<BVar<LVar>>);

}  // namespace term
