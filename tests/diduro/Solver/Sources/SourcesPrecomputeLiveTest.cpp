// Precomputing, saturating and refining the sources of the small protocol against a running
// Maude, in the context closing builds for it (its trace quantifier and lemma name are fatal to
// read). The raw and refined sources are pinned by golden files (ORVEL_UPDATE_GOLDEN=1 rewrites
// them); the rest checks the texts on standard error, which sources saturation may apply, and
// that the result does not depend on the thread schedule.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "Diduro/Solver/Reduction/Nodes.hpp"
#include "Diduro/Solver/Sources/SourcesPrecompute.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace sources_precompute_live_test {

using namespace sources_precompute;
using term::LNTerm;

// The context closing precomputes with: raw sources, none given, and the two fields that only a
// lemma has left absent.
ProofContext precomputationContext(const solvertest::SolverTheory& th) {
  ProofContext pc = th.context;
  pc._pcSourceKind = SourceKind::RawSource;
  pc._pcSources = {};
  pc._pcTraceQuantifier = std::nullopt;
  pc._pcLemmaName = std::nullopt;
  return pc;
}

const IntegerParameters kDefaults{10, 5, true};
constexpr const char* kNoSecret = "All n #i. Secret(n) @ #i ==> F";

std::vector<LNGuarded> noSecret(const solvertest::SolverTheory& th) {
  return {solvertest::parseGuarded(th.sig, kNoSecret)};
}

std::string printed(const std::vector<Source>& srcs) {
  std::string out;
  for (const Source& s : srcs) {
    out += "== " + utils::render(prettySource(s)) + "\n";
    for (const auto& c : s._cdCases.getDisj) out += "-- case name " + utils::show(c.first) + "\n";
  }
  return out;
}

std::vector<Goal> goalsOf(const std::vector<Source>& srcs) {
  std::vector<Goal> out;
  for (const Source& s : srcs) out.push_back(s._cdGoal);
  return out;
}

std::size_t occurrences(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// The fixture's sources, computed once for the tests that only read them.
struct Computed {
  std::vector<Source> raw, refined;
  std::string rawErr, refinedErr;
};
const Computed& fixtureSources() {
  static const Computed c = [] {
    const auto& th = solvertest::plainTheory();
    const ProofContext pc = precomputationContext(th);
    Computed r;
    ::testing::internal::CaptureStderr();
    r.raw = precomputeSources(kDefaults, pc, {});
    r.rawErr = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    r.refined = refineWithSourceAsms(kDefaults, noSecret(th), pc, r.raw);
    r.refinedErr = ::testing::internal::GetCapturedStderr();
    return r;
  }();
  return c;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- the fixture end to end ----------------------------------------------------------------

TEST(SourcesPrecomputeLive, RawAndRefinedSourcesOfTheFixture) {
  const Computed& c = fixtureSources();
  EXPECT_TRUE(endsWith(c.rawErr, "[Saturating Sources] Done\n")) << c.rawErr;
  EXPECT_TRUE(endsWith(c.refinedErr, "[Saturating Sources] Done\n")) << c.refinedErr;
  goldentest::expectGolden("sources/precomputed-raw.golden", printed(c.raw));
  goldentest::expectGolden("sources/precomputed-refined.golden", printed(c.refined));

  // Premise sources first, in shape order; the knowledge sources after them.
  const auto shapes = premiseShapes(*solvertest::plainTheory().context._pcRules);
  ASSERT_GT(c.raw.size(), shapes.size());
  for (std::size_t k = 0; k < shapes.size(); ++k)
    EXPECT_EQ(c.raw[k]._cdGoal, premiseShapeGoal(shapes[k]));
  EXPECT_EQ(goalsOf(c.refined), goalsOf(c.raw));

  // St(t) arises only from Send, whose Secret action the assumption forbids.
  const Goal st = premiseShapeGoal({ProtoFact{Linear, "St", 1}, 1});
  std::size_t k = 0;
  while (k < c.raw.size() && c.raw[k]._cdGoal != st) ++k;
  ASSERT_LT(k, c.raw.size());
  ASSERT_EQ(c.raw[k]._cdCases.getDisj.size(), 1U);
  bool hasSend = false;
  for (const auto& [i, ri] : c.raw[k]._cdCases.getDisj[0].second._sNodes)
    hasSend = hasSend || getRuleName(ri) == "Send";
  EXPECT_TRUE(hasSend);
  EXPECT_TRUE(c.refined[k]._cdCases.getDisj.empty());

  for (const Source& s : c.refined)
    for (const auto& [parts, sys] : s._cdCases.getDisj) {
      EXPECT_EQ(sys._sSourceKind, SourceKind::RefinedSource);
      EXPECT_TRUE(sys._sFormulas->empty());
      EXPECT_TRUE(sys._sSolvedFormulas->empty());
      for (const auto& [g, status] : sys._sGoals) EXPECT_FALSE(std::holds_alternative<DisjG>(g));
    }
}

TEST(SourcesPrecomputeLive, ProgressTextsOnlyWithTheSwitch) {
  const auto& th = solvertest::plainTheory();
  const ProofContext pc = precomputationContext(th);
  // The fixture changes in its first steps and settles before the limit.
  const std::string on = fixtureSources().rawErr;
  ASSERT_TRUE(on.starts_with(saturationStepText(1, 5) + "\n")) << on;
  EXPECT_EQ(occurrences(on, "\n"), occurrences(on, "[Saturating Sources] ")) << on;
  ::testing::internal::CaptureStderr();
  const auto quiet = precomputeSources(IntegerParameters{10, 5, false}, pc, {});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(quiet, fixtureSources().raw);
}

TEST(SourcesPrecomputeLive, OpenChainsTextOncePerCall) {
  const auto& th = solvertest::plainTheory();
  const ProofContext pc = precomputationContext(th);
  const IntegerParameters noChains{0, 5, false};
  // Every source of a step is a task of its own, so many tasks meet chains at once.
  // The stop is followed by what it cost: the partial deconstructions left in the call's result.
  auto stopThenCost = [](const std::vector<Source>& result) {
    std::size_t open = 0;
    for (const Source& s : result)
      for (std::size_t n : unsolvedChainConstraints(s)) open += n;
    return openChainsText(0) + "\n" + openChainsOutcomeText(open) + "\n";
  };
  ::testing::internal::CaptureStderr();
  const auto raw = precomputeSources(noChains, pc, {});
  const std::string first = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, stopThenCost(raw));
  // Refinement saturates again: its own call writes the text again, once.
  ::testing::internal::CaptureStderr();
  const auto refined = refineWithSourceAsms(noChains, noSecret(th), pc, raw);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), stopThenCost(refined));
}

TEST(SourcesPrecomputeLive, SameSourcesWhateverTheSchedule) {
  const auto& th = solvertest::plainTheory();
  const ProofContext pc = precomputationContext(th);
  const IntegerParameters quiet{10, 5, false};
  auto run = [&] {
    auto raw = precomputeSources(quiet, pc, {});
    auto refined = refineWithSourceAsms(quiet, noSecret(th), pc, raw);
    return std::pair{std::move(raw), std::move(refined)};
  };
  tbb::task_arena one(1);
  for (int round = 0; round < 2; ++round) {
    std::pair<std::vector<Source>, std::vector<Source>> serial;
    one.execute([&] { serial = run(); });
    const auto parallel = run();
    EXPECT_EQ(serial.first, parallel.first) << "round " << round;
    EXPECT_EQ(serial.second, parallel.second) << "round " << round;
    EXPECT_EQ(parallel.first, fixtureSources().raw);
  }
}

TEST(SourcesPrecomputeLive, SaturationKeepsSourcesOrderAndGoals) {
  const auto& th = solvertest::plainTheory();
  const ProofContext pc = precomputationContext(th);
  const System init = emptySystem(SourceKind::RawSource, false);
  std::vector<Source> raw;
  for (const PremiseShape& s : premiseShapes(*pc._pcRules))
    raw.push_back(rawSource(pc, init, premiseShapeGoal(s)));
  for (const LNTerm& m : knowledgeMessages(th.sig))
    raw.push_back(rawSource(pc, init, knowledgeGoal(m)));
  const auto sat = saturateSources(IntegerParameters{10, 5, false}, pc, raw);
  EXPECT_EQ(goalsOf(sat), goalsOf(raw));
  EXPECT_NE(sat, raw);
  // An empty list: nothing to change, done at once.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(saturateSources(kDefaults, pc, {}).empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), saturationDoneText() + "\n");
}

// ---- which goals saturation solves, and with which sources ---------------------------------

const NodeId kNode = ctest::node("j", 3);

// A source whose one case holds an open KU action goal on a fresh variable: not safe to solve
// from the rules, so only a usable source can serve it.
Source kuCaseSource() {
  const LNTerm x = testing::var("x", term::LSortFresh, 5);
  System s =
      systest::insertGoal(emptySystem(SourceKind::RawSource, false), ActionG{kNode, kuFact(x)});
  return Source{PremiseG{ctest::prem(ctest::node("p", 0), 0), systest::fct("Q", {})},
                utils::Disj<SourceCase>{{{{"q"}, s}}}};
}
Source kuSource(std::size_t cases) {
  Source src{ActionG{ctest::node("k", 0), kuFact(testing::var("t", term::LSortFresh, 1))}, {}};
  for (std::size_t c = 0; c < cases; ++c)
    src._cdCases.getDisj.push_back(
        {{"k" + std::to_string(c)}, emptySystem(SourceKind::RawSource, false)});
  return src;
}

TEST(SourcesPrecomputeLive, OnlySourcesOfAtMostOneCaseAreApplied) {
  const ProofContext pc = precomputationContext(solvertest::plainTheory());
  const IntegerParameters p{10, 5, false};
  // Two cases: never applied, so the KU goal stays open and its case unchanged.
  auto out = saturateSources(p, pc, {kuCaseSource(), kuSource(2)});
  ASSERT_EQ(out[0]._cdCases.getDisj.size(), 1U);
  const GoalStatus* st = out[0]._cdCases.getDisj[0].second._sGoals.lookup(
      ActionG{kNode, kuFact(testing::var("x", term::LSortFresh, 5))});
  ASSERT_NE(st, nullptr);
  EXPECT_FALSE(st->_gsSolved);
  EXPECT_EQ(out[1], kuSource(2));
  // No case: applying it ends the branch, and the case disappears; the source stays.
  out = saturateSources(p, pc, {kuCaseSource(), kuSource(2), kuSource(0)});
  ASSERT_EQ(out.size(), 3U);
  EXPECT_TRUE(out[0]._cdCases.getDisj.empty());
  EXPECT_EQ(out[2], kuSource(0));
}

TEST(SourcesPrecomputeLive, LoopBreakersWaitUnlessTheyDeconstruct) {
  const auto& th = solvertest::plainTheory();
  const ProofContext pc = precomputationContext(th);
  const RuleAC* sdec = nullptr;
  for (const RuleAC& r : th.context._pcRules->_crDestruct)
    if (r._rPrems.size() == 2 && tagKind(r._rPrems[0].factTag) == TagKind::KD &&
        utils::show(r._rPrems[0]).find("senc") != std::string::npos)
      sdec = &r;
  ASSERT_NE(sdec, nullptr);
  // A receiver and a decryption, every premise goal of theirs a loop breaker.
  const NodeId r = ctest::node("r", 1), d = ctest::node("d", 2);
  const auto labelled =
      runReduction(then(labelNodeId(r, {th.rule("Recv")}), labelNodeId(d, {*sdec})), pc,
                   emptySystem(SourceKind::RawSource, false), utils::FreshState(10));
  ASSERT_EQ(labelled.size(), 1U);
  System s = labelled[0].first.second;
  const Goal key = PremiseG{ctest::prem(r, 0), nodeRule(r, s)._rPrems.at(0)};
  const Goal kd = PremiseG{ctest::prem(d, 0), nodeRule(d, s)._rPrems.at(0)};
  for (const Goal& g : {key, kd}) {
    GoalStatus st = s._sGoals.at(g);
    st._gsLoopBreaker = true;
    s._sGoals.insert_or_assign(g, st);
  }
  const Source src{key, utils::Disj<SourceCase>{{{{"x"}, s}}}};
  const auto out = saturateSources(IntegerParameters{1, 1, false}, pc, {src});
  ASSERT_FALSE(out[0]._cdCases.getDisj.empty());
  for (const auto& [parts, sys] : out[0]._cdCases.getDisj) {
    EXPECT_FALSE(sys._sGoals.at(key)._gsSolved) << utils::render(prettySystem(sys));
    // The deconstruction was solved: its premise is fed, and no open goal is left on it.
    bool fed = false;
    for (const Edge& e : sys._sEdges) fed = fed || e.eTgt == ctest::prem(d, 0);
    EXPECT_TRUE(fed) << utils::render(prettySystem(sys));
    for (const auto& [g, gs] : sys._sGoals) {
      if (const auto* p = std::get_if<PremiseG>(&g); p && p->prem == ctest::prem(d, 0)) {
        EXPECT_TRUE(gs._gsSolved);
      }
    }
  }
}

// ---- refinement ----------------------------------------------------------------------------

TEST(SourcesPrecomputeLive, RefiningWithoutAssumptionsOnlyChangesTheKind) {
  const auto& th = solvertest::plainTheory();
  const ProofContext pc = precomputationContext(th);
  const LNGuarded f = solvertest::parseGuarded(th.sig, kNoSecret);
  const LNGuarded dis =
      solvertest::parseGuarded(th.sig, "(Ex #i. Got(n) @ #i) | (Ex #j. Secret(n) @ #j)");
  System s = emptySystem(SourceKind::RawSource, false);
  s = sFormulas.set(s, FormulaSet{f});
  s = sSolvedFormulas.set(s, FormulaSet{dis});
  s = systest::insertGoal(s, DisjG{utils::Disj<LNGuarded>{{f, dis}}});
  const std::vector<Source> in{Source{DisjG{{}}, utils::Disj<SourceCase>{{{{"a"}, s}, {{"b"}, s}}}},
                               Source{DisjG{{}}, {}}};
  ::testing::internal::CaptureStderr();
  const auto out = refineWithSourceAsms(kDefaults, {}, pc, in);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::vector<Source> want = in;
  for (auto& c : want[0]._cdCases.getDisj) c.second._sSourceKind = SourceKind::RefinedSource;
  EXPECT_EQ(out, want);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(refineWithSourceAsms(kDefaults, noSecret(th), pc, {}).empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), saturationDoneText() + "\n");
}

TEST(SourcesPrecomputeLive, AnAssumptionTwiceRefinesAsOnce) {
  const auto& th = solvertest::plainTheory();
  const ProofContext pc = precomputationContext(th);
  const IntegerParameters quiet{10, 5, false};
  const auto twice =
      refineWithSourceAsms(quiet, {noSecret(th)[0], noSecret(th)[0]}, pc, fixtureSources().raw);
  EXPECT_EQ(twice, fixtureSources().refined);
  std::size_t open = 0;
  for (const Source& s : twice)
    for (std::size_t n : unsolvedChainConstraints(s)) open += n;
  EXPECT_EQ(open, 0U);
}

// ---- the sources in proofs -----------------------------------------------------------------

// The verdicts a proof that always takes the first ranked method reaches.
struct Verdicts {
  int contradictory = 0, solved = 0, closed = 0, other = 0;
};
void prove(const ProofContext& ctx, const System& s, int depth, Verdicts& v) {
  const auto l = rankProofMethods(SmartRanking{false}, {}, ctx, s);
  if (l.empty() || depth == 20) {
    ++v.other;
    return;
  }
  const RankedMethod& m = l.head();
  if (const auto* f = std::get_if<Finished>(&m.method)) {
    ++(f->result.index() == 1 ? v.contradictory : f->result.index() == 0 ? v.solved : v.other);
    return;
  }
  if (m.cases.empty()) ++v.closed;
  for (const auto& [name, sc] : m.cases) prove(ctx, sc, depth + 1, v);
}
Verdicts secrecy(const solvertest::SolverTheory& th, std::vector<Source> sources) {
  ProofContext ctx = th.context;
  ctx._pcSources = std::move(sources);
  const System init = formulaToSystem(
      {}, SourceKind::RefinedSource, SystemTraceQuantifier::ExistsNoTrace, false,
      solvertest::parseFormula(th.sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)"));
  Verdicts v;
  prove(ctx, init, 0, v);
  return v;
}

TEST(SourcesPrecomputeLive, ProofsReachTheSameVerdictsWithSources) {
  const IntegerParameters quiet{10, 5, false};
  for (const auto* th : {&solvertest::hashedSecretTheory(), &solvertest::leakedSecretTheory()}) {
    const ProofContext pc = precomputationContext(*th);
    const auto refined = refineWithSourceAsms(quiet, {}, pc, precomputeSources(quiet, pc, {}));
    ASSERT_FALSE(refined.empty());
    const Verdicts without = secrecy(*th, {}), with = secrecy(*th, refined);
    const std::string rule = getRuleName(th->protocol.at(0));
    EXPECT_EQ(with.other, 0) << rule;
    EXPECT_EQ(with.solved > 0, without.solved > 0) << rule;
    EXPECT_EQ(with.contradictory + with.closed > 0, without.contradictory + without.closed > 0)
        << rule;
  }
}

}  // namespace sources_precompute_live_test
}  // namespace diduro
