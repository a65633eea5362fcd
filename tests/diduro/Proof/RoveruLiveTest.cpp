// Prover combinators with hand-written provers: composition laws, fall-backs, filling open ends on
// demand, and focusing on a subproof. The proof context is the small-protocol fixture's (Maude).
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "Diduro/Proof/Roveru.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace roveru_live_test {

using prooftest::step;
using Sys = StepSystem;

const ProofContext& ctx() {
  return solvertest::plainTheory().context;
}
// Systems told apart by one split goal.
System sys(int k) {
  return systest::insertGoal(emptySystem(SourceKind::RefinedSource, false), SplitG{SplitId{k}});
}
IncrementalProof leaf(ProofMethod m, Sys s) {
  return step<Sys>(std::move(m), std::move(s));
}

// What a prover saw when it ran.
struct Seen {
  int depth;
  System system;
  IncrementalProof proof;
};

// Records its arguments and gives the `Simplify` leaf annotated with the system it was given.
Roveru recorder(std::vector<Seen>& log) {
  return Roveru{[&log](const ProofContext&, int d, const System& s,
                       const IncrementalProof& prf) -> std::optional<IncrementalProof> {
    log.push_back({d, s, prf});
    return leaf(Simplify{}, s);
  }};
}
Roveru nothing(int& calls) {
  return Roveru{[&calls](const ProofContext&, int, const System&,
                         const IncrementalProof&) -> std::optional<IncrementalProof> {
    ++calls;
    return std::nullopt;
  }};
}

TEST(RoveruLive, CompositionLaws) {
  const IncrementalProof prf = leaf(Sorry{}, sys(0));
  std::vector<Seen> log;
  const Roveru p = recorder(log);
  for (const Roveru& q : {mappend(memptyRoveru(), p), mappend(p, memptyRoveru()), mconcat({p})}) {
    log.clear();
    EXPECT_EQ(q.runRoveru(ctx(), 3, sys(1), prf), leaf(Simplify{}, sys(1)));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].depth, 3);
  }
  EXPECT_TRUE(mconcat(std::vector<Roveru>{}).runRoveru(ctx(), 0, sys(1), prf)->sameHandle(prf));

  // q sees p's proof, with the system and depth p was given.
  log.clear();
  const Roveru first = Roveru{[](const ProofContext&, int, const System&,
                                 const IncrementalProof&) -> std::optional<IncrementalProof> {
    return leaf(Induction{}, sys(9));
  }};
  EXPECT_TRUE(mappend(first, p).runRoveru(ctx(), 5, sys(2), prf));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].depth, 5);
  EXPECT_EQ(log[0].system, sys(2));
  EXPECT_EQ(log[0].proof, leaf(Induction{}, sys(9)));

  // When p gives nothing, q does not run; p composed n times runs n times.
  int calls = 0;
  log.clear();
  EXPECT_FALSE(mappend(nothing(calls), p).runRoveru(ctx(), 0, sys(0), prf));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(mconcat({p, p, p}).runRoveru(ctx(), 0, sys(0), prf));
  EXPECT_EQ(log.size(), 3u);
}

TEST(RoveruLive, AlternativesAndFallBacks) {
  const IncrementalProof prf = leaf(Sorry{}, sys(0));
  std::vector<Seen> log;
  int calls = 0;
  EXPECT_EQ(orelse(nothing(calls), recorder(log)).runRoveru(ctx(), 1, sys(1), prf),
            leaf(Simplify{}, sys(1)));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(orelse(recorder(log), nothing(calls)).runRoveru(ctx(), 1, sys(1), prf),
            leaf(Simplify{}, sys(1)));
  EXPECT_EQ(calls, 1);  // q not run when p gives a proof
  EXPECT_TRUE(tryRoveru(nothing(calls)).runRoveru(ctx(), 0, sys(1), prf)->sameHandle(prf));

  EXPECT_EQ(sorryRoveru(std::nullopt).runRoveru(ctx(), 0, sys(4), prf), leaf(Sorry{}, sys(4)));
  EXPECT_EQ(sorryRoveru("why").runRoveru(ctx(), 0, sys(4), prf), leaf(Sorry{"why"}, sys(4)));

  const auto wrap = [](const IncrementalProof& q) {
    IncrementalProof::Children cs;
    cs.emplace("", q);
    return IncrementalProof(ProofStep<Sys>{Simplify{}, std::nullopt}, cs);
  };
  EXPECT_EQ(mapRoveruProof(wrap, recorder(log)).runRoveru(ctx(), 0, sys(1), prf),
            wrap(leaf(Simplify{}, sys(1))));
  EXPECT_FALSE(mapRoveruProof(wrap, nothing(calls)).runRoveru(ctx(), 0, sys(1), prf));
}

TEST(RoveruLive, ReplaceSorryFillsOpenEndsOnDemand) {
  // root ─ a: Sorry (system 1)
  //      ├ b: Simplify ─ c: Sorry (system 2)
  //      └ d: Sorry without a system
  const IncrementalProof prf =
      step<Sys>(Simplify{}, sys(0),
                {{"a", leaf(Sorry{}, sys(1))},
                 {"b", step<Sys>(Simplify{}, sys(3), {{"c", leaf(Sorry{"r"}, sys(2))}})},
                 {"d", leaf(Sorry{}, std::nullopt)}});
  std::vector<Seen> log;
  const auto out = replaceSorryRoveru(recorder(log)).runRoveru(ctx(), 7, sys(5), prf);
  ASSERT_TRUE(out);
  EXPECT_TRUE(log.empty());  // nothing before it is examined
  EXPECT_EQ(out->children().at("a").root(), (ProofStep<Sys>{Simplify{}, sys(1)}));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(out->children().at("b").children().at("c").root(),
            (ProofStep<Sys>{Simplify{}, sys(2)}));
  ASSERT_EQ(log.size(), 2u);
  // The same depth at both open ends, whatever their place; the system of each end.
  EXPECT_EQ(log[0].depth, 7);
  EXPECT_EQ(log[1].depth, 7);
  EXPECT_EQ(log[1].system, sys(2));
  EXPECT_EQ(log[1].proof, leaf(Sorry{"r"}, sys(2)));
  EXPECT_EQ(out->children().at("d"), leaf(Sorry{}, std::nullopt));
  EXPECT_EQ(log.size(), 2u);

  // A prover that gives nothing, or no open end with a system: an equal proof.
  int calls = 0;
  EXPECT_EQ(*replaceSorryRoveru(nothing(calls)).runRoveru(ctx(), 0, sys(0), prf), prf);
  EXPECT_EQ(calls, 2);
  const IncrementalProof closed =
      step<Sys>(Simplify{}, sys(0), {{"d", leaf(Sorry{}, std::nullopt)}});
  EXPECT_EQ(*replaceSorryRoveru(recorder(log)).runRoveru(ctx(), 0, sys(0), closed), closed);
  EXPECT_EQ(log.size(), 2u);
}

TEST(RoveruLive, FocusRunsAtTheNodeWithItsSystem) {
  const IncrementalProof prf =
      step<Sys>(Simplify{}, sys(0),
                {{"c", step<Sys>(Induction{}, sys(1), {{"x", leaf(Sorry{}, sys(2))}})},
                 {"n", leaf(Sorry{}, std::nullopt)}});
  std::vector<Seen> log;
  // The empty path: p itself, with the caller's system and depth.
  EXPECT_EQ(focus({}, recorder(log)).runRoveru(ctx(), 4, sys(8), prf), leaf(Simplify{}, sys(8)));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].depth, 4);

  log.clear();
  auto out = focus({"c", "x"}, recorder(log)).runRoveru(ctx(), 4, sys(8), prf);
  ASSERT_TRUE(out);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].depth, 6);
  EXPECT_EQ(log[0].system, sys(2));
  EXPECT_EQ(out->children().at("c").children().at("x"), leaf(Simplify{}, sys(2)));
  EXPECT_TRUE(out->children().at("n").sameHandle(prf.children().at("n")));

  // A node without a system, a path that leads nowhere: nothing, and the prover never runs.
  log.clear();
  EXPECT_FALSE(focus({"n"}, recorder(log)).runRoveru(ctx(), 0, sys(0), prf));
  EXPECT_FALSE(focus({"c", "y"}, recorder(log)).runRoveru(ctx(), 0, sys(0), prf));
  EXPECT_TRUE(log.empty());
}

// The one-step and contradiction provers on real systems of the small protocol.
System withSecretGoal(bool cyclic) {
  const auto& th = solvertest::plainTheory();
  System s = sSolvedFormulas.modify(solvertest::initialSystem(), [](FormulaSet fs) {
    fs.insert(gtrue());
    return fs;
  });
  const NodeId i = ctest::node("i", 1), j = ctest::node("j", 2);
  s = systest::insertGoal(std::move(s), ActionG{i, solvertest::parseFact(th.sig, "Secret(~n)")});
  if (cyclic) {
    s._sLessAtoms.insert(LessAtom{i, j, Reason::Formula});
    s._sLessAtoms.insert(LessAtom{j, i, Reason::Formula});
  }
  return s;
}

TEST(RoveruLive, OneStepAndContradictionOnRealSystems) {
  const ProofContext& pc = solvertest::plainTheory().context;
  const System open = withSecretGoal(false);
  const IncrementalProof any = leaf(Sorry{}, std::nullopt);
  const Goal g = open._sGoals.begin()->first;

  const auto solved = oneStepRoveru(SolveGoal{g}).runRoveru(pc, 0, open, any);
  ASSERT_TRUE(solved);
  EXPECT_EQ(solved->root(), (ProofStep<Sys>{SolveGoal{g}, open}));
  const CaseMap cases = *execProofMethod(pc, SolveGoal{g}, open);
  ASSERT_EQ(solved->children().size(), cases.size());
  for (const auto& [name, sc] : cases)
    EXPECT_EQ(solved->children().at(name), unprovenLookAhead(pc, sc)) << name;

  // A method that does not apply, and a verdict step, which closes the node.
  EXPECT_FALSE(oneStepRoveru(Invalidated{}).runRoveru(pc, 0, open, any));
  EXPECT_EQ(oneStepRoveru(prooftest::solved()).runRoveru(pc, 0, open, any),
            leaf(prooftest::solved(), open));

  // The look-ahead leaf: a verdict when the system is finished, else unproven.
  const System cyclic = withSecretGoal(true);
  const ProofMethod byCycle = Finished{Contradictory{Contradiction(Cyclic{})}};
  EXPECT_EQ(unprovenLookAhead(pc, cyclic), leaf(byCycle, cyclic));
  EXPECT_EQ(unprovenLookAhead(pc, open), leaf(Sorry{}, open));

  EXPECT_EQ(contradictionRoveru().runRoveru(pc, 0, cyclic, any), leaf(byCycle, cyclic));
  EXPECT_FALSE(contradictionRoveru().runRoveru(pc, 0, open, any));
}

}  // namespace roveru_live_test
}  // namespace diduro
