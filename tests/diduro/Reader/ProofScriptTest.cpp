// Proof-script reader: the shapes it builds, where it fails and how (no proof, or a parse error at
// a place), the case names the solver gives, and printed skeletons read back as themselves.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Diduro/Guarded/ConstraintsPretty.hpp"
#include "Diduro/Proof/Pretty.hpp"
#include "Diduro/Reader/ProofScript.hpp"
#include "Diduro/Reader/Term.hpp"
#include "tests/diduro/Guarded/ConstraintsTestUtil.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace diduro::reader {
namespace proof_script_test {

namespace ps = utils::parsec;
using prooftest::diffSkel;
using prooftest::skel;

template <class T>
ps::Outcome<T, ParserState> run(const Parser<T>& p, const std::string& text) {
  return ps::runOutcome(p, initialState({}), ps::Input("script", text));
}

ProofSkeleton readTrace(const std::string& text) {
  auto o = run(startProofSkeleton(), text);
  EXPECT_TRUE(o.value) << text << "\n" << o.error.str();
  EXPECT_EQ(o.rest, U"") << text;
  return o.value ? *o.value : skel(Sorry{"unread"});
}

term::LNTerm x() {
  return gtest::lv(gtest::msgV("x"));
}
// <x, x> as the term reader builds it (the pair symbol of the signature).
term::LNTerm pairXX() {
  auto o = run(lnterm(), "<x, x>");
  EXPECT_TRUE(o.value) << o.error.str();
  return *o.value;
}
LNFact factF() {
  return gtest::factOf<term::LNTerm>("F", {x()});
}

TEST(ProofScript, ShapesOfTraceScripts) {
  struct Case {
    std::string text;
    ProofSkeleton want;
  };
  const Case cases[] = {
      {"by sorry", skel(Sorry{})},
      {"simplify SOLVED", skel(Simplify{}, {{"", skel(prooftest::solved())}})},
      {"simplify by sorry", skel(Simplify{}, {{"", skel(Sorry{})}})},
      {"simplify qed", skel(Simplify{})},
      {"induction case empty_trace by contradiction next case non_empty_trace by sorry qed",
       skel(Induction{}, {{"empty_trace", skel(prooftest::contradiction())},
                          {"non_empty_trace", skel(Sorry{})}})},
      // A repeated name: the later case stays.
      {"simplify case A by sorry next case A by contradiction qed",
       skel(Simplify{}, {{"A", skel(prooftest::contradiction())}})},
      // A comment after a closing step is dropped.
      {"simplify case A by contradiction /* cyclic */ next case B by sorry qed",
       skel(Simplify{}, {{"A", skel(prooftest::contradiction())}, {"B", skel(Sorry{})}})},
      // "SOLVED" ends a case or a chain; only at the top is it refused.
      {"simplify case x SOLVED qed", skel(Simplify{}, {{"x", skel(prooftest::solved())}})},
      {"by INVALIDATED", skel(Invalidated{})},
      {"by UNFINISHABLE", skel(prooftest::unfinishable())},
      // Case names as the solver gives them.
      {"simplify case _coerce by sorry next case diff by sorry next case A.com by sorry next "
       "case 1 by sorry next case rule by sorry qed",
       skel(Simplify{}, {{"_coerce", skel(Sorry{})},
                         {"diff", skel(Sorry{})},
                         {"A.com", skel(Sorry{})},
                         {"1", skel(Sorry{})},
                         {"rule", skel(Sorry{})}})},
      {"simplify case a//comment\n by sorry qed", skel(Simplify{}, {{"a", skel(Sorry{})}})},
      {"solve( splitEqs(3) ) qed", skel(SolveGoal{SplitG{SplitId{3}}})},
  };
  for (const auto& c : cases) EXPECT_EQ(readTrace(c.text), c.want) << c.text;
}

TEST(ProofScript, GoalForms) {
  using ctest::conc;
  using ctest::node;
  using ctest::prem;
  const NodeId i = node("i"), j = node("j");
  struct Case {
    std::string text;
    Goal want;
  };
  const Case cases[] = {
      {"F(x) @ #i", ActionG{i, factF()}},
      {"F(x) ▶₀ #i", PremiseG{prem(i, 0), factF()}},
      {"F(x) ▶₁₂ #i", PremiseG{prem(i, 12), factF()}},
      {"(#i, 0) ~~> (#j, 1)", ChainG{conc(i, 0), prem(j, 1)}},
      {"x << <x, x>", SubtermG{{x(), pairXX()}}},
      {"x ⊏ <x, x>", SubtermG{{x(), pairXX()}}},
      {"splitEqs(3)", SplitG{SplitId{3}}},
      {"(a = b)  ∥ (c = d)", DisjG{{{gtest::a1(), gtest::a2()}}}},
  };
  for (const auto& c : cases) {
    auto o = run(goal(), c.text);
    ASSERT_TRUE(o.value) << c.text << "\n" << o.error.str();
    EXPECT_EQ(*o.value, c.want) << c.text;
    EXPECT_EQ(o.rest, U"") << c.text;
  }
}

TEST(ProofScript, FailuresAndTheirPlaces) {
  struct Case {
    std::string text;
    bool consumed;    // false: no proof stands here
    long column;      // of the error
    std::string has;  // a text among the error's messages or expected items
  };
  const Case cases[] = {
      {"lemma foo", false, 1, ""},
      {"qed", false, 1, ""},
      {"SOLVED", true, 1, "SOLVED without a proof was found."},
      {"  ", false, 1, ""},
      // A bare method needs a case block or a proof.
      {"simplify case A contradiction /* cyclic */ next", true, 44, "\"qed\""},
      {"simplify", true, 9, "\"case\""},
      {"simplify", true, 9, "\"by\""},
      // Once "by" is read, a method must follow.
      {"by lemma", true, 4, "\"sorry\""},
      // "next" must be followed by "case".
      {"simplify case A by sorry next qed", true, 31, "\"case\""},
      {"simplify case A by sorry", true, 25, "\"qed\""},
      // A disjunct written without parentheses reads as a goal of its own; then ")" is missing.
      {"solve( F(x) @ #i ∥ (a = b) ) qed", true, 18, "\")\""},
      // Indices beyond the machine integer: an error at the number, never a wrapped value.
      {"solve( (#i, 99999999999999999999) ~~> (#j, 1) ) qed", true, 13,
       "conclusion index too large"},
      {"solve( (#i, 0) ~~> (#j, 99999999999999999999) ) qed", true, 25, "premise index too large"},
  };
  for (const auto& c : cases) {
    auto o = run(startProofSkeleton(), c.text);
    EXPECT_FALSE(o.value) << c.text;
    EXPECT_EQ(o.consumed, c.consumed) << c.text;
    if (!c.consumed) continue;
    EXPECT_EQ(o.error.pos().column, c.column) << c.text << "\n" << o.error.str();
    EXPECT_NE(o.error.str().find(c.has), std::string::npos) << c.text << "\n" << o.error.str();
  }
  // Only the method whose keyword stands there runs; where none does, the error still lists every
  // method, in order, also after a keyword's first letters or a keyword that begins a longer word.
  const std::vector<std::string> methods{"\"sorry\"",         "\"simplify\"",  "\"solve\"",
                                         "\"contradiction\"", "\"induction\"", "\"INVALIDATED\"",
                                         "\"UNFINISHABLE\""};
  for (const char* text : {"by lemma", "by sol", "by s", "by ", "by INVALID"}) {
    auto e = run(startProofSkeleton(), text);
    ASSERT_FALSE(e.value) << text;
    EXPECT_EQ(e.error.expected(), methods) << text << "\n" << e.error.str();
  }
  auto solve = run(startProofSkeleton(), "by solve x");
  ASSERT_FALSE(solve.value);
  EXPECT_EQ(solve.error.pos().column, 10);
  EXPECT_EQ(solve.error.expected(), std::vector<std::string>{"\"(\""}) << solve.error.str();
  const std::vector<std::string> diffMethods{"\"sorry\"",           "\"rule-equivalence\"",
                                             "\"backward-search\"", "\"step\"",
                                             "\"ATTACK\"",          "\"UNFINISHABLEdiff\""};
  auto diff = run(diffProofSkeleton(), "by rule");
  ASSERT_FALSE(diff.value);
  EXPECT_EQ(diff.error.expected(), diffMethods) << diff.error.str();
  // "UNFINISHABLEdiff" in a trace script is the keyword followed by another word.
  auto o = run(startProofSkeleton(), "by UNFINISHABLEdiff");
  ASSERT_TRUE(o.value);
  EXPECT_EQ(*o.value, skel(prooftest::unfinishable()));
  EXPECT_EQ(o.rest, U"diff");
}

TEST(ProofScript, DiffScripts) {
  struct Case {
    std::string text;
    DiffProofSkeleton want;
  };
  const Case cases[] = {
      {"MIRRORED", diffSkel(DiffMirrored{})},
      {"backward-search case a MIRRORED next case b by ATTACK qed",
       diffSkel(DiffBackwardSearch{},
                {{"a", diffSkel(DiffMirrored{})}, {"b", diffSkel(DiffAttack{})}})},
      {"rule-equivalence by UNFINISHABLEdiff",
       diffSkel(DiffRuleEquivalence{}, {{"", diffSkel(DiffUnfinishable{})}})},
      {"step( simplify ) by step( SOLVED /* trace found */ )",
       diffSkel(DiffBackwardSearchStep{Simplify{}},
                {{"", diffSkel(DiffBackwardSearchStep{prooftest::solved()})}})},
      {"by sorry", diffSkel(DiffSorry{})},
  };
  for (const auto& c : cases) {
    auto o = run(diffProofSkeleton(), c.text);
    ASSERT_TRUE(o.value) << c.text << "\n" << o.error.str();
    EXPECT_EQ(*o.value, c.want) << c.text;
  }
  EXPECT_FALSE(run(diffProofSkeleton(), "SOLVED").consumed);
}

// ---- printed skeletons read back ----------------------------------------------------------

std::vector<ProofMethod> traceMethods() {
  using ctest::conc;
  using ctest::node;
  using ctest::prem;
  return {Sorry{},
          Simplify{},
          Induction{},
          Invalidated{},
          prooftest::contradiction(),
          prooftest::unfinishable(),
          SolveGoal{ActionG{node("i"), factF()}},
          SolveGoal{PremiseG{prem(node("j", 2), 3), factF()}},
          SolveGoal{ChainG{conc(node("i"), 0), prem(node("j"), 1)}},
          SolveGoal{SplitG{SplitId{7}}},
          SolveGoal{SubtermG{{x(), pairXX()}}},
          SolveGoal{DisjG{{{gtest::a1(), gtest::a2(), gtest::a3()}}}}};
}
std::vector<DiffProofMethod> diffMethods() {
  std::vector<DiffProofMethod> ms = {DiffSorry{}, DiffAttack{}, DiffUnfinishable{},
                                     DiffRuleEquivalence{}, DiffBackwardSearch{}};
  for (const auto& m : traceMethods()) ms.push_back(DiffBackwardSearchStep{m});
  ms.push_back(DiffBackwardSearchStep{prooftest::solved()});
  return ms;
}

const std::vector<CaseName> kNames = {"_coerce", "diff", "A.com", "1", "case_1", "Send_case_2"};

template <class Tree, class M>
Tree generate(std::mt19937& rng, const std::vector<M>& methods, const M& aloneLeaf,
              const std::function<Tree(const M&, std::vector<std::pair<CaseName, Tree>>)>& mk,
              int depth) {
  const M& m = methods[rng() % methods.size()];
  const unsigned shape = depth == 0 ? 0 : rng() % 4;
  if (shape == 0) return mk(rng() % 5 == 0 ? aloneLeaf : m, {});
  if (shape == 1) return mk(m, {{"", generate(rng, methods, aloneLeaf, mk, depth - 1)}});
  std::vector<std::pair<CaseName, Tree>> cases;
  const unsigned n = rng() % 4;  // zero cases: an empty block, "qed" alone
  for (unsigned k = 0; k < n; ++k)
    cases.emplace_back(kNames[rng() % kNames.size()],
                       generate(rng, methods, aloneLeaf, mk, depth - 1));
  return mk(m, std::move(cases));
}

TEST(ProofScript, PrintedSkeletonsReadBack) {
  std::mt19937 rng(37);
  const std::function<ProofSkeleton(const ProofMethod&,
                                    std::vector<std::pair<CaseName, ProofSkeleton>>)>
      mk = [](const ProofMethod& m, std::vector<std::pair<CaseName, ProofSkeleton>> cs) {
        return skel(m, std::move(cs));
      };
  const std::function<DiffProofSkeleton(const DiffProofMethod&,
                                        std::vector<std::pair<CaseName, DiffProofSkeleton>>)>
      mkDiff =
          [](const DiffProofMethod& m, std::vector<std::pair<CaseName, DiffProofSkeleton>> cs) {
            return diffSkel(m, std::move(cs));
          };
  for (int round = 0; round < 60; ++round) {
    ProofSkeleton p = generate(rng, traceMethods(), prooftest::solved(), mk, 4);
    if (p.isLeaf() && p.root().psMethod == prooftest::solved()) continue;  // refused at the top
    const std::string text = utils::render(prettyProof(p));
    EXPECT_EQ(readTrace(text), p) << text;

    const DiffProofSkeleton d =
        generate(rng, diffMethods(), DiffProofMethod{DiffMirrored{}}, mkDiff, 4);
    const std::string dtext = utils::render(prettyDiffProof(d));
    auto o = run(diffProofSkeleton(), dtext);
    ASSERT_TRUE(o.value) << dtext << "\n" << o.error.str();
    EXPECT_EQ(*o.value, d) << dtext;
  }
}

}  // namespace proof_script_test
}  // namespace diduro::reader
