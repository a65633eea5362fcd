// A diff proof in miniature, taking the first ranked diff method at every node and expanding all
// its cases. Rule R acts Neq(diff('a', 'c'), 'c') and both sides forbid Neq(x, x): the left side
// keeps its restriction while its mirror on the right breaks it, so the left backward search of
// R's case must end in an attack, never as mirrored. Rule S is equal on both sides and ends
// mirrored, and a protocol rule "Send" is proved beside the intruder's send rule. The proof is
// pinned by a golden file (ORVEL_UPDATE_GOLDEN=1 rewrites it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Solver/Goals/DiffProofMethod.hpp"
#include "tests/SourceRoot.hpp"
#include "tests/diduro/Constraint/MirrorTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace diff_proof_road_live_test {

constexpr int kMaxDepth = 20;

std::string goldenPath() {
  return std::string(orvel::testing::sourceRoot()) +
         "/tests/fixtures/proof-methods/diff-neq.golden";
}

// One side of a diff rule, with the "Diff" action that closing a diff theory gives every rule.
RuleAC sideRule(const solvertest::RuleText& rt, bool left) {
  const auto& t = mirrortest::theory();
  const ProtoRuleE diffRule = solvertest::readRule(term::enableDiffMaudeSig(t.sig), rt);
  ProtoRuleE r = left ? getLeftRule(diffRule) : getRightRule(diffRule);
  r._rActs.push_back(
      protoFact<term::LNTerm>(Multiplicity::Linear, "Diff" + getRuleNameDiff(r), {}));
  auto ac = variantsProtoRule(t.maude, r);
  if (!ac) utils::fatal("test rule without variants: " + rt.name);
  return withInfo(RuleACInfo{ProtoInfo<ProtoRuleACInfo>{ac->_rInfo}}, *ac);
}

struct Road {
  std::shared_ptr<const DiffProofContext> ctx;
  std::string out;
  // The verdicts reached below each rule case and side, as "Rule_R/LHS".
  std::map<std::string, std::vector<std::string>> verdicts;

  void expand(const DiffSystem& ds, int depth, const std::string& indent, const std::string& at) {
    const auto l = rankDiffProofMethods(SmartRanking{false}, {}, ctx, ds);
    if (l.empty()) {
      out += indent + "(no method)\n";
      verdicts[at].push_back("none");
      return;
    }
    const RankedDiffMethod& m = l.head();
    const std::string text = utils::render(prettyDiffProofMethod(m.method));
    out += indent + text + "\n";
    if (m.cases.empty()) verdicts[at].push_back(text);
    if (depth == kMaxDepth) {
      out += indent + "(depth limit)\n";
      verdicts[at].push_back("depth limit");
      return;
    }
    for (const auto& [name, c] : m.cases) {
      out += indent + "case " + name + "\n";
      const bool ruleOrSide = std::holds_alternative<DiffRuleEquivalence>(m.method) ||
                              std::holds_alternative<DiffBackwardSearch>(m.method);
      expand(c, depth + 1, indent + "  ", ruleOrSide ? (at.empty() ? name : at + "/" + name) : at);
    }
  }
};

bool has(const std::vector<std::string>& vs, const std::string& prefix) {
  for (const auto& v : vs)
    if (v.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST(DiffProofRoadLive, MirrorBreakingTheRestrictionIsAnAttack) {
  const solvertest::RuleText r{"R", {}, {"Neq(diff('a', 'c'), 'c')"}, {}};
  const solvertest::RuleText s{"S", {}, {"Eq('a')"}, {}};
  // Named like the intruder's send rule: both keep their case.
  const solvertest::RuleText send{"Send", {}, {"Sent('b')"}, {}};
  const LNGuarded neq =
      solvertest::parseGuarded(mirrortest::theory().sig, "All x #i. Neq(x, x) @ #i ==> F");
  Road road;
  road.ctx = std::make_shared<const DiffProofContext>(
      mirrortest::diffCtx({sideRule(r, true), sideRule(s, true), sideRule(send, true)},
                          {sideRule(r, false), sideRule(s, false), sideRule(send, false)},
                          {{Side::LHS, {neq}}, {Side::RHS, {neq}}}));
  road.expand(emptyDiffSystem(), 0, "", "");

  const auto& rLeft = road.verdicts["Rule_R/LHS"];
  EXPECT_TRUE(has(rLeft, "ATTACK")) << road.out;
  EXPECT_FALSE(has(rLeft, "MIRRORED")) << road.out;
  EXPECT_TRUE(has(road.verdicts["Rule_S/LHS"], "MIRRORED")) << road.out;
  EXPECT_TRUE(has(road.verdicts["Rule_S/RHS"], "MIRRORED")) << road.out;
  // Both "Send" rules are proved: every case below them closes without an attack.
  for (const char* at : {"Rule_Send/LHS", "Rule_Send/RHS", "Rule_Send_1/LHS", "Rule_Send_1/RHS"}) {
    const auto& vs = road.verdicts[at];
    EXPECT_FALSE(vs.empty()) << at << "\n" << road.out;
    for (const auto& v : vs) {
      EXPECT_TRUE(v.rfind("MIRRORED", 0) == 0 || v.rfind("step(", 0) == 0)
          << at << ": " << v << "\n"
          << road.out;
    }
  }

  if (std::getenv("ORVEL_UPDATE_GOLDEN")) {
    std::ofstream(goldenPath(), std::ios::binary) << road.out;
    return;
  }
  std::ifstream in(goldenPath(), std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file";
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(road.out, ss.str());
}

}  // namespace diff_proof_road_live_test
}  // namespace diduro
