// Documents at scale: a hundred thousand levels of nesting and items laid out without exhausting
// the stack, and with the lines they must give.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "utils/Doc.hpp"

namespace doc_scale_test {

using namespace utils;

// Documents folded one composition at a time are deep chains: rendering and destroying them must
// not recurse once per level, whichever compositions alternate along the chain. Each chain is
// 100,000 levels deep and lays out to text of linear size.
TEST(Doc, DeepChainsDoNotExhaustTheStack) {
  const int n = 100000;
  auto lines = [](const std::string& t) {
    std::vector<std::string> out(1);
    for (char ch : t) {
      if (ch == '\n')
        out.emplace_back();
      else
        out.back() += ch;
    }
    return out;
  };
  Doc left, right;
  Doc chain = text("x"), closed = text("x");
  for (int i = 1; i < n; ++i) {
    left = beside(left, text("a"));
    right = above(text("b"), right);
    // The shape of a printed chain of connectives, without its parentheses.
    chain = sep({besideSp(chain, text("&")), text("y")});
    // Text placed beside a column of lines that holds the previous level.
    closed = beside(vcat({closed, text("x")}), text(")"));
  }
  left = beside(left, text("a"));
  right = above(text("b"), right);
  EXPECT_EQ(render(left).size(), n + 0u);
  EXPECT_EQ(renderOneLine(left).size(), n + 0u);
  EXPECT_EQ(renderOneLine(right).size(), 2u * n - 1);

  // The innermost levels share the first line as long as it fits the ribbon with the " &" that
  // the next level puts after them; every later level adds one line.
  const std::vector<std::string> cl = lines(render(chain));
  std::string first = "x";
  while (first.size() + 4 + 2 <= 67) first += " & y";
  EXPECT_EQ(cl.front(), first + " &");
  const std::size_t shared = (first.size() - 1) / 4;
  ASSERT_EQ(cl.size(), n - shared);
  for (std::size_t i = 1; i + 1 < cl.size(); ++i) ASSERT_EQ(cl[i], "y &") << i;
  EXPECT_EQ(cl.back(), "y");

  const std::vector<std::string> xl = lines(render(closed));
  ASSERT_EQ(xl.size(), n + 0u);
  EXPECT_EQ(xl.front(), "x");
  for (std::size_t i = 1; i < xl.size(); ++i) ASSERT_EQ(xl[i], "x)") << i;
  left = Doc();
  right = Doc();
  chain = Doc();
  closed = Doc();
}

// Lists of 100,000 items, each on its own line or filling lines, take one step per item.
TEST(Doc, LongListsLayOutLineByLine) {
  std::vector<Doc> items;
  for (int i = 0; i < 100000; ++i) items.push_back(text("(a" + std::to_string(i % 10) + ") &"));
  for (auto combine : {&sep, &cat, &vcat}) {
    const std::string out = render(combine(items));
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 99999);
    EXPECT_EQ(out.substr(0, 16), "(a0) &\n(a1) &\n(a");
  }
  // Paragraph fill: nine items of six columns and the blanks between take 62 of the 67 columns
  // of a ribbon; a tenth does not fit.
  const std::string filled = render(fsep(items));
  EXPECT_EQ(filled.substr(0, filled.find('\n')),
            "(a0) & (a1) & (a2) & (a3) & (a4) & (a5) & (a6) & (a7) & (a8) &");
  EXPECT_EQ(std::count(filled.begin(), filled.end(), '\n'), 11111);
}

}  // namespace doc_scale_test
