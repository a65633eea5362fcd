// Constraint systems against a running Maude: normalising the rule instances of the nodes, and a
// split goal opened by an equation modulo xor.
#include <gtest/gtest.h>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "Diduro/Constraint/SystemPretty.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"

namespace diduro::systest {
namespace system_live_test {

// Runs normalizeNodeRules and addEqs against one Maude process, started at the first call and kept
// in a static for later ones. The signature joins pairing, Diffie-Hellman and xor, because one
// test needs exponents and the other xor.
const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude(
      "maude",
      term::mappend(term::pairMaudeSig(), term::mappend(term::dhMaudeSig(), term::xorMaudeSig())));
  return h;
}

TEST(SystemLive, NormalizeNodeRulesChangesOnlyTheNodes) {
  const LNTerm x = msg("x", 1), g = term::pubTerm("g");
  // This is (g^x)^inv(x), that is g^(x*inv(x)), which normalises to g.
  const LNTerm raw = term::fAppExp(term::fAppExp(g, x), term::fAppInv(x));
  System s = emptySystem(SourceKind::RawSource, false);
  s = addNode(s, node("i", 2), protoInst("DH", {fct("St", {raw})}, {outFact(raw)}));
  s = addNode(s, node("j", 3), protoInst("Plain", {fct("St", {x})}, {}));
  s = insertGoal(s, ActionG{node("i", 2), fct("A", {raw})});
  s._sLessAtoms.insert(LessAtom{node("i", 2), node("j", 3), Reason::Formula});
  const System n = normalizeNodeRules(maude(), s);
  EXPECT_EQ(nodeRule(node("i", 2), n), protoInst("DH", {fct("St", {g})}, {outFact(g)}));
  EXPECT_EQ(nodeRule(node("j", 3), n), nodeRule(node("j", 3), s));
  // Putting the old nodes back must give s again, so one comparison covers the rest of the system,
  // the less atom included.
  EXPECT_EQ(sNodes.set(n, s._sNodes), s);  // the goal keeps its unnormalised fact
}

TEST(SystemLive, XorEquationGivesASplitGoal) {
  const LNTerm x = msg("x", 1), y = msg("y", 2), a = term::pubTerm("a"), b = term::pubTerm("b");
  System s = emptySystem(SourceKind::RawSource, false);
  // The equation has several unifiers, among them x = a, y = b and x = b, y = a, so the store has
  // to keep a choice open and addEqs returns its identifier.
  auto [eqs, split] = addEqs(
      maude(), {{term::fAppAC<LNTerm>(term::Xor, {x, y}), term::fAppAC<LNTerm>(term::Xor, {a, b})}},
      *s._sEqStore);
  ASSERT_TRUE(split.has_value());
  s = sEqStore.set(s, eqs);
  s = insertGoal(s, SplitG{*split});
  // The round trip through bytes must keep both the open split in the store and the goal that
  // refers to it.
  const auto bytes = utils::toBytes(s);
  EXPECT_EQ(utils::fromBytes<System>(bytes), s);
  EXPECT_NE(utils::render(prettySystem(s)).find("splitEqs(0) // nr: 0\" (useful2)\""),
            std::string::npos);
}

}  // namespace system_live_test
}  // namespace diduro::systest
