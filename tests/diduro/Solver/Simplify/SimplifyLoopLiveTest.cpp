// The simplifier loop against a live Maude: when it stops, what it writes from pass 11 on, the
// finishing steps of plain and diff systems, closed cases, and the debug cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Solver/Simplify/SimplifyTestUtil.hpp"

namespace diduro::simptest {
namespace simplify_loop_live_test {

using systest::protoInst;

std::vector<ExecCase> simplify(const System& s) {
  return execReduction(simplifySystem(), pc(), s, utils::FreshState(500));
}

// The lemma "Ex #i. A1() @ #i" under the restrictions Ak() ==> Ex Ak+1() for k = 1..12: every
// pass adds one action, so the loop runs past pass 11. `last` replaces the conclusion of the
// twelfth restriction.
System chainSystem(const std::string& last = "Ex #j. A13() @ #j") {
  std::vector<LNGuarded> rs;
  for (int k = 1; k <= 12; ++k) {
    const std::string concl = k == 12 ? last : "Ex #j. A" + std::to_string(k + 1) + "() @ #j";
    rs.push_back(formula("All #i. A" + std::to_string(k) + "() @ #i ==> " + concl));
  }
  return formulaToSystem(rs, SourceKind::RefinedSource, SystemTraceQuantifier::ExistsSomeTrace,
                         false, solvertest::parseFormula(theory().sig, "Ex #i. A1() @ #i"));
}

// The messages written, split at each "Simplifier iteration".
std::vector<std::string> messages(const std::string& err) {
  std::vector<std::string> out;
  const std::string head = "Simplifier iteration ";
  for (std::size_t p = err.find(head); p != std::string::npos;) {
    const std::size_t q = err.find(head, p + 1);
    out.push_back(err.substr(p, q == std::string::npos ? std::string::npos : q - p));
    p = q;
  }
  return out;
}

TEST(SimplifyLoopLive, ASystemNoRuleChangesComesBackAsItWasWithoutTrace) {
  ::testing::internal::CaptureStderr();
  const auto cs = simplify(emptySystem(SourceKind::RefinedSource, false));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(cs.size(), 1U);
  EXPECT_EQ(cs[0].first, emptySystem(SourceKind::RefinedSource, false));
}

#ifdef ORVEL_DEBUG_CHECKS
struct PassCapGuard {
  explicit PassCapGuard(std::uint64_t cap) { simplify_detail::setPassCap(cap); }
  ~PassCapGuard() { simplify_detail::setPassCap(simplify_detail::kDefaultPassCap); }
};

TEST(SimplifyLoopLive, OnePassWhenOnlyTheSubstitutionChanges) {
  // Two nodes with one instance, made one by the store: the pass's substitution merges them (and
  // says Changed), no rule has anything to do, so no second pass may start.
  Builder b;
  const NodeId i = node("i"), j = node("j");
  b.sys() = systest::addNode(systest::addNode(b.sys(), i, protoInst("A", {}, {})), j,
                             protoInst("A", {}, {}));
  b.equate(term::varTerm(i), term::varTerm(j));
  PassCapGuard cap(1);
  const auto cs = simplify(b.sys());
  ASSERT_EQ(cs.size(), 1U);
  EXPECT_EQ(cs[0].first._sNodes.size(), 1U);
}

TEST(SimplifyLoopLive, TheCapWritesTheLastPassRulesAndGivesUp) {
  PassCapGuard cap(5);
  ::testing::internal::CaptureStderr();
  std::string fatal = "no fatal error";
  try {
    simplify(chainSystem());
  } catch (const utils::FatalError& e) {
    fatal = e.what();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(fatal, "simplifySystem: no fixed point after 5 passes");
  EXPECT_EQ(err,
            "simplifySystem: the rules that reported a change in the last pass:\n"
            "  saturate under ∀-clauses (S_∀)\n");
}
#endif

TEST(SimplifyLoopLive, PassesFromElevenOnAreTraced) {
  ::testing::internal::CaptureStderr();
  const auto cs = simplify(chainSystem());
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(cs.size(), 1U);
  const auto ms = messages(err);
  ASSERT_EQ(ms.size(), 2U) << err;
  EXPECT_EQ(err.substr(0, ms[0].size() + ms[1].size()), err);
  // The message of pass 11, which added the thirteenth action, and the last one, which changed
  // nothing: its paragraph holds no rule text.
  // The blocks are joined by `vsep`, which sets them one empty line apart; the paragraph is
  // filled item by item at the document library's default width.
  const std::string first =
      "Simplifier iteration 11:\n\n"
      "The reduction-rules for saturate under ∀-clauses (S_∀)\n"
      "were applied to the following constraint system.\n\n";
  const std::string last =
      "Simplifier iteration 12:\n\n"
      "The reduction-rules for\n"
      "were applied to the following constraint system.\n\n";
  EXPECT_EQ(ms[0].substr(0, first.size()), first);
  EXPECT_EQ(ms[1].substr(0, last.size()), last);
  // Then the pass-start system, nested two columns: pass 11 began before A13 was there.
  const std::string sys11 = ms[0].substr(first.size());
  EXPECT_EQ(sys11.substr(0, 8), "  nodes:") << sys11;
  EXPECT_NE(sys11.find("A12() @ #j.511"), std::string::npos);
  EXPECT_EQ(sys11.find("A13() @ #j.512"), std::string::npos);
  EXPECT_NE(ms[1].find("A13() @ #j.512"), std::string::npos);
  EXPECT_EQ(ms[1].back(), '\n');
}

TEST(SimplifyLoopLive, ACaseClosedInATracedPassWritesNothing) {
  // The twelfth restriction's instance, inserted in pass 11, equates two distinct names.
  ::testing::internal::CaptureStderr();
  const auto cs = simplify(chainSystem("Ex #j. A13() @ #j & 'c' = 'd'"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(cs.empty());
}

// A node deducing h(x) twice (two K↓ conclusions on two nodes) and an open K↑ goal for it.
System deducedTwice(bool diff) {
  const LNTerm m = term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor},
                                          {systest::msg("x", 1)});
  const NodeId d1 = node("d", 1), d2 = node("d", 2), u = node("u", 3);
  System s = emptySystem(SourceKind::RefinedSource, diff);
  s = systest::addNode(s, d1, protoInst("D", {}, {kdFact(m)}));
  s = systest::addNode(s, d2, protoInst("D", {}, {kdFact(m)}));
  return systest::insertGoal(s, ActionG{u, kuFact(m)});
}

TEST(SimplifyLoopLive, PlainAndDiffSystemsDifferInRuleTwoAndTheFinishingSteps) {
  const auto plain = simplify(deducedTwice(false));
  ASSERT_EQ(plain.size(), 1U);
  // N5↓ made the two deducing nodes one; the finishing step ordered it before the use.
  EXPECT_EQ(plain[0].first._sNodes.size(), 1U);
  EXPECT_EQ(lessTexts(plain[0].first),
            (std::vector<std::string>{"#d.2 < #u.3: normal form condition"}));

  const auto diff = simplify(deducedTwice(true));
  ASSERT_EQ(diff.size(), 1U);
  EXPECT_EQ(diff[0].first._sNodes.size(), 2U);
  EXPECT_TRUE(lessTexts(diff[0].first).empty());
}

// Under xor, x ⊕ y = 'a' ⊕ 'b' has several unifiers: the formula rule splits the system, and the
// simplifier must hand back one case per unifier in the order the rule yields them, each
// continued on its own.
TEST(SimplifyLoopLive, ASplitsCasesComeBackInTheRulesOrder) {
  const auto& th = solvertest::xorTheory();
  System s = emptySystem(SourceKind::RefinedSource, false);
  s._sFormulas = utils::Shared<FormulaSet>(
      FormulaSet{solvertest::parseGuarded(th.sig, "x.1 ⊕ y.2 = 'a' ⊕ 'b'")});
  const term::LVar x("x", term::LSortMsg, 1), y("y", term::LSortMsg, 2);
  auto images = [&](const System& c) {
    const auto& sub = c._sEqStore->_eqsSubst();
    return utils::render(term::prettyLNTerm(term::apply(sub, term::varTerm(x)))) + ", " +
           utils::render(term::prettyLNTerm(term::apply(sub, term::varTerm(y))));
  };
  std::vector<std::string> split, simplified;
  for (const auto& c : runReduction(decomposeFormulas(), th.context, s, utils::FreshState(500)))
    split.push_back(images(c.first.second));
  for (const auto& c : execReduction(simplifySystem(), th.context, s, utils::FreshState(500)))
    simplified.push_back(images(c.first));
  ASSERT_GE(split.size(), 2U);
  EXPECT_EQ(simplified, split);
}

TEST(SimplifyLoopLive, TraceLayout) {
  // Rules 4 and 9 only: each text but the last followed by a comma, wrapped at the line width.
  const std::string head =
      "Simplifier iteration 12:\n\n"
      "The reduction-rules for unique (linear) edges (DG2 and DG3),\n"
      "orderings for ~vars (S_fresh-order)\n"
      "were applied to the following constraint system.\n\n"
      "  nodes:";
  EXPECT_EQ(simplifierTrace(12, {simplifierRuleTexts()[3], simplifierRuleTexts()[8]},
                            emptySystem(SourceKind::RefinedSource, false))
                .substr(0, head.size()),
            head);
}

}  // namespace simplify_loop_live_test
}  // namespace diduro::simptest
