#include "Diduro/Constraint/Solver/Sources.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/Solver/Bookkeeping.hpp"
#include "Diduro/Constraint/Solver/Equations.hpp"
#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "term/Equal.hpp"
#include "term/Rename.hpp"
#include "term/Unify.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Fresh.hpp"
#include "utils/List.hpp"

namespace diduro {

// ---- redundant cases -----------------------------------------------------------------------

namespace {

// The renaming every case starts from: the stable variables bound to themselves, new indices
// above all of theirs.
struct CanonicalSeed {
  std::map<term::LVar, term::LVar> bindings;
  utils::Integer counter;
};

CanonicalSeed canonicalSeed(const std::vector<term::LVar>& stable) {
  CanonicalSeed seed{{}, term::avoid_n()};
  if (stable.empty()) return seed;
  utils::Integer top = stable.front().idx;
  for (const term::LVar& v : stable) {
    seed.bindings.emplace(v, v);
    if (top < v.idx) top = v.idx;
  }
  seed.counter = top + 1;
  return seed;
}

System canonicalFrom(const CanonicalSeed& seed, const System& s) {
  // The variables of the node map ordered by their occurrence sets; the stable sort keeps
  // variables with equal sets in variable order.
  auto occ = term::varOccurences(s);
  std::vector<std::pair<term::LVar, std::set<term::Occurrence>>> entries(occ.begin(), occ.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<term::LVar> order;
  order.reserve(entries.size());
  for (const auto& e : entries)
    if (e.first.sort != term::LSortNode) order.push_back(e.first);

  std::map<term::LVar, term::LVar> bindings = seed.bindings;
  utils::FreshState supply(seed.counter);
  (void)term::renameDropNamehint(order, supply, bindings);
  System out = term::renameDropNamehint(s, supply, bindings);
  return sEqStore.modify(std::move(out), [](const EqStore& st) { return dropNameHintsBound(st); });
}

}  // namespace

System canonicalCaseSystem(const std::vector<term::LVar>& stable, const System& s) {
  return canonicalFrom(canonicalSeed(stable), s);
}

namespace sources_detail {

bool mayHaveRedundantCases(const ProofContext& pc) {
  const term::MaudeSig& sig = pcMaudeHandle.get(pc).sig();
  return sig.enableBP || sig.enableMSet;
}

std::vector<std::size_t> survivingCases(const std::vector<term::LVar>& stable,
                                        const std::vector<System>& systems) {
  const CanonicalSeed seed = canonicalSeed(stable);
  std::vector<System> canon;
  canon.reserve(systems.size());
  for (const System& s : systems) canon.push_back(canonicalFrom(seed, s));
  std::vector<std::size_t> idx(systems.size());
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  // The de-duplication keeps the first of every run of equal forms in input order, so the same
  // case survives on every run: stored proofs name it.
  std::vector<std::size_t> keep = utils::sortednubBy(
      [&](std::size_t a, std::size_t b) { return compareSystemsUpToNewVars(canon[a], canon[b]); },
      std::move(idx));
  std::sort(keep.begin(), keep.end());
  return keep;
}

}  // namespace sources_detail

}  // namespace diduro
