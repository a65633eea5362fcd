// Solving subterm goals against a live Maude: one case per way s ⊏ t can hold, named
// "SubtermSplit" and its number, the goal's own pair moved to the solved ones in every case, and
// the new variables drawn for natural-number and AC splits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Guarded/GuardedPretty.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Reduction/Bookkeeping.hpp"
#include "Diduro/Solver/Reduction/Formulas.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"

namespace diduro {
namespace goals_subterm_live_test {

using systest::msg;
using term::LNTerm;

const solvertest::SolverTheory& natTheory() {
  static const solvertest::SolverTheory th =
      solvertest::makeTheory(term::mappend(solvertest::plainSig(), term::natMaudeSig()));
  return th;
}

LNTerm app(const char* f, std::vector<LNTerm> args) {
  const int arity = static_cast<int>(args.size());
  return term::fAppNoEq<LNTerm>(term::NoEq{f, arity, term::Public, term::Constructor},
                                std::move(args));
}
LNTerm nat(const char* n, int i) {
  return term::varTerm(term::LVar(n, term::LSortNat, i));
}

// The constraint s ⊏ t as insertion leaves it (a positive constraint of the store) with its goal,
// then the goal solved; fresh indices from 10.
std::vector<RunCase<std::string>> solveSubterm(const solvertest::SolverTheory& th,
                                               const SubtermPair& p) {
  const Goal g = SubtermG{p};
  return runReduction(
      then(then(insertAtom(LNTermAtom(Subterm<LNTerm>{p.first, p.second})), insertGoal(g, false)),
           solveGoal(g)),
      th.context, solvertest::initialSystem(), utils::FreshState(10));
}

std::string shown(const LNTerm& t) {
  return utils::render(term::prettyLNTerm(t));
}
std::string shown(const SubtermPair& p) {
  return shown(p.first) + " ⊏ " + shown(p.second);
}

// "name; open: the store's positive constraints; eqs: its free substitution" of one case, and
// the goal's pair solved there.
std::string summary(const RunCase<std::string>& c, const SubtermPair& goal) {
  const System& s = c.first.second;
  const SubtermStore& st = *s._sSubtermStore;
  EXPECT_FALSE(st._posSubterms.contains(goal)) << c.first.first;
  EXPECT_TRUE(st._solvedSubterms.contains(goal)) << c.first.first;
  std::string out = c.first.first + "; open:";
  for (const auto& p : st._posSubterms) out += " " + shown(p);
  out += "; eqs:";
  for (const auto& [v, t] : s._sEqStore->_eqsSubst().sMap)
    out += " " + shown(term::varTerm(v)) + " = " + shown(t);
  return out;
}

std::vector<std::string> summaries(const solvertest::SolverTheory& th, const SubtermPair& p) {
  std::vector<std::string> out;
  for (const auto& c : solveSubterm(th, p)) out.push_back(summary(c, p));
  return out;
}

TEST(GoalsSubtermLive, OneCasePerWayTheConstraintHolds) {
  const LNTerm x = msg("x", 1), y = msg("y", 2), k = msg("k", 3);
  struct Row {
    const char* what;
    SubtermPair pair;
    std::vector<std::string> cases;
  };
  const std::vector<Row> rows{
      {"below a constructor: inside an argument, or equal to it",
       {x, app("h", {y})},
       {"SubtermSplit1; open: x.1 ⊏ y.2; eqs:", "SubtermSplit2; open:; eqs: x.1 = y.2"}},
      {"below a pair: inside a component, or equal to one",
       {x, term::fAppPair(y, k)},
       {"SubtermSplit1; open: x.1 ⊏ y.2; eqs:", "SubtermSplit2; open: x.1 ⊏ k.3; eqs:",
        "SubtermSplit3; open:; eqs: x.1 = y.2", "SubtermSplit4; open:; eqs: x.1 = k.3"}},
      {"below a reducible symbol nothing can be split",
       {x, app("sdec", {y, k})},
       {"SubtermSplit1; open:; eqs:"}},
      {"below a variable nothing can be split: the solved pair is not reopened",
       {x, y},
       {"SubtermSplit1; open:; eqs:"}},
      {"holds syntactically: a case that adds nothing",
       {x, app("h", {x})},
       {"SubtermSplit1; open:; eqs:"}},
      {"two distinct public names: no case", {term::pubTerm("a"), term::pubTerm("b")}, {}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(summaries(solvertest::plainTheory(), r.pair), r.cases) << r.what;
}

// A union is split into its elements and "z plus a new part is the union": the new variable,
// hinted "newVar", is bound by the inserted formula and drawn before the formula is opened.
TEST(GoalsSubtermLive, UnionSplitsIntoElementsAndANewPart) {
  const LNTerm x = msg("x", 1), y = msg("y", 2), z = msg("z", 4);
  const SubtermPair p{z, term::fAppAC<LNTerm>(term::Union, {x, y})};
  const auto cs = solveSubterm(solvertest::msetTheory(), p);
  std::vector<std::string> got;
  for (const auto& c : cs) got.push_back(summary(c, p));
  ASSERT_GE(got.size(), 3U);
  EXPECT_EQ(got[0], "SubtermSplit1; open: z.4 ⊏ x.1; eqs:");
  EXPECT_EQ(got[1], "SubtermSplit2; open: z.4 ⊏ y.2; eqs:");
  // The equation has several unifiers modulo AC, each a case of its own.
  const term::LVar opened("newVar", term::LSortMsg, 11);
  for (std::size_t k = 2; k < cs.size(); ++k) {
    const System& s = cs[k].first.second;
    EXPECT_EQ(cs[k].first.first, "SubtermSplit3");
    ASSERT_EQ(s._sSolvedFormulas->size(), 1U);
    EXPECT_EQ(utils::render(prettyGuarded(*s._sSolvedFormulas->begin())),
              "∃ newVar. (newVar++z.4 = x.1++y.2)");
    EXPECT_TRUE(s._sEqStore->_eqsSubst().sMap.contains(opened)) << got[k];
  }
}

// A single natural-number case becomes "a plus a new number is b".
TEST(GoalsSubtermLive, SingleNaturalNumberCaseInsertsASum) {
  const SubtermPair p{nat("a", 1), nat("b", 2)};
  const auto cs = solveSubterm(natTheory(), p);
  ASSERT_EQ(cs.size(), 1U);
  EXPECT_EQ(summary(cs[0], p), "SubtermSplit1; open:; eqs: %b.2 = %a.1%+%newVar.11");
  const System& s = cs[0].first.second;
  ASSERT_EQ(s._sSolvedFormulas->size(), 1U);
  EXPECT_EQ(utils::render(prettyGuarded(*s._sSolvedFormulas->begin())),
            "∃ %newVar. (%newVar%+%a.1 = %b.2)");
}

}  // namespace goals_subterm_live_test
}  // namespace diduro
