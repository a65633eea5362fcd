// Replaying stored proofs against the solver on the small protocol: matched cases carry their
// systems, steps that do not fit become the invalid-step marker above the stored node, the
// solver's extra cases go to the extending function at the node's own depth and run only when
// looked at, stored extra cases stay unreplayed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Proof/Replay.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace replay_live_test {

using prooftest::skel;
using Info = std::pair<std::optional<NoInfo>, StepSystem>;
using Replayed = ReplayedProof<NoInfo>;

const solvertest::SolverTheory& theory() {
  return solvertest::plainTheory();
}
const NodeId kI = systest::node("i", 1);

Goal secretGoal() {
  return ActionG{kI, solvertest::parseFact(theory().sig, "Secret(~n)")};
}
// Past its initial state, with the open goal Secret(~n) @ #i.
System withGoal() {
  System s = sSolvedFormulas.modify(solvertest::initialSystem(), [](FormulaSet fs) {
    fs.insert(gtrue());
    return fs;
  });
  return systest::insertGoal(std::move(s), secretGoal());
}
System contradictory() {
  System s = withGoal();
  const NodeId j = systest::node("j", 2);
  s._sLessAtoms.insert(LessAtom{kI, j, Reason::Formula});
  s._sLessAtoms.insert(LessAtom{j, kI, Reason::Formula});
  return s;
}
CaseMap casesOf(const ProofMethod& m, const System& s) {
  return *execProofMethod(theory().context, m, s);
}

// The extending function records its calls and gives the unproven leaf.
struct Extension {
  std::vector<std::pair<int, System>> calls;
  ReplayExtension fn() {
    return [this](int d, const System& s) {
      calls.emplace_back(d, s);
      return unproven(StepSystem(s));
    };
  }
};

const Info& info(const Replayed& p) {
  return p.root().psInfo;
}

TEST(ReplayLive, ExactMatchAnnotatesEveryNodeWithItsSystem) {
  const System s = withGoal();
  const CaseMap k = casesOf(SolveGoal{secretGoal()}, s);
  ASSERT_EQ(k.size(), 1u);
  const auto& [name, sc] = *k.begin();
  const ProofSkeleton stored = skel(SolveGoal{secretGoal()}, {{name, skel(Sorry{})}});
  Extension ext;
  const Replayed r = checkProof(theory().context, ext.fn(), 3, s, stored);
  EXPECT_EQ(info(r), Info(NoInfo{}, s));
  EXPECT_EQ(r.root().psMethod, ProofMethod(SolveGoal{secretGoal()}));
  ASSERT_EQ(r.children().size(), 1u);
  EXPECT_EQ(info(r.children().at(name)), Info(NoInfo{}, sc));
  EXPECT_TRUE(ext.calls.empty());

  // Through the prover, every node carries its system.
  const IncrementalProof asIncremental =
      mapProofInfo([](const NoInfo&) { return StepSystem(); }, stored);
  const auto p =
      checkAndExtendRoveru(memptyRoveru()).runRoveru(theory().context, 3, s, asIncremental);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root().psInfo, s);
  EXPECT_EQ(p->children().at(name).root().psInfo, sc);
}

TEST(ReplayLive, StepsThatDoNotFitBecomeTheMarkerAboveTheStoredNode) {
  const Goal missing = ActionG{kI, solvertest::parseFact(theory().sig, "Got(x)")};
  struct Case {
    const char* what;
    System sys;
    ProofSkeleton stored;
  };
  const std::vector<Case> cases{
      {"a goal the system lacks", withGoal(), skel(SolveGoal{missing}, {{"Recv", skel(Sorry{})}})},
      {"solved on a contradictory system", contradictory(), skel(prooftest::solved())},
      {"induction on a system with goals", withGoal(),
       skel(Induction{}, {{"empty_trace", skel(Sorry{})}})},
      {"invalidated", withGoal(), skel(Invalidated{})},
  };
  for (const auto& c : cases) {
    Extension ext;
    const Replayed r = checkProof(theory().context, ext.fn(), 0, c.sys, c.stored);
    EXPECT_EQ(r.root().psMethod, ProofMethod(Sorry{std::string(kInvalidProofStep)})) << c.what;
    EXPECT_EQ(info(r), Info(NoInfo{}, c.sys)) << c.what;
    ASSERT_EQ(r.children().size(), 1u) << c.what;
    const Replayed& below = r.children().at("");
    EXPECT_EQ(below, proof_detail::unreplayed(c.stored)) << c.what;
    EXPECT_TRUE(ext.calls.empty()) << c.what;
  }
  // A stored contradiction is accepted whatever the solver's reason.
  const Replayed ok = checkProof(theory().context, Extension().fn(), 0, contradictory(),
                                 skel(Finished{Contradictory{Contradiction(FormulasFalse{})}}));
  EXPECT_EQ(info(ok), Info(NoInfo{}, contradictory()));
  EXPECT_TRUE(ok.isLeaf());
}

TEST(ReplayLive, SolverOnlyAndStoredOnlyCases) {
  const System s = withGoal();
  const CaseMap k = casesOf(SolveGoal{secretGoal()}, s);
  const auto& [name, sc] = *k.begin();
  // The stored step lacks the solver's case and has one the solver does not give.
  const ProofSkeleton stored =
      skel(SolveGoal{secretGoal()}, {{"Elsewhere", skel(Simplify{}, {{"", skel(Sorry{})}})}});
  Extension ext;
  const Replayed r = checkProof(theory().context, ext.fn(), 5, s, stored);
  ASSERT_EQ(r.children().size(), 2u);
  EXPECT_TRUE(ext.calls.empty()) << "nothing is extended before it is looked at";

  const Replayed& extended = r.children().at(name);
  EXPECT_EQ(info(extended), Info(std::nullopt, sc));
  ASSERT_EQ(ext.calls.size(), 1u);
  EXPECT_EQ(ext.calls[0].first, 5) << "at the replayed node's own depth";
  EXPECT_EQ(ext.calls[0].second, sc);

  const Replayed& kept = r.children().at("Elsewhere");
  EXPECT_EQ(kept, proof_detail::unreplayed(stored.children().at("Elsewhere")));
}

TEST(ReplayLive, AnInvalidatedStepFoldsToIncomplete) {
  const IncrementalProof stored = prooftest::step<StepSystem>(Invalidated{}, std::nullopt);
  const auto p =
      checkAndExtendRoveru(memptyRoveru()).runRoveru(theory().context, 0, withGoal(), stored);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root().psMethod, ProofMethod(Sorry{std::string(kInvalidProofStep)}));
  EXPECT_EQ(proofStatus(*p), IncompleteProof);
}

}  // namespace replay_live_test
}  // namespace diduro
