// Diff proof contexts over the solver fixture's theories for the mirror and restriction tests:
// both sides share the signature and the intruder rules, each side gets its own protocol rules
// and restrictions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/DiffSystem.hpp"
#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro::mirrortest {

inline const solvertest::SolverTheory& theory() {
  return solvertest::plainTheory();
}

// The rule read from text and closed with its variants.
inline RuleAC acRule(const solvertest::SolverTheory& t, const solvertest::RuleText& rt) {
  auto ac = variantsProtoRule(t.maude, solvertest::readRule(t.sig, rt));
  if (!ac) utils::fatal("test rule without variants: " + rt.name);
  return withInfo(RuleACInfo{ProtoInfo<ProtoRuleACInfo>{ac->_rInfo}}, *ac);
}

// The theory's context with these protocol rules after the intruder's special rules.
inline ProofContext sideContext(const solvertest::SolverTheory& t, std::vector<RuleAC> protocol) {
  ProofContext pc = t.context;
  std::vector<RuleAC> rules;
  for (const RuleAC& r : pc._pcRules->_crProtocol)
    if (r._rInfo.index() == 1) rules.push_back(r);
  rules.insert(rules.end(), protocol.begin(), protocol.end());
  pc = pcRules.modify(std::move(pc), [&](ClassifiedRules rs) {
    rs._crProtocol = std::move(rules);
    return rs;
  });
  return pc;
}

using SideRestrictions = std::vector<std::pair<Side, std::vector<LNGuarded>>>;

inline DiffProofContext diffCtxOf(const solvertest::SolverTheory& t, std::vector<RuleAC> left,
                                  std::vector<RuleAC> right, SideRestrictions rs = {}) {
  return DiffProofContext{sideContext(t, std::move(left)),
                          sideContext(t, std::move(right)),
                          {},
                          {},
                          {},
                          std::move(rs),
                          {}};
}
inline DiffProofContext diffCtx(std::vector<RuleAC> left, std::vector<RuleAC> right,
                                SideRestrictions rs = {}) {
  return diffCtxOf(theory(), std::move(left), std::move(right), std::move(rs));
}

inline RuleACInst instOf(const RuleAC& r, utils::FreshState& supply) {
  return someRuleACInst(r, supply).first;
}

// An intruder node with n K-up premises over distinct message variables and one K-up conclusion.
inline RuleACInst kuNode(IntrRuleACInfo info, int n) {
  std::vector<LNFact> ps;
  for (int k = 0; k < n; ++k) ps.push_back(kuFact(systest::msg("x", k + 1)));
  return systest::intrInst(std::move(info), std::move(ps), {kuFact(systest::msg("z", 1))});
}

inline RuleAC destrRuleOf(const solvertest::SolverTheory& t, const IntrRuleACInfo& info) {
  for (const RuleAC& r : t.intruder)
    if (const auto* i = std::get_if<1>(&r._rInfo); i && i->info == info) return r;
  utils::fatal("no such intruder rule");
}
inline IntrRuleACInfo firstDestr(const solvertest::SolverTheory& t) {
  for (const RuleAC& r : t.intruder)
    if (const auto* i = std::get_if<1>(&r._rInfo); i && std::holds_alternative<DestrRule>(i->info))
      return i->info;
  utils::fatal("no destructor");
}

// A protocol rule without premises or conclusions, with `variants` empty variants.
inline RuleAC manualRule(const char* name, std::vector<LNFact> acts,
                         std::vector<term::LNTerm> newVars, int variants) {
  utils::Disj<term::LNSubstVFresh> vs;
  vs.getDisj.assign(static_cast<std::size_t>(variants), term::LNSubstVFresh{});
  ProtoRuleACInfo info{StandRule{name}, {}, std::move(vs), {}};
  return RuleAC{RuleACInfo{ProtoInfo<ProtoRuleACInfo>{std::move(info)}},
                {},
                {},
                std::move(acts),
                std::move(newVars)};
}

inline RuleACInst freshInst(const term::LVar& n) {
  return RuleACInst{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{{FreshRule{}, {}, {}}}},
                    {},
                    {freshFact(term::varTerm(n))},
                    {},
                    {}};
}

// A diff system of the rule-equivalence proof for one rule, before a side is chosen.
inline DiffSystem perRule(const std::string& rule) {
  DiffSystem ds;
  ds._dsProofType = DiffProofType::RuleEquivalence;
  ds._dsCurrentRule = rule;
  return ds;
}

// The same on one side, with that side's system.
inline DiffSystem perSide(const std::string& rule, Side side, System s) {
  DiffSystem ds = perRule(rule);
  ds._dsSide = side;
  ds._dsSystem = std::move(s);
  return ds;
}

}  // namespace diduro::mirrortest
