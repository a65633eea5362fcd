// Hand-built annotated goals for the goal-ranking tests: one builder per kind of goal, a system
// whose equation store holds splits of chosen sizes, and a checker that names the goals of a
// ranked list by the labels of a table.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Diduro/Constraint/System.hpp"
#include "Diduro/Constraint/Usefulness.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"
#include "tests/diduro/Guarded/ConstraintsTestUtil.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"
#include "utils/Show.hpp"

namespace diduro::ranktest {

using term::LNTerm;
using term::LSortFresh;
using term::LSortMsg;

constexpr Usefulness U = Usefulness::Useful;
constexpr Usefulness LB = Usefulness::LoopBreaker;
constexpr Usefulness PC = Usefulness::ProbablyConstructible;
constexpr Usefulness CD = Usefulness::CurrentlyDeducible;

inline LNTerm msgVar(const char* n, int i = 0) {
  return testing::var(n, LSortMsg, i);
}
inline LNTerm freshVar(const char* n, int i = 0) {
  return testing::var(n, LSortFresh, i);
}
inline LNTerm fun(const char* f, std::vector<LNTerm> args, term::Privacy p = term::Public) {
  term::NoEq sym{f, static_cast<std::int64_t>(args.size()), p, term::Constructor};
  return term::fAppNoEq(sym, std::move(args));
}
inline LNFact proto(const char* name, std::vector<LNTerm> ts = {msgVar("x")}) {
  return protoFact(Linear, name, std::move(ts));
}

// Goals that differ by their node when built with different numbers, so that a table may hold
// several goals of one shape.
inline Goal chainG(int n) {
  return ChainG{ctest::conc(ctest::node("c", n), 0), ctest::prem(ctest::node("p", n), 0)};
}
inline Goal premiseG(LNFact f, int n = 0) {
  return PremiseG{ctest::prem(ctest::node("p", n), 0), std::move(f)};
}
inline Goal actionG(LNFact f, int n = 0) {
  return ActionG{ctest::node("a", n), std::move(f)};
}
inline Goal knowsG(LNTerm t, int n = 0) {
  return actionG(kuFact(std::move(t)), n);
}
inline Goal splitG(int id) {
  return SplitG{SplitId{utils::Integer(id)}};
}
inline Goal disjG(std::vector<LNGuarded> ds) {
  return DisjG{utils::Disj<LNGuarded>{std::move(ds)}};
}
inline Goal subtermG(LNTerm s, LNTerm t) {
  return SubtermG{{std::move(s), std::move(t)}};
}

// A system whose equation store holds one split per size, numbered 0, 1, ... in that order.
inline System systemWithSplits(const std::vector<int>& sizes) {
  EqStore st = emptyEqStore();
  for (int size : sizes) {
    EqAlternatives alts;
    for (int k = 0; k < size; ++k)
      alts.insert(term::substFromListVFresh<term::Name, term::LVar>(
          {{term::LVar("x", LSortMsg, 0), term::pubTerm("c" + std::to_string(k))}}));
    st = addDisj(st, std::move(alts)).first;
  }
  System s = emptySystem(SourceKind::RefinedSource, false);
  s._sEqStore = utils::Shared<EqStore>(std::move(st));
  return s;
}

// A row of a goal table: a label, the goal, its creation number and usefulness.
struct Row {
  std::string label;
  Goal goal;
  int nr;
  Usefulness useful = U;
};

inline std::vector<AnnotatedGoal> annotated(const std::vector<Row>& rows) {
  std::vector<AnnotatedGoal> out;
  for (const auto& r : rows) out.push_back({r.goal, {utils::Integer(r.nr), r.useful}});
  return out;
}

// The labels of the ranked goals; fails when a goal is not in the table or the ranking lost or
// repeated one.
inline std::vector<std::string> labels(const std::vector<Row>& rows,
                                       const std::vector<AnnotatedGoal>& ranked) {
  std::vector<std::string> out;
  for (const auto& g : ranked) {
    auto it =
        std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.goal == g.first; });
    if (it == rows.end()) {
      ADD_FAILURE() << "ranked goal not in the table: " << utils::show(g.first);
      continue;
    }
    if (g.second.first != utils::Integer(it->nr))
      ADD_FAILURE() << it->label << ": creation number changed";
    out.push_back(it->label);
  }
  EXPECT_EQ(out.size(), rows.size()) << "the ranking must return every goal once";
  return out;
}

inline Usefulness usefulnessOf(const std::vector<AnnotatedGoal>& ranked, const Goal& g) {
  for (const auto& a : ranked)
    if (a.first == g) return a.second.second;
  ADD_FAILURE() << "goal not ranked: " << utils::show(g);
  return U;
}

}  // namespace diduro::ranktest
