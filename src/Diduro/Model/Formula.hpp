// Trace formulas: first-order formulas over atoms whose bound variables are de Bruijn indices
// (`Bound` 0 is bound by the innermost enclosing quantifier); quantifiers keep only a hint of the
// variable they bind. Nodes are shared and immutable; comparison and release walk the tree with an
// explicit stack, so formulas of any depth can be compared and dropped.
#pragma once

#include <algorithm>
#include <array>
#include <boost/container/small_vector.hpp>
#include <boost/describe/enum.hpp>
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
#include "term/Apply.hpp"
#include "term/Codec.hpp"
#include "term/HasFrees.hpp"
#include "term/LSort.hpp"
#include "term/LTerm.hpp"
#include "term/LVar.hpp"
#include "term/Macro.hpp"
#include "term/Name.hpp"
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
inline int fromConnective(Connective c) {
  return static_cast<int>(c);
}
inline int fromQuantifier(Quantifier q) {
  return static_cast<int>(q);
}

// Index ranges over an enumeration with `count` constructors: from, from-then, from-to and
// from-then-to. A from-then range runs up to the last constructor when its second element is not
// below its first, down to the first otherwise. A step of zero would never end: it yields the
// first element once.
std::vector<int> enumIndexRange(int count, int from, std::optional<int> then,
                                std::optional<int> to);
template <class E, int Count>
std::vector<E> enumRange(E from, std::optional<E> then, std::optional<E> to) {
  std::optional<int> t, u;
  if (then) t = static_cast<int>(*then);
  if (to) u = static_cast<int>(*to);
  std::vector<E> out;
  for (int i : enumIndexRange(Count, static_cast<int>(from), t, u))
    out.push_back(static_cast<E>(i));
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
inline Hint hint(const term::LVar& v) {
  return Hint(v.name, v.sort);
}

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
  template <class T>
  using Sugar = Syn<T>;

  static ProtoFormula ato(Atom a) { return make(kAto, Ato<ProtoFormula>{std::move(a)}); }
  static ProtoFormula tf(bool b) { return make(kTF, TF<ProtoFormula>{b}); }
  static ProtoFormula neg(ProtoFormula f) { return make(kNot, Not<ProtoFormula>{std::move(f)}); }
  static ProtoFormula conn(Connective c, ProtoFormula l, ProtoFormula r) {
    return make(kConn, Conn<ProtoFormula>{c, std::move(l), std::move(r)});
  }
  static ProtoFormula qua(Quantifier q, H h, ProtoFormula body) {
    return make(kQua, Qua<ProtoFormula>{q, std::move(h), std::move(body)});
  }

  // The constructor's position: atom, constant, negation, connective, quantifier.
  std::size_t index() const { return p_->kind; }
  const Atom* ifAto() const {
    auto* n = ifKind<Ato<ProtoFormula>>(kAto);
    return n ? &n->atom : nullptr;
  }
  const TF<ProtoFormula>* ifTF() const { return ifKind<TF<ProtoFormula>>(kTF); }
  const Not<ProtoFormula>* ifNot() const { return ifKind<Not<ProtoFormula>>(kNot); }
  const Conn<ProtoFormula>* ifConn() const { return ifKind<Conn<ProtoFormula>>(kConn); }
  const Qua<ProtoFormula>* ifQua() const { return ifKind<Qua<ProtoFormula>>(kQua); }
  bool isTF(bool b) const {
    auto* t = ifTF();
    return t && t->value == b;
  }
  const void* identity() const { return p_.get(); }

  ProtoFormula(const ProtoFormula&) = default;
  ProtoFormula(ProtoFormula&&) noexcept = default;
  // The old value goes through `release` too: overwriting the last handle of a deep formula must
  // not free it recursively.
  ProtoFormula& operator=(ProtoFormula o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  // Only a last handle of a node with operands needs the walk; every other handle dies inline.
  ~ProtoFormula() {
    if (p_ && p_->kind >= kNot && p_.use_count() == 1) release(std::move(p_));
  }

  friend bool operator==(const ProtoFormula& a, const ProtoFormula& b) {
    return compareFormulas(a, b) == 0;
  }
  friend std::strong_ordering operator<=>(const ProtoFormula& a, const ProtoFormula& b) {
    return compareFormulas(a, b);
  }

 private:
  static constexpr std::uint8_t kAto = 0, kTF = 1, kNot = 2, kConn = 3, kQua = 4;

  // Every node is allocated at the size of its own constructor, behind a head that names it: an
  // atom is several times the size of a connective or a quantifier, which make up most nodes.
  struct Head {
    std::uint8_t kind;
  };
  template <class N>
  struct Held : Head {
    Held(std::uint8_t k, N&& n) : Head{k}, value(std::move(n)) {}
    N value;
  };
  template <class N>
  static const N& held(const Head& h) {
    return static_cast<const Held<N>&>(h).value;
  }
  template <class N>
  const N* ifKind(std::uint8_t k) const {
    return p_->kind == k ? &held<N>(*p_) : nullptr;
  }

  template <class N>
  static ProtoFormula make(std::uint8_t kind, N n) {
    // Created non-const, so that the release below may take the children of a dying node.
    return ProtoFormula(std::make_shared<Held<N>>(kind, std::move(n)));
  }
  explicit ProtoFormula(std::shared_ptr<const Head> p) : p_(std::move(p)) {}

  // Drops a deep tree without recursion: the children of every node that dies here are moved to
  // a work list before the node goes.
  static void release(std::shared_ptr<const Head> p);
  // Lexicographic comparison in constructor order, then fields in order, walked with an explicit
  // stack: the scalar fields of a node are compared before its operands, the left operand's whole
  // tree before the right one's.
  static std::strong_ordering compareFormulas(const ProtoFormula& a, const ProtoFormula& b);

  std::shared_ptr<const Head> p_;
};

// Out of the class, so that an explicit instantiation declaration keeps them out of every unit
// that only holds, copies or compares formulas.
template <template <class> class Syn, class H, class K, class V>
void ProtoFormula<Syn, H, K, V>::release(std::shared_ptr<const Head> p) {
  // An atom or a constant has no operands to unlink: it dies here as any shared node does.
  if (!p || p.use_count() != 1 || p->kind < kNot) return;
  boost::container::small_vector<std::shared_ptr<const Head>, 16> work;
  work.push_back(std::move(p));
  while (!work.empty()) {
    std::shared_ptr<const Head> cur = std::move(work.back());
    work.pop_back();
    auto take = [&](const ProtoFormula& f) {
      auto& g = const_cast<ProtoFormula&>(f);
      if (g.p_ && g.p_.use_count() == 1) work.push_back(std::move(g.p_));
    };
    switch (cur->kind) {
      case kNot:
        take(held<Not<ProtoFormula>>(*cur).operand);
        break;
      case kConn: {
        const auto& c = held<Conn<ProtoFormula>>(*cur);
        take(c.left);
        take(c.right);
        break;
      }
      case kQua:
        take(held<Qua<ProtoFormula>>(*cur).body);
        break;
      default:
        break;
    }
  }
}

template <template <class> class Syn, class H, class K, class V>
std::strong_ordering ProtoFormula<Syn, H, K, V>::compareFormulas(const ProtoFormula& a,
                                                                 const ProtoFormula& b) {
  std::vector<std::pair<const Head*, const Head*>> work{{a.p_.get(), b.p_.get()}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x == y) continue;
    if (auto c = x->kind <=> y->kind; c != 0) return c;
    switch (x->kind) {
      case kAto: {
        auto c = held<Ato<ProtoFormula>>(*x).atom <=> held<Ato<ProtoFormula>>(*y).atom;
        if (c != 0) return c;
        break;
      }
      case kTF: {
        auto c = held<TF<ProtoFormula>>(*x).value <=> held<TF<ProtoFormula>>(*y).value;
        if (c != 0) return c;
        break;
      }
      case kNot:
        work.emplace_back(held<Not<ProtoFormula>>(*x).operand.p_.get(),
                          held<Not<ProtoFormula>>(*y).operand.p_.get());
        break;
      case kConn: {
        const auto& p = held<Conn<ProtoFormula>>(*x);
        const auto& q = held<Conn<ProtoFormula>>(*y);
        if (auto c = p.conn <=> q.conn; c != 0) return c;
        work.emplace_back(p.right.p_.get(), q.right.p_.get());
        work.emplace_back(p.left.p_.get(), q.left.p_.get());
        break;
      }
      default: {
        const auto& p = held<Qua<ProtoFormula>>(*x);
        const auto& q = held<Qua<ProtoFormula>>(*y);
        if (auto c = p.qua <=> q.qua; c != 0) return c;
        if (auto c = std::compare_strong_order_fallback(p.hint, q.hint); c != 0) return c;
        work.emplace_back(p.body.p_.get(), q.body.p_.get());
        break;
      }
    }
  }
  return std::strong_ordering::equal;
}

template <class T>
using LNAtomOf = ProtoAtom<Unit2, T>;

// Formulas without predicate atoms: lemmas, restrictions, predicate definitions.
using LNFormula = ProtoFormula<Unit2, Hint, term::Name, term::LVar>;
// Formulas as read, whose atoms may apply declared predicates.
using SyntacticLNFormula = ProtoFormula<SyntacticSugar, Hint, term::Name, term::LVar>;
// Nearly every unit compares and drops formulas of these types: their members are compiled once,
// in Formula.cpp.
extern template class ProtoFormula<Unit2, Hint, term::Name, term::LVar>;
extern template class ProtoFormula<SyntacticSugar, Hint, term::Name, term::LVar>;
using LNAtom = LNFormula::Atom;
using SyntacticLNAtom = SyntacticLNFormula::Atom;

// ---- debug text and encoding --------------------------------------------------------------------

// ---- the walk -----------------------------------------------------------------------------------
// Every recursive operation on formulas runs through this walk, which keeps its own stack on the
// heap: formulas nested to any depth (long conjunction chains, thousands of binders) are walked
// without exhausting the thread's stack.

namespace formula_detail {

// The children a node asks to visit, in order, each with the value it inherits.
template <class F, class Inh>
struct Kids {
  std::array<const F*, 4> node{};
  std::array<Inh, 4> inh{};
  int n = 0;
  void push(const F& f, Inh i) {
    node[n] = &f;
    inh[n] = std::move(i);
    ++n;
  }
};

template <class F, class Inh, class R>
struct Frame {
  const F* node = nullptr;
  Inh inh{};
  Kids<F, Inh> kids;
  int next = 0;
  std::array<std::optional<R>, 4> results;
};

// The walk's stack: frames in chunks that never move, so that a deep walk never moves a frame, and
// chunks kept for reuse as the walk goes down and up again. The first chunk is small and each next
// one twice the size (up to a cap): most formulas are shallow, and a walk runs for every
// substitution, binder and check, so a walk must not pay for a deep stack it does not use.
template <class Fr>
class FrameStack {
 public:
  FrameStack() = default;
  FrameStack(const FrameStack&) = delete;
  FrameStack& operator=(const FrameStack&) = delete;
  // A walk that ran to its end leaves every frame cleared: its first chunk serves the thread's
  // next walk, since nearly every walk needs no other and one runs for every substitution.
  ~FrameStack() {
    if (size_ == 0 && !chunks_.empty() && !spare()) spare() = std::move(chunks_.front().frames);
  }
  bool empty() const { return size_ == 0; }
  Fr& back() { return chunks_[chunk_].frames[used_ - 1]; }
  Fr& push() {
    if (chunks_.empty()) {
      add(kFirst);
    } else if (used_ == chunks_[chunk_].size) {
      if (chunk_ + 1 == chunks_.size()) add(std::min(chunks_[chunk_].size * 2, kMax));
      ++chunk_;
      used_ = 0;
    }
    ++size_;
    return chunks_[chunk_].frames[used_++];
  }
  // The frame is cleared, so that what it holds is released now.
  void pop() {
    back() = Fr{};
    --size_;
    if (--used_ == 0 && chunk_ > 0) {
      --chunk_;
      used_ = chunks_[chunk_].size;
    }
  }

 private:
  static constexpr std::size_t kFirst = 16;
  static constexpr std::size_t kMax = 1024;
  struct Chunk {
    std::unique_ptr<Fr[]> frames;
    std::size_t size;
  };
  void add(std::size_t n) {
    if (n == kFirst && spare()) {
      chunks_.push_back(Chunk{std::move(spare()), n});
      return;
    }
    chunks_.push_back(Chunk{std::make_unique<Fr[]>(n), n});
  }
  static std::unique_ptr<Fr[]>& spare() {
    thread_local std::unique_ptr<Fr[]> chunk;
    return chunk;
  }
  boost::container::small_vector<Chunk, 4> chunks_;
  std::size_t chunk_ = 0;  // the chunk holding the top frame
  std::size_t used_ = 0;   // frames in use in that chunk
  std::size_t size_ = 0;
};

}  // namespace formula_detail

// The results of a node's children, in the order the node asked for them.
template <class R>
struct KidResults {
  std::array<std::optional<R>, 4>* rs;
  R& operator[](int i) const { return *(*rs)[i]; }
};

// Depth-first walk: `down(node, inh, kids)` is called when a node is entered and pushes the
// children to visit with their inherited values; `up(node, inh, results)` is called after its
// children, in the same order as the recursion would, and yields the node's result. An absent
// result ends the walk at once: no later node is entered, and the walk yields nothing.
template <class R, class F, class Inh, class Down, class Up>
std::optional<R> walkFormula(const F& root, Inh inh0, Down&& down, Up&& up) {
  using Fr = formula_detail::Frame<F, Inh, R>;
  formula_detail::FrameStack<Fr> stack;
  auto enter = [&](const F* n, Inh inh) {
    Fr& fr = stack.push();
    fr.node = n;
    fr.inh = std::move(inh);
    down(*n, fr.inh, fr.kids);
  };
  enter(&root, std::move(inh0));
  while (true) {
    Fr& fr = stack.back();
    if (fr.next < fr.kids.n) {
      const int i = fr.next++;
      const F* child = fr.kids.node[i];
      Inh inh = std::move(fr.kids.inh[i]);
      enter(child, std::move(inh));
      continue;
    }
    std::optional<R> r = up(*fr.node, fr.inh, KidResults<R>{&fr.results});
    stack.pop();
    if (!r || stack.empty()) return r;
    Fr& parent = stack.back();
    parent.results[parent.next - 1] = std::move(r);
  }
}

// The children of a node in field order, all inheriting the same value.
template <class F, class Inh>
void pushOperands(const F& f, const Inh& inh, formula_detail::Kids<F, Inh>& kids) {
  if (const auto* n = f.ifNot()) {
    kids.push(n->operand, inh);
  } else if (const auto* c = f.ifConn()) {
    kids.push(c->left, inh);
    kids.push(c->right, inh);
  } else if (const auto* q = f.ifQua()) {
    kids.push(q->body, inh);
  }
}

struct NoInh {};

template <template <class> class Syn, class H, class K, class V>
void showsPrec(std::string& out, int prec, const ProtoFormula<Syn, H, K, V>& f) {
  using F = ProtoFormula<Syn, H, K, V>;
  // Written front to back: a node writes its name and plain fields when entered, its closing
  // parenthesis when left. The inherited value is the surrounding precedence.
  walkFormula<bool>(
      f, prec,
      [&](const F& g, int& p, formula_detail::Kids<F, int>& kids) {
        // A negative value marks an operand: a blank, then the text at precedence -p - 1.
        int prec = p;
        if (prec < 0) {
          out += ' ';
          prec = -prec - 1;
        }
        const bool paren = prec >= utils::kAppPrec;
        if (paren) out += '(';
        switch (g.index()) {
          case 0:
            out += "Ato ";
            utils::showsPrec(out, utils::kAppPrec, *g.ifAto());
            break;
          case 1:
            out += g.ifTF()->value ? "TF True" : "TF False";
            break;
          case 2:
            out += "Not";
            break;
          case 3:
            out += "Conn ";
            utils::showsPrec(out, utils::kAppPrec, g.ifConn()->conn);
            break;
          default:
            out += "Qua ";
            utils::showsPrec(out, utils::kAppPrec, g.ifQua()->qua);
            out += ' ';
            utils::showsPrec(out, utils::kAppPrec, g.ifQua()->hint);
            break;
        }
        pushOperands(g, -utils::kAppPrec - 1, kids);
        p = paren ? 1 : 0;
      },
      [&](const F&, int& p, KidResults<bool>) -> std::optional<bool> {
        if (p == 1) out += ')';
        return true;
      });
}

template <template <class> class Syn, class H, class K, class V>
void encode(utils::Encoder& e, const ProtoFormula<Syn, H, K, V>& f) {
  using F = ProtoFormula<Syn, H, K, V>;
  walkFormula<bool>(
      f, NoInh{},
      [&](const F& g, NoInh&, formula_detail::Kids<F, NoInh>& kids) {
        e.byte(static_cast<std::uint8_t>(g.index()));
        switch (g.index()) {
          case 0:
            e.put(*g.ifAto());
            break;
          case 1:
            e.put(g.ifTF()->value);
            break;
          case 2:
            break;
          case 3:
            e.put(g.ifConn()->conn);
            break;
          default:
            e.put(g.ifQua()->qua, g.ifQua()->hint);
            break;
        }
        pushOperands(g, NoInh{}, kids);
      },
      [](const F&, NoInh&, KidResults<bool>) -> std::optional<bool> { return true; });
}

// Reads nodes front to back, keeping the nodes that still wait for operands on a heap stack.
template <template <class> class Syn, class H, class K, class V>
ProtoFormula<Syn, H, K, V> decode(utils::Decoder& d, utils::Tag<ProtoFormula<Syn, H, K, V>>) {
  using F = ProtoFormula<Syn, H, K, V>;
  struct Pending {
    explicit Pending(std::size_t k) : kind(k) {}
    std::size_t kind;
    Connective conn = Connective::And;
    Quantifier qua = Quantifier::All;
    std::optional<H> hint;
    std::optional<F> left;
  };
  std::vector<Pending> open;
  for (;;) {
    std::optional<F> done;
    const std::size_t kind = d.tag(5);
    switch (kind) {
      case 0:
        done = F::ato(d.get<typename F::Atom>());
        break;
      case 1:
        done = F::tf(d.get<bool>());
        break;
      case 2:
        open.push_back(Pending{2});
        break;
      case 3: {
        Pending p{3};
        p.conn = d.get<Connective>();
        open.push_back(std::move(p));
        break;
      }
      default: {
        Pending p{4};
        p.qua = d.get<Quantifier>();
        p.hint = d.get<H>();
        open.push_back(std::move(p));
        break;
      }
    }
    // A finished node completes its waiting parents as far as it can.
    while (done) {
      if (open.empty()) return std::move(*done);
      Pending& top = open.back();
      if (top.kind == 3 && !top.left) {
        top.left = std::move(done);
        done.reset();
        break;
      }
      F node = top.kind == 2   ? F::neg(std::move(*done))
               : top.kind == 3 ? F::conn(top.conn, std::move(*top.left), std::move(*done))
                               : F::qua(top.qua, std::move(*top.hint), std::move(*done));
      open.pop_back();
      done = std::move(node);
    }
  }
}

// ---- folds and traversals -----------------------------------------------------------------------

// Structural recursion, bottom-up, one function per constructor.
template <class R, class F, class FAto, class FTF, class FNot, class FConn, class FQua>
R foldFormula(FAto&& fAto, FTF&& fTF, FNot&& fNot, FConn&& fConn, FQua&& fQua, const F& f) {
  return *walkFormula<R>(
      f, NoInh{},
      [](const F& g, NoInh&, formula_detail::Kids<F, NoInh>& kids) {
        pushOperands(g, NoInh{}, kids);
      },
      [&](const F& g, NoInh&, KidResults<R> rs) -> std::optional<R> {
        switch (g.index()) {
          case 0:
            return fAto(*g.ifAto());
          case 1:
            return fTF(g.ifTF()->value);
          case 2:
            return fNot(std::move(rs[0]));
          case 3:
            return fConn(g.ifConn()->conn, std::move(rs[0]), std::move(rs[1]));
          default:
            return fQua(g.ifQua()->qua, g.ifQua()->hint, std::move(rs[0]));
        }
      });
}

// Every atom replaced by fn(depth, atom), depth being the number of quantifiers above it; atoms
// are visited in formula order. The result type is F2 (the same formula type unless given).
template <class F2 = void, class F, class Fn>
auto mapAtoms(Fn&& fn, const F& f) {
  using R = std::conditional_t<std::is_void_v<F2>, F, F2>;
  return *walkFormula<R>(
      f, utils::Integer(0),
      [](const F& g, utils::Integer& depth, formula_detail::Kids<F, utils::Integer>& kids) {
        if (g.ifQua()) {
          kids.push(g.ifQua()->body, depth + 1);
        } else {
          pushOperands(g, depth, kids);
        }
      },
      [&](const F& g, utils::Integer& depth, KidResults<R> rs) -> std::optional<R> {
        if constexpr (std::is_same_v<R, F>) {
          // A node whose atom or operands came back unchanged is kept rather than built again:
          // binders and substitutions leave most of a formula as it is.
          auto same = [&](int i, const F& old) { return rs[i].identity() == old.identity(); };
          switch (g.index()) {
            case 0: {
              auto a = fn(depth, *g.ifAto());
              if (a == *g.ifAto()) return g;
              return R::ato(std::move(a));
            }
            case 1:
              return g;
            case 2:
              if (same(0, g.ifNot()->operand)) return g;
              return R::neg(std::move(rs[0]));
            case 3:
              if (same(0, g.ifConn()->left) && same(1, g.ifConn()->right)) return g;
              return R::conn(g.ifConn()->conn, std::move(rs[0]), std::move(rs[1]));
            default:
              if (same(0, g.ifQua()->body)) return g;
              return R::qua(g.ifQua()->qua, g.ifQua()->hint, std::move(rs[0]));
          }
        } else {
          switch (g.index()) {
            case 0:
              return R::ato(fn(depth, *g.ifAto()));
            case 1:
              return R::tf(g.ifTF()->value);
            case 2:
              return R::neg(std::move(rs[0]));
            case 3:
              return R::conn(g.ifConn()->conn, std::move(rs[0]), std::move(rs[1]));
            default:
              return R::qua(g.ifQua()->qua, g.ifQua()->hint, std::move(rs[0]));
          }
        }
      });
}

// Every atom replaced, in formula order, by the formula g yields for it, inserted unchanged. g
// returns an optional: the walk stops at the first atom for which it yields nothing, and no later
// atom is passed to g. Effects (state, errors) live in g's captures.
template <class F2, class F, class G>
std::optional<F2> traverseFormulaAtom(G&& g, const F& f) {
  return walkFormula<F2>(
      f, NoInh{},
      [](const F& x, NoInh&, formula_detail::Kids<F, NoInh>& kids) {
        pushOperands(x, NoInh{}, kids);
      },
      [&](const F& x, NoInh&, KidResults<F2> rs) -> std::optional<F2> {
        switch (x.index()) {
          case 0:
            return g(*x.ifAto());
          case 1:
            return F2::tf(x.ifTF()->value);
          case 2:
            return F2::neg(std::move(rs[0]));
          case 3:
            return F2::conn(x.ifConn()->conn, std::move(rs[0]), std::move(rs[1]));
          default:
            return F2::qua(x.ifQua()->qua, x.ifQua()->hint, std::move(rs[0]));
        }
      });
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
//
// Sharing: each term of an atom is rebuilt by term::mapLits, which in a term of more than
// term::detail::kMemoMinSize (64) nodes rebuilds a subterm of more than eight nodes that occurs
// more than once (as one shared node) only once and reuses its image: fn sees the variables of
// such a subterm once, not once per occurrence. In smaller terms, for smaller subterms and across
// different terms, fn is called once per occurrence. So fn must map a variable alike whenever it
// is called (a renaming); a step that counts or numbers occurrences sees the first occurrence of
// a shared subterm only.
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
      [&](const utils::Integer&, const typename F::Atom& a) { return mapAtomTerms<T2>(onTerm, a); },
      f);
}

// fmap over the free variables.
template <class F2, class F, class Fn>
F2 fmapFormula(Fn&& fn, const F& f) {
  return traverseFormula<F2>(fn, f);
}

// Every free variable replaced by x (`<$`).
template <class F2, class F>
F2 replaceFrees(const typename F2::Var& x, const F& f) {
  return traverseFormula<F2>([&](const typename F::Var&) { return x; }, f);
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
      case 1:
        break;
      case 2:
        work.push_back(&g->ifNot()->operand);
        break;
      case 3:
        work.push_back(&g->ifConn()->right);
        work.push_back(&g->ifConn()->left);
        break;
      default:
        work.push_back(&g->ifQua()->body);
        break;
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

// ---- binders and bound indices ------------------------------------------------------------------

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
        return mapAtomTermsSame(
            [&](const T& t) { return t.hasVars() ? term::mapLits<Lit>(t, leaf) : t; }, a);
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
        return mapAtomTermsSame(
            [&](const T& t) { return t.hasVars() ? term::mapLits<Lit>(t, leaf) : t; }, a);
      },
      f);
}

// fn(hint(v), v): a binder builder given the variable's own hint.
template <class Fn, class Var>
auto hinted(Fn&& fn, const Var& v) {
  return fn(hint(v), v);
}

// Substitution of a formula given the substitution of one term: every atom at every depth; no
// index is renumbered.
template <class F, class ApplyTerm>
F applyFormulaWith(ApplyTerm&& applyTerm, const F& f) {
  return mapAtoms(
      [&](const utils::Integer&, const typename F::Atom& a) { return applyAtom(applyTerm, a); }, f);
}

// The substitution of free variables into a formula over names and variables. (Not called
// `apply`: argument-dependent lookup would prefer std::apply for formulas with pair hints.)
template <template <class> class Syn, class H>
ProtoFormula<Syn, H, term::Name, term::LVar> applyFormula(
    const term::LNSubst& s, const ProtoFormula<Syn, H, term::Name, term::LVar>& f) {
  return applyFormulaWith(
      [&](const term::BLTerm& t) { return term::Apply<term::BLTerm>::apply(s, t); }, f);
}

// ---- builders -----------------------------------------------------------------------------------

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

// The theory's macros expanded in every term of every atom, bound indices passed along as leaves.
// With no macros, the formula itself.
LNFormula applyMacroInFormula(const std::vector<term::LNMacro>& macros, const LNFormula& f);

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
