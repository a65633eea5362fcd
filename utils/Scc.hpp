// Strongly connected components of a directed graph over vertices 0..n-1, found by one
// depth-first search (Tarjan) without recursion, so deep graphs cannot exhaust the stack.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace utils {

// The components in the order the search completes them (a component comes before every
// component that reaches it); within a component the vertices in the order the search first
// visited them. Roots are tried in ascending order, successors in the order of `succ[v]`.
inline std::vector<std::vector<std::size_t>> stronglyConnectedComponents(
    const std::vector<std::vector<std::size_t>>& succ) {
  const std::size_t n = succ.size();
  constexpr std::size_t unvisited = static_cast<std::size_t>(-1);
  std::vector<std::size_t> order(n, unvisited), low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<std::size_t> stack;
  std::vector<std::pair<std::size_t, std::size_t>> work;  // vertex, next successor position
  std::vector<std::vector<std::size_t>> out;
  std::size_t counter = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (order[root] != unvisited) continue;
    order[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = true;
    work.emplace_back(root, 0);
    while (!work.empty()) {
      auto& [v, next] = work.back();
      if (next < succ[v].size()) {
        const std::size_t w = succ[v][next++];
        if (order[w] == unvisited) {
          order[w] = low[w] = counter++;
          stack.push_back(w);
          onStack[w] = true;
          work.emplace_back(w, 0);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      const std::size_t done = v;
      work.pop_back();
      if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
      if (low[done] != order[done]) continue;
      std::vector<std::size_t> comp;
      std::size_t w;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = false;
        comp.push_back(w);
      } while (w != done);
      std::sort(comp.begin(), comp.end(),
                [&](std::size_t a, std::size_t b) { return order[a] < order[b]; });
      out.push_back(std::move(comp));
    }
  }
  return out;
}

}  // namespace utils
