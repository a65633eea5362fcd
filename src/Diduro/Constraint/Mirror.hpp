// Mirroring a diff system onto the other side: the premise queries that mirroring and the
// independence test share, the counterpart rule instances of one node, and the mirror dependency
// graphs of a whole system. A mirror keeps every field of the system but the node map, and its
// node map has exactly the keys of the system's; only the rule instances are the other side's.
#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Constraint/System.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "term/Rename.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

// ---- premise queries -----------------------------------------------------------------------

// The premises carrying `f` (tag and terms; annotations do not count) among the given nodes, in
// the order of the list and then of the premises. Identifiers that are no node are skipped.
std::vector<NodePrem> premisesWithFact(const System& s, const LNFact& f,
                                       const std::vector<NodeId>& nodes);

// A possible source of an open premise: a conclusion of a node ordered right before it, or the
// time point of an action goal with the premise's fact ordered right before it.
using PremiseSource = std::variant<Edge, std::pair<NodePrem, NodeId>>;

// For every premise no edge feeds (node order, premise order): the sources that an ordering atom
// ending at its node offers, in the order of the atoms. Only atoms ending at the node itself count.
std::vector<PremiseSource> openPremiseSources(const System& s);

// ---- counterpart rule instances ------------------------------------------------------------

// The rules of the opposite side that can stand for a node labelled `x` (protocol rules of the
// same name; for intruder rules the matching rules, with the variable-arity operators built for
// x's premise count). No protocol or plain intruder counterpart is fatal.
std::vector<RuleAC> mirrorCandidateRules(const DiffProofContext& ctx, Side side,
                                         const RuleACInst& x);

// The counterpart instances of a node labelled `x` on the side opposite to `side`: each candidate
// renamed apart, a protocol candidate once per variant (variant applied, renamed apart again),
// then, for a protocol node, moved onto x's new variables; candidates whose new variables cannot
// be moved so are dropped. Draws from the supply in exactly this order, so one supply threaded
// across nodes gives reproducible indices.
template <utils::FreshSupply S>
std::vector<RuleACInst> mirrorInstances(const DiffProofContext& ctx, Side side, const RuleACInst& x,
                                        S& supply) {
  std::vector<RuleACInst> out;
  const bool protoNode = x._rInfo.index() == 0;
  auto keep = [&](RuleACInst t) {
    if (!protoNode) {
      out.push_back(std::move(t));
      return;
    }
    if (auto fix = getSubstitutionsFixingNewVars(x, t)) out.push_back(applyRuleACInst(*fix, t));
  };
  for (const RuleAC& r : mirrorCandidateRules(ctx, side, x)) {
    auto [inst, variants] = someRuleACInst(r, supply);
    if (!variants) {
      keep(std::move(inst));
      continue;
    }
    for (const auto& v : variants->getDisj) {
      const term::LNSubst s = term::freshToFree(v, supply);
      keep(term::rename(applyRuleACInst(s, inst), supply));
    }
  }
  return out;
}

// The one rule of side `side` itself named as the protocol rule instance's info; none or several,
// or an intruder info, is fatal.
RuleAC getOriginalRule(const DiffProofContext& ctx, Side side, const RuleACInstInfo& info);

// ---- mirror dependency graphs --------------------------------------------------------------

// Every mirror of `sys` (a system of side `side`) on the opposite side, in the reverse order of
// the candidate node maps, each node map normalised under side `side`'s Maude. Empty when some
// node has no counterpart instance or no candidate unifies.
std::vector<System> getMirrorDG(const DiffProofContext& ctx, Side side, const System& sys);

}  // namespace diduro
