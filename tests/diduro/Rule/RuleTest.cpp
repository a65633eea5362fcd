// The rule record: names, attributes, indices, classification, conversions, values and the term
// layer's classes.
#include <gtest/gtest.h>

#include "Diduro/Rule/Rule.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace rule_test {

using namespace diduro::testing;
using term::LNTerm;
using term::LVar;

// The term tests below look x up as LVar("x", LSortMsg, 0), so they rely on var giving a message
// variable with index 0.
const LNTerm x = var("x"), y = var("y"), z = var("z");

TEST(RuleNames, PrintedPlainDiffAndCaseNames) {
  // A name is a variant: alternative 0 holds a protocol rule, alternative 1 an intruder rule. In
  // these rows a printed name gains an underscore when it equals a reserved name or already starts
  // with an underscore. A user rule "Fresh" thus prints "_Fresh" and stays apart from the built-in
  // FreshRule, which prints "Fresh". The test uses the finished name: constr("oerce") gets its
  // prefix c first, becomes "coerce", which is reserved, and so prints "_coerce".
  struct Row {
    RuleName n;
    std::string printed, plain, diff;
  } rows[] = {
      {ProtoInfo<ProtoRuleName>{stand("Fresh")}, "_Fresh", "Fresh", "ProtoFresh"},
      {ProtoInfo<ProtoRuleName>{stand("_x")}, "__x", "_x", "Proto_x"},
      {ProtoInfo<ProtoRuleName>{stand("nat")}, "nat", "nat", "Protonat"},
      {ProtoInfo<ProtoRuleName>{stand("coerce")}, "_coerce", "coerce", "Protocoerce"},
      {ProtoInfo<ProtoRuleName>{FreshRule{}}, "Fresh", "FreshRule", "ProtoFreshRule"},
      {IntrInfo<IntrRuleACInfo>{constr("pair")}, "cpair", "Constrcpair", "IntrConstrcpair"},
      {IntrInfo<IntrRuleACInfo>{constr("oerce")}, "_coerce", "Constr_coerce", "IntrConstr_coerce"},
      {IntrInfo<IntrRuleACInfo>{destr("fst", 3, true)}, "dfst", "Destrdfst", "IntrDestrdfst"},
      {IntrInfo<IntrRuleACInfo>{IRecvRule{}}, "irecv", "Recv", "IntrRecv"},
      {IntrInfo<IntrRuleACInfo>{ISendRule{}}, "isend", "Send", "IntrSend"},
      {IntrInfo<IntrRuleACInfo>{NatConstrRule{}}, "nat", "NatConstr", "IntrNatConstr"},
      {IntrInfo<IntrRuleACInfo>{IEqualityRule{}}, "iequality", "Equality", "IntrEquality"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ruleNameText(r.n), r.printed);
    // The plain name leaves out the escaping underscore for protocol rules, and the diff name is
    // the plain name behind "Proto" or "Intr". That prefix keeps the two families apart.
    EXPECT_EQ(plainRuleName(r.n), r.plain);
    EXPECT_EQ(plainRuleNameDiff(r.n), r.diff);
    // Every intruder rule's dot name is its printed name.
    if (r.n.index() == 1) {
      EXPECT_EQ(dotRuleName(r.n, false), r.printed);
    }
  }
  // The comparison fixes the order as well as the content. "nat" is not in the list, which is why
  // the user rule "nat" above prints without an underscore.
  EXPECT_EQ(reservedRuleNames(), (std::vector<std::string>{"Fresh", "irecv", "isend", "coerce",
                                                           "fresh", "pub", "iequality"}));
  // One rule through three accessors: getRuleName returns the raw name, while the case name and
  // the pretty printer both apply the reserved-name escape.
  auto r = protoE(stand("fresh"), {}, {});
  EXPECT_EQ(showRuleCaseName(r), "_fresh");
  EXPECT_EQ(getRuleName(r), "fresh");
  EXPECT_EQ(utils::render(prettyRuleName(r)), "_fresh");
}

TEST(RuleNames, TrimmedAndDotNames) {
  // The cut suffix is underscore, digits, underscore, digits, and it has to fill the end of the
  // name. "a_b_1" has only one such group and stays whole, as does "x_1a_2", because "1a" is not
  // all digits. The digits may be missing, so "a__" becomes "a", and a name that is nothing but
  // the suffix becomes empty.
  const std::pair<const char*, const char*> trims[] = {
      {"out_c_0_12", "out_c"}, {"a_1", "a_1"}, {"a_b_1", "a_b_1"},
      {"x_1a_2", "x_1a_2"},    {"a__", "a"},   {"_1_2", ""}};
  for (auto [n, t] : trims) EXPECT_EQ(trimPlicoName(n), t) << n;
  auto dot = [](const char* n, bool plico) {
    return dotRuleName(ProtoInfo<ProtoRuleName>{stand(n)}, plico);
  };
  // With the flag set the name is trimmed first and a leading "new" is then replaced: "new_k_0_1"
  // becomes "new_k" and then the Greek letter, a space and "_k". The reserved-name escape is not
  // applied on this path, so "Fresh" stays "Fresh". Without the flag the printed name is used
  // unchanged.
  EXPECT_EQ(dot("new_k_0_1", true), "\u03bd _k");
  EXPECT_EQ(dot("new", true), "\u03bd ");
  EXPECT_EQ(dot("eventA_0_1", true), "eventA");
  EXPECT_EQ(dot("Fresh", true), "Fresh");
  EXPECT_EQ(dot("new_k_0_1", false), "new_k_0_1");
  EXPECT_EQ(dot("Fresh", false), "_Fresh");
  // Here the caller passes no flag; it is read from the rule's own attributes.
  RuleAttributes plico;
  plico.isPLiCoRule = true;
  EXPECT_EQ(showDotRuleCaseName(protoE(stand("new_n_0_1"), {}, {}, {}, plico)), "\u03bd _n");
}

TEST(RuleClassify, PredicatesOnEveryIntruderKind) {
  // constr, destr, subterm, constant, pub, nat, iequality
  struct Row {
    // The four flags are the expected answers of isConstrRule, isDestrRule, isSubtermRule and
    // isConstantRule, in that order. For destruction rules the last two simply follow the two
    // booleans stored in the rule. The equality rule has no such booleans, yet counts as both a
    // destruction and a subterm rule, and coerce counts as a construction rule.
    IntrRuleACInfo i;
    bool c, d, s, k;
  } rows[] = {
      {constr("f"), true, false, false, false},
      {destr("f", 0, false, true), false, true, false, true},
      {destr("f", 0, true, false), false, true, true, false},
      {CoerceRule{}, true, false, false, false},
      {IRecvRule{}, false, false, false, false},
      {ISendRule{}, false, false, false, false},
      {PubConstrRule{}, true, false, false, false},
      {NatConstrRule{}, true, false, false, false},
      {FreshConstrRule{}, true, false, false, false},
      {IEqualityRule{}, false, true, true, false},
  };
  for (const auto& r : rows) {
    auto rule = intrAC(r.i, {}, {});
    // The trace names the intruder kind in a failure message, since the loop body is the same for
    // every row.
    SCOPED_TRACE(utils::show(r.i));
    EXPECT_TRUE(isIntruderRule(rule));
    EXPECT_FALSE(isProtocolRule(rule));
    EXPECT_EQ(isConstrRule(rule), r.c);
    EXPECT_EQ(isDestrRule(rule), r.d);
    EXPECT_EQ(isSubtermRule(rule), r.s);
    EXPECT_EQ(isConstantRule(rule), r.k);
    // Intruder info has no attribute fields, so the accessor answers with the neutral attributes
    // instead of failing.
    EXPECT_EQ(ruleAttributes(rule), memptyAttributes());
  }
  auto p = protoAC("A", {}, {});
  EXPECT_TRUE(isProtocolRule(p));
  // A protocol rule has to be turned down by each intruder predicate, and an ordinary named one by
  // isFreshRule too.
  for (bool b : {isIntruderRule(p), isFreshRule(p), isConstrRule(p), isDestrRule(p),
                 isSubtermRule(p), isCoerceRule(p), isIRecvRule(p)})
    EXPECT_FALSE(b);
  // The fresh rule counts as a protocol rule, so it is built with protoE, not from intruder info.
  EXPECT_TRUE(isFreshRule(protoE(FreshRule{}, {}, {})));
  EXPECT_TRUE(isIRecvRule(intrAC(IRecvRule{}, {}, {})));
}

TEST(RuleIndex, EnumLookupAndAccessors) {
  auto r = protoAC("A", {st("P", {x}), st("Q", {y})}, {st("C", {z})});
  EXPECT_TRUE(enumPrems(protoAC("B", {}, {})).empty());
  // The enumeration pairs each premise with its position, counted from zero, in rule order.
  auto ps = enumPrems(r);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[1].first, PremIdx{1});
  EXPECT_EQ(ps[1].second, st("Q", {y}));
  // Lookups are total: with two premises the valid indices are 0 and 1, and both -1 and 2 give an
  // empty result. The accessors further down throw on the same indices.
  EXPECT_FALSE(lookupPrem(PremIdx{-1}, r));
  EXPECT_FALSE(lookupPrem(PremIdx{2}, r));
  EXPECT_EQ(lookupPrem(PremIdx{1}, r), st("Q", {y}));
  EXPECT_EQ(lookupConc(ConcIdx{0}, r), st("C", {z}));
  EXPECT_FALSE(lookupConc(ConcIdx{1}, r));

  // Setting through the accessor returns a changed rule and leaves r as it was; the checks below
  // still count two premises in r.
  auto r2 = rPrem<RuleACInfo>(PremIdx{0}).set(r, st("N", {}));
  EXPECT_EQ(r2._rPrems, (std::vector<LNFact>{st("N", {}), st("Q", {y})}));
  EXPECT_EQ(rConc<RuleACInfo>(ConcIdx{0}).get(r), st("C", {z}));
  EXPECT_EQ(rActs<RuleACInfo>().set(r, {st("A", {})})._rActs.size(), 1u);
  // The inner handler checks the message and rethrows, because EXPECT_THROW needs to see the
  // exception itself. Without the rethrow the type check would fail.
  EXPECT_THROW(
      {
        try {
          (void)rPrem<RuleACInfo>(PremIdx{2}).get(r);
        } catch (const utils::FatalError& e) {
          EXPECT_EQ(std::string(e.what()), "rPrem: index 2 outside a rule with 2 premises");
          throw;
        }
      },
      utils::FatalError);
  // A negative index is refused too, before it could reach the vector.
  EXPECT_THROW((void)rConc<RuleACInfo>(ConcIdx{-1}).get(r), utils::FatalError);
}

TEST(RuleConvert, IntruderKindsAndRemainingApplications) {
  // The count 4 is the number of remaining applications that the checks below read and change.
  IntrRuleAC i{destr("dec", 4, true, false), {kdFact(x)}, {kdFact(y)}, {}, {}};
  RuleAC ac = ruleACIntrToRuleAC(i);
  // Going to the AC form and back loses nothing. The way back is partial: a protocol rule gives an
  // empty result.
  EXPECT_EQ(ruleACToIntrRuleAC(ac), i);
  EXPECT_FALSE(ruleACToIntrRuleAC(protoAC("A", {}, {})));
  EXPECT_EQ(getRemainingRuleApplications(ac), 4);
  EXPECT_EQ(getRemainingRuleApplications(setRemainingRuleApplications(ac, 7)), 7);
  // Only the count inside the info changes; the facts are carried over.
  EXPECT_EQ(setRemainingRuleApplications(ac, 7)._rPrems, ac._rPrems);
  // Rules without a count read as 0, and setting one is a no-op that returns an equal rule.
  // Callers can therefore use both functions without checking the kind first.
  for (const RuleAC& r : {protoAC("A", {}, {}), intrAC(constr("f"), {}, {})}) {
    EXPECT_EQ(getRemainingRuleApplications(r), 0);
    EXPECT_EQ(setRemainingRuleApplications(r, 9), r);
  }
  // Mapping over the info keeps the facts, also into another kind of info.
  auto mapped = fmapRule(
      [](const IntrRuleACInfo&) {
        // The function returns a different info type, so the mapped rule becomes a ProtoRuleE
        // built around the facts of an intruder rule.
        return ProtoRuleEInfo{FreshRule{}, {}, {}};
      },
      i);
  EXPECT_EQ(mapped._rPrems, i._rPrems);
  EXPECT_EQ(mapped._rConcs, i._rConcs);
  EXPECT_TRUE(isFreshRule(mapped));
  RuleACInst inst = ruleACIntrToRuleACInst(i);
  // The name of an intruder instance is its whole info.
  EXPECT_EQ(ruleName(inst), RuleName(IntrInfo<IntrRuleACInfo>{i._rInfo}));
}

TEST(RuleAttributesTest, CombinationLaws) {
  // The three values overlap on purpose: a and b both have a colour, a and c both have a role, and
  // each of a and b sets a different flag.
  RuleAttributes a, b, c;
  a.ruleColor = utils::RGB{1, utils::Rational(1, 2), 0};
  a.ignoreDerivChecks = true;
  a.role = "A";
  b.ruleColor = utils::RGB{0, 0, 1};
  b.isPLiCoRule = true;
  c.role = "C";
  // The empty attributes are neutral on both sides, and combining a value with itself changes
  // nothing.
  for (const auto& v : {a, b, c}) {
    EXPECT_EQ(combine(memptyAttributes(), v), v);
    EXPECT_EQ(combine(v, memptyAttributes()), v);
    EXPECT_EQ(combine(v, v), v);
  }
  // For optional fields the right-hand value wins if it is present: b's colour replaces a's, but b
  // has no role, so "A" survives. Flags are joined with a logical or, so a flag once set cannot be
  // cleared by combining.
  auto ab = combine(a, b);
  EXPECT_EQ(ab.ruleColor, b.ruleColor);
  EXPECT_TRUE(ab.ignoreDerivChecks && ab.isPLiCoRule);
  EXPECT_EQ(ab.role, "A");
  EXPECT_EQ(combine(a, c).ruleColor, a.ruleColor);
  EXPECT_EQ(combine(a, c).role, "C");
  EXPECT_EQ(combine(combine(a, b), c), combine(a, combine(b, c)));
  // Because combining is associative, the list version may fold from either end. Order still
  // matters, as a later colour or role overrides an earlier one.
  EXPECT_EQ(mconcatAttributes({a, b, c}), combine(a, combine(b, c)));
  EXPECT_EQ(mconcatAttributes({}), memptyAttributes());
  EXPECT_EQ(utils::show(memptyAttributes()),
            "RuleAttributes {ruleColor = Nothing, ruleProcess = Nothing, ignoreDerivChecks = "
            "False, isPLiCoRule = False, role = Nothing}");
  // Colour channels compare by value.
  EXPECT_EQ(utils::Rational(2, 4), utils::Rational(1, 2));
  EXPECT_LT(utils::Rational(1, 3), utils::Rational(1, 2));
  // A channel runs from 0 to 1 and is scaled to a byte: 1 gives ff, 1/2 gives 127.5 and rounds up
  // to 128, which is 80 in hex, and 0 gives 00.
  EXPECT_EQ(utils::rgbToHex(*a.ruleColor), "#ff8000");
}

TEST(RuleValues, OrderOfConstructorsAndFields) {
  // The kind of a name is compared before its fields, so FreshRule comes before a StandRule
  // whatever text that holds.
  EXPECT_LT(ProtoRuleName(FreshRule{}), ProtoRuleName(stand("")));
  EXPECT_LT(ProtoRuleName(stand("")), ProtoRuleName(stand("a")));
  EXPECT_LT(IntrRuleACInfo(NatConstrRule{}), IntrRuleACInfo(FreshConstrRule{}));
  // Kind decides before text here too: "zzz" in a construction rule is smaller than "a" in a
  // destruction rule. Within one kind the fields decide, as with the counts 1 and 2 below.
  EXPECT_LT(constr("zzz"), destr("a"));
  EXPECT_LT(destr("d", 1), destr("d", 2));
  EXPECT_LT(destr("zz", 9), IntrRuleACInfo(CoerceRule{}));
  EXPECT_LT(IntrRuleACInfo(CoerceRule{}), IntrRuleACInfo(IRecvRule{}));
  // Protocol info sorts before intruder info, although "zz" would come after "a" by name.
  RuleACInfo pi{ProtoInfo<ProtoRuleACInfo>{acInfo(stand("zz"))}};
  RuleACInfo ii{IntrInfo<IntrRuleACInfo>{constr("a")}};
  EXPECT_LT(pi, ii);
  // Annotations play no part; new variables do, a prefix first.
  auto a = protoAC("A", {st("P", {x})}, {});
  auto b = a;
  // Code that keeps rules in ordered containers will treat two rules that differ only in this
  // annotation as the same.
  b._rPrems[0].factAnnotations.insert(SolveFirst);
  EXPECT_EQ(a, b);
  auto c = a;
  c._rNewVars = {x};
  auto d = c;
  d._rNewVars.push_back(y);
  EXPECT_NE(a, c);
  EXPECT_LT(a, c);
  EXPECT_LT(c, d);
  // Attributes without a process are smaller than attributes with one.
  RuleAttributes withP;
  withP.ruleProcess = PlainProcess(ProcessNull<ProcessParsedAnnotation, PlicoLVar>{{}});
  EXPECT_LT(memptyAttributes(), withP);
}

TEST(RuleValues, DebugTextsAndBytes) {
  EXPECT_EQ(utils::show(PremIdx{3}), "PremIdx {getPremIdx = 3}");
  std::string s;
  // Precedence 11 is that of a constructor argument, so the record gets parentheses there but not
  // at the outermost level. A negative number is an argument as well, hence "(-1)" below.
  utils::showsPrec(s, 11, PremIdx{3});
  EXPECT_EQ(s, "(PremIdx {getPremIdx = 3})");
  EXPECT_EQ(utils::show(destr("fst", -1, true, false)), "DestrRule \"fst\" (-1) True False");
  EXPECT_EQ(utils::show(RuleName(ProtoInfo<ProtoRuleName>{stand("A")})),
            "ProtoInfo (StandRule \"A\")");
  auto r = protoAC("A", {}, {});
  s.clear();
  utils::showsPrec(s, 11, r);
  EXPECT_EQ(s.front(), '(');
  EXPECT_EQ(s.back(), ')');
  EXPECT_TRUE(
      utils::show(r).starts_with("Rule {_rInfo = ProtoInfo (ProtoRuleACInfo {_pracName = "));

  using B = std::vector<std::uint8_t>;
  // The leading byte is the position of the alternative, counted from zero in the same order the
  // comparisons use. There are nine intruder kinds, so the last one, IEqualityRule, is 8.
  EXPECT_EQ(utils::toBytes(ProtoRuleName(FreshRule{})), B{0});
  EXPECT_EQ(utils::toBytes(IntrRuleACInfo(IEqualityRule{})), B{8});
  auto e = protoE(stand("A"), {st("P", {x})}, {st("Q", {y})}, {st("Act", {})});
  // No tag of its own: the name's tag, the name, the five attribute fields, the restrictions.
  EXPECT_EQ(utils::toBytes(e._rInfo),
            (B{1, 0, 0, 0, 0, 0, 0, 0, 1, 'A', /* attributes */ 0, 0, 0, 0, 0, /* restrictions */ 0,
               0, 0, 0, 0, 0, 0, 0}));
  RuleAttributes full;
  // One third has no finite binary or decimal form, so the round trip only works if the channel is
  // stored as an exact fraction.
  full.ruleColor = utils::RGB{utils::Rational(1, 3), 0, 1};
  full.ruleProcess = PlainProcess(ProcessNull<ProcessParsedAnnotation, PlicoLVar>{{}});
  full.ignoreDerivChecks = true;
  full.role = "R";
  e._rInfo._preAttributes = full;
  EXPECT_EQ(utils::fromBytes<ProtoRuleE>(utils::toBytes(e)), e);
  RuleACInst inst{RuleACInstInfo{IntrInfo<IntrRuleACInfo>{destr("d", 2, true, true)}},
                  {kdFact(x)},
                  {},
                  {},
                  {x}};
  EXPECT_EQ(utils::fromBytes<RuleACInst>(utils::toBytes(inst)), inst);
  // The first byte chooses intruder over protocol info, the second is the tag of IRecvRule, the
  // fourth kind.
  EXPECT_EQ(utils::toBytes(RuleACInstInfo(IntrInfo<IntrRuleACInfo>{IRecvRule{}})), (B{1, 3}));
  // The first tag past the valid range, 2 for protocol names and 9 for intruder kinds, must throw
  // a decode error.
  EXPECT_THROW(utils::fromBytes<ProtoRuleName>(B{2}), utils::DecodeError);
  EXPECT_THROW(utils::fromBytes<IntrRuleACInfo>(B{9}), utils::DecodeError);
}

TEST(RuleTerms, SizeFreesOccurrencesAndSubstitution) {
  auto r = protoE(stand("A"), {st("P", {app("f", {x, app("g", {y})})})}, {});
  // The size counts the symbols in the terms: f, x, g and y make 4. The fact around them adds
  // nothing, so a rule without facts has size 0.
  EXPECT_EQ(ruleSize(r), 4u);
  EXPECT_EQ(sizeOf(protoE(stand("A"), {}, {})), 0u);

  // x twice in premises and once as new variable; w only as new variable.
  const LNTerm w = var("w");
  IntrRuleAC i{constr("f"), {kuFact(x), kuFact(x)}, {}, {}, {x, w}};
  std::vector<LVar> seen;
  term::foldFrees([&](const LVar& v) { seen.push_back(v); }, i);
  // Each occurrence is reported, repeats included: x from both premises and again as new variable,
  // then w.
  EXPECT_EQ(seen.size(), 4u);
  std::vector<term::Occurrence> occs;
  term::foldFreesOcc([&](const term::Occurrence& c, const LVar&) { occs.push_back(c); },
                     term::Occurrence{"top"}, i);
  // The walk with positions makes only two calls for the same rule. A path grows at the front, so
  // the starting entry "top" ends up last and the fact's tag comes first.
  ASSERT_EQ(occs.size(), 2u);
  EXPECT_EQ(occs[0], (term::Occurrence{"KUFact", "fst", "ConstrRule \"f\"", "top"}));
  EXPECT_TRUE(term::frees(IntrRuleAC{constr("f"), {}, {}, {}, {}}).empty());

  // Embedded restrictions: reported by foldFrees, never substituted.
  auto fx = SyntacticLNFormula::ato(
      SyntacticLNAtom(EqE<term::BLTerm>{term::freeTerm(x), term::freeTerm(x)}));
  ProtoRuleE e = protoE(stand("A"), {st("P", {x})}, {});
  e._rInfo._preRestriction = {fx};
  // The x in the restriction must be visible to frees, for example to a caller who picks unused
  // variables.
  EXPECT_TRUE(term::frees(e._rInfo).contains(LVar("x", term::LSortMsg, 0)));
  term::LNSubst s{{{LVar("x", term::LSortMsg, 0), y}}};
  auto e2 = term::apply(s, e);
  // The premise changes from P(x) to P(y), while the info keeps its x = x. Code that substitutes
  // in a rule with restrictions cannot count on the two staying in step.
  EXPECT_EQ(e2._rPrems[0], st("P", {y}));
  EXPECT_EQ(e2._rInfo, e._rInfo);

  // The variants of a RuleAC are visited; mapFrees runs the info first.
  RuleAC ac = protoAC("A", {st("P", {y})}, {});
  // This replaces the trivial variant from acInfo with one that maps x to z. Only x shows up in
  // the order below: the walk visits the variables a fresh substitution is defined on, not those
  // in its range.
  std::get<0>(ac._rInfo).info._pracVariants = {
      {term::LNSubstVFresh{{{LVar("x", term::LSortMsg, 0), z}}}}};
  std::vector<std::string> order;
  // The mapping returns each variable unchanged and serves only to record the order of visits.
  // That order matters to callers whose function keeps state, such as one that hands out new
  // names.
  term::mapFrees(
      [&](const LVar& v) {
        order.push_back(v.name);
        return v;
      },
      ac);
  EXPECT_EQ(order, (std::vector<std::string>{"x", "y"}));
}

}  // namespace rule_test
}  // namespace diduro
