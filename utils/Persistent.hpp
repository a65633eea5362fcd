// Persistent values: ordered sets and maps as path-copying balanced (AVL) trees with shared
// immutable nodes, and `Shared<T>`, one immutable value behind a shared pointer. Copying either is
// copying one pointer; inserting, replacing or erasing one entry copies the O(log n) nodes on its
// path and shares the rest, so every earlier copy keeps exactly what it held.
//
// The containers iterate in ascending order and have the debug text and the binary encoding of
// std::set / std::map ("fromList [...]"; a count, then the elements ascending). Decoding refuses
// elements that are not strictly ascending and builds the tree in linear time. Insertion
// replaces an equal element (a set) or an entry with an equal key, key and value (a map): of two
// equal elements the later one stays, as `utils::setInsert` does for std::set.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/Binary.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace utils {

namespace persistent_detail {

template <class V>
struct Node;
template <class V>
using NodePtr = std::shared_ptr<const Node<V>>;

// The value sits in its own shared cell: path copying and rotations copy a pointer, never the
// value (rule instances and goals are deep).
template <class V>
struct Node {
  std::shared_ptr<const V> cell;
  NodePtr<V> left;
  NodePtr<V> right;
  std::size_t size;
  std::uint8_t height;
  const V& value() const noexcept { return *cell; }
};

template <class V>
inline std::uint8_t height(const NodePtr<V>& p) {
  return p ? p->height : 0;
}
template <class V>
inline std::size_t size(const NodePtr<V>& p) {
  return p ? p->size : 0;
}

template <class V>
NodePtr<V> make(std::shared_ptr<const V> cell, NodePtr<V> l, NodePtr<V> r) {
  const std::uint8_t h = static_cast<std::uint8_t>(1 + std::max(height(l), height(r)));
  const std::size_t n = 1 + size(l) + size(r);
  return std::make_shared<const Node<V>>(
      Node<V>{std::move(cell), std::move(l), std::move(r), n, h});
}

// A node over l and r whose heights differ by at most two, rotated back into AVL shape.
template <class V>
NodePtr<V> balance(const std::shared_ptr<const V>& value, NodePtr<V> l, NodePtr<V> r) {
  const int hl = height(l), hr = height(r);
  if (hl > hr + 1) {
    if (height(l->left) >= height(l->right))
      return make<V>(l->cell, l->left, make<V>(value, l->right, std::move(r)));
    const auto& lr = l->right;
    return make<V>(lr->cell, make<V>(l->cell, l->left, lr->left),
                   make<V>(value, lr->right, std::move(r)));
  }
  if (hr > hl + 1) {
    if (height(r->right) >= height(r->left))
      return make<V>(r->cell, make<V>(value, std::move(l), r->left), r->right);
    const auto& rl = r->left;
    return make<V>(rl->cell, make<V>(value, std::move(l), rl->left),
                   make<V>(r->cell, rl->right, r->right));
  }
  return make<V>(value, std::move(l), std::move(r));
}

// Where a lies against b: below zero, zero or above. A key ordered by std::less whose type has
// <=> is compared once; `less` on such keys is built from <=> anyway, and a descent would
// otherwise pay for it twice per level.
template <class Cmp, class A, class B>
inline int compareKeys(const Cmp& cmp, const A& a, const B& b) {
  if constexpr ((std::is_same_v<Cmp, std::less<A>> ||
                 std::is_same_v<Cmp, std::less<>>)&&std::is_same_v<A, B> &&
                std::three_way_comparable<A, std::weak_ordering>) {
    const auto c = a <=> b;
    return c < 0 ? -1 : c == 0 ? 0 : 1;
  } else {
    return cmp(a, b) ? -1 : cmp(b, a) ? 1 : 0;
  }
}

// The tree with `x` in it; an element with an equal key is replaced. Recursion depth is the
// tree's height, at most about 1.44 log2 n.
template <class V, class KeyOf, class Cmp>
NodePtr<V> insert(const NodePtr<V>& p, const std::shared_ptr<const V>& x, const KeyOf& key,
                  const Cmp& cmp) {
  if (!p) return make<V>(x, nullptr, nullptr);
  const int c = compareKeys(cmp, key(*x), key(p->value()));
  if (c < 0) return balance(p->cell, insert(p->left, x, key, cmp), p->right);
  if (c > 0) return balance(p->cell, p->left, insert(p->right, x, key, cmp));
  return make<V>(x, p->left, p->right);
}

// A tree of l, then the value, then r, every key of l below the value's and every key of r
// above; the heights of l and r may differ by any amount. Descends the taller side to a subtree
// as tall as the other, so each level's `balance` meets a difference of at most two.
template <class V>
NodePtr<V> join(NodePtr<V> l, const std::shared_ptr<const V>& value, NodePtr<V> r) {
  const int hl = height(l), hr = height(r);
  if (hl > hr + 1) return balance(l->cell, l->left, join(l->right, value, std::move(r)));
  if (hr > hl + 1) return balance(r->cell, join(std::move(l), value, r->left), r->right);
  return make<V>(value, std::move(l), std::move(r));
}

template <class V>
NodePtr<V> removeMin(const NodePtr<V>& p, std::shared_ptr<const V>& min) {
  if (!p->left) {
    min = p->cell;
    return p->right;
  }
  NodePtr<V> l = removeMin(p->left, min);
  return balance(p->cell, std::move(l), p->right);
}

// The tree without the element of key k; the same pointer when there is none.
template <class V, class K, class KeyOf, class Cmp>
NodePtr<V> erase(const NodePtr<V>& p, const K& k, const KeyOf& key, const Cmp& cmp) {
  if (!p) return p;
  const int c = compareKeys(cmp, k, key(p->value()));
  if (c < 0) {
    NodePtr<V> l = erase(p->left, k, key, cmp);
    if (l == p->left) return p;
    return balance(p->cell, std::move(l), p->right);
  }
  if (c > 0) {
    NodePtr<V> r = erase(p->right, k, key, cmp);
    if (r == p->right) return p;
    return balance(p->cell, p->left, std::move(r));
  }
  if (!p->left) return p->right;
  if (!p->right) return p->left;
  std::shared_ptr<const V> min;
  NodePtr<V> r = removeMin(p->right, min);
  return balance(min, p->left, std::move(r));
}

template <class V, class K, class KeyOf, class Cmp>
const Node<V>* find(const NodePtr<V>& root, const K& k, const KeyOf& key, const Cmp& cmp) {
  const Node<V>* p = root.get();
  while (p) {
    const int c = compareKeys(cmp, k, key(p->value()));
    if (c == 0) return p;
    p = c < 0 ? p->left.get() : p->right.get();
  }
  return nullptr;
}

// A tree of xs[lo, hi) (ascending) split at the middle: subtree sizes differ by at most one,
// so heights do too.
template <class V>
NodePtr<V> buildSorted(std::vector<V>& xs, std::size_t lo, std::size_t hi) {
  if (lo >= hi) return nullptr;
  const std::size_t mid = lo + (hi - lo) / 2;
  NodePtr<V> l = buildSorted(xs, lo, mid);
  NodePtr<V> r = buildSorted(xs, mid + 1, hi);
  return make<V>(std::make_shared<const V>(std::move(xs[mid])), std::move(l), std::move(r));
}

// The tree with the cells of xs[lo, hi) in it (strictly ascending by key); an element with an
// equal key is replaced. The batch is split at each node it passes, so a node is copied once
// however many of the batch land below it, and the subtrees no element reaches stay shared.
template <class V, class KeyOf, class Cmp>
NodePtr<V> insertAscending(const NodePtr<V>& p, const std::vector<std::shared_ptr<const V>>& xs,
                           std::size_t lo, std::size_t hi, const KeyOf& key, const Cmp& cmp) {
  if (lo >= hi) return p;
  if (!p) {
    const std::size_t mid = lo + (hi - lo) / 2;
    return make<V>(xs[mid], insertAscending<V>(nullptr, xs, lo, mid, key, cmp),
                   insertAscending<V>(nullptr, xs, mid + 1, hi, key, cmp));
  }
  const auto& k = key(p->value());
  const std::size_t at =
      static_cast<std::size_t>(std::partition_point(xs.begin() + static_cast<std::ptrdiff_t>(lo),
                                                    xs.begin() + static_cast<std::ptrdiff_t>(hi),
                                                    [&](const std::shared_ptr<const V>& x) {
                                                      return compareKeys(cmp, key(*x), k) < 0;
                                                    }) -
                               xs.begin());
  const bool equal = at < hi && compareKeys(cmp, key(*xs[at]), k) == 0;
  NodePtr<V> l = insertAscending(p->left, xs, lo, at, key, cmp);
  NodePtr<V> r = insertAscending(p->right, xs, at + equal, hi, key, cmp);
  return join(std::move(l), equal ? xs[at] : p->cell, std::move(r));
}

// The same shape with every value replaced by f's image; f is called in ascending order.
template <class W, class V, class F>
NodePtr<W> mapShape(const NodePtr<V>& p, F& f) {
  if (!p) return nullptr;
  NodePtr<W> l = mapShape<W>(p->left, f);
  auto v = std::make_shared<const W>(f(p->value()));
  NodePtr<W> r = mapShape<W>(p->right, f);
  return std::make_shared<const Node<W>>(
      Node<W>{std::move(v), std::move(l), std::move(r), p->size, p->height});
}

// In-order walk with an explicit path; AVL height stays below 64 for any tree that fits memory.
template <class V>
class Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = V;
  using difference_type = std::ptrdiff_t;
  using pointer = const V*;
  using reference = const V&;

  Iterator() = default;
  explicit Iterator(const Node<V>* root) { descend(root); }
  // At the first element below `root` of which `before` is false (`before` holds of a prefix).
  template <class Before>
  static Iterator partitionPoint(const Node<V>* root, Before& before) {
    Iterator it;
    for (const Node<V>* n = root; n;) {
      if (before(n->value())) {
        n = n->right.get();
      } else {
        it.path_[it.depth_++] = n;
        n = n->left.get();
      }
    }
    return it;
  }

  reference operator*() const { return path_[depth_ - 1]->value(); }
  pointer operator->() const { return &path_[depth_ - 1]->value(); }
  Iterator& operator++() {
    const Node<V>* n = path_[--depth_];
    descend(n->right.get());
    return *this;
  }
  Iterator operator++(int) {
    Iterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const Iterator& a, const Iterator& b) {
    if (a.depth_ == 0 || b.depth_ == 0) return a.depth_ == b.depth_;
    return a.path_[a.depth_ - 1] == b.path_[b.depth_ - 1];
  }

 private:
  void descend(const Node<V>* n) {
    for (; n; n = n->left.get()) path_[depth_++] = n;
  }
  std::array<const Node<V>*, 64> path_{};
  std::size_t depth_ = 0;
};

// The elements of `older` and `newer` not held in one shared cell by both, ascending by key:
// `onlyOld` gets each element of `older` whose cell `newer` does not share, `onlyNew` each of
// `newer` whose cell `older` does not share (an element replaced under its key is both). Subtrees
// the two trees share are skipped whole, and a rotation moves shared subtrees without copying
// them, so trees that differ by d insertions or erasures cost O(d log n).
template <class V, class KeyOf, class Cmp, class Old, class New>
void forEachDifference(const NodePtr<V>& older, const NodePtr<V>& newer, const KeyOf& key,
                       const Cmp& cmp, Old&& onlyOld, New&& onlyNew) {
  // Each side is its in-order sequence as a stack of pending items, the next on top: a whole
  // subtree (still to be opened) or a single element (its subtrees already pushed).
  struct Item {
    const Node<V>* node;
    bool single;
  };
  std::vector<Item> a, b;
  if (older) a.push_back({older.get(), false});
  if (newer) b.push_back({newer.get(), false});
  auto open = [](std::vector<Item>& side) {
    const Node<V>* n = side.back().node;
    side.pop_back();
    if (n->right) side.push_back({n->right.get(), false});
    side.push_back({n, true});
    if (n->left) side.push_back({n->left.get(), false});
  };
  while (!a.empty() && !b.empty()) {
    Item& x = a.back();
    Item& y = b.back();
    if (!x.single && !y.single) {
      if (x.node == y.node) {
        a.pop_back();
        b.pop_back();
        continue;
      }
      // The taller one may hold the other whole; of equal heights neither does.
      const std::uint8_t hx = x.node->height, hy = y.node->height;
      if (hx >= hy) open(a);
      if (hy >= hx) open(b);
      continue;
    }
    if (!x.single) {
      open(a);
      continue;
    }
    if (!y.single) {
      open(b);
      continue;
    }
    if (x.node->cell == y.node->cell) {
      a.pop_back();
      b.pop_back();
      continue;
    }
    const int c = compareKeys(cmp, key(x.node->value()), key(y.node->value()));
    if (c <= 0) {
      onlyOld(x.node->value());
      a.pop_back();
    }
    if (c >= 0) {
      onlyNew(y.node->value());
      b.pop_back();
    }
  }
  auto drain = [&open](std::vector<Item>& side, auto& f) {
    while (!side.empty()) {
      if (!side.back().single) {
        open(side);
        continue;
      }
      f(side.back().node->value());
      side.pop_back();
    }
  };
  drain(a, onlyOld);
  drain(b, onlyNew);
}

// Whether every node's recorded size and height are its subtrees' and the heights of its two
// subtrees differ by at most one.
template <class V>
bool wellShaped(const NodePtr<V>& p) {
  if (!p) return true;
  const int hl = height(p->left), hr = height(p->right);
  return p->size == 1 + size(p->left) + size(p->right) && p->height == 1 + std::max(hl, hr) &&
         hl - hr <= 1 && hr - hl <= 1 && wellShaped(p->left) && wellShaped(p->right);
}

// Whether xs is strictly ascending by key.
template <class V, class KeyOf, class Cmp>
bool strictlyAscending(const std::vector<V>& xs, const KeyOf& key, const Cmp& cmp) {
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (!cmp(key(xs[i - 1]), key(xs[i]))) return false;
  return true;
}

}  // namespace persistent_detail

// ---- one shared immutable value -------------------------------------------------------------

// A value of T behind a shared pointer to const: copies share it, comparison, debug text and
// encoding are T's. The default value shares one default-constructed T per type.
template <class T>
class Shared {
 public:
  Shared() : p_(defaultValue()) {}
  Shared(T x)
      : p_(std::make_shared<const T>(std::move(x))) {}  // NOLINT(google-explicit-constructor)
  // A value another owner holds already (a lazily computed one, say); null gives the default.
  explicit Shared(std::shared_ptr<const T> p) : p_(p ? std::move(p) : defaultValue()) {}

  const T& get() const noexcept { return *p_; }
  const T& operator*() const noexcept { return *p_; }
  const T* operator->() const noexcept { return p_.get(); }
  // Whether both share one value (then they are equal without a comparison).
  bool sameAs(const Shared& o) const noexcept { return p_ == o.p_; }

  friend bool operator==(const Shared& a, const Shared& b) {
    return a.p_ == b.p_ || *a.p_ == *b.p_;
  }
  friend auto operator<=>(const Shared& a, const Shared& b) {
    using R = std::compare_three_way_result_t<T>;
    if (a.p_ == b.p_) return R(std::strong_ordering::equal);
    return std::compare_three_way{}(*a.p_, *b.p_);
  }

  friend void showsPrec(std::string& out, int prec, const Shared& x) {
    ::utils::showsPrec(out, prec, *x.p_);
  }
  friend void encode(Encoder& e, const Shared& x) { e.put(*x.p_); }
  friend Shared decode(Decoder& d, Tag<Shared>) { return Shared(d.get<T>()); }
  friend constexpr std::size_t encodedMinSize(Tag<Shared>) { return binary_detail::minSize<T>(); }

 private:
  static const std::shared_ptr<const T>& defaultValue() {
    static const std::shared_ptr<const T> v = std::make_shared<const T>();
    return v;
  }
  std::shared_ptr<const T> p_;
};

// The accessor of a record field held as `Shared<T>`, read and written as a T (the record
// accessors of utils/Accessor.hpp, one level down).
template <class R, class T>
struct SharedFieldAccessor {
  using Whole = R;
  using Part = T;
  Shared<T> R::*member;

  const T& get(const R& r) const { return *(r.*member); }
  R set(R r, T value) const {
    r.*member = Shared<T>(std::move(value));
    return r;
  }
  template <class Fn>
  R modify(R r, Fn&& fn) const {
    r.*member = Shared<T>(std::invoke(std::forward<Fn>(fn), T(*(r.*member))));
    return r;
  }
};

template <class R, class T>
constexpr SharedFieldAccessor<R, T> sharedField(Shared<T> R::*member) {
  return SharedFieldAccessor<R, T>{member};
}

// ---- the tree shared by sets and maps -------------------------------------------------------

namespace persistent_detail {

template <class V, class K, class KeyOf, class Cmp>
class Tree {
 public:
  using value_type = V;
  using key_type = K;
  using key_compare = Cmp;
  using size_type = std::size_t;
  using iterator = Iterator<V>;
  using const_iterator = Iterator<V>;

  Tree() = default;

  std::size_t size() const noexcept { return persistent_detail::size(root_); }
  bool empty() const noexcept { return !root_; }
  iterator begin() const { return iterator(root_.get()); }
  iterator end() const { return iterator(); }
  key_compare key_comp() const { return Cmp{}; }

  // The first element of which `before` is false, in O(log n); `before` must hold of a prefix of
  // the elements in ascending order and of nothing after it.
  template <class Before>
  iterator partitionPoint(Before&& before) const {
    return iterator::partitionPoint(root_.get(), before);
  }

  bool contains(const K& k) const { return persistent_detail::find(root_, k, KeyOf{}, Cmp{}); }
  // The element of key k, or null.
  const V* findElement(const K& k) const {
    const Node<V>* n = persistent_detail::find(root_, k, KeyOf{}, Cmp{});
    return n ? &n->value() : nullptr;
  }
  // The largest element; the tree must not be empty.
  const V& back() const {
    const Node<V>* n = root_.get();
    while (n->right) n = n->right.get();
    return n->value();
  }

  // Removes the element of key k, if any; the result says whether there was one.
  bool erase(const K& k) {
    NodePtr<V> r = persistent_detail::erase(root_, k, KeyOf{}, Cmp{});
    const bool changed = r != root_;
    root_ = std::move(r);
    return changed;
  }

  // Visits what this tree and `older` do not share, ascending: `onlyOld` each element of `older`
  // not shared by this one, `onlyNew` each of this one not shared by `older`. Cheap when this tree
  // was made from `older` by a few insertions and erasures.
  template <class Old, class New>
  void forEachDifference(const Tree& older, Old&& onlyOld, New&& onlyNew) const {
    persistent_detail::forEachDifference(older.root_, root_, KeyOf{}, Cmp{}, onlyOld, onlyNew);
  }

  // Whether both share one tree (then they are equal without a comparison).
  bool sameAs(const Tree& o) const noexcept { return root_ == o.root_; }
  // Whether the tree keeps the AVL shape its operations rely on (a check for tests).
  bool wellShaped() const { return persistent_detail::wellShaped(root_); }

  friend bool operator==(const Tree& a, const Tree& b) {
    return a.root_ == b.root_ ||
           (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()));
  }
  friend auto operator<=>(const Tree& a, const Tree& b) {
    using R = std::compare_three_way_result_t<V>;
    if (a.root_ == b.root_) return R(std::strong_ordering::equal);
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 protected:
  // The element is built straight in its shared cell: an element passed in is copied (or moved)
  // once, not into a temporary first.
  template <class... Args>
  void emplaceReplacing(Args&&... args) {
    root_ = persistent_detail::insert(root_, std::make_shared<const V>(std::forward<Args>(args)...),
                                      KeyOf{}, Cmp{});
  }
  void insertReplacing(const V& x) { emplaceReplacing(x); }
  void insertReplacing(V&& x) { emplaceReplacing(std::move(x)); }
  // The elements of xs, strictly ascending by key, each inserted as by insertReplacing.
  void insertAscendingReplacing(std::vector<V> xs) {
    if (xs.size() == 1) return insertReplacing(std::move(xs.front()));
    std::vector<std::shared_ptr<const V>> cells;
    cells.reserve(xs.size());
    for (V& x : xs) cells.push_back(std::make_shared<const V>(std::move(x)));
    root_ = persistent_detail::insertAscending(root_, cells, 0, cells.size(), KeyOf{}, Cmp{});
  }
  // Built from ascending elements, strictly ascending by key, in linear time.
  static NodePtr<V> fromAscending(std::vector<V> xs) { return buildSorted(xs, 0, xs.size()); }
  // Built from elements in any order; of elements with equal keys the later one stays. Linear
  // when they come strictly ascending.
  static NodePtr<V> fromAny(std::vector<V> xs) {
    if (strictlyAscending(xs, KeyOf{}, Cmp{})) return fromAscending(std::move(xs));
    NodePtr<V> root;
    for (V& x : xs)
      root =
          persistent_detail::insert(root, std::make_shared<const V>(std::move(x)), KeyOf{}, Cmp{});
    return root;
  }

  NodePtr<V> root_;
};

struct Identity {
  template <class X>
  const X& operator()(const X& x) const noexcept {
    return x;
  }
};
struct First {
  template <class P>
  const typename P::first_type& operator()(const P& p) const noexcept {
    return p.first;
  }
};

}  // namespace persistent_detail

// ---- sets -----------------------------------------------------------------------------------

template <class T, class Cmp = std::less<T>>
class PersistentSet : public persistent_detail::Tree<T, T, persistent_detail::Identity, Cmp> {
  using Base = persistent_detail::Tree<T, T, persistent_detail::Identity, Cmp>;

 public:
  PersistentSet() = default;
  PersistentSet(std::initializer_list<T> xs) { this->root_ = Base::fromAny(std::vector<T>(xs)); }

  // Elements in any order; of equal elements the later one stays.
  static PersistentSet fromList(std::vector<T> xs) {
    PersistentSet s;
    s.root_ = Base::fromAny(std::move(xs));
    return s;
  }
  // Strictly ascending elements, taken as they are (linear).
  static PersistentSet fromAscendingList(std::vector<T> xs) {
    PersistentSet s;
    s.root_ = Base::fromAscending(std::move(xs));
    return s;
  }

  // Inserts x; an equal element is replaced by it.
  void insert(const T& x) { this->insertReplacing(x); }
  void insert(T&& x) { this->insertReplacing(std::move(x)); }
  // Inserts every element of xs, which must be strictly ascending, as `insert` would one by one;
  // cheaper than that when several land near each other.
  void insertAscending(std::vector<T> xs) { this->insertAscendingReplacing(std::move(xs)); }
  const T* find(const T& x) const { return this->findElement(x); }

  // The images of the elements taken in ascending order; equal images collapse into the image of
  // the later element. Linear when f keeps the order.
  template <class F>
  PersistentSet map(F&& f) const {
    std::vector<T> xs;
    xs.reserve(this->size());
    for (const T& x : *this) xs.push_back(f(x));
    return fromList(std::move(xs));
  }

  std::vector<T> toList() const { return std::vector<T>(this->begin(), this->end()); }

  friend bool operator==(const PersistentSet& a, const PersistentSet& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
  friend auto operator<=>(const PersistentSet& a, const PersistentSet& b) {
    return static_cast<const Base&>(a) <=> static_cast<const Base&>(b);
  }

  friend void showsPrec(std::string& out, int prec, const PersistentSet& s) {
    showParen(out, prec >= kAppPrec, [&] {
      out += "fromList ";
      showList(out, s);
    });
  }
  friend void encode(Encoder& e, const PersistentSet& s) {
    e.count(s.size());
    for (const T& x : s) e.put(x);
  }
  friend PersistentSet decode(Decoder& d, Tag<PersistentSet>) {
    const std::size_t n = d.count(binary_detail::minSize<T>());
    std::vector<T> xs;
    xs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = d.offset();
      xs.push_back(d.get<T>());
      if (i > 0 && !Cmp{}(xs[i - 1], xs[i])) d.fail(kNotAscending, at);
    }
    return fromAscendingList(std::move(xs));
  }
  friend constexpr std::size_t encodedMinSize(Tag<PersistentSet>) { return 8; }
};

// ---- maps -----------------------------------------------------------------------------------

template <class K, class V, class Cmp = std::less<K>>
class PersistentMap
    : public persistent_detail::Tree<std::pair<K, V>, K, persistent_detail::First, Cmp> {
  using Entry = std::pair<K, V>;
  using Base = persistent_detail::Tree<Entry, K, persistent_detail::First, Cmp>;

 public:
  using mapped_type = V;

  PersistentMap() = default;
  PersistentMap(std::initializer_list<Entry> xs) {
    this->root_ = Base::fromAny(std::vector<Entry>(xs));
  }

  // Entries in any order; of entries with equal keys the later one stays.
  static PersistentMap fromList(std::vector<Entry> xs) {
    PersistentMap m;
    m.root_ = Base::fromAny(std::move(xs));
    return m;
  }
  // Entries strictly ascending by key, taken as they are (linear).
  static PersistentMap fromAscendingList(std::vector<Entry> xs) {
    PersistentMap m;
    m.root_ = Base::fromAscending(std::move(xs));
    return m;
  }

  // Inserts the entry; an entry with an equal key is replaced, key and value.
  void insert_or_assign(const K& k, const V& v) { this->emplaceReplacing(k, v); }
  void insert_or_assign(const K& k, V&& v) { this->emplaceReplacing(k, std::move(v)); }
  // The value at k, or null.
  const V* lookup(const K& k) const {
    const Entry* e = this->findElement(k);
    return e ? &e->second : nullptr;
  }
  const Entry* find(const K& k) const { return this->findElement(k); }
  // The value at k; a missing key is a fault of the caller.
  const V& at(const K& k) const {
    const V* v = lookup(k);
    if (!v) fatal("PersistentMap::at: key not present");
    return *v;
  }

  // The same keys and tree shape, each value replaced by f's image; f is called in ascending
  // key order. No key is compared.
  template <class F>
  PersistentMap mapValues(F&& f) const {
    auto g = [&](const Entry& e) { return Entry{e.first, f(e.second)}; };
    PersistentMap m;
    m.root_ = persistent_detail::mapShape<Entry>(this->root_, g);
    return m;
  }

  // Entries mapped in ascending key order; of images with equal keys the later one stays.
  // Linear when f keeps the key order.
  template <class F>
  PersistentMap mapEntries(F&& f) const {
    std::vector<Entry> xs;
    xs.reserve(this->size());
    for (const Entry& e : *this) xs.push_back(f(e));
    return fromList(std::move(xs));
  }

  std::vector<Entry> toList() const { return std::vector<Entry>(this->begin(), this->end()); }

  friend bool operator==(const PersistentMap& a, const PersistentMap& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
  friend auto operator<=>(const PersistentMap& a, const PersistentMap& b) {
    return static_cast<const Base&>(a) <=> static_cast<const Base&>(b);
  }

  friend void showsPrec(std::string& out, int prec, const PersistentMap& m) {
    showParen(out, prec >= kAppPrec, [&] {
      out += "fromList [";
      bool first = true;
      for (const auto& [k, v] : m) {
        if (!first) out += ',';
        first = false;
        out += '(';
        ::utils::showsPrec(out, 0, k);
        out += ',';
        ::utils::showsPrec(out, 0, v);
        out += ')';
      }
      out += ']';
    });
  }
  friend void encode(Encoder& e, const PersistentMap& m) {
    e.count(m.size());
    for (const auto& [k, v] : m) e.put(k, v);
  }
  friend PersistentMap decode(Decoder& d, Tag<PersistentMap>) {
    const std::size_t n = d.count(binary_detail::minSize<K>() + binary_detail::minSize<V>());
    std::vector<Entry> xs;
    xs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = d.offset();
      K k = d.get<K>();
      V v = d.get<V>();
      if (i > 0 && !Cmp{}(xs[i - 1].first, k)) d.fail(kNotAscending, at);
      xs.emplace_back(std::move(k), std::move(v));
    }
    return fromAscendingList(std::move(xs));
  }
  friend constexpr std::size_t encodedMinSize(Tag<PersistentMap>) { return 8; }
};

// A persistent multimap held as sorted, duplicate-free vectors of values per key: `x` added under
// `k` (nothing when it is there), or taken away (a key left without values is erased). Only the
// key's entry is copied.
template <class K, class X, class Cmp>
void multiMapAdd(PersistentMap<K, std::vector<X>, Cmp>& m, const K& k, const X& x) {
  std::vector<X> xs;
  if (const auto* p = m.lookup(k)) xs = *p;
  const auto at = std::lower_bound(xs.begin(), xs.end(), x);
  if (at != xs.end() && *at == x) return;
  xs.insert(at, x);
  m.insert_or_assign(k, std::move(xs));
}

template <class K, class X, class Cmp>
void multiMapDrop(PersistentMap<K, std::vector<X>, Cmp>& m, const K& k, const X& x) {
  const auto* p = m.lookup(k);
  if (!p) return;
  std::vector<X> xs = *p;
  xs.erase(std::remove(xs.begin(), xs.end(), x), xs.end());
  if (xs.size() == p->size()) return;
  if (xs.empty())
    m.erase(k);
  else
    m.insert_or_assign(k, std::move(xs));
}

}  // namespace utils
