// The mirror, restriction and independence checks' lookups and fatal texts.
#include "Diduro/Constraint/CheckHelpers.hpp"

#include <algorithm>

#include "Diduro/Rule/RuleOps.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"

namespace diduro {

// The result refers to the instance found through the map's lookup, so the map must outlive it.
// The fatal call ends the path on which there is nothing to return.
const RuleACInst& nodeRuleMap(const NodeMap& m, const NodeId& i) {
  if (const RuleACInst* r = m.lookup(i)) return *r;
  utils::fatal("nodeRuleMap: node '" + utils::show(i) + "' does not exist in sequent\n");
}

// The first component selects the node and the second the conclusion within its rule, so an absent
// node ends in the fatal error of nodeRuleMap.
const LNFact& nodeConcFactMap(const NodeMap& m, const NodeConc& c) {
  return rConc<RuleACInstInfo>(c.second).get(nodeRuleMap(m, c.first));
}

const LNFact& nodePremFactMap(const NodeMap& m, const NodePrem& p) {
  return rPrem<RuleACInstInfo>(p.second).get(nodeRuleMap(m, p.first));
}

// A trivial fact without variables would give an empty list, which callers must keep apart from
// nothing, the answer for a fact that is not trivial. A fact f with variables x and y gives (f,
// x), (f, y).
std::optional<std::vector<std::pair<LNFact, term::LVar>>> trivialPremFactVarsMap(const NodeMap& m,
                                                                                 const NodeId& i,
                                                                                 PremIdx v) {
  const LNFact& f = nodePremFactMap(m, {i, v});
  auto vars = isTrivialFact(f);
  if (!vars) return std::nullopt;
  std::vector<std::pair<LNFact, term::LVar>> out;
  for (const auto& x : *vars) out.emplace_back(f, x);
  return out;
}

System normalizeNodeRules(const term::MaudeHandle& h, const System& s) {
  System out = s;
  out._sNodes = s._sNodes.mapValues([&](const RuleACInst& r) { return normRule(r, h); });
  return out;
}

bool isFreshOrPublicRuleInstance(const RuleACInst& r) {
  if (const auto* p = std::get_if<0>(&r._rInfo))
    return std::holds_alternative<FreshRule>(p->info._praciName);
  const auto& i = std::get<1>(r._rInfo).info;
  return std::holds_alternative<PubConstrRule>(i) || std::holds_alternative<NatConstrRule>(i);
}

// An intruder instance gives false even when its list of new variables is empty.
bool isProtoRuleWithoutNewVars(const RuleACInst& r) {
  return r._rInfo.index() == 0 && r._rNewVars.empty();
}

// Once either side is a destruction rule, both must be, and only the names count: two with equal
// names match even if their other parts differ.
bool sameIntruderInfo(const IntrRuleACInfo& a, const IntrRuleACInfo& b) {
  const auto* da = std::get_if<DestrRule>(&a);
  const auto* db = std::get_if<DestrRule>(&b);
  if (da || db) return da && db && da->name == db->name;
  return a == b;
}

void getOriginalRuleIntrError(const IntrRuleACInfo& i) {
  std::string text = "getOriginalRule: This should be a protocol rule: IntrInfo ";
  utils::showsPrec(text, utils::kAppPrec, i);
  utils::fatal(text);
}

// Only the sort of v is used, to choose the kind of constant; the text comes wholly from w. With v
// fresh and w named k with index 3, the result is a fresh name ending in "_3_k".
term::LNTerm varToConstTerm(const term::LVar& v, const term::LVar& w) {
  std::string ident = "constVar_" + utils::show(w.sort) + "_" + w.idx.toString() + "_" + w.name;
  return v.sort == term::LSortFresh ? term::freshTerm(std::move(ident))
                                    : term::pubTerm(std::move(ident));
}

// Each pair of positions is tried once. A repeat inside one list is harmless: {x, x}, {y} gives
// true, while {x}, {y}, {x} fails at positions 0 and 2. No list or a single one gives true.
bool allOpenFactGoalsAreIndependent_noCommonVars(const std::vector<std::vector<term::LVar>>& vs) {
  for (std::size_t a = 0; a < vs.size(); ++a)
    for (std::size_t b = a + 1; b < vs.size(); ++b)
      for (const auto& x : vs[a])
        if (std::find(vs[b].begin(), vs[b].end(), x) != vs[b].end()) return false;
  return true;
}

void filterRestrictionsError() {
  utils::fatal("Bug in filterRestrictions, please report.");
}

void impliedFormulasError() {
  utils::fatal(
      "impliedFormulas: impossible, equality not guarded as checkedby 'Guarded.formulaToGuarded'.");
}

void checkIndependenceError(const LNFact& f, const System& s) {
  utils::fatal("checkIndependence: This fact " + utils::show(f) +
               " should be trivial! System: " + utils::show(s));
}

// The atom's alternatives are picked by index, so this relies on actions being alternative 0 and
// equations alternative 1. Anything else has its terms converted and becomes a BLAtom.
ClassifiedGuardAtom classifyGuardAtom(const LNTermAtom& a) {
  if (const auto* act = std::get_if<0>(&a))
    return GAtom<term::LNTerm>(GAction<term::LNTerm>{act->time, act->fact});
  if (const auto* eq = std::get_if<1>(&a))
    return GAtom<term::LNTerm>(GEqE<term::LNTerm>{eq->left, eq->right});
  return mapAtomTerms<term::BLTerm>(
      [](const term::LNTerm& t) { return lTermToBTerm<term::Name>(t); }, a);
}

std::optional<std::pair<utils::Integer, utils::Integer>> boundsHull(
    const std::vector<std::optional<std::pair<utils::Integer, utils::Integer>>>& xs) {
  std::optional<std::pair<utils::Integer, utils::Integer>> out;
  for (const auto& x : xs) {
    if (!x) continue;
    if (!out) {
      out = *x;
      continue;
    }
    // Two separate tests, because one entry can widen both ends: (3, 4) followed by (1, 9) gives
    // (1, 9). Absent entries between them change nothing.
    if (x->first < out->first) out->first = x->first;
    if (out->second < x->second) out->second = x->second;
  }
  return out;
}

}  // namespace diduro
