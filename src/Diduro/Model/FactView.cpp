// The fact predicates that look at LNTerm terms.
#include "Diduro/Model/FactView.hpp"

#include <algorithm>
#include <set>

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

std::vector<LNTerm> newVariables(const std::vector<LNFact>& prems,
                                 const std::vector<LNFact>& concs) {
  std::set<LVar> fresh;
  for (const auto& c : concs)
    for (auto& v : getFactVariables(c)) fresh.insert(std::move(v));
  for (const auto& p : prems)
    for (const auto& v : getFactVariables(p)) fresh.erase(v);
  std::vector<LNTerm> out;
  out.reserve(fresh.size());
  for (const auto& v : fresh) out.push_back(term::varTerm(v));
  return out;
}

}  // namespace diduro
