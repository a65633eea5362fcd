// Which restrictions can concern a system, decided by unification modulo the theory through the
// proof context's Maude.
#include <gtest/gtest.h>

#include "Diduro/Constraint/SystemChecks.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro::systest {
namespace system_checks_live_test {

using solvertest::parseGuarded;

TEST(SystemChecksLive, FilterRestrictionsKeepsThoseWithAUnifiableAction) {
  const auto& th = solvertest::plainTheory();
  utils::FreshState supply(0);
  System s = emptySystem(SourceKind::RefinedSource, false);
  s = addNode(s, node("vr", 0), someRuleACInst(th.rule("Send"), supply).first);
  s = addNode(s, node("vr", 10), someRuleACInst(th.rule("Recv"), supply).first);
  auto g = [&](const char* text) { return parseGuarded(th.sig, text); };
  const LNGuarded secret = g("All n #i #j. Secret(n) @ #i & Secret(n) @ #j ==> #i = #j");
  const LNGuarded gotHash = g("All m #i. Got(h(m)) @ #i ==> F");
  const LNGuarded gotBody = g("All #i. Start() @ #i ==> Ex x #j. Got(x) @ #j");
  const LNGuarded gotTop = g("Ex #j. Got('c') @ #j");
  const LNGuarded noAction = g("'a' = 'c' | last(#k)");
  const LNGuarded foreign = g("All #i. Reveal() @ #i ==> F");
  const LNGuarded secretPub = g("All #i. Secret('c') @ #i ==> F");  // a fresh value is never public
  EXPECT_TRUE(filterRestrictions(th.context, s, {}).empty());
  // Kept in input order; an action in the body or under nested quantifiers counts, and so does a
  // term the system's action only unifies with.
  EXPECT_EQ(filterRestrictions(th.context, s,
                               {noAction, gotBody, foreign, secret, secretPub, gotHash, gotTop}),
            (std::vector<LNGuarded>{gotBody, secret, gotHash, gotTop}));
  // The same restrictions concern no system without nodes, whatever its goals.
  System goalsOnly = insertGoal(emptySystem(SourceKind::RefinedSource, false),
                                ActionG{node("i", 1), fct("Secret", {msg("n", 1)})});
  EXPECT_TRUE(filterRestrictions(th.context, goalsOnly, {secret, gotBody}).empty());
}

TEST(SystemChecksLive, FilterRestrictionsUnifiesModuloTheTheory) {
  const auto& th = solvertest::xorTheory();
  System s = emptySystem(SourceKind::RefinedSource, false);
  const LNTerm a = term::pubTerm("a"), b = term::pubTerm("b");
  s = addNode(s, node("n", 1),
              protoInst("R", {}, {}, {fct("A", {term::fAppAC<LNTerm>(term::Xor, {a, b})})}));
  // x ⊕ 'b' unifies with 'a' ⊕ 'b' only modulo AC; a pair never does.
  const LNGuarded xorAct = parseGuarded(th.sig, "All x #i. A(x ⊕ 'b') @ #i ==> F");
  const LNGuarded pairAct = parseGuarded(th.sig, "All x #i. A(<x, 'a'>) @ #i ==> F");
  EXPECT_EQ(filterRestrictions(th.maude, s, {pairAct, xorAct}), (std::vector<LNGuarded>{xorAct}));
}

}  // namespace system_checks_live_test
}  // namespace diduro::systest
