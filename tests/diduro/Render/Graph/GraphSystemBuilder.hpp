// A small builder of constraint systems for the graph model and its renderers (dot, JSON).
// Nodes are named by short strings ("a" is the node variable #a, index 0, so nodes order by
// name); rule instances get placeholder facts unless given. Usage:
//
//   using namespace diduro::graphtest;
//   System s = SystemBuilder()
//                  .proto("a", "Init", 0, 1, {}, "Alice")  // node a: rule Init, role Alice
//                  .intr("v", IRecvRule{}, 1, 1)            // node v: the intruder's receive
//                  .edge("a", 0, "v", 0)                    // conclusion 0 of a -> premise 0 of v
//                  .less("a", "b", Reason::Fresh)
//                  .action("k", kuFact(msg("x")))            // an unsolved action goal at k
//                  .build();
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Model/Fact.hpp"
#include "term/LTerm.hpp"

namespace diduro::graphtest {

using term::LNTerm;
using term::LVar;

inline NodeId nid(const std::string& n) {
  return NodeId(n, term::LSortNode, 0);
}
inline LNTerm msg(const std::string& n) {
  return term::varTerm(LVar(n, term::LSortMsg, 0));
}
inline LNTerm fr(const std::string& n) {
  return term::varTerm(LVar(n, term::LSortFresh, 0));
}
inline LNTerm pubVar(const std::string& n) {
  return term::varTerm(LVar(n, term::LSortPub, 0));
}
inline LNTerm fn(const std::string& f, std::vector<LNTerm> args) {
  term::NoEq sym{f, static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(sym, std::move(args));
}
inline LNFact st(const std::string& name, std::vector<LNTerm> ts) {
  return protoFact(Linear, name, std::move(ts));
}
// k facts named `name`, the i-th holding the variable `name` + i.
inline std::vector<LNFact> placeholderFacts(const std::string& name, std::size_t k) {
  std::vector<LNFact> out;
  for (std::size_t i = 0; i < k; ++i) out.push_back(st(name, {msg(name + std::to_string(i))}));
  return out;
}

inline RuleACInst protoRule(const std::string& name, std::vector<LNFact> prems,
                            std::vector<LNFact> concs, std::vector<LNFact> acts = {},
                            std::optional<std::string> role = std::nullopt) {
  RuleAttributes attrs;
  attrs.role = std::move(role);
  ProtoRuleName n = name == "Fresh" ? ProtoRuleName{FreshRule{}} : ProtoRuleName{StandRule{name}};
  ProtoRuleACInstInfo info{std::move(n), std::move(attrs), {}};
  return RuleACInst{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{std::move(info)}},
                    std::move(prems),
                    std::move(concs),
                    std::move(acts),
                    {}};
}
inline RuleACInst intrRule(IntrRuleACInfo i, std::vector<LNFact> prems, std::vector<LNFact> concs,
                           std::vector<LNFact> acts = {}) {
  return RuleACInst{RuleACInstInfo{IntrInfo<IntrRuleACInfo>{std::move(i)}},
                    std::move(prems),
                    std::move(concs),
                    std::move(acts),
                    {}};
}

class SystemBuilder {
 public:
  SystemBuilder() : s_(emptySystem(SourceKind::RawSource, false)) {}

  SystemBuilder& node(const std::string& n, RuleACInst r) {
    s_._sNodes.insert_or_assign(nid(n), std::move(r));
    return *this;
  }
  // A protocol rule with placeholder premises and conclusions ("Fresh" names the fresh rule).
  SystemBuilder& proto(const std::string& n, const std::string& rule, std::size_t prems,
                       std::size_t concs, std::vector<LNFact> acts = {},
                       std::optional<std::string> role = std::nullopt) {
    return node(n, protoRule(rule, placeholderFacts("P" + n, prems),
                             placeholderFacts("C" + n, concs), std::move(acts), std::move(role)));
  }
  SystemBuilder& intr(const std::string& n, IntrRuleACInfo info, std::size_t prems,
                      std::size_t concs, std::vector<LNFact> acts = {}) {
    return node(n, intrRule(std::move(info), placeholderFacts("P" + n, prems),
                            placeholderFacts("C" + n, concs), std::move(acts)));
  }
  SystemBuilder& edge(const std::string& src, std::int64_t conc, const std::string& tgt,
                      std::int64_t prem) {
    s_._sEdges.insert(Edge{{nid(src), ConcIdx{conc}}, {nid(tgt), PremIdx{prem}}});
    return *this;
  }
  // Inserting replaces an atom on the same pair, reason included.
  SystemBuilder& less(const std::string& a, const std::string& b, Reason r = Reason::Formula) {
    s_._sLessAtoms.insert(LessAtom{nid(a), nid(b), r});
    return *this;
  }
  SystemBuilder& last(const std::string& n) {
    s_._sLastAtom = nid(n);
    return *this;
  }
  SystemBuilder& action(const std::string& n, LNFact f, bool solved = false) {
    return goal(ActionG{nid(n), std::move(f)}, solved);
  }
  SystemBuilder& chain(const std::string& src, std::int64_t conc, const std::string& tgt,
                       std::int64_t prem, bool solved = false) {
    return goal(ChainG{{nid(src), ConcIdx{conc}}, {nid(tgt), PremIdx{prem}}}, solved);
  }
  SystemBuilder& goal(const Goal& g, bool solved = false) {
    s_._sGoals.insert_or_assign(g, GoalStatus{solved, s_._sNextGoalNr, false});
    s_._sNextGoalNr = s_._sNextGoalNr + 1;
    return *this;
  }
  SystemBuilder& formula(LNGuarded f) {
    FormulaSet fs = *s_._sFormulas;
    fs.insert(std::move(f));
    s_._sFormulas = utils::Shared<FormulaSet>(std::move(fs));
    return *this;
  }

  System build() const { return s_; }

 private:
  System s_;
};

}  // namespace diduro::graphtest
