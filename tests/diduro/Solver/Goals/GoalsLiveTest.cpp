// Goal solving against a live Maude: case names and their order, the fresh variables each case
// draws, the goals and nodes it adds, and the fatal texts of broken chains and splits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "Diduro/Solver/Goals/Goals.hpp"
#include "Diduro/Solver/Simplify/Contradictions.hpp"
#include "Diduro/Solver/Simplify/Simplify.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Fatal.hpp"
#include "utils/List.hpp"

namespace diduro {
namespace goals_live_test {

using solvertest::initialSystem;
using systest::addNode;
using systest::conc;
using systest::fct;
using systest::insertGoal;
using systest::intrInst;
using systest::msg;
using systest::node;
using systest::prem;
using systest::protoInst;
using term::LNTerm;

const NodeId kI = node("i", 1), kJ = node("j", 2), kK = node("k", 3);

using Solved = std::vector<RunCase<std::string>>;

Solved solve(const solvertest::SolverTheory& th, const System& s, const Goal& g) {
  return runReduction(solveGoal(g), th.context, s, utils::FreshState(10));
}
std::vector<std::string> names(const Solved& cs) {
  std::vector<std::string> out;
  for (const auto& c : cs) out.push_back(c.first.first);
  return out;
}
bool isSolved(const System& s, const Goal& g) {
  const GoalStatus* st = s._sGoals.lookup(g);
  return st && st->_gsSolved;
}
std::string fatalText(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "no fatal error";
}

TEST(GoalsLive, XorActionCoercesThenConstructsEachPartition) {
  const auto& th = solvertest::xorTheory();
  const LNTerm x = msg("x", 1), y = msg("y", 2), z = msg("z", 3);
  const LNTerm m = term::fAppAC<LNTerm>(term::Xor, {x, y, z});
  const Goal g = ActionG{kI, kuFact(m)};
  const auto cs = solve(th, insertGoal(initialSystem(), g), g);
  ASSERT_EQ(names(cs), (std::vector<std::string>{"coerce", "c_xor", "c_xor", "c_xor"}));
  for (const auto& c : cs) EXPECT_TRUE(isSolved(c.first.second, g));

  const System& coerce = cs[0].first.second;
  const GoalStatus* kd = coerce._sGoals.lookup(PremiseG{prem(kI, 0), kdFact(m)});
  ASSERT_NE(kd, nullptr);
  EXPECT_FALSE(kd->_gsSolved);
  EXPECT_EQ(utils::FreshState(cs[0].second).freshIdent(), utils::Integer(10));  // nothing drawn

  // The construction cases follow the partitions with a non-empty second part, in order.
  const std::vector<LNTerm> args(m.args().begin(), m.args().end());
  std::vector<std::pair<LNTerm, LNTerm>> parts;
  for (const auto& [a, b] : utils::twoPartitions(args))
    if (!b.empty())
      parts.emplace_back(term::fAppAC<LNTerm>(term::Xor, a), term::fAppAC<LNTerm>(term::Xor, b));
  ASSERT_EQ(parts.size(), 3U);
  EXPECT_EQ(parts[2].first, args[0]);  // a one-element part is the element itself
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const System& s = cs[k + 1].first.second;
    const NodeId vk10 = node("vk", 10), vk11 = node("vk", 11);
    EXPECT_TRUE(s._sLessAtoms.contains(LessAtom{vk10, kI, Reason::Adversary})) << k;
    EXPECT_TRUE(s._sLessAtoms.contains(LessAtom{vk11, kI, Reason::Adversary})) << k;
    EXPECT_NE(s._sGoals.lookup(ActionG{vk10, kuFact(parts[k].first)}), nullptr) << k;
    EXPECT_NE(s._sGoals.lookup(ActionG{vk11, kuFact(parts[k].second)}), nullptr) << k;
    EXPECT_EQ(nodeRule(kI, s)._rPrems,
              (std::vector<LNFact>{kuFact(parts[k].first), kuFact(parts[k].second)}));
  }
}

TEST(GoalsLive, ActionOnLabelledNode) {
  const auto& th = solvertest::plainTheory();
  const LNFact a = fct("A", {msg("x", 1)});
  const System s = addNode(initialSystem(), kI, protoInst("R", {}, {}, {a}));
  const Goal present = ActionG{kI, annotateFact({SolveFirst}, a)};
  const auto cs = solve(th, insertGoal(s, present), present);
  ASSERT_EQ(names(cs), std::vector<std::string>{"R"});
  const Goal other = ActionG{kI, fct("B", {msg("x", 1)})};
  EXPECT_TRUE(solve(th, insertGoal(s, other), other).empty());
}

// An annotated action goal on an unlabelled node: the intruder rules offered carry the goal's
// annotations on their premises and actions (not on their conclusions); protocol rules never do.
TEST(GoalsLive, ActionGoalAnnotationsReachOnlyIntruderRules) {
  const auto& th = solvertest::plainTheory();
  const FactAnnotations first{SolveFirst};
  auto labelled = [&](const LNFact& fa) {
    const Goal g = ActionG{kI, fa};
    std::vector<std::pair<std::string, RuleACInst>> out;
    for (const auto& c : solve(th, insertGoal(initialSystem(), g), g))
      out.emplace_back(c.first.first, nodeRule(kI, c.first.second));
    return out;
  };
  auto annotationsOf = [](const std::vector<LNFact>& fs) {
    std::vector<FactAnnotations> out;
    for (const auto& f : fs) out.push_back(f.factAnnotations);
    return out;
  };
  const LNTerm m = msg("m", 1);

  // Only the intruder's send rule logs K(x): [KU(x)] --[K(x)]-> [In(x)].
  const auto intr = labelled(annotateFact(first, kLogFact(m)));
  ASSERT_EQ(intr.size(), 1u);
  const RuleACInst& send = intr[0].second;
  ASSERT_TRUE(std::holds_alternative<IntrInfo<IntrRuleACInfo>>(send._rInfo));
  EXPECT_EQ(annotationsOf(send._rPrems), std::vector<FactAnnotations>{first});
  EXPECT_EQ(annotationsOf(send._rActs), std::vector<FactAnnotations>{first});
  EXPECT_EQ(annotationsOf(send._rConcs), std::vector<FactAnnotations>{FactAnnotations{}});
  // Without annotations the rule is offered as it is.
  const auto plain = labelled(kLogFact(m));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(annotationsOf(plain[0].second._rPrems),
            std::vector<FactAnnotations>{FactAnnotations{}});

  const auto proto = labelled(annotateFact(first, fct("Secret", {m})));
  ASSERT_FALSE(proto.empty());
  for (const auto& [name, ru] : proto) {
    EXPECT_EQ(name, "Send");
    for (const auto& f : ru._rPrems) EXPECT_TRUE(f.factAnnotations.empty()) << name;
    for (const auto& f : ru._rActs) EXPECT_TRUE(f.factAnnotations.empty()) << name;
  }
}

TEST(GoalsLive, KDPremiseLearnsFromEachSentMessage) {
  const auto& th = solvertest::plainTheory();
  const Goal g = PremiseG{prem(kK, 0), kdFact(msg("x", 1))};
  const System s =
      insertGoal(addNode(initialSystem(), kK, protoInst("P", {kdFact(msg("x", 1))}, {})), g);
  const auto cs = solve(th, s, g);
  ASSERT_EQ(names(cs), (std::vector<std::string>{"Send", "Recv"}));
  const NodeId vl = node("vl", 10);
  for (const auto& c : cs) {
    const System& sys = c.first.second;
    EXPECT_EQ(sys._sGoals.lookup(g), nullptr);  // a solved KD premise goal is dropped
    EXPECT_EQ(nodeRule(vl, sys)._rConcs, std::vector<LNFact>{kdFact(msg("t", 11))});
    const GoalStatus* chain = sys._sGoals.lookup(ChainG{conc(vl, 0), prem(kK, 0)});
    ASSERT_NE(chain, nullptr);
    EXPECT_FALSE(chain->_gsSolved);
  }
}

TEST(GoalsLive, ChainToAPublicConstantHasAReadableName) {
  const auto& th = solvertest::plainTheory();
  const Goal g = ChainG{conc(kJ, 0), prem(kK, 0)};
  System s =
      addNode(initialSystem(), kJ, protoInst("L", {}, {kdFact(term::pubTerm("hello world"))}));
  s = insertGoal(addNode(s, kK, protoInst("P", {kdFact(msg("x", 1))}, {})), g);
  EXPECT_EQ(names(solve(th, s, g)), std::vector<std::string>{"hello_world"});
  EXPECT_EQ(readableCaseName("a b\tc//d/*e/f"), "a_b_c_/d_*e/f");
}

TEST(GoalsLive, ChainFatalTexts) {
  const auto& th = solvertest::plainTheory();
  const Goal g = ChainG{conc(kJ, 0), prem(kK, 0)};
  System s = addNode(initialSystem(), kJ, protoInst("L", {}, {kuFact(msg("x", 1))}));
  s = insertGoal(addNode(s, kK, protoInst("P", {kdFact(msg("x", 1))}, {})), g);
  EXPECT_EQ(fatalText([&] { (void)solve(th, s, g); }), "solveChain: not a down fact");
  System same = addNode(initialSystem(), kJ, protoInst("L", {}, {fct("A", {msg("x", 1)})}));
  same = insertGoal(addNode(same, kK, protoInst("P", {fct("A", {msg("x", 1)})}, {})), g);
  EXPECT_EQ(fatalText([&] { (void)solve(th, same, g); }), "solveChain: impossible");
  const Goal split = SplitG{SplitId{4}};
  EXPECT_EQ(fatalText([&] { (void)solve(th, insertGoal(initialSystem(), split), split); }),
            "solveSplit: inexistent split-id");
}

// The end of a chain from node j's KD conclusion to node k's KD premise, for pairs of instances
// at the two nodes: a destruction must not feed a destruction of the same exponentiation or
// point multiplication, nor a point multiplication a bilinear map, nor a rule with one
// application left a rule of its own name; a coercion takes no pair. The message h(x) has no
// destruction in the plain theory, so its chain can only end, under the name "h".
TEST(GoalsLive, ChainEndsOnlyBetweenAllowedInstances) {
  const auto& th = solvertest::plainTheory();
  const LNTerm x = msg("x", 1), y = msg("y", 2);
  const LNTerm hx =
      term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {x});
  const LNTerm pair = term::fAppPair(x, y);
  auto d = [](const char* name, std::int64_t remaining = 0) {
    return IntrRuleACInfo(DestrRule{utils::ByteString{name}, remaining, false, false});
  };
  struct Case {
    const char* what;
    RuleACInst from;
    RuleACInst to;
    LNTerm m;
    bool ends;
  };
  auto concOf = [](IntrRuleACInfo i, const LNTerm& m) {
    return intrInst(std::move(i), {kdFact(msg("z", 9))}, {kdFact(m)});
  };
  auto premOf = [](IntrRuleACInfo i, const LNTerm& m) {
    return intrInst(std::move(i), {kdFact(m)}, {kdFact(msg("z", 9))});
  };
  const std::vector<Case> cases = {
      {"exp to exp", concOf(d("_exp"), hx), premOf(d("_exp"), hx), hx, false},
      {"pmult to pmult", concOf(d("_pmult"), hx), premOf(d("_pmult"), hx), hx, false},
      {"pmult to emap", concOf(d("_pmult"), hx), premOf(d("_em"), hx), hx, false},
      {"emap to pmult", concOf(d("_em"), hx), premOf(d("_pmult"), hx), hx, true},
      {"exp to pmult", concOf(d("_exp"), hx), premOf(d("_pmult"), hx), hx, true},
      {"one application left, same name", concOf(d("_sdec", 1), hx), premOf(d("_sdec", 1), hx), hx,
       false},
      {"two applications left, same name", concOf(d("_sdec", 2), hx), premOf(d("_sdec", 1), hx), hx,
       true},
      {"one application left, other name", concOf(d("_sdec", 1), hx), premOf(d("_fst", 1), hx), hx,
       true},
      {"protocol rules of one name", protoInst("R", {}, {kdFact(hx)}),
       protoInst("R", {kdFact(hx)}, {}), hx, true},
      {"pair into a coercion", protoInst("L", {}, {kdFact(pair)}),
       premOf(IntrRuleACInfo(CoerceRule{}), pair), pair, false},
      {"name into a coercion", protoInst("L", {}, {kdFact(hx)}),
       premOf(IntrRuleACInfo(CoerceRule{}), hx), hx, true},
  };
  const Goal g = ChainG{conc(kJ, 0), prem(kK, 0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const System s = insertGoal(addNode(addNode(initialSystem(), kJ, c.from), kK, c.to), g);
    const auto got = names(solve(th, s, g));
    const bool ends = !got.empty() && got.front() == (c.m == pair ? "pair" : "h");
    EXPECT_EQ(ends, c.ends) << utils::show(got);
  }
}

// A chain grows only by the destruction rules whose premise can take its message; the others are
// not labelled at all. The cases, their systems and the variables they draw are those of labelling
// every rule, which a diff system's verbose trace still does.
TEST(GoalsLive, ChainGrowsAsIfEveryDestructionWereLabelled) {
  const auto& th = solvertest::plainTheory();
  ProofContext verbose = th.context;
  verbose._pcVerbose = true;
  const LNTerm x = msg("x", 1), y = msg("y", 2);
  const LNTerm hx =
      term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {x});
  const LNTerm senc =
      term::fAppNoEq<LNTerm>(term::NoEq{"senc", 2, term::Public, term::Constructor}, {x, y});
  const Goal g = ChainG{conc(kJ, 0), prem(kK, 0)};
  const std::vector<std::pair<LNTerm, std::size_t>> cases = {
      {term::fAppPair(x, y), 3}, {senc, 2}, {hx, 1}, {x, 4}};
  for (const auto& [m, n] : cases) {
    SCOPED_TRACE(utils::show(m));
    System s = addNode(initialSystem(), kJ, protoInst("L", {}, {kdFact(m)}));
    s = insertGoal(addNode(s, kK, protoInst("P", {kdFact(msg("z", 9))}, {})), g);
    const auto got = solve(th, s, g);
    System all = s;
    all._sDiffSystem = true;
    ::testing::internal::CaptureStderr();
    const auto want = runReduction(solveGoal(g), verbose, all, utils::FreshState(10));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got.size(), n) << utils::show(names(got));
    ASSERT_EQ(names(got), names(want));
    for (std::size_t k = 0; k < got.size(); ++k) {
      System w = want[k].first.second;
      w._sDiffSystem = false;
      EXPECT_EQ(got[k].first.second, w) << k;
      EXPECT_EQ(utils::FreshState(got[k].second).freshIdent(),
                utils::FreshState(want[k].second).freshIdent())
          << k;
    }
  }
}

TEST(GoalsLive, UnionChainSplitsOnOneNode) {
  const auto& th = solvertest::msetTheory();
  const LNTerm x = msg("x", 1), y = msg("y", 2), z = msg("z", 3);
  const LNTerm u = term::fAppAC<LNTerm>(term::Union, {x, y, z});
  const Goal g = ChainG{conc(kJ, 0), prem(kK, 0)};
  System s = addNode(initialSystem(), kJ, protoInst("L", {}, {kdFact(u)}));
  s = insertGoal(addNode(s, kK, protoInst("P", {kdFact(term::freshTerm("n"))}, {})), g);
  ::testing::internal::CaptureStderr();
  const auto cs = solve(th, s, g);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(names(cs), (std::vector<std::string>{"d_union", "d_union", "d_union"}));
  const NodeId vr = node("vr", 10);
  const std::vector<LNTerm> args(u.args().begin(), u.args().end());
  for (std::size_t k = 0; k < cs.size(); ++k) {
    const System& sys = cs[k].first.second;
    EXPECT_EQ(nodeRule(vr, sys)._rConcs, std::vector<LNFact>{kdFact(args[k])}) << k;
    EXPECT_TRUE(sys._sEdges.contains(Edge{conc(kJ, 0), prem(vr, 0)})) << k;
    EXPECT_NE(sys._sGoals.lookup(ChainG{conc(vr, 0), prem(kK, 0)}), nullptr) << k;
  }
  // The union node was labelled without premise goals; settling its KD premise drops nothing
  // and says nothing.
  EXPECT_EQ(err.find("inexistent constraint"), std::string::npos) << err;
  EXPECT_EQ(cs[0].first.second._sGoals.lookup(PremiseG{prem(vr, 0), kdFact(u)}), nullptr);
}

// A chain from 'g'^~x meets the exponent destruction's variants. A variant whose node, under the
// unifier, the contradiction checks refute gives no case: its conclusion is one the adversary
// builds himself, or it deduces an exponentiation kept in another normal form. A diff system,
// whose checks leave out forbidden KD facts, keeps every variant's case; simplified as a trace
// system, each case it has beyond the trace system's dies for one of those two reasons, and the
// cases kept do not.
TEST(GoalsLive, ChainDropsExponentDestructionsRefutedAtOnce) {
  const auto& th = solvertest::dhTheory();
  const LNTerm gx = term::fAppExp(term::pubTerm("g"), term::freshTerm("x"));
  const Goal g = ChainG{conc(kJ, 0), prem(kK, 0)};
  System s = addNode(initialSystem(), kJ, protoInst("L", {}, {kdFact(gx)}));
  s = insertGoal(addNode(s, kK, protoInst("P", {kdFact(msg("y", 5))}, {})), g);
  System d = s;
  d._sDiffSystem = true;
  const auto kept = solve(th, s, g);
  const auto all = solve(th, d, g);
  const std::vector<std::string> endAndVariants{"exp", "d_exp", "d_exp", "d_exp", "d_exp", "d_exp"};
  EXPECT_EQ(names(all), endAndVariants);
  EXPECT_EQ(names(kept), (std::vector<std::string>{"exp", "d_exp"}));
  auto simplifiedReason = [&](System sys) -> std::string {
    sys._sDiffSystem = false;
    const auto cs = execReduction(simplifySystem(), th.context, sys, utils::FreshState(100));
    if (cs.empty()) return "refuted by simplification";
    const auto c = firstContradiction(th.context, cs.front().first);
    return c ? utils::render(prettyContradiction(*c)) : "none";
  };
  std::vector<std::string> reasons;
  for (const auto& c : all)
    if (c.first.first == "d_exp") reasons.push_back(simplifiedReason(c.first.second));
  std::vector<std::string> keptReasons;
  for (const auto& c : kept)
    if (c.first.first == "d_exp") keptReasons.push_back(simplifiedReason(c.first.second));
  const std::string nonNormal = "non-normal exponentiation rule instance";
  EXPECT_EQ(reasons, (std::vector<std::string>{"none", "forbidden KD-fact", nonNormal, nonNormal,
                                               nonNormal}));
  EXPECT_EQ(keptReasons, std::vector<std::string>(1, "none"));
}

// A diff system solves the knowledge of a public name or constant by the adversary's own rule
// alone: coercing a deduction of it would unfold chains through the protocol's messages. A trace
// system, and any other message, keeps the coercion.
TEST(GoalsLive, DiffKnowledgeOfAPublicNameIsBuiltNotLearnt) {
  const auto& th = solvertest::dhTheory();
  const LNTerm pubA = testing::var("A", term::LSortPub, 4);
  const LNTerm hA =
      term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {pubA});
  const LNTerm one = term::fAppNoEq<LNTerm>(term::dhNeutralSym(), {});
  struct Case {
    LNTerm m;
    std::vector<std::string> trace, diff;
  };
  const std::vector<Case> cases = {
      {pubA, {"coerce", "pub"}, {"pub"}},
      {term::pubTerm("outer"), {"coerce", "pub"}, {"pub"}},
      {one, {"coerce", "c_DH_neutral"}, {"c_DH_neutral"}},
      {hA, {"coerce", "c_h"}, {"coerce", "c_h"}},
      {term::freshTerm("n"), {"coerce", "fresh"}, {"coerce", "fresh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utils::show(c.m));
    const Goal g = ActionG{kI, kuFact(c.m)};
    System s = insertGoal(initialSystem(), g);
    EXPECT_EQ(names(solve(th, s, g)), c.trace);
    s._sDiffSystem = true;
    EXPECT_EQ(names(solve(th, s, g)), c.diff);
  }
}

TEST(GoalsLive, SplitDropsAlternativesThatSimplifyToFalse) {
  const auto& th = solvertest::plainTheory();
  const term::LVar x("x", term::LSortMsg, 1);
  const LNTerm k = term::freshTerm("k");
  const LNTerm sdec = term::fAppNoEq<LNTerm>(term::NoEq{"sdec", 2, term::Public, term::Constructor},
                                             {term::varTerm(x), k});
  const LNTerm senc = term::fAppNoEq<LNTerm>(term::NoEq{"senc", 2, term::Public, term::Constructor},
                                             {term::pubTerm("c"), k});
  auto alt = [&](const LNTerm& t) {
    term::LNSubstVFresh s;
    s.svMap.emplace(x, t);
    return s;
  };
  auto [store, id] =
      addDisj(emptyEqStore(), {alt(term::pubTerm("a")), alt(term::pubTerm("b")), alt(senc)});
  System s = addNode(initialSystem(), kI, protoInst("R", {}, {}, {fct("A", {sdec})}));
  s._sEqStore = utils::Shared<EqStore>(store);
  const Goal g = SplitG{id};
  const auto cs = solve(th, insertGoal(s, g), g);
  EXPECT_EQ(names(cs), (std::vector<std::string>{"split", "split"}));
}

TEST(GoalsLive, DisjunctionCasesAreNumbered) {
  const auto& th = solvertest::plainTheory();
  const auto phi1 = solvertest::parseGuarded(th.sig, "Ex #i. Secret('a') @ #i");
  const auto phi2 = solvertest::parseGuarded(th.sig, "Ex #i. Got('a') @ #i");
  const Goal g = DisjG{utils::Disj<LNGuarded>{{phi1, phi2}}};
  const auto cs = solve(th, insertGoal(initialSystem(), g), g);
  ASSERT_EQ(names(cs), (std::vector<std::string>{"case_1", "case_2"}));
  for (const auto& c : cs) EXPECT_TRUE(isSolved(c.first.second, g));
  EXPECT_TRUE(solve(th, insertGoal(initialSystem(), DisjG{}), DisjG{}).empty());
}

}  // namespace goals_live_test
}  // namespace diduro
