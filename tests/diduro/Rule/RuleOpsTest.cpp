// Rule operations: premise orderings and intruder constructions, diff labels, comparisons, fresh
// instances and the fixing of new variables.
#include <gtest/gtest.h>

#include "Diduro/Rule/RuleOps.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace rule_ops_test {

using namespace diduro::testing;
using term::LNTerm;
using term::LVar;

// Without further arguments var gives sort LSortMsg and index 0, which the expected LVar values
// below rely on.
const LNTerm a = var("a"), b = var("b"), c = var("c"), x = var("x"), y = var("y");

// Returns the message of a fatal error, or a fixed text when none is raised, so a missing failure
// shows up as a string mismatch. Other exceptions pass through.
std::string fatalText(const std::function<void()>& f) {
  try {
    f();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(RuleOrderings, SequenceAndEarlyExit) {
  auto os = orderings<std::string>({"a", "b", "c"});
  std::vector<std::string> flat;
  for (const auto& o : os) flat.push_back(o[0] + o[1] + o[2]);
  // The order is part of what is checked and is not lexicographic: after abc comes bac, and acb is
  // last.
  EXPECT_EQ(flat, (std::vector<std::string>{"abc", "bac", "cba", "bca", "cab", "acb"}));
  EXPECT_EQ(orderings<int>({1, 2}), (std::vector<std::vector<int>>{{1, 2}, {2, 1}}));
  // An empty list has one ordering, the empty one, not zero.
  EXPECT_EQ(orderings<int>({}), (std::vector<std::vector<int>>{{}}));
  // Equal elements are not merged: k! orderings.
  EXPECT_EQ(orderings<int>({7, 7, 7, 7}).size(), 24u);
  int visited = 0;
  // Returning true from the callback ends the walk. The second ordering already starts with 2, so
  // 2 of the 40320 orderings are visited.
  const bool stopped = forEachOrdering<int>({1, 2, 3, 4, 5, 6, 7, 8}, [&](const auto& o) {
    ++visited;
    return o.front() == 2;
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(visited, 2);
}

TEST(IntruderRules, ACInstances) {
  auto m = multRuleInstance(2);
  // The variables of an instance are numbered from 1, not 0.
  const LNTerm x1 = var("x", term::LSortMsg, 1), x2 = var("x", term::LSortMsg, 2);
  EXPECT_EQ(m._rPrems, (std::vector<LNFact>{kuFact(x1), kuFact(x2)}));
  const LNTerm prod = term::fAppAC<LNTerm>(term::ACSym::Mult, {x1, x2});
  EXPECT_EQ(m._rConcs, std::vector<LNFact>{kuFact(prod)});
  EXPECT_EQ(m._rActs, std::vector<LNFact>{kuFact(prod)});
  // The variables of the product all occur in the premises, so none of them is new.
  EXPECT_TRUE(m._rNewVars.empty());
  EXPECT_EQ(getRuleName(m), "Constrc_mult");
  auto xr = xorRuleInstance(3);
  EXPECT_EQ(xr._rPrems.size(), 3u);
  // The second alternative of the rule info holds the intruder rules; the function name stored
  // there begins with an underscore.
  EXPECT_EQ(std::get<ConstrRule>(std::get<1>(xr._rInfo).info).name.bytes, "_xor");
  EXPECT_EQ(unionRuleInstance(1)._rPrems.size(), 1u);
  EXPECT_TRUE(multRuleInstance(0)._rPrems.empty());
}

TEST(IntruderRules, NewVariables) {
  const LNTerm p = var("p", term::LSortPub), n = var("n", term::LSortFresh);
  auto r = intrAC(constr("f"), {}, {}, {}, {p, n, app("g", {x})});
  // With false the public p is left out, and the compound term g(x) is skipped in both calls
  // because it is not a variable; true adds p to n.
  EXPECT_EQ(getNewVariables(false, r), std::vector<LVar>{LVar("n", term::LSortFresh, 0)});
  EXPECT_EQ(getNewVariables(true, r).size(), 2u);
}

TEST(IntruderRules, DestructorAndConstructorConversions) {
  auto d = intrAC(destr("dec", 1, true, false), {kdFact(a), kuFact(b)}, {kdFact(c)});
  auto ds = destrRuleToDestrRule(d);
  // Each premise takes a turn as the KD fact at the front while the other becomes KU, so two
  // premises give two rules.
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_EQ(ds[0]._rPrems, (std::vector<LNFact>{kdFact(a), kuFact(b)}));
  EXPECT_EQ(ds[1]._rPrems, (std::vector<LNFact>{kdFact(b), kuFact(a)}));
  EXPECT_EQ(ds[1]._rConcs, d._rConcs);

  auto k = intrAC(constr("pair"), {kuFact(a), kuFact(b)}, {kuFact(c)}, {kuFact(c)}, {x});
  // The constructor rule is converted in the same way. The numbers and flags go into the new
  // destructor info, and the name "pair" is kept.
  auto kd = constrRuleToDestrRule(k, 3, true, false);
  ASSERT_EQ(kd.size(), 2u);
  EXPECT_EQ(kd[1]._rPrems, (std::vector<LNFact>{kdFact(b), kuFact(a)}));
  EXPECT_EQ(kd[0]._rConcs, std::vector<LNFact>{kdFact(c)});
  // The KU conclusion has become KD, while the actions and new variables of the constructor rule
  // are dropped.
  EXPECT_TRUE(kd[0]._rActs.empty() && kd[0]._rNewVars.empty());
  EXPECT_EQ(std::get<1>(kd[0]._rInfo).info, destr("pair", 3, true, false));

  EXPECT_EQ(fatalText([&] { destrRuleToDestrRule(k); }), "Not a destructor rule.");
  EXPECT_EQ(fatalText([&] { constrRuleToDestrRule(d, 0, false, false); }),
            "Not a constructor rule.");
  EXPECT_EQ(fatalText([&] { destrRuleToConstrRule(term::AC{term::ACSym::Xor}, 1, k); }),
            "Not a destructor rule.");
  // A rule of the right kind but with no premises or conclusions is refused too, with a different
  // message from that for the wrong kind.
  EXPECT_EQ(fatalText([&] { destrRuleToDestrRule(intrAC(destr("d"), {}, {})); }),
            "Bug in destrRuleToDestrRule. Please report.");
  EXPECT_EQ(fatalText([&] { constrRuleToDestrRule(intrAC(constr("k"), {}, {}), 0, 0, 0); }),
            "Bug in constrRuleToDestrRule. Please report.");
  EXPECT_EQ(fatalText([&] { destrRuleToDestrRule(protoAC("A", {}, {})); }),
            "Not a destructor rule.");
}

TEST(IntruderRules, DestructorToXorConstructors) {
  const term::FunSym xorSym = term::AC{term::ACSym::Xor};
  const LNTerm e = term::fAppAC<LNTerm>(term::ACSym::Xor, {a, b});
  const LNTerm z1 = var("z", term::LSortMsg, 1);
  auto d = intrAC(destr("xor"), {kdFact(e), kuFact(a)}, {kdFact(b)});
  // The 3 is the number of premises wanted: d has two, so the variable z.1 is added, and the three
  // premises have 3! = 6 orderings, one rule for each.
  auto cs = destrRuleToConstrRule(xorSym, 3, d);
  ASSERT_EQ(cs.size(), 6u);
  // The added z.1 is also joined to the conclusion by exclusive or, so b becomes b xor z.1.
  const LNFact out = kuFact(term::fAppAC<LNTerm>(term::ACSym::Xor, {b, z1}));
  EXPECT_EQ(cs[0]._rConcs, std::vector<LNFact>{out});
  EXPECT_EQ(cs[0]._rActs, std::vector<LNFact>{out});
  EXPECT_EQ(cs[0]._rPrems, (std::vector<LNFact>{kuFact(e), kuFact(a), kuFact(z1)}));
  // The rules follow the sequence of orderings: the last one keeps the first premise and swaps the
  // other two.
  EXPECT_EQ(cs[5]._rPrems, (std::vector<LNFact>{kuFact(e), kuFact(z1), kuFact(a)}));
  EXPECT_EQ(std::get<1>(cs[0]._rInfo).info, constr("xor"));

  // An exclusive-or conclusion is extended flat; no extra variables when n is small; other
  // conclusions pass unchanged.
  const LNTerm cd = term::fAppAC<LNTerm>(term::ACSym::Xor, {c, x});
  auto d2 =
      intrAC(destr("xor"), {kdFact(e)}, {kdFact(cd), st("Other", {a}), LNFact{KDFact{}, {}, {}}});
  // One premise and a wanted count of 2 add one variable, which gives 2! = 2 rules.
  auto cs2 = destrRuleToConstrRule(xorSym, 2, d2);
  ASSERT_EQ(cs2.size(), 2u);
  EXPECT_EQ(cs2[0]._rConcs[0], kuFact(term::fAppAC<LNTerm>(term::ACSym::Xor, {c, x, z1})));
  EXPECT_EQ(cs2[0]._rConcs[1], st("Other", {a}));
  // A KD fact without a term has nothing to extend and stays KD.
  EXPECT_EQ(cs2[0]._rConcs[2], (LNFact{KDFact{}, {}, {}}));
  // The wanted count equals the single premise, so no variable is added and one rule results.
  auto cs3 = destrRuleToConstrRule(xorSym, 1, d2);
  ASSERT_EQ(cs3.size(), 1u);
  EXPECT_EQ(cs3[0]._rPrems, std::vector<LNFact>{kuFact(e)});

  // Early exit: the first match only.
  int seen = 0;
  // The result reports that the callback stopped the walk, here at the second of six rules.
  EXPECT_TRUE(forEachDestrToConstrRule(xorSym, 3, d, [&](const RuleAC&) { return ++seen == 2; }));
  EXPECT_EQ(seen, 2);
}

TEST(RuleTransform, DiffLabelsActionsAndNewVars) {
  auto r = protoAC("A", {st("P", {x})}, {st("Q", {x})}, {st("Act", {x})});
  // The label is the prefix DiffProto followed by the rule name.
  const std::string l = diffLabel(r);
  EXPECT_EQ(l, "DiffProtoA");
  auto lab = addDiffLabel(r, l);
  EXPECT_EQ(lab._rActs.back(), diffLabelFact(l));
  EXPECT_EQ(removeDiffLabel(lab, l), r);
  // The label goes in once through addAction, at the front, and again through addDiffLabel.
  // Removal must clear it wherever it stands and leave the label Other alone.
  auto twice = addDiffLabel(addDiffLabel(addAction(r, diffLabelFact(l)), l), "Other");
  EXPECT_EQ(removeDiffLabel(twice, l)._rActs,
            (std::vector<LNFact>{st("Act", {x}), diffLabelFact("Other")}));
  // Kept: persistent, arity 1, with a term.
  std::vector<LNFact> keep{LNFact{ProtoFact{Persistent, l, 0}, {}, {}},
                           LNFact{ProtoFact{Linear, l, 1}, {}, {}}, st(l.c_str(), {x})};
  EXPECT_EQ(withoutDiffLabel(keep, l), keep);

  // The plain comparison is directional: the label may be extra in the second rule, not in the
  // first. The Sym form accepts either side.
  EXPECT_TRUE(equalRuleUpToDiffAnnotation(r, lab));
  EXPECT_FALSE(equalRuleUpToDiffAnnotation(lab, r));
  EXPECT_TRUE(equalRuleUpToDiffAnnotationSym(lab, r));
  EXPECT_TRUE(equalRuleUpToDiffAnnotationSym(r, lab));
  auto nv = r;
  nv._rNewVars = {y};
  // New variables count for this equality, while the comparison on the next line ignores them.
  EXPECT_FALSE(equalRuleUpToDiffAnnotation(r, nv));
  EXPECT_TRUE(compareRulesUpToNewVars(r, nv) == 0);
  auto other = protoAC("A", {st("P", {y})}, {st("Q", {x})}, {st("B", {})});
  // Both the premises and the actions differ, and the premises decide the result.
  EXPECT_TRUE(compareRulesUpToNewVars(r, other) == (r._rPrems <=> other._rPrems));

  auto ann = st("Act", {x});
  // Annotations do not count when looking for an existing action, so the annotated Act(x) is taken
  // as present and the rule is unchanged.
  ann.factAnnotations.insert(SolveFirst);
  EXPECT_EQ(addAction(r, ann), r);
  EXPECT_EQ(addAction(r, st("New", {}))._rActs.front(), st("New", {}));
  EXPECT_TRUE(containsNewVars(r));
  EXPECT_FALSE(containsNewVars(nv));
}

TEST(RuleTransform, MacrosRecomputeNewVariables) {
  auto r = protoE(stand("A"), {st("P", {x})}, {st("Q", {x, y})}, {st("Act", {a})});
  // A deliberately false entry shows that the list is computed anew, even when there are no macros
  // to apply. The new variables are those of actions and conclusions that no premise has: a and y,
  // but not x.
  r._rNewVars = {var("wrong")};
  auto m = applyMacroInRule({}, r);
  EXPECT_EQ(m._rNewVars, (std::vector<LNTerm>{a, y}));
  EXPECT_EQ(m._rPrems, r._rPrems);
}

TEST(RuleTransform, TrivialVariants) {
  auto e = protoE(stand("A"), {st("P", {x})}, {});
  // The names A and B differ on purpose: they play no part in whether the variant is trivial.
  ProtoRuleAC ac{acInfo(stand("B")), e._rPrems, {}, {}, {}};
  EXPECT_TRUE(isTrivialProtoVariantAC(ac, e));
  // One more substitution, even an empty one, makes the variants non-trivial.
  ac._rInfo._pracVariants.getDisj.push_back({});
  EXPECT_FALSE(isTrivialProtoVariantAC(ac, e));
  // A single substitution that really replaces something, x by y, is not trivial either.
  ac._rInfo._pracVariants = {{term::LNSubstVFresh{{{LVar("x", term::LSortMsg, 0), y}}}}};
  EXPECT_FALSE(isTrivialProtoVariantAC(ac, e));
}

TEST(RuleCompare, ActionsTermsAndAnnotations) {
  const LNFact A = st("A", {}), B = st("B", {}), C = st("C", {});
  // The second list must occur in the first in the same order, with gaps allowed: A, C fits into
  // A, B, C, but B, A does not fit into A, B.
  EXPECT_TRUE(compareActions({A, B, C}, {A, C}));
  EXPECT_FALSE(compareActions({A, B}, {B, A}));
  EXPECT_TRUE(compareActions({A}, {}));
  EXPECT_FALSE(compareActions({}, {A}));

  auto ra = protoE(stand("R"), {st("P", {x})}, {}, {A, B, C});
  auto rb = protoAC("R", {st("P", {x})}, {}, {A, C});
  // The first rule may have the extra actions, here B, and the order still matters: C, A fails
  // below. Swapping the rules fails as well.
  EXPECT_TRUE(equalUpToAddedActions(ra, rb));
  rb._rActs = {C, A};
  EXPECT_FALSE(equalUpToAddedActions(ra, rb));
  rb._rActs = {};
  EXPECT_TRUE(equalUpToAddedActions(ra, rb));
  EXPECT_FALSE(equalUpToAddedActions(rb, ra));

  auto t1 = protoAC("R", {st("P", {x})}, {st("Q", {x})});
  auto t2 = protoAC("R", {st("P", {y})}, {st("Q", {a})});
  // Facts are compared by tag and number while their terms may differ; one more premise breaks the
  // match.
  EXPECT_TRUE(equalUpToTerms(t1, t2));
  t2._rPrems.push_back(st("P", {y}));
  EXPECT_FALSE(equalUpToTerms(t1, t2));

  auto u1 = protoAC("R", {}, {}, {A, A});
  auto u2 = protoAC("R", {}, {}, {A, B});
  // Each action of the first rule needs an equal one in the second, and repeats may share it: A, A
  // matches A, B. In the other direction B finds no partner.
  EXPECT_TRUE(equalRuleUpToAnnotations(u1, u2));
  EXPECT_FALSE(equalRuleUpToAnnotations(u2, u1));
}

TEST(RuleCompare, SubstListPairs) {
  const LNTerm u = var("u"), v = var("v"), w = var("w"), zz = var("z");
  // Terms are paired by position. The compound f(y) yields no pair but still uses up v, so z is
  // paired with w.
  auto ps = substList({x, app("f", {y}), zz}, {u, v, w});
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[0].first, LVar("x", term::LSortMsg, 0));
  EXPECT_EQ(ps[1].second, w);
  // Lists of different length are a fatal error, not a shorter result.
  EXPECT_EQ(fatalText([&] {
              substList({x, y}, {u, v, w});
            }),
            "getSubstitutionsFixingNewVars: different number of new variables");
}

TEST(RuleInstances, FreshSupplyNeverRepeatsVariables) {
  auto r = protoAC("A", {st("P", {x}), kuFact(y)}, {st("Q", {x, y})}, {}, {y});
  std::get<0>(r._rInfo).info._pracLoopBreakers = {PremIdx{1}};
  // Both instances draw from this one supply, which moves on with each use; starting a second
  // supply at 0 could repeat the variables of the first instance.
  utils::FreshState supply(0);
  auto [i1, v1] = someRuleACInst(r, supply);
  auto [i2, v2] = someRuleACInst(r, supply);
  auto f1 = term::frees(i1), f2 = term::frees(i2);
  for (const auto& v : f1) EXPECT_FALSE(f2.contains(v)) << utils::show(v);
  EXPECT_EQ(f1.size(), 2u);
  // Same shape, consistent renaming.
  EXPECT_EQ(i1._rPrems[0].factTerms[0], i1._rConcs[0].factTerms[0]);
  ASSERT_TRUE(v1.has_value());
  const auto& info = std::get<0>(i1._rInfo).info;
  // The name and the loop breakers are carried over into the info of the instance.
  EXPECT_EQ(info._praciName, ProtoRuleName(stand("A")));
  EXPECT_EQ(info._praciLoopBreakers, std::vector<PremIdx>{PremIdx{1}});

  // An intruder rule keeps its info and has no variants.
  auto ir = intrAC(destr("d", 2), {kdFact(x)}, {kdFact(y)});
  auto [ii, iv] = someRuleACInst(ir, supply);
  // A missing value means that the rule kind has no variants, which differs from a protocol rule
  // whose list of variants is empty.
  EXPECT_FALSE(iv.has_value());
  EXPECT_EQ(ii._rInfo, RuleACInstInfo(IntrInfo<IntrRuleACInfo>{destr("d", 2)}));
  EXPECT_NE(ii._rPrems, ir._rPrems);

  // The single empty substitution, and an empty disjunction, are still present.
  EXPECT_EQ(splitRuleAC(protoAC("T", {}, {})).second,
            RuleVariants(utils::Disj<term::LNSubstVFresh>{{term::LNSubstVFresh{}}}));
  auto empty = r;
  // An empty disjunction must come back as a present but empty value, so the caller can tell it
  // from an intruder rule.
  std::get<0>(empty._rInfo).info._pracVariants = {};
  auto [ei, ev] = someRuleACInst(empty, supply);
  ASSERT_TRUE(ev.has_value());
  EXPECT_TRUE(ev->empty());

  // Renaming leaves the rule's single empty variant as it is.
  const RuleVariants variants = splitRuleAC(r).second;
  ASSERT_TRUE(variants.has_value());

  // Avoiding: both variables are renamed, consistently, and none to one of the avoided value.
  auto [ai, av] = someRuleACInstAvoiding(r, i1);
  const auto fa = term::frees(ai);
  EXPECT_EQ(fa.size(), 2u);
  for (const auto& v : fa) EXPECT_FALSE(f1.contains(v)) << utils::show(v);
  EXPECT_EQ(ai._rPrems[0].factTerms[0], ai._rConcs[0].factTerms[0]);
  EXPECT_EQ(ai._rPrems[1].factTerms[0], ai._rConcs[0].factTerms[1]);
  EXPECT_EQ(av, variants);

  // Fixing: the range variables of the substitution stay, the rest is renamed consistently.
  const LNTerm keep = var("keep", term::LSortMsg, 99);
  // The substitution is applied as well: x becomes keep, and keep then stays out of the renaming,
  // while y still gets a new name in both places.
  term::LNSubst s{{{LVar("x", term::LSortMsg, 0), keep}}};
  auto [fi, fv] = someRuleACInstFixing(r, s, supply);
  EXPECT_EQ(fi._rPrems[0], st("P", {keep}));
  const LNTerm y1 = fi._rPrems[1].factTerms[0];
  EXPECT_NE(y1, y);
  EXPECT_EQ(fi._rConcs[0], st("Q", {keep, y1}));
  EXPECT_EQ(fv, variants);
  // Combines both demands: keep stays fixed, and the renamed y must not be a variable of i1.
  auto [gi, gv] = someRuleACInstAvoidingFixing(r, i1, s);
  EXPECT_EQ(gi._rPrems[0], st("P", {keep}));
  const LNTerm y2 = gi._rPrems[1].factTerms[0];
  EXPECT_NE(y2, y);
  for (const auto& v : term::frees(y2)) EXPECT_FALSE(f1.contains(v)) << utils::show(v);
  EXPECT_EQ(gi._rConcs[0], st("Q", {keep, y2}));
  EXPECT_EQ(gv, variants);
}

TEST(RuleInstances, SubstitutionsFixingNewVars) {
  const LNTerm px = var("x", term::LSortPub), py = var("y", term::LSortPub);
  const LNTerm n = var("n", term::LSortFresh), m = var("m", term::LSortFresh);
  // splitRuleAC turns the rule into an instance; the rules differ in their new variables alone.
  auto rule = [](std::vector<LNTerm> nv) {
    return splitRuleAC(protoAC("A", {}, {}, {}, nv)).first;
  };
  auto fix = [&](std::vector<LNTerm> a1, std::vector<LNTerm> a2) {
    return getSubstitutionsFixingNewVars(rule(a1), rule(a2));
  };
  EXPECT_EQ(fix({}, {}), term::LNSubst{});
  // The substitution maps new variables of the second rule to those of the first, so x is sent to
  // y.
  EXPECT_EQ(fix({py}, {px}), (term::LNSubst{{{LVar("x", term::LSortPub, 0), py}}}));
  // A public variable may be mapped to a fresh one.
  EXPECT_EQ(fix({n}, {px}), (term::LNSubst{{{LVar("x", term::LSortPub, 0), n}}}));
  // Two different fresh variables cannot be matched, and the result is empty. An equal pair, as in
  // the next check, is recorded as a mapping to itself.
  EXPECT_FALSE(fix({m}, {n}));
  EXPECT_EQ(fix({n}, {n}), (term::LNSubst{{{LVar("n", term::LSortFresh, 0), n}}}));
  // The lists have different lengths, but the mismatch of m and n is met first and gives an empty
  // result. In the next check n matches n, so the missing partner of m is reached and is fatal.
  EXPECT_FALSE(fix({m}, {n, n}));
  EXPECT_EQ(fatalText([&] {
              fix({n}, {n, m});
            }),
            "getSubstitutionsFixingNewVars: different number of new variables");
  auto intr = splitRuleAC(intrAC(IRecvRule{}, {}, {})).first;
  // An intruder rule is refused on either side.
  EXPECT_EQ(fatalText([&] { getSubstitutionsFixingNewVars(rule({}), intr); }),
            "getSubstitutionsFixingNewVars: not called on a protocol rule");
  EXPECT_EQ(fatalText([&] { getSubstitutionsFixingNewVars(intr, rule({})); }),
            "getSubstitutionsFixingNewVars: not called on a protocol rule");
}

TEST(RuleUnify, SyntacticRenamingAndInstances) {
  // Without AC symbols the native unifier answers; no Maude needed.
  auto r1 = protoAC("A", {st("P", {x})}, {st("Q", {x, y})});
  auto r2 = protoAC("A", {st("P", {a})}, {st("Q", {a, b})});
  // x is renamed to a and y to b, one to one.
  EXPECT_TRUE(equalRuleUpToRenaming(r1, r2, nullptr));
  auto r3 = protoAC("A", {st("P", {a})}, {st("Q", {a, a})});
  // Unifying the rules would send both x and y to a, and merging two variables is not a renaming.
  EXPECT_FALSE(equalRuleUpToRenaming(r1, r3, nullptr));
  // One more action is a different rule.
  auto more = r2;
  more._rActs.push_back(st("Extra", {}));
  EXPECT_FALSE(equalRuleUpToRenaming(r1, more, nullptr));
  auto tags = protoAC("A", {st("P", {a})}, {st("R", {a, b})});
  EXPECT_FALSE(equalRuleUpToRenaming(r1, tags, nullptr));
  auto arity = protoAC("A", {st("P", {a})}, {st("Q", {a})});
  // The tag says arity 2, as in r1, but the fact holds one term, so the number of terms must be
  // compared too.
  arity._rConcs[0].factTag = ProtoFact{Linear, "Q", 2};
  EXPECT_FALSE(equalRuleUpToRenaming(r1, arity, nullptr));
  // The infos differ in their function names, which rules out a renaming before the facts matter.
  EXPECT_FALSE(equalRuleUpToRenaming(intrAC(constr("f"), {kuFact(x)}, {}),
                                     intrAC(constr("g"), {kuFact(a)}, {}), nullptr));

  auto i1 = splitRuleAC(protoAC("A", {st("P", {x})}, {st("Q", {x})}, {st("X", {})})).first;
  auto i2 = splitRuleAC(protoAC("A", {st("P", {a})}, {st("Q", {b})}, {st("Y", {a})})).first;
  // x must equal a and also b, which has one unifier. The different actions X and Y do not prevent
  // it, because actions are not unified.
  auto us = unifyRuleACInstEqs({{i1, i2}}, nullptr);
  EXPECT_EQ(us.size(), 1u);
  EXPECT_TRUE(unifiableRuleACInsts(i1, i2, nullptr));
  auto intr = splitRuleAC(intrAC(IRecvRule{}, {st("P", {a})}, {st("Q", {b})})).first;
  // A protocol rule and an intruder rule have different infos, so there is no unifier even though
  // the facts would fit.
  EXPECT_TRUE(unifyRuleACInstEqs({{i1, intr}}, nullptr).empty());
  auto lb = i2;
  // Loop breakers belong to the info that must be equal, so this one change stops a pair that
  // unified above.
  std::get<0>(lb._rInfo).info._praciLoopBreakers = {PremIdx{0}};
  EXPECT_FALSE(unifiableRuleACInsts(i1, lb, nullptr));
}

}  // namespace rule_ops_test
}  // namespace diduro
