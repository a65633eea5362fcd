// Subterms that may need normalisation.
#include "term/Classes.hpp"

namespace term {

namespace {
// Whether a node's symbol is reducible. A lookup in the signature's set compares symbols by name;
// a term has few distinct symbols, so the answers are kept per interned symbol: in deeply nested
// terms the lookups were most of a proof step.
class Reducible {
 public:
  explicit Reducible(const MaudeSig& sig) : sig_(sig) {}
  bool operator()(const LNTerm& t) {
    const detail::SymRec* r = t.symRec();
    for (const auto& [s, b] : seen_)
      if (s == r) return b;
    const bool b = sig_.reducibleFunSyms.count(t.sym()) != 0;
    if (seen_.size() < 32) seen_.emplace_back(r, b);
    return b;
  }

 private:
  const MaudeSig& sig_;
  std::vector<std::pair<const detail::SymRec*, bool>> seen_;
};

void collect(Reducible& reducible, const LNTerm& t, std::vector<LNTerm>& out) {
  if (!t.isApp()) return;
  if (reducible(t)) out.push_back(t);
  for (const auto& a : t.args()) collect(reducible, a, out);
}
}  // namespace

std::vector<LNTerm> maybeNotNfSubterms(const MaudeSig& sig, const LNTerm& t) {
  std::vector<LNTerm> out;
  Reducible reducible(sig);
  collect(reducible, t, out);
  return out;
}

static_assert(IsConst<Name>);
static_assert(IsVar<LVar>);
static_assert(IsVar<BVar<LVar>>);

}  // namespace term
