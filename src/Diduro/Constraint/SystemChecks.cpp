/*
 * Answers questions about a constraint system without changing it. The graph check first indexes
 * the edges by target premise and then walks nodes and premises against that index, while the list
 * comparison goes entry by entry and stops at the first difference. The restriction filter
 * computes one starting point for fresh variables from the node map, then searches each
 * restriction recursively for an action that unifies with one in the graph. Both filter overloads
 * end in the same loop and differ only in where the Maude handle comes from.
 */
#include "Diduro/Constraint/SystemChecks.hpp"

#include <map>
#include <optional>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

bool isInitialSystem(const System& s) {
  return s._sSolvedFormulas->empty() && !s._sFormulas->contains(gfalse());
}

bool isCorrectDG(const System& s) {
  // The sources of each premise's incoming edges, gathered once; the conclusions are looked up
  // only when a premise is checked, so the order of the checks alone decides which lookup runs.
  struct Incoming {
    std::size_t count = 0;
    // Holds the source of the last edge seen; it is read only when count is 1, where it is the
    // sole source.
    const NodeConc* src = nullptr;
  };
  std::map<NodePrem, Incoming> in;
  for (const Edge& e : s._sEdges) {
    Incoming& x = in[e.eTgt];
    ++x.count;
    x.src = &e.eSrc;
  }
  // Pointers into the node map, collected so that it can be walked backwards without copying rule
  // instances; they stay valid because the system is not modified here.
  std::vector<std::pair<const NodeId*, const RuleACInst*>> nodes;
  for (const auto& [i, ru] : s._sNodes) nodes.emplace_back(&i, &ru);
  for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
    const auto& prems = n->second->_rPrems;
    // Testing before decrementing lets the unsigned index reach 0 without wrapping: three premises
    // are visited as 2, 1, 0, and a node without premises passes.
    for (std::size_t k = prems.size(); k-- > 0;) {
      auto it = in.find(NodePrem{*n->first, PremIdx{static_cast<std::int64_t>(k)}});
      if (it == in.end() || it->second.count != 1) return false;
      const NodeConc& src = *it->second.src;
      const auto& concs = nodeRule(src.first, s)._rConcs;
      const auto c = src.second.getConcIdx;
      // The sign is tested before the cast, which would turn a negative index into a huge one. An
      // index past the conclusions makes the graph incorrect rather than being read.
      if (c < 0 || static_cast<std::size_t>(c) >= concs.size()) return false;
      const LNFact& conc = concs[static_cast<std::size_t>(c)];
      if (!(conc.factTag == prems[k].factTag) || conc.factTerms != prems[k].factTerms) return false;
    }
  }
  return true;
}

std::strong_ordering compareListsUpToNewVars(const NodeEntries& a, const NodeEntries& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (auto c = a[k].first <=> b[k].first; c != 0) return c;
    const auto c = compareRulesUpToNewVars(a[k].second, b[k].second);
    if (c < 0) return std::strong_ordering::less;
    if (c > 0) return std::strong_ordering::greater;
  }
  return a.size() <=> b.size();
}

namespace {

class RestrictionTest {
 public:
  RestrictionTest(const term::MaudeHandle& h, const System& s)
      : h_(h), nodes_(s._sNodes), start_(term::avoid(s._sNodes)) {}

  // Conjunctions and disjunctions are treated alike, since one matching action anywhere is enough;
  // an empty junction has none and gives false.
  bool formula(const LNGuarded& f) const {
    switch (f.index()) {
      case 0:
        return atoms({bvarToLVar<term::Name>(*f.ifGAto())});
      case 1:
      case 2:
        for (const auto& x : f.index() == 1 ? *f.ifGDisj() : *f.ifGConj())
          if (formula(x)) return true;
        return false;
      default: {
        // Each opening starts from the same value: the test looks at one formula at a time and
        // its variables never meet those of another opening.
        utils::FreshState supply(start_);
        auto opened = openGuarded<term::Name>(supply, f);
        if (!opened) filterRestrictionsError();
        return formula(opened->body) || atoms(opened->guards);
      }
    }
  }

 private:
  bool atoms(const std::vector<LNTermAtom>& as) const {
    for (const auto& a : as)
      if (const auto* act = std::get_if<Action<term::LNTerm>>(&a))
        for (const auto& [i, ru] : nodes_)
          for (const auto& fact : ru._rActs)
            if (unifiableLNFacts(act->fact, fact, &h_)) return true;
    return false;
  }

  const term::MaudeHandle& h_;
  const NodeMap& nodes_;
  utils::Integer start_;
};

}  // namespace

std::vector<LNGuarded> filterRestrictions(const term::MaudeHandle& h, const System& s,
                                          const std::vector<LNGuarded>& restrictions) {
  std::vector<LNGuarded> out;
  // Returns before the test object is built, as its constructor goes over the node map to find the
  // starting value.
  if (restrictions.empty()) return out;
  const RestrictionTest test(h, s);
  for (const auto& r : restrictions)
    if (test.formula(r)) out.push_back(r);
  return out;
}

std::vector<LNGuarded> filterRestrictions(const ProofContext& ctx, const System& s,
                                          const std::vector<LNGuarded>& restrictions) {
  return filterRestrictions(pcMaudeHandle.get(ctx), s, restrictions);
}

}  // namespace diduro
