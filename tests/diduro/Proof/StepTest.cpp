// Proof steps and the whole-proof operations: the fold's exact shape, what the bottom-up
// annotation passes, path tagging, step order, texts, encoding and free variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Proof/Step.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace step_test {

using prooftest::skel;
using prooftest::step;
using Named = Proof<std::string>;

// r ─ a ─ x
//   └ b
Named named() {
  return step<std::string>(
      Simplify{}, "r",
      {{"b", step<std::string>(Sorry{}, "b")},
       {"a", step<std::string>(Induction{}, "a", {{"x", step<std::string>(Sorry{}, "x")}})}});
}

std::string paren(std::string x, std::string y) {
  return "(" + x + "+" + y + ")";
}

TEST(ProofStep, FoldCombinesTheEmptyValueBelowEveryNode) {
  auto f = [](const ProofStep<std::string>& s) { return s.psInfo; };
  // One node: f(step) ⊕ e.
  EXPECT_EQ(foldProof(paren, std::string("e"), f, step<std::string>(Sorry{}, "r")), "(r+e)");
  // f(r) ⊕ (fold a ⊕ (fold b ⊕ e)), cases in ascending order.
  EXPECT_EQ(foldProof(paren, std::string("e"), f, named()), "(r+((a+((x+e)+e))+((b+e)+e)))");
  // An operation that takes its right operand as a thunk sees the same shape.
  auto lazyParen = [](std::string x, const auto& y) { return paren(x, y()); };
  EXPECT_EQ(foldProof(lazyParen, std::string("e"), f, named()), "(r+((a+((x+e)+e))+((b+e)+e)))");
}

TEST(ProofStep, AnnotateProofPassesOldAnnotationAndChildAnnotationsInOrder) {
  std::vector<std::string> calls;
  auto f = [&](const ProofStep<std::string>& s, const std::vector<std::string>& below) {
    std::string seen = s.psInfo + "[";
    for (const auto& b : below) seen += b + ";";
    seen += "]";
    calls.push_back(seen);
    return seen;
  };
  const Proof<std::string> a = annotateProof<std::string>(f, named());
  EXPECT_EQ(a.root().psInfo, "r[a[x[];];b[];]");
  EXPECT_EQ(a.children().at("b").root().psInfo, "b[]");
  EXPECT_TRUE(std::holds_alternative<Induction>(a.children().at("a").root().psMethod));
  EXPECT_EQ(calls.size(), 4u);
}

TEST(ProofStep, MapAndPathsKeepShapeAndMethods) {
  EXPECT_EQ(mapProofInfo([](const std::string& s) { return s; }, named()), named());
  const auto sizes = mapProofInfo([](const std::string& s) { return s.size(); }, named());
  EXPECT_EQ(sizes.children().at("a").root().psInfo, 1u);

  const auto paths = insertPaths(named());
  EXPECT_EQ(paths.root().psInfo, (std::pair<std::string, ProofPath>("r", {})));
  EXPECT_EQ(paths.children().at("a").children().at("x").root().psInfo,
            (std::pair<std::string, ProofPath>("x", {"a", "x"})));
  EXPECT_TRUE(std::holds_alternative<Sorry>(paths.children().at("b").root().psMethod));
  EXPECT_EQ(insertPaths(skel(Sorry{})).root().psInfo.second, ProofPath{});
}

TEST(ProofStep, OneNodeBuilders) {
  EXPECT_EQ(unproven(7), sorry(std::nullopt, 7));
  EXPECT_TRUE(unproven(7).isLeaf());
  EXPECT_EQ(std::get<Sorry>(sorry(std::string("why"), 7).root().psMethod).reason, "why");
  EXPECT_EQ(diffUnproven(7).root().dpsMethod, DiffProofMethod{DiffSorry{}});
}

TEST(ProofStep, OrderTextAndEncoding) {
  using S = ProofStep<int>;
  // Equal methods compare by annotation; different methods by the method alone.
  EXPECT_LT((S{Simplify{}, 1}), (S{Simplify{}, 2}));
  EXPECT_LT((S{Sorry{}, 9}), (S{Simplify{}, 1}));
  EXPECT_EQ(utils::show(S{Simplify{}, 1}), "ProofStep {psMethod = Simplify, psInfo = 1}");
  EXPECT_EQ(utils::show(DiffProofStep<NoInfo>{DiffMirrored{}, {}}),
            "DiffProofStep {dpsMethod = DiffMirrored, dpsInfo = ()}");
  EXPECT_EQ(utils::show(skel(Simplify{})),
            "LNode {root = ProofStep {psMethod = Simplify, psInfo = ()}, children = fromList []}");
  // The method's byte, the empty annotation's nothing, then a zero count of cases.
  EXPECT_EQ(utils::toBytes(skel(Simplify{})),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  const ProofSkeleton p = skel(Induction{}, {{"empty_trace", skel(prooftest::contradiction())},
                                             {"non_empty_trace", skel(Sorry{})}});
  EXPECT_EQ(utils::fromBytes<ProofSkeleton>(utils::toBytes(p)), p);
}

TEST(ProofStep, FreeVariablesMethodFirstThenAnnotation) {
  const term::LVar v = gtest::msgV("v"), w = gtest::msgV("w", 1);
  const Goal g = SubtermG{{gtest::lv(v), gtest::lv(v)}};
  const ProofStep<term::LVar> s{SolveGoal{g}, w};
  std::vector<term::LVar> seen;
  term::foldFrees([&](const term::LVar& x) { seen.push_back(x); }, s);
  EXPECT_EQ(seen, (std::vector<term::LVar>{v, v, w}));
  int occ = 0;
  term::foldFreesOcc([&](const term::Occurrence&, const term::LVar&) { ++occ; }, {}, s);
  EXPECT_EQ(occ, 0);
  // A diff step that is no backward-search step has only its annotation's variables.
  seen.clear();
  term::foldFrees([&](const term::LVar& x) { seen.push_back(x); },
                  DiffProofStep<term::LVar>{DiffAttack{}, w});
  EXPECT_EQ(seen, std::vector<term::LVar>{w});
  const auto renamed = term::mapFrees([&](const term::LVar&) { return w; }, s);
  EXPECT_EQ(renamed.psInfo, w);
  EXPECT_NE(renamed.psMethod, s.psMethod);
}

}  // namespace step_test
}  // namespace diduro
