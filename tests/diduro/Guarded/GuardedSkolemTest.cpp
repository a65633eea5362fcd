// Skolemisation of terms, facts and guarded formulas, matchers applied to skolemised values, the
// way back, and the matching of actions and terms.
#include <gtest/gtest.h>

#include "Diduro/Guarded/GuardedSkolem.hpp"
#include "term/MaudeSig.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "tests/diduro/Guarded/GuardedTestUtil.hpp"
#include "utils/Generic.hpp"

namespace guarded_skolem_test {

using namespace diduro;
using namespace diduro::gtest;

using SkLit = term::Lit<SkConst, LVar>;
SkTerm skc(const LVar& v) {
  return SkTerm::lit(SkLit::con(SkConst::skConst(v)));
}
SkTerm skn(const std::string& n) {
  return SkTerm::lit(SkLit::con(SkConst::skName(term::Name{term::PubName, n})));
}
SkTerm skv(const LVar& v) {
  return SkTerm::lit(SkLit::var(v));
}
SkTerm skf(const std::string& f, std::vector<SkTerm> as) {
  const auto s = sym(f, as.size());  // before `as` is moved into the call
  return term::fAppNoEq(s, std::move(as));
}

TEST(GuardedSkolem, SkConstBasics) {
  SkConst n = SkConst::skName(term::Name{term::PubName, "zzz"});
  SkConst v = SkConst::skConst(msgV("a"));
  EXPECT_LT(n, v);
  EXPECT_EQ(utils::show(v), "SkConst a");
  std::string s;
  showsPrec(s, 11, n);
  EXPECT_EQ(s, "(SkName 'zzz')");
  EXPECT_EQ(sortOfSkConst(SkConst::skConst(nodeV("i"))), term::LSortNode);
  EXPECT_EQ(sortOfSkConst(n), term::LSortPub);
  // Generic description: one field each, the name's constructor first.
  EXPECT_EQ(utils::dataTypeOf(n).name, "Diduro.Constraint.System.Guarded.SkConst");
  EXPECT_EQ(utils::toConstr(n).name, "SkName");
  EXPECT_EQ(utils::toConstr(v).index, 2);
  EXPECT_EQ(utils::gmapQ<int>([](const auto&) { return 0; }, v).size(), 1u);
}

TEST(GuardedSkolem, TermsAndFacts) {
  LNTerm t = lfn("f", {lv(msgV("x")), term::pubTerm("c")});
  SkTerm s = skolemizeTerm(t);
  EXPECT_EQ(s, skf("f", {skc(msgV("x")), skn("c")}));
  EXPECT_FALSE(s.hasVars());
  Fact<LNTerm> fa = factOf<LNTerm>("F", {lv(msgV("x"))});
  fa.factAnnotations.insert(NoSources);
  SkFact sf = skolemizeFact(fa);
  EXPECT_EQ(sf.factTerms, std::vector<SkTerm>{skc(msgV("x"))});
  EXPECT_TRUE(sf.factAnnotations.contains(NoSources));
}

TEST(GuardedSkolem, FormulasRoundTrip) {
  // ∀ x. A(x) ⇒ B(x, y): y frozen, the bound x left as an index.
  G f = all({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})},
            ato(act(fv(nodeV("i")), "B", {bv(0), fv("y")})));
  SkGuarded s = skolemizeGuarded(f);
  EXPECT_TRUE(nullFrees(s));
  EXPECT_EQ(s.ifGGuarded()->hints, f.ifGGuarded()->hints);
  EXPECT_EQ(unskolemizeLNGuarded(s), f);
  // Commutative arguments come back in the order of formula terms.
  BLTerm c = term::fAppC(term::CSym{}, std::vector<BLTerm>{fv("y"), bv(0), pub("k")});
  G g = ex({hm("x")}, {eqA(bv(0), c)}, T());
  EXPECT_EQ(unskolemizeLNGuarded(skolemizeGuarded(g)), g);
}

TEST(GuardedSkolem, ApplyAndUnskolemizeErrors) {
  G f = all({hm("x")}, {act(fv(nodeV("i")), "A", {bv(0)})},
            ato(act(fv(nodeV("i")), "B", {bv(0), fv("y")})));
  SkGuarded s = skolemizeGuarded(f);
  SkMatcher m;
  m.sMap.emplace(msgV("x"), skn("c"));  // names the bound x's hint: never applied
  EXPECT_EQ(applySkGuarded(m, s), s);
  // An opened formula: its fresh variable instantiated, then converted back.
  utils::PreciseFreshState st;
  st.avoid("x", 5);
  auto o = openGuarded(st, s);
  ASSERT_TRUE(o);
  SkMatcher m2;
  m2.sMap.emplace(o->vars[0], skf("h", {skc(msgV("z"))}));
  G back = unskolemizeLNGuarded(applySkGuarded(m2, o->body));
  EXPECT_EQ(back, ato(act(fv(nodeV("i")), "B", {fn("h", {fv("z")}), fv("y")})));
  // A free variable left in the second argument of an atom names that whole argument.
  using BSk = SkGuarded::TermT;
  BSk q = BSk::lit(SkGuarded::Lit::var(SkGuarded::BV(term::Free<LVar>{msgV("q")})));
  BSk a = BSk::lit(SkGuarded::Lit::con(SkConst::skName(term::Name{term::PubName, "a"})));
  BSk whole = term::fAppNoEq(sym("f", 2),
                             std::vector<BSk>{a, term::fAppNoEq(sym("g", 1), std::vector<BSk>{q})});
  try {
    unskolemizeLNGuarded(SkGuarded::gAto(EqE<BSk>{a, whole}));
    FAIL();
  } catch (const utils::FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "unskolemizeBTerm: free variable q found in " + utils::show(whole));
    EXPECT_NE(utils::show(whole).find("SkName"), std::string::npos);
  }
  EXPECT_EQ(applySkAction(m2, {skv(o->vars[0]), SkFact{}}).first, skf("h", {skc(msgV("z"))}));
}

TEST(GuardedSkolem, MatchActionAndTerm) {
  SkAction sys{skc(nodeV("k")), factOf<SkTerm>("A", {skc(msgV("a")), skn("c")})};
  SkAction pat{skv(nodeV("i")), factOf<SkTerm>("A", {skv(msgV("x")), skn("c")})};
  SkMatching mm = matchAction(sys, pat);
  const auto& d = std::get<term::DelayedMatches<SkTerm>>(mm.problem);
  ASSERT_EQ(d.pairs.size(), 3u);
  EXPECT_EQ(d.pairs[0], (std::pair<SkTerm, SkTerm>{skc(nodeV("k")), skv(nodeV("i"))}));
  auto ms = mm(nullptr);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].sMap.at(msgV("x")), skc(msgV("a")));
  EXPECT_EQ(ms[0].sMap.at(nodeV("i")), skc(nodeV("k")));
  // Different tags: no matcher, whatever the time points.
  SkAction other{skc(nodeV("k")), factOf<SkTerm>("B", {skc(msgV("a")), skn("c")})};
  EXPECT_TRUE(std::holds_alternative<term::NoMatch>(matchAction(sys, other).problem));
  EXPECT_TRUE(matchAction(sys, other)(nullptr).empty());
  // A frozen variable is a constant: it is never bound.
  EXPECT_TRUE(matchTerm(skn("c"), skc(msgV("a")))(nullptr).empty());
  EXPECT_EQ(matchTerm(skc(msgV("a")), skv(msgV("x")))(nullptr).size(), 1u);
}

TEST(GuardedSkolem, MatchActionModuloTheory) {
  // A(a*b)@k against the pattern A(x*b)@i: only the theory's matcher finds x = a, and the frozen
  // variables a and b stay constants.
  term::MaudeHandle h =
      term::startMaude("maude", term::mappend(term::pairMaudeSig(), term::dhMaudeSig()));
  auto mult = [](std::vector<SkTerm> xs) { return term::fAppAC(term::Mult, std::move(xs)); };
  SkAction sys{skc(nodeV("k")), factOf<SkTerm>("A", {mult({skc(msgV("a")), skc(msgV("b"))})})};
  SkAction pat{skv(nodeV("i")), factOf<SkTerm>("A", {mult({skv(msgV("x")), skc(msgV("b"))})})};
  auto ms = matchAction(sys, pat)(&h);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].sMap.at(msgV("x")), skc(msgV("a")));
  EXPECT_EQ(ms[0].sMap.at(nodeV("i")), skc(nodeV("k")));
  // The frozen b cannot be bound to make a*b match x*c.
  SkAction other{skv(nodeV("i")), factOf<SkTerm>("A", {mult({skv(msgV("x")), skc(msgV("c"))})})};
  EXPECT_TRUE(matchAction(sys, other)(&h).empty());
}

}  // namespace guarded_skolem_test
