// Operations on guarded formulas that every user needs: the normalising constructors, crossing
// the de Bruijn convention (opening and closing binders, replacing indices and variables), and
// negation with the induction obligations. Included by Guarded.hpp; not meant to stand alone.
#pragma once

#include <cstddef>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Guarded/Guarded.hpp"

namespace diduro {

// ---- normalising constructors ----------------------------------------------------------------

namespace guarded_detail {

template <class G>
const std::vector<G>* junctsOf(const G& g, bool conj) {
  return conj ? g.ifGConj() : g.ifGDisj();
}

template <class G>
void flattenInto(std::vector<G>& out, const std::vector<G>& xs, bool conj) {
  for (const auto& x : xs) {
    if (const auto* inner = junctsOf(x, conj)) {
      flattenInto(out, *inner, conj);
    } else {
      out.push_back(x);
    }
  }
}

// Drops every element equal to an earlier one; the survivors keep their order. Long lists are
// sorted by index instead of compared pairwise: conjunctions of many atoms are common in the
// solver.
template <class G>
void dropDuplicates(std::vector<G>& xs) {
  const std::size_t n = xs.size();
  if (n < 2) return;
  std::vector<bool> dup(n, false);
  bool any = false;
  if (n <= 24) {
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (!dup[j] && xs[i] == xs[j]) {
          dup[i] = any = true;
          break;
        }
  } else {
    std::vector<std::size_t> idx(n);
    std::iota(idx.begin(), idx.end(), std::size_t{0});
    std::stable_sort(idx.begin(), idx.end(),
                     [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });
    for (std::size_t k = 1; k < n; ++k)
      if (xs[idx[k]] == xs[idx[k - 1]]) dup[idx[k]] = any = true;
  }
  if (!any) return;
  std::size_t w = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!dup[i]) {
      if (w != i) xs[w] = std::move(xs[i]);
      ++w;
    }
  xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(w), xs.end());
}

// conj: the unit is `gtrue`, the absorbing element `gfalse`; the dual for disjunctions.
template <class G>
G junction(std::vector<G> xs, bool conj) {
  bool nested = false;
  for (const auto& x : xs)
    if (junctsOf(x, conj)) {
      nested = true;
      break;
    }
  if (nested) {
    std::vector<G> flat;
    flat.reserve(xs.size() + 4);
    flattenInto(flat, xs, conj);
    xs = std::move(flat);
  }
  if (xs.empty()) return conj ? G::gtrue() : G::gfalse();
  if (xs.size() == 1) return std::move(xs.front());
  for (const auto& x : xs)
    if (conj ? x.isFalse() : x.isTrue()) return conj ? G::gfalse() : G::gtrue();
  dropDuplicates(xs);
  return conj ? G::gConj(std::move(xs)) : G::gDisj(std::move(xs));
}

// Whether an index that a binder of n variables placed directly around g would bind occurs in g.
template <class G>
bool usesOuterBinder(const G& g, const utils::Integer& depth, const utils::Integer& n) {
  auto atomUses = [&](const typename G::Atom& a, const utils::Integer& d) {
    bool found = false;
    forEachAtomTerm(
        [&](const typename G::TermT& t) {
          if (found || !t.hasVars()) return;
          term::foldLits(t, [&](const typename G::Lit& l) {
            if (const auto* bv = l.varIf())
              if (const auto* b = std::get_if<term::Bound>(bv))
                found = found || (!(b->index < d) && b->index < d + n);
          });
        },
        a);
    return found;
  };
  switch (g.index()) {
    case 0:
      return atomUses(*g.ifGAto(), depth);
    case 1:
    case 2:
      for (const auto& x : g.index() == 1 ? *g.ifGDisj() : *g.ifGConj())
        if (usesOuterBinder(x, depth, n)) return true;
      return false;
    default: {
      const auto& q = *g.ifGGuarded();
      const utils::Integer d2 = depth + utils::Integer(static_cast<std::int64_t>(q.hints.size()));
      for (const auto& a : q.guards)
        if (atomUses(a, d2)) return true;
      return usesOuterBinder(q.body, d2, n);
    }
  }
}

// A binder of n variables dropped around `body` must not leave indices that pointed at it.
template <class G>
void checkDroppedBinder([[maybe_unused]] const char* op, [[maybe_unused]] std::size_t n,
                        [[maybe_unused]] const G& body) {
#ifndef NDEBUG
  if (n == 0) return;
  if (usesOuterBinder(body, utils::Integer(0), utils::Integer(static_cast<std::int64_t>(n))))
    utils::fatal(std::string(op) + ": dropped a binder whose variables the body still uses");
#endif
}

template <class G>
G gallNamed(const char* op, std::vector<typename G::HintType> vs, std::vector<typename G::Atom> gs,
            G b) {
  if (gs.empty()) {
    checkDroppedBinder(op, vs.size(), b);
    return b;
  }
  if (b.isTrue()) return G::gtrue();
  return G::gGuarded(Quantifier::All, std::move(vs), std::move(gs), std::move(b));
}

}  // namespace guarded_detail

// Conjunction with nested conjunctions spliced in, `gtrue` parts dropped, `gfalse` absorbing,
// duplicates dropped (first occurrence kept) and a single part returned unwrapped.
template <class G>
G gconj(std::vector<G> xs) {
  return guarded_detail::junction(std::move(xs), true);
}
// The dual of `gconj`.
template <class G>
G gdisj(std::vector<G> xs) {
  return guarded_detail::junction(std::move(xs), false);
}

// ∃ vs. gs ∧ b; without variables the conjunction of the guards and the body.
template <class G>
G gex(std::vector<typename G::HintType> vs, std::vector<typename G::Atom> gs, G b) {
  if (vs.empty()) {
    std::vector<G> parts;
    parts.reserve(gs.size() + 1);
    for (auto& a : gs) parts.push_back(G::gAto(std::move(a)));
    parts.push_back(std::move(b));
    return gconj(std::move(parts));
  }
  if (b.isFalse()) return G::gfalse();
  return G::gGuarded(Quantifier::Ex, std::move(vs), std::move(gs), std::move(b));
}

// ∀ vs. gs ⇒ b; without guards the body itself. A universal without variables but with guards
// stays: it is how a negated atom is written.
template <class G>
G gall(std::vector<typename G::HintType> vs, std::vector<typename G::Atom> gs, G b) {
  return guarded_detail::gallNamed("gall", std::move(vs), std::move(gs), std::move(b));
}

// ---- terms across the binder convention --------------------------------------------------------

template <class K>
using BTermOf = term::VTerm<K, term::BVar<term::LVar>>;

// An index, as seen from the root of the formula it is applied to, and the variable for it.
using IndexList = std::vector<std::pair<utils::Integer, term::LVar>>;
// A variable and the index (from the root) that replaces it.
using AbstractionList = std::vector<std::pair<term::LVar, utils::Integer>>;

[[noreturn]] inline void leftOverBoundVariable(const utils::Integer& i) {
  utils::fatal("bvarToLVar: left-over bound variable '" + i.toString() + "'");
}

// Every variable free.
template <class K>
BTermOf<K> lTermToBTerm(const term::LTerm<K>& t) {
  using BL = term::Lit<K, term::BVar<term::LVar>>;
  return term::mapLits<BL>(t, [](const term::Lit<K, term::LVar>& l) {
    if (l.isCon()) return BL::con(l.getCon());
    return BL::var(term::BVar<term::LVar>(term::Free<term::LVar>{l.getVar()}));
  });
}

// Every free variable back to a plain variable; a bound index is a broken invariant.
template <class K>
term::LTerm<K> bTermToLTerm(const BTermOf<K>& t) {
  using L = term::Lit<K, term::LVar>;
  return term::mapLits<L>(t, [](const term::Lit<K, term::BVar<term::LVar>>& l) {
    if (l.isCon()) return L::con(l.getCon());
    const auto& bv = l.getVar();
    if (const auto* b = std::get_if<term::Bound>(&bv)) leftOverBoundVariable(b->index);
    return L::var(std::get<1>(bv).var);
  });
}

template <class K>
PlainAtomOf<K> bvarToLVar(const BAtomOf<K>& a) {
  return mapAtomTerms<term::LTerm<K>>([](const BTermOf<K>& t) { return bTermToLTerm<K>(t); }, a);
}

namespace guarded_detail {

// Rebuilds t with the leaves `fn` replaces (it returns a pointer to the replacement, or null to
// keep the leaf). Unchanged subterms are returned as they are, without a trip through the term
// factory.
template <class T, class Fn>
T replaceLeaves(const T& t, Fn& fn) {
  if (!t.hasVars()) return t;
  if (t.isLit()) {
    const T* r = fn(t.getLit());
    return r ? *r : t;
  }
  auto a = t.args();
  std::vector<T> out;
  bool same = true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    T x = replaceLeaves(a[i], fn);
    if (same && x == a[i]) continue;
    if (same) {
      out.reserve(a.size());
      out.assign(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(i));
      same = false;
    }
    out.push_back(std::move(x));
  }
  if (same) return t;
  return T::fAppRec(t.symRec(), std::move(out));
}

// The replacement leaves of an index list, built once per call.
template <class K>
std::vector<BTermOf<K>> freeLeaves(const IndexList& s) {
  using BL = term::Lit<K, term::BVar<term::LVar>>;
  std::vector<BTermOf<K>> out;
  out.reserve(s.size());
  for (const auto& p : s)
    out.push_back(
        BTermOf<K>::lit(BL::var(term::BVar<term::LVar>(term::Free<term::LVar>{p.second}))));
  return out;
}

// The index list applied at binding depth d: `Bound` i takes the first pair whose index plus d
// is i.
template <class K>
BAtomOf<K> substBoundAt(const IndexList& s, const std::vector<BTermOf<K>>& leaves,
                        const utils::Integer& d, const BAtomOf<K>& a) {
  using BL = term::Lit<K, term::BVar<term::LVar>>;
  using T = BTermOf<K>;
  if (s.empty()) return a;
  const bool zero = d == 0;
  auto leaf = [&](const BL& l) -> const T* {
    if (const auto* bv = l.varIf())
      if (const auto* b = std::get_if<term::Bound>(bv)) {
        if (b->index < d) return nullptr;
        const utils::Integer rel = zero ? b->index : b->index - d;
        for (std::size_t k = 0; k < s.size(); ++k)
          if (s[k].first == rel) return &leaves[k];
      }
    return nullptr;
  };
  return mapAtomTermsSame([&](const T& t) { return replaceLeaves(t, leaf); }, a);
}

template <class K>
BAtomOf<K> substFreeAt(const AbstractionList& s, const utils::Integer& d, const BAtomOf<K>& a) {
  using BL = term::Lit<K, term::BVar<term::LVar>>;
  using T = BTermOf<K>;
  if (s.empty()) return a;
  std::optional<T> made;
  auto leaf = [&](const BL& l) -> const T* {
    if (const auto* bv = l.varIf())
      if (const auto* f = std::get_if<term::Free<term::LVar>>(bv))
        for (const auto& [v, i] : s)
          if (v == f->var) {
            made = T::lit(BL::var(term::BVar<term::LVar>(term::Bound{i + d})));
            return &*made;
          }
    return nullptr;
  };
  return mapAtomTermsSame([&](const T& t) { return replaceLeaves(t, leaf); }, a);
}

}  // namespace guarded_detail

template <class K>
BAtomOf<K> substBoundAtom(const IndexList& s, const BAtomOf<K>& a) {
  return guarded_detail::substBoundAt<K>(s, guarded_detail::freeLeaves<K>(s), utils::Integer(0), a);
}
template <class K>
BAtomOf<K> substFreeAtom(const AbstractionList& s, const BAtomOf<K>& a) {
  return guarded_detail::substFreeAt<K>(s, utils::Integer(0), a);
}

// The listed indices (as seen from the root) replaced by their variables at every depth; nothing
// is renumbered.
template <class H, class K>
Guarded<H, K, term::LVar> substBound(const IndexList& s, const Guarded<H, K, term::LVar>& g) {
  if (s.empty()) return g;
  const auto leaves = guarded_detail::freeLeaves<K>(s);
  return mapGuardedAtoms(
      [&](const utils::Integer& d, const BAtomOf<K>& a) {
        return guarded_detail::substBoundAt<K>(s, leaves, d, a);
      },
      g);
}

// The listed variables replaced by their indices (as seen from the root) at every depth.
template <class H, class K>
Guarded<H, K, term::LVar> substFree(const AbstractionList& s, const Guarded<H, K, term::LVar>& g) {
  if (s.empty() || !g.hasFrees()) return g;
  return mapGuardedAtoms(
      [&](const utils::Integer& d, const BAtomOf<K>& a) {
        return guarded_detail::substFreeAt<K>(s, d, a);
      },
      g);
}

// ---- opening and closing binders ---------------------------------------------------------------

template <class K>
struct OpenedGuarded {
  Quantifier qua;
  std::vector<term::LVar> vars;
  std::vector<PlainAtomOf<K>> guards;
  Guarded<Hint, K, term::LVar> body;
};

// The outermost binder opened with one fresh variable per hint (drawn in hint order); nothing
// for a formula that is no quantification, and then nothing is drawn.
template <class K, utils::FreshSupply S>
std::optional<OpenedGuarded<K>> openGuarded(S& supply, const Guarded<Hint, K, term::LVar>& g) {
  const auto* q = g.ifGGuarded();
  if (!q) return std::nullopt;
  const std::size_t k = q->hints.size();
  std::vector<term::LVar> xs;
  xs.reserve(k);
  for (const auto& h : q->hints) xs.push_back(term::freshLVar(supply, h.first, h.second));
  IndexList s;
  s.reserve(k);
  for (std::size_t j = 0; j < k; ++j)
    s.emplace_back(utils::Integer(static_cast<std::int64_t>(j)), xs[k - 1 - j]);
  std::vector<PlainAtomOf<K>> gs;
  gs.reserve(q->guards.size());
  const auto leaves = guarded_detail::freeLeaves<K>(s);
  for (const auto& a : q->guards)
    gs.push_back(bvarToLVar<K>(guarded_detail::substBoundAt<K>(s, leaves, utils::Integer(0), a)));
  return OpenedGuarded<K>{q->qua, std::move(xs), std::move(gs), substBound(s, q->body)};
}

namespace guarded_detail {

template <class K>
Guarded<Hint, K, term::LVar> closeNamed(const char* op, Quantifier q,
                                        const std::vector<term::LVar>& ys,
                                        const std::vector<PlainAtomOf<K>>& guards,
                                        const Guarded<Hint, K, term::LVar>& body) {
  using G = Guarded<Hint, K, term::LVar>;
  const std::size_t k = ys.size();
  AbstractionList a;
  a.reserve(k);
  for (std::size_t j = 0; j < k; ++j)
    a.emplace_back(ys[k - 1 - j], utils::Integer(static_cast<std::int64_t>(j)));
  std::vector<typename G::Atom> gs;
  gs.reserve(guards.size());
  for (const auto& g : guards)
    gs.push_back(substFreeAtom<K>(
        a,
        mapAtomTerms<BTermOf<K>>([](const term::LTerm<K>& t) { return lTermToBTerm<K>(t); }, g)));
  G b = substFree(a, body);
  std::vector<Hint> hs;
  hs.reserve(k);
  for (const auto& y : ys) hs.emplace_back(y.name, y.sort);
  if (q == Quantifier::All) return gallNamed(op, std::move(hs), std::move(gs), std::move(b));
  return gex(std::move(hs), std::move(gs), std::move(b));
}

}  // namespace guarded_detail

// Binds ys (the last one is index 0) in the guards and at every depth of the body, through `gall`
// or `gex`.
template <class K>
Guarded<Hint, K, term::LVar> closeGuarded(Quantifier q, const std::vector<term::LVar>& ys,
                                          const std::vector<PlainAtomOf<K>>& guards,
                                          const Guarded<Hint, K, term::LVar>& body) {
  return guarded_detail::closeNamed<K>("closeGuarded", q, ys, guards, body);
}
// Compiled once, in GuardedOps.cpp.
LNGuarded closeGuarded(Quantifier q, const std::vector<term::LVar>& ys,
                       const std::vector<LNTermAtom>& guards, const LNGuarded& body);

// ---- negation ----------------------------------------------------------------------------------

// ∀. a ⇒ ⊥, built directly.
template <class G>
G gnotAtomOf(typename G::Atom a) {
  std::vector<typename G::Atom> gs;
  gs.push_back(std::move(a));
  return G::gGuarded(Quantifier::All, {}, std::move(gs), G::gfalse());
}
LNGuarded gnotAtom(BLAtom a);

// The negation pushed down to the atoms.
template <class H, class K, class V>
Guarded<H, K, V> gnot(const Guarded<H, K, V>& g) {
  using G = Guarded<H, K, V>;
  switch (g.index()) {
    case 0:
      return gnotAtomOf<G>(*g.ifGAto());
    case 1:
    case 2: {
      const auto& xs = g.index() == 1 ? *g.ifGDisj() : *g.ifGConj();
      std::vector<G> ys;
      ys.reserve(xs.size());
      for (const auto& x : xs) ys.push_back(gnot(x));
      return g.index() == 1 ? gconj(std::move(ys)) : gdisj(std::move(ys));
    }
    default: {
      const auto& q = *g.ifGGuarded();
      if (q.qua == Quantifier::All) return gex(q.hints, q.guards, gnot(q.body));
      return guarded_detail::gallNamed("gnot", q.hints, q.guards, gnot(q.body));
    }
  }
}

// ---- induction ---------------------------------------------------------------------------------

// The error text of a formula unfit for induction, or the base case and the step case.
template <class G>
using InductionResult = std::variant<std::string, std::pair<G, G>>;

namespace guarded_detail {

template <class G>
bool containsAtom(const G& g) {
  switch (g.index()) {
    case 0:
      return true;
    case 1:
    case 2:
      for (const auto& x : g.index() == 1 ? *g.ifGDisj() : *g.ifGConj())
        if (containsAtom(x)) return true;
      return false;
    default: {
      const auto& q = *g.ifGGuarded();
      return !q.guards.empty() || containsAtom(q.body);
    }
  }
}

// The truth value on the empty trace; every element of a junction is checked for errors.
template <class G>
std::variant<std::string, bool> baseValue(const G& g) {
  switch (g.index()) {
    case 0:
      return std::string("atom outside the scope of a quantifier");
    case 1:
    case 2: {
      const bool conj = g.index() == 2;
      bool acc = conj;
      for (const auto& x : conj ? *g.ifGConj() : *g.ifGDisj()) {
        auto v = baseValue(x);
        if (v.index() == 0) return v;
        acc = conj ? (acc && std::get<1>(v)) : (acc || std::get<1>(v));
      }
      return acc;
    }
    default:
      return g.ifGGuarded()->qua == Quantifier::All;
  }
}

// The negation of g with every quantification over time points restricted to points that are not
// the last one; nothing at the first `Last` atom.
template <class H, class K, class V>
std::optional<Guarded<H, K, V>> stepHypothesis(const Guarded<H, K, V>& g) {
  using G = Guarded<H, K, V>;
  using T = typename G::TermT;
  switch (g.index()) {
    case 0: {
      const auto& a = *g.ifGAto();
      if (const auto* l = std::get_if<Less<T>>(&a))
        return gdisj<G>(
            {G::gAto(EqE<T>{l->smaller, l->larger}), G::gAto(Less<T>{l->larger, l->smaller})});
      if (std::holds_alternative<Last<T>>(a)) return std::nullopt;
      return gnotAtomOf<G>(a);
    }
    case 1:
    case 2: {
      const bool disj = g.index() == 1;
      std::vector<G> ys;
      for (const auto& x : disj ? *g.ifGDisj() : *g.ifGConj()) {
        auto h = stepHypothesis(x);
        if (!h) return std::nullopt;
        ys.push_back(std::move(*h));
      }
      return disj ? gconj(std::move(ys)) : gdisj(std::move(ys));
    }
    default: {
      const auto& q = *g.ifGGuarded();
      for (const auto& a : q.guards)
        if (std::holds_alternative<Last<T>>(a)) return std::nullopt;
      auto b = stepHypothesis(q.body);
      if (!b) return std::nullopt;
      std::vector<typename G::Atom> lasts;
      const std::size_t n = q.hints.size();
      for (std::size_t j = 0; j < n; ++j)
        if (q.hints[n - 1 - j].second == term::LSortNode)
          lasts.push_back(Last<T>{T::lit(G::Lit::var(
              typename G::BV(term::Bound{utils::Integer(static_cast<std::int64_t>(j))})))});
      std::vector<G> parts;
      parts.reserve(lasts.size() + 1);
      if (q.qua == Quantifier::All) {
        for (auto& l : lasts) parts.push_back(gnotAtomOf<G>(std::move(l)));
        parts.push_back(std::move(*b));
        return gex(q.hints, q.guards, gconj(std::move(parts)));
      }
      for (auto& l : lasts) parts.push_back(G::gAto(std::move(l)));
      parts.push_back(std::move(*b));
      return gallNamed("ginduct", q.hints, q.guards, gdisj(std::move(parts)));
    }
  }
}

}  // namespace guarded_detail

// The base case (the formula on the empty trace) and the step case (the formula with the
// hypothesis that its negation holds wherever no quantified time point is the last one).
template <class K>
InductionResult<Guarded<Hint, K, term::LVar>> ginduct(const Guarded<Hint, K, term::LVar>& f) {
  using G = Guarded<Hint, K, term::LVar>;
  if (!nullFrees(f)) return std::string("formula not closed");
  if (!guarded_detail::containsAtom(f)) return std::string("formula contains no action atom");
  auto base = guarded_detail::baseValue(f);
  if (base.index() == 0) return std::get<0>(base);
  auto h = guarded_detail::stepHypothesis(f);
  if (!h) return std::string("formula not last-free");
  G baseCase = std::get<1>(base) ? G::gtrue() : G::gfalse();
  return std::pair<G, G>(std::move(baseCase), gconj<G>({f, std::move(*h)}));
}

}  // namespace diduro
