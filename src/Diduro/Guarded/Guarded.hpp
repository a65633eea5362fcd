// Guarded formulas: the form in which constraint systems keep trace formulas. Every quantifier
// carries the atoms that bind its variables, and there is no negation node (a negated atom is a
// universal without variables whose body is false). Holds the model, its traversals, the de Bruijn
// binder operations and the normalising constructors; everything else builds on this header.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/Atom.hpp"
#include "Diduro/Model/Fact.hpp"
#include "Diduro/Model/Formula.hpp"
#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "term/Rename.hpp"
#include "utils/Binary.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Fatal.hpp"
#include "utils/Integer.hpp"
#include "utils/Show.hpp"

namespace diduro {

template <class H, class K, class V>
class Guarded;

// ---- nodes -----------------------------------------------------------------------------------

template <class G>
struct GAto {
  typename G::Atom atom;
};
template <class G>
struct GDisj {
  utils::Disj<G> disj;
};
template <class G>
struct GConj {
  utils::Conj<G> conj;
};
template <class G>
struct GGuarded {
  Quantifier qua;
  std::vector<typename G::HintType> hints;
  std::vector<typename G::Atom> guards;
  G body;
};

// A guarded formula over binder hints H, constants K and free variables V. Its atoms' terms have
// `Bound` indices and `Free` variables of V as variable leaves. Nodes are shared and immutable;
// `gtrue` and `gfalse` are one node each per instantiation.
template <class H, class K, class V>
class Guarded {
 public:
  using HintType = H;
  using Const = K;
  using Var = V;
  using BV = term::BVar<V>;
  using Lit = term::Lit<K, BV>;
  using TermT = term::Term<Lit>;
  using Atom = ProtoAtom<Unit2, TermT>;
  using Node = std::variant<GAto<Guarded>, GDisj<Guarded>, GConj<Guarded>, GGuarded<Guarded>>;

  static Guarded gAto(Atom a) { return make(GAto<Guarded>{std::move(a)}); }
  static Guarded gDisj(std::vector<Guarded> ds) {
    if (ds.empty()) return gfalse();
    return make(GDisj<Guarded>{utils::Disj<Guarded>{std::move(ds)}});
  }
  static Guarded gConj(std::vector<Guarded> cs) {
    if (cs.empty()) return gtrue();
    return make(GConj<Guarded>{utils::Conj<Guarded>{std::move(cs)}});
  }
  static Guarded gGuarded(Quantifier q, std::vector<H> hs, std::vector<Atom> gs, Guarded body) {
    return make(GGuarded<Guarded>{q, std::move(hs), std::move(gs), std::move(body)});
  }
  static const Guarded& gtrue() {
    static const Guarded t = make(GConj<Guarded>{});
    return t;
  }
  static const Guarded& gfalse() {
    static const Guarded f = make(GDisj<Guarded>{});
    return f;
  }

  const Node& node() const { return p_->node; }
  std::size_t index() const { return p_->node.index(); }
  const Atom* ifGAto() const {
    const auto* n = std::get_if<0>(&p_->node);
    return n ? &n->atom : nullptr;
  }
  const std::vector<Guarded>* ifGDisj() const {
    const auto* n = std::get_if<1>(&p_->node);
    return n ? &n->disj.getDisj : nullptr;
  }
  const std::vector<Guarded>* ifGConj() const {
    const auto* n = std::get_if<2>(&p_->node);
    return n ? &n->conj.getConj : nullptr;
  }
  const GGuarded<Guarded>* ifGGuarded() const { return std::get_if<3>(&p_->node); }

  // Whether a free variable occurs anywhere below. Known at construction, so that renaming and
  // substitution pass over closed formulas (the lemmas, most hypotheses) without walking or
  // rebuilding them.
  bool hasFrees() const { return p_->frees; }
  static bool termHasFrees(const TermT& t) {
    bool found = false;
    term::detail::forEachLit(
        t, [&](const TermT& x) { return found || !x.hasVars(); },
        [&](const Lit& l) {
          if (const auto* bv = l.varIf())
            found = found || std::holds_alternative<term::Free<V>>(*bv);
        });
    return found;
  }
  static bool atomHasFrees(const Atom& a) {
    bool found = false;
    forEachAtomTerm([&](const TermT& t) { found = found || termHasFrees(t); }, a);
    return found;
  }

  // Structural tests against the two constants (any empty conjunction is `gtrue`).
  bool isTrue() const {
    const auto* c = ifGConj();
    return c && c->empty();
  }
  bool isFalse() const {
    const auto* d = ifGDisj();
    return d && d->empty();
  }
  const void* identity() const { return p_.get(); }

  friend bool operator==(const Guarded& a, const Guarded& b) { return equal(a, b); }
  friend std::strong_ordering operator<=>(const Guarded& a, const Guarded& b) {
    return compare(a, b);
  }

 private:
  struct Cell {
    Node node;
    bool frees;
  };

  static bool anyFrees(const std::vector<Guarded>& gs) {
    return std::any_of(gs.begin(), gs.end(), [](const Guarded& g) { return g.hasFrees(); });
  }
  template <class N>
  static Guarded make(N n) {
    bool frees = false;
    if constexpr (std::is_same_v<N, GAto<Guarded>>) {
      frees = atomHasFrees(n.atom);
    } else if constexpr (std::is_same_v<N, GDisj<Guarded>>) {
      frees = anyFrees(n.disj.getDisj);
    } else if constexpr (std::is_same_v<N, GConj<Guarded>>) {
      frees = anyFrees(n.conj.getConj);
    } else {
      frees = n.body.hasFrees() || std::any_of(n.guards.begin(), n.guards.end(), atomHasFrees);
    }
    return Guarded(std::make_shared<const Cell>(Cell{Node(std::move(n)), frees}));
  }
  explicit Guarded(std::shared_ptr<const Cell> p) : p_(std::move(p)) {}

  template <class X>
  static bool listEqual(const std::vector<X>& a, const std::vector<X>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }

  static bool equal(const Guarded& a, const Guarded& b);

  template <class X>
  static std::strong_ordering listCompare(const std::vector<X>& a, const std::vector<X>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
      if (auto c = std::compare_strong_order_fallback(a[i], b[i]); c != 0) return c;
    return a.size() <=> b.size();
  }

  static std::strong_ordering compare(const Guarded& a, const Guarded& b);

  std::shared_ptr<const Cell> p_;
};

// Out of the class, so that the explicit instantiation declaration below keeps them out of every
// unit that only holds, copies or compares guarded formulas.
template <class H, class K, class V>
bool Guarded<H, K, V>::equal(const Guarded& a, const Guarded& b) {
  if (a.p_ == b.p_) return true;
  if (a.index() != b.index()) return false;
  switch (a.index()) {
    case 0:
      return *a.ifGAto() == *b.ifGAto();
    case 1:
      return listEqual(*a.ifGDisj(), *b.ifGDisj());
    case 2:
      return listEqual(*a.ifGConj(), *b.ifGConj());
    default: {
      const auto& x = *a.ifGGuarded();
      const auto& y = *b.ifGGuarded();
      return x.qua == y.qua && x.hints == y.hints && listEqual(x.guards, y.guards) &&
             x.body == y.body;
    }
  }
}

template <class H, class K, class V>
std::strong_ordering Guarded<H, K, V>::compare(const Guarded& a, const Guarded& b) {
  if (a.p_ == b.p_) return std::strong_ordering::equal;
  if (auto c = a.index() <=> b.index(); c != 0) return c;
  switch (a.index()) {
    case 0:
      return std::compare_strong_order_fallback(*a.ifGAto(), *b.ifGAto());
    case 1:
      return listCompare(*a.ifGDisj(), *b.ifGDisj());
    case 2:
      return listCompare(*a.ifGConj(), *b.ifGConj());
    default: {
      const auto& x = *a.ifGGuarded();
      const auto& y = *b.ifGGuarded();
      if (auto c = x.qua <=> y.qua; c != 0) return c;
      if (auto c = listCompare(x.hints, y.hints); c != 0) return c;
      if (auto c = listCompare(x.guards, y.guards); c != 0) return c;
      return compare(x.body, y.body);
    }
  }
}

// The instantiation the solver holds: hints of name and sort, names, variables.
using LNGuarded = Guarded<Hint, term::Name, term::LVar>;
// Compiled once, in GuardedInstances.cpp.
extern template class Guarded<Hint, term::Name, term::LVar>;
// Atoms of guarded formulas over names, and the same atoms over plain terms.
using BLAtom = ProtoAtom<Unit2, term::BLTerm>;
using LNTermAtom = ProtoAtom<Unit2, term::LNTerm>;
template <class K>
using BAtomOf = ProtoAtom<Unit2, term::VTerm<K, term::BVar<term::LVar>>>;
template <class K>
using PlainAtomOf = ProtoAtom<Unit2, term::LTerm<K>>;

// The constants of every instantiation, and of LNGuarded without naming it.
template <class G>
const G& gtrue() {
  return G::gtrue();
}
template <class G>
const G& gfalse() {
  return G::gfalse();
}
inline const LNGuarded& gtrue() {
  return LNGuarded::gtrue();
}
inline const LNGuarded& gfalse() {
  return LNGuarded::gfalse();
}

// ---- debug text and encoding -----------------------------------------------------------------

template <class H, class K, class V>
void showsPrec(std::string& out, int prec, const Guarded<H, K, V>& g) {
  switch (g.index()) {
    case 0:
      utils::showCon(out, prec, "GAto", *g.ifGAto());
      return;
    case 1:
      utils::showCon(out, prec, "GDisj", std::get<1>(g.node()).disj);
      return;
    case 2:
      utils::showCon(out, prec, "GConj", std::get<2>(g.node()).conj);
      return;
    default: {
      const auto& q = *g.ifGGuarded();
      utils::showCon(out, prec, "GGuarded", q.qua, q.hints, q.guards, q.body);
      return;
    }
  }
}

// The constructor byte, then the fields; lists as a count and their elements.
template <class H, class K, class V>
void encode(utils::Encoder& e, const Guarded<H, K, V>& g) {
  e.byte(static_cast<std::uint8_t>(g.index()));
  switch (g.index()) {
    case 0:
      e.put(*g.ifGAto());
      return;
    case 1:
      e.put(*g.ifGDisj());
      return;
    case 2:
      e.put(*g.ifGConj());
      return;
    default: {
      const auto& q = *g.ifGGuarded();
      e.put(q.qua, q.hints, q.guards, q.body);
      return;
    }
  }
}

template <class H, class K, class V>
Guarded<H, K, V> decode(utils::Decoder& d, utils::Tag<Guarded<H, K, V>>) {
  using G = Guarded<H, K, V>;
  switch (d.tag(4)) {
    case 0:
      return G::gAto(d.get<typename G::Atom>());
    case 1:
      return G::gDisj(d.get<std::vector<G>>());
    case 2:
      return G::gConj(d.get<std::vector<G>>());
    default: {
      auto q = d.get<Quantifier>();
      auto hs = d.get<std::vector<H>>();
      auto gs = d.get<std::vector<typename G::Atom>>();
      auto b = d.get<G>();
      return G::gGuarded(q, std::move(hs), std::move(gs), std::move(b));
    }
  }
}

// ---- guard atoms -----------------------------------------------------------------------------

template <class T>
struct GEqE {
  T left;
  T right;
  friend bool operator==(const GEqE&, const GEqE&) = default;
  friend std::strong_ordering operator<=>(const GEqE&, const GEqE&) = default;
  friend void showsPrec(std::string& out, int prec, const GEqE& a) {
    utils::showCon(out, prec, "GEqE", a.left, a.right);
  }
};
template <class T>
struct GAction {
  T time;
  Fact<T> fact;
  friend bool operator==(const GAction&, const GAction&) = default;
  friend std::strong_ordering operator<=>(const GAction& a, const GAction& b) {
    if (auto c = a.time <=> b.time; c != 0) return c;
    return a.fact <=> b.fact;
  }
  friend void showsPrec(std::string& out, int prec, const GAction& a) {
    utils::showCon(out, prec, "GAction", a.time, a.fact);
  }
};
// A guard seen as what it binds with: an equality or an action, in this order.
template <class T>
using GAtom = std::variant<GEqE<T>, GAction<T>>;

template <class T>
GAtom<T> atomToGAtom(const ProtoAtom<Unit2, T>& a) {
  if (const auto* x = std::get_if<Action<T>>(&a)) return GAction<T>{x->time, x->fact};
  if (const auto* e = std::get_if<EqE<T>>(&a)) return GEqE<T>{e->left, e->right};
  std::string msg = "atomsToGAtom: ";
  utils::showsPrec(msg, 0, a);
  msg += "is not a guarded atom.";
  utils::fatal(msg);
}

// Actions first, then equalities, each group in its given order.
template <class T>
std::vector<GAtom<T>> sortGAtoms(std::vector<GAtom<T>> as) {
  std::stable_partition(as.begin(), as.end(), [](const GAtom<T>& a) { return a.index() == 1; });
  return as;
}

// ---- shape queries ---------------------------------------------------------------------------

template <class H, class K, class V>
bool isConjunction(const Guarded<H, K, V>& g) {
  return g.index() == 2;
}
template <class H, class K, class V>
bool isDisjunction(const Guarded<H, K, V>& g) {
  return g.index() == 1;
}
template <class H, class K, class V>
bool isAllGuarded(const Guarded<H, K, V>& g) {
  const auto* q = g.ifGGuarded();
  return q && q->qua == Quantifier::All;
}
template <class H, class K, class V>
bool isExGuarded(const Guarded<H, K, V>& g) {
  const auto* q = g.ifGGuarded();
  return q && q->qua == Quantifier::Ex;
}

// The fact tags of every action guard, guards before their body, repetitions kept.
template <class H, class K, class V>
void guardFactTagsInto(std::vector<FactTag>& out, const Guarded<H, K, V>& g) {
  switch (g.index()) {
    case 0:
      return;
    case 1:
      for (const auto& x : *g.ifGDisj()) guardFactTagsInto(out, x);
      return;
    case 2:
      for (const auto& x : *g.ifGConj()) guardFactTagsInto(out, x);
      return;
    default: {
      const auto& q = *g.ifGGuarded();
      for (const auto& a : q.guards)
        if (const auto* act = std::get_if<0>(&a)) out.push_back(act->fact.factTag);
      guardFactTagsInto(out, q.body);
      return;
    }
  }
}
template <class H, class K, class V>
std::vector<FactTag> guardFactTags(const Guarded<H, K, V>& g) {
  std::vector<FactTag> out;
  guardFactTagsInto(out, g);
  return out;
}

// ---- traversals ------------------------------------------------------------------------------

namespace guarded_detail {

template <class G2, class G, class Fn>
G2 mapAtomsAt(Fn& fn, const utils::Integer& depth, const G& g) {
  constexpr bool same = std::is_same_v<G, G2>;
  switch (g.index()) {
    case 0: {
      auto a = fn(depth, *g.ifGAto());
      if constexpr (same) {
        if (a == *g.ifGAto()) return g;
      }
      return G2::gAto(std::move(a));
    }
    case 1:
    case 2: {
      const auto& xs = g.index() == 1 ? *g.ifGDisj() : *g.ifGConj();
      if (xs.empty()) return g.index() == 1 ? G2::gfalse() : G2::gtrue();
      std::vector<G2> ys;
      ys.reserve(xs.size());
      bool changed = false;
      for (const auto& x : xs) {
        ys.push_back(mapAtomsAt<G2>(fn, depth, x));
        if constexpr (same) changed = changed || ys.back().identity() != x.identity();
      }
      if constexpr (same) {
        if (!changed) return g;
      }
      return g.index() == 1 ? G2::gDisj(std::move(ys)) : G2::gConj(std::move(ys));
    }
    default: {
      const auto& q = *g.ifGGuarded();
      const utils::Integer d2 =
          q.hints.empty() ? depth
                          : depth + utils::Integer(static_cast<std::int64_t>(q.hints.size()));
      std::vector<typename G2::Atom> gs;
      gs.reserve(q.guards.size());
      bool changed = false;
      for (const auto& a : q.guards) {
        gs.push_back(fn(d2, a));
        if constexpr (same) changed = changed || !(gs.back() == a);
      }
      G2 b = mapAtomsAt<G2>(fn, d2, q.body);
      if constexpr (same) {
        if (!changed && b.identity() == q.body.identity()) return g;
      }
      return G2::gGuarded(q.qua, q.hints, std::move(gs), std::move(b));
    }
  }
}

// The formula type with the atoms that `Fn` returns.
template <class H, class Atom>
struct GuardedOfAtom;
template <class H, class K, class V>
struct GuardedOfAtom<H, ProtoAtom<Unit2, term::Term<term::Lit<K, term::BVar<V>>>>> {
  using type = Guarded<H, K, V>;
};

}  // namespace guarded_detail

// Every atom (of `GAto` nodes and guards) replaced by fn(depth, atom), depth being the number of
// variables bound above the atom (a guard's own binder included). Parts that nothing changed are
// shared with the input, not copied.
template <class H, class K, class V, class Fn>
auto mapGuardedAtoms(Fn&& fn, const Guarded<H, K, V>& g) {
  using G = Guarded<H, K, V>;
  using A2 = std::remove_cvref_t<
      std::invoke_result_t<Fn&, const utils::Integer&, const typename G::Atom&>>;
  using G2 = typename guarded_detail::GuardedOfAtom<H, A2>::type;
  return guarded_detail::mapAtomsAt<G2>(fn, utils::Integer(0), g);
}

// Calls fn on every free variable occurrence, in order: atoms and guards in formula order, terms
// in the atom's field order, leaves left to right.
template <class H, class K, class V, class Fn>
void forEachFreeGuarded(Fn&& fn, const Guarded<H, K, V>& g) {
  using G = Guarded<H, K, V>;
  if (!g.hasFrees()) return;
  auto onAtom = [&](const typename G::Atom& a) {
    forEachAtomTerm(
        [&](const typename G::TermT& t) {
          if (!t.hasVars()) return;
          term::foldLits(t, [&](const typename G::Lit& l) {
            if (const auto* bv = l.varIf())
              if (const auto* f = std::get_if<term::Free<V>>(bv)) fn(f->var);
          });
        },
        a);
  };
  switch (g.index()) {
    case 0:
      onAtom(*g.ifGAto());
      return;
    case 1:
      for (const auto& x : *g.ifGDisj()) forEachFreeGuarded(fn, x);
      return;
    case 2:
      for (const auto& x : *g.ifGConj()) forEachFreeGuarded(fn, x);
      return;
    default: {
      const auto& q = *g.ifGGuarded();
      for (const auto& a : q.guards) onAtom(a);
      forEachFreeGuarded(fn, q.body);
      return;
    }
  }
}

// The free-variable fold in its usual derived forms.
template <class H, class K, class V>
std::vector<V> toList(const Guarded<H, K, V>& g) {
  std::vector<V> out;
  forEachFreeGuarded([&](const V& v) { out.push_back(v); }, g);
  return out;
}
template <class M, class H, class K, class V, class Fn, class Combine>
M foldMapGuarded(Fn&& fn, Combine&& combine, M empty, const Guarded<H, K, V>& g) {
  M acc = std::move(empty);
  forEachFreeGuarded([&](const V& v) { acc = combine(std::move(acc), fn(v)); }, g);
  return acc;
}
template <class H, class K, class V>
bool nullFrees(const Guarded<H, K, V>& g) {
  return !g.hasFrees();
}
template <class H, class K, class V>
std::size_t lengthFrees(const Guarded<H, K, V>& g) {
  std::size_t n = 0;
  forEachFreeGuarded([&](const V&) { ++n; }, g);
  return n;
}
template <class H, class K, class V>
bool elemFree(const V& x, const Guarded<H, K, V>& g) {
  bool found = false;
  forEachFreeGuarded([&](const V& v) { found = found || v == x; }, g);
  return found;
}
template <class H, class K, class V>
V maximumFree(const Guarded<H, K, V>& g) {
  auto vs = toList(g);
  if (vs.empty()) utils::fatal("maximum: empty structure");
  return *std::max_element(vs.begin(), vs.end());
}
template <class H, class K, class V>
V minimumFree(const Guarded<H, K, V>& g) {
  auto vs = toList(g);
  if (vs.empty()) utils::fatal("minimum: empty structure");
  return *std::min_element(vs.begin(), vs.end());
}
// The distinct free variables, ascending.
template <class H, class K, class V>
std::vector<V> freesSorted(const Guarded<H, K, V>& g) {
  auto vs = toList(g);
  std::sort(vs.begin(), vs.end());
  vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
  return vs;
}

// A closed formula in which no existential occurs outside the guards.
template <class H, class K>
bool isSafetyFormula(const Guarded<H, K, term::LVar>& g) {
  if (!nullFrees(g)) return false;
  struct Safe {
    static bool run(const Guarded<H, K, term::LVar>& f) {
      switch (f.index()) {
        case 0:
          return true;
        case 1:
          for (const auto& x : *f.ifGDisj())
            if (!run(x)) return false;
          return true;
        case 2:
          for (const auto& x : *f.ifGConj())
            if (!run(x)) return false;
          return true;
        default: {
          const auto& q = *f.ifGGuarded();
          return q.qua == Quantifier::All && run(q.body);
        }
      }
    }
  };
  return Safe::run(g);
}

}  // namespace diduro

namespace term {

// Guarded formulas report their free variables but no occurrence contexts.
template <class H, class K>
struct HasFrees<diduro::Guarded<H, K, LVar>> {
  using G = diduro::Guarded<H, K, LVar>;
  template <class F>
  static void foldFrees(F& f, const G& g) {
    diduro::forEachFreeGuarded(f, g);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const G&) {}
  // Closed parts come back as they are: rebuilding them took a count on every node and atom of
  // the formulas that every system of a search shares, and on several threads those counts were
  // the most contended words of the search.
  template <class F>
  static G mapFrees(F& f, const G& g) {
    using L = typename G::Lit;
    using A = typename G::Atom;
    if (!g.hasFrees()) return g;
    auto onAtom = [&](const A& a) {
      if (!G::atomHasFrees(a)) return a;
      return diduro::mapAtomTermsSame(
          [&](const typename G::TermT& t) {
            if (!G::termHasFrees(t)) return t;
            return bindLits<L>(t, [&](const L& l) {
              if (const auto* bv = l.varIf())
                if (const auto* fr = std::get_if<Free<LVar>>(bv))
                  return G::TermT::lit(L::var(BVar<LVar>(Free<LVar>{f(fr->var)})));
              return G::TermT::lit(l);
            });
          },
          a);
    };
    switch (g.index()) {
      case 0: {
        A a = onAtom(*g.ifGAto());
        return a == *g.ifGAto() ? g : G::gAto(std::move(a));
      }
      case 1:
      case 2: {
        const auto& xs = g.index() == 1 ? *g.ifGDisj() : *g.ifGConj();
        std::vector<G> ys;
        ys.reserve(xs.size());
        bool changed = false;
        for (const auto& x : xs) {
          ys.push_back(mapFrees(f, x));
          changed = changed || ys.back().identity() != x.identity();
        }
        if (!changed) return g;
        return g.index() == 1 ? G::gDisj(std::move(ys)) : G::gConj(std::move(ys));
      }
      default: {
        const auto& q = *g.ifGGuarded();
        std::vector<A> gs;
        gs.reserve(q.guards.size());
        bool changed = false;
        for (const auto& a : q.guards) {
          gs.push_back(onAtom(a));
          changed = changed || !(gs.back() == a);
        }
        G b = mapFrees(f, q.body);
        if (!changed && b.identity() == q.body.identity()) return g;
        return G::gGuarded(q.qua, q.hints, std::move(gs), std::move(b));
      }
    }
  }
};

// Substitution reaches the free variables only; bound indices cannot be captured.
template <class H>
struct Apply<diduro::Guarded<H, Name, LVar>> {
  using G = diduro::Guarded<H, Name, LVar>;
  static G apply(const LNSubst& s, const G& g) {
    if (s.sMap.empty() || !g.hasFrees()) return g;
    return diduro::mapGuardedAtoms(
        [&](const utils::Integer&, const typename G::Atom& a) {
          return diduro::mapAtomTermsSame(
              [&](const BLTerm& t) { return Apply<BLTerm>::apply(s, t); }, a);
        },
        g);
  }
};

}  // namespace term

#include "Diduro/Guarded/GuardedOps.hpp"
