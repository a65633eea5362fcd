// The search strategies on synthetic lazy trees (no solver; some infinite): which solved step each
// finds, what it returns, which nodes it computes (never one twice, never one below a node without
// an annotation), the breadth-first progress lines, truncation after the first stop, reading the
// extractors' names, and a parallel search whose result does not depend on the scheduling.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Proof/SolutionExtractor.hpp"
#include "tests/diduro/Proof/SyntheticTreeTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace solution_extractor_test {

using synthtest::outline;
using synthtest::Shape;
using synthtest::solvedM;
using synthtest::tree;

ProofPath pathOf(const std::string& s) {
  ProofPath p;
  for (char c : s) p.emplace_back(1, c);
  return p;
}

// The chain's nodes, root first, as path strings; fails when a node has more than one case.
std::string chainEnd(const IncrementalProof& p) {
  std::string path;
  const IncrementalProof* at = &p;
  while (!at->isLeaf()) {
    EXPECT_EQ(at->children().size(), 1u) << "not a chain at " << path;
    path += at->children().begin()->first;
    at = &at->children().begin()->second;
  }
  return path;
}

TEST(IterDeepRes, CombinationIsLeftBiasedAndStopsAtASolution) {
  const IterDeepRes no = NoSolution{}, maybe = MaybeNoSolution{};
  const IterDeepRes a = Solution{pathOf("a")}, b = Solution{pathOf("b")};
  struct Row {
    IterDeepRes x, y, want;
  };
  for (const Row& r : std::vector<Row>{{no, no, no},
                                       {no, maybe, maybe},
                                       {maybe, no, maybe},
                                       {maybe, maybe, maybe},
                                       {no, b, b},
                                       {maybe, b, b},
                                       {a, b, a},
                                       {a, maybe, a}})
    EXPECT_EQ(combineIterDeepRes(r.x, r.y), r.want);
  bool looked = false;
  EXPECT_EQ(combineIterDeepRes(a,
                               [&] {
                                 looked = true;
                                 return b;
                               }),
            a);
  EXPECT_FALSE(looked);
}

TEST(SolutionExtractor, NamesReadAndShown) {
  struct Row {
    const char* text;
    std::optional<SolutionExtractor> want;
  };
  for (const Row& r : std::vector<Row>{
           {"CutNothing", SolutionExtractor::CutNothing},
           {"( CutBFS )", SolutionExtractor::CutBFS},
           {"  CutDFS\n", SolutionExtractor::CutDFS},
           {"((CutSingleThreadDFS))", SolutionExtractor::CutSingleThreadDFS},
           {"CutAfterSorry", SolutionExtractor::CutAfterSorry},
           {"CutMixed", SolutionExtractor::CutMixed},
           {"cutnothing", std::nullopt},
           {"CutDF", std::nullopt},
           {"CutDFSx", std::nullopt},
           {"(CutDFS", std::nullopt},
           {"", std::nullopt},
       })
    EXPECT_EQ(readSolutionExtractor(r.text), r.want) << r.text;
  for (auto c : {SolutionExtractor::CutDFS, SolutionExtractor::CutBFS,
                 SolutionExtractor::CutSingleThreadDFS, SolutionExtractor::CutNothing,
                 SolutionExtractor::CutAfterSorry, SolutionExtractor::CutMixed}) {
    EXPECT_EQ(readSolutionExtractor(showSolutionExtractor(c)), c);
    EXPECT_EQ(utils::fromBytes<SolutionExtractor>(utils::toBytes(c)), c);
  }
  EXPECT_EQ(utils::toBytes(SolutionExtractor::CutNothing), utils::toBytes(std::uint8_t{3}));
  EXPECT_EQ(utils::toBytes(SolutionExtractor::CutMixed), utils::toBytes(std::uint8_t{5}));
}

// An infinite binary tree whose only solved step lies four levels down.
TEST(CutDFS, SolvedFourLevelsDownFoundBeyondTheLimitOfFour) {
  Shape s;
  s.special["abab"] = solvedM();
  {
    auto [g, p] = tree(s);
    const PathProof paths = insertPaths(p);
    EXPECT_EQ(searchSolvedPath(4, paths), IterDeepRes(MaybeNoSolution{}));
    EXPECT_EQ(searchSolvedPath(8, paths), IterDeepRes(Solution{pathOf("abab")}));
    EXPECT_EQ(g->maxCount(), 1);
  }
  auto [g, p] = tree(s);
  const IncrementalProof r = cutOnSolvedDFS(p);
  EXPECT_EQ(outline(r), "<root>=. a=. ab=. aba=. abab=S");
  EXPECT_EQ(treeSize(r), 5u);
  EXPECT_EQ(g->maxCount(), 1);
  // The result shares its nodes with the given proof.
  EXPECT_TRUE(
      r.children().at("a").children().at("b").children().at("a").children().at("b").sameHandle(
          p.children().at("a").children().at("b").children().at("a").children().at("b")));
}

// Trees where the strategies disagree on which solved step they return.
TEST(SolutionExtractors, WhichSolvedStepWins) {
  struct Row {
    const char* name;
    std::vector<std::string> solved;
    std::string wantDFS, wantSingle;
  };
  for (const Row& r : std::vector<Row>{
           {"same depth under a and b", {"aab", "bab"}, "aab", "aab"},
           {"six deep under a, three under b", {"aaaaaa", "bbb"}, "bbb", "aaaaaa"},
           // A limit that jumps from 4 to 8 takes the one under a.
           {"five deep under a, four under b", {"aaaaa", "bbbb"}, "bbbb", "aaaaa"},
           {"root", {""}, "", ""},
       }) {
    Shape s;
    s.depth = 7;
    for (const auto& x : r.solved) s.special[x] = solvedM();
    {
      auto [g, p] = tree(s);
      EXPECT_EQ(chainEnd(cutOnSolvedDFS(p)), r.wantDFS) << r.name;
      EXPECT_EQ(g->maxCount(), 1) << r.name;
    }
    auto [g, p] = tree(s);
    EXPECT_EQ(chainEnd(cutOnSolvedSingleThreadDFS(p)), r.wantSingle) << r.name;
    EXPECT_EQ(g->maxCount(), 1) << r.name;
  }
}

TEST(SolutionExtractors, FiniteTreeWithoutSolvedStepComesBackUnchanged) {
  Shape s;
  s.depth = 3;
  for (auto cut : {SolutionExtractor::CutDFS, SolutionExtractor::CutSingleThreadDFS,
                   SolutionExtractor::CutBFS, SolutionExtractor::CutMixed}) {
    auto [g, p] = tree(s);
    ::testing::internal::CaptureStderr();
    const IncrementalProof r = applySolutionExtractor(cut, p);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.sameHandle(p));
    EXPECT_EQ(g->computedNodes(), 15u);
    EXPECT_EQ(g->maxCount(), 1);
    if (cut == SolutionExtractor::CutBFS) {
      EXPECT_EQ(err,
                "searching for attacks at depth: 1\nsearching for attacks at depth: 2\n"
                "searching for attacks at depth: 3\n");
    }
  }
}

TEST(CutBFS, CutAtTheLevelOfTheFirstSolvedStep) {
  Shape s;
  s.depth = 6;
  s.special["aab"] = solvedM();
  s.special["bab"] = solvedM();
  auto [g, p] = tree(s);
  ::testing::internal::CaptureStderr();
  const IncrementalProof r = cutOnSolvedBFS(p);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "searching for attacks at depth: 1\nsearching for attacks at depth: 2\n"
            "searching for attacks at depth: 3\nattack found at depth: 3\n");
  EXPECT_EQ(outline(r),
            "<root>=. a=. aa=. aaa=s:bound reached aab=S ab=. aba=s:ignored (attack exists) "
            "abb=s:ignored (attack exists) b=. ba=. baa=s:ignored (attack exists) bab=S "
            "bb=. bba=s:ignored (attack exists) bbb=s:ignored (attack exists)");
  EXPECT_EQ(g->maxCount(), 1);
  // Nothing below the level is computed.
  EXPECT_EQ(g->count("aaaa"), 0);

  Shape solvedRoot;
  solvedRoot.special[""] = solvedM();
  auto [g1, p1] = tree(solvedRoot);
  ::testing::internal::CaptureStderr();
  const IncrementalProof root = cutOnSolvedBFS(p1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "searching for attacks at depth: 1\n");
  EXPECT_TRUE(root.sameHandle(p1));
}

TEST(CutTreeAtLevel, StateThreadsThroughTheLevel) {
  Shape s;
  s.depth = 3;
  s.special["ab"] = solvedM();
  auto [g, p] = tree(s);
  auto [cut, state] = cutTreeAtLevel(2, p, TraceFound);
  EXPECT_EQ(state, TraceFound);
  EXPECT_EQ(outline(cut),
            "<root>=. a=. aa=s:ignored (attack exists) ab=S b=. ba=s:ignored (attack exists) "
            "bb=s:ignored (attack exists)");
  // A leaf at the level changes nothing.
  auto [leafCut, leafState] = cutTreeAtLevel(3, p, CompleteProof);
  EXPECT_EQ(leafState, CompleteProof);
  EXPECT_EQ(outline(leafCut), outline(p));
}

// A node without an annotation is not searched into by any strategy, even when the only solved
// step lies below it.
TEST(SolutionExtractors, NodesWithoutAnnotationAreNeverEntered) {
  Shape s;
  s.depth = 4;
  s.unannotated = {"a"};
  s.special["aa"] = solvedM();
  for (auto cut : {SolutionExtractor::CutDFS, SolutionExtractor::CutSingleThreadDFS,
                   SolutionExtractor::CutBFS, SolutionExtractor::CutMixed}) {
    auto [g, p] = tree(s);
    ::testing::internal::CaptureStderr();
    const IncrementalProof r = applySolutionExtractor(cut, p);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.sameHandle(p)) << showSolutionExtractor(cut);
    EXPECT_EQ(g->count("aa"), 0) << showSolutionExtractor(cut);
    EXPECT_EQ(g->count("ab"), 0) << showSolutionExtractor(cut);
  }
}

TEST(CutAfterSorry, EverythingAfterTheFirstStopBecomesSorry) {
  Shape s;
  s.depth = 3;
  s.special = {{"aaa", Sorry{std::string("open")}},
               {"aab", Finished{Contradictory{}}},
               {"ab", Simplify{}},
               {"b", Finished{Unfinishable{}}}};
  s.inner = {"ab"};
  auto [g, p] = tree(s);
  const IncrementalProof r = truncateAfterFirstSorry(p);
  EXPECT_EQ(outline(r), "<root>=. a=. aa=. aaa=s:open aab=C ab=s b=C");
  EXPECT_EQ(g->count("aba"), 0);

  // A solved step stops the walk as well; before any stop nothing changes.
  Shape t;
  t.depth = 2;
  t.special = {{"ab", solvedM()}};
  auto [g2, p2] = tree(t);
  EXPECT_EQ(outline(truncateAfterFirstSorry(p2)), "<root>=. a=. aa=C ab=S b=s");
}

// The parallel search gives the sequential result whatever the scheduling: over a tree whose node
// computations take random times, with the default pool and with one thread, with failing nodes
// the search never examines (as deep as the solved step, after it in case order).
TEST(CutDFS, DeterministicWhateverTheScheduling) {
  Shape s;
  s.branching = "abc";
  s.depth = 5;
  s.maxSleep = std::chrono::microseconds(60);
  s.special = {{"bca", solvedM()}, {"cab", solvedM()}, {"bcc", solvedM()}};
  s.throwing = {"cba", "bcb"};
  std::optional<std::string> first;
  std::optional<std::string> firstText;
  for (int threads : {0, 1}) {
    std::optional<tbb::global_control> limit;
    if (threads == 1) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    for (int run = 0; run < 50; ++run) {
      auto [g, p] = tree(s);
      const IncrementalProof r = cutOnSolvedDFS(p);
      const std::string shape = outline(r);
      const std::string text = utils::render(prettyIncrementalProof(r));
      if (!first) {
        first = shape;
        firstText = text;
      }
      ASSERT_EQ(shape, *first) << "threads " << threads << " run " << run;
      ASSERT_EQ(text, *firstText);
      ASSERT_EQ(g->maxCount(), 1);
    }
  }
  EXPECT_EQ(*first, "<root>=. b=. bc=. bca=S");
}

// Helpers grow the subtrees beside the search ahead of it, but never below the round's limit, and
// the limit grows a level at a time: on an infinite tree whose only solved step lies five levels
// down in the last case, no node deeper than six is computed (what a breadth-first search
// computes), however many threads; slow nodes make the search start its helpers.
TEST(CutDFS, WorkAheadStopsAtTheRoundsLimit) {
  Shape s;
  s.branching = "abc";
  s.maxSleep = std::chrono::microseconds(100);
  s.special = {{"cccab", solvedM()}};
  for (int threads : {0, 1}) {
    std::optional<tbb::global_control> limit;
    if (threads == 1) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    auto [g, p] = tree(s);
    EXPECT_EQ(chainEnd(cutOnSolvedDFS(p)), "cccab");
    std::lock_guard<std::mutex> lock(g->mutex);
    for (const auto& [path, n] : g->computed) {
      EXPECT_LE(path.size(), 6u) << path;
      EXPECT_EQ(n, 1) << path;
    }
  }
}

// A diff proof's attack on a round's limit ends the search in that round: the next one would
// first look at every earlier case's node on the limit. Case "a" goes on without end, case "b"
// has its attack four levels down.
TEST(CutDFS, DiffAttackOnTheLimitEndsItsIteration) {
  struct Deepest {
    std::mutex mutex;
    std::size_t inA = 0;
  };
  const auto deepest = std::make_shared<Deepest>();
  std::function<IncrementalDiffProof(std::string)> at = [&](std::string path) {
    return IncrementalDiffProof::lazy([&at, deepest, path]() -> IncrementalDiffProof::Node {
      if (!path.empty() && path[0] == 'a') {
        std::lock_guard<std::mutex> lock(deepest->mutex);
        deepest->inA = std::max(deepest->inA, path.size());
      }
      using Step = DiffProofStep<DiffStepSystem>;
      if (path == "bbbb") return {Step{DiffAttack{}, DiffSystem{}}, {}};
      IncrementalDiffProof::Node n{Step{DiffBackwardSearch{}, DiffSystem{}}, {}};
      for (const std::string c : {"a", "b"})
        if (path.empty() || path[0] == c[0]) n.children.emplace(c, at(path + c));
      return n;
    });
  };
  const IncrementalDiffProof r = cutOnSolvedDFSDiff(at(""));
  std::string found;
  for (const IncrementalDiffProof* n = &r; !n->isLeaf(); n = &n->children().begin()->second)
    found += n->children().begin()->first;
  EXPECT_EQ(found, "bbbb");
  std::lock_guard<std::mutex> lock(deepest->mutex);
  EXPECT_LE(deepest->inA, 5u);
}

// The mixed search against the better of the level search and the plain dive: on infinite trees,
// a solved step deep in the first case (which the levels reach only after 2^depth nodes), one
// shallow in the last case below a first case that goes on without end (which the dive never
// reaches), and both; on a finite tree, a step 14 deep that the dive meets only after walking a
// whole subtree 7 deep, with twice the limit each time, so that it walks again what the dive
// before it walked (which costs no turns: were it charged, the search would compute some 2,000
// nodes); and a step 46 deep, below 30 steps of one case and then ten forks whose first case is a
// dead end, where the dive goes deep without following first cases (priced by depth, the levels
// computed thousands of nodes first). On one thread it computes within three times, plus 200, the
// nodes of the better one (more threads compute the next level ahead besides); on any number of
// threads it gives the same trace, with nodes of random cost.
TEST(CutMixed, WithinThreeTimesTheBetterSearchWhateverTheThreads) {
  struct Row {
    const char* name;
    std::string branching;
    std::size_t depth;
    std::vector<std::string> solved;
    std::string want;
    std::size_t better;  // the nodes the better search computes
    std::set<std::string> oneCase = {};
    std::vector<std::string> deadEnds = {};
  };
  const std::string deep(24, 'a');
  const std::string behind = "aaaaaabaaaaaaa";
  const std::string chain(36, 'a');
  std::set<std::string> chainNodes;
  for (std::size_t n = 6; n < chain.size(); ++n) chainNodes.insert(std::string(n, 'a'));
  std::vector<std::string> combEnds;
  for (std::size_t k = 0; k < 10; ++k) combEnds.push_back(chain + std::string(k, 'b') + "a");
  const std::string pastComb = chain + std::string(10, 'b');
  for (const Row& r : std::vector<Row>{
           {"24 deep in the first case", "ab", 0, {deep}, deep, 25},
           {"three deep in the last case", "abc", 0, {"ccb"}, "ccb", 1 + 3 + 9 + 27},
           {"the dive's step comes first", "ab", 0, {deep, "bbbbbbbb"}, deep, 25},
           {"the levels' step comes first", "ab", 0, {deep, "bbbb"}, "bbbb", 1 + 2 + 4 + 8 + 16},
           {"behind a subtree the dives walk again", "ab", 14, {behind}, behind, 7 + 255 + 8},
           {"46 deep past a chain and dead ends",
            "ab",
            0,
            {pastComb},
            pastComb,
            1 + 36 + 20,
            chainNodes,
            combEnds},
       }) {
    Shape s;
    s.branching = r.branching;
    s.depth = r.depth;
    s.maxSleep = std::chrono::microseconds(30);
    for (const auto& x : r.solved) s.special[x] = solvedM();
    for (const auto& x : r.deadEnds) s.special[x] = Finished{Contradictory{}};
    s.oneCase = r.oneCase;
    for (int threads : {0, 1}) {
      std::optional<tbb::global_control> limit;
      if (threads == 1) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
      auto [g, p] = tree(s);
      EXPECT_EQ(chainEnd(cutOnSolvedMixed(p)), r.want) << r.name << ", threads " << threads;
      if (threads == 1) {
        EXPECT_LE(g->computedNodes(), 3 * r.better + 200) << r.name;
      }
      EXPECT_EQ(g->maxCount(), 1) << r.name;
    }
  }
}

// The dive's later cases go to the helpers, which grow their subtrees in the dive's order: on an
// endless tree whose trace lies 24 deep in the first case, with nodes slow enough for the helpers
// to take them, four threads find the trace one thread finds, compute no node twice and no more
// than a bound (one thread's nodes, the levels' next level, and per dive its allowance and the
// later case of each node it enters; four threads computed some 230, one thread 81).
TEST(CutMixed, DiveSharedWithHelpersKeepsItsTraceAndItsWorkBounded) {
  const std::string deep(24, 'a');
  Shape s;
  s.maxSleep = std::chrono::microseconds(400);
  s.special[deep] = solvedM();
  for (int threads : {1, 4}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    auto [g, p] = tree(s);
    EXPECT_EQ(chainEnd(cutOnSolvedMixed(p)), deep) << "threads " << threads;
    EXPECT_EQ(g->maxCount(), 1) << "threads " << threads;
    EXPECT_LE(g->computedNodes(), 3 * 25 + 200 + 64 + 2 * (4 + 8 + 16 + 32))
        << "threads " << threads;
  }
}

// An equation split's first case holds a dead subtree of 32,767 nodes, its last one a trace 13
// deep: the dive takes the split's cases last first and meets the trace at once, where first case
// first it would have gone through the dead subtree, or left the trace to the levels, some 16,000
// nodes down.
TEST(CutMixed, DiveTakesAnEquationSplitsLastCaseFirst) {
  const std::string trace = "b" + std::string(12, 'a');
  Shape s;
  s.depth = 16;
  s.special[""] = SolveGoal{SplitG{SplitId{0}}};
  s.inner.insert("");
  s.special[trace] = solvedM();
  for (int threads : {0, 1}) {
    std::optional<tbb::global_control> limit;
    if (threads == 1) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
    auto [g, p] = tree(s);
    EXPECT_EQ(chainEnd(cutOnSolvedMixed(p)), trace) << "threads " << threads;
    if (threads == 1) {
      EXPECT_LE(g->computedNodes(), 3 * (trace.size() + 1) + 200);
    }
  }
}

// A diff proof's attack deep in the first case is met by the dive as well.
TEST(CutMixed, DiffAttackDeepInTheFirstCase) {
  std::function<IncrementalDiffProof(std::string)> at = [&](std::string path) {
    return IncrementalDiffProof::lazy([&at, path]() -> IncrementalDiffProof::Node {
      using Step = DiffProofStep<DiffStepSystem>;
      if (path == std::string(30, 'a')) return {Step{DiffAttack{}, DiffSystem{}}, {}};
      IncrementalDiffProof::Node n{Step{DiffBackwardSearch{}, DiffSystem{}}, {}};
      for (const std::string c : {"a", "b"}) n.children.emplace(c, at(path + c));
      return n;
    });
  };
  const IncrementalDiffProof r = cutOnSolvedMixedDiff(at(""));
  std::string found;
  for (const IncrementalDiffProof* n = &r; !n->isLeaf(); n = &n->children().begin()->second)
    found += n->children().begin()->first;
  EXPECT_EQ(found, std::string(30, 'a'));
}

// A diff dive into large graphs gives way to the levels. An attack 20 deep in the first case
// costs the dive some 70 turns where the graphs are small, before the levels, 1,500 turns away,
// meet the one eight deep in the last case; where each step's graph holds four nodes more than the
// one above, the dive's steps beyond six deep cost twice as much each, and the levels' attack
// comes first, on any number of threads.
TEST(CutMixed, DiffDiveIntoLargeGraphsGivesWayToTheLevels) {
  const std::string dive(20, 'a');
  const std::string levels(8, 'b');
  for (bool growing : {false, true}) {
    std::function<IncrementalDiffProof(std::string)> at = [&](std::string path) {
      return IncrementalDiffProof::lazy(
          [&at, growing, path, &dive, &levels]() -> IncrementalDiffProof::Node {
            using Step = DiffProofStep<DiffStepSystem>;
            DiffStepSystem sys{DiffSystem{}};
            sys.noteGraphNodes(growing ? 4 * path.size() : 10);
            if (path == dive || path == levels) return {Step{DiffAttack{}, sys}, {}};
            IncrementalDiffProof::Node n{Step{DiffBackwardSearch{}, sys}, {}};
            for (const std::string c : {"a", "b"}) n.children.emplace(c, at(path + c));
            return n;
          });
    };
    for (int threads : {0, 1}) {
      std::optional<tbb::global_control> limit;
      if (threads == 1) limit.emplace(tbb::global_control::max_allowed_parallelism, 1);
      const IncrementalDiffProof r = cutOnSolvedMixedDiff(at(""));
      std::string found;
      for (const IncrementalDiffProof* n = &r; !n->isLeaf(); n = &n->children().begin()->second)
        found += n->children().begin()->first;
      EXPECT_EQ(found, growing ? levels : dive) << "growing " << growing << ", threads " << threads;
    }
  }
}

// A dive that goes on without a trace through later cases: the first case at the root is a comb
// whose every node has a dead end as its first case and goes on in its second, so the dive never
// lies more than one first case down and never leaves it. The second root case splits into 20
// chains of one case each, the last one's 200th node the attack, which only the levels reach. Had
// the dive's larger rounds cost what the first ones cost, it would have computed as many nodes as
// the levels had turns, over three times, plus 200, what the levels alone compute.
TEST(CutMixed, DiffAttackPastADiveThatGoesOnThroughLaterCases) {
  struct Computed {
    std::mutex mutex;
    std::set<std::string> paths;
  };
  const auto computed = std::make_shared<Computed>();
  const std::string chains = "cdefghijklmnopqrstuv";
  const std::string attack = "b" + std::string(200, chains.back());
  std::function<IncrementalDiffProof(std::string)> at = [&](std::string path) {
    return IncrementalDiffProof::lazy([&, computed, path]() -> IncrementalDiffProof::Node {
      {
        std::lock_guard<std::mutex> lock(computed->mutex);
        computed->paths.insert(path);
      }
      using Step = DiffProofStep<DiffStepSystem>;
      if (path == attack) return {Step{DiffAttack{}, DiffSystem{}}, {}};
      if (path.size() > 1 && path[0] == 'a' && path.back() == 'a')
        return {Step{DiffMirrored{}, DiffSystem{}}, {}};
      IncrementalDiffProof::Node n{Step{DiffBackwardSearch{}, DiffSystem{}}, {}};
      const std::string cases = path.empty() || path[0] == 'a' ? "ab"
                                : path == "b"                  ? chains
                                                               : std::string(1, path.back());
      for (char c : cases) n.children.emplace(std::string(1, c), at(path + c));
      return n;
    });
  };
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const IncrementalDiffProof r = cutOnSolvedMixedDiff(at(""));
  std::string found;
  for (const IncrementalDiffProof* n = &r; !n->isLeaf(); n = &n->children().begin()->second)
    found += n->children().begin()->first;
  EXPECT_EQ(found, attack);
  // What the levels compute: the root, "b", the chains down to the attack's depth, and two nodes
  // of the comb a level.
  const std::size_t levels = 2 + chains.size() * (attack.size() - 1) + 2 * attack.size();
  std::lock_guard<std::mutex> lock(computed->mutex);
  EXPECT_LE(computed->paths.size(), 3 * levels + 200);
}

TEST(CutDFS, FailureOfAnExaminedNodeReachesTheCaller) {
  Shape s;
  s.depth = 4;
  s.throwing = {"ab"};
  auto [g, p] = tree(s);
  EXPECT_THROW(cutOnSolvedDFS(p), std::runtime_error);
}

// The bound the prover's nodes apply as they are computed gives the tree the bounding layer gives,
// and computes the same nodes: each node at the bound once, nothing below it.
TEST(DepthBudget, SameTreeAsTheBoundingLayer) {
  Shape s;
  s.depth = 4;
  s.special["ab"] = solvedM();
  for (std::int64_t bound : {-1, 0, 1, 3, 6}) {
    auto [g, p] = tree(s);
    const std::string layered = outline(limitProofDepth(bound, p));
    auto g2 = std::make_shared<synthtest::Gen>();
    g2->shape = s;
    const IncrementalProof own = synthtest::node(g2, "", DepthBudget(bound));
    EXPECT_EQ(outline(own), layered) << bound;
    EXPECT_EQ(g2->computed, g->computed) << bound;
    EXPECT_EQ(g2->maxCount(), 1) << bound;
  }
  Shape one;
  one.depth = 3;
  auto g = std::make_shared<synthtest::Gen>();
  g->shape = one;
  const IncrementalProof bounded = synthtest::node(g, "", DepthBudget(1));
  EXPECT_EQ(outline(bounded), "<root>=. a=s:bound 1 hit b=s:bound 1 hit");
  EXPECT_EQ(bounded.children().at("a").root().psInfo, std::optional<System>(g->system));
  EXPECT_EQ(g->count("aa"), 0);
}

TEST(ParLTreeDFS, SameTreeWithChildrenComputedAhead) {
  Shape s;
  s.depth = 3;
  auto [g, p] = tree(s);
  const IncrementalProof par = parLTreeDFS(p);
  EXPECT_EQ(outline(par), outline(p));
  EXPECT_EQ(g->maxCount(), 1);
}

}  // namespace solution_extractor_test
}  // namespace diduro
