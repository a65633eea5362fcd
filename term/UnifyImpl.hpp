// The native free-theory unifier and matcher behind Unify.hpp, generic over the constant type.
#pragma once

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <cassert>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include "term/Unify.hpp"
#include "term/Walk.hpp"
#include "utils/Fatal.hpp"

namespace term {

namespace detail {

// Walks that recurse once per level do so only this deep; deeper parts go to an explicit stack.
inline constexpr int kMaxRecursion = 64;

// Bindings of variables, keyed by the variable's leaf node (equal variables are one node), to
// terms that outlive the computation (the inputs and their subterms), in the order they were
// made. Few are scanned for; many are indexed.
template <class T>
class VarBindings {
 public:
  struct Entry {
    const void* id;
    const T* var;
    const T* val;
  };

  const T* find(const T& var) const {
    const Entry* e = entry(var.identity());
    return e ? e->val : nullptr;
  }
  void bind(const T& var, const T* val) {
    items_.push_back({var.identity(), &var, val});
    if (items_.size() == kScanLimit) {
      for (std::size_t i = 0; i < items_.size(); ++i)
        index_.insert(items_[i].id, static_cast<std::uint32_t>(i));
    } else if (items_.size() > kScanLimit) {
      index_.insert(var.identity(), static_cast<std::uint32_t>(items_.size() - 1));
    }
  }
  // A bound variable's binding replaced by an equal term (the end of its chain).
  void rebind(const T& var, const T* val) { const_cast<Entry*>(entry(var.identity()))->val = val; }
  bool empty() const { return items_.empty(); }
  // The bindings in the order they were made.
  const auto& entries() const { return items_; }
  // Within the inline storage: nothing on the heap, no index.
  bool small() const { return items_.size() <= kInline; }
  // Empties small bindings for reuse.
  void clear() {
    assert(small());
    items_.clear();
  }

 private:
  const Entry* entry(const void* k) const {
    if (items_.size() < kScanLimit) {
      for (const Entry& e : items_)
        if (e.id == k) return &e;
      return nullptr;
    }
    const std::uint32_t* i = index_.find(k);
    return i ? &items_[*i] : nullptr;
  }

  static constexpr std::size_t kInline = 8;
  static constexpr std::size_t kScanLimit = 16;
  boost::container::small_vector<Entry, kInline> items_;
  IdTable<const void*, std::uint32_t> index_;
};

template <class T>
using VarList = boost::container::small_vector<const T*, 16>;

// Adds the variable of a leaf with its image to a map built in ascending order, the variable
// unpacked straight into the entry.
template <class M, class T>
void appendLeafVar(M& m, const T& leaf, T image) {
  if constexpr (LeafPack<typename T::Literal>::kPacked) {
    const PackedLit p = leaf.packedLit();
    if (!p.big) {
      m.appendWith(std::forward_as_tuple(std::in_place, textById(p.text), static_cast<LSort>(p.sub),
                                         p.index),
                   std::move(image));
      return;
    }
  }
  m.append(leafVar(leaf), std::move(image));
}

// Lists of variable leaves longer than this are sorted on keys copied out of the nodes.
inline constexpr std::size_t kSortByKeysMin = 32;

// The variable order on variable leaves; packed leaves are compared on their records without
// unpacking, falling back to the term order only for indices beyond int64 or equal index and sort.
template <class T>
bool varLeafLess(const T* a, const T* b) {
  using L = typename T::Literal;
  if constexpr (LeafPack<L>::kPacked) {
    const PackedLit x = a->packedLit();
    const PackedLit y = b->packedLit();
    if (x.kind == y.kind && !x.big && !y.big) {
      if (x.index != y.index) return x.index < y.index;
      if (x.sub != y.sub) return x.sub < y.sub;
      if (x.text == y.text) return false;
    }
  }
  return *a < *b;  // variable leaves: the term order is the variable order
}

// Sorts variable leaves by `varLeafLess`. Many are sorted on their index and sort copied out of
// the nodes, so that a comparison neither calls through a pointer nor reads a node.
template <class T>
void sortVarLeaves(VarList<T>& vs) {
  auto less = [](const T* a, const T* b) { return varLeafLess(a, b); };
  using L = typename T::Literal;
  if constexpr (LeafPack<L>::kPacked) {
    if (vs.size() > kSortByKeysMin) {
      struct Key {
        std::int64_t index;
        std::uint8_t kind;
        std::uint8_t sub;
        bool plain;
        const T* leaf;
      };
      std::vector<Key> keys;
      keys.reserve(vs.size());
      for (const T* v : vs) {
        const PackedLit p = v->packedLit();
        keys.push_back({p.index, p.kind, p.sub, p.big == 0, v});
      }
      auto keyLess = [&](const Key& a, const Key& b) {
        if (a.kind == b.kind && a.plain && b.plain) {
          if (a.index != b.index) return a.index < b.index;
          if (a.sub != b.sub) return a.sub < b.sub;
          if (a.leaf == b.leaf) return false;
        }
        return less(a.leaf, b.leaf);
      };
      // Terms often list their variables in order, or in reverse (a list equated with its
      // reversal): both are seen in one pass. The keys are distinct, so descending is strict.
      if (!std::is_sorted(keys.begin(), keys.end(), keyLess)) {
        if (std::is_sorted(keys.rbegin(), keys.rend(), keyLess)) {
          std::reverse(keys.begin(), keys.end());
        } else {
          std::sort(keys.begin(), keys.end(), keyLess);
        }
      }
      for (std::size_t i = 0; i < keys.size(); ++i) vs[i] = keys[i].leaf;
      return;
    }
  }
  std::sort(vs.begin(), vs.end(), less);
}

// The variable order on the index and sort of a packed variable leaf, in one word: leaves with
// different words are ordered by them, leaves with equal words by their names. Nothing for an
// index outside the word's range. Variable leaves of one literal type share their kind byte.
template <class T>
bool varLeafWord(const T& v, std::uint64_t& word) {
  if constexpr (LeafPack<typename T::Literal>::kPacked) {
    constexpr std::int64_t kBias = std::int64_t{1} << 55;
    const PackedLit p = v.packedLit();
    if (p.big || p.index < -kBias || p.index >= kBias) return false;
    word = (static_cast<std::uint64_t>(p.index + kBias) << 8) | p.sub;
    return true;
  } else {
    return false;
  }
}

// The variables of terms once each, as pointers to their leaf terms, in ascending order.
template <class T>
class VarCollector {
 public:
  void add(const T& t) {
    if (!t.hasVars()) return;
    if (t.isLit()) return record(t);
    if (t.size() <= kMemoMinSize) return addSmall(t);
    walked_ = true;
    walk_.run(t, [&](const T& x) {
      if (!x.hasVars()) return Step::Skip;
      if (x.isApp()) return Step::Descend;
      record(x);
      return Step::Skip;
    });
  }
  // Empties the collector for another problem when the last one stayed small (its table and
  // walk unused); false when it did not, and the collector is to be dropped instead.
  bool reuse() {
    if (!seen_.empty() || walked_) return false;
    n_ = 0;
    vars_.clear();
    return true;
  }
  // The variables, sorted; valid while the collector lives and nothing is added.
  std::span<const T* const> sorted() {
    if (seen_.empty() && sortFew()) return {few_, n_};
    if (seen_.empty()) vars_.assign(few_, few_ + n_);
    sortVarLeaves(vars_);
    return {vars_.data(), vars_.size()};
  }

 private:
  // A tree of at most kMemoMinSize nodes never has more than that many nodes waiting.
  void addSmall(const T& t) {
    const T* stack[kMemoMinSize];
    std::size_t n = 0;
    stack[n++] = &t;
    while (n > 0) {
      const T* x = stack[--n];
      if (x->isLit()) {
        record(*x);
        continue;
      }
      for (const auto& a : x->args())
        if (a.hasVars()) stack[n++] = &a;
    }
  }
  // Few variables are scanned for in a local array; many go to a table. The scan is kept short
  // enough to inline into the walks, the rest is out of line.
  void record(const T& v) {
    if (!seen_.empty()) return recordIndexed(v);
    for (std::size_t i = 0; i < n_; ++i)
      if (few_[i]->identity() == v.identity()) return;
    if (n_ + 1 == kScanLimit) return recordIndexed(v);
    few_[n_++] = &v;
  }
  void recordIndexed(const T& v) {
    if (seen_.empty()) {
      for (std::size_t i = 0; i < n_; ++i) {
        seen_.insert(few_[i]->identity());
        vars_.push_back(few_[i]);
      }
    }
    if (seen_.insert(v.identity())) vars_.push_back(&v);
  }
  // Sorts the local array by insertion on each variable's `varLeafWord`, read once per
  // variable (a comparison sort on the leaves reads both nodes per comparison); false, with
  // nothing changed, when some variable has no word.
  bool sortFew() {
    std::uint64_t words[kScanLimit];
    for (std::size_t i = 0; i < n_; ++i)
      if (!varLeafWord(*few_[i], words[i])) return false;
    for (std::size_t i = 1; i < n_; ++i) {
      const std::uint64_t w = words[i];
      const T* v = few_[i];
      std::size_t j = i;
      for (; j > 0 && (words[j - 1] > w || (words[j - 1] == w && varLeafLess(v, few_[j - 1])));
           --j) {
        words[j] = words[j - 1];
        few_[j] = few_[j - 1];
      }
      words[j] = w;
      few_[j] = v;
    }
    return true;
  }

  static constexpr std::size_t kScanLimit = 24;
  // The first variables, while there are fewer than kScanLimit.
  const T* few_[kScanLimit];
  std::size_t n_ = 0;
  // Once there are more: all of them, and their identities.
  VarList<T> vars_;
  IdTable<const void*> seen_;
  // Variables are recorded once each by `record`, so small nodes need no memo.
  NodeWalk<typename T::Literal> walk_{8};
  bool walked_ = false;
};

// Pairs of nodes an operation has already decomposed.
using PairSet = IdTable<std::pair<const void*, const void*>>;

template <class K>
class FreeUnifier {
 public:
  using T = LTerm<K>;
  explicit FreeUnifier(const SortOfConst<K>& sortOf) : sortOf_(&sortOf) {}
  FreeUnifier() = default;
  // Starts another problem.
  void restart(const SortOfConst<K>& sortOf) { sortOf_ = &sortOf; }
  // Back to no equations and no terms held when the last problem stayed small (no table in
  // use, few bindings); false when it did not, and the unifier is to be dropped instead.
  bool reuse() {
    if (pairMemo_ || deferred_ || !binds_.small() || resolved_.items().size() > kSmallResolved ||
        leftover_.size() > 2)
      return false;
    sortOf_ = nullptr;
    collect_ = nullptr;
    binds_.clear();
    boundPrint_ = 0;
    if (!resolved_.empty()) resolved_ = {};
    leftover_.clear();
    return true;
  }

  // Adds one equation; false when it has no free unifier together with the earlier ones. After
  // the last equation, `solved()` gives the final word. Pairs are taken depth first, left to
  // right, so bindings and the equational rest come in the order of the terms.
  bool unify(const T& a0, const T& b0) {
    if (a0.size() > kMemoMinSize || b0.size() > kMemoMinSize) pairMemo_ = true;
    return unifyRec(a0, b0, 0);
  }

  // Gathers into `c` the variables of the equations given from here on, as they are unified:
  // each node is read by the unification or by the gathering, not by both (a second walk over
  // the terms would read every node again). Complete only when every equation unified.
  void gatherInto(VarCollector<T>& c) { collect_ = &c; }

  // Whether the bindings so far are a unifier: no variable is bound, through a chain of
  // bindings, to a term that contains it. Occurs checks that would cost more than a glance are
  // left to this one walk over the bindings.
  bool solved() const { return !deferred_ || acyclic(); }

  // Whether the term contains a bound variable.
  bool touchesBound(const T& t) const {
    if (!(t.varFingerprint() & boundPrint_)) return false;
    if (t.isLit()) return binds_.find(t) != nullptr;
    if (t.size() <= kMemoMinSize) return touchesBoundSmall(t);
    NodeWalk<Lit<K, LVar>> w;
    return w.run(t, [&](const T& x) {
      if (!(x.varFingerprint() & boundPrint_)) return Step::Skip;
      if (x.isApp()) return Step::Descend;
      return binds_.find(x) ? Step::Stop : Step::Skip;
    });
  }

  // The term with all bindings applied.
  T resolve(const T& t) { return resolveAt(t, 0); }
  // The same for a variable, answered here when its binding mentions no bound variable (most
  // do): the answer asks it of every variable of the problem.
  T resolveVar(const T& v) {
    const T* b = binds_.find(v);
    if (!b) return v;
    if (!(b->varFingerprint() & boundPrint_)) return *b;
    return resolveAt(v, 0);
  }

  bool isBound(const T& var) const { return binds_.find(var) != nullptr; }
  const auto& leftover() const { return leftover_; }

 private:
  // `depth` counts the recursive calls above; past kMaxRecursion the explicit stack takes over.
  T resolveAt(const T& t, int depth) {
    if (t.isLit()) {
      if (!(t.varFingerprint() & boundPrint_)) return t;
      if (const T* r = resolved_.find(t.identity())) return *r;
      const T* b = binds_.find(t);
      if (!b) return t;
      if (!touchesBound(*b)) return *b;
      if (b->size() <= kMemoMinSize && depth < kMaxRecursion) {
        T r = resolveSmall(*b, depth + 1);
        resolved_.insert(t.identity(), r);
        return r;
      }
    } else if (!touchesBound(t)) {
      return t;
    } else if (t.size() <= kMemoMinSize && depth < kMaxRecursion) {
      return resolveSmall(t, depth + 1);
    }
    using L = Lit<K, LVar>;
    return rebuildTerm<L>(
        t, Memo::Shared,
        [&](const T& x) -> Rebuild<L, L> {
          if (!(x.varFingerprint() & boundPrint_)) return {x};
          if (x.isApp()) return {};
          if (const T* r = resolved_.find(x.identity())) return {*r};
          const T* b = binds_.find(x);
          if (!b) return {x};
          return {std::nullopt, b};
        },
        [&](const T& x, const T& image) { resolved_.insert(x.identity(), image); });
  }

  // A small term rebuilt by recursion (a tree walk costs less than the general rebuild's stacks
  // and memo on the few nodes most bindings have); it is at most kMemoMinSize nodes deep, and
  // the bindings it leads into count towards `depth`.
  T resolveSmall(const T& t, int depth) {
    if (!(t.varFingerprint() & boundPrint_)) return t;
    if (t.isLit()) return resolveAt(t, depth);
    return rebuildArgs(t, [&](const T& a) { return resolveSmall(a, depth + 1); });
  }

  enum class Pair { Fail, Done, Split };

  // One pair: bound variables walked to their terms, a variable bound, the symbols compared.
  // `Split` leaves in a and b the applications whose arguments are to be unified pairwise.
  Pair step(const T*& a, const T*& b) {
    const T* a0 = a;
    const T* b0 = b;
    a = &walk(*a);
    b = &walk(*b);
    if (*a == *b) {
      if (a == a0 && b == b0) gather(*a);
      return Pair::Done;
    }
    if (isVarTerm(*a) || isVarTerm(*b)) {
      const bool bound =
          isVarTerm(*a) ? bindVar(*a, varSortOfLeaf(*a), *b) : bindVar(*b, varSortOfLeaf(*b), *a);
      if (!bound) return Pair::Fail;
      if (a == a0) gather(*a);
      if (b == b0) gather(*b);
      return Pair::Done;
    }
    if (a->isLit() || b->isLit()) return Pair::Fail;
    if (a->symRec() != b->symRec()) return Pair::Fail;
    // A pair met again has been decomposed already (or is being so): its equations are in, and
    // its variables gathered.
    if (deferred_ || (pairMemo_ && (a->maybeShared() || b->maybeShared())))
      if (!pairs_.insert({a->identity(), b->identity()})) return Pair::Done;
    if (a->hasTheorySym() && (isAC(a->sym()) || isC(a->sym()))) {
      if (a == a0) gather(*a);
      if (b == b0) gather(*b);
      leftover_.push_back({a, b});
      return Pair::Done;
    }
    if (a->arity() != b->arity()) return Pair::Fail;
    return Pair::Split;
  }

  // The variables of a side of a pair that ends here, when the side is the term of the problem
  // met at this place. A side reached through a bound variable is that variable's binding, whose
  // variables were gathered when it was bound; the sides of a split pair are gathered by the
  // pairs of their arguments.
  void gather(const T& t) {
    if (collect_) collect_->add(t);
  }

  bool unifyRec(const T& x, const T& y, int depth) {
    const T* a = &x;
    const T* b = &y;
    switch (step(a, b)) {
      case Pair::Fail:
        return false;
      case Pair::Done:
        return true;
      case Pair::Split:
        break;
    }
    if (depth == kMaxRecursion) return unifyArgsIter(*a, *b);
    auto xs = a->args();
    auto ys = b->args();
    for (std::size_t i = 0; i < xs.size(); ++i)
      if (!unifyRec(xs[i], ys[i], depth + 1)) return false;
    return true;
  }

  // The arguments of a split pair, in the same order, with an explicit stack.
  bool unifyArgsIter(const T& a0, const T& b0) {
    boost::container::small_vector<std::pair<const T*, const T*>, 16> stack;
    auto push = [&](const T& a, const T& b) {
      auto xs = a.args();
      auto ys = b.args();
      for (std::size_t i = xs.size(); i-- > 0;) stack.push_back({&xs[i], &ys[i]});
    };
    push(a0, b0);
    while (!stack.empty()) {
      auto [a, b] = stack.back();
      stack.pop_back();
      switch (step(a, b)) {
        case Pair::Fail:
          return false;
        case Pair::Done:
          continue;
        case Pair::Split:
          push(*a, *b);
      }
    }
    return true;
  }

  bool touchesBoundSmall(const T& t) const {
    if (!(t.varFingerprint() & boundPrint_)) return false;
    if (t.isLit()) return binds_.find(t) != nullptr;
    for (const auto& a : t.args())
      if (touchesBoundSmall(a)) return true;
    return false;
  }

  // The end of a term's chain of bindings.
  const T& walk(const T& t) {
    if (!isVarTerm(t)) return t;
    const T* b = binds_.find(t);
    if (!b) return t;
    if (!b->isLit() || !binds_.find(*b)) return *b;
    return walkChain(t);
  }
  // Chains longer than one step are shortened to one.
  const T& walkChain(const T& t0) {
    const T* t = &t0;
    while (isVarTerm(*t)) {
      const T* b = binds_.find(*t);
      if (!b) break;
      t = b;
    }
    for (const T* u = &t0; u != t;) {
      const T* next = binds_.find(*u);
      binds_.rebind(*u, t);
      u = next;
    }
    return *t;
  }

  enum class Occurs { No, Yes, Unknown };

  // Whether x occurs in t under the bindings, within a small budget of steps; beyond it the
  // answer is left to `solved()`.
  Occurs occurs(const T& x, const T& t0) {
    const std::uint64_t watch = x.varFingerprint() | boundPrint_;
    if (!(t0.varFingerprint() & watch)) return Occurs::No;
    boost::container::small_vector<const T*, 16> stack{&t0};
    int budget = kOccursBudget;
    while (!stack.empty()) {
      if (--budget == 0) return Occurs::Unknown;
      const T& t = walk(*stack.back());
      stack.pop_back();
      if (!(t.varFingerprint() & watch)) continue;
      if (t.isLit()) {
        if (t == x) return Occurs::Yes;
        continue;
      }
      auto a = t.args();
      for (std::size_t i = a.size(); i-- > 0;) stack.push_back(&a[i]);
    }
    return Occurs::No;
  }

  // One depth-first walk over the terms the bound variables reach through their bindings: a
  // cycle means a variable bound to a term containing it.
  bool acyclic() const {
    IdTable<const void*, std::uint8_t> state;  // 1: on the current path, 2: done
    struct Frame {
      const T* t;
      std::uint32_t next;
    };
    boost::container::small_vector<Frame, 32> path;
    // Starts on a node; false when it closes a cycle.
    auto open = [&](const T& t) {
      if (!(t.varFingerprint() & boundPrint_)) return true;
      if (const std::uint8_t* s = state.find(t.identity())) return *s == 2;
      if (t.isLit() && !binds_.find(t)) return true;
      state.insert(t.identity(), std::uint8_t{1});
      path.push_back({&t, 0});
      return true;
    };
    for (const auto& bound : binds_.entries()) {
      const T* v = bound.var;
      if (!open(*v)) return false;
      while (!path.empty()) {
        Frame& f = path.back();
        const T* child = nullptr;
        if (f.t->isLit()) {
          if (f.next++ == 0) child = binds_.find(*f.t);
        } else if (f.next < f.t->arity()) {
          child = &f.t->args()[f.next++];
        }
        if (child) {
          if (!open(*child)) return false;
          continue;
        }
        *state.find(f.t->identity()) = 2;
        path.pop_back();
      }
    }
    return true;
  }

  bool bindVar(const T& xt, LSort x, const T& t) {
    if (isVarTerm(t)) {
      const LSort y = varSortOfLeaf(t);
      // The variable of the larger sort is bound to the one of the smaller sort.
      if (sortGeq(x, y)) {
        bind(xt, t);
      } else if (sortGeq(y, x)) {
        bind(t, xt);
      } else {
        return false;
      }
      return true;
    }
    // Applications are messages or natural numbers, both below the message sort.
    if (!(x == LSortMsg && t.isApp()) && !sortGeq(x, sortOfLTerm<K>(*sortOf_, t))) return false;
    if (!deferred_) {
      Occurs o = occurs(xt, t);
      if (o == Occurs::Yes) return false;
      // From here on every decomposed pair is remembered, so that unifying terms made cyclic
      // by the bindings still ends; `solved()` then rejects the cycle.
      if (o == Occurs::Unknown) deferred_ = true;
    }
    bind(xt, t);
    return true;
  }

  void bind(const T& var, const T& val) {
    binds_.bind(var, &val);
    boundPrint_ |= var.varFingerprint();
  }

  static constexpr int kOccursBudget = 256;
  // Within the resolved images' inline storage.
  static constexpr std::size_t kSmallResolved = 8;

  const SortOfConst<K>* sortOf_ = nullptr;
  VarCollector<T>* collect_ = nullptr;
  VarBindings<T> binds_;
  // The fingerprint bits of the bound variables.
  std::uint64_t boundPrint_ = 0;
  bool pairMemo_ = false;
  bool deferred_ = false;
  PairSet pairs_;
  SmallIdMap<T> resolved_;
  boost::container::small_vector<std::pair<const T*, const T*>, 2> leftover_;
};

// Constants of another type are handed to the solver as frozen names that carry their sort, and
// mapped back in its answers.
template <class K>
class ConstTranslation {
 public:
  explicit ConstTranslation(const SortOfConst<K>& sortOf) : sortOf_(sortOf) {}

  LNTerm to(const LTerm<K>& t) {
    return bindLits<Lit<Name, LVar>>(t, [&](const Lit<K, LVar>& l) {
      if (l.isVar()) return varTerm(l.getVar());
      auto it = fwd_.find(l.getCon());
      if (it == fwd_.end()) {
        Name n{FrozenName, std::string(sortName(sortOf_(l.getCon()))) +
                               ":const:" + std::to_string(fwd_.size())};
        it = fwd_.emplace(l.getCon(), n).first;
        back_.emplace(n, l.getCon());
      }
      return nameTerm(it->second);
    });
  }
  LTerm<K> from(const LNTerm& t) const {
    return bindLits<Lit<K, LVar>>(t, [&](const Lit<Name, LVar>& l) {
      if (l.isVar()) return LTerm<K>::lit(Lit<K, LVar>::var(l.getVar()));
      auto it = back_.find(l.getCon());
      if (it == back_.end()) utils::fatal("unifyLTerm: solver answered with an unknown constant");
      return LTerm<K>::lit(Lit<K, LVar>::con(it->second));
    });
  }

 private:
  const SortOfConst<K>& sortOf_;
  std::map<K, Name> fwd_;
  std::map<Name, K> back_;
};

template <class K, class M>
M translateBack(const ConstTranslation<K>& tr, const auto& m) {
  M out;
  out.reserve(m.size());
  for (const auto& [v, t] : m) out.emplace_hint(out.end(), v, tr.from(t));
  return out;
}

[[noreturn]] void needsTheory(const char* op);

}  // namespace detail

namespace detail {

// The free unifier over the equations, its variables gathered by the collector; `done` is handed
// both on success.
template <class K, class Done>
auto runFree(FreeUnifier<K>& u, VarCollector<LTerm<K>>& collector,
             const std::vector<Equal<LTerm<K>>>& eqs, Done& done)
    -> decltype(done(u, collector.sorted())) {
  // Small problems gather their variables as they are unified; large ones (long lists of
  // bindings) walk their terms once afterwards, which keeps the table of seen variables apart
  // from the unification's own.
  bool small = true;
  for (const auto& e : eqs)
    small = small && e.eqLHS.size() <= kMemoMinSize && e.eqRHS.size() <= kMemoMinSize;
  if (small) u.gatherInto(collector);
  for (const auto& e : eqs)
    if (!u.unify(e.eqLHS, e.eqRHS)) return {};
  if (!u.solved()) return {};
  if (!small) {
    for (const auto& e : eqs) {
      collector.add(e.eqLHS);
      collector.add(e.eqRHS);
    }
  }
  return done(u, collector.sorted());
}

// Runs the free unifier over the equations; on success hands `done` the unifier, the problem's
// variables in ascending order and the equational rest (with the free solution applied).
template <class K, class Done>
auto solveFree(const SortOfConst<K>& sortOf, const std::vector<Equal<LTerm<K>>>& eqs, Done&& done)
    -> decltype(done(std::declval<FreeUnifier<K>&>(),
                     std::declval<std::span<const LTerm<K>* const>>())) {
  // One unifier and collector per thread are reused while the problems stay small: setting up
  // and tearing down their tables costs more than a small problem's unification. A nested call
  // (from the solver) and the problem after a large one get new ones.
  struct Scratch {
    FreeUnifier<K> u;
    VarCollector<LTerm<K>> collector;
    bool busy = false;
  };
  thread_local Scratch scratch;
  if (scratch.busy) {
    VarCollector<LTerm<K>> collector;
    FreeUnifier<K> u(sortOf);
    return runFree(u, collector, eqs, done);
  }
  struct Release {
    Scratch& s;
    ~Release() {
      if (s.u.reuse() && s.collector.reuse()) {
        s.busy = false;
      } else {
        std::destroy_at(&s);
        std::construct_at(&s);
      }
    }
  } release{scratch};
  scratch.busy = true;
  scratch.u.restart(sortOf);
  return runFree(scratch.u, scratch.collector, eqs, done);
}

// The equational rest handed to the solver; its unifiers extended so that every variable the
// free part leaves open stays linked through a binding to itself.
template <class K>
std::vector<LSubstVFresh<K>> solveRest(const SortOfConst<K>& sortOf, FreeUnifier<K>& u,
                                       std::span<const LTerm<K>* const> vars,
                                       const EqTheorySolver* solver, const char* op) {
  using T = LTerm<K>;
  if (!solver) needsTheory(op);
  std::vector<LSubstVFresh<K>> out;
  std::vector<Equal<LNTerm>> rest;
  // The solver keeps its new variables apart from the variables it was given, not from the
  // problem's other variables; the open ones come back as identity bindings, which a new
  // variable of the same name and index would silently join. Such new variables are renamed
  // above every variable of the problem.
  auto finish = [&](LSubstVFresh<K> s) {
    std::set<LVar> problemVars;
    for (const T* v : vars) problemVars.insert(leafVar(*v));
    std::vector<LVar> clash;
    utils::Integer next = 0;
    for (const auto& w : varsRangeVFresh(s)) {
      if (problemVars.count(w)) clash.push_back(w);
      if (!(w.idx < next)) next = w.idx + 1;
    }
    if (!clash.empty()) {
      for (const auto& v : problemVars)
        if (!(v.idx < next)) next = v.idx + 1;
      std::map<LVar, T> ren;
      for (const auto& w : clash) {
        ren.emplace(w, T::lit(Lit<K, LVar>::var(LVar(w.name, w.sort, next))));
        next = next + 1;
      }
      for (auto& [v, t] : s.svMap) t = applyMapTerm<K, LVar>(ren, t);
    }
    for (const T* v : vars)
      if (!u.isBound(*v)) s.svMap.emplace(leafVar(*v), *v);
    out.push_back(std::move(s));
  };
  if constexpr (std::is_same_v<K, Name>) {
    for (const auto& [a, b] : u.leftover()) rest.push_back({u.resolve(*a), u.resolve(*b)});
    for (auto& s : solver->unifyModuloTheory(rest)) finish(std::move(s));
  } else {
    ConstTranslation<K> tr(sortOf);
    for (const auto& [a, b] : u.leftover())
      rest.push_back({tr.to(u.resolve(*a)), tr.to(u.resolve(*b))});
    for (auto& s : solver->unifyModuloTheory(rest))
      finish(LSubstVFresh<K>{translateBack<K, VarMap<LVar, T>>(tr, s.svMap)});
  }
  return out;
}

// Maude's sorts of natural-number sums: a message variable right under a sum stands for a
// natural number, and a sum with a summand of any other sort is ill-sorted and equals nothing.
// The native unifier leaves both to this pass over its unifiers.
template <class K>
class NatSorts {
 public:
  NatSorts(const SortOfConst<K>& sortOf, const std::vector<Equal<LTerm<K>>>& eqs)
      : sortOf_(sortOf) {
    for (const auto& e : eqs)
      if (hasSum(e.eqLHS) || hasSum(e.eqRHS)) needed_ = true;
  }

  // The unifier `u` (whose composition with the free part is `full`) with every message variable
  // under a sum renamed to a natural-number variable; nothing when `full` holds an ill-sorted sum.
  // Whether any unifier can need the pass.
  bool needed() const { return needed_; }

  std::optional<LSubstVFresh<K>> apply(LSubstVFresh<K> u, const LSubstVFresh<K>& full) const {
    if (!needed_) return u;
    std::set<LVar> msgVars;
    bool ill = false;
    for (const auto& [_, t] : full.svMap) scan(t, msgVars, ill);
    if (ill) return std::nullopt;
    if (msgVars.empty()) return u;
    utils::Integer next = 0;
    auto above = [&](const LVar& v) {
      if (!(v.idx < next)) next = v.idx + 1;
    };
    for (const auto& [v, t] : full.svMap) {
      above(v);
      for (const auto& w : varsVTerm(t)) above(w);
    }
    std::map<LVar, LTerm<K>> ren;
    for (const auto& w : msgVars) {
      ren.emplace(w, LTerm<K>::lit(Lit<K, LVar>::var(LVar(w.name, LSortNat, next))));
      next = next + 1;
    }
    for (auto& [v, t] : u.svMap) t = applyMapTerm<K, LVar>(ren, t);
    return u;
  }

 private:
  static bool hasSum(const LTerm<K>& t) {
    if (!t.hasTheorySym()) return false;
    return anySubterm(t, [](const LTerm<K>& s) { return isNatPlus(s); });
  }

  // Each node once, on an explicit stack: unifiers of deep terms reach here too.
  void scan(const LTerm<K>& t, std::set<LVar>& msgVars, bool& ill) const {
    NodeWalk<Lit<K, LVar>> walk;
    walk.run(t, [&](const LTerm<K>& x) {
      if (!x.hasTheorySym()) return Step::Skip;
      if (isNatPlus(x)) {
        for (const auto& a : x.args()) {
          if (isVarTerm(a) && varSortOfLeaf(a) == LSortMsg) {
            msgVars.insert(leafVar(a));
          } else if (sortOfLTerm<K>(sortOf_, a) != LSortNat) {
            ill = true;
          }
        }
      }
      return Step::Descend;
    });
  }

  const SortOfConst<K>& sortOf_;
  bool needed_ = false;
};

}  // namespace detail

template <class K>
FactoredUnifiers<K> unifyLTermFactored(const SortOfConst<K>& sortOf,
                                       const std::vector<Equal<LTerm<K>>>& eqs,
                                       const EqTheorySolver* solver) {
  using T = LTerm<K>;
  return detail::solveFree<K>(
      sortOf, eqs, [&](detail::FreeUnifier<K>& u, std::span<const T* const> vars) {
        FactoredUnifiers<K> out;
        out.common.sMap.reserve(vars.size());
        for (const T* v : vars)
          if (u.isBound(*v)) detail::appendLeafVar(out.common.sMap, *v, u.resolveVar(*v));
        std::vector<LSubstVFresh<K>> fresh;
        if (u.leftover().empty()) {
          LSubstVFresh<K> open;
          for (const T* v : vars)
            if (!u.isBound(*v)) detail::appendLeafVar(open.svMap, *v, *v);
          fresh.push_back(std::move(open));
        } else {
          fresh = detail::solveRest<K>(sortOf, u, vars, solver, "unifyLTermFactored");
        }
        detail::NatSorts<K> nat(sortOf, eqs);
        for (auto& f : fresh) {
          if (!nat.needed()) {
            out.fresh.push_back(std::move(f));
            continue;
          }
          // The unifier over f's own range variables (composeVFresh might rename them apart).
          std::vector<std::pair<LVar, T>> items(f.svMap.begin(), f.svMap.end());
          items.reserve(items.size() + out.common.sMap.size());
          // The images of the common part share their subterms (a chain of bindings resolves
          // to images nested in each other): one memo serves all of them.
          MapApplier<K, LVar, VarMap<LVar, T>> applyF(f.svMap);
          for (const auto& [v, t] : out.common.sMap) items.emplace_back(v, applyF(t));
          LSubstVFresh<K> full{VarMap<LVar, T>::lastWins(std::move(items))};
          auto g = nat.apply(f, full);
          if (g) out.fresh.push_back(std::move(*g));
        }
        if (out.fresh.empty()) out.common = {};
        return out;
      });
}

template <class K>
std::vector<LSubstVFresh<K>> unifyLTerm(const SortOfConst<K>& sortOf,
                                        const std::vector<Equal<LTerm<K>>>& eqs,
                                        const EqTheorySolver* solver) {
  using T = LTerm<K>;
  return detail::solveFree<K>(
      sortOf, eqs, [&](detail::FreeUnifier<K>& u, std::span<const T* const> vars) {
        detail::NatSorts<K> nat(sortOf, eqs);
        if (u.leftover().empty()) {
          // The free unifier alone: every variable of the problem, bound or open, built in place.
          std::vector<LSubstVFresh<K>> one(1);
          auto& m = one.back().svMap;
          m.reserve(vars.size());
          for (const T* v : vars) detail::appendLeafVar(m, *v, u.resolveVar(*v));
          if (nat.needed()) {
            auto g = nat.apply(one.back(), one.back());
            if (!g) return std::vector<LSubstVFresh<K>>{};
            one.back() = std::move(*g);
          }
          return one;
        }
        std::vector<LSubstVFresh<K>> out;
        auto add = [&](LSubstVFresh<K> s) {
          if (!nat.needed()) {
            out.push_back(std::move(s));
            return;
          }
          auto g = nat.apply(s, s);
          if (g) out.push_back(std::move(*g));
        };
        LSubst<K> common;
        for (const T* v : vars)
          if (u.isBound(*v)) detail::appendLeafVar(common.sMap, *v, u.resolveVar(*v));
        for (const auto& f : detail::solveRest<K>(sortOf, u, vars, solver, "unifyLTerm"))
          add(composeVFresh(f, common));
        return out;
      });
}

namespace detail {

template <class K>
class FreeMatcher {
 public:
  using T = LTerm<K>;
  explicit FreeMatcher(const SortOfConst<K>& sortOf) : sortOf_(sortOf) {}

  bool match(const T& t0, const T& p0) {
    if (t0.size() > kMemoMinSize || p0.size() > kMemoMinSize) pairMemo_ = true;
    stack_.clear();
    stack_.push_back({&t0, &p0});
    while (!stack_.empty()) {
      auto [tp, pp] = stack_.back();
      stack_.pop_back();
      const T& t = *tp;
      const T& p = *pp;
      if (p.isLit()) {
        if (!p.hasVars()) {
          if (t != p) return false;
          continue;
        }
        if (const T* b = binds_.find(p)) {
          if (*b != t) return false;
          continue;
        }
        if (!sortGeq(varSortOfLeaf(p), sortOfLTerm<K>(sortOf_, t))) return false;
        binds_.bind(p, &t);
        vars_.push_back(&p);
        continue;
      }
      if (!p.hasVars()) {
        if (t != p) return false;
        continue;
      }
      // A pair met again has been matched already: its bindings and equations are in.
      if (pairMemo_ && (t.maybeShared() || p.maybeShared()) &&
          !pairs_.insert({t.identity(), p.identity()}))
        continue;
      if (isAC(p.sym()) || isC(p.sym())) {
        leftover_.push_back({&t, &p});
        continue;
      }
      if (!t.isApp() || t.symRec() != p.symRec() || t.arity() != p.arity()) return false;
      auto ts = t.args();
      auto ps = p.args();
      for (std::size_t i = ps.size(); i-- > 0;) stack_.push_back({&ts[i], &ps[i]});
    }
    return true;
  }

  LSubst<K> matcher() {
    sortVarLeaves(vars_);
    LSubst<K> s;
    s.sMap.reserve(vars_.size());
    for (const T* v : vars_) appendLeafVar(s.sMap, *v, *binds_.find(*v));
    return s;
  }
  const auto& leftover() const { return leftover_; }

 private:
  const SortOfConst<K>& sortOf_;
  VarBindings<T> binds_;
  VarList<T> vars_;
  bool pairMemo_ = false;
  PairSet pairs_;
  boost::container::small_vector<std::pair<const T*, const T*>, 16> stack_;
  boost::container::small_vector<std::pair<const T*, const T*>, 2> leftover_;
};

}  // namespace detail

template <class K>
std::vector<LSubst<K>> solveMatchLTerm(const SortOfConst<K>& sortOf, const Match<LTerm<K>>& m,
                                       const EqTheorySolver* solver) {
  const auto* d = std::get_if<DelayedMatches<LTerm<K>>>(&m);
  if (!d) return {};
  detail::FreeMatcher<K> fm(sortOf);
  for (const auto& [t, p] : d->pairs)
    if (!fm.match(t, p)) return {};
  LSubst<K> base = fm.matcher();
  if (fm.leftover().empty()) return {base};
  if (!solver) detail::needsTheory("solveMatchLTerm");
  // The rest goes to the solver as it stands, with the free part's bindings of its variables as
  // further pairs: applying them instead would put subject variables into the patterns, where
  // the solver could bind them. The solver treats subject variables as constants, so its
  // matchers bind pattern variables only; those the free part bound already agree with it.
  std::vector<std::pair<LTerm<K>, LTerm<K>>> rest;
  std::set<LVar> restVars;
  for (const auto& [t, p] : fm.leftover()) {
    rest.push_back({*t, *p});
    for (const auto& v : varsVTerm(*p)) restVars.insert(v);
  }
  for (const auto& v : restVars)
    if (auto it = base.sMap.find(v); it != base.sMap.end())
      rest.push_back({it->second, LTerm<K>::lit(Lit<K, LVar>::var(v))});
  std::vector<LSubst<K>> out;
  auto extend = [&](VarMap<LVar, LTerm<K>> extra) {
    LSubst<K> s = base;
    for (auto& [v, t] : extra)
      if (restVars.count(v)) s.sMap.emplace(v, std::move(t));
    out.push_back(std::move(s));
  };
  if constexpr (std::is_same_v<K, Name>) {
    for (auto& s : solver->matchModuloTheory(rest)) extend(std::move(s.sMap));
  } else {
    detail::ConstTranslation<K> tr(sortOf);
    std::vector<std::pair<LNTerm, LNTerm>> named;
    for (const auto& [t, p] : rest) named.push_back({tr.to(t), tr.to(p)});
    for (auto& s : solver->matchModuloTheory(named))
      extend(detail::translateBack<K, VarMap<LVar, LTerm<K>>>(tr, s.sMap));
  }
  return out;
}

}  // namespace term
