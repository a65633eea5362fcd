// Walks over terms with explicit stacks, so that no term is too deep to visit, and with memos keyed
// by node identity, so that a term shared within itself (a DAG far larger as a tree than in
// nodes) is visited once per node. Memos only change the cost, never a result: they are used only
// for terms whose cached tree size is large, and only for nodes that more than one holder reaches.
#pragma once

#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "term/Term.hpp"

namespace term::detail {

// Terms whose tree size is at most this are walked without any memo: a memo costs more than the
// repeated visits it could save.
inline constexpr std::uint64_t kMemoMinSize = 64;

inline std::size_t idHash(const void* p) {
  auto x = reinterpret_cast<std::uintptr_t>(p);
  return static_cast<std::size_t>((x >> 4) * 0x9e3779b97f4a7c15ULL);
}
inline std::size_t idHash(const std::pair<const void*, const void*>& p) {
  return idHash(p.first) ^ (idHash(p.second) >> 7) ^ (idHash(p.second) << 13);
}

// A table keyed by node identities (or pairs of them) for the length of one operation: open
// addressing with linear probing. The null identity is the empty slot; values live in insertion
// order beside the slots, so a lookup returns a stable reference until the next insertion.
template <class Key, class V = void>
class IdTable {
  static constexpr bool kIsSet = std::is_void_v<V>;
  using Vals = std::conditional_t<kIsSet, char, V>;

 public:
  bool empty() const { return used_ == 0; }
  std::size_t size() const { return used_; }

  // The value stored for `k`, or null.
  const Vals* find(const Key& k) const requires(!kIsSet) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = idHash(k) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == Key{}) return nullptr;
      if (s.key == k) return &vals_[s.idx];
    }
  }
  Vals* find(const Key& k) requires(!kIsSet) {
    return const_cast<Vals*>(std::as_const(*this).find(k));
  }
  bool contains(const Key& k) const {
    if (slots_.empty()) return false;
    for (std::size_t i = idHash(k) & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.key == Key{}) return false;
      if (s.key == k) return true;
    }
  }
  // Adds `k` unless present; whether it was added.
  bool insert(const Key& k) requires kIsSet { return place(k) != nullptr; }
  // Adds `k` with `v` unless present (an existing value is kept); whether it was added.
  template <class X>
  bool insert(const Key& k, X&& v) requires(!kIsSet) {
    Slot* s = place(k);
    if (!s) return false;
    s->idx = static_cast<std::uint32_t>(vals_.size());
    vals_.push_back(std::forward<X>(v));
    return true;
  }

 private:
  struct Slot {
    Key key{};
    std::uint32_t idx = 0;
  };

  // The new slot for `k`, or null when `k` is present.
  Slot* place(const Key& k) {
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    for (std::size_t i = idHash(k) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == k) return nullptr;
      if (s.key == Key{}) {
        s.key = k;
        ++used_;
        return &s;
      }
    }
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.key == Key{}) continue;
      std::size_t i = idHash(s.key) & mask_;
      while (!(slots_[i].key == Key{})) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::vector<Vals> vals_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

// A map keyed by node identity that is scanned while small and indexed once it grows: most
// operations bind a handful of variables.
template <class V>
class SmallIdMap {
 public:
  const V* find(const void* k) const {
    if (index_.empty()) {
      for (const auto& [key, v] : items_)
        if (key == k) return &v;
      return nullptr;
    }
    const std::uint32_t* i = index_.find(k);
    return i ? &items_[*i].second : nullptr;
  }
  V* find(const void* k) { return const_cast<V*>(std::as_const(*this).find(k)); }
  // `k` must be absent.
  void insert(const void* k, V v) {
    items_.emplace_back(k, std::move(v));
    if (items_.size() == kScanLimit) {
      for (std::size_t i = 0; i < items_.size(); ++i)
        index_.insert(items_[i].first, static_cast<std::uint32_t>(i));
    } else if (items_.size() > kScanLimit) {
      index_.insert(k, static_cast<std::uint32_t>(items_.size() - 1));
    }
  }
  bool empty() const { return items_.empty(); }
  // The entries in insertion order.
  const auto& items() const { return items_; }

 private:
  static constexpr std::size_t kScanLimit = 16;
  boost::container::small_vector<std::pair<const void*, V>, 8> items_;
  IdTable<const void*, std::uint32_t> index_;
};

// Visits every literal occurrence, left to right, depth first; `prune(t)` skips a subterm.
template <class L, class Prune, class F>
void forEachLit(const Term<L>& t, Prune&& prune, F&& f) {
  boost::container::small_vector<const Term<L>*, 32> stack{&t};
  while (!stack.empty()) {
    const Term<L>* x = stack.back();
    stack.pop_back();
    if (prune(*x)) continue;
    if (x->isLit()) {
      f(x->getLit());
      continue;
    }
    auto a = x->args();
    for (std::size_t i = a.size(); i-- > 0;) stack.push_back(&a[i]);
  }
}

// Visits every node occurrence, left to right, depth first, parents before their arguments.
template <class L, class F>
void forEachNode(const Term<L>& t, F&& f) {
  boost::container::small_vector<const Term<L>*, 32> stack{&t};
  while (!stack.empty()) {
    const Term<L>* x = stack.back();
    stack.pop_back();
    f(*x);
    auto a = x->args();
    for (std::size_t i = a.size(); i-- > 0;) stack.push_back(&a[i]);
  }
}

// What a node visitor of `NodeWalk` asks for.
enum class Step { Descend, Skip, Stop };

// Depth-first, left-to-right visits of nodes, a node met again skipped once the walk is large.
// One walk may cover several roots; a node seen under one root is skipped under the next. Only
// visitors whose answer depends on the node alone (and that are done with a node once they have
// seen it) may use it.
template <class L>
class NodeWalk {
 public:
  NodeWalk() = default;
  // For visitors that tolerate seeing a node more than once: nodes of fewer than `memoMin` tree
  // nodes then go unrecorded, since walking one again costs less than remembering it (and at
  // most `memoMin` times the memoised walk).
  explicit NodeWalk(std::uint32_t memoMin) : memoMin_(memoMin) {}

  // `visit(const Term<L>&)` returns a `Step`; whether some visit stopped the walk.
  template <class Visit>
  bool run(const Term<L>& root, Visit&& visit) {
    if (root.size() > kMemoMinSize) memo_ = true;
    stack_.push_back(&root);
    while (!stack_.empty()) {
      const Term<L>* x = stack_.back();
      stack_.pop_back();
      if (memo_ && x->size() >= memoMin_ && x->maybeShared() && !seen_.insert(x->identity()))
        continue;
      switch (visit(*x)) {
        case Step::Stop:
          stack_.clear();
          return true;
        case Step::Skip:
          continue;
        case Step::Descend:
          break;
      }
      if (x->isLit()) continue;
      auto a = x->args();
      for (std::size_t i = a.size(); i-- > 0;) stack_.push_back(&a[i]);
    }
    return false;
  }

 private:
  boost::container::small_vector<const Term<L>*, 32> stack_;
  IdTable<const void*> seen_;
  bool memo_ = false;
  std::uint32_t memoMin_ = 0;
};

// What a rebuilding visitor says about a node: its image, or that its image is the image of
// another term (`redirect`), or neither, when the node is an application to rebuild from the
// images of its arguments.
template <class L, class L2>
struct Rebuild {
  std::optional<Term<L2>> image;
  const Term<L>* redirect = nullptr;
};

// Which nodes a rebuild memoises. `Shared`: once the term is large, nodes that more than one
// holder reaches (for visitors that answer alike for every visit of a node). `All`: every node
// (for visitors that redirect through other terms, where a node may be met again along paths
// the reference counts do not show). `None`: every occurrence is visited.
enum class Memo { None, Shared, All };

// A memo that several rebuilds share, for visitors that answer alike in all of them: a node met
// under an earlier root is not rebuilt again. Its keys are node identities, so every root given
// must stay alive while the memo is in use.
template <class L, class L2>
struct RebuildMemo {
  IdTable<const void*, Term<L2>> images;
  bool on = false;  // whether some root so far was large enough to memoise
};

// Rebuilds a term bottom-up. `visit(const Term<L>&)` gives a `Rebuild` (an image for every
// literal); after a redirected node is done, `redirected(node, image)` is told its image.
// Applications are renormalised under the order of L2; one whose argument images are its
// arguments is kept as it is (when L is L2). `shared`, for Memo::Shared, carries the memo over
// from earlier rebuilds.
template <class L2, class L, class Visit, class Redirected>
Term<L2> rebuildTerm(const Term<L>& root, Memo mode, Visit&& visit, Redirected&& redirected,
                     RebuildMemo<L, L2>* shared = nullptr) {
  struct Frame {
    const Term<L>* t;
    std::uint32_t next;
    bool redirect;
  };
  boost::container::small_vector<Frame, 32> frames;
  boost::container::small_vector<Term<L2>, 32> images;
  IdTable<const void*, Term<L2>> ownMemo;
  IdTable<const void*, Term<L2>>& memo = shared ? shared->images : ownMemo;
  const bool memoAll = mode == Memo::All;
  // Turned on by the first large node met (a redirect may lead from a leaf to a large term).
  bool useMemo = memoAll || (shared && shared->on);
  auto memoised = [&](const Term<L>& t) { return useMemo && (memoAll || t.maybeShared()); };

  // Starts on a node: its image is pushed at once, or frames are pushed for it (one per node
  // along a chain of redirects, then one for the application at its end).
  auto enter = [&](const Term<L>& t0) {
    for (const Term<L>* t = &t0;;) {
      if (!useMemo && mode == Memo::Shared && t->size() > kMemoMinSize) useMemo = true;
      if (memoised(*t))
        if (const Term<L2>* m = memo.find(t->identity())) {
          images.push_back(*m);
          return;
        }
      Rebuild<L, L2> r = visit(*t);
      if (r.image) {
        if (memoised(*t)) memo.insert(t->identity(), *r.image);
        images.push_back(std::move(*r.image));
        return;
      }
      frames.push_back({t, 0, r.redirect != nullptr});
      if (!r.redirect) return;
      t = r.redirect;
    }
  };

  enter(root);
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.redirect) {
      const Term<L>* t = f.t;
      frames.pop_back();
      redirected(*t, images.back());
      if (memoised(*t)) memo.insert(t->identity(), images.back());
      continue;
    }
    if (f.next < f.t->arity()) {
      const Term<L>& c = f.t->args()[f.next++];
      enter(c);
      continue;
    }
    const Term<L>* t = f.t;
    frames.pop_back();
    const std::size_t n = t->arity();
    std::span<Term<L2>> out(images.data() + (images.size() - n), n);
    std::optional<Term<L2>> r;
    if constexpr (std::is_same_v<L, L2>) {
      auto a = t->args();
      bool same = true;
      for (std::size_t i = 0; i < n && same; ++i) same = out[i] == a[i];
      if (same) r = *t;
    }
    if (!r) r = Term<L2>::fAppSpan(t->symRec(), out);
    images.erase(images.end() - static_cast<std::ptrdiff_t>(n), images.end());
    if (memoised(*t)) memo.insert(t->identity(), *r);
    images.push_back(std::move(*r));
  }
  if (shared) shared->on = useMemo;
  return std::move(images.back());
}

}  // namespace term::detail
