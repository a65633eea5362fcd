// The fact predicates that look at LNTerm terms.
#include "Diduro/Model/FactView.hpp"

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <initializer_list>

#include "Diduro/Model/FactTerms.hpp"

namespace diduro {

using term::LNTerm;
using term::LVar;

std::optional<std::vector<LVar>> isTrivialFact(const LNFact& f) {
  std::vector<LVar> vs;
  vs.reserve(f.factTerms.size());
  for (const auto& t : f.factTerms) {
    auto v = term::getVar(t);
    if (!v || v->sort != term::LSortMsg) return std::nullopt;
    if (std::find(vs.begin(), vs.end(), *v) != vs.end()) return std::nullopt;
    vs.push_back(*v);
  }
  return vs;
}

namespace {

// The variable leaves under a term, an occurrence each. Leaves are interned, so a leaf's node
// stands for its variable: comparing nodes spares unpacking and copying every variable's name.
using Leaves = boost::container::small_vector<const LNTerm*, 32>;

void varLeaves(const LNTerm& t, Leaves& out) {
  // Most of a fact's terms are a leaf.
  if (!t.hasVars()) return;
  if (t.isLit()) {
    out.push_back(&t);
    return;
  }
  boost::container::small_vector<const LNTerm*, 16> stack{&t};
  while (!stack.empty()) {
    const LNTerm* x = stack.back();
    stack.pop_back();
    if (!x->hasVars()) continue;
    if (x->isLit()) {
      out.push_back(x);
      continue;
    }
    for (const auto& a : x->args()) stack.push_back(&a);
  }
}

bool byNode(const LNTerm* a, const LNTerm* b) {
  return a->identity() < b->identity();
}

// Sorted by node.
Leaves distinctVarLeaves(std::initializer_list<const std::vector<LNFact>*> lists) {
  Leaves out;
  for (const std::vector<LNFact>* fs : lists)
    for (const auto& f : *fs)
      for (const auto& t : f.factTerms) varLeaves(t, out);
  std::sort(out.begin(), out.end(), byNode);
  out.erase(std::unique(out.begin(), out.end(),
                        [](const LNTerm* a, const LNTerm* b) { return *a == *b; }),
            out.end());
  return out;
}

}  // namespace

namespace {

std::vector<LNTerm> newVariablesOf(const std::vector<LNFact>& prems,
                                   std::initializer_list<const std::vector<LNFact>*> later) {
  const auto inPrems = distinctVarLeaves({&prems});
  boost::container::small_vector<std::pair<LVar, const LNTerm*>, 8> fresh;
  for (const LNTerm* c : distinctVarLeaves(later)) {
    auto at = std::lower_bound(inPrems.begin(), inPrems.end(), c, byNode);
    if (at == inPrems.end() || **at != *c) fresh.emplace_back(c->getLit().getVar(), c);
  }
  // In the order of the variables, as callers print and compare them.
  std::sort(fresh.begin(), fresh.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LNTerm> out;
  out.reserve(fresh.size());
  for (const auto& f : fresh) out.push_back(*f.second);
  return out;
}

}  // namespace

std::vector<LNTerm> newVariables(const std::vector<LNFact>& prems,
                                 const std::vector<LNFact>& concs) {
  return newVariablesOf(prems, {&concs});
}

std::vector<LNTerm> newVariables(const std::vector<LNFact>& prems, const std::vector<LNFact>& concs,
                                 const std::vector<LNFact>& acts) {
  return newVariablesOf(prems, {&concs, &acts});
}

}  // namespace diduro
