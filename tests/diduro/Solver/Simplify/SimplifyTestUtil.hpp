// Systems for the simplification-rule tests, built the way the solver builds them: nodes labelled
// with fresh instances of small rules written as text, edges, actions and formulas inserted by the
// solver's own steps, equations solved into the store, over the fixture theory and its Maude.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Solver/Reduction/Actions.hpp"
#include "Diduro/Solver/Reduction/Equations.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "Diduro/Solver/Reduction/Nodes.hpp"
#include "term/Apply.hpp"
#include "term/Pretty.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro::simptest {

using ctest::conc;
using ctest::node;
using ctest::prem;
using term::LNTerm;

inline const solvertest::SolverTheory& theory() {
  return solvertest::plainTheory();
}
inline const ProofContext& pc() {
  return theory().context;
}
inline LNFact fact(const std::string& text) {
  return solvertest::parseFact(theory().sig, text);
}
inline LNGuarded formula(const std::string& text) {
  return solvertest::parseGuarded(theory().sig, text);
}

// A protocol rule written as fact texts, with the identity as its only variant.
inline RuleAC rule(const char* name, std::vector<std::string> prems, std::vector<std::string> acts,
                   std::vector<std::string> concs) {
  auto facts = [](const std::vector<std::string>& xs) {
    std::vector<LNFact> out;
    for (const auto& x : xs) out.push_back(fact(x));
    return out;
  };
  return RuleAC{
      RuleACInfo{ProtoInfo<ProtoRuleACInfo>{ProtoRuleACInfo{
          StandRule{name}, {}, utils::Disj<term::LNSubstVFresh>{{term::LNSubstVFresh{}}}, {}}}},
      facts(prems),
      facts(concs),
      facts(acts),
      {}};
}

// One case's state, grown step by step; every step must leave exactly one case.
class Builder {
 public:
  explicit Builder(bool diff = false)
      : st_{emptySystem(SourceKind::RefinedSource, diff), utils::FreshState(100)} {}

  template <class S>
  auto run(S step) {
    auto cs = step(pc(), st_);
    if (cs.size() != 1) {
      ADD_FAILURE() << "a building step left " << cs.size() << " cases";
      return decltype(cs.front().first){};
    }
    st_ = std::move(cs.front().second);
    return std::move(cs.front().first);
  }

  RuleACInst label(const NodeId& i, const RuleAC& r) { return run(labelNodeId(i, {r})); }
  // The two facts are read from the nodes; a missing source node takes the premise's fact.
  void edge(const NodeConc& c, const NodePrem& p) {
    const LNFact pf = nodePremFact(p, st_.sys);
    const auto cf = resolveNodeConcFact(c, st_.sys);
    run(insertEdges({{c, cf ? *cf : pf, pf, p}}));
  }
  void action(const NodeId& i, const std::string& f) { run(insertAction(i, fact(f))); }
  void insert(const std::string& f) { run(insertFormula(formula(f))); }
  void equate(const LNTerm& a, const LNTerm& b) {
    run(solveTermEqs(SplitStrategy::SplitNow, {{a, b}}));
  }
  // The store's substitution applied to the system, as a new pass of the simplifier begins.
  void substitute() { st_.sys = term::apply(st_.sys._sEqStore->_eqsSubst(), st_.sys); }

  const System& sys() const { return st_.sys; }
  System& sys() { return st_.sys; }
  const RedState& state() const { return st_; }

 private:
  RedState st_;
};

// Whether the store's substitution makes the two nodes one.
inline bool merged(const System& s, const NodeId& a, const NodeId& b) {
  const auto& sub = s._sEqStore->_eqsSubst();
  return term::apply(sub, term::varTerm(a)) == term::apply(sub, term::varTerm(b));
}

// The nodes labelled with the Fresh rule, ascending.
inline std::vector<NodeId> freshNodes(const System& s) {
  std::vector<NodeId> out;
  for (const auto& [i, r] : s._sNodes)
    if (isFreshRule(r)) out.push_back(i);
  return out;
}

// "smaller < larger: reason" for every ordering atom.
inline std::vector<std::string> lessTexts(const System& s) {
  std::vector<std::string> out;
  for (const auto& a : s._sLessAtoms)
    out.push_back(utils::render(term::prettyNodeId(a._laSmaller)) + " < " +
                  utils::render(term::prettyNodeId(a._laLarger)) + ": " +
                  std::string(reasonText(a._laReason)));
  return out;
}

}  // namespace diduro::simptest
