#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Render/Graph/Abbreviation.hpp"
#include "term/Pretty.hpp"
#include "tests/diduro/Render/Graph/GraphSystemBuilder.hpp"
#include "utils/Doc.hpp"

namespace abbreviation_test {

using namespace diduro;
using namespace diduro::graph;
using namespace diduro::graphtest;

std::size_t printed(const LNTerm& t) {
  return utils::textWidth(utils::render(term::prettyNTerm(t)));
}
// A graph whose one node holds a fact per term, each term its only argument.
GraphRepr graphOf(const std::vector<LNTerm>& args) {
  std::vector<LNFact> facts;
  for (const LNTerm& t : args) facts.push_back(st("St", {t}));
  return GraphRepr{{}, {Node{nid("n"), UnsolvedActionNode{facts}}}, {}};
}
std::vector<LNTerm> times(const LNTerm& t, int n) {
  return std::vector<LNTerm>(static_cast<std::size_t>(n), t);
}
std::vector<LNTerm> operator+(std::vector<LNTerm> a, const std::vector<LNTerm>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The names given, in the order of the table's keys.
std::vector<std::string> names(const Abbreviations& table) {
  std::vector<std::string> out;
  for (const auto& [k, v] : table) out.push_back(term::getVar(v.first)->name);
  return out;
}
std::string nameOf(const Abbreviations& table, const LNTerm& t) {
  auto a = lookupAbbreviation(table, t);
  return a ? term::getVar(*a)->name : "";
}
AbbreviationOptions withOpts(std::int64_t soft, std::int64_t always, std::int64_t first,
                             std::int64_t prefix) {
  return AbbreviationOptions{soft, always, first, prefix};
}

TEST(Abbreviation, Defaults) {
  EXPECT_EQ(defaultAbbreviationOptions, withOpts(10, 30, 1, 2));
  EXPECT_TRUE(computeAbbreviations(GraphRepr{}, defaultAbbreviationOptions).empty());
  const GraphRepr noFacts{
      {}, {Node{nid("a"), LastActionAtom{}}, Node{nid("b"), MissingNode{Left{ConcIdx{0}}}}}, {}};
  EXPECT_TRUE(computeAbbreviations(noFacts, defaultAbbreviationOptions).empty());
}

TEST(Abbreviation, WeighingAndRecomputedWeights) {
  const LNTerm t1 = fn("f", {msg("xxxxx"), msg("yyyy")});
  ASSERT_EQ(printed(t1), 14u);
  const LNTerm t2 = fn("g", {t1, msg("yy")});
  ASSERT_EQ(printed(t2), 21u);
  // t1 four times (twice on its own, twice inside t2): 56; t2 twice: 42. After F1, t2 prints
  // in 9 characters and weighs nothing.
  const Abbreviations table =
      computeAbbreviations(graphOf(times(t2, 2) + times(t1, 2)), defaultAbbreviationOptions);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at(t1).first, msg("F1"));
  EXPECT_EQ(table.at(t1).second, t1);

  // At 25 characters t2 weighs 26 after F1: below 30, chosen while under the soft limit.
  const LNTerm t3 = fn("g", {t1, msg("yyyyyy")});
  ASSERT_EQ(printed(t3), 25u);
  const GraphRepr g3 = graphOf(times(t3, 2) + times(t1, 2));
  const Abbreviations soft = computeAbbreviations(g3, defaultAbbreviationOptions);
  EXPECT_EQ(nameOf(soft, t1), "F1");
  EXPECT_EQ(nameOf(soft, t3), "G1");
  // Its expansion shows its chosen argument abbreviated; t1's own expansion is t1.
  EXPECT_EQ(soft.at(t3).second, fn("g", {msg("F1"), msg("yyyyyy")}));
  EXPECT_EQ(computeAbbreviations(g3, withOpts(1, 30, 1, 2)).size(), 1u);
  // A soft limit of 0 takes only heavy terms; an always-weight of 20 takes every weighted one.
  EXPECT_EQ(computeAbbreviations(g3, withOpts(0, 30, 1, 2)).size(), 1u);
  EXPECT_EQ(computeAbbreviations(g3, withOpts(0, 20, 1, 2)).size(), 2u);
  // The computation stops at the first refusal: nothing at all when the heaviest is refused.
  EXPECT_TRUE(computeAbbreviations(g3, withOpts(0, 57, 1, 2)).empty());
}

TEST(Abbreviation, OnlyRepeatedLongTermsAreKeys) {
  const LNTerm nine = fn("f", {msg("abcdef")});  // f(abcdef)
  const LNTerm ten = fn("f", {msg("abcdefg")});  // f(abcdefg)
  const LNTerm once = fn("h", {msg("a_very_long_variable_name")});
  ASSERT_EQ(printed(nine), 9u);
  ASSERT_EQ(printed(ten), 10u);
  const Abbreviations table = computeAbbreviations(
      graphOf(times(nine, 5) + times(ten, 2) + times(once, 1)), defaultAbbreviationOptions);
  EXPECT_EQ(names(table), std::vector<std::string>{"F1"});
  EXPECT_TRUE(table.contains(ten));

  // No pair is a key; a fact argument's components are candidates, deeper ones are not.
  const LNTerm inner = fn("h", {msg("abcdefgh")});
  const LNTerm deep = fn("k", {msg("abcdefgh")});
  const LNTerm pair = term::fAppPair(inner, term::fAppPair(deep, msg("z")));
  const Abbreviations pairs =
      computeAbbreviations(graphOf(times(pair, 3)), defaultAbbreviationOptions);
  EXPECT_EQ(pairs.size(), 1u);
  EXPECT_TRUE(pairs.contains(inner));
}

TEST(Abbreviation, Naming) {
  const LNTerm k = msg("kkkkkkkk");
  auto senc = [&](const char* m) { return fn("senc", {msg(m), k}); };
  // Three senc terms of different weights, a hash and a list.
  const LNTerm a = senc("mmmmmmmmmmmm"), b = senc("mmmmmmmm"), c = senc("mmmm");
  const LNTerm h = fn("h", {msg("xxxxxxxxxx")});
  const LNTerm list = term::fAppList<LNTerm>({msg("aaaa"), msg("bbbb")});
  const std::vector<LNTerm> args =
      times(a, 4) + times(b, 3) + times(c, 2) + times(h, 2) + times(list, 2);
  const GraphRepr g = graphOf(args);
  const Abbreviations table = computeAbbreviations(g, defaultAbbreviationOptions);
  EXPECT_EQ(nameOf(table, a), "SE1");
  EXPECT_EQ(nameOf(table, b), "SE2");
  EXPECT_EQ(nameOf(table, c), "SE3");
  EXPECT_EQ(nameOf(table, h), "H1");
  EXPECT_EQ(nameOf(table, list), "LS1");

  // A word of the graph's text is never a name: with a variable se1 the first senc is SE2.
  const Abbreviations reserved = computeAbbreviations(
      graphOf(args + std::vector<LNTerm>{msg("se1")}), defaultAbbreviationOptions);
  EXPECT_EQ(nameOf(reserved, a), "SE2");
  EXPECT_EQ(nameOf(reserved, b), "SE3");

  // Numbering from -1; no prefix at all (the fact arity 1 is a word of the text, so 1 is taken).
  const Abbreviations negative = computeAbbreviations(g, withOpts(10, 30, -1, 2));
  EXPECT_EQ(nameOf(negative, a), "SE-1");
  EXPECT_EQ(nameOf(negative, b), "SE0");
  EXPECT_EQ(nameOf(negative, c), "SE1");
  const Abbreviations bare = computeAbbreviations(g, withOpts(10, 30, 1, 0));
  EXPECT_EQ(nameOf(bare, a), "2");
  EXPECT_EQ(nameOf(bare, b), "3");
  // The repeated twelve-letter variable is chosen third and c fourth.
  EXPECT_EQ(nameOf(bare, msg("mmmmmmmmmmmm")), "4");
  EXPECT_EQ(nameOf(bare, h), "6");
}

TEST(Abbreviation, ReservedWordsAreUpperCasedFully) {
  // "straße" upper-cases to "STRASSE"; a name of that spelling is skipped. The prefix itself
  // takes letters only, each by the simple mapping.
  const LNTerm t = fn("strasse", {msg("xxxxxxxxxx")});
  const GraphRepr g = graphOf(times(t, 2) + std::vector<LNTerm>{msg("stra\xc3\x9f"
                                                                    "e1")});
  EXPECT_EQ(nameOf(computeAbbreviations(g, withOpts(10, 30, 1, 7)), t), "STRASSE2");
  const LNTerm accented = fn("\xc3\xa9t1x", {msg("xxxxxxxxxx")});  // "ét1x"
  EXPECT_EQ(nameOf(computeAbbreviations(graphOf(times(accented, 2)), defaultAbbreviationOptions),
                   accented),
            "\xc3\x89T1");
}

TEST(Abbreviation, ApplyingTheTable) {
  const LNTerm t = fn("senc", {msg("mmmmmmmmmm"), msg("k")});
  const Abbreviations table =
      computeAbbreviations(graphOf(times(t, 2)), defaultAbbreviationOptions);
  ASSERT_EQ(nameOf(table, t), "SE1");
  const LNTerm outer = fn("h", {t});
  EXPECT_EQ(lookupAbbreviation(table, outer), std::nullopt);
  auto lookup = [&](const LNTerm& s) { return lookupAbbreviation(table, s); };
  EXPECT_EQ(applyAbbreviationsTerm(lookup, outer), fn("h", {msg("SE1")}));

  LNFact f = st("Out", {outer, msg("z")});
  f.factAnnotations.insert(SolveLast);
  const LNFact shown = applyAbbreviationsFact(lookup, f);
  EXPECT_EQ(shown.factTag, f.factTag);
  EXPECT_EQ(shown.factAnnotations, f.factAnnotations);
  EXPECT_EQ(shown.factTerms, (std::vector<LNTerm>{fn("h", {msg("SE1")}), msg("z")}));
  const LNFact same =
      applyAbbreviationsFact([](const LNTerm&) { return std::optional<LNTerm>(); }, f);
  EXPECT_EQ(same, f);
  EXPECT_EQ(same.factAnnotations, f.factAnnotations);
}

}  // namespace abbreviation_test
