// The lookups of the mirror, restriction and independence checks, their fatal texts, and the
// two list operations of the restriction evaluation.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Diduro/Constraint/CheckHelpers.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"

namespace diduro::systest {
namespace check_helpers_test {

using utils::Integer;
using Bounds = std::optional<std::pair<Integer, Integer>>;

// Both variables are shared by the tests below. NodeMapLookups puts only i into its map, so j
// serves there as the key that must not be found.
const NodeId i = node("i", 1), j = node("j", 2);

// Turns a fatal error into its text so that tests can compare it. Only utils::FatalError is
// caught, and another exception type escapes and fails the test. A call that returns normally
// gives "no error", which matches none of the expected texts.
std::string fatalText(auto&& f) {
  try {
    f();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "no error";
}

TEST(CheckHelpers, NodeMapLookups) {
  const LNTerm x = msg("x"), y = msg("y");
  NodeMap m;
  // The two premises differ on purpose: index 0 has the distinct variables x and y, index 1
  // repeats x. The trivial-premise checks below depend on that difference.
  m.insert_or_assign(i, protoInst("A", {fct("P", {x, y}), fct("Q", {x, x})}, {outFact(x)}));
  EXPECT_NE(lookupNodeId(i, m), nullptr);
  EXPECT_EQ(lookupNodeId(j, m), nullptr);
  EXPECT_TRUE(memberNodeId(i, m));
  EXPECT_TRUE(memberNodeId(i, std::set<NodeId>{i}));
  EXPECT_EQ(nodeConcFactMap(m, conc(i, 0)), outFact(x));
  EXPECT_EQ(nodePremFactMap(m, prem(i, 1)), fct("Q", {x, x}));
  using V = std::vector<std::pair<LNFact, LVar>>;
  // A trivial premise gives one pair per argument, in argument order. Each pair repeats the whole
  // fact next to one of its variables, so P(x, y) gives two pairs.
  EXPECT_EQ(trivialPremFactVarsMap(m, i, PremIdx{0}),
            (V{{fct("P", {x, y}), *term::getVar(x)}, {fct("P", {x, y}), *term::getVar(y)}}));
  // Q(x, x) has only variables as arguments, but x occurs twice, so the fact is not trivial and
  // the result is absent rather than an empty list.
  EXPECT_EQ(trivialPremFactVarsMap(m, i, PremIdx{1}), std::nullopt);
  // The message ends in a line feed, which is part of the compared text.
  EXPECT_EQ(fatalText([&] { nodeRuleMap(m, j); }),
            "nodeRuleMap: node '" + utils::show(j) + "' does not exist in sequent\n");
}

TEST(CheckHelpers, RuleInstancesAndRuleLists) {
  EXPECT_TRUE(isFreshOrPublicRuleInstance(RuleACInst{
      RuleACInstInfo{ProtoInfo<ProtoRuleACInstInfo>{{FreshRule{}, {}, {}}}}, {}, {}, {}, {}}));
  EXPECT_TRUE(isFreshOrPublicRuleInstance(intrInst(PubConstrRule{}, {}, {})));
  EXPECT_TRUE(isFreshOrPublicRuleInstance(intrInst(NatConstrRule{}, {}, {})));
  // Of the three intruder construction rules tried here, the public and natural number ones count
  // and the fresh one does not.
  EXPECT_FALSE(isFreshOrPublicRuleInstance(intrInst(FreshConstrRule{}, {}, {})));
  // A protocol rule whose name merely reads "Fresh" is not the built-in FreshRule. The kind of
  // name decides, not its text.
  EXPECT_FALSE(isFreshOrPublicRuleInstance(protoInst("Fresh", {}, {})));
  EXPECT_TRUE(isProtoRuleWithoutNewVars(protoInst("A", {}, {})));
  // The last list holds the new variables of the instance, and a single entry is enough to turn
  // the answer to false.
  EXPECT_FALSE(isProtoRuleWithoutNewVars(protoInst("A", {}, {}, {}, {msg("n")})));
  // The coerce rule has no new variables either, yet the answer is false because it is an intruder
  // rule and not a protocol rule.
  EXPECT_FALSE(isProtoRuleWithoutNewVars(intrInst(CoerceRule{}, {}, {})));

  const RuleAC fresh{
      RuleACInfo{ProtoInfo<ProtoRuleACInfo>{testing::acInfo(FreshRule{})}}, {}, {}, {}, {}};
  const RuleAC coerce = testing::intrAC(CoerceRule{}, {}, {});
  const RuleAC d1 = testing::intrAC(testing::destr("_fst", 1), {}, {});
  // Differs from d1 in the number and the flag but shares the name, so a lookup by rule info must
  // treat the two as the same.
  const RuleAC d2 = testing::intrAC(testing::destr("_fst", 7, true), {}, {});
  const RuleAC c1 = testing::intrAC(testing::constr("_fst"), {}, {});
  // c1 has the same function name as d1 and d2 and stands between them, so a lookup that compared
  // names alone would pick it up too.
  const std::vector<RuleAC> rules{coerce, fresh, d1, c1, d2, testing::protoAC("A", {}, {})};
  EXPECT_EQ(rulesWithSameName(rules, ProtoRuleName(FreshRule{})), std::vector<RuleAC>{fresh});
  EXPECT_EQ(rulesWithSameName(rules, ProtoRuleName(StandRule{"A"})).size(), 1u);
  // The 3 equals neither the 1 of d1 nor the 7 of d2, which shows that the number is ignored.
  // Matches come back in the order of the input list.
  EXPECT_EQ(intruderRulesWithSameInfo(rules, testing::destr("_fst", 3)),
            (std::vector<RuleAC>{d1, d2}));
  EXPECT_EQ(intruderRulesWithSameInfo(rules, testing::constr("_fst")), std::vector<RuleAC>{c1});
  EXPECT_EQ(intruderRulesWithSameInfo(rules, CoerceRule{}), std::vector<RuleAC>{coerce});
  EXPECT_EQ(fatalText([] { getOriginalRuleIntrError(testing::constr("_pair")); }),
            "getOriginalRule: This should be a protocol rule: IntrInfo (ConstrRule \"_pair\")");
  EXPECT_EQ(fatalText([] { getOriginalRuleIntrError(CoerceRule{}); }),
            "getOriginalRule: This should be a protocol rule: IntrInfo CoerceRule");
}

TEST(CheckHelpers, VariablesGoalsAndTerms) {
  const LVar f("k", term::LSortFresh, 12), m("x", term::LSortMsg, 3);
  // The constant's name is built from sort, index and variable name, here LSortFresh, 12 and k. A
  // variable of fresh sort becomes a fresh constant, and the message variable below becomes a
  // public one.
  EXPECT_EQ(varToConstTerm(f), term::freshTerm("constVar_LSortFresh_12_k"));
  EXPECT_EQ(varToConstTerm(m), term::pubTerm("constVar_LSortMsg_3_x"));
  // With two arguments the first picks the kind of constant and the second supplies the name. So f
  // with m gives a fresh constant that carries m's sort, index and name.
  EXPECT_EQ(varToConstTerm(f, m), term::freshTerm("constVar_LSortMsg_3_x"));
  EXPECT_EQ(varToConstTerm(m, f), term::pubTerm("constVar_LSortFresh_12_k"));

  const LVar mNode("x", term::LSortNode, 3);
  // The set sorts its pairs, so {m, 0} precedes {m, 1} although it is written later. The lookup
  // below therefore yields 0 before 1.
  const std::set<std::pair<LVar, int>> pairs{{m, 1}, {mNode, 2}, {m, 0}, {f, 5}};
  EXPECT_EQ(entriesWithVar(pairs, m),
            (std::vector<int>{0, 1}));  // same name and index, other sort: no
  using VarMap = std::map<LVar, int>;
  EXPECT_TRUE(keyIndexBounds(VarMap{}).empty());
  // Each key gives a range of one point, its own index: 3 to 3 for m and 12 to 12 for f. The
  // mapped zeros do not show up, and the order is not the one in which the entries are written.
  EXPECT_EQ(keyIndexBounds(VarMap{{f, 0}, {m, 0}}),
            (std::vector<Bounds>{std::pair<Integer, Integer>{3, 3},
                                 std::pair<Integer, Integer>{12, 12}}));

  using VL = std::vector<std::vector<LVar>>;
  EXPECT_TRUE(allOpenFactGoalsAreIndependent_noCommonVars(VL{}));
  // A variable repeated inside one list is no conflict. Only one that occurs in two different
  // lists is, as m does in the last case, where an empty list in between changes nothing.
  EXPECT_TRUE(allOpenFactGoalsAreIndependent_noCommonVars(VL{{m, m}}));
  EXPECT_TRUE(allOpenFactGoalsAreIndependent_noCommonVars(VL{{m}, {f}}));
  EXPECT_FALSE(allOpenFactGoalsAreIndependent_noCommonVars(VL{{m}, {}, {m}}));

  const LNTerm fxy = testing::app("f", {msg("x"), msg("y")});
  using TermMap = std::map<LNTerm, LVar>;
  EXPECT_FALSE(memberTerm(fxy, TermMap{}));
  const std::map<LNTerm, LVar> keyed{{fxy, m}};
  EXPECT_TRUE(memberTerm(fxy, keyed));
  // Only whole keys count: x is an argument of the key f(x, y) but not a key itself.
  EXPECT_FALSE(memberTerm(msg("x"), keyed));
  EXPECT_TRUE(memberGoal(Goal(SplitG{SplitId{1}}), GoalMap{{SplitG{SplitId{1}}, GoalStatus{}}}));
}

TEST(CheckHelpers, FatalTexts) {
  EXPECT_EQ(fatalText([] { filterRestrictionsError(); }),
            "Bug in filterRestrictions, please report.");
  EXPECT_EQ(fatalText([] { impliedFormulasError(); }),
            "impliedFormulas: impossible, equality not guarded as checkedby "
            "'Guarded.formulaToGuarded'.");
  const System s = emptySystem(SourceKind::RawSource, false);
  // The repeated x makes this fact non-trivial, as with Q(x, x) in NodeMapLookups, so it is the
  // kind of fact the error reports.
  const LNFact f = fct("P", {msg("x"), msg("x")});
  // Fact and system are rendered with utils::show on both sides, so this pins the fixed words and
  // the order of the parts, not how a system is printed.
  EXPECT_EQ(fatalText([&] { checkIndependenceError(f, s); }),
            "checkIndependence: This fact " + utils::show(f) +
                " should be trivial! System: " + utils::show(s));
}

TEST(CheckHelpers, ClassifyGuardAtoms) {
  const LNTerm iv = term::varTerm(i), jv = term::varTerm(j), x = msg("x"), y = msg("y");
  // Actions and equalities keep their LNTerm arguments and come back as a GAtom. The other atoms
  // tried below come back as a BLAtom with converted terms.
  const LNTermAtom act = Action<LNTerm>{iv, fct("A", {x})};
  EXPECT_EQ(classifyGuardAtom(act),
            ClassifiedGuardAtom(GAtom<LNTerm>(GAction<LNTerm>{iv, fct("A", {x})})));
  // The sides are given as y, x and must stay in that order, so the classification may not sort an
  // equation.
  EXPECT_EQ(classifyGuardAtom(EqE<LNTerm>{y, x}),
            ClassifiedGuardAtom(GAtom<LNTerm>(GEqE<LNTerm>{y, x})));
  EXPECT_EQ(classifyGuardAtom(Less<LNTerm>{iv, jv}),
            ClassifiedGuardAtom(BLAtom(Less<term::BLTerm>{gtest::fv(i), gtest::fv(j)})));
  EXPECT_EQ(classifyGuardAtom(Last<LNTerm>{iv}),
            ClassifiedGuardAtom(BLAtom(Last<term::BLTerm>{gtest::fv(i)})));
  EXPECT_EQ(classifyGuardAtom(placeholderAtom<LNTerm>()),
            ClassifiedGuardAtom(placeholderAtom<term::BLTerm>()));
  // A commutative symbol's arguments come out ascending, a free symbol's in their order.
  const LNTerm em1 = term::fAppEMap(y, x), em2 = term::fAppEMap(x, y);
  EXPECT_EQ(classifyGuardAtom(Subterm<LNTerm>{x, em1}), classifyGuardAtom(Subterm<LNTerm>{x, em2}));
  const auto fr = classifyGuardAtom(Subterm<LNTerm>{x, testing::app("f", {y, x})});
  const auto conv = [](const LNTerm& t) { return lTermToBTerm<term::Name>(t); };
  EXPECT_EQ(fr, ClassifiedGuardAtom(
                    BLAtom(Subterm<term::BLTerm>{conv(x), conv(testing::app("f", {y, x}))})));
  // The counterpart of the check above: if the conversion sorted the arguments of f, this
  // comparison would come out equal and fail.
  EXPECT_NE(fr, ClassifiedGuardAtom(
                    BLAtom(Subterm<term::BLTerm>{conv(x), conv(testing::app("f", {x, y}))})));
  // Index 1 selects the BLAtom alternative of the result. std::get throws if the atom was
  // classified as the other kind, so this also checks the kind.
  const auto& big = std::get<Subterm<term::BLTerm>>(std::get<1>(fr)).big;
  EXPECT_EQ(big.args()[0], gtest::fv(*term::getVar(y)));
}

TEST(CheckHelpers, RestrictionLists) {
  using P = std::pair<LNGuarded, char>;
  EXPECT_TRUE(secondsOfFalseFormulas(std::vector<P>{}).empty());
  EXPECT_TRUE(secondsOfFalseFormulas(std::vector<P>{{gtest::T(), 'a'}}).empty());
  // The a1 entry drops out with its 'b', while both 'a' entries stay. Duplicates are kept, one per
  // matching pair.
  EXPECT_EQ(secondsOfFalseFormulas(
                std::vector<P>{{gtest::F(), 'a'}, {gtest::a1(), 'b'}, {gtest::F(), 'a'}}),
            (std::vector<char>{'a', 'a'}));

  auto b = [](Integer lo, Integer hi) { return Bounds(std::pair{lo, hi}); };
  struct Row {
    std::vector<Bounds> in;
    Bounds out;
  };
  // 2^70 does not fit into 64 bits, so the last row fails if the hull narrows its bounds to a
  // machine integer.
  const Integer big = Integer::fromString("1180591620717411303424").value();  // 2^70
  // Absent entries are skipped, and the hull takes the smallest lower and the largest upper bound:
  // (4, 9) and (1, 3) give (1, 9). Reversed bounds are not rejected or swapped: (5, 1) alone stays
  // as it is, and with (3, 4) it gives min(5, 3) = 3 and max(1, 4) = 4.
  for (const Row& r : std::vector<Row>{
           {{}, std::nullopt},
           {{std::nullopt, std::nullopt}, std::nullopt},
           {{std::nullopt, b(3, 3), std::nullopt}, b(3, 3)},
           {{b(2, 2), b(7, 7), b(5, 5)}, b(2, 7)},
           {{b(4, 9), b(1, 3)}, b(1, 9)},
           {{b(5, 1)}, b(5, 1)},
           {{b(5, 1), b(3, 4)}, b(3, 4)},
           {{b(-2, -2), b(big, big)}, b(-2, big)},
       })
    EXPECT_EQ(boundsHull(r.in), r.out);
}

}  // namespace check_helpers_test
}  // namespace diduro::systest
