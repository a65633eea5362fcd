// Proof scripts as printed: the four layout rules, the keyword wrapper's view of the steps, and the
// diff leaves with and without "by".
#include <gtest/gtest.h>

#include <string>

#include "Diduro/Proof/Pretty.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace pretty_test {

using prooftest::diffSkel;
using prooftest::skel;
using prooftest::step;

std::string methodText(const ProofMethod& m) {
  return utils::render(prettyProofMethod(m));
}

TEST(ProofPretty, CaseBlocksChainsAndLeaves) {
  // S1 with a single unnamed case S2, which splits into A (a leaf) and B (a solved leaf).
  const ProofSkeleton p =
      skel(Simplify{},
           {{"", skel(Induction{}, {{"B", skel(prooftest::solved())}, {"A", skel(Sorry{})}})}});
  EXPECT_EQ(utils::render(prettyProof(p)),
            "simplify\n"
            "induction\n"
            "  case A\n"
            "  by sorry\n"
            "next\n"
            "  case B\n"
            "  " +
                methodText(prooftest::solved()) +
                "\n"
                "qed");
  EXPECT_EQ(methodText(prooftest::solved()), "SOLVED // trace found");

  // A single named case: "case" and "qed", no "next"; an empty case block keeps its "qed".
  EXPECT_EQ(utils::render(prettyProof(skel(Simplify{}, {{"x", skel(Sorry{})}}))),
            "simplify\n  case x\n  by sorry\nqed");
  EXPECT_EQ(utils::render(prettyProof(skel(Simplify{}))), "by simplify");
  EXPECT_EQ(utils::render(prettyProof(skel(prooftest::solved()))), "SOLVED // trace found");
}

TEST(ProofPretty, KeywordWrapperSeesTheRightSteps) {
  using P = Proof<std::string>;
  const P p = step<std::string>(
      Simplify{}, "root",
      {{"a", step<std::string>(Sorry{}, "leafA")},
       {"b", step<std::string>(Induction{}, "inner", {{"", step<std::string>(Sorry{}, "end")}})}});
  const auto stepDoc = [](const ProofStep<std::string>& s) {
    return prettyProofMethod(s.psMethod);
  };
  const auto mark = [](const ProofStep<std::string>& s, const utils::Doc& k) {
    return utils::beside(utils::text("<" + s.psInfo + ">"), k);
  };
  EXPECT_EQ(utils::render(prettyProofWith(stepDoc, mark, p)),
            "simplify\n"
            "  <leafA>case a\n"
            "  <leafA>by sorry\n"
            "<root>next\n"
            "  <inner>case b\n"
            "  induction\n"
            "  <end>by sorry\n"
            "<root>qed");
}

TEST(ProofPretty, DiffLeaves) {
  EXPECT_EQ(utils::render(prettyDiffProof(diffSkel(DiffMirrored{}))), "MIRRORED");
  EXPECT_EQ(utils::render(prettyDiffProof(diffSkel(DiffAttack{}))),
            "by " + utils::render(prettyDiffProofMethod(DiffAttack{})));
  EXPECT_EQ(utils::render(
                prettyDiffProof(diffSkel(DiffBackwardSearch{}, {{"r", diffSkel(DiffMirrored{})}}))),
            "backward-search\n  case r\n  MIRRORED\nqed");
}

}  // namespace pretty_test
}  // namespace diduro
