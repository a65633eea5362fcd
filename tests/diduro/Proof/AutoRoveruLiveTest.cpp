// The automatic prover with the real solver on the small-protocol fixture: choosing the heuristic
// and tactics, the ranking used at each depth, the depth bound, nodes without methods, the quit
// flag reaching an oracle ranking, and the settings' encoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "tests/diduro/Constraint/MirrorTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace auto_roveru_live_test {

namespace fs = std::filesystem;
using Sys = StepSystem;

const solvertest::SolverTheory& theory() {
  return solvertest::plainTheory();
}
const ProofContext& ctx() {
  return theory().context;
}
System lemmaSystem() {
  return formulaToSystem({}, SourceKind::RefinedSource, SystemTraceQuantifier::ExistsNoTrace, false,
                         solvertest::parseFormula(
                             theory().sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)"));
}

AutoRoveru settings(std::optional<std::int64_t> bound,
                    SolutionExtractor cut = SolutionExtractor::CutNothing,
                    std::optional<Heuristic> h = std::nullopt, bool quit = false) {
  return AutoRoveru(std::move(h), std::nullopt, bound, cut, quit);
}

IncrementalProof run(const AutoRoveru& a, const System& s, int depth = 0,
                     const ProofContext& pc = ctx()) {
  auto r = runAutoRoveru(a).runRoveru(pc, depth, s, unproven(Sys(s)));
  EXPECT_TRUE(r.has_value());
  return r ? *r : unproven(Sys());
}

// The first node of the unbounded tree whose step solves a goal: a system whose first method is
// to rank its goals.
System goalSystem() {
  IncrementalProof p = run(settings(std::nullopt), lemmaSystem());
  for (int i = 0; i < 10 && !std::holds_alternative<SolveGoal>(p.root().psMethod); ++i)
    p = p.children().begin()->second;
  EXPECT_TRUE(std::holds_alternative<SolveGoal>(p.root().psMethod));
  return *p.root().psInfo;
}

// A folder with an oracle program that reads its input and names no goal.
class SilentOracle {
 public:
  SilentOracle() {
    std::string tmpl = (fs::temp_directory_path() / "orvel-auto-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = tmpl;
    std::ofstream(dir_ / "oracle") << "#!/bin/sh\ncat > /dev/null\n";
    fs::permissions(dir_ / "oracle", fs::perms(0755));
  }
  ~SilentOracle() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  GoalRanking ranking(bool quit) const {
    return OracleRanking{quit, Oracle{std::nullopt, (dir_ / "oracle").string()}};
  }

 private:
  fs::path dir_;
};

const ProofMethod kOracleSorry = Sorry{std::string("Oracle ranked no proof methods")};

TEST(AutoRoveruLive, HeuristicAndTacticSelection) {
  const SilentOracle o;
  const Heuristic own{{GoalNrRanking{}, o.ranking(false)}};
  const Heuristic theirs{{o.ranking(true), SmartRanking{true}}};
  const Heuristic smart{{SmartRanking{false}}};
  ProofContext with = ctx();
  with._pcHeuristic = theirs;
  ProofContext emptyH = ctx();
  emptyH._pcHeuristic = Heuristic{};
  struct Row {
    const char* name;
    std::optional<Heuristic> settings;
    const ProofContext* context;
    bool quit;
    Heuristic want;
  };
  for (const Row& r : std::vector<Row>{
           {"own, flag copied in", own, &with, true, Heuristic{{GoalNrRanking{}, o.ranking(true)}}},
           {"context's, flag replaced", std::nullopt, &with, false,
            Heuristic{{o.ranking(false), SmartRanking{true}}}},
           {"neither", std::nullopt, &ctx(), true, smart},
           {"empty own falls through to the context", Heuristic{}, &with, true, theirs},
           {"empty own and empty context", Heuristic{}, &emptyH, true, smart},
       }) {
    const AutoRoveru a(r.settings, std::nullopt, std::nullopt, SolutionExtractor::CutNothing,
                       r.quit);
    EXPECT_EQ(selectHeuristic(a, *r.context), r.want) << r.name;
  }

  // The diff selection copies no flag and reads the left context only.
  DiffProofContext dpc = mirrortest::diffCtx(theory().protocol, theory().protocol);
  dpc._dpcPCRight._pcHeuristic = own;
  const AutoRoveru quit(std::nullopt, std::nullopt, std::nullopt, SolutionExtractor::CutNothing,
                        true);
  EXPECT_EQ(selectDiffHeuristic(quit, dpc), Heuristic{{SmartDiffRanking{}}});
  dpc._dpcPCLeft._pcHeuristic = theirs;
  EXPECT_EQ(selectDiffHeuristic(quit, dpc), theirs);

  const std::vector<Tactic> mine{Tactic{"mine", GoalNrRanking{}, {}, {}}};
  const std::vector<Tactic> context{Tactic{"ctx", SmartRanking{false}, {}, {}}};
  ProofContext tc = ctx();
  EXPECT_EQ(selectTactic(quit, tc), std::vector<Tactic>{defaultTactic()});
  tc._pcTactic = context;
  EXPECT_EQ(selectTactic(quit, tc), context);
  EXPECT_EQ(
      selectTactic(
          AutoRoveru(std::nullopt, mine, std::nullopt, SolutionExtractor::CutNothing, false), tc),
      mine);
}

TEST(AutoRoveruLive, SettingsEncodeAsTheirFiveFields) {
  const AutoRoveru a(Heuristic{{GoalNrRanking{}}}, std::nullopt, std::int64_t{7},
                     SolutionExtractor::CutBFS, true);
  utils::Encoder e;
  e.put(std::optional<Heuristic>(Heuristic{{GoalNrRanking{}}}),
        std::optional<std::vector<Tactic>>(), std::optional<std::int64_t>(7),
        SolutionExtractor::CutBFS, true);
  EXPECT_EQ(utils::toBytes(a), e.bytes());
  const AutoRoveru b = utils::fromBytes<AutoRoveru>(utils::toBytes(a));
  EXPECT_EQ(b.apDefaultHeuristic, a.apDefaultHeuristic);
  EXPECT_EQ(apBound(b), std::optional<std::int64_t>(7));
  EXPECT_EQ(apCut(b), SolutionExtractor::CutBFS);
  EXPECT_TRUE(quitOnEmptyOracle(b));
}

TEST(AutoRoveruLive, DepthBound) {
  const System s = lemmaSystem();
  const IncrementalProof full = run(settings(std::nullopt), s);
  for (std::int64_t b : {0, -2}) {
    const IncrementalProof p = run(settings(b), s);
    EXPECT_EQ(p, IncrementalProof(ProofStep<Sys>{Sorry{"bound " + std::to_string(b) + " hit"}, s}));
  }
  const IncrementalProof one = run(settings(1), s);
  EXPECT_EQ(one.root(), full.root());
  ASSERT_FALSE(full.children().empty());
  ASSERT_EQ(one.children().size(), full.children().size());
  for (const auto& [name, sub] : one.children()) {
    EXPECT_TRUE(sub.isLeaf());
    EXPECT_EQ(sub.root().psMethod, ProofMethod(Sorry{std::string("bound 1 hit")}));
    EXPECT_EQ(sub.root().psInfo, full.children().at(name).root().psInfo);
  }
}

// A step below the root keeps no system of its own once computed: it makes it again when read,
// and gets the system the search gave it (here: each case of the step above taken alone, with
// the method run once more by a prover that holds its systems).
TEST(AutoRoveruLive, StepsBelowTheRootMakeTheirSystemsAgain) {
  const System s = lemmaSystem();
  const IncrementalProof p = run(settings(3), s);
  EXPECT_TRUE(p.root().psInfo.isHeld());
  std::vector<IncrementalProof> below;
  for (std::vector<IncrementalProof> level{p}; !level.empty();) {
    std::vector<IncrementalProof> next;
    for (const IncrementalProof& n : level)
      for (const auto& [name, sub] : n.children()) next.push_back(sub);
    below.insert(below.end(), next.begin(), next.end());
    level = std::move(next);
  }
  ASSERT_FALSE(below.empty());
  for (const IncrementalProof& n : below) {
    const auto* f = std::get_if<Finished>(&n.root().psMethod);
    const bool solved = f && std::holds_alternative<Solved>(f->result);
    EXPECT_EQ(n.root().psInfo.isHeld(), solved);
  }

  std::vector<IncrementalProof> level{p};
  for (int depth = 0; depth < 2 && !level.empty(); ++depth) {
    std::vector<IncrementalProof> next;
    for (const IncrementalProof& n : level) {
      const Roveru step = oneStepRoveru(n.root().psMethod);
      const auto once = step.runRoveru(ctx(), depth, *n.root().psInfo, n);
      ASSERT_TRUE(once.has_value());
      ASSERT_EQ(once->children().size(), n.children().size());
      for (const auto& [name, sub] : n.children()) {
        EXPECT_EQ(*sub.root().psInfo, *once->children().at(name).root().psInfo) << name;
        EXPECT_TRUE(sub.root().psInfo.isHeld());
        next.push_back(sub);
      }
    }
    level = std::move(next);
  }
}

// The ranking for depth d is number d mod n: with the oracle ranking second, a start at depth 3
// asks the oracle at the root; with it first, at the root's children.
TEST(AutoRoveruLive, RankingByDepthAndTheQuitFlag) {
  const SilentOracle o;
  const System s = goalSystem();
  const auto prove = [&](Heuristic h, bool quit) {
    return run(settings(2, SolutionExtractor::CutNothing, std::move(h), quit), s, 3);
  };
  const IncrementalProof second = prove(Heuristic{{SmartRanking{false}, o.ranking(false)}}, true);
  EXPECT_EQ(second.root().psMethod, kOracleSorry);
  EXPECT_TRUE(second.isLeaf());

  const IncrementalProof first = prove(Heuristic{{o.ranking(false), SmartRanking{false}}}, true);
  EXPECT_TRUE(std::holds_alternative<SolveGoal>(first.root().psMethod));
  ASSERT_FALSE(first.children().empty());
  for (const auto& [name, sub] : first.children()) {
    const ProofMethod& m = sub.root().psMethod;
    EXPECT_TRUE(m == kOracleSorry || std::holds_alternative<Finished>(m)) << name;
  }

  // Without the flag the oracle's silence does not stop the proof.
  const IncrementalProof noQuit = prove(Heuristic{{SmartRanking{false}, o.ranking(true)}}, false);
  EXPECT_NE(noQuit.root().psMethod, kOracleSorry);
}

TEST(AutoRoveruLive, CurrentProofIsIgnored) {
  const System s = lemmaSystem();
  const Roveru p = runAutoRoveru(settings(3, SolutionExtractor::CutDFS));
  const auto a = p.runRoveru(ctx(), 0, s, unproven(Sys()));
  const auto b = p.runRoveru(ctx(), 0, s, IncrementalProof(ProofStep<Sys>{Finished{Solved{}}, s}));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
}

TEST(AutoRoveruLive, NodesWithoutMethods) {
  // The empty system: not finished (it is initial), no goal, nothing to simplify.
  const System empty = solvertest::initialSystem();
  EXPECT_EQ(run(settings(std::nullopt), empty),
            IncrementalProof(ProofStep<Sys>{Finished{Solved{}}, empty}));

  // The same with a solved subterm constraint whose larger term is an application of h: the
  // search is over, but it proves the system solved only when h is not reducible.
  const term::NoEq h{"h", 1, term::Public, term::Constructor};
  const term::LNTerm x = term::varTerm(term::LVar{"x", term::LSortMsg, 0});
  SubtermStore store;
  store._solvedSubterms.insert({x, term::fAppNoEq(h, {x})});
  System underH = empty;
  underH._sSubtermStore = store;
  struct Case {
    std::string what;
    term::FunSig reducible;
    System system;
    Result finished;
  };
  const std::vector<Case> cases{
      {"no constraint", {term::FunSym(h)}, empty, Solved{}},
      {"h not reducible", {}, underH, Solved{}},
      {"h reducible", {term::FunSym(h)}, underH, Unfinishable{}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        expandProofTree(ctx(), Heuristic{{SmartRanking{false}}}, {}, c.reducible, 0, c.system),
        IncrementalProof(ProofStep<Sys>{Finished{c.finished}, c.system}))
        << c.what;

  const DiffProofContext dpc = mirrortest::diffCtx(theory().protocol, theory().protocol);
  DiffSystem ds;
  ds._dsProofType = DiffProofType::None;
  const auto d = runAutoDiffRoveru(settings(std::nullopt))
                     .runDiffRoveru(dpc, 0, ds, diffUnproven(DiffStepSystem()));
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, IncrementalDiffProof(
                    DiffProofStep<DiffStepSystem>{DiffSorry{std::string("Cannot prove")}, ds}));
}

TEST(AutoRoveruLive, NegativeStartDepthIsFatalWhenTheRootIsRead) {
  const IncrementalProof p = run(settings(std::nullopt), lemmaSystem(), -1);
  try {
    (void)p.root();
    ADD_FAILURE() << "no error";
  } catch (const utils::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("useHeuristic: negative proof depth -1"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace auto_roveru_live_test
}  // namespace diduro
