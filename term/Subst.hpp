// Substitutions: free ones (`Subst`, the range variables are ordinary free variables) and fresh
// ones (`SubstVFresh`, the range variables are bound within the substitution, the form that
// unification returns), with application, composition and the usual queries.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "term/LTerm.hpp"
#include "term/VarMap.hpp"

namespace term {

template <class K, class V>
struct Subst {
  VarMap<V, VTerm<K, V>> sMap;

  friend bool operator==(const Subst&, const Subst&) = default;
  friend auto operator<=>(const Subst& a, const Subst& b) { return a.sMap <=> b.sMap; }
};
template <class K>
using LSubst = Subst<K, LVar>;
using LNSubst = Subst<Name, LVar>;

template <class K, class V>
struct SubstVFresh {
  VarMap<V, VTerm<K, V>> svMap;

  friend bool operator==(const SubstVFresh&, const SubstVFresh&) = default;
  friend auto operator<=>(const SubstVFresh& a, const SubstVFresh& b) {
    return a.svMap <=> b.svMap;
  }
};
template <class K>
using LSubstVFresh = SubstVFresh<K, LVar>;
using LNSubstVFresh = SubstVFresh<Name, LVar>;

// A later pair for the same variable replaces an earlier one; a binding of a variable to itself
// is kept as given.
template <class K, class V>
Subst<K, V> substFromList(const std::vector<std::pair<V, VTerm<K, V>>>& ps) {
  Subst<K, V> s;
  for (const auto& [v, t] : ps) s.sMap.insert_or_assign(v, t);
  return s;
}
template <class K, class V>
Subst<K, V> substFromMap(std::map<V, VTerm<K, V>> m) {
  return Subst<K, V>{std::move(m)};
}
template <class K, class V>
Subst<K, V> substFromMap(VarMap<V, VTerm<K, V>> m) {
  return Subst<K, V>{std::move(m)};
}
template <class K, class V>
SubstVFresh<K, V> substFromListVFresh(const std::vector<std::pair<V, VTerm<K, V>>>& ps) {
  SubstVFresh<K, V> s;
  for (const auto& [v, t] : ps) s.svMap.insert_or_assign(v, t);
  return s;
}

template <class K, class V>
std::optional<VTerm<K, V>> imageOf(const Subst<K, V>& s, const V& v) {
  auto it = s.sMap.find(v);
  if (it == s.sMap.end()) return std::nullopt;
  return it->second;
}
template <class K, class V>
std::optional<VTerm<K, V>> imageOfVFresh(const SubstVFresh<K, V>& s, const V& v) {
  auto it = s.svMap.find(v);
  if (it == s.svMap.end()) return std::nullopt;
  return it->second;
}

template <class M>
auto domOf(const M& m) {
  std::vector<typename M::key_type> out;
  out.reserve(m.size());
  for (const auto& kv : m) out.push_back(kv.first);
  return out;
}
template <class K, class V>
std::vector<V> dom(const Subst<K, V>& s) {
  return domOf(s.sMap);
}
template <class K, class V>
std::vector<V> domVFresh(const SubstVFresh<K, V>& s) {
  return domOf(s.svMap);
}

// The variables of the range, once each, in order of first occurrence over the bindings in
// ascending order of their variables.
template <class M>
auto varsRangeOf(const M& m) {
  using V = typename M::key_type;
  std::vector<V> out;
  std::set<V> seen;
  for (const auto& [_, t] : m)
    for (const auto& v : varsVTerm(t))
      if (seen.insert(v).second) out.push_back(v);
  return out;
}
template <class K, class V>
std::vector<V> varsRange(const Subst<K, V>& s) {
  return varsRangeOf(s.sMap);
}
template <class K, class V>
std::vector<V> varsRangeVFresh(const SubstVFresh<K, V>& s) {
  return varsRangeOf(s.svMap);
}

template <class M, class P>
M restrictMap(const M& m, P&& keep) {
  M out;
  for (const auto& kv : m)
    if (keep(kv.first)) out.insert(out.end(), kv);
  return out;
}
template <class K, class V, class P>
Subst<K, V> restrict(P&& keep, const Subst<K, V>& s) {
  return {restrictMap(s.sMap, keep)};
}
template <class K, class V, class P>
SubstVFresh<K, V> restrictVFresh(P&& keep, const SubstVFresh<K, V>& s) {
  return {restrictMap(s.svMap, keep)};
}

// The term a substitution gives for a literal: the image of a variable in its domain, else the
// literal itself.
template <class K, class V, class M>
VTerm<K, V> applyLitMap(const M& m, const Lit<K, V>& l) {
  if (l.isVar()) {
    auto it = m.find(l.getVar());
    if (it != m.end()) return it->second;
  }
  return VTerm<K, V>::lit(l);
}
template <class K, class V>
VTerm<K, V> applyLit(const Subst<K, V>& s, const Lit<K, V>& l) {
  return applyLitMap<K, V>(s.sMap, l);
}

// The fingerprint bit of the leaf of a variable, as the term factory gives it.
template <class V>
std::uint64_t varFingerprintOf(const V& v) {
  return detail::varPrintBit(detail::leafHashOf(varLitHash(v)));
}
// The or of the fingerprint bits of a map's keys: a term whose fingerprint shares no bit with it
// mentions no key.
template <class M>
std::uint64_t domainFingerprint(const M& m) {
  std::uint64_t d = 0;
  for (const auto& kv : m) d |= varFingerprintOf(kv.first);
  return d;
}

// Whether a variable of m's domain occurs in t; `dom` is m's `domainFingerprint` (or all ones).
template <class K, class V, class M>
bool mentionsDomainOf(const M& m, std::uint64_t dom, const VTerm<K, V>& t) {
  if (!(t.varFingerprint() & dom)) return false;
  detail::NodeWalk<Lit<K, V>> walk;
  return walk.run(t, [&](const VTerm<K, V>& x) {
    if (!(x.varFingerprint() & dom)) return detail::Step::Skip;
    if (x.isApp()) return detail::Step::Descend;
    return findLeafVar(m, x) != m.end() ? detail::Step::Stop : detail::Step::Skip;
  });
}

// The fingerprint a walk of t tests m's domain with: all ones (any variable may be in the
// domain) unless t is large next to m, where computing the domain's fingerprint pays.
template <class M, class T>
std::uint64_t domainFingerprintFor(const M& m, const T& t) {
  if (t.size() <= detail::kMemoMinSize || m.size() * 4 > t.size()) return ~std::uint64_t{0};
  return domainFingerprint(m);
}

// Maps at most this large are searched for a packed leaf's variable by a scan, which reads the
// record as it is, instead of by a lookup, which unpacks it first.
inline constexpr std::size_t kScanMapMax = 16;

// A variable leaf's entry in a map keyed by variables, or the map's end.
template <class M, class T>
auto findLeafVar(const M& m, const T& x) {
  using L = typename T::Literal;
  if constexpr (LeafPack<L>::kPacked) {
    if (m.size() <= kScanMapMax) {
      const PackedLit p = x.packedLit();
      for (auto it = m.begin(); it != m.end(); ++it)
        if (LeafPack<L>::isVar(p, it->first)) return it;
      return m.end();
    }
  }
  return m.find(leafVar(x));
}

// The image of a leaf under a map of variables: the leaf itself unless it is a variable of the
// domain.
template <class K, class V, class M>
VTerm<K, V> applyLeafMap(const M& m, const VTerm<K, V>& x) {
  if (!x.hasVars()) return x;
  auto it = findLeafVar(m, x);
  return it == m.end() ? x : it->second;
}

namespace detail {

// A map's images keyed by the identity of their variables' leaves: for applying it to a large
// term, where a lookup by pointer beats a comparison of variables per leaf. Building it interns
// one leaf per binding, which small terms do not repay.
template <class K, class V>
class LeafImages {
 public:
  template <class M>
  explicit LeafImages(const M& m) {
    keys_.reserve(m.size());
    for (const auto& [v, image] : m) {
      keys_.push_back(VTerm<K, V>::lit(Lit<K, V>::var(v)));
      images_.insert(keys_.back().identity(), &image);
    }
  }
  const VTerm<K, V>& apply(const VTerm<K, V>& leaf) const {
    const VTerm<K, V>* const* image = images_.find(leaf.identity());
    return image ? **image : leaf;
  }

 private:
  // Held so that no other leaf can take a key's address while the table lives.
  std::vector<VTerm<K, V>> keys_;
  IdTable<const void*, const VTerm<K, V>*> images_;
};

// Terms at most this many times larger than the map are applied by comparing variables.
inline constexpr std::size_t kLeafImagesRatio = 8;

}  // namespace detail

// The term with every variable of the domain replaced by its image and AC/C applications
// renormalised; a term without variables is returned as it is. Subterms that mention no domain
// variable are kept without a walk, and shared subterms of a large term are rebuilt once.
template <class K, class V, class M>
VTerm<K, V> applyMapTerm(const M& m, const VTerm<K, V>& t) {
  if (m.empty() || !t.hasVars()) return t;
  if (t.isLit()) return applyLeafMap<K, V>(m, t);
  const std::uint64_t dom = domainFingerprintFor(m, t);
  if (!(t.varFingerprint() & dom)) return t;
  using L = Lit<K, V>;
  std::optional<detail::LeafImages<K, V>> byLeaf;
  if (t.size() > detail::kMemoMinSize && t.size() > m.size() * detail::kLeafImagesRatio)
    byLeaf.emplace(m);
  return detail::rebuildTerm<L>(
      t, detail::Memo::Shared,
      [&](const VTerm<K, V>& x) -> detail::Rebuild<L, L> {
        if (!(x.varFingerprint() & dom)) return {x};
        if (x.isApp()) return {};
        if (byLeaf) return {byLeaf->apply(x)};
        return {applyLeafMap<K, V>(m, x)};
      },
      [](const VTerm<K, V>&, const VTerm<K, V>&) {});
}
// Applies one map to many terms that share subterms, such as the images of one substitution: a
// subterm met under an earlier term is rebuilt once, so the cost is that of the distinct nodes of
// all the terms rather than the sum of their sizes. The map and every term given must stay alive
// while the applier is in use.
template <class K, class V, class M>
class MapApplier {
  using L = Lit<K, V>;

 public:
  explicit MapApplier(const M& m) : m_(m) {}

  VTerm<K, V> operator()(const VTerm<K, V>& t) {
    // A small term costs less to rebuild than to remember.
    if (m_.empty() || t.size() <= detail::kMemoMinSize) return applyMapTerm<K, V>(m_, t);
    if (!dom_) dom_ = domainFingerprint(m_);
    if (!(t.varFingerprint() & *dom_)) return t;
    return detail::rebuildTerm<L>(
        t, detail::Memo::Shared,
        [&](const VTerm<K, V>& x) -> detail::Rebuild<L, L> {
          if (!(x.varFingerprint() & *dom_)) return {x};
          if (x.isApp()) return {};
          return {applyLeafMap<K, V>(m_, x)};
        },
        [](const VTerm<K, V>&, const VTerm<K, V>&) {}, &memo_);
  }

 private:
  const M& m_;
  std::optional<std::uint64_t> dom_;
  detail::RebuildMemo<L, L> memo_;
};

template <class K, class V>
VTerm<K, V> applyVTerm(const Subst<K, V>& s, const VTerm<K, V>& t) {
  return applyMapTerm<K, V>(s.sMap, t);
}

// Rebuilds a term with each literal replaced by the term `litFun` gives for it under `s`.
template <class K, class V, class F>
VTerm<K, V> applyVTermProj(F&& litFun, const Subst<K, V>& s, const VTerm<K, V>& t) {
  return bindLits<Lit<K, V>>(t, [&](const Lit<K, V>& l) { return litFun(s, l); });
}

// compose(s, t): t acts first, s after it; x maps to s(t(x)), and bindings of s for variables
// outside t's domain are kept.
template <class K, class V>
Subst<K, V> compose(const Subst<K, V>& s, const Subst<K, V>& t) {
  Subst<K, V> out;
  out.sMap.reserve(s.sMap.size() + t.sMap.size());
  MapApplier<K, V, decltype(s.sMap)> applyS(s.sMap);
  // Both maps ascend: one merge keeps the result in order.
  auto is = s.sMap.begin();
  for (const auto& [v, u] : t.sMap) {
    for (; is != s.sMap.end() && is->first < v; ++is)
      out.sMap.emplace_hint(out.sMap.end(), is->first, is->second);
    if (is != s.sMap.end() && !(v < is->first)) ++is;
    out.sMap.emplace_hint(out.sMap.end(), v, applyS(u));
  }
  for (; is != s.sMap.end(); ++is) out.sMap.emplace_hint(out.sMap.end(), is->first, is->second);
  return out;
}

// Accepts every variable: composeVFresh's restriction.
struct KeepAllVars {
  template <class V>
  bool operator()(const V&) const {
    return true;
  }
};

// A fresh substitution after a free one, restricted to the variables `keep` accepts: x maps to
// u(σ(x)) for x in σ's domain, the other bindings of u stay, and an image the restriction drops
// is never built. The result's range variables are bound in it, like u's. Range variables of u
// that also occur in σ are renamed apart first, so that they cannot capture σ's variables; only a
// range variable can clash, so without one σ's variables are not gathered.
template <class K, class V, class Keep>
SubstVFresh<K, V> composeVFreshKept(const SubstVFresh<K, V>& u0, const Subst<K, V>& sigma,
                                    const Keep& keep) {
  SubstVFresh<K, V> renamed;
  const SubstVFresh<K, V>* up = &u0;
  if constexpr (std::is_same_v<V, LVar>) {
    const std::vector<LVar> range = varsRangeVFresh(u0);
    if (!range.empty()) {
      std::set<LVar> sigVars;
      // One walk over all images, which may share their subterms.
      detail::NodeWalk<Lit<K, V>> walk;
      for (const auto& [v, t] : sigma.sMap) {
        sigVars.insert(v);
        walk.run(t, [&](const VTerm<K, V>& x) {
          if (!x.hasVars()) return detail::Step::Skip;
          if (x.isApp()) return detail::Step::Descend;
          sigVars.insert(leafVar(x));
          return detail::Step::Skip;
        });
      }
      std::vector<LVar> clash;
      utils::Integer next = 0;
      for (const auto& w : range) {
        if (sigVars.count(w)) clash.push_back(w);
        if (!(w.idx < next)) next = w.idx + 1;
      }
      if (!clash.empty()) {
        for (const auto& v : sigVars)
          if (!(v.idx < next)) next = v.idx + 1;
        for (const auto& [v, _] : u0.svMap)
          if (!(v.idx < next)) next = v.idx + 1;
        std::map<LVar, VTerm<K, V>> ren;
        for (const auto& w : clash) {
          ren.emplace(w, VTerm<K, V>::lit(Lit<K, V>::var(LVar(w.name, w.sort, next))));
          next = next + 1;
        }
        for (const auto& [v, t] : u0.svMap)
          renamed.svMap.emplace_hint(renamed.svMap.end(), v, applyMapTerm<K, V>(ren, t));
        up = &renamed;
      }
    }
  }
  const SubstVFresh<K, V>& u = *up;
  SubstVFresh<K, V> out;
  if constexpr (std::is_same_v<Keep, KeepAllVars>)
    out.svMap.reserve(sigma.sMap.size() + u.svMap.size());
  MapApplier<K, V, decltype(u.svMap)> applyU(u.svMap);
  auto iu = u.svMap.begin();
  for (const auto& [v, t] : sigma.sMap) {
    for (; iu != u.svMap.end() && iu->first < v; ++iu)
      if (keep(iu->first)) out.svMap.emplace_hint(out.svMap.end(), iu->first, iu->second);
    if (iu != u.svMap.end() && !(v < iu->first)) ++iu;
    if (keep(v)) out.svMap.emplace_hint(out.svMap.end(), v, applyU(t));
  }
  for (; iu != u.svMap.end(); ++iu)
    if (keep(iu->first)) out.svMap.emplace_hint(out.svMap.end(), iu->first, iu->second);
  return out;
}

// A fresh substitution after a free one, whole (see composeVFreshKept).
template <class K, class V>
SubstVFresh<K, V> composeVFresh(const SubstVFresh<K, V>& u0, const Subst<K, V>& sigma) {
  return composeVFreshKept(u0, sigma, KeepAllVars{});
}

// Every image is a variable of its key's sort and the images are pairwise distinct.
template <class K>
bool isRenaming(const LSubst<K>& s) {
  std::set<LVar> images;
  for (const auto& [v, t] : s.sMap) {
    auto w = getVar(t);
    if (!w || w->sort != v.sort || !images.insert(*w).second) return false;
  }
  return true;
}

// Drops every binding x ↦ y where y is a range variable occurring exactly once in the whole
// range and having x's sort: such a binding says nothing about x.
template <class K>
LSubstVFresh<K> removeRenamings(const LSubstVFresh<K>& s) {
  std::map<LVar, int> occ;
  for (const auto& [_, t] : s.svMap)
    foldLits(t, [&](const Lit<K, LVar>& l) {
      if (l.isVar()) ++occ[l.getVar()];
    });
  LSubstVFresh<K> out;
  for (const auto& [v, t] : s.svMap) {
    auto w = getVar(t);
    if (w && w->sort == v.sort && occ[*w] == 1) continue;
    out.svMap.emplace_hint(out.svMap.end(), v, t);
  }
  return out;
}

// Range variables renamed in order of first occurrence to "x" with indices 0, 1, ...
template <class K>
LSubstVFresh<K> canonizeSubst(const LSubstVFresh<K>& s) {
  std::map<LVar, VTerm<K, LVar>> ren;
  std::int64_t next = 0;
  for (const auto& v : varsRangeVFresh(s))
    ren.emplace(v, LTerm<K>::lit(Lit<K, LVar>::var(LVar("x", v.sort, next++))));
  LSubstVFresh<K> out;
  for (const auto& [v, t] : s.svMap)
    out.svMap.emplace_hint(out.svMap.end(), v, applyMapTerm<K, LVar>(ren, t));
  return out;
}

// The fresh substitution seen as a free one (its range variables taken as they are).
template <class K, class V>
Subst<K, V> substFromVFresh(const SubstVFresh<K, V>& s) {
  return {s.svMap};
}
template <class K, class V>
SubstVFresh<K, V> substToVFresh(const Subst<K, V>& s) {
  return {s.sMap};
}

}  // namespace term
