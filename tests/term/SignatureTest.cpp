// Signatures and builtin theories, subterm rules and positions.
#include <gtest/gtest.h>

#include "Print.hpp"
#include "term/Classes.hpp"
#include "term/MaudeSig.hpp"
#include "term/Position.hpp"

namespace signature_test {

using namespace term;

LNTerm v(const char* n, int i = 0) {
  return varTerm(LVar(n, LSortMsg, i));
}
LNTerm app(const char* n, std::vector<LNTerm> args) {
  NoEq f{n, static_cast<std::int64_t>(args.size()), Public, Constructor};
  return fAppNoEq(f, std::move(args));
}

TEST(Signature, UnionOrsSwitchesAndUnitesSets) {
  MaudeSig s = mappend(mappend(minimalMaudeSig(false), symEncMaudeSig()), dhMaudeSig());
  EXPECT_TRUE(s.enableDH);
  EXPECT_FALSE(s.enableDiff);
  EXPECT_EQ(s.stRules.size(), 3u);  // fst, snd, sdec
  EXPECT_TRUE(s.funSyms.count(FunSym(AC{Mult})));
  EXPECT_TRUE(s.reducibleFunSyms.count(FunSym(NoEq{"sdec", 2, Public, Constructor})));
  EXPECT_TRUE(s.irreducibleFunSyms.count(FunSym(NoEq{"senc", 2, Public, Constructor})));
  EXPECT_TRUE(s.reducibleFunSyms.count(FunSym(expSym())));
  EXPECT_FALSE(s.irreducibleFunSyms.count(FunSym(expSym())));
  // Union is idempotent, the empty signature is its identity.
  EXPECT_EQ(mappend(s, s), s);
  EXPECT_EQ(mappend(memptyMaudeSig(), s), s);
  EXPECT_EQ(enableDiffMaudeSig(s), mappend(s, minimalMaudeSig(true)));
  EXPECT_TRUE(minimalMaudeSig(true).enableDiff);
  EXPECT_EQ(minimalMaudeSig(false), pairMaudeSig());
  // A macro symbol stays apart from the declared symbols and the function symbols.
  NoEq m{"mac", 1, Private, Destructor};
  MaudeSig withMacro = mappend(s, macroSymMaudeSig(m));
  EXPECT_EQ(lookupMacroSym(withMacro, "mac"), m);
  EXPECT_FALSE(lookupFunSym(withMacro, "mac"));
  EXPECT_FALSE(withMacro.funSyms.count(FunSym(m)));
}

TEST(Signature, BuiltinsInTrialOrder) {
  const auto& b = builtinMaudeSigs();
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ(b[0].name, "locations-report");
  EXPECT_EQ(b[1].sig, nullptr);
  EXPECT_EQ(b[15].name, "natural-numbers");
  EXPECT_TRUE(b[15].sig->enableNat);
  // Adding the "dest-" form of pairing changes nothing.
  EXPECT_EQ(mappend(pairMaudeSig(), pairDestMaudeSig()), pairMaudeSig());
  // The plain and the "dest-" form of a builtin disagree on the destructor's attributes.
  EXPECT_NE(*lookupFunSym(symEncMaudeSig(), "sdec"), *lookupFunSym(symEncDestMaudeSig(), "sdec"));
  auto names = noEqFunSyms(mappend(pairMaudeSig(), hashMaudeSig()));
  ASSERT_EQ(names.size(), 4u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(Rewriting, SubtermRules) {
  // sdec(senc(m, k), k) = m: the right side occurs once.
  RRule dec{app("sdec", {app("senc", {v("m"), v("k")}), v("k")}), v("m")};
  auto r = rRuleToCtxtStRule(dec);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rhs.positions, (std::vector<Position>{{0, 0}}));
  EXPECT_TRUE(isSubtermConvergentCtxtRule(*r));
  // A ground right side is accepted with no position.
  RRule ground{app("verify", {app("sign", {v("m"), v("k")}), v("m")}), app("true", {})};
  auto g = rRuleToCtxtStRule(ground);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->rhs.positions.empty());
  EXPECT_TRUE(isSubtermConvergentCtxtRule(*g));
  // A right side with a new variable is rejected.
  EXPECT_FALSE(rRuleToCtxtStRule(RRule{app("f", {v("x")}), v("y")}));
  EXPECT_FALSE(rRuleToCtxtStRule(RRule{app("f", {v("x")}), app("g", {v("x")})}));
  EXPECT_EQ(ctxtStRuleToRRule(*r), dec);
}

TEST(Positions, PreOrderAndReplacement) {
  LNTerm t = app("f", {fAppPair(v("x"), v("y")), v("x")});
  EXPECT_EQ(positions(t), (std::vector<Position>{{}, {0}, {0, 0}, {0, 1}, {1}}));
  EXPECT_EQ(findPos(v("x"), t), (std::vector<Position>{{0, 0}, {1}}));
  EXPECT_EQ(atPos(t, {0, 1}), v("y"));
  EXPECT_FALSE(atPosMay(t, {0, 2}));
  EXPECT_THROW(atPos(t, {3}), utils::FatalError);
  EXPECT_TRUE(isProperSubterm(v("y"), t));
  EXPECT_FALSE(isProperSubterm(t, t));
  // The outermost offered replacement wins and is not descended into.
  auto r = replaceSubterm(
      [&](const LNTerm& s) -> std::optional<LNTerm> {
        if (isPair(s)) return pubTerm("p");
        if (s == v("x")) return pubTerm("x");
        return std::nullopt;
      },
      t);
  EXPECT_EQ(r, app("f", {pubTerm("p"), pubTerm("x")}));
  // Replacement renormalises AC applications.
  LNTerm prod = fAppAC(Mult, {v("a", 5), v("b", 6)});
  auto q = replaceSubterm(
      [&](const LNTerm& s) -> std::optional<LNTerm> {
        if (s == v("b", 6)) return v("c", 1);
        return std::nullopt;
      },
      prod);
  EXPECT_EQ(q.args()[0], v("c", 1));
  // Protected subterms, outermost first.
  LNTerm enc = app("senc", {fAppPair(app("h", {v("x")}), v("y")), v("k")});
  EXPECT_EQ(allProtSubterms(enc), (std::vector<LNTerm>{enc, app("h", {v("x")})}));
  EXPECT_EQ(deepestProtSubterm(enc, {0, 0, 0}), app("h", {v("x")}));
  EXPECT_EQ(deepestProtSubterm(enc, {0, 1}), enc);
}

}  // namespace signature_test

namespace signature_test {

TEST(Signature, SubtermsThatMayNotBeInNormalForm) {
  MaudeSig sig = mappend(pairMaudeSig(), symEncMaudeSig());
  LNTerm dec = app("sdec", {app("senc", {v("m"), v("k")}), v("k")});
  LNTerm t = fAppPair(app("senc", {v("m"), v("k")}), app("h", {dec}));
  EXPECT_EQ(maybeNotNfSubterms(sig, t), std::vector<LNTerm>{dec});
  EXPECT_TRUE(maybeNotNfSubterms(sig, app("senc", {v("m"), v("k")})).empty());
  EXPECT_EQ(sizeOf(std::vector<LNTerm>{t, v("x")}), t.size() + 1);
  // Traversal ends at the first literal without an image.
  auto onlyVars = [](const Lit<Name, LVar>& l) -> std::optional<Lit<Name, LVar>> {
    if (l.isVar()) return l;
    return std::nullopt;
  };
  using L = Lit<Name, LVar>;
  EXPECT_EQ(traverseTerm<L>(t, onlyVars), t);
  EXPECT_FALSE(traverseTerm<L>(fAppPair(v("x"), pubTerm("a")), onlyVars));
}

}  // namespace signature_test
