// Automatic loop breakers: the premises at which solving premise goals again and again can run
// in a circle. A premise leads to every premise of each rule whose conclusion can solve it; the
// nodes that a depth-first search finds closing cycles of that graph become the rules' loop
// breakers, which the heuristics then delay.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Rule/Rule.hpp"
#include "term/HasFrees.hpp"
#include "term/Rename.hpp"
#include "term/Subst.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Fresh.hpp"
#include "utils/Graph.hpp"

namespace diduro {

// A premise of an element: the element's position in the list given to
// `useAutoLoopBreakersAC`, and the premise's index. The graph compares nodes by the caller's
// element order, never by position, so equal elements at two positions are one node; the
// node's own comparison (by position) is only there to hold nodes in containers.
struct LoopNode {
  std::size_t element = 0;
  PremIdx prem;
  friend bool operator==(const LoopNode&, const LoopNode&) = default;
  friend std::strong_ordering operator<=>(const LoopNode&, const LoopNode&) = default;
};

template <class E>
struct AutoLoopBreakers {
  // The elements in their order, each with its loop breakers set.
  std::vector<E> elements;
  // From a premise to a premise of a rule that can solve it, in generation order.
  std::vector<std::pair<LoopNode, LoopNode>> edges;
  // The nodes that meet every cycle of the edges.
  std::vector<LoopNode> loopBreakers;
};

namespace loop_detail {

// The fact under the variant, its fresh variables made free above the fact's own.
inline LNFact instantiate(const LNFact& f, const term::LNSubstVFresh& variant) {
  utils::FreshState supply(term::avoid(f));
  const term::LNSubst s = term::freshToFree(variant, supply);
  return term::apply(s, f);
}

// What one element offers to the search, computed once: its premises with every variant
// instance, and its conclusions under every variant.
struct Prepared {
  std::vector<std::pair<PremIdx, LNFact>> prems;
  // Per premise, its instance under each variant, in variant order.
  std::vector<std::vector<LNFact>> premInstances;
  // Conclusions in index order, each under each variant in variant order.
  std::vector<LNFact> concInstances;
};

}  // namespace loop_detail

// The loop breakers of the rules carried by `elements`.
//
// `less` orders elements (its equivalence is their equality); `prems` and `concs` give the
// premises and conclusions of an element's rule with their indices, in index order; `variants`
// its variant substitutions; `setLoopBreakers(list, element)` returns the element with that list
// stored. Elements without a rule give empty lists and stay isolated; the setter still runs on
// them, with the empty list, as it does on every element without a loop breaker, so earlier
// lists never survive.
//
// Every unifiability test goes to `h`; failures of Maude propagate as the bridge's exceptions,
// since reading one as "not unifiable" would silently drop loop breakers.
template <class E, class Less, class Prems, class Concs, class Variants, class Setter>
AutoLoopBreakers<E> useAutoLoopBreakersAC(Less less, Prems prems, Concs concs, Variants variants,
                                          Setter setLoopBreakers, const std::vector<E>& elements,
                                          const term::MaudeHandle& h) {
  using loop_detail::Prepared;
  std::vector<Prepared> prepared;
  prepared.reserve(elements.size());
  for (const E& e : elements) {
    Prepared p;
    p.prems = prems(e);
    const auto vs = variants(e);
    for (const auto& [_, f] : p.prems) {
      std::vector<LNFact> inst;
      inst.reserve(vs.size());
      for (const auto& v : vs) inst.push_back(loop_detail::instantiate(f, v));
      p.premInstances.push_back(std::move(inst));
    }
    for (const auto& [_, g] : concs(e))
      for (const auto& v : vs) p.concInstances.push_back(loop_detail::instantiate(g, v));
    prepared.push_back(std::move(p));
  }

  // Whether some conclusion of r1 under some variant unifies with the premise instance, renamed
  // apart from it. The first success decides.
  auto witness = [&](const Prepared& r1, const LNFact& premInstance) {
    for (const LNFact& g : r1.concInstances) {
      // A tag mismatch never unifies; skipping it saves renaming the conclusion.
      if (g.factTag != premInstance.factTag) continue;
      utils::FreshState supply(term::avoid(premInstance));
      const LNFact renamed = term::rename(g, supply);
      if (unifiableLNFacts(renamed, premInstance, &h)) return true;
    }
    return false;
  };

  // The premises by fact tag. A variant keeps a fact's tag, so a premise can only be solved by a
  // conclusion of its own tag: each rule is tried against the premises its conclusions' tags
  // name, not against every premise of every rule, which made the loop quadratic in the rules.
  using PremRef = std::pair<std::size_t, std::size_t>;  // element, index into its premises
  std::map<FactTag, std::vector<PremRef>> premsByTag;
  for (std::size_t i2 = 0; i2 < elements.size(); ++i2)
    for (std::size_t k = 0; k < prepared[i2].prems.size(); ++k) {
      const LNFact& f = prepared[i2].prems[k].second;
      if (!isNoSourcesFact(f)) premsByTag[f.factTag].push_back({i2, k});
    }

  AutoLoopBreakers<E> out;
  std::vector<PremRef> candidates;
  for (std::size_t i1 = 0; i1 < elements.size(); ++i1) {
    const Prepared& r1 = prepared[i1];
    // Without premises r1 ends no edge, whatever it can solve.
    if (r1.prems.empty() || r1.concInstances.empty()) continue;
    std::vector<const FactTag*> tags;
    for (const LNFact& g : r1.concInstances) tags.push_back(&g.factTag);
    std::sort(tags.begin(), tags.end(), [](const FactTag* a, const FactTag* b) { return *a < *b; });
    tags.erase(std::unique(tags.begin(), tags.end(),
                           [](const FactTag* a, const FactTag* b) { return *a == *b; }),
               tags.end());
    candidates.clear();
    for (const FactTag* t : tags)
      if (auto it = premsByTag.find(*t); it != premsByTag.end())
        candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    // The edges in the order of a walk over every element's premises.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [i2, k] : candidates) {
      const Prepared& r2 = prepared[i2];
      const PremIdx p2 = r2.prems[k].first;
      bool found = false;
      for (const LNFact& fi : r2.premInstances[k])
        if ((found = witness(r1, fi))) break;
      if (!found) continue;
      for (const auto& [p1, _] : r1.prems)
        out.edges.push_back({LoopNode{i2, p2}, LoopNode{i1, p1}});
    }
  }

  auto nodeLess = [&](const LoopNode& a, const LoopNode& b) {
    const E& ea = elements[a.element];
    const E& eb = elements[b.element];
    if (less(ea, eb)) return true;
    if (less(eb, ea)) return false;
    return a.prem < b.prem;
  };
  out.loopBreakers = utils::dfsLoopBreakers(out.edges, nodeLess);

  out.elements.reserve(elements.size());
  for (const E& r : elements) {
    std::vector<PremIdx> mine;
    for (const LoopNode& n : out.loopBreakers) {
      const E& other = elements[n.element];
      if (!less(other, r) && !less(r, other)) mine.push_back(n.prem);
    }
    out.elements.push_back(setLoopBreakers(std::move(mine), r));
  }
  return out;
}

}  // namespace diduro
