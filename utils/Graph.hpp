// Small directed-graph algorithms over a relation given as a list of (from, to) pairs. The nodes
// are the pairs' components; their order (a strict weak order, by default `<`) fixes the order
// of every search, so results never depend on anything but the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace utils {

namespace graph_detail {

// The nodes in ascending order and, per node, its successors' positions in edge-list order.
template <class N, class Cmp>
struct Indexed {
  std::vector<N> nodes;
  std::vector<std::vector<std::size_t>> succ;
};

template <class N, class Cmp>
Indexed<N, Cmp> indexGraph(const std::vector<std::pair<N, N>>& edges, const Cmp& cmp) {
  std::map<N, std::size_t, Cmp> pos(cmp);
  for (const auto& [from, to] : edges) {
    pos.emplace(from, 0);
    pos.emplace(to, 0);
  }
  Indexed<N, Cmp> g;
  g.nodes.reserve(pos.size());
  for (auto& [node, ix] : pos) {
    ix = g.nodes.size();
    g.nodes.push_back(node);
  }
  g.succ.resize(g.nodes.size());
  for (const auto& [from, to] : edges)
    g.succ[pos.find(from)->second].push_back(pos.find(to)->second);
  return g;
}

// Depth-first search from every unvisited node in ascending order, successors in edge-list
// order, without recursion (graphs can be deep). `onBackEdge(target)` is called for every edge
// into a node on the current path; returning true stops the search.
template <class N, class Cmp, class OnBackEdge>
void dfs(const Indexed<N, Cmp>& g, OnBackEdge onBackEdge) {
  enum : unsigned char { White, OnPath, Done };
  std::vector<unsigned char> colour(g.nodes.size(), White);
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next successor to follow
  for (std::size_t root = 0; root < g.nodes.size(); ++root) {
    if (colour[root] != White) continue;
    colour[root] = OnPath;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [u, next] = stack.back();
      if (next == g.succ[u].size()) {
        colour[u] = Done;
        stack.pop_back();
        continue;
      }
      std::size_t v = g.succ[u][next++];
      if (colour[v] == OnPath) {
        if (onBackEdge(v)) return;
      } else if (colour[v] == White) {
        colour[v] = OnPath;
        stack.emplace_back(v, 0);
      }
    }
  }
}

}  // namespace graph_detail

// Nodes that meet every cycle: the targets of the back edges of a depth-first search from the
// nodes in ascending order, successors in edge-list order. Ascending, without duplicates.
template <class N, class Cmp = std::less<N>>
std::vector<N> dfsLoopBreakers(const std::vector<std::pair<N, N>>& edges, Cmp cmp = {}) {
  auto g = graph_detail::indexGraph(edges, cmp);
  std::vector<bool> breaker(g.nodes.size(), false);
  graph_detail::dfs(g, [&](std::size_t target) {
    breaker[target] = true;
    return false;
  });
  std::vector<N> out;
  for (std::size_t i = 0; i < g.nodes.size(); ++i)
    if (breaker[i]) out.push_back(g.nodes[i]);
  return out;
}

// Whether the relation has a cycle (a pair (x, x) is one).
template <class N, class Cmp = std::less<N>>
bool cyclic(const std::vector<std::pair<N, N>>& edges, Cmp cmp = {}) {
  bool found = false;
  graph_detail::dfs(graph_detail::indexGraph(edges, cmp),
                    [&](std::size_t) { return found = true; });
  return found;
}

// `cyclic` for nodes told apart by a hash and `==` instead of an order: whether a cycle exists does
// not depend on the order of the visit, so nodes are peeled off by in-degree, and a cycle is what
// cannot be peeled. For relations checked often, where an ordered map's comparisons dominate: the
// nodes are numbered through a flat table of positions into `edges`, which allocates nothing per
// node and copies no node.
template <class N, class Hash>
bool cyclicHashed(const std::vector<std::pair<N, N>>& edges, Hash hash = {}) {
  if (edges.empty()) return false;
  constexpr std::uint32_t kFree = UINT32_MAX;
  // At most two nodes per pair, in a power-of-two table at most half full.
  std::size_t cap = 16;
  while (cap < edges.size() * 4) cap <<= 1;
  std::vector<std::uint32_t> table(cap, kFree);  // a node's number, or kFree
  std::vector<const N*> nodes;                   // by number
  nodes.reserve(edges.size() * 2);
  auto id = [&](const N& v) {
    std::uint64_t h = static_cast<std::uint64_t>(hash(v));
    h ^= h >> 31;
    h *= 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
    for (std::size_t k = h & (cap - 1);; k = (k + 1) & (cap - 1)) {
      if (table[k] == kFree) {
        table[k] = static_cast<std::uint32_t>(nodes.size());
        nodes.push_back(&v);
        return table[k];
      }
      if (*nodes[table[k]] == v) return table[k];
    }
  };
  std::vector<std::uint32_t> from, to;
  from.reserve(edges.size());
  to.reserve(edges.size());
  for (const auto& [a, b] : edges) {
    if (a == b) return true;
    from.push_back(id(a));
    to.push_back(id(b));
  }
  const std::size_t n = nodes.size();
  // Successors in compressed rows.
  std::vector<std::uint32_t> start(n + 1, 0), succ(edges.size()), indegree(n, 0);
  for (std::size_t e = 0; e < from.size(); ++e) {
    ++start[from[e] + 1];
    ++indegree[to[e]];
  }
  for (std::size_t k = 0; k < n; ++k) start[k + 1] += start[k];
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t e = 0; e < from.size(); ++e) succ[fill[from[e]]++] = to[e];
  }
  std::vector<std::uint32_t> ready;
  ready.reserve(n);
  for (std::uint32_t k = 0; k < n; ++k)
    if (indegree[k] == 0) ready.push_back(k);
  std::size_t peeled = 0;
  while (!ready.empty()) {
    const std::uint32_t u = ready.back();
    ready.pop_back();
    ++peeled;
    for (std::uint32_t k = start[u]; k < start[u + 1]; ++k)
      if (--indegree[succ[k]] == 0) ready.push_back(succ[k]);
  }
  return peeled != n;
}

// The transitive reduction of an acyclic relation: its distinct pairs (a, b) for which no path of
// two or more pairs leads from a to b, ascending by (a, b). Reachability is kept as one bitset per
// node, filled in reverse topological order; the caller makes sure there is no cycle (`cyclic`).
template <class N, class Cmp = std::less<N>>
std::vector<std::pair<N, N>> transRed(const std::vector<std::pair<N, N>>& edges, Cmp cmp = {}) {
  auto g = graph_detail::indexGraph(edges, cmp);
  const std::size_t n = g.nodes.size();
  const std::size_t words = (n + 63) / 64;
  for (auto& s : g.succ) {
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
  }
  // Post-order of a depth-first search: every node after all of its successors.
  std::vector<std::size_t> order;
  order.reserve(n);
  {
    std::vector<bool> seen(n, false);
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t root = 0; root < n; ++root) {
      if (seen[root]) continue;
      seen[root] = true;
      stack.emplace_back(root, 0);
      while (!stack.empty()) {
        auto& [u, next] = stack.back();
        if (next == g.succ[u].size()) {
          order.push_back(u);
          stack.pop_back();
          continue;
        }
        const std::size_t v = g.succ[u][next++];
        if (!seen[v]) {
          seen[v] = true;
          stack.emplace_back(v, 0);
        }
      }
    }
  }
  // reach[u]: the nodes reachable from u by one or more pairs.
  std::vector<std::uint64_t> reach(n * words, 0);
  auto row = [&](std::size_t u) { return reach.data() + u * words; };
  std::vector<std::pair<N, N>> out;
  std::vector<std::uint64_t> viaOthers(words);
  for (std::size_t u : order) {
    std::uint64_t* ru = row(u);
    std::fill(viaOthers.begin(), viaOthers.end(), 0);
    for (std::size_t v : g.succ[u]) {
      const std::uint64_t* rv = row(v);
      for (std::size_t w = 0; w < words; ++w) viaOthers[w] |= rv[w];
    }
    for (std::size_t v : g.succ[u]) ru[v / 64] |= std::uint64_t{1} << (v % 64);
    for (std::size_t w = 0; w < words; ++w) ru[w] |= viaOthers[w];
    // `viaOthers` holds exactly the nodes at the end of a path of two or more pairs.
    for (std::size_t v : g.succ[u])
      if (!((viaOthers[v / 64] >> (v % 64)) & 1)) out.emplace_back(g.nodes[u], g.nodes[v]);
  }
  std::sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
    if (cmp(a.first, b.first)) return true;
    if (cmp(b.first, a.first)) return false;
    return cmp(a.second, b.second);
  });
  return out;
}

// The start nodes and every node reached from them by following pairs from their first to their
// second component. A start node is always in the result, whether or not a cycle leads back to
// it: a node counts as reachable from itself.
template <class N, class Cmp = std::less<N>>
std::set<N, Cmp> reachableSet(const std::vector<N>& starts,
                              const std::vector<std::pair<N, N>>& edges, Cmp cmp = {}) {
  std::map<N, std::vector<const N*>, Cmp> succ(cmp);
  for (const auto& [from, to] : edges) succ[from].push_back(&to);
  std::set<N, Cmp> reached(cmp);
  std::vector<const N*> work;
  auto follow = [&](const N& from) {
    auto it = succ.find(from);
    if (it == succ.end()) return;
    for (const N* to : it->second)
      if (reached.insert(*to).second) work.push_back(to);
  };
  for (const auto& s : starts)
    if (reached.insert(s).second) work.push_back(&s);
  while (!work.empty()) {
    const N* n = work.back();
    work.pop_back();
    follow(*n);
  }
  return reached;
}

}  // namespace utils
