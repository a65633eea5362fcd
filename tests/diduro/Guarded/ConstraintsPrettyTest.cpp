// The proof-script text of nodes, edges, ordering atoms and goals: exact characters, blanks,
// subscripts and which pieces are highlighted as operators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Reader/ProofScript.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "tests/diduro/Guarded/ConstraintsTestUtil.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"

namespace diduro::ctest {
namespace constraints_pretty_test {

using term::LNTerm;

LNTerm x() {
  return gtest::lv(gtest::msgV("x"));
}
// Takes the terms by value and moves them on, so callers can pass a braced list.
LNFact fact(const std::string& n, std::vector<LNTerm> ts) {
  return gtest::factOf<LNTerm>(n, std::move(ts));
}

// Operators in brackets, keywords in braces; every other character as the plain rendering.
std::string marked(const utils::Doc& d) {
  // The callback supplies the text to insert where a styled piece opens and closes. It returns an
  // empty string for other styles, so they leave no trace and the expected strings stay short.
  return utils::renderHighlighted(utils::RenderStyle{}, d, [](utils::Style s, bool open) {
    if (s == utils::Style::Operator) return std::string(open ? "[" : "]");
    if (s == utils::Style::Keyword) return std::string(open ? "{" : "}");
    return std::string();
  });
}

TEST(ConstraintsPretty, NodeReferencesEdgesAndNodes) {
  // Index 0 is not printed and any other index follows a dot, so the second node shows as #j.2.
  const NodeId i = node("i"), j = node("j", 2);
  EXPECT_EQ(utils::render(prettyNodeConc(conc(i, 0))), "(#i, 0)");
  EXPECT_EQ(utils::render(prettyNodePrem(prem(j, 12))), "(#j.2, 12)");
  const Edge e{conc(i, 0), prem(j, 1)};
  EXPECT_EQ(utils::render(prettyEdge(e)), "(#i, 0) >--> (#j.2, 1)");
  EXPECT_EQ(marked(prettyEdge(e)), "(#i, 0) [>-->] (#j.2, 1)");
  // The rule instance's document follows the colon and one blank; its later lines stay beside
  // the colon.
  const RuleACInst r{RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{
                         ProtoRuleACInstInfo{testing::stand("Step"), {}, {}}}},
                     {fact("A", {x()})},
                     {fact("B", {x()})},
                     {},
                     {}};
  // The rule instance is rendered on its own first, so the test pins only what prettyNode adds
  // around it and not the layout of a rule.
  const std::string inst = utils::render(prettyRuleACInst(r));
  const std::string out = utils::render(prettyNode(std::pair{i, r}));
  ASSERT_EQ(out.substr(0, 4), "#i: ");
  std::string shifted = inst;
  // Indents each later line by the width of "#i: ", four blanks. With a newline at 10 the blanks
  // fill 11 to 14 and the search resumes at 15, past the inserted text.
  for (std::size_t at = 0; (at = shifted.find('\n', at)) != std::string::npos; at += 5)
    shifted.insert(at + 1, "    ");
  EXPECT_EQ(out.substr(4), shifted);
}

TEST(ConstraintsPretty, OrderingAtomsNameTheirReason) {
  const NodeId i = node("i"), j = node("j");
  const std::pair<Reason, std::string> table[] = {
      {Reason::Formula, "#i < #j: induced by formula"},
      {Reason::InjectiveFacts, "#i < #j: induced by injective facts"},
      {Reason::Fresh, "#i < #j: induced by fresh value"},
      {Reason::Adversary, "#i < #j: induced by adversary"},
      {Reason::NormalForm, "#i < #j: induced by normal form condition"},
  };
  for (const auto& [r, txt] : table) EXPECT_EQ(utils::render(prettyLess(LessAtom{i, j, r})), txt);
  // Only the < is an operator; the reason after the colon carries no mark.
  EXPECT_EQ(marked(prettyLess(LessAtom{i, j, Reason::Fresh})), "#i [<] #j: induced by fresh value");
}

TEST(ConstraintsPretty, GoalTexts) {
  using namespace gtest;
  const NodeId i = node("i"), j = node("j");
  // The formula texts come from prettyGuarded itself, so the disjunction cases below pin only the
  // parentheses and separators that the goal printer adds.
  const std::string a1Text = utils::render(prettyGuarded(a1()));
  const std::string a2Text = utils::render(prettyGuarded(a2()));
  const std::string a3Text = utils::render(prettyGuarded(a3()));
  struct Case {
    Goal g;
    // An empty `highlighted` means the marked text is not compared for that case. The disjunctions
    // with formulas use this, since marks inside the formulas would show up as well.
    std::string text, highlighted;
  };
  // A premise index is printed digit by digit as subscripts, so 0, 10 and 12 cover one digit, a
  // zero in last place and two different digits. The node follows the arrow, and the fact comes
  // before it.
  const Case cases[] = {
      {ActionG{i, fact("F", {x()})}, "F(x) @ #i", "F(x) [@] #i"},
      {ChainG{conc(i, 0), prem(j, 1)}, "(#i, 0) ~~> (#j, 1)", "(#i, 0) [~~>] (#j, 1)"},
      {PremiseG{prem(i, 0), fact("F", {x()})}, "F(x) ▶₀ #i", "F(x) ▶₀ #i"},
      {PremiseG{prem(i, 10), fact("F", {x()})}, "F(x) ▶₁₀ #i", "F(x) ▶₁₀ #i"},
      {PremiseG{prem(i, 12), fact("G", {})}, "G() ▶₁₂ #i", "G() ▶₁₂ #i"},
      {SplitG{SplitId{0}}, "splitEqs(0)", "splitEqs(0)"},
      {SplitG{SplitId{3}}, "splitEqs(3)", "splitEqs(3)"},
      {SplitG{SplitId{-1}}, "splitEqs(-1)", "splitEqs(-1)"},
      {DisjG{{}}, "Disj (⊥)", "Disj [(⊥)]"},
      {DisjG{{{a1()}}}, "(" + a1Text + ")", ""},
      {DisjG{{{a1(), a2(), a3()}}}, "(" + a1Text + ")  ∥ (" + a2Text + ")  ∥ (" + a3Text + ")", ""},
      {SubtermG{{x(), lfn("h", {x()})}}, "x ⊏ h(x)", "x [⊏] h(x)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utils::render(prettyGoal(c.g)), c.text) << utils::show(c.g);
    if (!c.highlighted.empty()) {
      EXPECT_EQ(marked(prettyGoal(c.g)), c.highlighted);
    }
  }
  const Goal three = DisjG{{{a1(), a2(), a3()}}};
  const std::string m = marked(prettyGoal(three));
  // The two blanks before ∥ belong to the operator piece and the blank after it does not, so the
  // mark opens ahead of the blanks.
  EXPECT_NE(m.find("[  ∥]"), std::string::npos) << m;
}

TEST(ConstraintsPretty, LongDisjunctionsBreakWithIndentedDisjuncts) {
  using namespace gtest;
  // Twelve equations with long names are too wide for one line, which forces the layout to break
  // between disjuncts.
  std::vector<G> alts;
  for (int k = 0; k < 12; ++k)
    alts.push_back(ato(eqA(fv("variable_" + std::to_string(k)), fv("other_" + std::to_string(k)))));
  const std::string out = utils::render(prettyGoal(Goal{DisjG{{alts}}}));
  // Without a newline the loop below would run zero times and the test would pass having checked
  // nothing.
  ASSERT_NE(out.find('\n'), std::string::npos);
  std::size_t at = 0;
  while ((at = out.find('\n', at)) != std::string::npos) {
    // Stepping past the newline puts `at` on the first character of the next line and also keeps
    // the next find from returning the same newline forever.
    ++at;
    EXPECT_EQ(out.substr(at, 2), " (") << out;
  }
  EXPECT_EQ(out.front(), '(');
}

// The goal text is read back by the proof-script reader: printing and reading agree for every goal
// form. The empty disjunction prints "Disj (⊥)", which no proof script holds.
TEST(ConstraintsPretty, GoalTextsReadBackAsTheSameGoal) {
  using namespace gtest;
  // The index 2 on j makes the reader take in the dotted suffix too, and not just bare names.
  const NodeId i = node("i"), j = node("j", 2);
  // Not `lfn`: it may move its arguments away before it counts them for the symbol's arity.
  const LNTerm hOfX = term::fAppNoEq(sym("h", 1), {x()});
  const Goal goals[] = {
      ActionG{i, fact("F", {x()})},
      ActionG{j, fact("G", {})},
      ChainG{conc(i, 0), prem(j, 1)},
      PremiseG{prem(i, 0), fact("F", {x()})},
      PremiseG{prem(i, 12), fact("F", {x(), x()})},
      SplitG{SplitId{0}},
      SplitG{SplitId{3}},
      DisjG{{{a1()}}},
      DisjG{{{a1(), a2(), a3()}}},
      SubtermG{{x(), hOfX}},
  };
  // The reader's signature has to list h with arity 1, matching the symbol used in hOfX, for the
  // parsed term to equal the one built here.
  const auto state =
      reader::mkStateSig(term::mappend(term::pairMaudeSig(), term::funSymMaudeSig(sym("h", 1))));
  for (const Goal& g : goals) {
    const std::string printed = utils::render(prettyGoal(g));
    auto r = reader::parseStringWState(state, "goal", reader::goal(), printed);
    // Alternative 1 is the parsed goal and alternative 0 the parse error. The assertion must stop
    // the test on an error, because std::get<1> would throw; the message's std::get<0> is
    // evaluated only on failure.
    ASSERT_EQ(r.index(), 1u) << printed << "\n" << std::get<0>(r).str();
    EXPECT_EQ(std::get<1>(r), g) << printed;
  }
}

}  // namespace constraints_pretty_test
}  // namespace diduro::ctest
