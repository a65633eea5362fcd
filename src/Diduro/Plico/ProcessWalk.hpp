// The two walks every process operation is built on, both without recursion along the
// continuation and the right subprocess: a rebuilding walk down the spine with a frame per node,
// and the visits of every node in pre-order or in-order.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "Diduro/Plico/Process.hpp"

namespace diduro::plico_walk {

// Goes down the spine (continuations and right subprocesses). `enter(node)` is called on every
// action or combinator node from the root down, in this order, and returns the node's frame; it
// handles a combinator's left subprocess itself (by calling the operation recursively). `leaf`
// gives the result of the null process that ends the spine. Then `exit(frame, below)` builds the
// result of each node from its frame and the result below it, from the bottom up.
template <class P, class Leaf, class Enter, class Exit>
auto spine(const P& root, Leaf&& leaf, Enter&& enter, Exit&& exit) {
  using Frame = std::decay_t<std::invoke_result_t<Enter&, const P&>>;
  std::vector<Frame> frames;
  const P* p = &root;
  while (!p->nullIf()) {
    frames.push_back(enter(*p));
    p = p->combIf() ? &p->combIf()->right : &p->actionIf()->cont;
  }
  auto result = leaf(*p->nullIf());
  while (!frames.empty()) {
    Frame f = std::move(frames.back());
    frames.pop_back();
    result = exit(std::move(f), std::move(result));
  }
  return result;
}

// Every node in pre-order: the node, then its left subprocess or continuation, then its right
// subprocess.
template <class P, class Visit>
void preOrder(const P& root, Visit&& visit) {
  std::vector<const P*> todo{&root};
  while (!todo.empty()) {
    const P* p = todo.back();
    todo.pop_back();
    visit(*p);
    if (const auto* c = p->combIf()) {
      todo.push_back(&c->right);
      todo.push_back(&c->left);
    } else if (const auto* a = p->actionIf()) {
      todo.push_back(&a->cont);
    }
  }
}

// Combinator nodes between their subprocesses (left, node, right); action nodes before their
// continuation.
template <class P, class Visit>
void inOrder(const P& root, Visit&& visit) {
  std::vector<std::pair<const P*, bool>> todo{{&root, false}};
  while (!todo.empty()) {
    auto [p, expanded] = todo.back();
    todo.pop_back();
    if (expanded) {
      visit(*p);
      continue;
    }
    if (const auto* c = p->combIf()) {
      todo.push_back({&c->right, false});
      todo.push_back({p, true});
      todo.push_back({&c->left, false});
    } else if (const auto* a = p->actionIf()) {
      todo.push_back({&a->cont, false});
      visit(*p);
    } else {
      visit(*p);
    }
  }
}

}  // namespace diduro::plico_walk
