// Executing proof methods on systems: which methods apply where (checked and unchecked), the
// verdict on a finished system, induction on the first formula, simplification that changes
// nothing, and solving a goal of the small protocol into named, cleaned cases.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Solver/Goals/ExecProofMethod.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Tools/SubtermStore.hpp"
#include "term/MaudeSig.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Solver/SolverTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace exec_proof_method_live_test {

using systest::msg;
using systest::node;
using term::LNTerm;

const NodeId kI = node("i", 1), kJ = node("j", 2);

std::vector<std::string> keys(const std::optional<CaseMap>& m) {
  std::vector<std::string> out;
  if (m)
    for (const auto& [k, _] : *m) out.push_back(k);
  return out;
}

// A system past its initial state (one formula solved) and otherwise empty.
System started(System s = soltest::empty()) {
  return sSolvedFormulas.modify(std::move(s), [](FormulaSet fs) {
    fs.insert(gtrue());
    return fs;
  });
}
System cyclic(System s) {
  s._sLessAtoms.insert(LessAtom{kI, kJ, Reason::Formula});
  s._sLessAtoms.insert(LessAtom{kJ, kI, Reason::Formula});
  return s;
}
System withFormulas(System s, std::vector<LNGuarded> fs) {
  return sFormulas.set(std::move(s), FormulaSet(fs.begin(), fs.end()));
}

// unpack(pack(x)) = x: a symbol made reducible by a user equation, under its own Maude.
struct PackTheory {
  term::NoEq pack{"pack", 1, term::Public, term::Constructor};
  term::NoEq unpack{"unpack", 1, term::Public, term::Constructor};
  term::MaudeHandle maude;
  ProofContext ctx;

  PackTheory()
      : maude(term::startMaude(
            "maude",
            term::mappend(term::mappend(term::funSymMaudeSig(pack), term::funSymMaudeSig(unpack)),
                          term::ruleMaudeSig(term::CtxtStRule{app(unpack, {app(pack, {msg("x")})}),
                                                              term::StRhs{{{0, 0}}, msg("x")}})))),
        ctx(contextOf(maude)) {}
  static ProofContext contextOf(const term::MaudeHandle& h) {
    ProofContext pc = soltest::context();
    pc._pcSignature = SignatureWithMaude(h);
    return pc;
  }
  static LNTerm app(const term::NoEq& f, std::vector<LNTerm> ts) {
    return term::fAppNoEq(f, std::move(ts));
  }
  // Past its initial state, no goal, no contradiction, and x ⊏̸ f(y).
  System notBelow(const term::NoEq& f) const {
    System s = started();
    s._sSubtermStore = addNegSubterm({msg("x"), app(f, {msg("y")})}, *s._sSubtermStore);
    return s;
  }
};

TEST(IsFinishedLive, Verdicts) {
  const ProofContext& ctx = soltest::context();
  EXPECT_EQ(isFinished(ctx, soltest::empty()), std::nullopt);
  // An initial system is never finished, even a contradictory one.
  EXPECT_EQ(isFinished(ctx, cyclic(soltest::empty())), std::nullopt);
  EXPECT_EQ(isFinished(ctx, cyclic(started())), Result(Contradictory{Contradiction(Cyclic{})}));
  // The false formula among the formulas ends the initial state too.
  EXPECT_EQ(isFinished(ctx, cyclic(withFormulas(soltest::empty(), {gfalse()}))),
            Result(Contradictory{Contradiction(Cyclic{})}));
  EXPECT_EQ(isFinished(ctx, started()), Result(Solved{}));
  EXPECT_EQ(isFinished(ctx, systest::insertGoal(started(), ActionG{kI, systest::fct("A", {})})),
            std::nullopt);

  const PackTheory th;
  EXPECT_EQ(isFinished(th.ctx, th.notBelow(th.unpack)), Result(Unfinishable{}));
  EXPECT_FALSE(finishedSubterms(th.ctx, th.notBelow(th.unpack)));
  EXPECT_EQ(isFinished(th.ctx, th.notBelow(th.pack)), Result(Solved{}));
  EXPECT_TRUE(finishedSubterms(th.ctx, th.notBelow(th.pack)));
}

TEST(ExecProofMethodLive, WhichMethodsApply) {
  const ProofContext& ctx = soltest::context();
  const Goal present = ActionG{kI, systest::fct("A", {msg("x")})};
  const Goal missing = ActionG{kJ, systest::fct("B", {msg("x")})};
  const System contradictory = systest::insertGoal(cyclic(started()), present);
  const System withSolvedGoal = systest::markSolved(contradictory, present);
  const std::optional<CaseMap> closes = CaseMap{};
  struct Case {
    const char* what;
    ProofMethod method;
    System sys;
    std::optional<CaseMap> checked;
  };
  const std::vector<Case> cases{
      {"sorry always", Sorry{std::string("why")}, contradictory, closes},
      {"a contradiction, whatever its reason", Finished{Contradictory{Contradiction(Cyclic{})}},
       contradictory, closes},
      {"another contradiction", Finished{Contradictory{Contradiction(FormulasFalse{})}},
       contradictory, closes},
      {"a contradiction without reason", Finished{Contradictory{}}, contradictory, closes},
      {"not the verdict", Finished{Solved{}}, contradictory, std::nullopt},
      {"not the verdict either", Finished{Unfinishable{}}, contradictory, std::nullopt},
      {"an unfinished system has no verdict", Finished{Solved{}},
       systest::insertGoal(started(), present), std::nullopt},
      {"solving a goal the system lacks", SolveGoal{missing}, contradictory, std::nullopt},
      {"induction on a system with goals", Induction{}, contradictory, std::nullopt},
      {"invalidated fits nothing", Invalidated{}, started(), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(checkAndExecProofMethod(ctx, c.method, c.sys), c.checked) << c.what;
  // Unchecked, verdicts and sorry close any node; invalidated applies nowhere.
  EXPECT_EQ(execProofMethod(ctx, Finished{Solved{}}, contradictory), closes);
  EXPECT_EQ(execProofMethod(ctx, Sorry{}, soltest::empty()), closes);
  EXPECT_EQ(execProofMethod(ctx, Invalidated{}, soltest::empty()), std::nullopt);
  // A solved goal of the system still passes the check.
  EXPECT_TRUE(checkAndExecProofMethod(ctx, SolveGoal{present}, withSolvedGoal).has_value());
}

TEST(ExecProofMethodLive, InductionUsesTheFirstFormula) {
  const auto& th = solvertest::plainTheory();
  LNGuarded f1 =
      solvertest::parseGuarded(th.sig, "All x #i. Secret(x) @ #i ==> Ex #j. Got(x) @ #j");
  LNGuarded f2 =
      solvertest::parseGuarded(th.sig, "All x #i. Got(x) @ #i ==> Ex #j. Secret(x) @ #j");
  if (f2 < f1) std::swap(f1, f2);
  const System one = withFormulas(solvertest::initialSystem(), {f1});
  const System two = withFormulas(solvertest::initialSystem(), {f2, f1});

  const auto byOne = execProofMethod(th.context, Induction{}, one);
  EXPECT_EQ(keys(byOne), (std::vector<std::string>{"empty_trace", "non_empty_trace"}));
  // The second formula is dropped with the first's cases in its place.
  EXPECT_EQ(execProofMethod(th.context, Induction{}, two), byOne);
  EXPECT_NE(
      execProofMethod(th.context, Induction{}, withFormulas(solvertest::initialSystem(), {f2})),
      byOne);
  EXPECT_EQ(checkAndExecProofMethod(th.context, Induction{}, one), byOne);
  EXPECT_EQ(checkAndExecProofMethod(th.context, Induction{}, two), std::nullopt);

  // No formula, or one that is not closed: induction does not apply.
  EXPECT_EQ(execProofMethod(th.context, Induction{}, solvertest::initialSystem()), std::nullopt);
  const LNGuarded open = solvertest::parseGuarded(th.sig, "Ex #j. Got(x) @ #j");
  EXPECT_EQ(
      execProofMethod(th.context, Induction{}, withFormulas(solvertest::initialSystem(), {open})),
      std::nullopt);
}

TEST(ExecProofMethodLive, SimplifyCases) {
  const ProofContext& ctx = soltest::context();
  EXPECT_EQ(execProofMethod(ctx, Simplify{}, soltest::empty()), std::nullopt) << "no change";
  EXPECT_EQ(checkAndExecProofMethod(ctx, Simplify{}, started()), std::nullopt);

  const auto& th = solvertest::xorTheory();
  const auto simplified = [&](const char* formula) {
    const System s = withFormulas(started(solvertest::initialSystem()),
                                  {solvertest::parseGuarded(th.sig, formula)});
    return execProofMethod(th.context, Simplify{}, s);
  };
  // No case survives an equation without unifier.
  EXPECT_EQ(simplified("'a' = 'b'"), CaseMap{});
  // Two unifiers, two cases without names.
  EXPECT_EQ(keys(simplified("h(x) XOR h(y) = h('a') XOR h('b')")),
            (std::vector<std::string>{"1", "2"}));
}

// The cases come out cleaned: variables renumbered from scratch and no free substitution left.
TEST(ExecProofMethodLive, SolvedGoalCasesAreNamedAndCleaned) {
  const auto& th = solvertest::plainTheory();
  const LNFact secret = solvertest::parseFact(th.sig, "Secret(~n)");
  const System s = systest::insertGoal(started(solvertest::initialSystem()), ActionG{kI, secret});
  const auto cases = execProofMethod(th.context, SolveGoal{ActionG{kI, secret}}, s);
  ASSERT_EQ(keys(cases), (std::vector<std::string>{"Send"}));
  const System& send = cases->begin()->second;
  EXPECT_EQ(send, cleanedSystem(send));
  EXPECT_EQ(send._sEqStore->_eqsSubst(), term::LNSubst{});
  EXPECT_EQ(checkAndExecProofMethod(th.context, SolveGoal{ActionG{kI, secret}}, s), cases);
}

}  // namespace exec_proof_method_live_test
}  // namespace diduro
