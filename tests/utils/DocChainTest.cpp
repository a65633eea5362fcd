// Chains: a text item's document is made only where its line does not fit, a long chain on one
// line is written from its lines, and short chains and misuse. Random chains against the documents
// they stand for are in DocChainSweepTest.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "tests/utils/DocChainTestUtil.hpp"
#include "utils/Doc.hpp"
#include "utils/DocChain.hpp"
#include "utils/Fatal.hpp"

namespace doc_chain_test {

using namespace utils;

// Item 5 takes 86 columns, 80 for the w's and 6 for "(x = " and ")", more than the default ribbon
// of 67. The other items take at most 12, as in "(x = c19999)", so one call of the expander is
// expected for 20000 items.
TEST(DocChain, MakesItemDocumentsOnlyWhereTheirLineDoesNotFit) {
  std::atomic<int> made = 0;
  ChainBuilder c(expandEquality(&made));
  std::string expected, oneLine;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const std::string right = i == 5 ? std::string(80, 'w') : "c" + std::to_string(i);
    writeEquality(c, "x", right);
    // The broken item continues in column 3: two columns from the nest around the chain and one
    // from the opening parenthesis.
    expected +=
        (i > 0 ? "\n  " : "  ") + (i == 5 ? "(x =\n   " + right + ")" : "(x = " + right + ")");
    oneLine += (i > 0 ? " (x = " : "(x = ") + right + ")";
  }
  const Doc d = nest(2, c.build());
  EXPECT_EQ(render(d), expected);
  EXPECT_EQ(made.load(), 1);  // the one wider than the ribbon
  made = 0;
  EXPECT_EQ(renderOneLine(d), oneLine);
  EXPECT_EQ(made.load(), 0);
}

TEST(DocChain, EmptyAndSingleChains) {
  EXPECT_TRUE(ChainBuilder(expandEquality()).build().isEmpty());
  ChainBuilder one(expandEquality());
  // An empty item leaves no blank or line behind, so the text that follows the chain lands
  // directly after the "a".
  one.item(Doc());
  one.item(text("a"));
  EXPECT_EQ(render(beside(one.build(), text("b"))), "ab");
  ChainBuilder eq(expandEquality());
  writeEquality(eq, "x", "y");
  EXPECT_EQ(render(eq.build()), "(x = y)");
}

TEST(DocNestedChain, WritesLongChainsOnOneLineFromTheirLines) {
  std::atomic<int> made = 0;
  NestedChainBuilder c(text("K(x)"), [&made](std::size_t, const std::vector<std::string_view>& f) {
    ++made;
    return sep({besideSp(text(std::string(f[0])), hl("=")), text(std::string(f[1]))});
  });
  const int n = 20000;
  // Each link closes one parenthesis around all before it, so the n opening ones come first. Two
  // links give "((K(x)) ∧ (x = c0)) ∧ (x = c1)".
  std::string expected(n, '(');
  expected += "K(x)";
  for (int i = 0; i < n; ++i) {
    c.op(hl("∧"));
    c.field("x");
    c.text(" ");
    c.styled(Style::Operator, "=");
    c.text(" ");
    c.field("c" + std::to_string(i));
    c.endItem();
    expected += ") ∧ (x = c" + std::to_string(i) + ")";
  }
  const Doc d = c.build();
  EXPECT_EQ(renderOneLine(d), expected);
  EXPECT_EQ(made.load(), 0);
  EXPECT_EQ(renderOneLine(besideSp(d, text("."))), expected + " .");
  EXPECT_EQ(made.load(), 1);
}

TEST(DocNestedChain, ShortChainsAndMisuse) {
  const auto expand = [](std::size_t, const std::vector<std::string_view>& f) {
    return text(std::string(f[0]));
  };
  EXPECT_EQ(render(NestedChainBuilder(text("a"), expand).build()), "a");
  NestedChainBuilder one(Doc(), expand);
  one.op(hl("∧"));
  // Unlike in a ChainBuilder, an empty operand keeps its place and its parentheses.
  one.item(Doc());
  EXPECT_EQ(render(one.build()), "() ∧ ()");
  NestedChainBuilder early(text("a"), expand);
  // An operand can end only after op has opened a link, and a second op is refused while the first
  // still lacks its operand.
  EXPECT_THROW(early.endItem(), FatalError);
  NestedChainBuilder twice(text("a"), expand);
  twice.op(hl("∧"));
  EXPECT_THROW(twice.op(hl("∧")), FatalError);
  // An operator that has a choice of layouts is refused.
  EXPECT_THROW(NestedChainBuilder(text("a"), expand).op(sep({text("a"), text("b")})), FatalError);
}

}  // namespace doc_chain_test
