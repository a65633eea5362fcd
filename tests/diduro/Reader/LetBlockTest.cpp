// Let blocks: definitions without separators, composition of the definitions, and their errors.
#include <gtest/gtest.h>

#include "Diduro/Reader/Let.hpp"
#include "Diduro/Reader/Term.hpp"
#include "Diduro/Reader/Variable.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"

namespace let_block_test {

using namespace diduro::reader;
namespace ps = utils::parsec;

// The bindings as "x <~ t" texts, ascending by variable; or the printed error.
std::string bindings(const std::string& input, const term::MaudeSig& sig = term::pairMaudeSig()) {
  // A failed read returns the printed error as the text, so a mismatching row shows the parser's
  // own message beside the expected bindings.
  auto out = ps::runOutcome(letBlock(), mkStateSig(sig), ps::Input("t", input));
  if (!out.value) return "error: " + out.error.str();
  std::string s;
  for (const auto& [v, t] : out.value->sMap)
    s += utils::show(v) + " <~ " + utils::renderOneLine(term::prettyLNTerm(t)) + "; ";
  // The unread input is part of the text, so each row also checks how far the block read.
  return s + "rest «" + ps::encodeUtf8(out.rest) + "»";
}

// Each body is read with the earlier definitions applied to it. In `x = a x = <x, b>` the inner x
// is already a when the second definition replaces the first, which gives `<a, b>` and no cycle.
TEST(LetBlock, Composition) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"let x = a in", "x <~ a; rest «»"},
      {"let x = a y = b in F", "x <~ a; y <~ b; rest «F»"},
      {"let x = a y = <x, x> in", "x <~ a; y <~ <a, a>; rest «»"},
      // An earlier definition keeps the variable of a later one.
      {"let y = <x, x> x = a in", "x <~ a; y <~ <x, x>; rest «»"},
      // The later of two definitions of one variable takes effect.
      {"let x = a x = b in", "x <~ b; rest «»"},
      {"let x = a x = <x, b> in", "x <~ <a, b>; rest «»"},
      {"let %n = %1 m:nat = %1 z:msg = 1 in", "z <~ 1; %m <~ %1; %n <~ %1; rest «»"},
      {"let x = a /* c */ // d\n in", "x <~ a; rest «»"},
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(bindings(input), expected) << input;
  // This case passes its own signature, pairing joined with multisets, because the rows above run
  // with the default of pairing alone.
  EXPECT_EQ(
      bindings("let x = a ++ b in", term::mappend(term::pairMaudeSig(), term::msetMaudeSig())),
      "x <~ a++b; rest «»");
}

TEST(LetBlock, Errors) {
  // An empty `expected` means that only the failure itself is checked, not the list of what the
  // parser would have taken.
  struct E {
    std::string input;
    std::vector<std::string> expected;
  };
  const std::vector<E> rows{
      {"x = a in", {"\"let\""}},  {"let in", {}},
      {"let ~k = a in", {}},      {"let $k = a in", {}},
      {"let k:fresh = a in", {}}, {"let x a in", {"\".\"", "\"=\""}},
      {"let x = a", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    auto out =
        ps::runOutcome(letBlock(), mkStateSig(term::pairMaudeSig()), ps::Input("t", row.input));
    ASSERT_FALSE(out.value);
    if (!row.expected.empty()) {
      EXPECT_EQ(out.error.expected(), row.expected) << out.error.str();
    }
  }
  // After a complete definition more than one continuation may be expected, so the test asks only
  // that "in" is among them and does not fix the whole list.
  auto noIn =
      ps::runOutcome(letBlock(), mkStateSig(term::pairMaudeSig()), ps::Input("t", "let x = a ;"));
  ASSERT_FALSE(noIn.value);
  const auto ex = noIn.error.expected();
  EXPECT_NE(std::find(ex.begin(), ex.end(), "\"in\""), ex.end()) << noIn.error.str();
}

// Without the "let" and "in" around it, the block returns its definitions as pairs in text order.
// It must not take "in" as the variable of a third definition, and must leave it for the caller to
// read.
TEST(LetBlock, GenericBlockStopsBeforeIn) {
  auto p = genericletBlock(sortedLVar({term::LSortMsg, term::LSortNat}), lnterm());
  auto out = ps::runOutcome(p, mkStateSig(term::pairMaudeSig()), ps::Input("t", "x = a y = b in"));
  ASSERT_TRUE(out.value);
  ASSERT_EQ(out.value->size(), 2u);
  EXPECT_EQ((*out.value)[0].first.name, "x");
  EXPECT_EQ((*out.value)[1].first.name, "y");
  EXPECT_EQ(ps::encodeUtf8(out.rest), "in");
}

}  // namespace let_block_test
