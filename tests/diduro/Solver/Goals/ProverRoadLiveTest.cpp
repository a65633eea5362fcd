// The prover's road in miniature: from the initial system of a secrecy lemma, take the first
// ranked method at every node and expand all its cases. Hashing the secret before sending it
// closes every case (the adversary's chain from the hash to the secret has no case); sending it
// in clear leaves a solved case (an attack).
// The proof trees, with their case names, are pinned by golden files (ORVEL_UPDATE_GOLDEN=1
// rewrites them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Solver/Goals/RankProofMethods.hpp"
#include "tests/SourceRoot.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace prover_road_live_test {

constexpr int kMaxDepth = 20;

std::string goldenPath(const std::string& name) {
  return std::string(orvel::testing::sourceRoot()) + "/tests/fixtures/proof-methods/" + name;
}

struct Road {
  std::shared_ptr<const ProofContext> ctx;
  std::string out;
  // Leaves: verdicts by kind, and steps none of whose cases survive (closed without a verdict).
  int contradictory = 0, solved = 0, closed = 0, other = 0;

  void expand(const System& s, int depth, const std::string& indent) {
    const auto l = rankProofMethods(SmartRanking{false}, {}, ctx, s);
    if (l.empty()) {
      out += indent + "(no method)\n";
      ++other;
      return;
    }
    const RankedMethod& m = l.head();
    out += indent + utils::render(prettyProofMethod(m.method)) + "\n";
    if (const auto* f = std::get_if<Finished>(&m.method)) {
      ++(f->result.index() == 1 ? contradictory : f->result.index() == 0 ? solved : other);
      return;
    }
    if (m.cases.empty()) {
      ++closed;
      return;
    }
    if (depth == kMaxDepth) {
      out += indent + "(depth limit)\n";
      ++other;
      return;
    }
    for (const auto& [name, sc] : m.cases) {
      out += indent + "case " + name + "\n";
      expand(sc, depth + 1, indent + "  ");
    }
  }
};

Road prove(const solvertest::SolverTheory& th) {
  const LNFormula lemma =
      solvertest::parseFormula(th.sig, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)");
  const System init = formulaToSystem({}, SourceKind::RefinedSource,
                                      SystemTraceQuantifier::ExistsNoTrace, false, lemma);
  Road r;
  r.ctx = std::make_shared<const ProofContext>(th.context);
  r.expand(init, 0, "");
  return r;
}

void compareWithGolden(const std::string& text, const std::string& name) {
  if (std::getenv("ORVEL_UPDATE_GOLDEN")) {
    std::ofstream out(goldenPath(name), std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << "cannot write " << goldenPath(name);
    return;
  }
  std::ifstream in(goldenPath(name), std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << name;
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(text, ss.str()) << name;
}

TEST(ProverRoadLive, HashedSecretIsProved) {
  const Road r = prove(solvertest::hashedSecretTheory());
  EXPECT_GT(r.contradictory + r.closed, 0);
  EXPECT_EQ(r.solved, 0);
  EXPECT_EQ(r.other, 0) << r.out;
  compareWithGolden(r.out, "hashed-secret.golden");
}

TEST(ProverRoadLive, LeakedSecretIsAttacked) {
  const Road r = prove(solvertest::leakedSecretTheory());
  EXPECT_GT(r.solved, 0) << r.out;
  EXPECT_EQ(r.other, 0) << r.out;
  compareWithGolden(r.out, "leaked-secret.golden");
}

}  // namespace prover_road_live_test
}  // namespace diduro
