// Open goals: the open test of each goal kind, the usefulness rules in their order, the fatal
// text of a chain from a non-KD conclusion, and the laziness that lets "is some goal open" stop
// at the first open goal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Guarded/GuardedOps.hpp"
#include "Diduro/Model/FactView.hpp"
#include "Diduro/Solver/Goals/AnnotatedGoals.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Tools/EqStoreTestUtil.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace annotated_goals_test {

using systest::addNode;
using systest::conc;
using systest::fct;
using systest::insertGoal;
using systest::markSolved;
using systest::msg;
using systest::node;
using systest::prem;
using systest::protoInst;
using term::LNTerm;
using U = Usefulness;

const NodeId kI = node("i", 1), kJ = node("j", 2), kK = node("k", 3);
const LNTerm kPub = term::pubTerm("a"), kFresh = term::freshTerm("n");
// It differs from kPubC below in being private, and that alone makes its goal open: the public
// constant is not listed at all.
const LNTerm kPrivC =
    term::fAppNoEq<LNTerm>(term::NoEq{"sk", 0, term::Private, term::Constructor}, {});
const LNTerm kPubC =
    term::fAppNoEq<LNTerm>(term::NoEq{"c", 0, term::Public, term::Constructor}, {});
// The function h is public and f is private. The intruder can apply h, so h(kPub) rates as
// deducible, whereas f(x) stays Useful until some node sends it. That makes f(x) the right message
// for the sending rows.
LNTerm h(const LNTerm& t) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {t});
}
LNTerm f(const LNTerm& t) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"f", 1, term::Private, term::Constructor}, {t});
}

// The diff flag matters for public names, whose goals are open only in a diff system.
System empty(bool diff = false) {
  return emptySystem(SourceKind::RawSource, diff);
}
Goal ku(const NodeId& i, const LNTerm& m) {
  return ActionG{i, kuFact(m)};
}
// A node sending m in an Out fact.
System sends(System s, const NodeId& j, const LNTerm& m) {
  return addNode(std::move(s), j, protoInst("S", {}, {outFact(m)}));
}

struct Row {
  const char* name;
  System sys;
  // The open goals with their usefulness, in goal order.
  std::vector<std::pair<Goal, U>> want;
};

// Reading the usefulness with get forces the lazy value, so this helper evaluates each listed goal
// completely.
std::vector<std::pair<Goal, U>> listed(const System& s) {
  std::vector<std::pair<Goal, U>> out;
  for (const auto& [g, meta] : openGoals(s)) out.emplace_back(g, meta.second.get());
  return out;
}

TEST(AnnotatedGoals, OpenTestsAndUsefulness) {
  const LNTerm x = msg("x", 5), y = msg("y", 6);
  const Goal prem0 = PremiseG{prem(kI, 0), fct("A", {})};

  // The store gets one case split, with x as either the public or the fresh name, and addDisj also
  // returns the id that the goal has to carry.
  auto [withSplit, split] = addDisj(emptyEqStore(), {eqtest::alt({{eqtest::mv("x"), kPub}}),
                                                     eqtest::alt({{eqtest::mv("x"), kFresh}})});
  System splitSys = insertGoal(empty(), SplitG{split});
  // The split goal and the store are set separately, and the open test looks the id up in the
  // store.
  splitSys._sEqStore = utils::Shared<EqStore>(withSplit);
  // Marking the goal solved does not close it while the store still has the split. The next system
  // shows the reverse: id 7 is in no store, so that goal is closed although unsolved.
  const System solvedSplit = markSolved(splitSys, SplitG{split});
  const System goneSplit = insertGoal(empty(), SplitG{SplitId{7}});

  const SubtermPair pair{x, h(y)};
  System subSys = markSolved(insertGoal(empty(), SubtermG{pair}), SubtermG{pair});
  {
    SubtermStore st;
    // Subterm goals follow the same pattern as splits. The pair is listed as positive in the
    // store, so the goal is open despite its solved mark.
    st._posSubterms.insert(pair);
    subSys._sSubtermStore = utils::Shared<SubtermStore>(st);
  }
  const System subGone = insertGoal(empty(), SubtermG{pair});

  // Only the rule instance at kI separates this from the row with an unlabelled node; it opens the
  // goal for a plain variable.
  const System labelled = addNode(insertGoal(empty(), ku(kI, x)), kI, protoInst("R", {}, {}));
  const System lastSends = [&] {
    System s = sends(insertGoal(empty(), ku(kI, f(x))), kJ, f(x));
    // The last node comes after all others, so what kJ sends cannot help to deduce a message at
    // kI.
    s._sLastAtom = kJ;
    return s;
  }();
  const System laterSends = [&] {
    System s = sends(insertGoal(empty(), ku(kI, f(x))), kJ, f(x));
    // The explicit order puts kI before kJ, so the message is sent too late to count.
    s._sLessAtoms.insert(LessAtom{kI, kJ, Reason::Formula});
    return s;
  }();

  // The usefulness checks run in a fixed order and the first match wins: the loop-breaker flag
  // comes before deducibility, as h(kPub) with the flag shows. The sending rows mark the limits of
  // deducibility. The sender must be another node that may come earlier, and the message must be
  // sent itself or as part of a pair that is not hidden under a function.
  const std::vector<Row> rows = {
      {"only solved premise goals", markSolved(insertGoal(empty(), prem0), prem0), {}},
      {"solved split still in the store", solvedSplit, {{SplitG{split}, U::Useful}}},
      {"unsolved split gone from the store", goneSplit, {}},
      {"solved subterm pair still positive", subSys, {{SubtermG{pair}, U::Useful}}},
      {"subterm pair gone", subGone, {}},
      {"empty disjunction", insertGoal(empty(), DisjG{{}}), {}},
      {"public name in a diff system",
       insertGoal(empty(true), ku(kI, kPub)),
       {{ku(kI, kPub), U::CurrentlyDeducible}}},
      {"public name", insertGoal(empty(), ku(kI, kPub)), {}},
      {"variable at an unlabelled node", insertGoal(empty(), ku(kI, x)), {}},
      {"variable at a labelled node", labelled, {{ku(kI, x), U::ProbablyConstructible}}},
      {"pair", insertGoal(empty(), ku(kI, term::fAppPair(kFresh, x))), {}},
      {"inverse", insertGoal(empty(), ku(kI, term::fAppInv(kFresh))), {}},
      {"product", insertGoal(empty(), ku(kI, term::fAppAC<LNTerm>(term::Mult, {kFresh, x}))), {}},
      {"union", insertGoal(empty(), ku(kI, term::fAppAC<LNTerm>(term::Union, {kFresh, x}))), {}},
      {"natural number", insertGoal(empty(), ku(kI, term::natTerm("1"))), {}},
      {"public constant", insertGoal(empty(), ku(kI, kPubC)), {}},
      {"private constant", insertGoal(empty(), ku(kI, kPrivC)), {{ku(kI, kPrivC), U::Useful}}},
      {"fresh name", insertGoal(empty(), ku(kI, kFresh)), {{ku(kI, kFresh), U::Useful}}},
      {"hash of a fresh name",
       insertGoal(empty(), ku(kI, h(kFresh))),
       {{ku(kI, h(kFresh)), U::Useful}}},
      {"hash of a public name",
       insertGoal(empty(), ku(kI, h(kPub))),
       {{ku(kI, h(kPub)), U::CurrentlyDeducible}}},
      {"loop breaker beats rule 5",
       insertGoal(empty(), ku(kI, h(kPub)), true),
       {{ku(kI, h(kPub)), U::LoopBreaker}}},
      {"loop-breaking premise", insertGoal(empty(), prem0, true), {{prem0, U::LoopBreaker}}},
      {"sent by an earlier node",
       sends(insertGoal(empty(), ku(kI, f(x))), kJ, f(x)),
       {{ku(kI, f(x)), U::CurrentlyDeducible}}},
      {"exposed pair component",
       sends(insertGoal(empty(), ku(kI, f(x))), kJ, term::fAppPair(f(x), kPub)),
       {{ku(kI, f(x)), U::CurrentlyDeducible}}},
      {"pair under a function is not exposed",
       sends(insertGoal(empty(), ku(kI, f(x))), kJ, h(term::fAppPair(f(x), kPub))),
       {{ku(kI, f(x)), U::Useful}}},
      {"sent by the last node", lastSends, {{ku(kI, f(x)), U::Useful}}},
      {"sent by a later node", laterSends, {{ku(kI, f(x)), U::Useful}}},
      {"own node sends it",
       sends(insertGoal(empty(), ku(kI, f(x))), kI, f(x)),
       {{ku(kI, f(x)), U::Useful}}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(listed(r.sys), r.want) << r.name;
    // The listing without usefulness: the same goals, a loop breaker by its status.
    std::vector<std::pair<Goal, bool>> entries, want;
    // This visitor hands over the raw status, so the check confirms that openness does not depend
    // on working out the usefulness.
    visitOpenGoalEntries(r.sys, [&](const Goal& g, const GoalStatus& st) {
      entries.emplace_back(g, st._gsLoopBreaker);
      return true;
    });
    // The expected list is reduced to what the status can tell: whether the goal is a loop
    // breaker.
    for (const auto& [g, u] : r.want) want.emplace_back(g, u == U::LoopBreaker);
    EXPECT_EQ(entries, want) << r.name;
  }
}

TEST(AnnotatedGoals, KnowledgeGuardMakesEveryKUGoalUseful) {
  // Both goals ask for the same message, which normally rates as deducible; the second also has
  // the loop-breaker flag.
  const System s0 = insertGoal(insertGoal(empty(), ku(kI, h(kPub))), ku(kJ, h(kPub)), true);
  System s = s0;
  // ∀ x #j. KU(x) @ #j ⇒ ⊥ as a guarded formula: its guard is a KU action.
  const term::LVar gx("x", term::LSortMsg, 20), gj("j", term::LSortNode, 21);
  // A formula guarded by knowledge of any x depends on each KU fact, so no KU goal may be put off
  // as deducible. The loop-breaker check still comes first, so the second goal keeps its rating.
  s._sFormulas = utils::Shared<FormulaSet>(FormulaSet{closeGuarded(
      Quantifier::All, {gx, gj},
      {LNTermAtom(Action<LNTerm>{term::varTerm(gj), kuFact(term::varTerm(gx))})}, gfalse())});
  EXPECT_EQ(listed(s), (std::vector<std::pair<Goal, U>>{{ku(kI, h(kPub)), U::Useful},
                                                        {ku(kJ, h(kPub)), U::LoopBreaker}}));
  // Without the formula the same first goal is deducible again, which shows that the formula made
  // the difference.
  EXPECT_EQ(listed(s0)[0].second, U::CurrentlyDeducible);
}

TEST(AnnotatedGoals, ChainGoals) {
  const LNTerm x = msg("x", 5), y = msg("y", 6);
  const LNTerm uni = term::fAppAC<LNTerm>(term::Union, {x, y});
  // The chain leads from conclusion 0 of kJ to premise 0 of kK, so both nodes need labels for the
  // fact to be found.
  const Goal chain = ChainG{conc(kJ, 0), prem(kK, 0)};
  // Both ends carry the same KD term, so the shape of that term is the only thing that varies
  // between the cases.
  auto withChain = [&](const LNTerm& kd) {
    System s = insertGoal(empty(), chain);
    s = addNode(s, kJ, protoInst("L", {}, {kdFact(kd)}));
    return addNode(s, kK, protoInst("P", {kdFact(kd)}, {}));
  };
  // Both union arguments are known at nodes before the conclusion's node.
  System known = withChain(uni);
  known = insertGoal(known, ku(kI, x));
  known = insertGoal(known, ku(kI, y));
  // Without this order the KU goals at kI would not count as known before the conclusion at kJ.
  known._sLessAtoms.insert(LessAtom{kI, kJ, Reason::Formula});
  // The systems also hold KU goals, so the result is filtered down to chains.
  auto chains = [](const System& s) {
    std::vector<Goal> gs;
    for (const auto& [g, _] : openGoals(s))
      if (isChainGoal(g)) gs.push_back(g);
    return gs;
  };
  EXPECT_TRUE(chains(known).empty());
  // Here x is known earlier, but the union also contains a public name that is not a variable with
  // a KU goal, and the chain stays open.
  System withName = withChain(term::fAppAC<LNTerm>(term::Union, {x, kPub}));
  withName = insertGoal(withName, ku(kI, x));
  withName._sLessAtoms.insert(LessAtom{kI, kJ, Reason::Formula});
  EXPECT_EQ(chains(withName), std::vector<Goal>{chain});
  EXPECT_EQ(chains(withChain(h(x))), std::vector<Goal>{chain});
  // A message variable is open only towards an equality rule and when known before.
  EXPECT_TRUE(chains(withChain(x)).empty());

  System up = insertGoal(empty(), chain);
  // The conclusion is a KU fact, which a chain cannot start from. Listing the goals must then stop
  // with a fatal error that names the fact, not skip the goal.
  up = addNode(up, kJ, protoInst("L", {}, {kuFact(x)}));
  try {
    (void)openGoals(up);
    ADD_FAILURE() << "no fatal error";
  } catch (const utils::FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "openChainGoals: impossible fact: Just (UpK," + utils::show(x) + ")");
  }
  // A plain protocol fact carries no knowledge direction, so the message ends in "Nothing" instead
  // of showing a term.
  System none = insertGoal(empty(), chain);
  none = addNode(none, kJ, protoInst("L", {}, {fct("A", {x})}));
  // This check proves that the call throws. The block after it only compares the text and would
  // pass silently if nothing were thrown.
  EXPECT_THROW((void)openGoals(none), utils::FatalError);
  try {
    (void)openGoals(none);
  } catch (const utils::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "openChainGoals: impossible fact: Nothing");
  }

  // Laziness: the first goal is open, so the broken chain behind it is never tested.
  System lazy = insertGoal(up, ku(node("a", 0), kFresh));
  EXPECT_TRUE(hasOpenGoal(lazy));
  EXPECT_FALSE(hasOpenGoal(empty()));
}

TEST(AnnotatedGoals, UsefulnessIsComputedOnRead) {
  const System s = sends(insertGoal(empty(), ku(kI, f(msg("x", 5)))), kJ, f(msg("x", 5)));
  const auto gs = openGoals(s);
  ASSERT_EQ(gs.size(), 1U);
  // This has to come before the comparison on the next line, since comparing reads the value and
  // so computes it.
  EXPECT_FALSE(gs[0].second.second.isComputed());
  EXPECT_EQ(gs[0].second.second, U::CurrentlyDeducible);
  EXPECT_TRUE(gs[0].second.second.isComputed());
  // The first goal inserted into an empty system has number 0.
  EXPECT_EQ(gs[0].second.first, utils::Integer(0));
  EXPECT_EQ(utils::show(gs[0].second.second), "CurrentlyDeducible");
}

TEST(AnnotatedGoals, PlainOpenGoalsReadOnlyTheFlag) {
  const Goal split = SplitG{SplitId{3}};
  // The two goals are opposites: the split is unsolved but absent from the store, and the KU goal
  // is marked solved. The plain listing returns the split by its flag alone, whereas openGoals
  // consults the store and drops both.
  const System s = markSolved(insertGoal(insertGoal(empty(), split), ku(kI, kPub)), ku(kI, kPub));
  const auto gs = plainOpenGoals(s);
  ASSERT_EQ(gs.size(), 1U);
  EXPECT_EQ(gs[0].first, split);
  EXPECT_TRUE(openGoals(s).empty());
}

}  // namespace annotated_goals_test
}  // namespace diduro
