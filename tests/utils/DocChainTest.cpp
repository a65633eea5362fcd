// Chains against the sep of their items' documents: every render (pages of many widths and
// ribbons, one line, with markup) must give the same text, in the contexts that continue a chain's
// last line or place it below or beside other text; and a text item's document is made only where
// its line does not fit.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "utils/Doc.hpp"
#include "utils/DocChain.hpp"

namespace doc_chain_test {

using namespace utils;

Doc hl(const std::string& s) {
  return highlight(Style::Operator, text(s));
}

// The document of an equality item "(a = b)", as the guarded printer makes it.
Doc equality(std::string_view a, std::string_view b) {
  return beside(hl("("), beside(sep({besideSp(text(std::string(a)), hl("=")), text(std::string(b))}), hl(")")));
}

void writeEquality(ChainBuilder& c, const std::string& a, const std::string& b) {
  c.styled(Style::Operator, "(");
  c.field(a);
  c.text(" ");
  c.styled(Style::Operator, "=");
  c.text(" ");
  c.field(b);
  c.styled(Style::Operator, ")");
  c.endItem();
}

ChainBuilder::Expand expandEquality(std::atomic<int>* made = nullptr) {
  return [made](std::size_t, const std::vector<std::string_view>& f) {
    if (made) ++*made;
    return equality(f[0], f[1]);
  };
}

struct Gen {
  std::mt19937 rng;
  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  std::string word() {
    std::string s(static_cast<std::size_t>(1 + pick(std::vector<int>{1, 3, 8, 30}[pick(4)])), 'a');
    for (char& ch : s) ch = static_cast<char>('a' + pick(6));
    return s;
  }
  // Document items: one text, flat choices, and items that are not flat (a nest first, a stack).
  Doc docItem() {
    switch (pick(5)) {
      case 0:
        return text(word());
      case 1:
        return sep({text(word()), hl(word()), text(word())});
      case 2:
        return nest(1 + pick(4), sep({text(word()), text(word())}));
      case 3:
        return vcat({text(word()), text(word())});
      default:
        return fsep({text(word()), text(word()), text(word())});
    }
  }
};

// A random chain and the sep it stands for.
std::pair<Doc, Doc> chainAndSep(Gen& gen, int n, bool docItems) {
  ChainBuilder c(expandEquality());
  std::vector<Doc> items;
  for (int i = 0; i < n; ++i) {
    if (docItems && gen.pick(3) == 0) {
      const Doc d = gen.docItem();
      c.item(d);
      items.push_back(d);
    } else {
      const std::string a = gen.word(), b = gen.word();
      writeEquality(c, a, b);
      items.push_back(equality(a, b));
    }
  }
  return {c.build(), sep(items)};
}

TEST(DocChain, RendersAsTheSepOfItsItemsInEveryContext) {
  Gen gen{std::mt19937(20261215)};
  const std::vector<int> widths = {1, 5, 12, 20, 40, 100};
  const std::vector<double> ribbons = {1.0, 1.5, 3.0};
  const StyleMarkup markup = [](Style, bool opening) { return std::string(opening ? "<" : ">"); };
  using Context = Doc (*)(const Doc&);
  const std::vector<std::pair<const char*, Context>> contexts = {
      {"alone", [](const Doc& d) { return d; }},
      {"nested", [](const Doc& d) { return nest(3, d); }},
      {"after text", [](const Doc& d) { return beside(text("ab"), d); }},
      {"before text", [](const Doc& d) { return besideSp(d, hl(")")); }},
      {"above text", [](const Doc& d) { return above(d, nest(8, text("z"))); }},
      {"in a sep", [](const Doc& d) { return sep({text("Ex x."), nest(1, d), text("=>")}); }},
      {"in parens", [](const Doc& d) { return parens(d); }},
      {"highlighted", [](const Doc& d) { return highlight(Style::Keyword, nest(2, d)); }},
      {"in a fill", [](const Doc& d) { return fsep({text("a"), d, text("b")}); }},
      {"in a stack", [](const Doc& d) { return vcat({text("abc"), d, nest(30, text("e"))}); }},
  };
  for (int i = 0; i < 400; ++i) {
    const int n = std::vector<int>{1, 2, 3, 6, 15}[gen.pick(5)];
    auto [chain, plain] = chainAndSep(gen, n, gen.pick(2) == 0);
    for (const auto& [what, context] : contexts) {
      SCOPED_TRACE(std::string(what) + ", case " + std::to_string(i));
      const Doc a = context(chain), b = context(plain);
      const RenderStyle style{Mode::PageMode, widths[gen.pick(6)], ribbons[gen.pick(3)]};
      ASSERT_EQ(renderStyle(style, a), renderStyle(style, b)) << style.lineLength << "/" << style.ribbonsPerLine;
      ASSERT_EQ(renderHighlighted(style, a, markup), renderHighlighted(style, b, markup));
      ASSERT_EQ(renderOneLine(a), renderOneLine(b));
      ASSERT_EQ(renderHighlighted(RenderStyle{Mode::OneLineMode, 100, 1.5}, a, markup),
                renderHighlighted(RenderStyle{Mode::OneLineMode, 100, 1.5}, b, markup));
    }
  }
}

// A long chain on a page: one item per line, and no item document made where its line fits.
TEST(DocChain, MakesItemDocumentsOnlyWhereTheirLineDoesNotFit) {
  std::atomic<int> made = 0;
  ChainBuilder c(expandEquality(&made));
  std::string expected, oneLine;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const std::string right = i == 5 ? std::string(80, 'w') : "c" + std::to_string(i);
    writeEquality(c, "x", right);
    expected += (i > 0 ? "\n  " : "  ") + (i == 5 ? "(x =\n   " + right + ")" : "(x = " + right + ")");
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
  one.item(Doc());
  one.item(text("a"));
  EXPECT_EQ(render(beside(one.build(), text("b"))), "ab");
  ChainBuilder eq(expandEquality());
  writeEquality(eq, "x", "y");
  EXPECT_EQ(render(eq.build()), "(x = y)");
}

}  // namespace doc_chain_test
