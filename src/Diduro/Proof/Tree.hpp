// The labelled tree that every proof is: a node holds a value and an ordered map from labels to
// subtrees. A tree is a cheap handle to a node cell whose content (value and children) is computed
// on first look, once, whatever the threads; so derived trees (mapped, annotated, replayed,
// extended) cost nothing until somebody walks them, and walking one forces only what it reads.
#pragma once

#include <boost/container/small_vector.hpp>
#include <compare>
#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Diduro/Proof/Deep.hpp"
#include "utils/Binary.hpp"
#include "utils/Lazy.hpp"
#include "utils/Show.hpp"

namespace diduro {

// The label of a proof's cases. Compared byte by byte, which for UTF-8 is code-point order: a
// proper prefix first ('a' before 'ab'), upper case before lower case ('B' before 'a').
using CaseName = std::string;

template <class L, class V>
class LTree {
 public:
  using Children = std::map<L, LTree>;
  struct Node {
    V root;
    Children children;
  };

  // `LNode`: a node whose content is there already.
  explicit LTree(V root, Children children = {})
      : cell_(utils::Lazy<Node>::ready(Node{std::move(root), std::move(children)})) {}

  // A node whose content `compute` (a function of no arguments giving a Node) makes on first look.
  template <class F>
  static LTree lazy(F compute) {
    return LTree(utils::Lazy<Node>(std::move(compute)));
  }

  LTree(const LTree&) = default;
  LTree(LTree&&) noexcept = default;
  LTree& operator=(const LTree& o) {
    LTree copy(o);
    swap(copy);
    return *this;
  }
  LTree& operator=(LTree&& o) noexcept {
    LTree moved(std::move(o));
    swap(moved);
    return *this;
  }
  ~LTree() { release(std::move(cell_)); }

  void swap(LTree& o) noexcept { std::swap(cell_, o.cell_); }

  // The node's content, computed if nobody has; rethrows the computation's exception.
  const Node& node() const { return cell_.get(); }
  const V& root() const { return node().root; }
  const Children& children() const { return node().children; }
  bool isLeaf() const { return children().empty(); }

  // Whether the content has been computed (nothing is forced).
  bool isComputed() const { return cell_.isComputed(); }
  // Whether another thread is computing the content right now (reading it would wait).
  bool isRunning() const { return cell_.isRunning(); }
  // Whether both are handles to one node cell: what sharing an unchanged subtree means.
  bool sameHandle(const LTree& o) const { return cell_.sameCell(o.cell_); }

  // A handle that does not keep the node alive: what work started on the side holds, so that a
  // node everybody else has dropped is not computed for nobody.
  class Weak {
   public:
    // Computes the node if somebody still holds it. A failure stays in the node for whoever
    // reads it. Reads nothing but the node's own cell, so it may run beside a release.
    void force() const noexcept {
      if (std::optional<utils::Lazy<Node>> c = cell_.lock()) {
        try {
          (void)c->get();
        } catch (...) {
        }
      }
    }
    // Whether nobody holds the node any more.
    bool expired() const noexcept { return cell_.expired(); }
    // The tree, when somebody still holds it.
    std::optional<LTree> lock() const noexcept {
      if (std::optional<utils::Lazy<Node>> c = cell_.lock()) return LTree(std::move(*c));
      return std::nullopt;
    }

   private:
    friend class LTree;
    explicit Weak(typename utils::Lazy<Node>::Weak c) : cell_(std::move(c)) {}
    typename utils::Lazy<Node>::Weak cell_;
  };
  Weak weak() const { return Weak(cell_.weak()); }

  // Root first, then the children as ascending (label, subtree) sequences, the first difference
  // deciding. Forces both trees as far as they are compared.
  friend bool operator==(const LTree& a, const LTree& b) {
    if (a.sameHandle(b)) return true;
    return deep([&] {
      const Node& x = a.node();
      const Node& y = b.node();
      if (!(x.root == y.root) || x.children.size() != y.children.size()) return false;
      auto i = x.children.begin();
      for (auto j = y.children.begin(); j != y.children.end(); ++i, ++j)
        if (!(i->first == j->first) || !(i->second == j->second)) return false;
      return true;
    });
  }
  friend auto operator<=>(const LTree& a, const LTree& b) requires std::three_way_comparable<V> &&
      std::three_way_comparable<L> {
    using R = std::common_comparison_category_t<std::compare_three_way_result_t<V>,
                                                std::compare_three_way_result_t<L>>;
    if (a.sameHandle(b)) return R(std::strong_ordering::equal);
    return deep([&]() -> R {
      const Node& x = a.node();
      const Node& y = b.node();
      if (auto c = std::compare_three_way{}(x.root, y.root); c != 0) return c;
      auto i = x.children.begin();
      auto j = y.children.begin();
      for (; i != x.children.end() && j != y.children.end(); ++i, ++j) {
        if (auto c = std::compare_three_way{}(i->first, j->first); c != 0) return c;
        if (auto c = i->second <=> j->second; c != 0) return c;
      }
      if (i != x.children.end()) return std::strong_ordering::greater;
      if (j != y.children.end()) return std::strong_ordering::less;
      return std::strong_ordering::equal;
    });
  }

  // "LNode {root = …, children = fromList [(label,subtree),…]}".
  friend void showsPrec(std::string& out, int prec, const LTree& t) {
    deep([&] {
      const Node& n = t.node();
      utils::showRecord(out, prec, "LNode", utils::field("root", n.root),
                        utils::field("children", n.children));
    });
  }

  // The root, then the children as an ordered map (count, then label and subtree ascending).
  friend void encode(utils::Encoder& e, const LTree& t) {
    deep([&] {
      const Node& n = t.node();
      e.put(n.root);
      e.count(n.children.size());
      for (const auto& [label, sub] : n.children) {
        e.put(label);
        encode(e, sub);
      }
    });
  }
  // Labels must arrive strictly ascending, as the encoder writes them.
  friend LTree decode(utils::Decoder& d, utils::Tag<LTree>) {
    return deep([&] {
      V root = d.template get<V>();
      const std::size_t n = d.count(2);
      Children children;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = d.offset();
        L label = d.template get<L>();
        if (!children.empty() && !(std::prev(children.end())->first < label))
          d.fail(utils::kNotAscending, at);
        LTree sub = decode(d, utils::Tag<LTree>{});
        children.emplace_hint(children.end(), std::move(label), std::move(sub));
      }
      return LTree(std::move(root), std::move(children));
    });
  }

 private:
  explicit LTree(utils::Lazy<Node> c) : cell_(std::move(c)) {}

  // Dropping the last handle of a deep tree would recurse once per level: the children of cells
  // that nobody else holds are taken out and dropped from a list instead.
  static void release(utils::Lazy<Node>&& first) {
    if (!first.sole() || !first.isComputed()) return;
    // Inline room for the usual proof's fan-out: releasing a proof allocates nothing.
    boost::container::small_vector<utils::Lazy<Node>, 8> pending;
    pending.push_back(std::move(first));
    while (!pending.empty()) {
      utils::Lazy<Node> c = std::move(pending.back());
      pending.pop_back();
      // Only this handle sees the cell: its children may be taken out.
      Node* n = c.soleValue();
      if (n == nullptr) continue;  // shared meanwhile, or a failed computation (no children)
      for (auto& [label, sub] : n->children)
        if (sub.cell_.sole()) pending.push_back(std::move(sub.cell_));
    }
  }

  utils::Lazy<Node> cell_;
};

template <class L, class V>
LTree<L, V> LNode(V root, typename LTree<L, V>::Children children = {}) {
  return LTree<L, V>(std::move(root), std::move(children));
}

template <class L, class V>
const V& root(const LTree<L, V>& t) {
  return t.root();
}
template <class L, class V>
const typename LTree<L, V>::Children& children(const LTree<L, V>& t) {
  return t.children();
}

// A path of labels from the root downwards; the empty path addresses the root.
template <class L>
using TreePath = std::vector<L>;

// The subtree at the path, absent when the path leads nowhere. Forces only the nodes on the path.
template <class L, class V>
std::optional<LTree<L, V>> atPath(const LTree<L, V>& t, const std::vector<L>& path) {
  const LTree<L, V>* at = &t;
  for (const L& label : path) {
    const auto& cs = at->children();
    auto it = cs.find(label);
    if (it == cs.end()) return std::nullopt;
    at = &it->second;
  }
  return *at;
}

// The tree with the subtree at the path replaced by f(subtree) (f gives an optional tree); absent
// when the path leads nowhere or f gives nothing. Only the nodes from the root to the parent of
// the replaced subtree are rebuilt, each with its own value; every other subtree is the same
// handle as before.
template <class F, class L, class V>
std::optional<LTree<L, V>> modifyAtPath(F&& f, const std::vector<L>& path, const LTree<L, V>& t) {
  std::vector<const LTree<L, V>*> parents;
  parents.reserve(path.size());
  const LTree<L, V>* at = &t;
  for (const L& label : path) {
    const auto& cs = at->children();
    auto it = cs.find(label);
    if (it == cs.end()) return std::nullopt;
    parents.push_back(at);
    at = &it->second;
  }
  std::optional<LTree<L, V>> replaced = f(*at);
  if (!replaced) return std::nullopt;
  LTree<L, V> cur = std::move(*replaced);
  for (std::size_t i = parents.size(); i-- > 0;) {
    const auto& n = parents[i]->node();
    typename LTree<L, V>::Children cs = n.children;
    cs.find(path[i])->second = std::move(cur);
    cur = LTree<L, V>(n.root, std::move(cs));
  }
  return cur;
}

// The tree with f applied to every value; each node is computed when first looked at, from the
// source node alone.
template <class L, class V, class F>
auto mapTree(F f, const LTree<L, V>& t)
    -> LTree<L, std::decay_t<std::invoke_result_t<F&, const V&>>> {
  using W = std::decay_t<std::invoke_result_t<F&, const V&>>;
  using Out = LTree<L, W>;
  return Out::lazy([f, t]() {
    const auto& n = t.node();
    typename Out::Node out{f(n.root), {}};
    for (const auto& [label, sub] : n.children)
      out.children.emplace_hint(out.children.end(), label, mapTree(f, sub));
    return out;
  });
}

// Number of nodes; forces the whole tree.
template <class L, class V>
std::size_t treeSize(const LTree<L, V>& t) {
  std::size_t n = 0;
  std::vector<const LTree<L, V>*> todo{&t};
  while (!todo.empty()) {
    const LTree<L, V>* x = todo.back();
    todo.pop_back();
    ++n;
    for (const auto& [label, sub] : x->children()) todo.push_back(&sub);
  }
  return n;
}

}  // namespace diduro
