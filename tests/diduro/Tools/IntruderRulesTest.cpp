// Intruder rules that need no Maude: the special rules, rule names and D-rule tests, the rules of
// user equations, the fixed xor, multiset and natural-number lists, and the pruning of rule sets.
#include <gtest/gtest.h>

#include "Diduro/Tools/IntruderRules.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace intruder_rules_test {

using namespace diduro::testing;
using term::LNTerm;

// These tests compare the rules built by the intruder-rule functions with expected rules written
// out by hand, mostly as whole vectors, so the order of rules and premises matters as well as
// their content. The small helpers build both sides: terms and equations go in, and intr spells
// out the rule that should come back. Later tests feed hand-made rules to the pruning and
// premise-weakening functions. No Maude process is started, and the tests share only constants, so
// they can run in any order.
const LNTerm x = var("x"), x1 = var("x", term::LSortMsg, 1), y = var("y"), z = var("z");

// Arguments follow the order info, premises, conclusions, actions, new variables. The last two
// default to empty, so an expected destructor rule stops after its conclusions, while constructor
// rules repeat their conclusion as the action.
IntrRuleAC intr(IntrRuleACInfo i, std::vector<LNFact> ps, std::vector<LNFact> cs,
                std::vector<LNFact> as = {}, std::vector<LNTerm> nv = {}) {
  return IntrRuleAC{std::move(i), std::move(ps), std::move(cs), std::move(as), std::move(nv)};
}
term::NoEq sym(const char* n, std::int64_t arity, term::Privacy p = term::Public) {
  return term::NoEq{n, arity, p, term::Constructor};
}
LNTerm con(const char* n, term::Privacy p = term::Public) {
  return term::fAppNoEq<LNTerm>(sym(n, 0, p), std::vector<LNTerm>{});
}
LNTerm priv(const char* f, std::vector<LNTerm> args) {
  // The arity is read from args in a statement of its own, before the next line moves args away.
  // Symbol and argument count therefore agree for any list passed in.
  const term::NoEq s = sym(f, static_cast<std::int64_t>(args.size()), term::Private);
  return term::fAppNoEq(s, std::move(args));
}
// A position is a path of argument indices from the root of the left side, counted from 0. In
// f(g(k, h(x)), d) the path {0, 1, 0} enters g, then h, and ends at x. An empty list stands for a
// right side that is not pointed to inside the left one.
term::CtxtStRule eqn(LNTerm lhs, std::vector<term::Position> ps, LNTerm rhs) {
  return term::CtxtStRule{std::move(lhs), term::StRhs{std::move(ps), std::move(rhs)}};
}
// Returns the message of a FatalError, or a fixed marker when f finishes normally, so a missing
// error shows up as a readable mismatch in the comparison. Exceptions of other types pass through
// and fail the test.
std::string fatalText(const std::function<void()>& f) {
  try {
    f();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "(no error)";
}
// Rule names join a prefix for the kind to the stored name: a destructor "_f_0" reads "Destrd_f_0"
// and a constructor "_f" reads "Constrc_f". Comparing names checks which rules came out and in
// what order without spelling out their facts.
std::vector<std::string> names(const std::vector<IntrRuleAC>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) out.push_back(getRuleName(r));
  return out;
}

TEST(IntruderRules, SpecialRules) {
  // Both variables are named x like the message variable above and differ from it in sort alone.
  // The comparison therefore also fails if a rule is built with the right name but the wrong sort.
  const LNTerm pub = var("x", term::LSortPub), fr = var("x", term::LSortFresh);
  const std::vector<IntrRuleAC> five{
      intr(CoerceRule{}, {kdFact(x)}, {kuFact(x)}, {kuFact(x)}),
      intr(PubConstrRule{}, {}, {kuFact(pub)}, {kuFact(pub)}, {pub}),
      intr(FreshConstrRule{}, {freshFact(fr)}, {kuFact(fr)}, {kuFact(fr)}),
      intr(ISendRule{}, {kuFact(x)}, {inFact(x)}, {st("K", {x})}),
      intr(IRecvRule{}, {outFact(x)}, {kdFact(x)}),
  };
  EXPECT_EQ(specialIntruderRules(false), five);
  // Passing true must leave the first five rules as they are and append the equality rule at the
  // end. That rule has a KU and a KD premise on the same term and no conclusion.
  auto six = five;
  six.push_back(intr(IEqualityRule{}, {kuFact(x), kdFact(x)}, {}));
  EXPECT_EQ(specialIntruderRules(true), six);
  // The send rule's action is the linear protocol fact K of arity 1.
  EXPECT_EQ(specialIntruderRules(false)[3]._rActs[0].factTag, FactTag(ProtoFact{Linear, "K", 1}));
}

TEST(IntruderRules, BuiltinRuleNames) {
  // The rows hold pointers to what the name functions return, which works because these return
  // references to objects that outlive the call.
  const std::vector<std::pair<const utils::ByteString*, std::string>> rows{
      {&expRuleName(), "_exp"},
      {&invRuleName(), "_inv"},
      {&multRuleName(), "_mult"},
      {&oneRuleName(), "_one"},
      {&dhNeutralRuleName(), "_DH_neutral"},
      {&pmultRuleName(), "_pmult"},
      {&emapRuleName(), "_em"},
      {&xorRuleName(), "_xor"},
      {&zeroRuleName(), "_zero"},
      {&unionRuleName(), "_union"},
  };
  for (const auto& [n, text] : rows) EXPECT_EQ(n->bytes, text);
  // Built once: every call hands out the same object.
  EXPECT_EQ(&expRuleName(), &expRuleName());
}

TEST(IntruderRules, IsDRuleLooksAtTheDestructorNameOnly) {
  auto intrInfo = [](IntrRuleACInfo i) {
    return RuleACInfo{IntrInfo<IntrRuleACInfo>{std::move(i)}};
  };
  for (std::int64_t count : {-1, 0}) {
    SCOPED_TRACE(count);
    // The two flags change together with the count: -1 gives false and true, 0 gives true and
    // false. The same answers are expected in both rounds, which shows that neither count nor
    // flags take part in the test.
    const RuleACInfo d = intrInfo(destr("_exp", count, count == 0, count != 0));
    EXPECT_TRUE(isDRule(term::expSymString, d));
    EXPECT_TRUE(isDRule(utils::ByteString{"exp"}, d));
    EXPECT_FALSE(isDRule(term::pmultSymString, d));
    // The stored name has a leading underscore that the symbol passed in lacks, so "exp" matches
    // "_exp". The match covers the whole name: the prefix "ex" is refused.
    EXPECT_FALSE(isDRule(std::string_view("ex"), d));
  }
  EXPECT_FALSE(isDRule(term::expSymString, intrInfo(constr("_exp"))));
  EXPECT_FALSE(isDRule(term::expSymString, intrInfo(CoerceRule{})));
  // A protocol rule that happens to be called "_exp" is no destructor rule, so the kind of rule is
  // checked and not just its name.
  EXPECT_FALSE(
      isDRule(term::expSymString, RuleACInfo{ProtoInfo<ProtoRuleACInfo>{acInfo(stand("_exp"))}}));

  EXPECT_TRUE(isDExpRule(intrAC(destr("_exp", -1), {kdFact(x)}, {kdFact(x)})));
  EXPECT_FALSE(isDExpRule(protoAC("_exp", {}, {})));
  const RuleACInst inst = ruleACIntrToRuleACInst(intr(destr("_pmult"), {}, {}));
  EXPECT_TRUE(isDPMultRule(inst));
  EXPECT_FALSE(isDEMapRule(inst));
  EXPECT_TRUE(isDEMapRule(ruleACIntrToRuleACInst(intr(destr("_em", 3, true, true), {}, {}))));
}

// ---- User equations ------------------------------------------------------------------------

TEST(SubtermIntruderRules, WalkNamesAndPremiseOrder) {
  const LNTerm k = con("k"), d = con("d");
  const LNTerm hx = app("h", {x}), g = app("g", {k, hx});
  // The walk goes down the path and makes one rule per level above the last index, so a path of
  // three indices gives two rules. Level one deduces from g(k, h(x)) and needs d; level two
  // deduces from h(x) and needs d and k. Siblings from outer levels come before those from inner
  // ones. In the name "_f_g_1_0" the symbols run from the outside in, while the indices start with
  // the inner one.
  auto rs = destructionRules(false, eqn(app("f", {g, d}), {{0, 1, 0}}, x));
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0], intr(destr("_f_0", -1, true, false), {kdFact(g), kuFact(d)}, {kdFact(x)}));
  EXPECT_EQ(rs[1], intr(destr("_f_g_1_0", -1, true, false), {kdFact(hx), kuFact(d), kuFact(k)},
                        {kdFact(x)}));

  // f(x, y) = x: the only index is the last one and the right side a variable.
  EXPECT_TRUE(destructionRules(false, eqn(app("f", {x, y}), {{0}}, x)).empty());
  // f(g(x), y) = x.
  auto one = destructionRules(true, eqn(app("f", {app("g", {x}), y}), {{0, 0}}, x));
  EXPECT_EQ(one, (std::vector<IntrRuleAC>{intr(destr("_f_0", -1, true, false),
                                               {kdFact(app("g", {x})), kuFact(y)}, {kdFact(x)})}));
  // No positions and nothing to deduce: nothing.
  EXPECT_TRUE(destructionRules(true, eqn(app("f", {x}), {}, con("c"))).empty());
}

TEST(SubtermIntruderRules, PrivateSymbolStopsTheWalk) {
  const LNTerm p = priv("p", {app("g", {x})});
  // The path again has three indices, which would give two rules under public symbols. Here only
  // the rule that takes p(g(x)) as a whole comes out, and none starts from g(x) inside it.
  auto rs = destructionRules(false, eqn(app("f", {p, y}), {{0, 0, 0}}, x));
  EXPECT_EQ(rs, (std::vector<IntrRuleAC>{
                    intr(destr("_f_0", -1, true, false), {kdFact(p), kuFact(y)}, {kdFact(x)})}));
  // A right side among the collected arguments makes no rule at that level; the walk goes on.
  const LNTerm ghy = app("g", {app("h", {y})});
  EXPECT_EQ(names(destructionRules(false, eqn(app("f", {ghy, con("c")}), {{0, 0, 0}}, y))),
            (std::vector<std::string>{"Destrd_f_0", "Destrd_f_g_0_0"}));
  // With y in place of the constant, the right side is collected at the first level and stays
  // collected at the next, so both levels are skipped. A rule there would need KU of y only to
  // conclude KD of y.
  EXPECT_TRUE(destructionRules(false, eqn(app("f", {ghy, y}), {{0, 0, 0}}, y)).empty());
}

TEST(SubtermIntruderRules, GroundRightSide) {
  const LNTerm c = con("c"), gc = app("g", {c});
  // The right side is a public constant, which the intruder can build without any rule, so nothing
  // is made outside diff mode. With true the same equation gives one rule, whose last flag marks
  // the constant conclusion.
  const auto rule = eqn(app("f", {gc, y}), {{0, 0}}, c);
  EXPECT_TRUE(destructionRules(false, rule).empty());
  // Walked in diff mode: a constant rule; at the next level the argument is the right side.
  EXPECT_EQ(destructionRules(true, rule),
            (std::vector<IntrRuleAC>{
                intr(destr("_f_0", -1, true, true), {kdFact(gc), kuFact(y)}, {kdFact(c)})}));
  // A private constant is walked in both modes.
  const LNTerm s = con("s", term::Private), gs = app("g", {s});
  // The intruder cannot build a private constant by himself, so deducing it is real gain even
  // outside diff mode.
  EXPECT_EQ(destructionRules(false, eqn(app("f", {gs, y}), {{0, 0}}, s)).size(), 1u);
}

TEST(SubtermIntruderRules, RightSideBuiltAnewIsDeducedAtTheTop) {
  // unblind(sign(blind(m, r), sk), r) = sign(m, sk): the signature on the blinded message is
  // deduced, the factor built; the rule's variants are left to the closing (no subterm flag).
  const LNTerm m = x, r = y, sk = z;
  // The right side sign(m, sk) does not occur in the left side, which holds the signature on
  // blind(m, r) instead. That is why the equation below has no positions and the expected rule has
  // false as its third argument.
  const LNTerm signed_ = app("sign", {app("blind", {m, r}), sk});
  const LNTerm rhs = app("sign", {m, sk});
  for (bool diff : {false, true})
    EXPECT_EQ(destructionRules(diff, eqn(app("unblind", {signed_, r}), {}, rhs)),
              (std::vector<IntrRuleAC>{intr(destr("_unblind_0", -1, false, false),
                                            {kdFact(signed_), kuFact(r)}, {kdFact(rhs)})}))
        << diff;
  // Every argument with a shape is deduced in a rule of its own; a private top symbol gives none.
  EXPECT_EQ(names(destructionRules(
                false, eqn(app("f", {app("g", {x}), app("h", {y})}), {}, app("k", {x, y})))),
            (std::vector<std::string>{"Destrd_f_0", "Destrd_f_1"}));
  // Nobody but the holder of p can apply it, so an equation with p on top offers the intruder no
  // step, although its argument g(x) has a shape.
  EXPECT_TRUE(destructionRules(false, eqn(priv("p", {app("g", {x})}), {}, app("h", {x}))).empty());
  // A constant right side (a signature check's result) the intruder builds himself, but in diff
  // mode it deduces it: comparing the result tells the sides apart.
  const LNTerm check = app("verify", {app("sign", {x, y}), x, app("pk", {y})});
  // Of the three arguments, sign(x, y) at index 0 and pk(y) at index 2 have a shape, while index 1
  // is a bare variable. In diff mode this gives rules numbered 0 and 2, with no rule numbered 1.
  EXPECT_TRUE(destructionRules(false, eqn(check, {}, con("true"))).empty());
  EXPECT_EQ(names(destructionRules(true, eqn(check, {}, con("true")))),
            (std::vector<std::string>{"Destrd_verify_0", "Destrd_verify_2"}));
}

TEST(SubtermIntruderRules, BrokenPositionsAreFatal) {
  // The path {0, 0} reaches the variable x and then asks for an argument below it. Such a path
  // must end in an error and not in an empty list, which would look like an equation without
  // rules.
  EXPECT_EQ(fatalText([] {
              destructionRules(false, eqn(app("f", {x}), {{0, 0}}, x));
            }),
            "IntruderRules.destructionRules: impossible, position invalid");
  // The constant must be private here: for a public one outside diff mode the walk is skipped and
  // the bad path would go unnoticed. Index 2 is out of range because f(x, y) has only the
  // arguments 0 and 1.
  const LNTerm s = con("s", term::Private);
  const std::string beyond = fatalText([&] {
    destructionRules(false, eqn(app("f", {x, y}), {{2, 0}}, s));
  });
  EXPECT_NE(beyond.find("destructionRules"), std::string::npos) << beyond;
  EXPECT_NE(beyond.find("[2,0]"), std::string::npos) << beyond;
  // The path runs through an xor sum. Its arguments can be reordered freely, so an index below it
  // names no definite argument and the path is refused.
  const LNTerm sum = term::fAppAC<LNTerm>(term::Xor, {x, app("g", {y})});
  const std::string ac = fatalText([&] {
    destructionRules(false, eqn(app("f", {sum}), {{0, 1, 0}}, y));
  });
  EXPECT_NE(ac.find("destructionRules"), std::string::npos) << ac;
  EXPECT_NE(ac.find("[0,1,0]"), std::string::npos) << ac;
}

TEST(SubtermIntruderRules, PrivateConstantsInTwoPasses) {
  // sk2 needs sk1, which only the second equation provides.
  const std::vector<PrivateConstantEquation> eqs{{app("h", {con("sk1", term::Private)}), "sk2"},
                                                 {app("g", {x}), "sk1"}};
  // On the first pass h(sk1) cannot be built, since sk1 is private and not yet known, but g(x)
  // yields sk1. On the second pass h(sk1) can be built and yields sk2, so one run through the
  // equations in their given order would miss it.
  EXPECT_EQ(derivablePrivateConstants(eqs, {}), (std::vector<std::string>{"sk1", "sk2"}));
  EXPECT_EQ(derivablePrivateConstants({eqs[0]}, {}), std::vector<std::string>{});
  // The names given at the start lead the result. Duplicates are kept: two equal equations add sk1
  // twice.
  EXPECT_EQ(derivablePrivateConstants({eqs[1], eqs[1]}, {"k"}),
            (std::vector<std::string>{"k", "sk1", "sk1"}));

  // Only the first equation qualifies, because its right side is a private constant. The others
  // end in a variable, a public constant and a private function applied to an argument.
  const std::vector<term::CtxtStRule> rules{
      eqn(app("g", {x}), {}, con("sk1", term::Private)),
      eqn(app("f", {x}), {{0}}, x),
      eqn(app("h", {x}), {}, con("pc")),
      eqn(app("k", {x}), {}, priv("q", {x})),
  };
  EXPECT_EQ(privateConstructorEquations(rules),
            (std::vector<PrivateConstantEquation>{{app("g", {x}), "sk1"}}));
}

TEST(SubtermIntruderRules, WholeSignature) {
  term::MaudeSig raw;
  raw.stFunSyms = {sym("f", 2), sym("g", 1), sym("sk", 0, term::Private),
                   term::NoEq{"dec", 1, term::Public, term::Destructor}};
  const LNTerm sk = con("sk", term::Private);
  raw.stRules = {eqn(app("f", {app("g", {x}), y}), {{0, 0}}, x), eqn(app("g", {y}), {}, sk)};
  const auto rs = subtermIntruderRules(false, term::maudeSig(raw));
  // Destruction rules come first, then constructor rules. The destructor symbol dec gets no
  // constructor rule. The private sk does get one, because g(y) = sk lets the intruder reach it
  // from any y.
  EXPECT_EQ(names(rs),
            (std::vector<std::string>{"Destrd_f_0", "Constrc_f", "Constrc_g", "Constrc_sk"}));
  EXPECT_EQ(rs.back(), intr(constr("_sk"), {}, {kuFact(sk)}, {kuFact(sk)}));
  EXPECT_EQ(rs[1], intr(constr("_f"), {kuFact(x), kuFact(x1)}, {kuFact(app("f", {x, x1}))},
                        {kuFact(app("f", {x, x1}))}));
}

// ---- Fixed lists ---------------------------------------------------------------------------

TEST(IntruderRules, XorMultisetAndNaturalNumberLists) {
  auto xr = [](std::vector<LNTerm> ts) { return term::fAppAC(term::Xor, std::move(ts)); };
  auto un = [](std::vector<LNTerm> ts) { return term::fAppAC(term::Union, std::move(ts)); };
  // The second rule is the first with z taken as zero: y xor z becomes y and x xor z becomes x. It
  // has to be listed separately, since these fixed lists are written out without asking Maude for
  // variants.
  EXPECT_EQ(
      xorIntruderRules(),
      (std::vector<IntrRuleAC>{
          intr(destr("_xor", 1, true, false), {kdFact(xr({x, y})), kuFact(xr({y, z}))},
               {kdFact(xr({x, z}))}),
          intr(destr("_xor", 1, true, false), {kdFact(xr({x, y})), kuFact(y)}, {kdFact(x)}),
          intr(constr("_xor"), {kuFact(x), kuFact(y)}, {kuFact(xr({x, y}))}, {kuFact(xr({x, y}))}),
          intr(constr("_zero"), {}, {kuFact(term::fAppZero<LNTerm>())},
               {kuFact(term::fAppZero<LNTerm>())}),
      }));
  // One destructor rule is enough for both parts: union is associative and commutative, so x can
  // stand for any part of the multiset and a second rule concluding y would add nothing.
  EXPECT_EQ(multisetIntruderRules(),
            (std::vector<IntrRuleAC>{
                intr(destr("_union", 0, true, false), {kdFact(un({x, y}))}, {kdFact(x)}),
                intr(constr("_union"), {kuFact(x), kuFact(y)}, {kuFact(un({x, y}))},
                     {kuFact(un({x, y}))}),
            }));
  const LNTerm n = var("x", term::LSortNat);
  EXPECT_EQ(natIntruderRules(),
            (std::vector<IntrRuleAC>{intr(NatConstrRule{}, {}, {kuFact(n)}, {kuFact(n)}, {n})}));
  // The KD premise comes first.
  EXPECT_EQ(mkDXorRule({z}, {x, y}, z)._rPrems,
            (std::vector<LNFact>{kdFact(z), kuFact(xr({x, y}))}));
  EXPECT_EQ(&xorIntruderRules(), &xorIntruderRules());
}

// ---- Pruning -------------------------------------------------------------------------------

TEST(IntruderRulePruning, KeepIntruderRule) {
  const LNTerm c = con("c");
  struct Row {
    const char* what;
    IntrRuleAC rule;
    bool kept;
  };
  // A rule is dropped when its first premise is KD of a message variable, a later premise is KU of
  // the same variable, the conclusion has no variables and nothing private is needed. Each row
  // marked true breaks one of these conditions. The last row shows that the KU premise is searched
  // for among all later premises, not just the second.
  const std::vector<Row> rows{
      {"no premises", intr(destr("_d"), {}, {kdFact(c)}), true},
      {"first premise KU", intr(destr("_d"), {kuFact(x), kuFact(x)}, {kdFact(c)}), true},
      {"KD of a fresh variable",
       intr(destr("_d"), {kdFact(var("x", term::LSortFresh)), kuFact(var("x", term::LSortFresh))},
            {kdFact(c)}),
       true},
      {"KD of a constant", intr(destr("_d"), {kdFact(c), kuFact(c)}, {kdFact(c)}), true},
      {"derivable directly", intr(destr("_d"), {kdFact(x), kuFact(x)}, {kdFact(c)}), false},
      {"other KU premise", intr(destr("_d"), {kdFact(x), kuFact(x1)}, {kdFact(c)}), true},
      {"conclusion with a variable",
       intr(destr("_d"), {kdFact(x), kuFact(x)}, {kdFact(app("f", {x}))}), true},
      {"private premise",
       intr(destr("_d"), {kdFact(x), kuFact(x), kuFact(con("s", term::Private))}, {kdFact(c)}),
       true},
      {"KU of x later", intr(destr("_d"), {kdFact(x), kuFact(y), kuFact(x)}, {kdFact(c)}), false},
  };
  for (const auto& row : rows) EXPECT_EQ(keepIntruderRule(row.rule), row.kept) << row.what;
}

TEST(IntruderRulePruning, MinimiseKeepsTheLaterOfEqualRules) {
  const LNFact goal = kuFact(app("f", {x, y}));
  const IntrRuleAC a = intr(constr("_a"), {kuFact(x), kuFact(y)}, {goal});
  const IntrRuleAC b = intr(constr("_b"), {kuFact(y), kuFact(x), kuFact(y)}, {goal});
  // Premises are compared as sets, so {x, y} and {y, x, y} count as equal, and the differing rule
  // names play no part. Of such a pair the later rule stays, which also leaves exactly one of two
  // identical rules.
  EXPECT_EQ(minimizeIntruderRules({a, b}), std::vector<IntrRuleAC>{b});
  EXPECT_EQ(minimizeIntruderRules({a, a}), std::vector<IntrRuleAC>{a});

  const IntrRuleAC small = intr(constr("_s"), {kuFact(x)}, {goal});
  const IntrRuleAC big = intr(constr("_l"), {kuFact(x), kuFact(y)}, {goal});
  const IntrRuleAC other = intr(constr("_o"), {kuFact(x), kuFact(y)}, {kuFact(x)});
  // The rule big needs y on top of what small needs for the same conclusion, so it is redundant
  // whether it comes before or after small. The rule other has the premises of big but another
  // conclusion and stays. Survivors keep their input order.
  EXPECT_EQ(minimizeIntruderRules({small, other, big}), (std::vector<IntrRuleAC>{small, other}));
  EXPECT_EQ(minimizeIntruderRules({big, other, small}), (std::vector<IntrRuleAC>{other, small}));

  const IntrRuleAC dropped = intr(destr("_d"), {kdFact(x), kuFact(x)}, {kdFact(con("c"))});
  // Both calls drop the derivable rule, but with true the duplicates stay. Only with false is the
  // list also minimised.
  EXPECT_EQ(pruneIntruderRules(true, {a, a, dropped}), (std::vector<IntrRuleAC>{a, a}));
  EXPECT_EQ(pruneIntruderRules(false, {a, a, dropped}), std::vector<IntrRuleAC>{a});
}

TEST(IntruderRules, CanonizeEMapVariantsAndWeakenedPremises) {
  auto sub = [](std::vector<std::pair<term::LVar, LNTerm>> ps) {
    return term::substFromListVFresh(ps);
  };
  const term::LVar vx("x", term::LSortMsg, 0), vx1("x", term::LSortMsg, 1);
  const LNTerm u = var("u", term::LSortMsg, 7), w = var("w", term::LSortMsg, 3);
  const LNTerm fu = app("f", {u});
  // Either order of the images gives one substitution, canonised.
  const auto out =
      canonizeEMapVariants({sub({{vx, fu}, {vx1, w}}), sub({{vx, w}, {vx1, fu}}), sub({})});
  const LNTerm c0 = var("x", term::LSortMsg, 0), c1 = var("x", term::LSortMsg, 1);
  // Which image comes first depends on the term order, so the expected value is worked out with
  // the same comparison instead of being fixed. Variables are then renumbered from 0 in order of
  // appearance: u with index 7 and w with index 3 become x with indices 0 and 1.
  const auto first = std::min(app("f", {c0}), c1) == c1 ? sub({{vx, c0}, {vx1, app("f", {c1})}})
                                                        : sub({{vx, app("f", {c0})}, {vx1, c1}});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], first);
  EXPECT_EQ(out[1], sub({}));

  const LNTerm fx = app("f", {x});
  // At most one premise per rule is turned from KD into KU, and it must be a bare variable. The
  // first rule has two candidates and the first is taken; the third has none and stays unchanged.
  // The last has a variable but no second premise, so weakening it would leave no KD premise.
  const auto weak = weakenEMapPremise({
      intr(destr("_em"), {kdFact(x), kdFact(x1)}, {kdFact(fx)}),
      intr(destr("_em"), {kdFact(fx), kdFact(x1)}, {kdFact(fx)}),
      intr(destr("_em"), {kdFact(fx), kdFact(fx)}, {kdFact(fx)}),
      intr(destr("_em"), {kdFact(x)}, {kdFact(fx)}),
  });
  // The premise left KD moves first: chains feed premise 0.
  EXPECT_EQ(weak[0]._rPrems, (std::vector<LNFact>{kdFact(x1), kuFact(x)}));
  EXPECT_EQ(weak[1]._rPrems, (std::vector<LNFact>{kdFact(fx), kuFact(x1)}));
  EXPECT_EQ(weak[2]._rPrems, (std::vector<LNFact>{kdFact(fx), kdFact(fx)}));
  EXPECT_EQ(weak[3]._rPrems, std::vector<LNFact>{kdFact(x)});
}

}  // namespace intruder_rules_test
}  // namespace diduro
