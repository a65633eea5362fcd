// The diff prover combinators run directly on small diff systems over the solver fixture's theory:
// one table of combinator, diff system and expected proof (or nothing); and the automatic diff
// prover's steps, which make their diff systems again. Live because the diff proof context holds a
// running Maude.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Roveru.hpp"
#include "Diduro/Solver/Goals/DiffProofMethod.hpp"
#include "tests/diduro/Constraint/MirrorTestUtil.hpp"

namespace diduro {
namespace diff_roveru_live_test {

using DSys = DiffStepSystem;

DiffProofContext fixtureCtx() {
  const auto& t = mirrortest::theory();
  return mirrortest::diffCtx(t.protocol, t.protocol);
}

using mirrortest::perRule;
using mirrortest::perSide;
System contradictory() {
  System s = emptySystem(SourceKind::RefinedSource, true);
  s._sFormulas = FormulaSet{gfalse()};
  return s;
}

IncrementalDiffProof node(DiffProofMethod m, DSys s, IncrementalDiffProof::Children cs = {}) {
  return IncrementalDiffProof(DiffProofStep<DSys>{std::move(m), std::move(s)}, std::move(cs));
}

// A prover that gives the `DiffMirrored` leaf annotated with the system it ran on, recording the
// depth it was given.
DiffRoveru mirroredAt(std::vector<int>& depths) {
  return DiffRoveru{[&depths](const DiffProofContext&, int d, const DiffSystem& s,
                              const IncrementalDiffProof&) -> std::optional<IncrementalDiffProof> {
    depths.push_back(d);
    return node(DiffMirrored{}, s);
  }};
}
DiffRoveru none() {
  return DiffRoveru{[](const DiffProofContext&, int, const DiffSystem&,
                       const IncrementalDiffProof&) -> std::optional<IncrementalDiffProof> {
    return std::nullopt;
  }};
}

TEST(DiffRoveruLive, EveryCombinatorOnASmallDiffSystem) {
  const DiffProofContext ctx = fixtureCtx();
  const DiffSystem root = emptyDiffSystem();
  const DiffSystem closed = perSide("ProtoKey", Side::LHS, contradictory());
  DiffSystem noRule = closed;
  noRule._dsCurrentRule.reset();
  DiffSystem noSide = closed;
  noSide._dsSide.reset();
  DiffSystem rightClosed = closed;
  rightClosed._dsSide = Side::RHS;

  // A proof with open ends under two cases at different depths, one of them without a system.
  const IncrementalDiffProof open =
      node(DiffRuleEquivalence{}, root,
           {{"Rule_Key", diffUnproven(DSys(closed))},
            {"Rule_Recv", node(DiffBackwardSearch{}, perRule("ProtoRecv"),
                               {{"LHS", diffUnproven(DSys(rightClosed))}})},
            {"Rule_Send", diffUnproven(DSys())}});

  const DiffProofMethod verdict =
      DiffBackwardSearchStep{Finished{Contradictory{Contradiction{FormulasFalse{}}}}};
  // The rule-equivalence step's cases, each an unproven leaf of its own diff system.
  const auto ruleCases = *execDiffProofMethod(ctx, DiffRuleEquivalence{}, root);
  IncrementalDiffProof::Children ruleLeaves;
  for (const auto& [name, ds] : ruleCases) ruleLeaves.emplace(name, diffUnproven(DSys(ds)));
  ASSERT_FALSE(ruleLeaves.empty());

  std::vector<int> depths;
  const DiffRoveru mirrored = mirroredAt(depths);
  struct Case {
    const char* what;
    DiffRoveru prover;
    DiffSystem system;
    IncrementalDiffProof proof;
    std::optional<IncrementalDiffProof> expected;
    std::vector<int> depths;
  };
  const std::vector<Case> cases = {
      {"one step of an applicable method",
       oneStepDiffRoveru(DiffRuleEquivalence{}),
       root,
       open,
       node(DiffRuleEquivalence{}, root, ruleLeaves),
       {}},
      {"one step of a closing method",
       oneStepDiffRoveru(verdict),
       closed,
       open,
       node(verdict, closed),
       {}},
      {"one step of a method that does not apply",
       oneStepDiffRoveru(DiffBackwardSearch{}),
       root,
       open,
       std::nullopt,
       {}},
      {"contradiction on the left side",
       contradictionDiffRoveru(),
       closed,
       open,
       node(verdict, closed),
       {}},
      {"contradiction on the right side",
       contradictionDiffRoveru(),
       rightClosed,
       open,
       node(verdict, rightClosed),
       {}},
      {"contradiction without a current rule",
       contradictionDiffRoveru(),
       noRule,
       open,
       std::nullopt,
       {}},
      {"contradiction without a side", contradictionDiffRoveru(), noSide, open, std::nullopt, {}},
      {"contradiction without a system",
       contradictionDiffRoveru(),
       perRule("ProtoKey"),
       open,
       std::nullopt,
       {}},
      {"contradiction on a side that has none",
       contradictionDiffRoveru(),
       perSide("ProtoKey", Side::LHS, emptySystem(SourceKind::RefinedSource, true)),
       open,
       std::nullopt,
       {}},
      {"sorry",
       sorryDiffRoveru(std::string("later")),
       closed,
       open,
       diffSorry(std::optional<std::string>("later"), DSys(closed)),
       {}},
      {"identity", memptyDiffRoveru(), closed, open, open, {}},
      {"composition runs left to right",
       mconcat({sorryDiffRoveru(std::nullopt), mirrored}),
       closed,
       open,
       node(DiffMirrored{}, closed),
       {4}},
      {"composition stops at nothing", mappend(none(), mirrored), closed, open, std::nullopt, {}},
      {"map of the proof",
       mapDiffRoveruDiffProof([&](const IncrementalDiffProof&) { return open; },
                              oneStepDiffRoveru(verdict)),
       closed,
       open,
       open,
       {}},
      {"map of nothing",
       mapDiffRoveruDiffProof([&](const IncrementalDiffProof& p) { return p; }, none()),
       closed,
       open,
       std::nullopt,
       {}},
      {"every open end with a system replaced, at the caller's depth",
       replaceDiffSorryRoveru(mirrored),
       root,
       open,
       node(DiffRuleEquivalence{}, root,
            {{"Rule_Key", node(DiffMirrored{}, closed)},
             {"Rule_Recv", node(DiffBackwardSearch{}, perRule("ProtoRecv"),
                                {{"LHS", node(DiffMirrored{}, rightClosed)}})},
             {"Rule_Send", diffUnproven(DSys())}}),
       {4, 4}},
      {"open ends kept where the prover gives nothing",
       replaceDiffSorryRoveru(none()),
       root,
       open,
       open,
       {}},
      {"focus on a case, with its system and the depth below",
       focusDiff({"Rule_Recv", "LHS"}, mirrored),
       root,
       open,
       node(DiffRuleEquivalence{}, root,
            {{"Rule_Key", diffUnproven(DSys(closed))},
             {"Rule_Recv", node(DiffBackwardSearch{}, perRule("ProtoRecv"),
                                {{"LHS", node(DiffMirrored{}, rightClosed)}})},
             {"Rule_Send", diffUnproven(DSys())}}),
       {6}},
      {"focus on a node without a system",
       focusDiff({"Rule_Send"}, mirrored),
       root,
       open,
       std::nullopt,
       {}},
      {"focus on a path that leads nowhere",
       focusDiff({"Rule_Nope"}, mirrored),
       root,
       open,
       std::nullopt,
       {}},
      {"focus on the empty path is the prover",
       focusDiff({}, mirrored),
       closed,
       open,
       node(DiffMirrored{}, closed),
       {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    depths.clear();
    const auto got = runDiffRoveru(c.prover)(ctx, 4, c.system, c.proof);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.expected);
    }
    EXPECT_EQ(depths, c.depths);
  }
}

// A step below the root keeps no diff system once computed (an attack excepted): it makes it again
// when read, and gets the diff system the search gave it, which is the case of the step above
// taken alone with the method run once more by a prover that holds its systems. Every level is
// checked, so the steps made from a step that was itself made again are too.
TEST(DiffRoveruLive, StepsBelowTheRootMakeTheirDiffSystemsAgain) {
  const DiffProofContext ctx = fixtureCtx();
  const DiffSystem root = emptyDiffSystem();
  const AutoRoveru settings(std::nullopt, std::nullopt, 6, SolutionExtractor::CutNothing, false);
  const auto p = runAutoDiffRoveru(settings).runDiffRoveru(ctx, 0, root, diffUnproven(DSys()));
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(p->root().dpsInfo.isHeld());

  std::vector<IncrementalDiffProof> below;
  for (std::vector<IncrementalDiffProof> level{*p}; !level.empty();) {
    std::vector<IncrementalDiffProof> next;
    for (const IncrementalDiffProof& n : level)
      for (const auto& [name, sub] : n.children()) next.push_back(sub);
    below.insert(below.end(), next.begin(), next.end());
    level = std::move(next);
  }
  ASSERT_GT(below.size(), 10u);
  for (const IncrementalDiffProof& n : below)
    EXPECT_EQ(n.root().dpsInfo.isHeld(), std::holds_alternative<DiffAttack>(n.root().dpsMethod));

  std::size_t compared = 0;
  for (std::vector<IncrementalDiffProof> level{*p}; !level.empty();) {
    std::vector<IncrementalDiffProof> next;
    for (const IncrementalDiffProof& n : level) {
      if (n.children().empty()) continue;
      const auto cases = execDiffProofMethod(ctx, n.root().dpsMethod, *n.root().dpsInfo);
      ASSERT_TRUE(cases.has_value());
      ASSERT_EQ(cases->size(), n.children().size());
      for (const auto& [name, sub] : n.children()) {
        EXPECT_EQ(*sub.root().dpsInfo, cases->at(name)) << name;
        EXPECT_TRUE(sub.root().dpsInfo.isHeld());
        ++compared;
        next.push_back(sub);
      }
    }
    level = std::move(next);
  }
  EXPECT_EQ(compared, below.size());
}

}  // namespace diff_roveru_live_test
}  // namespace diduro
