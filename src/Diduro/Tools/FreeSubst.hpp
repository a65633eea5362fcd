// The equation store's free substitution in triangular (solved) form: a binding's image may
// mention variables bound later, never one bound earlier or itself, so adding the bindings of a
// unifier costs what the unifier holds, and versions share every binding they have in common.
// Images are resolved on demand and memoised per value; the idempotent substitution (for
// printing, comparing and encoding) is built once per value, when first asked for.
//
// A substitution handed in from outside is taken as it is; when it is not idempotent, its images
// stay as given (nothing is resolved) and compositions onto it rebuild it as a whole.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "term/Codec.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"
#include "utils/Binary.hpp"
#include "utils/Integer.hpp"
#include "utils/Persistent.hpp"

namespace diduro {

class FreeSubst {
 public:
  FreeSubst();
  FreeSubst(
      const term::LNSubst& s);  // NOLINT(google-explicit-constructor): a store from a substitution

  // compose(σ, this): this first, then σ. When σ binds no variable bound here, mentions none in
  // its images and is idempotent (what unifying resolved terms yields), its bindings are simply
  // added; otherwise the whole composition is rebuilt.
  FreeSubst composedWith(const term::LNSubst& sigma) const;

  // `composedWith({v ↦ t})` where t is `src` with this substitution applied (so t mentions no
  // bound variable) and v is an unbound variable: what a one-binding unifier of resolved sides
  // yields. Only src is walked, never t, which may be as large as the substitution. Nothing when
  // that does not suffice: a substitution taken as given, an AC application in src or in some
  // image (sums have their own unification, products and xor cancel), or v occurring in t.
  std::optional<FreeSubst> boundDirectly(const term::LVar& v, const term::LNTerm& t,
                                         const term::LNTerm& src) const;

  // The idempotent substitution.
  const term::LNSubst& subst() const;
  // v's image under `subst()`, nothing when v is unbound.
  std::optional<term::LNTerm> image(const term::LVar& v) const;
  // `applyVTerm(subst(), t)`, resolving only the variables of t.
  term::LNTerm applyTo(const term::LNTerm& t) const;

  bool empty() const { return tri_.empty(); }
  std::size_t size() const { return tri_.size(); }
  bool binds(const term::LVar& v) const { return tri_.contains(v); }

  // The or of the fingerprint bits of the bound variables.
  std::uint64_t domainFingerprint() const { return fingerprint_; }
  // The smallest index of a bound variable; absent when some index is negative or too large.
  std::optional<std::int64_t> minDomainIdx() const {
    if (!idxSeen_ || idxBad_) return std::nullopt;
    return minIdx_;
  }
  // Some node-sort variable is bound to something other than a variable.
  bool bindsNodeToNonVar() const { return nodeToNonVar_; }

  // The range variables of `subst()`: whether v is one, and the largest index among them (null
  // when there is none).
  bool rangeHas(const term::LVar& v) const;
  const utils::Integer* maxRangeIdx() const;

  friend bool operator==(const FreeSubst& a, const FreeSubst& b);
  friend std::strong_ordering operator<=>(const FreeSubst& a, const FreeSubst& b);
  friend void showsPrec(std::string& out, int prec, const FreeSubst& s);
  friend void encode(utils::Encoder& e, const FreeSubst& s);
  friend FreeSubst decode(utils::Decoder& d, utils::Tag<FreeSubst>);
  friend constexpr std::size_t encodedMinSize(utils::Tag<FreeSubst>) { return 8; }

  // A binding as added, numbered in the order of additions. Its image is resolved when added and
  // stays so until a variable of the range is bound; from then on it is resolved again on demand.
  struct Bound {
    term::LNTerm image;
    std::uint64_t seq;
  };
  using Tri = utils::PersistentMap<term::LVar, Bound>;
  struct Cache;

  // The variables bound by additions, newest first, back to the version the substitution was
  // built whole from (from a substitution, or a composition rebuilt). A version's head marks it:
  // a later version reaches the mark along its additions exactly when it holds every binding of
  // the marked one, and the variables passed on the way are the ones it binds in addition.
  struct Added;
  using Mark = std::shared_ptr<const Added>;
  Mark mark() const { return added_; }
  // What this version binds in addition to the marked one: how many variables, the or of their
  // fingerprint bits and their smallest index (absent when some index is negative or too large).
  struct Since {
    std::size_t count = 0;
    std::uint64_t fingerprint = 0;
    std::optional<std::int64_t> minIdx;
  };
  // Nothing when this version does not descend from the marked one by additions, or when its
  // images are taken as given: applying such a substitution once may leave variables it binds.
  std::optional<Since> boundSince(const Mark& m) const;

 private:
  void note(const term::LVar& v, const term::LNTerm& t);
  void noteVar(const term::LVar& v, const term::LNTerm& t);
  void fresh(std::optional<term::LNSubst> ready);
  const Cache& cache() const { return *cache_; }

  Tri tri_;
  // Images as given, not resolved: a substitution from outside that is not idempotent.
  bool literal_ = false;
  // The number of bindings added so far, and the last one whose image may no longer be resolved.
  std::uint64_t seq_ = 0;
  std::uint64_t staleUpTo_ = 0;
  std::uint64_t fingerprint_ = 0;
  std::int64_t minIdx_ = 0;
  bool idxSeen_ = false;
  bool idxBad_ = false;
  bool nodeToNonVar_ = false;
  // The range variables, exact unless resolving can cancel variables (products and xor).
  utils::PersistentSet<term::LVar> range_;
  bool mayCancel_ = false;
  // No image holds an AC application.
  bool acFree_ = true;
  std::shared_ptr<Cache> cache_;
  Mark added_;
};

}  // namespace diduro
