// Independence of open trivial fact goals, the simple-facts test of diff systems and the printed
// diff system with its mirrors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/DiffSystemPretty.hpp"
#include "Diduro/Constraint/Independence.hpp"
#include "tests/diduro/Constraint/MirrorTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace independence_live_test {

using namespace systest;     // NOLINT(google-build-using-namespace)
using namespace mirrortest;  // NOLINT(google-build-using-namespace)

// Each row holds a complete system and the verdict expected for it. Systems are values here, so a
// variant built from premGoal leaves premGoal and the other rows untouched.
TEST(Independence, OpenFactGoals) {
  const NodeId a = node("a", 1), b = node("b", 2), c = node("c", 3);
  // The two variables share index 1 and differ only in name. No fact of a or b mentions y, so a
  // goal on y can clash only with what a row adds at c.
  const LNTerm x = msg("x", 1), y = msg("y", 1);
  System base = emptySystem(SourceKind::RefinedSource, true);
  // b consumes a's conclusion; c holds x in a premise unless noted.
  base = addNode(base, a, protoInst("A", {fct("P", {x})}, {fct("Q", {x})}));
  base = addNode(base, b, protoInst("B", {fct("Q", {x})}, {}));
  // The edge makes b a node that a feeds. b also holds x in a premise, yet the plain premGoal row
  // expects true, while the same kind of use at the unconnected c gives false.
  base._sEdges.insert(Edge{conc(a, 0), prem(b, 0)});
  const System premGoal = insertGoal(base, PremiseG{prem(a, 0), fct("P", {x})});

  struct Row {
    const char* what;
    System s;
    bool want;
  };
  auto with = [](System s, const NodeId& n, const RuleACInst& r) { return addNode(s, n, r); };
  // Apart from the two opposite orderings between a and c, this equals premGoal, whose row is
  // true, so the cycle alone turns the verdict to false.
  System cyclic = premGoal;
  cyclic._sLessAtoms.insert(LessAtom{c, a, Reason::Formula});
  cyclic._sLessAtoms.insert(LessAtom{a, c, Reason::Formula});
  System shared = insertGoal(premGoal, ActionG{c, kuFact(x)});
  // Starts from base rather than premGoal, so KU(y) is the only open goal and no second goal can
  // cause the result.
  System action = insertGoal(base, ActionG{c, kuFact(y)});
  const std::vector<Row> rows{
      {"no open goals", base, true},
      {"own node and what it feeds are not examined", premGoal, true},
      {"another node uses the variable", with(premGoal, c, protoInst("C", {fct("P", {x})}, {})),
       false},
      {"a variable only in an action does not count",
       with(premGoal, c, protoInst("C", {}, {}, {fct("Act", {x})})), true},
      {"two goals share a variable", shared, false},
      {"an action goal with no later premise examines every node",
       with(action, c, protoInst("C", {}, {fct("Q", {y})})), false},
      {"a cycle in the ordering", cyclic, false},
  };
  for (const Row& r : rows) EXPECT_EQ(allOpenFactGoalsAreIndependent(r.s), r.want) << r.what;

  try {
    // P(x, x) has two arguments and does not count as trivial, so the call must throw instead of
    // returning a verdict. Index 1 picks the alternative of the place that is built from a node.
    checkIndependence(base, {TrivialGoalPlace(std::in_place_index<1>, c), fct("P", {x, x})});
    ADD_FAILURE() << "no error";
  } catch (const utils::FatalError& e) {
    // Searching backwards from position 0 can only match at the very start, so this checks a
    // prefix.
    EXPECT_EQ(std::string(e.what()).rfind("checkIndependence: This fact Fact {factTag = ", 0), 0u)
        << e.what();
    EXPECT_NE(std::string(e.what()).find(" should be trivial! System: System {"),
              std::string::npos);
  }
}

TEST(SimpleFacts, OpenGoalsAndPrintedMirrors) {
  const auto& t = theory();
  // Both rules share the name S and the premise In(x). They differ only in Got against Other, so a
  // changed verdict comes from that one fact.
  const RuleAC same = acRule(t, {"S", {"In(x)"}, {"Got(x)"}, {}});
  const RuleAC differs = acRule(t, {"S", {"In(x)"}, {"Other(x)"}, {}});
  const NodeId i = node("i", 1), gone = node("g", 9);
  utils::FreshState supply(0);
  const RuleACInst x = instOf(same, supply);
  System s = emptySystem(SourceKind::RefinedSource, true);
  s = addNode(s, i, x);
  // The goal reuses the premise of the instance at i, so its fact carries the same fresh variables
  // as the node.
  const System premGoal = insertGoal(s, PremiseG{prem(i, 0), x._rPrems[0]});
  struct Row {
    const char* what;
    DiffProofContext ctx;
    System s;
    bool want;
  };
  // The first context has the same rule on both sides, the second has a different one on the
  // right. The same premGoal is expected to be true under the first and false under the second.
  const DiffProofContext sameCtx = diffCtx({same}, {same}), otherCtx = diffCtx({same}, {differs});
  const std::vector<Row> rows{
      {"no goals", otherCtx, s, true},
      {"a trivial KU action", otherCtx, insertGoal(s, ActionG{i, kuFact(msg("y", 1))}), true},
      {"a KD action", otherCtx, insertGoal(s, ActionG{i, kdFact(msg("y", 1))}), false},
      {"a premise of a rule equal on both sides", sameCtx, premGoal, true},
      {"a premise of a rule that differs", otherCtx, premGoal, false},
      {"a solved premise goal", otherCtx, markSolved(premGoal, PremiseG{prem(i, 0), x._rPrems[0]}),
       true},
      // The chain fails first; the later premise goal on a missing node is never looked up.
      {"a chain hides a missing node", sameCtx,
       insertGoal(insertGoal(s, ChainG{conc(i, 0), prem(i, 0)}),
                  PremiseG{prem(gone, 0), fct("P", {msg("z", 1)})}),
       false},
  };
  for (const Row& r : rows) EXPECT_EQ(allOpenGoalsAreSimpleFacts(r.ctx, r.s), r.want) << r.what;

  // The printed diff system: the mirror of the system on the right side, or "none".
  DiffSystem ds;
  ds._dsSide = Side::LHS;
  ds._dsSystem = premGoal;
  const std::string printed = utils::render(prettyNonGraphSystemDiff(sameCtx, ds));
  for (const char* label : {"proof type:", "current rule:", "system:", "mirror system:",
                            "protocol rules:", "construction rules:", "destruction rules:"})
    EXPECT_NE(printed.find(label), std::string::npos) << label << "\n" << printed;
  // The label "mirror system:" is also part of "mirror system: none", so the loop above cannot
  // tell the two cases apart and this check does.
  EXPECT_EQ(printed.find("mirror system: none"), std::string::npos) << printed;
  // Only the side is cleared. The system stays set, so the missing side alone leads to "none".
  ds._dsSide.reset();
  EXPECT_NE(utils::render(prettyNonGraphSystemDiff(sameCtx, ds)).find("mirror system: none"),
            std::string::npos);
}

}  // namespace independence_live_test
}  // namespace diduro
