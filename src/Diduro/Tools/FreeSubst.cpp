#include "Diduro/Tools/FreeSubst.hpp"

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Diduro/Tools/FreeSubstSince.hpp"
#include "term/Walk.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

using term::LNSubst;
using term::LNTerm;
using term::LVar;

namespace {

// Whether t has no variable with an index of at least `minIdx` (absent: nothing is known). Terms
// cache their largest index, so whole subterms built from older variables are passed over.
bool indexedBelow(const LNTerm& t, const std::optional<std::int64_t>& minIdx) {
  if (!minIdx || t.hasBigIndex()) return false;
  const std::optional<std::int64_t> m = t.maxVarIndexSmall();
  return !m || *m < *minIdx;
}

// The variables of t that the triangular map binds, each once, in walk order; `minIdx` is the
// smallest bound index when every bound index is small and non-negative. A walk shared with
// earlier calls passes over the nodes they met.
template <class Fn>
void forBound(const FreeSubst::Tri& tri, std::uint64_t fp,
              const std::optional<std::int64_t>& minIdx, const LNTerm& t, Fn&& fn,
              term::detail::NodeWalk<LNTerm::Literal>* shared = nullptr) {
  if (!t.hasVars() || !(t.varFingerprint() & fp) || indexedBelow(t, minIdx)) return;
  term::detail::NodeWalk<LNTerm::Literal> own;
  term::detail::NodeWalk<LNTerm::Literal>& walk = shared ? *shared : own;
  walk.run(t, [&](const LNTerm& x) {
    if (!x.hasVars() || !(x.varFingerprint() & fp) || indexedBelow(x, minIdx))
      return term::detail::Step::Skip;
    if (x.isApp()) return term::detail::Step::Descend;
    const LVar v = *term::getVar(x);
    if (tri.contains(v)) fn(v);
    return term::detail::Step::Skip;
  });
}

// Notes the AC applications of t: any clears `acFree`; a product or xor over variables, under
// which applying a substitution can make variables vanish (x ⊕ x, x * inv(x)), sets `mayCancel`.
void scanAC(const LNTerm& t, bool& acFree, bool& mayCancel) {
  if (!t.isApp() || !t.hasTheorySym() || (!acFree && mayCancel)) return;
  term::detail::NodeWalk<LNTerm::Literal> walk;
  walk.run(t, [&](const LNTerm& x) {
    // Once an AC application is known, only the cancelling ones are looked for.
    if (!x.isApp() || !x.hasTheorySym() || (!acFree && !x.hasVars()))
      return term::detail::Step::Skip;
    const term::FunSym& f = x.sym();
    if (term::isAC(f)) {
      acFree = false;
      const term::ACSym s = std::get<term::AC>(f).sym;
      if ((s == term::Mult || s == term::Xor) && x.hasVars()) mayCancel = true;
      if (mayCancel) return term::detail::Step::Stop;
    }
    return term::detail::Step::Descend;
  });
}

// Whether v occurs in t; subterms whose variables are all older than v, or whose fingerprint
// lacks v's bit, are passed over.
bool mentions(const LNTerm& t, const LVar& v) {
  const std::uint64_t bit = term::varFingerprintOf(v);
  std::optional<std::int64_t> idx = v.idx.toInt64();
  if (idx && *idx < 0) idx.reset();
  auto pass = [&](const LNTerm& x) {
    return !x.hasVars() || !(x.varFingerprint() & bit) || indexedBelow(x, idx);
  };
  if (pass(t)) return false;
  term::detail::NodeWalk<LNTerm::Literal> walk;
  return walk.run(t, [&](const LNTerm& x) {
    if (pass(x)) return term::detail::Step::Skip;
    if (x.isApp()) return term::detail::Step::Descend;
    return term::leafVar(x) == v ? term::detail::Step::Stop : term::detail::Step::Skip;
  });
}

}  // namespace

struct FreeSubst::Added {
  term::LVar var;  // unset in a version's origin
  Mark prev;
  // The additions between the origin and this one.
  std::size_t depth = 0;
  Added(term::LVar v, Mark p) : var(std::move(v)), prev(std::move(p)), depth(prev->depth + 1) {}
  Added() = default;
  Added(const Added&) = delete;
  Added& operator=(const Added&) = delete;
  // Unlinked iteratively: the additions of a long search would otherwise be released by as many
  // nested destructor calls.
  ~Added() {
    Mark p = std::move(prev);
    while (p && p.use_count() == 1) {
      Mark next = std::move(const_cast<Added&>(*p).prev);
      p = std::move(next);
    }
  }
};

namespace {
FreeSubst::Mark newOrigin() {
  return std::make_shared<const FreeSubst::Added>();
}
}  // namespace

std::optional<FreeSubst::Since> FreeSubst::boundSince(const Mark& m) const {
  if (!m || literal_ || m->depth > added_->depth) return std::nullopt;
  Since out;
  bool small = true;
  const Added* a = added_.get();
  for (std::size_t k = added_->depth - m->depth; k > 0; --k, a = a->prev.get()) {
    ++out.count;
    out.fingerprint |= term::varFingerprintOf(a->var);
    const std::optional<std::int64_t> i = a->var.idx.toInt64();
    if (!i || *i < 0) {
      small = false;
    } else if (!out.minIdx || *i < *out.minIdx) {
      out.minIdx = *i;
    }
  }
  if (a != m.get()) return std::nullopt;
  if (!small) out.minIdx.reset();
  return out;
}

bool varsBoundSince(const FreeSubst& s, const FreeSubst::Mark& m, std::vector<term::LVar>& out) {
  if (!s.boundSince(m)) return false;
  const FreeSubst::Added* a = s.mark().get();
  for (std::size_t k = a->depth - m->depth; k > 0; --k, a = a->prev.get()) out.push_back(a->var);
  return true;
}

// What one value computes on demand; copies of the value share it.
struct FreeSubst::Cache {
  // Resolved images by variable. Persistent, so that a later version can start from a snapshot.
  using Memo = utils::PersistentMap<LVar, LNTerm>;

  Cache(Tri t, bool literal, std::uint64_t staleUpTo, std::uint64_t fp,
        std::optional<std::int64_t> minIdx, std::optional<LNSubst> ready, Memo seed)
      : tri(std::move(t)),
        literal(literal),
        staleUpTo(staleUpTo),
        fingerprint(fp),
        minIdx(minIdx),
        memo(std::move(seed)),
        full(ready ? utils::Lazy<LNSubst>::ready(std::move(*ready))
                   : utils::Lazy<LNSubst>([this] { return materialise(); })),
        range([this] { return rangeOf(); }) {}
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // The resolved image of a bound variable, computed with an explicit stack: chains of bindings
  // can be as long as the substitution.
  LNTerm resolve(const LVar& v) const {
    if (literal) return tri.at(v).image;
    if (auto r = known(v)) return *r;
    std::vector<LVar> stack{v};
    while (!stack.empty()) {
      const LVar x = stack.back();
      if (known(x)) {
        stack.pop_back();
        continue;
      }
      const LNTerm& t = tri.at(x).image;
      std::map<LVar, LNTerm> images;
      bool ready = true;
      forBound(tri, fingerprint, minIdx, t, [&](const LVar& u) {
        if (images.count(u)) return;
        if (auto r = known(u)) {
          images.emplace(u, std::move(*r));
        } else {
          ready = false;
          stack.push_back(u);
        }
      });
      if (!ready) continue;
      memoPut(x, images.empty() ? t : term::applyMapTerm<term::Name, LVar>(images, t));
      stack.pop_back();
    }
    return *known(v);
  }

  // A bound variable's resolved image when it needs no resolving: its image as added, or as
  // resolved before.
  std::optional<LNTerm> known(const LVar& v) const {
    const Bound& b = tri.at(v);
    if (b.seq > staleUpTo) return b.image;
    return memoGet(v);
  }

  LNSubst materialise() const {
    std::vector<std::pair<LVar, LNTerm>> out;
    out.reserve(tri.size());
    for (const auto& [v, _] : tri) out.emplace_back(v, resolve(v));
    LNSubst s;
    for (auto& [v, t] : out) s.sMap.emplace_hint(s.sMap.end(), std::move(v), std::move(t));
    return s;
  }

  std::set<LVar> rangeOf() const {
    std::set<LVar> out;
    for (const auto& [_, t] : full.get().sMap)
      for (const auto& u : term::varsVTerm(t)) out.insert(u);
    return out;
  }

  std::optional<LNTerm> memoGet(const LVar& v) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (const LNTerm* t = memo.lookup(v)) return *t;
    return std::nullopt;
  }
  void memoPut(const LVar& v, LNTerm t) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (!memo.lookup(v)) memo.insert_or_assign(v, t);
  }
  Memo memoSnapshot() const {
    std::lock_guard<std::mutex> lock(mutex);
    return memo;
  }

  Tri tri;
  bool literal;
  std::uint64_t staleUpTo;
  std::uint64_t fingerprint;
  std::optional<std::int64_t> minIdx;
  mutable std::mutex mutex;
  mutable Memo memo;
  utils::Lazy<LNSubst> full;
  utils::Lazy<std::set<LVar>> range;
};

FreeSubst::FreeSubst() {
  // Every empty substitution shares one cache: stores and systems start empty all the time.
  static const std::shared_ptr<Cache> none =
      std::make_shared<Cache>(Tri{}, false, 0, 0, std::nullopt, LNSubst{}, Cache::Memo{});
  cache_ = none;
  static const Mark origin = newOrigin();
  added_ = origin;
}

FreeSubst::FreeSubst(const LNSubst& s) : added_(newOrigin()) {
  std::vector<std::pair<LVar, Bound>> entries;
  entries.reserve(s.sMap.size());
  for (const auto& [v, t] : s.sMap) entries.emplace_back(v, Bound{t, ++seq_});
  tri_ = Tri::fromAscendingList(std::move(entries));
  for (const auto& [v, t] : s.sMap) note(v, t);
  for (const auto& [v, t] : s.sMap) {
    forBound(tri_, fingerprint_, minDomainIdx(), t, [&](const LVar&) { literal_ = true; });
    for (const auto& u : term::varsVTerm(t)) range_.insert(u);
  }
  fresh(s);
}

void FreeSubst::note(const LVar& v, const LNTerm& t) {
  noteVar(v, t);
  scanAC(t, acFree_, mayCancel_);
}

void FreeSubst::noteVar(const LVar& v, const LNTerm& t) {
  fingerprint_ |= term::varFingerprintOf(v);
  const std::optional<std::int64_t> i = v.idx.toInt64();
  if (!i || *i < 0) {
    idxBad_ = true;
  } else if (!idxSeen_ || *i < minIdx_) {
    minIdx_ = *i;
  }
  idxSeen_ = true;
  if (v.sort == term::LSortNode && !term::getVar(t)) nodeToNonVar_ = true;
}

void FreeSubst::fresh(std::optional<LNSubst> ready) {
  cache_ = std::make_shared<Cache>(tri_, literal_, staleUpTo_, fingerprint_, minDomainIdx(),
                                   std::move(ready), Cache::Memo{});
}

FreeSubst FreeSubst::composedWith(const LNSubst& sigma) const {
  if (sigma.sMap.empty()) return *this;
  // The smallest index σ binds, when every one is small and non-negative.
  std::optional<std::int64_t> sigmaMinIdx;
  for (const auto& [v, _] : sigma.sMap) {
    const std::optional<std::int64_t> i = v.idx.toInt64();
    if (!i || *i < 0) {
      sigmaMinIdx.reset();
      break;
    }
    if (!sigmaMinIdx || *i < *sigmaMinIdx) sigmaMinIdx = *i;
  }
  bool simple = !literal_;
  // Whether every earlier resolved image stays as it is: σ binds no variable they mention.
  bool keepsImages = !mayCancel_;
  // σ's images may share their subterms (a chain of bindings resolves to images nested in each
  // other): each walk over them is one walk over all, which meets a shared node once.
  term::detail::NodeWalk<LNTerm::Literal> boundWalk, domainWalk;
  const std::uint64_t sigmaPrint = term::domainFingerprint(sigma.sMap);
  auto mentionsSigma = [&](const LNTerm& t) {
    return domainWalk.run(t, [&](const LNTerm& x) {
      if (!(x.varFingerprint() & sigmaPrint)) return term::detail::Step::Skip;
      if (x.isApp()) return term::detail::Step::Descend;
      return term::findLeafVar(sigma.sMap, x) != sigma.sMap.end() ? term::detail::Step::Stop
                                                                  : term::detail::Step::Skip;
    });
  };
  for (const auto& [v, t] : sigma.sMap) {
    if (!simple) break;
    if (tri_.contains(v)) simple = false;
    if (range_.contains(v)) keepsImages = false;
    forBound(
        tri_, fingerprint_, minDomainIdx(), t, [&](const LVar&) { simple = false; }, &boundWalk);
    // σ idempotent: no image mentions a variable σ binds.
    if (!indexedBelow(t, sigmaMinIdx) && mentionsSigma(t)) simple = false;
  }
  if (!simple) return FreeSubst(term::compose(sigma, subst()));
  FreeSubst out = *this;
  if (!keepsImages) out.staleUpTo_ = seq_;
  for (const auto& [v, t] : sigma.sMap) {
    out.tri_.insert_or_assign(v, Bound{t, ++out.seq_});
    out.note(v, t);
    out.range_.erase(v);
    out.added_ = std::make_shared<const Added>(v, std::move(out.added_));
  }
  // Inserting a present element would copy its path all the same.
  term::detail::NodeWalk<LNTerm::Literal> rangeWalk;
  for (const auto& [_, t] : sigma.sMap)
    rangeWalk.run(t, [&](const LNTerm& x) {
      if (!x.hasVars()) return term::detail::Step::Skip;
      if (x.isApp()) return term::detail::Step::Descend;
      const LVar u = *term::getVar(x);
      if (!out.range_.contains(u)) out.range_.insert(u);
      return term::detail::Step::Skip;
    });
  // σ's images mention no bound variable and none of σ's: they are resolved already. The earlier
  // images resolved so far carry over unless σ binds a variable in them.
  out.cache_ = std::make_shared<Cache>(out.tri_, out.literal_, out.staleUpTo_, out.fingerprint_,
                                       out.minDomainIdx(), std::nullopt,
                                       keepsImages ? cache().memoSnapshot() : Cache::Memo{});
  return out;
}

std::optional<FreeSubst> FreeSubst::boundDirectly(const LVar& v, const LNTerm& t,
                                                  const LNTerm& src) const {
  if (literal_ || !acFree_ || tri_.contains(v)) return std::nullopt;
  // t is src resolved: its variables are src's open ones and those of the images of src's bound
  // ones, which are in the range already.
  std::vector<LVar> open;
  bool viaBound = false;
  bool direct = true;
  term::detail::NodeWalk<LNTerm::Literal> walk;
  walk.run(src, [&](const LNTerm& x) {
    if (x.isApp()) {
      if (!term::isAC(x.sym())) return term::detail::Step::Descend;
      direct = false;
      return term::detail::Step::Stop;
    }
    if (!x.hasVars()) return term::detail::Step::Skip;
    const LVar u = term::leafVar(x);
    if (u == v) {
      direct = false;
      return term::detail::Step::Stop;
    }
    if ((term::varFingerprintOf(u) & fingerprint_) && tri_.contains(u)) {
      viaBound = true;
    } else {
      open.push_back(u);
    }
    return term::detail::Step::Skip;
  });
  if (!direct) return std::nullopt;
  // Only through an image can v reach t, and only images in whose range v is.
  const bool inRange = range_.contains(v);
  if (inRange && viaBound && mentions(t, v)) return std::nullopt;
  FreeSubst out = *this;
  if (inRange) out.staleUpTo_ = seq_;
  out.tri_.insert_or_assign(v, Bound{t, ++out.seq_});
  out.noteVar(v, t);
  out.range_.erase(v);
  out.added_ = std::make_shared<const Added>(v, std::move(out.added_));
  for (const LVar& u : open)
    if (!out.range_.contains(u)) out.range_.insert(u);
  // The images resolved so far hold on unless v occurs in them.
  out.cache_ =
      std::make_shared<Cache>(out.tri_, false, out.staleUpTo_, out.fingerprint_, out.minDomainIdx(),
                              std::nullopt, inRange ? Cache::Memo{} : cache().memoSnapshot());
  return out;
}

const LNSubst& FreeSubst::subst() const {
  return cache().full.get();
}

std::optional<LNTerm> FreeSubst::image(const LVar& v) const {
  if (!(term::varFingerprintOf(v) & fingerprint_) || !tri_.contains(v)) return std::nullopt;
  return cache().resolve(v);
}

LNTerm FreeSubst::applyTo(const LNTerm& t) const {
  if (tri_.empty()) return t;
  std::map<LVar, LNTerm> images;
  forBound(tri_, fingerprint_, minDomainIdx(), t, [&](const LVar& u) {
    if (!images.count(u)) images.emplace(u, cache().resolve(u));
  });
  if (images.empty()) return t;
  return term::applyMapTerm<term::Name, LVar>(images, t);
}

bool FreeSubst::rangeHas(const LVar& v) const {
  if (mayCancel_) return cache().range.get().count(v) > 0;
  return range_.contains(v);
}

const utils::Integer* FreeSubst::maxRangeIdx() const {
  if (mayCancel_) {
    const auto& r = cache().range.get();
    return r.empty() ? nullptr : &std::prev(r.end())->idx;
  }
  // Variables are ordered by index first.
  return range_.empty() ? nullptr : &range_.back().idx;
}

bool operator==(const FreeSubst& a, const FreeSubst& b) {
  if (a.tri_.sameAs(b.tri_) && a.literal_ == b.literal_) return true;
  return a.subst() == b.subst();
}

std::strong_ordering operator<=>(const FreeSubst& a, const FreeSubst& b) {
  if (a.tri_.sameAs(b.tri_) && a.literal_ == b.literal_) return std::strong_ordering::equal;
  return a.subst() <=> b.subst();
}

void showsPrec(std::string& out, int prec, const FreeSubst& s) {
  term::showsPrec(out, prec, s.subst());
}

void encode(utils::Encoder& e, const FreeSubst& s) {
  e.put(s.subst());
}

FreeSubst decode(utils::Decoder& d, utils::Tag<FreeSubst>) {
  return FreeSubst(d.get<LNSubst>());
}

}  // namespace diduro
