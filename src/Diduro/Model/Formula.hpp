// Trace formulas: first-order formulas over atoms whose bound variables are de Bruijn indices
// (`Bound` 0 is bound by the innermost enclosing quantifier); quantifiers keep only a hint of the
// variable they bind. Nodes are shared and immutable; comparison and release walk the tree with an
// explicit stack, so formulas of any depth can be compared and dropped.
#pragma once

#include <boost/describe/enum.hpp>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Model/Atom.hpp"
#include "term/LSort.hpp"
#include "term/LTerm.hpp"
#include "term/LVar.hpp"
#include "term/Name.hpp"
#include "term/Apply.hpp"
#include "term/Codec.hpp"
#include "term/HasFrees.hpp"
#include "term/Rename.hpp"
#include "term/Subst.hpp"
#include "utils/Binary.hpp"
#include "utils/Fatal.hpp"
#include "utils/Integer.hpp"
#include "utils/Show.hpp"

namespace diduro {

enum class Connective : std::uint8_t { And, Or, Imp, Iff };
BOOST_DESCRIBE_ENUM(Connective, And, Or, Imp, Iff)
enum class Quantifier : std::uint8_t { All, Ex };
BOOST_DESCRIBE_ENUM(Quantifier, All, Ex)

// Bounded enumeration of the two enumerations. Successor of the last, predecessor of the first and
// an index out of range are fatal; the ranges never fail.
Connective succConnective(Connective c);
Connective predConnective(Connective c);
Connective toConnective(const utils::Integer& i);
Quantifier succQuantifier(Quantifier q);
Quantifier predQuantifier(Quantifier q);
Quantifier toQuantifier(const utils::Integer& i);
inline int fromConnective(Connective c) { return static_cast<int>(c); }
inline int fromQuantifier(Quantifier q) { return static_cast<int>(q); }

// Index ranges over an enumeration with `count` constructors: from, from-then, from-to and
// from-then-to. A from-then range runs up to the last constructor when its second element is not
// below its first, down to the first otherwise. A step of zero would never end: it yields the
// first element once.
std::vector<int> enumIndexRange(int count, int from, std::optional<int> then, std::optional<int> to);
template <class E, int Count>
std::vector<E> enumRange(E from, std::optional<E> then, std::optional<E> to) {
  std::optional<int> t, u;
  if (then) t = static_cast<int>(*then);
  if (to) u = static_cast<int>(*to);
  std::vector<E> out;
  for (int i : enumIndexRange(Count, static_cast<int>(from), t, u)) out.push_back(static_cast<E>(i));
  return out;
}
inline std::vector<Connective> connectiveRange(Connective from, std::optional<Connective> then,
                                               std::optional<Connective> to) {
  return enumRange<Connective, 4>(from, then, to);
}
inline std::vector<Quantifier> quantifierRange(Quantifier from, std::optional<Quantifier> then,
                                               std::optional<Quantifier> to) {
  return enumRange<Quantifier, 2>(from, then, to);
}

// The hint of the system's formulas: the bound variable's name and sort.
using Hint = std::pair<std::string, term::LSort>;

// A variable type that gives the hint for a quantifier binding it.
inline Hint hint(const term::LVar& v) { return Hint(v.name, v.sort); }

template <template <class> class Syn, class H, class K, class V>
class ProtoFormula;

template <class F>
struct Ato {
  typename F::Atom atom;
  friend bool operator==(const Ato&, const Ato&) = default;
};
template <class F>
struct TF {
  bool value;
  friend bool operator==(const TF&, const TF&) = default;
};
template <class F>
struct Not {
  F operand;
  friend bool operator==(const Not&, const Not&) = default;
};
template <class F>
struct Conn {
  Connective conn;
  F left;
  F right;
  friend bool operator==(const Conn&, const Conn&) = default;
};
template <class F>
struct Qua {
  Quantifier qua;
  typename F::HintType hint;
  F body;
  friend bool operator==(const Qua&, const Qua&) = default;
};

// A formula over the atom sugar Syn, the binder hint H, constants K and free variables V. Its
// atoms' terms have `Bound` indices and `Free` variables of V as variable leaves.
template <template <class> class Syn, class H, class K, class V>
class ProtoFormula {
 public:
  using HintType = H;
  using Const = K;
  using Var = V;
  using BV = term::BVar<V>;
  using Lit = term::Lit<K, BV>;
  using TermT = term::Term<Lit>;
  using Atom = ProtoAtom<Syn, TermT>;
  using Node = std::variant<Ato<ProtoFormula>, TF<ProtoFormula>, Not<ProtoFormula>,
                            Conn<ProtoFormula>, Qua<ProtoFormula>>;
  template <class T>
  using Sugar = Syn<T>;

  static ProtoFormula ato(Atom a) { return make(Ato<ProtoFormula>{std::move(a)}); }
  static ProtoFormula tf(bool b) { return make(TF<ProtoFormula>{b}); }
  static ProtoFormula neg(ProtoFormula f) { return make(Not<ProtoFormula>{std::move(f)}); }
  static ProtoFormula conn(Connective c, ProtoFormula l, ProtoFormula r) {
    return make(Conn<ProtoFormula>{c, std::move(l), std::move(r)});
  }
  static ProtoFormula qua(Quantifier q, H h, ProtoFormula body) {
    return make(Qua<ProtoFormula>{q, std::move(h), std::move(body)});
  }

  const Node& node() const { return *p_; }
  std::size_t index() const { return p_->index(); }
  const Atom* ifAto() const {
    auto* n = std::get_if<0>(p_.get());
    return n ? &n->atom : nullptr;
  }
  const TF<ProtoFormula>* ifTF() const { return std::get_if<1>(p_.get()); }
  const Not<ProtoFormula>* ifNot() const { return std::get_if<2>(p_.get()); }
  const Conn<ProtoFormula>* ifConn() const { return std::get_if<3>(p_.get()); }
  const Qua<ProtoFormula>* ifQua() const { return std::get_if<4>(p_.get()); }
  bool isTF(bool b) const {
    auto* t = ifTF();
    return t && t->value == b;
  }
  const void* identity() const { return p_.get(); }

  ProtoFormula(const ProtoFormula&) = default;
  ProtoFormula(ProtoFormula&&) noexcept = default;
  ProtoFormula& operator=(const ProtoFormula&) = default;
  ProtoFormula& operator=(ProtoFormula&&) noexcept = default;
  ~ProtoFormula() { release(std::move(p_)); }

  friend bool operator==(const ProtoFormula& a, const ProtoFormula& b) {
    return compareFormulas(a, b) == 0;
  }
  friend std::strong_ordering operator<=>(const ProtoFormula& a, const ProtoFormula& b) {
    return compareFormulas(a, b);
  }

 private:
  template <class N>
  static ProtoFormula make(N n) {
    // Created non-const, so that the release below may take the children of a dying node.
    return ProtoFormula(std::make_shared<Node>(std::move(n)));
  }
  explicit ProtoFormula(std::shared_ptr<Node> p) : p_(std::move(p)) {}

  // Drops a deep tree without recursion: the children of every node that dies here are moved to
  // a work list before the node goes.
  static void release(std::shared_ptr<const Node> p) {
    std::vector<std::shared_ptr<const Node>> work;
    if (p && p.use_count() == 1) work.push_back(std::move(p));
    while (!work.empty()) {
      std::shared_ptr<const Node> cur = std::move(work.back());
      work.pop_back();
      auto& n = const_cast<Node&>(*cur);
      auto take = [&](ProtoFormula& f) {
        if (f.p_ && f.p_.use_count() == 1) work.push_back(std::move(f.p_));
      };
      if (auto* x = std::get_if<2>(&n)) {
        take(x->operand);
      } else if (auto* c = std::get_if<3>(&n)) {
        take(c->left);
        take(c->right);
      } else if (auto* q = std::get_if<4>(&n)) {
        take(q->body);
      }
    }
  }

  // Lexicographic comparison in constructor order, then fields in order, walked with an explicit
  // stack: the scalar fields of a node are compared before its operands, the left operand's whole
  // tree before the right one's.
  static std::strong_ordering compareFormulas(const ProtoFormula& a, const ProtoFormula& b) {
    std::vector<std::pair<const Node*, const Node*>> work{{a.p_.get(), b.p_.get()}};
    while (!work.empty()) {
      auto [x, y] = work.back();
      work.pop_back();
      if (x == y) continue;
      if (auto c = x->index() <=> y->index(); c != 0) return c;
      switch (x->index()) {
        case 0: {
          auto c = std::get<0>(*x).atom <=> std::get<0>(*y).atom;
          if (c != 0) return c;
          break;
        }
        case 1: {
          auto c = std::get<1>(*x).value <=> std::get<1>(*y).value;
          if (c != 0) return c;
          break;
        }
        case 2: work.emplace_back(std::get<2>(*x).operand.p_.get(), std::get<2>(*y).operand.p_.get()); break;
        case 3: {
          const auto& p = std::get<3>(*x);
          const auto& q = std::get<3>(*y);
          if (auto c = p.conn <=> q.conn; c != 0) return c;
          work.emplace_back(p.right.p_.get(), q.right.p_.get());
          work.emplace_back(p.left.p_.get(), q.left.p_.get());
          break;
        }
        default: {
          const auto& p = std::get<4>(*x);
          const auto& q = std::get<4>(*y);
          if (auto c = p.qua <=> q.qua; c != 0) return c;
          if (auto c = std::compare_strong_order_fallback(p.hint, q.hint); c != 0) return c;
          work.emplace_back(p.body.p_.get(), q.body.p_.get());
          break;
        }
      }
    }
    return std::strong_ordering::equal;
  }

  std::shared_ptr<const Node> p_;
};

template <class T>
using LNAtomOf = ProtoAtom<Unit2, T>;

// Formulas without predicate atoms: lemmas, restrictions, predicate definitions.
using LNFormula = ProtoFormula<Unit2, Hint, term::Name, term::LVar>;
// Formulas as read, whose atoms may apply declared predicates.
using SyntacticLNFormula = ProtoFormula<SyntacticSugar, Hint, term::Name, term::LVar>;
using LNAtom = LNFormula::Atom;
using SyntacticLNAtom = SyntacticLNFormula::Atom;

// ---- debug text and encoding ---------------------------------------------------------------------

template <template <class> class Syn, class H, class K, class V>
void showsPrec(std::string& out, int prec, const ProtoFormula<Syn, H, K, V>& f) {
  switch (f.index()) {
    case 0: utils::showCon(out, prec, "Ato", *f.ifAto()); return;
    case 1: utils::showCon(out, prec, "TF", f.ifTF()->value); return;
    case 2: utils::showCon(out, prec, "Not", f.ifNot()->operand); return;
    case 3: {
      const auto& c = *f.ifConn();
      utils::showCon(out, prec, "Conn", c.conn, c.left, c.right);
      return;
    }
    default: {
      const auto& q = *f.ifQua();
      utils::showCon(out, prec, "Qua", q.qua, q.hint, q.body);
      return;
    }
  }
}

template <template <class> class Syn, class H, class K, class V>
void encode(utils::Encoder& e, const ProtoFormula<Syn, H, K, V>& f) {
  e.byte(static_cast<std::uint8_t>(f.index()));
  switch (f.index()) {
    case 0: e.put(*f.ifAto()); return;
    case 1: e.put(f.ifTF()->value); return;
    case 2: encode(e, f.ifNot()->operand); return;
    case 3: {
      const auto& c = *f.ifConn();
      e.put(c.conn);
      encode(e, c.left);
      encode(e, c.right);
      return;
    }
    default: {
      const auto& q = *f.ifQua();
      e.put(q.qua, q.hint);
      encode(e, q.body);
      return;
    }
  }
}

template <template <class> class Syn, class H, class K, class V>
ProtoFormula<Syn, H, K, V> decode(utils::Decoder& d, utils::Tag<ProtoFormula<Syn, H, K, V>>) {
  using F = ProtoFormula<Syn, H, K, V>;
  switch (d.tag(5)) {
    case 0: return F::ato(d.get<typename F::Atom>());
    case 1: return F::tf(d.get<bool>());
    case 2: return F::neg(decode(d, utils::Tag<F>{}));
    case 3: {
      auto c = d.get<Connective>();
      F l = decode(d, utils::Tag<F>{});
      F r = decode(d, utils::Tag<F>{});
      return F::conn(c, std::move(l), std::move(r));
    }
    default: {
      auto q = d.get<Quantifier>();
      H h = d.get<H>();
      F b = decode(d, utils::Tag<F>{});
      return F::qua(q, std::move(h), std::move(b));
    }
  }
}

// ---- folds and traversals ------------------------------------------------------------------------

// Structural recursion, bottom-up, one function per constructor.
template <class R, class F, class FAto, class FTF, class FNot, class FConn, class FQua>
R foldFormula(FAto&& fAto, FTF&& fTF, FNot&& fNot, FConn&& fConn, FQua&& fQua, const F& f) {
  auto rec = [&](const F& g) {
    return foldFormula<R>(fAto, fTF, fNot, fConn, fQua, g);
  };
  switch (f.index()) {
    case 0: return fAto(*f.ifAto());
    case 1: return fTF(f.ifTF()->value);
    case 2: return fNot(rec(f.ifNot()->operand));
    case 3: {
      const auto& c = *f.ifConn();
      R l = rec(c.left);
      R r = rec(c.right);
      return fConn(c.conn, std::move(l), std::move(r));
    }
    default: {
      const auto& q = *f.ifQua();
      R b = rec(q.body);
      return fQua(q.qua, q.hint, std::move(b));
    }
  }
}

namespace formula_detail {
template <class F2, class F, class Fn>
F2 mapAtomsAt(Fn& fn, const utils::Integer& depth, const F& f) {
  switch (f.index()) {
    case 0: return F2::ato(fn(depth, *f.ifAto()));
    case 1: return F2::tf(f.ifTF()->value);
    case 2: return F2::neg(mapAtomsAt<F2>(fn, depth, f.ifNot()->operand));
    case 3: {
      const auto& c = *f.ifConn();
      F2 l = mapAtomsAt<F2>(fn, depth, c.left);
      F2 r = mapAtomsAt<F2>(fn, depth, c.right);
      return F2::conn(c.conn, std::move(l), std::move(r));
    }
    default: {
      const auto& q = *f.ifQua();
      return F2::qua(q.qua, q.hint, mapAtomsAt<F2>(fn, depth + 1, q.body));
    }
  }
}
}  // namespace formula_detail

// Every atom replaced by fn(depth, atom), depth being the number of quantifiers above it; atoms
// are visited in formula order. The result type is F2 (the same formula type unless given).
template <class F2 = void, class F, class Fn>
auto mapAtoms(Fn&& fn, const F& f) {
  using R = std::conditional_t<std::is_void_v<F2>, F, F2>;
  return formula_detail::mapAtomsAt<R>(fn, utils::Integer(0), f);
}

namespace formula_detail {
template <class F2, class F, class G>
std::optional<F2> traverseAtoms(G& g, const F& f) {
  switch (f.index()) {
    case 0: return g(*f.ifAto());
    case 1: return F2::tf(f.ifTF()->value);
    case 2: {
      auto x = traverseAtoms<F2>(g, f.ifNot()->operand);
      if (!x) return std::nullopt;
      return F2::neg(std::move(*x));
    }
    case 3: {
      const auto& c = *f.ifConn();
      auto l = traverseAtoms<F2>(g, c.left);
      if (!l) return std::nullopt;
      auto r = traverseAtoms<F2>(g, c.right);
      if (!r) return std::nullopt;
      return F2::conn(c.conn, std::move(*l), std::move(*r));
    }
    default: {
      const auto& q = *f.ifQua();
      auto b = traverseAtoms<F2>(g, q.body);
      if (!b) return std::nullopt;
      return F2::qua(q.qua, q.hint, std::move(*b));
    }
  }
}
}  // namespace formula_detail

// Every atom replaced, in formula order, by the formula g yields for it, inserted unchanged. g
// returns an optional: the walk stops at the first atom for which it yields nothing, and no later
// atom is passed to g. Effects (state, errors) live in g's captures.
template <class F2, class F, class G>
std::optional<F2> traverseFormulaAtom(G&& g, const F& f) {
  return formula_detail::traverseAtoms<F2>(g, f);
}

// The same formula without predicate atoms, or nothing when it holds one.
std::optional<LNFormula> toLNFormula(const SyntacticLNFormula& f);

// The map of formula terms, leaf by leaf, rebuilt in normal form.
template <class L2, class L, class Fn>
term::Term<L2> mapTermLits(Fn&& fn, const term::Term<L>& t) {
  return term::mapLits<L2>(t, fn);
}

// Every free variable occurrence mapped through fn, in formula order (atoms left to right, terms
// in the atom's order, leaves left to right); bound indices and constants are not passed to fn,
// hints are left alone. The result is the formula type F2 over fn's variables.
template <class F2, class F, class Fn>
F2 traverseFormula(Fn&& fn, const F& f) {
  using BV2 = typename F2::BV;
  using Lit2 = typename F2::Lit;
  using T2 = typename F2::TermT;
  auto leaf = [&](const typename F::Lit& l) -> Lit2 {
    if (l.isCon()) return Lit2::con(l.getCon());
    const auto& b = l.getVar();
    if (const auto* bd = std::get_if<term::Bound>(&b)) return Lit2::var(BV2(*bd));
    return Lit2::var(BV2(term::Free<typename F2::Var>{fn(std::get<1>(b).var)}));
  };
  auto onTerm = [&](const typename F::TermT& t) -> T2 { return term::mapLits<Lit2>(t, leaf); };
  return mapAtoms<F2>(
      [&](const utils::Integer&, const typename F::Atom& a) { return mapAtomTerms<T2>(onTerm, a); }, f);
}

// fmap over the free variables.
template <class F2, class F, class Fn>
F2 fmapFormula(Fn&& fn, const F& f) {
  return traverseFormula<F2>(fn, f);
}

// Calls fn on every free variable occurrence in formula order.
template <class F, class Fn>
void forEachFree(Fn&& fn, const F& f) {
  std::vector<const F*> work{&f};
  // Pre-order with the left operand first: the formula order of atoms.
  while (!work.empty()) {
    const F* g = work.back();
    work.pop_back();
    switch (g->index()) {
      case 0:
        forEachAtomTerm(
            [&](const typename F::TermT& t) {
              if (!t.hasVars()) return;
              term::foldLits(t, [&](const typename F::Lit& l) {
                if (!l.isVar()) return;
                if (const auto* v = std::get_if<1>(&l.getVar())) fn(v->var);
              });
            },
            *g->ifAto());
        break;
      case 1: break;
      case 2: work.push_back(&g->ifNot()->operand); break;
      case 3:
        work.push_back(&g->ifConn()->right);
        work.push_back(&g->ifConn()->left);
        break;
      default: work.push_back(&g->ifQua()->body); break;
    }
  }
}

// The free variable occurrences in formula order, repetitions kept.
template <class F>
std::vector<typename F::Var> toList(const F& f) {
  std::vector<typename F::Var> out;
  forEachFree([&](const typename F::Var& v) { out.push_back(v); }, f);
  return out;
}

// foldMap into a monoid given by its empty value and combination.
template <class M, class F, class Fn, class Combine>
M foldMapFormula(Fn&& fn, Combine&& combine, M empty, const F& f) {
  M acc = std::move(empty);
  forEachFree([&](const typename F::Var& v) { acc = combine(std::move(acc), fn(v)); }, f);
  return acc;
}

template <class F>
bool nullFrees(const F& f) {
  bool none = true;
  forEachFree([&](const typename F::Var&) { none = false; }, f);
  return none;
}

template <class F>
std::size_t lengthFrees(const F& f) {
  std::size_t n = 0;
  forEachFree([&](const typename F::Var&) { ++n; }, f);
  return n;
}

template <class F>
bool elemFree(const typename F::Var& x, const F& f) {
  bool found = false;
  forEachFree([&](const typename F::Var& v) { found = found || v == x; }, f);
  return found;
}

// The largest and smallest occurrence; fatal on a formula without free variable occurrences.
template <class F>
typename F::Var maximumFree(const F& f) {
  auto vs = toList(f);
  if (vs.empty()) utils::fatal("maximum: empty structure");
  return *std::max_element(vs.begin(), vs.end());
}
template <class F>
typename F::Var minimumFree(const F& f) {
  auto vs = toList(f);
  if (vs.empty()) utils::fatal("minimum: empty structure");
  return *std::min_element(vs.begin(), vs.end());
}

// The distinct free variables in ascending order.
template <class F>
std::vector<typename F::Var> freesSorted(const F& f) {
  auto vs = toList(f);
  std::sort(vs.begin(), vs.end());
  vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
  return vs;
}

// ---- binders and bound indices -------------------------------------------------------------------

// Every free occurrence of x becomes the index of a new binder placed directly around f (at depth
// i, `Bound` i); existing indices are not renumbered. Terms are rebuilt in normal form.
template <class F>
F quantify(const typename F::Var& x, const F& f) {
  using Lit = typename F::Lit;
  using T = typename F::TermT;
  return mapAtoms(
      [&](const utils::Integer& depth, const typename F::Atom& a) {
        auto leaf = [&](const Lit& l) -> Lit {
          if (l.isVar()) {
            if (const auto* v = std::get_if<1>(&l.getVar()); v && v->var == x)
              return Lit::var(typename F::BV(term::Bound{depth}));
          }
          return l;
        };
        return mapAtomTermsSame([&](const T& t) { return t.hasVars() ? term::mapLits<Lit>(t, leaf) : t; },
                                a);
      },
      f);
}

// Adds n to every index that points outside f.
template <class F>
F shiftFreeIndices(const utils::Integer& n, const F& f) {
  using Lit = typename F::Lit;
  using T = typename F::TermT;
  if (n == 0) return f;
  return mapAtoms(
      [&](const utils::Integer& depth, const typename F::Atom& a) {
        auto leaf = [&](const Lit& l) -> Lit {
          if (l.isVar()) {
            if (const auto* b = std::get_if<term::Bound>(&l.getVar()); b && b->index >= depth)
              return Lit::var(typename F::BV(term::Bound{b->index + n}));
          }
          return l;
        };
        return mapAtomTermsSame([&](const T& t) { return t.hasVars() ? term::mapLits<Lit>(t, leaf) : t; },
                                a);
      },
      f);
}

// fn(hint(v), v): a binder builder given the variable's own hint.
template <class Fn, class Var>
auto hinted(Fn&& fn, const Var& v) {
  return fn(hint(v), v);
}

// The opening of one quantifier: run with a fresh-name supply, it draws the variable for the
// binder and replaces the indices that refer to the binder by it. No index is decremented.
template <class F>
struct Opening {
  Hint hint;
  F body;

  template <class S>
  std::pair<term::LVar, F> operator()(S& supply) const {
    using Lit = typename F::Lit;
    using T = typename F::TermT;
    term::LVar x = term::freshLVar(supply, hint.first, hint.second);
    F opened = mapAtoms(
        [&](const utils::Integer& depth, const typename F::Atom& a) {
          auto leaf = [&](const Lit& l) -> Lit {
            if (l.isVar()) {
              if (const auto* b = std::get_if<term::Bound>(&l.getVar()); b && b->index == depth)
                return Lit::var(typename F::BV(term::Free<term::LVar>{x}));
            }
            return l;
          };
          return mapAtomTermsSame(
              [&](const T& t) { return t.hasVars() ? term::mapLits<Lit>(t, leaf) : t; }, a);
        },
        body);
    return {std::move(x), std::move(opened)};
  }
};

template <class F>
std::optional<std::pair<Quantifier, Opening<F>>> openFormula(const F& f) {
  const auto* q = f.ifQua();
  if (!q) return std::nullopt;
  return std::pair<Quantifier, Opening<F>>(q->qua, Opening<F>{q->hint, q->body});
}

// Opens the leading run of quantifiers of the outermost kind, drawing one variable per quantifier,
// outermost first. The first quantifier of the other kind is left closed.
template <class F, class S>
std::tuple<std::vector<term::LVar>, Quantifier, F> openFormulaPrefix(S& supply, const F& f) {
  auto first = openFormula(f);
  if (!first) utils::fatal("openFormulaPrefix: no outermost quantifier");
  const Quantifier q = first->first;
  auto [x1, b1] = first->second(supply);
  std::vector<term::LVar> vars{std::move(x1)};
  F body = std::move(b1);
  for (;;) {
    auto next = openFormula(body);
    if (!next || next->first != q) break;
    auto [x, b] = next->second(supply);
    vars.push_back(std::move(x));
    body = std::move(b);
  }
  return {std::move(vars), q, std::move(body)};
}

// Substitution of a formula given the substitution of one term: every atom at every depth; no
// index is renumbered.
template <class F, class ApplyTerm>
F applyFormulaWith(ApplyTerm&& applyTerm, const F& f) {
  return mapAtoms([&](const utils::Integer&, const typename F::Atom& a) { return applyAtom(applyTerm, a); },
                  f);
}

// The substitution of free variables into a formula over names and variables. (Not called
// `apply`: argument-dependent lookup would prefer std::apply for formulas with pair hints.)
template <template <class> class Syn, class H>
ProtoFormula<Syn, H, term::Name, term::LVar> applyFormula(
    const term::LNSubst& s, const ProtoFormula<Syn, H, term::Name, term::LVar>& f) {
  return applyFormulaWith([&](const term::BLTerm& t) { return term::Apply<term::BLTerm>::apply(s, t); }, f);
}

// ---- builders --------------------------------------------------------------------------------------

template <class F>
F forAll(typename F::HintType h, const typename F::Var& x, const F& body) {
  return F::qua(Quantifier::All, std::move(h), quantify(x, body));
}
template <class F>
F exists(typename F::HintType h, const typename F::Var& x, const F& body) {
  return F::qua(Quantifier::Ex, std::move(h), quantify(x, body));
}

// The connective builders (written `.&&.`, `.||.`, `.==>.`, `.<=>.` in formulas built by hand).
template <class F>
F fAnd(F l, F r) {
  return F::conn(Connective::And, std::move(l), std::move(r));
}
template <class F>
F fOr(F l, F r) {
  return F::conn(Connective::Or, std::move(l), std::move(r));
}
template <class F>
F fImp(F l, F r) {
  return F::conn(Connective::Imp, std::move(l), std::move(r));
}
template <class F>
F fIff(F l, F r) {
  return F::conn(Connective::Iff, std::move(l), std::move(r));
}

// ---- simplification --------------------------------------------------------------------------------

// Removes truth constants and equations between identical terms, bottom-up in one pass.
template <class F>
F simplifyFormula(const F& f) {
  switch (f.index()) {
    case 0: {
      const auto& a = *f.ifAto();
      if (const auto* e = std::get_if<1>(&a); e && e->left == e->right) return F::tf(true);
      return f;
    }
    case 1: return f;
    case 2: {
      F a = simplifyFormula(f.ifNot()->operand);
      if (a.isTF(true)) return F::tf(false);
      if (a.isTF(false)) return F::tf(true);
      return F::neg(std::move(a));
    }
    case 3: {
      const auto& c = *f.ifConn();
      F a = simplifyFormula(c.left);
      F b = simplifyFormula(c.right);
      const bool aT = a.isTF(true), aF = a.isTF(false), bT = b.isTF(true), bF = b.isTF(false);
      switch (c.conn) {
        case Connective::And:
          if (aF || bF) return F::tf(false);
          if (aT) return b;
          if (bT) return a;
          break;
        case Connective::Or:
          if (aF) return b;
          if (bF) return a;
          if (aT || bT) return F::tf(true);
          break;
        case Connective::Imp:
          if (aF) return F::tf(true);
          if (aT) return b;
          if (bF) return F::neg(std::move(a));
          if (bT) return F::tf(true);
          break;
        case Connective::Iff:
          if (aT) return b;
          if (bT) return a;
          if (aF && bF) return F::tf(true);
          if (bF) return F::neg(std::move(a));
          if (aF) return F::neg(std::move(b));
          break;
      }
      return F::conn(c.conn, std::move(a), std::move(b));
    }
    default: {
      const auto& q = *f.ifQua();
      F b = simplifyFormula(q.body);
      if (const auto* t = b.ifTF()) return F::tf(t->value);
      return F::qua(q.qua, q.hint, std::move(b));
    }
  }
}

// ---- normal forms ----------------------------------------------------------------------------------

namespace formula_detail {
template <class F>
F nnfNeg(const F& x);
}

// Negation normal form: negations only directly above atoms and truth values, no implication or
// equivalence. Quantifiers keep their hints; no index changes.
template <class F>
F nnf(const F& f) {
  switch (f.index()) {
    case 0:
    case 1: return f;
    case 2: return formula_detail::nnfNeg(f.ifNot()->operand);
    case 3: {
      const auto& c = *f.ifConn();
      switch (c.conn) {
        case Connective::And: {
          F l = nnf(c.left);
          F r = nnf(c.right);
          return fAnd(std::move(l), std::move(r));
        }
        case Connective::Or: {
          F l = nnf(c.left);
          F r = nnf(c.right);
          return fOr(std::move(l), std::move(r));
        }
        case Connective::Imp: {
          F l = formula_detail::nnfNeg(c.left);
          F r = nnf(c.right);
          return fOr(std::move(l), std::move(r));
        }
        case Connective::Iff: {
          F a = nnf(c.left);
          F b = nnf(c.right);
          F na = formula_detail::nnfNeg(c.left);
          F nb = formula_detail::nnfNeg(c.right);
          return fOr(fAnd(std::move(a), std::move(b)), fAnd(std::move(na), std::move(nb)));
        }
      }
      utils::unreachable("nnf");
    }
    default: {
      const auto& q = *f.ifQua();
      return F::qua(q.qua, q.hint, nnf(q.body));
    }
  }
}

namespace formula_detail {
// nnf of the negation of x.
template <class F>
F nnfNeg(const F& x) {
  switch (x.index()) {
    case 0:
    case 1: return F::neg(x);
    case 2: return nnf(x.ifNot()->operand);
    case 3: {
      const auto& c = *x.ifConn();
      switch (c.conn) {
        case Connective::And: {
          F l = nnfNeg(c.left);
          F r = nnfNeg(c.right);
          return fOr(std::move(l), std::move(r));
        }
        case Connective::Or: {
          F l = nnfNeg(c.left);
          F r = nnfNeg(c.right);
          return fAnd(std::move(l), std::move(r));
        }
        case Connective::Imp: {
          F l = nnf(c.left);
          F r = nnfNeg(c.right);
          return fAnd(std::move(l), std::move(r));
        }
        case Connective::Iff: {
          F a = nnf(c.left);
          F nb = nnfNeg(c.right);
          F na = nnfNeg(c.left);
          F b = nnf(c.right);
          return fOr(fAnd(std::move(a), std::move(nb)), fAnd(std::move(na), std::move(b)));
        }
      }
      utils::unreachable("nnf");
    }
    default: {
      const auto& q = *x.ifQua();
      const Quantifier dual = q.qua == Quantifier::All ? Quantifier::Ex : Quantifier::All;
      return F::qua(dual, q.hint, nnfNeg(q.body));
    }
  }
}
}  // namespace formula_detail

// Moves the leading quantifiers of the operands of a top conjunction or disjunction out, the left
// operand's first; merges a universal pair under a conjunction (an existential pair under a
// disjunction) with equal hints. Any other formula is returned unchanged. A loop over the chain of
// pulled quantifiers, so long prefixes take no stack.
template <class F>
F pullquants(const F& f) {
  std::vector<std::pair<Quantifier, typename F::HintType>> prefix;
  F cur = f;
  for (;;) {
    const auto* c = cur.ifConn();
    if (!c || (c->conn != Connective::And && c->conn != Connective::Or)) break;
    const auto* ql = c->left.ifQua();
    const auto* qr = c->right.ifQua();
    const Quantifier merging = c->conn == Connective::And ? Quantifier::All : Quantifier::Ex;
    if (ql && qr && ql->qua == merging && qr->qua == merging && ql->hint == qr->hint) {
      prefix.emplace_back(merging, ql->hint);
      F next = F::conn(c->conn, ql->body, qr->body);
      cur = std::move(next);
    } else if (ql) {
      prefix.emplace_back(ql->qua, ql->hint);
      F next = F::conn(c->conn, ql->body, shiftFreeIndices(1, c->right));
      cur = std::move(next);
    } else if (qr) {
      prefix.emplace_back(qr->qua, qr->hint);
      F next = F::conn(c->conn, shiftFreeIndices(1, c->left), qr->body);
      cur = std::move(next);
    } else {
      break;
    }
  }
  for (auto it = prefix.rbegin(); it != prefix.rend(); ++it) cur = F::qua(it->first, it->second, cur);
  return cur;
}

// Prenex form of a formula in negation normal form; quantifiers below a negation, implication or
// equivalence stay where they are.
template <class F>
F prenex(const F& f) {
  if (const auto* q = f.ifQua()) return F::qua(q->qua, q->hint, prenex(q->body));
  if (const auto* c = f.ifConn(); c && (c->conn == Connective::And || c->conn == Connective::Or)) {
    F l = prenex(c->left);
    F r = prenex(c->right);
    return pullquants(F::conn(c->conn, std::move(l), std::move(r)));
  }
  return f;
}

template <class F>
F pnf(const F& f) {
  return simplifyFormula(prenex(nnf(simplifyFormula(f))));
}

}  // namespace diduro

// The term layer's classes for formulas over names and variables: free variables (bound indices
// are never visited; formulas report no occurrences with context) and substitution.
namespace term {

template <template <class> class Syn, class H>
struct HasFrees<diduro::ProtoFormula<Syn, H, Name, LVar>> {
  using F = diduro::ProtoFormula<Syn, H, Name, LVar>;
  template <class Fn>
  static void foldFrees(Fn& f, const F& x) {
    diduro::forEachFree(f, x);
  }
  template <class Fn>
  static void foldFreesOcc(Fn&, const Occurrence&, const F&) {}
  template <class Fn>
  static F mapFrees(Fn& f, const F& x) {
    return diduro::traverseFormula<F>(f, x);
  }
};

template <template <class> class Syn, class H>
struct Apply<diduro::ProtoFormula<Syn, H, Name, LVar>> {
  using F = diduro::ProtoFormula<Syn, H, Name, LVar>;
  static F apply(const LNSubst& s, const F& x) { return diduro::applyFormula(s, x); }
};

}  // namespace term
