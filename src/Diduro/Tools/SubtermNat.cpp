// Natural-number subterm constraints as integer inequalities: s ⊏ t between sums reads s < t,
// every variable stands for at least one. Constraints with one or two variable occurrences
// become edges of a doubled difference graph (a node +x and -x per variable); tightening odd
// bounds, a potential pass for negative cycles and the tight components give the answer.
#include <algorithm>
#include <limits>
#include <map>

#include "Diduro/Tools/SubtermStore.hpp"
#include "utils/Fatal.hpp"
#include "utils/Scc.hpp"

namespace diduro {

using term::LNTerm;
using term::LVar;

namespace {

// (negative, x): false is +x, true is -x, so every positive node orders before every negative.
using SignedNode = std::pair<bool, LVar>;

struct NatEdge {
  SignedNode from, to;
  std::int64_t weight;
};

constexpr std::int64_t kUnbounded = 4611686018427387903;      // 2^62 - 1
constexpr std::int64_t kUnboundedFrom = 2305843009213693951;  // 2^61 - 1

// Sums that would leave int64 stick at its bounds; no value reached without a negative cycle
// comes near them.
std::int64_t addSat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return a < 0 ? std::numeric_limits<std::int64_t>::min()
               : std::numeric_limits<std::int64_t>::max();
}
std::int64_t mulSat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                            : std::numeric_limits<std::int64_t>::max();
}

struct Summands {
  std::int64_t ones = 0;
  std::vector<LVar> vars;
};

Summands summandsOf(const LNTerm& u) {
  Summands out;
  for (const auto& x : term::flattenedACTerms(term::NatPlus, u)) {
    if (isNatOne(x)) {
      ++out.ones;
    } else if (auto v = term::getVar(x)) {
      out.vars.push_back(*v);
    }
  }
  return out;
}

std::vector<NatEdge> constraintEdges(const std::vector<SubtermPair>& pairs) {
  std::vector<NatEdge> edges;
  for (const auto& p : pairs) {
    if (!isNatSubterm(p)) continue;
    const Summands s = summandsOf(p.first), t = summandsOf(p.second);
    const std::int64_t c = addSat(addSat(t.ones, -s.ones), -1);
    const std::size_t occ = s.vars.size() + t.vars.size();
    if (occ == 1) {
      if (!s.vars.empty()) {
        const LVar& x = s.vars.front();
        edges.push_back({{true, x}, {false, x}, mulSat(2, c)});
      } else {
        const LVar& x = t.vars.front();
        edges.push_back({{false, x}, {true, x}, mulSat(2, c)});
      }
    } else if (occ == 2) {
      std::vector<SignedNode> ab;
      for (const auto& x : s.vars) ab.emplace_back(true, x);
      for (const auto& y : t.vars) ab.emplace_back(false, y);
      const SignedNode& a = ab[0];
      const SignedNode& b = ab[1];
      edges.push_back({a, negateFlag(b), c});
      edges.push_back({b, negateFlag(a), c});
    }
  }
  return edges;
}

std::size_t numberOf(const std::map<SignedNode, std::size_t>& numbers, const SignedNode& n) {
  auto it = numbers.find(n);
  if (it == numbers.end())
    utils::fatal("solveNatSubterms: node " + utils::show(n) + " missing from the numbering");
  return it->second;
}

// The graph, its potentials, or nothing when the constraints are contradictory.
struct NumberedEdge {
  std::size_t from, to;
  std::int64_t weight;
};

struct SolvedNatGraph {
  std::vector<SignedNode> nodes;
  std::map<SignedNode, std::size_t> numbers;
  std::vector<NatEdge> edges;
  // The edge list by node numbers, with the tightened bounds at the end.
  std::vector<NumberedEdge> numbered;
  std::vector<std::int64_t> potential;
};

std::optional<SolvedNatGraph> solveGraph(const std::vector<SubtermPair>& pairs) {
  SolvedNatGraph g;
  g.edges = constraintEdges(pairs);
  {
    std::set<SignedNode> nodeSet;
    for (const auto& e : g.edges) {
      nodeSet.insert(e.from);
      nodeSet.insert(e.to);
    }
    g.nodes.assign(nodeSet.begin(), nodeSet.end());
    for (std::size_t i = 0; i < g.nodes.size(); ++i) g.numbers.emplace(g.nodes[i], i);
  }
  for (const auto& n : g.nodes)
    if (n.first) g.edges.push_back({{false, n.second}, n, -2});
  const std::size_t n = g.nodes.size();

  // Tightening: all-pairs bounds, then odd (or unbounded) bounds on 2x rounded down.
  std::vector<NumberedEdge>& ne = g.numbered;
  ne.reserve(g.edges.size() + n / 2);
  for (const auto& e : g.edges)
    ne.push_back({numberOf(g.numbers, e.from), numberOf(g.numbers, e.to), e.weight});
  std::vector<std::int64_t> m(n * n, kUnbounded);
  for (const auto& e : ne) m[e.from * n + e.to] = e.weight;
  for (std::size_t i = 0; i < n; ++i) m[i * n + i] = 0;
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t ik = m[i * n + k];
      // No path from i to k: a sum through it would stay in the unbounded range, which neither
      // the tightening (unbounded bounds give unreachable edges) nor the potentials can tell
      // from the start value.
      if (ik >= kUnbounded) continue;
      for (std::size_t j = 0; j < n; ++j) {
        const std::int64_t sum = addSat(ik, m[k * n + j]);
        if (sum < m[i * n + j]) m[i * n + j] = sum;
      }
      // A negative cycle through i: the potentials below would find it too.
      if (m[i * n + i] < 0) return std::nullopt;
    }
  for (const auto& node : g.nodes) {
    if (!node.first) continue;
    const SignedNode pos{false, node.second};
    const std::size_t from = numberOf(g.numbers, node), to = numberOf(g.numbers, pos);
    const std::int64_t d = m[from * n + to];
    if (d - 2 * (d / 2) != 0 || d >= kUnboundedFrom) ne.push_back({from, to, d - 1});
  }

  // Consistency: n relaxation passes over the edge list, then one check.
  g.potential.assign(n, 0);
  auto& p = g.potential;
  for (std::size_t pass = 0; pass < n; ++pass) {
    bool changed = false;
    for (const auto& e : ne) {
      const std::int64_t via = addSat(p[e.from], e.weight);
      if (via < p[e.to]) {
        p[e.to] = via;
        changed = true;
      }
    }
    // A pass that changes nothing leaves every later pass unchanged too.
    if (!changed) break;
  }
  for (const auto& e : ne)
    if (addSat(p[e.from], e.weight) < p[e.to]) return std::nullopt;
  return g;
}

LNTerm plusOnes(LNTerm x, std::int64_t k) {
  for (std::int64_t i = 0; i < k; ++i) x = natPlusOne(x);
  return x;
}

}  // namespace

bool natSubtermsConsistent(const std::vector<SubtermPair>& pairs) {
  return solveGraph(pairs).has_value();
}

std::optional<std::vector<term::Equal<LNTerm>>> solveNatSubterms(
    const std::vector<SubtermPair>& pairs) {
  auto solved = solveGraph(pairs);
  if (!solved) return std::nullopt;
  const SolvedNatGraph& g = *solved;
  const auto& p = g.potential;
  std::vector<std::vector<std::size_t>> succ(g.nodes.size());
  for (const auto& e : g.numbered)
    if (addSat(p[e.from], e.weight) == p[e.to]) succ[e.from].push_back(e.to);
  const auto comps = utils::stronglyConnectedComponents(succ);

  std::vector<term::Equal<LNTerm>> relative, constant;
  for (const auto& comp : comps) {
    std::size_t least = comp.front();
    for (std::size_t v : comp)
      if (p[v] <= p[least]) least = v;
    const LNTerm y = term::varTerm(g.nodes[least].second);
    bool skipped = false;
    for (std::size_t v : comp) {
      if (!g.nodes[v].first) continue;
      if (!skipped && v == least) {
        skipped = true;
        continue;
      }
      relative.push_back({y, plusOnes(term::varTerm(g.nodes[v].second), p[v] - p[least])});
    }
    std::set<LVar> seen;
    for (std::size_t v : comp) {
      const LVar& x = g.nodes[v].second;
      if (seen.insert(x).second) continue;
      const std::int64_t diff =
          p[numberOf(g.numbers, {false, x})] - p[numberOf(g.numbers, {true, x})];
      // Rounded down, also for odd differences.
      const std::int64_t val = diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
      if (val < 1) utils::fatal("solveNatSubterms: constant below one for " + utils::show(x));
      constant.push_back({term::varTerm(x), natConstants(static_cast<std::size_t>(val - 1))});
    }
  }
  relative.insert(relative.end(), constant.begin(), constant.end());
  return relative;
}

}  // namespace diduro
