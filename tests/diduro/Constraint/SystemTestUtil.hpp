// Builders for constraint-system tests: node variables, rule instances, goal insertion as the
// solver does it (counter and status combination), and small systems.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "tests/diduro/Guarded/ConstraintsTestUtil.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"

namespace diduro::systest {

using ctest::conc;
using ctest::node;
using ctest::prem;
using term::LNTerm;
using term::LVar;

inline LNTerm msg(const char* n, int i = 0) {
  return testing::var(n, term::LSortMsg, i);
}
inline LNFact fct(const char* n, std::vector<LNTerm> ts) {
  return protoFact(Linear, n, std::move(ts));
}

inline RuleACInst protoInst(const char* name, std::vector<LNFact> ps, std::vector<LNFact> cs,
                            std::vector<LNFact> as = {}, std::vector<LNTerm> nv = {},
                            std::vector<PremIdx> loopBreakers = {}) {
  ProtoRuleACInstInfo info{StandRule{name}, {}, std::move(loopBreakers)};
  return RuleACInst{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{std::move(info)}}, std::move(ps),
                    std::move(cs), std::move(as), std::move(nv)};
}
inline RuleACInst intrInst(IntrRuleACInfo i, std::vector<LNFact> ps, std::vector<LNFact> cs,
                           std::vector<LNFact> as = {}) {
  return RuleACInst{RuleACInstInfo{IntrInfo<IntrRuleACInfo>{std::move(i)}},
                    std::move(ps),
                    std::move(cs),
                    std::move(as),
                    {}};
}

// The solver's insertion: the goal takes the counter, the counter grows, a present goal keeps one
// entry with the combined status.
inline System insertGoal(System s, const Goal& g, bool loopBreaker = false) {
  GoalStatus st{false, s._sNextGoalNr, loopBreaker};
  if (const GoalStatus* old = s._sGoals.lookup(g)) st = combineGoalStatus(*old, st);
  s._sGoals.insert_or_assign(g, st);
  s._sNextGoalNr = s._sNextGoalNr + 1;
  return s;
}
inline System markSolved(System s, const Goal& g) {
  if (const GoalStatus* old = s._sGoals.lookup(g)) {
    GoalStatus st = *old;
    st._gsSolved = true;
    s._sGoals.insert_or_assign(g, st);
  }
  return s;
}
inline System addNode(System s, const NodeId& i, const RuleACInst& r) {
  s._sNodes.insert_or_assign(i, r);
  return s;
}

}  // namespace diduro::systest
