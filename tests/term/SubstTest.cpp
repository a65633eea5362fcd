// Substitutions, free variables, renaming and macros.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "Print.hpp"
#include "term/Apply.hpp"
#include "term/Macro.hpp"
#include "term/Rename.hpp"

namespace subst_test {

using namespace term;

LVar lv(const char* n, int i = 0, LSort s = LSortMsg) {
  return LVar(n, s, i);
}
LNTerm v(const char* n, int i = 0, LSort s = LSortMsg) {
  return varTerm(lv(n, i, s));
}
LNTerm app(const char* n, std::vector<LNTerm> args) {
  NoEq f{n, static_cast<std::int64_t>(args.size()), Public, Constructor};
  return fAppNoEq(f, std::move(args));
}
LNSubst subst(std::vector<std::pair<LVar, LNTerm>> ps) {
  return substFromList<Name, LVar>(ps);
}

TEST(Subst, ComposeAppliesTheSecondFirst) {
  // t = {x <~ h(y)}, s = {y <~ a, x <~ b}: compose(s, t) maps x to s(h(y)) = h(a), keeps y.
  LNSubst t = subst({{lv("x"), app("h", {v("y")})}});
  LNSubst s = subst({{lv("y"), pubTerm("a")}, {lv("x"), pubTerm("b")}});
  LNSubst st = compose(s, t);
  EXPECT_EQ(st.sMap.at(lv("x")), app("h", {pubTerm("a")}));
  EXPECT_EQ(st.sMap.at(lv("y")), pubTerm("a"));
  // Applying the composition is applying t, then s.
  LNTerm term = fAppPair(v("x"), v("y"));
  EXPECT_EQ(apply(st, term), apply(s, apply(t, term)));
  // The other direction differs.
  EXPECT_NE(compose(t, s), st);
}

TEST(Subst, ComposeVFreshAppliesTheFreshOneAfter) {
  LNSubstVFresh u = substFromListVFresh<Name, LVar>({{lv("y"), app("f", {v("z", 9)})}});
  LNSubst sigma = subst({{lv("x"), app("h", {v("y")})}});
  LNSubstVFresh r = composeVFresh(u, sigma);
  EXPECT_EQ(r.svMap.at(lv("x")), app("h", {app("f", {v("z", 9)})}));
  EXPECT_EQ(r.svMap.at(lv("y")), app("f", {v("z", 9)}));
}

TEST(Subst, ComposeVFreshRenamesCapturingRangeVariablesApart) {
  // u's range variable y is bound in u; σ's y is free. Composing must not tie them together.
  LNSubstVFresh u = substFromListVFresh<Name, LVar>({{lv("b"), app("g", {v("y")})}});
  LNSubst sigma = subst({{lv("a"), app("f", {v("y")})}});
  LNSubstVFresh r = composeVFresh(u, sigma);
  EXPECT_EQ(r.svMap.at(lv("a")), app("f", {v("y")}));
  LNTerm gb = r.svMap.at(lv("b"));
  ASSERT_TRUE(gb.isApp());
  EXPECT_NE(gb.args()[0], v("y"));
  EXPECT_EQ(getVar(gb.args()[0])->name, "y");
}

// The substitution map is a sorted vector: every way of adding, replacing and removing bindings
// must leave it as the ordered map would be, whatever the order of the keys.
TEST(Subst, MapAgreesWithAnOrderedMapUnderRandomEdits) {
  std::mt19937 rng(11);
  for (int round = 0; round < 50; ++round) {
    VarMap<LVar, LNTerm> m;
    std::map<LVar, LNTerm> ref;
    for (int step = 0; step < 60; ++step) {
      // Few keys, so that most edits meet a key already present.
      LVar k = lv(rng() % 2 ? "x" : "y", static_cast<int>(rng() % 12),
                  rng() % 3 ? LSortMsg : LSortFresh);
      LNTerm t = pubTerm(std::to_string(rng() % 5));
      switch (rng() % 6) {
        case 0:
          EXPECT_EQ(m.emplace(k, t).second, ref.emplace(k, t).second);
          break;
        case 1:
          EXPECT_EQ(m.insert_or_assign(k, t).second, ref.insert_or_assign(k, t).second);
          break;
        case 2:
          m.emplace_hint(m.end(), k, t);
          ref.emplace_hint(ref.end(), k, t);
          break;
        case 3:
          m.emplace_hint(m.begin(), k, t);
          ref.emplace_hint(ref.begin(), k, t);
          break;
        case 4:
          EXPECT_EQ(m.erase(k), ref.erase(k));
          break;
        default:
          EXPECT_EQ(m.count(k), ref.count(k));
          break;
      }
    }
    EXPECT_EQ(m, (VarMap<LVar, LNTerm>(ref)));
    ASSERT_EQ(m.size(), ref.size());
    EXPECT_TRUE(std::equal(
        m.begin(), m.end(), ref.begin(), ref.end(),
        [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
    // Of repeated keys the first survives construction from a list, the last `lastWins`.
    std::vector<std::pair<LVar, LNTerm>> items(ref.begin(), ref.end());
    std::shuffle(items.begin(), items.end(), rng);
    items.emplace_back(lv("x", 3), pubTerm("first"));
    items.emplace_back(lv("x", 3), pubTerm("last"));
    std::map<LVar, LNTerm> first(items.begin(), items.end()), last;
    for (const auto& [k, t] : items) last.insert_or_assign(k, t);
    EXPECT_EQ((VarMap<LVar, LNTerm>(items.begin(), items.end())), (VarMap<LVar, LNTerm>(first)));
    EXPECT_EQ((VarMap<LVar, LNTerm>::lastWins(items)), (VarMap<LVar, LNTerm>(last)));
  }
}

TEST(Subst, LaterPairWinsAndSelfBindingKept) {
  LNSubst s = subst({{lv("x"), pubTerm("a")}, {lv("x"), pubTerm("b")}, {lv("y"), v("y")}});
  EXPECT_EQ(s.sMap.size(), 2u);
  EXPECT_EQ(imageOf(s, lv("x")), pubTerm("b"));
  EXPECT_EQ(imageOf(s, lv("y")), v("y"));
  EXPECT_FALSE(imageOf(s, lv("z")));
}

TEST(Subst, ApplyRenormalisesAndKeepsVariablesOutsideTheDomain) {
  LNTerm t = fAppAC(Xor, {v("x", 1), v("y", 2)});
  LNSubst s = subst({{lv("x", 1), v("z", 3)}});
  LNTerm r = apply(s, t);
  EXPECT_EQ(r.args()[0], v("y", 2));
  EXPECT_EQ(r, fAppAC(Xor, {v("z", 3), v("y", 2)}));
  // A variable substituted with a non-variable is a fatal error.
  LNSubst bad = subst({{lv("i", 0, LSortNode), app("h", {pubTerm("a")})}});
  try {
    apply(bad, lv("i", 0, LSortNode));
    FAIL();
  } catch (const utils::FatalError& e) {
    EXPECT_STREQ(e.what(), "apply (LVar): variable '#i' substituted with term 'h('a')'");
  }
  // Formula terms: only free variables are substituted.
  BLTerm b = fAppPair(freeTerm(v("x")), BLTerm::lit(Lit<Name, BVar<LVar>>::var(Bound{0})));
  BLTerm br = term::apply(subst({{lv("x"), pubTerm("a")}}), b);
  EXPECT_EQ(br.args()[0], freeTerm(pubTerm("a")));
}

TEST(Subst, RenamingsAndCanonicalForms) {
  EXPECT_TRUE(isRenaming(subst({{lv("x"), v("y")}, {lv("y"), v("x")}})));
  EXPECT_FALSE(isRenaming(subst({{lv("x"), v("z")}, {lv("y"), v("z")}})));
  EXPECT_FALSE(isRenaming(subst({{lv("x"), v("n", 0, LSortFresh)}})));
  LNSubstVFresh s = substFromListVFresh<Name, LVar>({{lv("a"), v("p", 4)},
                                                     {lv("b"), app("h", {v("q", 5), v("q", 5)})},
                                                     {lv("c"), v("r", 6)},
                                                     {lv("d"), v("r", 6)}});
  LNSubstVFresh r = removeRenamings(s);
  EXPECT_EQ(domVFresh(r), (std::vector<LVar>{lv("b"), lv("c"), lv("d")}));
  LNSubstVFresh c = canonizeSubst(s);
  EXPECT_EQ(c.svMap.at(lv("a")), v("x", 0));
  EXPECT_EQ(c.svMap.at(lv("b")), app("h", {v("x", 1), v("x", 1)}));
  EXPECT_EQ(c.svMap.at(lv("d")), v("x", 2));
}

TEST(HasFrees, FoldOrderOccurrencesAndAvoid) {
  LNTerm t = app("f", {v("b", 3), fAppPair(v("a", 1), v("b", 3))});
  std::vector<LVar> seen;
  foldFrees([&](const LVar& x) { seen.push_back(x); }, t);
  EXPECT_EQ(seen, (std::vector<LVar>{lv("b", 3), lv("a", 1), lv("b", 3)}));
  EXPECT_EQ(avoid(t), 4);
  EXPECT_EQ(avoid(pubTerm("a")), avoid_n());
  // Indices the cached maximum does not cover: negative ones and ones beyond int64.
  EXPECT_EQ(avoid(v("n", -5)), -4);
  utils::Integer huge = utils::Integer::fromString("100000000000000000000").value();
  EXPECT_EQ(avoid(fAppPair(v("a", 3), varTerm(LVar("b", LSortMsg, huge)))), huge + 1);
  EXPECT_EQ(avoid(std::vector<LNTerm>{t, v("z", 10)}), 11);
  // Pairs push their labels; terms and lists push nothing.
  auto occ = varOccurences(std::pair{std::vector<LNTerm>{v("x")}, v("x")});
  ASSERT_EQ(occ.size(), 1u);
  EXPECT_EQ(occ.at(lv("x")), (std::set<Occurrence>{{"fst"}, {"snd"}}));
  // Fresh substitutions: only the domain is free.
  LNSubstVFresh u = substFromListVFresh<Name, LVar>({{lv("x", 2), v("y", 50)}});
  EXPECT_EQ(avoid(u), 3);
  EXPECT_EQ(boundsVarIdx(t), (std::pair<utils::Integer, utils::Integer>{1, 3}));
}

TEST(Rename, DrawsFromTheSupply) {
  LNTerm t = fAppPair(v("x", 5), fAppPair(v("y", 0), v("x", 5)));
  utils::FreshState s(10);
  LNTerm r = rename(t, s);
  EXPECT_EQ(r, fAppPair(v("x", 10), fAppPair(v("y", 11), v("x", 10))));
  EXPECT_EQ(s.next(), 12);
  // The same input and supply state give the same result.
  utils::FreshState s2(10);
  EXPECT_EQ(rename(t, s2), r);
  // Precise supply from the empty state: per name, x.5 becomes x, the next x becomes x.1.
  utils::PreciseFreshState p;
  EXPECT_EQ(renamePrecise(fAppPair(v("x", 5), v("x", 7)), p), fAppPair(v("x", 0), v("x", 1)));
  EXPECT_EQ(p.next("x"), 2);
  utils::PreciseFreshState ap = avoidPrecise(std::vector<LVar>{lv("x", 3), lv("y", 1)});
  EXPECT_EQ(freshLVar(ap, "x", LSortFresh), LVar("x", LSortFresh, 4));
  // Ignoring keeps the listed variables.
  utils::FreshState s3(20);
  EXPECT_EQ(renameIgnoring(std::vector<LVar>{lv("y")}, t, s3),
            fAppPair(v("x", 20), fAppPair(v("y"), v("x", 20))));
  utils::FreshState s4(20);
  EXPECT_EQ(someInst(t, v("x", 5), s4), fAppPair(v("x", 5), fAppPair(v("y", 20), v("x", 5))));
  // Avoiding: new variables occur free in neither value.
  LNTerm ra = renameAvoiding(t, v("z", 8));
  EXPECT_EQ(ra, fAppPair(v("x", 9), fAppPair(v("y", 10), v("x", 9))));
  // Dropping name hints, and equality up to renaming.
  utils::FreshState s5(0);
  EXPECT_EQ(renameDropNamehint(t, s5), fAppPair(v("", 0), fAppPair(v("", 1), v("", 0))));
  EXPECT_TRUE(eqModuloFreshnessNoAC(t, fAppPair(v("u", 1), fAppPair(v("w", 2), v("u", 1)))));
  EXPECT_FALSE(eqModuloFreshnessNoAC(t, fAppPair(v("u", 1), fAppPair(v("u", 1), v("u", 1)))));
}

TEST(Rename, FreshToFree) {
  LNSubstVFresh u = substFromListVFresh<Name, LVar>(
      {{lv("a"), app("h", {v("q", 1), v("p", 1)})}, {lv("b"), v("p", 1)}});
  utils::FreshState s(7);
  LNSubst f = freshToFree(u, s);
  EXPECT_EQ(f.sMap.at(lv("a")), app("h", {v("q", 7), v("p", 8)}));
  EXPECT_EQ(f.sMap.at(lv("b")), v("p", 8));
  LNSubst g = freshToFreeAvoidingFast(u, v("z", 30));
  EXPECT_EQ(g.sMap.at(lv("b")), v("p", 32));
}

TEST(Macro, NestedMacrosExpand) {
  // m1(x) = h(x, x); m2(y) = m1(<y, 'c'>) uses the earlier macro.
  LNMacro m1{"m1", {lv("x")}, app("h", {v("x"), v("x")})};
  NoEq m1Sym{"m1", 1, Private, Destructor};
  LNMacro m2{"m2", {lv("y")}, fAppNoEq(m1Sym, {fAppPair(v("y"), pubTerm("c"))})};
  NoEq m2Sym{"m2", 1, Private, Destructor};
  std::vector<LNMacro> ms{m1, m2};
  // The argument of m2 applies m1 itself; parameters are substituted simultaneously.
  LNTerm t = fAppNoEq(m2Sym, {fAppNoEq(m1Sym, {v("y")})});
  LNTerm inner = app("h", {v("y"), v("y")});
  LNTerm pair = fAppPair(inner, pubTerm("c"));
  EXPECT_EQ(applyMacros(ms, t), app("h", {pair, pair}));
  // A symbol of the same name but another arity is left alone.
  LNTerm other = app("m1", {v("a"), v("b")});
  EXPECT_EQ(applyMacros(ms, other), other);
  // The formula-term form expands alike, bound indices being leaves.
  std::vector<BNMacro> bms{lnMacroToBNMacro(m1)};
  BLTerm bound = BLTerm::lit(Lit<Name, BVar<LVar>>::var(Bound{2}));
  BLTerm bt = fAppNoEq(m1Sym, {bound});
  NoEq h2{"h", 2, Public, Constructor};
  EXPECT_EQ(applyMacros(bms, bt), fAppNoEq(h2, {bound, bound}));
}

}  // namespace subst_test
