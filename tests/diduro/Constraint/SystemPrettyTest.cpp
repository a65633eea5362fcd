// The printed constraint system: sections, goal comments with number, origin and usefulness,
// sources with numbered cases, and the missing-node error that shows the whole system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"

namespace diduro::systest {
namespace system_pretty_test {

// Builds systems step by step from one empty system and compares what prettySystem,
// prettyNonGraphSystem, prettySource and the error of nodeRule print. Nearly all comparisons are
// of exact text, so a changed space, blank line or heading fails them. The goal comments depend on
// the rest of the system: on the nodes for the origin, and on outputs, order and formulas for the
// usefulness. The tests therefore change one of these at a time and print again.
const NodeId i = node("i", 1), j = node("j", 2);
// Shared by the tests and never changed: set, addNode and insertGoal give back a new system.
const System empty = emptySystem(SourceKind::RawSource, false);

std::string text(const System& s) {
  return utils::render(prettySystem(s));
}
// The non-graph part from its goal sections on.
std::string goalsText(const System& s) {
  // Cuts at the last heading of this name, so the result runs on through the solved constraints.
  // Were the heading missing, substr would throw, as npos lies past the end.
  const std::string t = utils::render(prettyNonGraphSystem(s));
  return t.substr(t.rfind("unsolved constraints:"));
}

TEST(SystemPretty, EmptySystem) {
  // Headings are printed even when their sections are empty, and "unsolved constraints:" comes
  // twice: before "last:" and again near the end.
  EXPECT_EQ(text(empty),
            "nodes:\n"
            "actions:\n"
            "edges:\n"
            "less:\n"
            "unsolved constraints:\n"
            "last: none\n"
            "\n"
            "formulas:\n"
            "\n"
            "subterms:\n"
            "\n"
            "equations:\n"
            "  subst:\n"
            "  conj:\n"
            "\n"
            "lemmas:\n"
            "\n"
            "allowed cases: raw\n"
            "\n"
            "solved formulas:\n"
            "\n"
            "unsolved constraints:\n"
            "\n"
            "solved constraints:");
}

TEST(SystemPretty, GoalComments) {
  const LNTerm x = msg("x");
  // Numbering starts at 7, so the goals below get 7, 8, 9 and 10 in the order they are inserted.
  // Adding the node in between uses up no number.
  System s = sNextGoalNr.set(empty, 7);
  // The last argument marks the goal as a loop breaker, which shows up both in its origin and as
  // its usefulness.
  s = insertGoal(s, SplitG{SplitId{3}}, true);
  // The premise goal below is printed with "from rule R" because node j carries that rule. Node i
  // has none, so the goals at i show no origin.
  s = addNode(s, j, protoInst("R", {fct("St", {x})}, {}));
  s = insertGoal(s, PremiseG{prem(j, 0), fct("St", {x})});
  s = insertGoal(s, ActionG{i, kuFact(term::pubTerm("a"))});
  s = insertGoal(s, ActionG{i, kuFact(term::freshTerm("n"))});
  // A solved goal keeps its number 10 and its usefulness and only moves to the other section.
  s = markSolved(s, ActionG{i, kuFact(term::freshTerm("n"))});
  const std::string refined =
      utils::render(prettySystem(sSourceKind.set(s, SourceKind::RefinedSource)));
  EXPECT_NE(refined.find("\n\nallowed cases: refined\n\n"), std::string::npos);
  // The goals come out as 9, 8, 7: the printed order is neither that of insertion nor that of the
  // numbers, but action, premise, split.
  EXPECT_EQ(goalsText(s),
            "unsolved constraints:\n"
            "  !KU('a') @ #i.1 // nr: 9\" (currently deducible)\"\n"
            "  \n"
            "  St(x) \xE2\x96\xB6\xE2\x82\x80 #j.2 // nr: 8 (from rule R)\" (useful2)\"\n"
            "  \n"
            "  splitEqs(3) // nr: 7 (loop breaker)\" (loop breaker)\"\n"
            "\n"
            "solved constraints: !KU(~'n') @ #i.1 // nr: 10\" (useful2)\"");
  // A formula guarded by a KU action makes every KU goal useful first.
  const gtest::A guard = Action<term::BLTerm>{gtest::bv(0), kuFact(gtest::bv(1))};
  // Here m is the message of the !KU fact and t its time point, bound variables 1 and 0 in the
  // guard.
  s = sFormulas.set(s,
                    FormulaSet{gtest::all({gtest::hm("m"), gtest::hn("t")}, {guard}, gtest::F())});
  // The open !KU goal goes from currently deducible to useful1 and the solved one from useful2 to
  // useful1. The premise and split goals keep their comments.
  EXPECT_EQ(goalsText(s),
            "unsolved constraints:\n"
            "  !KU('a') @ #i.1 // nr: 9\" (useful1)\"\n"
            "  \n"
            "  St(x) \xE2\x96\xB6\xE2\x82\x80 #j.2 // nr: 8 (from rule R)\" (useful2)\"\n"
            "  \n"
            "  splitEqs(3) // nr: 7 (loop breaker)\" (loop breaker)\"\n"
            "\n"
            "solved constraints: !KU(~'n') @ #i.1 // nr: 10\" (useful1)\"");
}

TEST(SystemPretty, CurrentlyDeducibleFromAPairOutput) {
  const LNTerm x = msg("x"), y = msg("y");
  // x can be taken out of the pair that j sends, and nothing orders i and j yet, so the goal
  // !KU(x) at i counts as currently deducible.
  System s = addNode(empty, j, protoInst("Send", {}, {outFact(term::fAppPair(x, y))}));
  s = insertGoal(s, ActionG{i, kuFact(x)});
  // The goal shows up three times: as an action, and with its comment under both headings for
  // unsolved constraints.
  EXPECT_EQ(text(s),
            "nodes:\n"
            "  #j.2: instance (modulo AC) Send:\n"
            "           [ ] --> [ Out(<x, y>) ]\n"
            "actions: !KU(x) @ #i.1\n"
            "edges:\n"
            "less:\n"
            "unsolved constraints:\n"
            "  !KU(x) @ #i.1 // nr: 0\" (currently deducible)\"\n"
            "last: none\n"
            "\n"
            "formulas:\n"
            "\n"
            "subterms:\n"
            "\n"
            "equations:\n"
            "  subst:\n"
            "  conj:\n"
            "\n"
            "lemmas:\n"
            "\n"
            "allowed cases: raw\n"
            "\n"
            "solved formulas:\n"
            "\n"
            "unsolved constraints:\n"
            "  !KU(x) @ #i.1 // nr: 0\" (currently deducible)\"\n"
            "\n"
            "solved constraints:");
  // Once i comes before j, j's output is no help at i.
  s._sLessAtoms.insert(LessAtom{i, j, Reason::Formula});
  // The order i before j is the single change, and it alone turns the comment into probably
  // constructible.
  EXPECT_EQ(goalsText(s),
            "unsolved constraints:\n"
            "  !KU(x) @ #i.1 // nr: 0\" (probably constructible)\"\n"
            "\n"
            "solved constraints:");
  // A node's own output never helps its own goal: a node is reachable from itself.
  System own = addNode(empty, i, protoInst("Send", {}, {outFact(x)}));
  // The message is x itself, not a pair, so the changed verdict comes from the output being at
  // node i and not from how x is wrapped.
  own = insertGoal(own, ActionG{i, kuFact(x)});
  EXPECT_EQ(goalsText(own),
            "unsolved constraints:\n"
            "  !KU(x) @ #i.1 // nr: 0 (from rule Send)\" (probably constructible)\"\n"
            "\n"
            "solved constraints:");
}

TEST(SystemPretty, SourceCases) {
  const System c1 = addNode(empty, i, protoInst("A", {}, {}));
  // The names "first" and "second" do not reach the output, which numbers the cases by position.
  // The second case is the empty system, to show that it is still printed in full.
  const Source src{ActionG{i, fct("Act", {})}, {{{{"first"}, c1}, {{"second"}, empty}}}};
  // Each case is the full system text indented by two spaces. Its blank lines carry the indent as
  // well, hence the lines of two spaces.
  EXPECT_EQ(utils::render(prettySource(src)),
            "Act() @ #i.1\n"
            "Case 1:\n"
            "  nodes:\n"
            "    #i.1: instance (modulo AC) A:\n"
            "             [ ] --> [ ]\n"
            "  actions:\n"
            "  edges:\n"
            "  less:\n"
            "  unsolved constraints:\n"
            "  last: none\n"
            "  \n"
            "  formulas:\n"
            "  \n"
            "  subterms:\n"
            "  \n"
            "  equations:\n"
            "    subst:\n"
            "    conj:\n"
            "  \n"
            "  lemmas:\n"
            "  \n"
            "  allowed cases: raw\n"
            "  \n"
            "  solved formulas:\n"
            "  \n"
            "  unsolved constraints:\n"
            "  \n"
            "  solved constraints:\n"
            "Case 2:\n"
            "  nodes:\n"
            "  actions:\n"
            "  edges:\n"
            "  less:\n"
            "  unsolved constraints:\n"
            "  last: none\n"
            "  \n"
            "  formulas:\n"
            "  \n"
            "  subterms:\n"
            "  \n"
            "  equations:\n"
            "    subst:\n"
            "    conj:\n"
            "  \n"
            "  lemmas:\n"
            "  \n"
            "  allowed cases: raw\n"
            "  \n"
            "  solved formulas:\n"
            "  \n"
            "  unsolved constraints:\n"
            "  \n"
            "  solved constraints:");
}

TEST(SystemPretty, MissingNodeErrorShowsTheSystem) {
  // Node i exists, so the error has a system with some content to show while j is the one missing.
  const System s = addNode(empty, i, protoInst("A", {}, {}));
  try {
    nodeRule(j, s);
    // Reached only if nodeRule returns, so a lookup that succeeds quietly fails the test.
    FAIL();
  } catch (const utils::FatalError& e) {
    // The message names the node by its printed form, #j.2, and then gives the system indented by
    // two spaces, blank lines included.
    EXPECT_EQ(std::string(e.what()),
              "nodeRule: node '#j.2' does not exist in sequent\n"
              "  nodes:\n"
              "    #i.1: instance (modulo AC) A:\n"
              "             [ ] --> [ ]\n"
              "  actions:\n"
              "  edges:\n"
              "  less:\n"
              "  unsolved constraints:\n"
              "  last: none\n"
              "  \n"
              "  formulas:\n"
              "  \n"
              "  subterms:\n"
              "  \n"
              "  equations:\n"
              "    subst:\n"
              "    conj:\n"
              "  \n"
              "  lemmas:\n"
              "  \n"
              "  allowed cases: raw\n"
              "  \n"
              "  solved formulas:\n"
              "  \n"
              "  unsolved constraints:\n"
              "  \n"
              "  solved constraints:");
  }
}

}  // namespace system_pretty_test
}  // namespace diduro::systest
