// Small exact lookups over node maps, rule instances, rule lists, goals, variables, terms and
// guard atoms, used by the mirror, restriction and independence checks, plus their fixed fatal
// texts and the two list operations of the restriction evaluation.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "term/LTerm.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/Integer.hpp"

namespace diduro {

// ---- node maps -----------------------------------------------------------------------------

// The value stored for the node, or null.
template <class Map>
auto lookupNodeId(const NodeId& i, const Map& m) -> decltype(&m.begin()->second) {
  if constexpr (requires { m.lookup(i); }) {
    return m.lookup(i);
  } else {
    auto it = m.find(i);
    return it == m.end() ? nullptr : &it->second;
  }
}
// Whether the node is an element of the set, or a key of the map.
template <class SetOrMap>
bool memberNodeId(const NodeId& i, const SetOrMap& s) {
  return s.contains(i);
}

// The node's rule instance; an absent node is fatal ("nodeRuleMap: node '...' does not exist in
// sequent").
const RuleACInst& nodeRuleMap(const NodeMap& m, const NodeId& i);
const LNFact& nodeConcFactMap(const NodeMap& m, const NodeConc& c);
const LNFact& nodePremFactMap(const NodeMap& m, const NodePrem& p);
// (premise fact, v) for every variable v of a trivial premise fact, in the fact's order; nothing
// when the fact is not trivial.
std::optional<std::vector<std::pair<LNFact, term::LVar>>> trivialPremFactVarsMap(const NodeMap& m,
                                                                                 const NodeId& i,
                                                                                 PremIdx v);

// Every rule instance of the node map in normal form; no other field changes.
System normalizeNodeRules(const term::MaudeHandle& h, const System& s);

// The fresh rule, or the public- or natural-number-constructor intruder rule.
bool isFreshOrPublicRuleInstance(const RuleACInst& r);
bool isProtoRuleWithoutNewVars(const RuleACInst& r);

// ---- rule lists ----------------------------------------------------------------------------

// The protocol rules of the list with that name, in list order.
template <class R>
std::vector<R> rulesWithSameName(const std::vector<R>& rules, const ProtoRuleName& n) {
  std::vector<R> out;
  for (const R& r : rules) {
    RuleName rn = ruleName(r);
    if (const auto* p = std::get_if<0>(&rn); p && p->info == n) out.push_back(r);
  }
  return out;
}

// Two intruder infos as the mirror lookup compares them: destruction rules by name only, every
// other info structurally.
bool sameIntruderInfo(const IntrRuleACInfo& a, const IntrRuleACInfo& b);

// The intruder rules of the list whose info matches, in list order.
template <class R>
std::vector<R> intruderRulesWithSameInfo(const std::vector<R>& rules, const IntrRuleACInfo& i) {
  std::vector<R> out;
  for (const R& r : rules) {
    RuleName rn = ruleName(r);
    if (const auto* p = std::get_if<1>(&rn); p && sameIntruderInfo(p->info, i)) out.push_back(r);
  }
  return out;
}

// "getOriginalRule: This should be a protocol rule: IntrInfo " and the info's debug text as a
// constructor argument.
[[noreturn]] void getOriginalRuleIntrError(const IntrRuleACInfo& i);

// ---- variables, goals, terms ---------------------------------------------------------------

// The constant "constVar_<sort>_<index>_<name>" of w, a fresh name when v has the fresh sort and
// a public name otherwise. The one-variable form is (v, v).
term::LNTerm varToConstTerm(const term::LVar& v, const term::LVar& w);
inline term::LNTerm varToConstTerm(const term::LVar& v) {
  return varToConstTerm(v, v);
}

// The second components of the pairs whose variable equals v (index, sort and name), ascending.
template <class X, class Cmp>
std::vector<X> entriesWithVar(const std::set<std::pair<term::LVar, X>, Cmp>& s,
                              const term::LVar& v) {
  std::vector<X> out;
  for (const auto& [w, x] : s)
    if (w == v) out.push_back(x);
  return out;
}

// One pair (i, i) per key, i its index, in key order.
template <class Map>
std::vector<std::optional<std::pair<utils::Integer, utils::Integer>>> keyIndexBounds(const Map& m) {
  std::vector<std::optional<std::pair<utils::Integer, utils::Integer>>> out;
  for (const auto& e : m) out.emplace_back(std::pair{e.first.idx, e.first.idx});
  return out;
}

// True when no two lists at different positions share a variable.
bool allOpenFactGoalsAreIndependent_noCommonVars(const std::vector<std::vector<term::LVar>>& vs);

template <class Map>
bool memberGoal(const Goal& g, const Map& m) {
  return m.contains(g);
}
// Whether the term is a key of the map (a search down the map in the term order).
template <class X, class Cmp>
bool memberTerm(const term::LNTerm& t, const std::map<term::LNTerm, X, Cmp>& m) {
  return m.find(t) != m.end();
}

// (conclusion node, premise node).
inline NodePair chainNodes(const std::pair<NodeConc, NodePrem>& c) {
  return {c.first.first, c.second.first};
}

// ---- restrictions and guards ---------------------------------------------------------------

[[noreturn]] void filterRestrictionsError();
[[noreturn]] void impliedFormulasError();
// "checkIndependence: This fact <fact> should be trivial! System: <system>", debug texts.
[[noreturn]] void checkIndependenceError(const LNFact& f, const System& s);

// Actions and equations as guard atoms, untouched; every other atom over formula terms.
using ClassifiedGuardAtom = std::variant<GAtom<term::LNTerm>, BLAtom>;
ClassifiedGuardAtom classifyGuardAtom(const LNTermAtom& a);

// The values whose formula is structurally `gfalse`, in order, repetitions kept.
template <class X>
std::vector<X> secondsOfFalseFormulas(const std::vector<std::pair<LNGuarded, X>>& xs) {
  std::vector<X> out;
  for (const auto& [f, x] : xs)
    if (f == gfalse()) out.push_back(x);
  return out;
}

// The least lower and the greatest upper bound of the present entries; nothing without any.
std::optional<std::pair<utils::Integer, utils::Integer>> boundsHull(
    const std::vector<std::optional<std::pair<utils::Integer, utils::Integer>>>& xs);

}  // namespace diduro
