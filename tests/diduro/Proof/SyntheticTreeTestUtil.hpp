// Synthetic proof trees for the search strategies: computed on demand without a solver, possibly
// infinite, every node counting how often it was computed. Case names are single letters, so a
// node is named by the string of its path ("" the root, "ab" the 'b' child of the 'a' child).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Step.hpp"

namespace diduro::synthtest {

struct Shape {
  // Children of every ordinary node, in this order of letters.
  std::string branching = "ab";
  // Ordinary nodes this deep are contradiction leaves; 0 for an infinite tree.
  std::size_t depth = 0;
  // Ordinary nodes with one case only, the branching's first letter.
  std::set<std::string> oneCase;
  // Nodes with a method of their own, leaves unless `inner` names them.
  std::map<std::string, ProofMethod> special;
  // Special nodes that keep the ordinary children.
  std::set<std::string> inner;
  // Nodes without an annotation (their children exist but must never be searched).
  std::set<std::string> unannotated;
  // Nodes whose computation throws.
  std::set<std::string> throwing;
  // Each computation sleeps up to this long, at random.
  std::chrono::microseconds maxSleep{0};
};

struct Gen {
  Shape shape;
  System system = emptySystem(SourceKind::RefinedSource, false);
  std::mutex mutex;
  std::map<std::string, int> computed;
  std::mt19937 random{12345};

  int count(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    return computed.count(path) ? computed.at(path) : 0;
  }
  // The largest number of computations of one node.
  int maxCount() {
    std::lock_guard<std::mutex> lock(mutex);
    int m = 0;
    for (const auto& [path, n] : computed) m = std::max(m, n);
    return m;
  }
  std::size_t computedNodes() {
    std::lock_guard<std::mutex> lock(mutex);
    return computed.size();
  }
};

// With a budget, the node applies the depth bound itself, as the prover's nodes do.
inline IncrementalProof node(const std::shared_ptr<Gen>& g, std::string path,
                             std::optional<DepthBudget> budget = std::nullopt) {
  return IncrementalProof::lazy([g, path, budget]() -> IncrementalProof::Node {
    std::chrono::microseconds sleep{0};
    {
      std::lock_guard<std::mutex> lock(g->mutex);
      ++g->computed[path];
      if (g->shape.maxSleep.count() > 0)
        sleep = std::chrono::microseconds(g->random() % (g->shape.maxSleep.count() + 1));
    }
    if (sleep.count() > 0) std::this_thread::sleep_for(sleep);
    const Shape& s = g->shape;
    if (s.throwing.count(path)) throw std::runtime_error("node " + path + " failed");
    StepSystem info;
    if (!s.unannotated.count(path)) info = g->system;
    auto special = s.special.find(path);
    const bool leafByDepth = s.depth != 0 && path.size() >= s.depth;
    ProofMethod m = special != s.special.end() ? special->second
                    : leafByDepth              ? ProofMethod(Finished{Contradictory{}})
                                               : ProofMethod(Simplify{});
    IncrementalProof::Node out{ProofStep<StepSystem>{std::move(m), std::move(info)}, {}};
    if ((special == s.special.end() || s.inner.count(path)) && !leafByDepth) {
      std::optional<DepthBudget> next;
      if (budget) next = budget->below();
      const std::string cases = s.oneCase.count(path) ? s.branching.substr(0, 1) : s.branching;
      for (char c : cases)
        out.children.emplace_hint(out.children.end(), std::string(1, c), node(g, path + c, next));
    }
    return budget ? budget->apply(std::move(out)) : out;
  });
}

// The tree of the shape with a fresh count.
inline std::pair<std::shared_ptr<Gen>, IncrementalProof> tree(Shape shape) {
  auto g = std::make_shared<Gen>();
  g->shape = std::move(shape);
  IncrementalProof root = node(g, "");
  return {g, root};
}

inline ProofMethod solvedM() {
  return Finished{Solved{}};
}

// The shape of a proof: each node as its path string and method kind ("S" solved, "C"
// contradiction, "s" sorry with its reason after ':', "." any other), in pre-order.
inline void outline(const IncrementalProof& p, const std::string& path, std::string& out) {
  const auto& n = p.node();
  out += path.empty() ? "<root>" : path;
  out += '=';
  const ProofMethod& m = n.root.psMethod;
  if (const auto* f = std::get_if<Finished>(&m)) {
    out += std::holds_alternative<Solved>(f->result) ? "S" : "C";
  } else if (const auto* s = std::get_if<Sorry>(&m)) {
    out += "s";
    if (s->reason) out += ":" + *s->reason;
  } else {
    out += ".";
  }
  out += ' ';
  for (const auto& [label, sub] : n.children) outline(sub, path + label, out);
}
inline std::string outline(const IncrementalProof& p) {
  std::string out;
  outline(p, "", out);
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace diduro::synthtest
