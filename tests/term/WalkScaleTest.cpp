// Terms 100,000 levels deep: built, compared, applied, unified, printed, encoded, searched and
// renamed by walks that must not recurse once per level.
#include <gtest/gtest.h>

#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "term/Position.hpp"
#include "term/Pretty.hpp"
#include "term/Rename.hpp"
#include "term/UnifyImpl.hpp"
#include "tests/term/WalkTestUtil.hpp"

namespace walk_test {

// Checks term operations on towers of nested h applications, where one stack frame per level could
// exhaust the stack. The tests build their own towers and compare results with a second tower, the
// bottom leaf or a figure derived from kDeep, so they share only that constant. Unification and
// matching get a null solver, so the free part has to settle these problems alone.
constexpr int kDeep = 100000;

TEST(DeepTerms, BuiltComparedAppliedAndUnified) {
  const LNTerm& tx = keep(tower(v("x"), kDeep));
  const LNTerm& ty = keep(tower(v("y"), kDeep));
  const LNTerm& ta = keep(tower(pubTerm("a"), kDeep));
  EXPECT_EQ(tx.size(), static_cast<std::uint64_t>(kDeep) + 1);
  // The towers differ only in their bottom variable, so x before y decides the order.
  EXPECT_TRUE(tx < ty);
  EXPECT_FALSE(ty < tx);
  LNSubst sub = substFromList<Name, LVar>({{lv("x"), pubTerm("a")}});
  // EXPECT_EQ would print both operands on failure, here whole towers, so terms are compared
  // inside EXPECT_TRUE.
  EXPECT_TRUE(keep(term::apply(sub, tx)) == ta);
  EXPECT_TRUE(keep(term::apply(sub, keep(freeTerm(tx)))) == keep(freeTerm(ta)));
  EXPECT_TRUE(keep(mapFrees([](const LVar&) { return lv("y"); }, tx)) == ty);
  EXPECT_EQ(varsVTerm(tx), std::vector<LVar>{lv("x")});
  EXPECT_EQ(frees(tx), std::set<LVar>{lv("x")});

  const auto& us = keep(unifyLNTerm({{tx, ta}}, nullptr));
  ASSERT_EQ(us.size(), 1u);
  EXPECT_TRUE(us[0].svMap.at(lv("x")) == pubTerm("a"));
  // Stripping the shared h layers leaves x against h(x), which the occurs check rejects.
  EXPECT_FALSE(unifiableLNTerms(tx, h(tx), nullptr));
  // z is equated with the tower before x gets its value, so the answer for z must have x resolved
  // at the very bottom.
  const auto& uz = keep(unifyLNTerm({{v("z"), tx}, {v("x"), pubTerm("a")}}, nullptr));
  ASSERT_EQ(uz.size(), 1u);
  EXPECT_TRUE(uz[0].svMap.at(lv("z")) == ta);
  const auto& ms = keep(solveMatchLNTerm(matchWith(ta, tx), nullptr));
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_TRUE(ms[0].sMap.at(lv("x")) == pubTerm("a"));

  // A sum at the bottom: the unifier's message variables under it become natural numbers, found
  // by a walk over the whole binding.
  const LNTerm& sum = keep(tower(fAppAC<LNTerm>(NatPlus, {v("x"), v("y")}), kDeep));
  // The sum needs no solver, because z is a bare variable and takes the whole tower as its
  // binding.
  const auto& un = keep(unifyLNTerm({{v("z"), sum}}, nullptr));
  ASSERT_EQ(un.size(), 1u);
  const std::vector<LVar> summands = varsVTerm(un[0].svMap.at(lv("z")));
  ASSERT_EQ(summands.size(), 2u);
  EXPECT_EQ(summands[0].sort, LSortNat);
  EXPECT_EQ(summands[1].sort, LSortNat);
}

TEST(DeepTerms, PrintedAndEncoded) {
  const LNTerm& tx = keep(tower(v("x"), kDeep));
  std::string expected;
  for (int i = 0; i < kDeep; ++i) expected += "h(";
  expected += "x";
  expected.append(kDeep, ')');
  EXPECT_TRUE(utils::show(tx) == expected);
  EXPECT_TRUE(utils::renderOneLine(prettyLNTerm(tx)) == expected);
  // Right-nested pairs print as one tuple.
  LNTerm tuple = pubTerm("a");
  for (int i = 0; i < kDeep; ++i) tuple = fAppPair(v("x"), tuple);
  const LNTerm& kept = keep(tuple);
  std::string shown = utils::show(kept);
  // Two brackets, two characters for each "x," and three for 'a'; one pair gives <x,'a'>, which is
  // 2 + 2 + 3 = 7.
  EXPECT_EQ(shown.size(), 2 + 2 * static_cast<std::size_t>(kDeep) + 3);
  EXPECT_EQ(shown.substr(shown.size() - 8), "x,x,'a'>");
  EXPECT_TRUE(keep(utils::fromBytes<LNTerm>(utils::toBytes(tx))) == tx);
  EXPECT_TRUE(keep(utils::fromBytes<LNTerm>(utils::toBytes(kept))) == kept);
}

TEST(DeepTerms, PositionsReplacementAndRenaming) {
  const LNTerm& tx = keep(tower(v("x"), kDeep));
  const LNTerm& ta = keep(tower(pubTerm("a"), kDeep));
  const std::vector<Position> at = findPos(v("x"), tx);
  ASSERT_EQ(at.size(), 1u);
  // h has a single argument, so the path to x is index 0 repeated kDeep times.
  EXPECT_EQ(at[0], Position(kDeep, 0));
  EXPECT_TRUE(atPos(tx, at[0]) == v("x"));
  EXPECT_TRUE(occursIn(v("x"), tx));
  EXPECT_FALSE(occursIn(v("y"), tx));
  // Every h application counts and the variable does not, hence one less than the size of the
  // term.
  EXPECT_EQ(allProtSubterms(tx).size(), static_cast<std::size_t>(kDeep));
  EXPECT_TRUE(keep(replaceSubterm(
                  [](const LNTerm& s) -> std::optional<LNTerm> {
                    if (s == v("x")) return pubTerm("a");
                    return std::nullopt;
                  },
                  tx)) == ta);
  utils::FreshState supply(5);
  const LNTerm& renamed = keep(rename(tx, supply));
  EXPECT_EQ(varsVTerm(renamed), std::vector<LVar>{lv("x", 5)});
  // x with index 0 is taken by the avoided term, so the renamed variable gets index 1.
  EXPECT_TRUE(keep(renameAvoiding(tx, tx)) == keep(tower(v("x", 1), kDeep)));
}

}  // namespace walk_test
