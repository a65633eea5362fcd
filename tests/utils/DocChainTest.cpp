// Chains against the sep of their items' documents, and nested chains against the nested documents
// they stand for: every render (pages of many widths and ribbons, one line, with markup) must give
// the same text, in the contexts that continue a chain's last line or place it below or beside
// other text; and a text item's document is made only where its line does not fit.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "utils/Doc.hpp"
#include "utils/DocChain.hpp"
#include "utils/Fatal.hpp"

namespace doc_chain_test {

using namespace utils;

Doc hl(const std::string& s) {
  return highlight(Style::Operator, text(s));
}

// The document of an equality item "(a = b)", as the guarded printer makes it.
Doc equality(std::string_view a, std::string_view b) {
  return beside(
      hl("("),
      beside(sep({besideSp(text(std::string(a)), hl("=")), text(std::string(b))}), hl(")")));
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

// The two documents render alike: on the page in the given style, plain and with markup, and on
// one line, plain and with markup.
void sameRenders(const Doc& a, const Doc& b, const RenderStyle& style) {
  const StyleMarkup markup = [](Style, bool opening) { return std::string(opening ? "<" : ">"); };
  ASSERT_EQ(renderStyle(style, a), renderStyle(style, b))
      << style.lineLength << "/" << style.ribbonsPerLine;
  ASSERT_EQ(renderHighlighted(style, a, markup), renderHighlighted(style, b, markup));
  ASSERT_EQ(renderOneLine(a), renderOneLine(b));
  ASSERT_EQ(renderHighlighted(RenderStyle{Mode::OneLineMode, 100, 1.5}, a, markup),
            renderHighlighted(RenderStyle{Mode::OneLineMode, 100, 1.5}, b, markup));
}

TEST(DocChain, RendersAsTheSepOfItsItemsInEveryContext) {
  Gen gen{std::mt19937(20261215)};
  const std::vector<int> widths = {1, 5, 12, 20, 40, 100};
  const std::vector<double> ribbons = {1.0, 1.5, 3.0};
  using Context = Doc (*)(const Doc&);
  const std::vector<std::pair<const char*, Context>> contexts = {
      {"alone", [](const Doc& d) { return d; }},
      {"nested", [](const Doc& d) { return nest(3, d); }},
      {"after text", [](const Doc& d) { return beside(text("ab"), d); }},
      {"before text", [](const Doc& d) { return besideSp(d, hl(")")); }},
      {"above text", [](const Doc& d) { return above(d, nest(8, text("z"))); }},
      {"in a sep",
       [](const Doc& d) {
         return sep({text("Ex x."), nest(1, d), text("=>")});
       }},
      {"in parens", [](const Doc& d) { return parens(d); }},
      {"highlighted", [](const Doc& d) { return highlight(Style::Keyword, nest(2, d)); }},
      {"in a fill",
       [](const Doc& d) {
         return fsep({text("a"), d, text("b")});
       }},
      {"in a stack",
       [](const Doc& d) {
         return vcat({text("abc"), d, nest(30, text("e"))});
       }},
  };
  for (int i = 0; i < 400; ++i) {
    const int n = std::vector<int>{1, 2, 3, 6, 15}[gen.pick(5)];
    auto [chain, plain] = chainAndSep(gen, n, gen.pick(2) == 0);
    for (const auto& [what, context] : contexts) {
      SCOPED_TRACE(std::string(what) + ", case " + std::to_string(i));
      const Doc a = context(chain), b = context(plain);
      const RenderStyle style{Mode::PageMode, widths[gen.pick(6)], ribbons[gen.pick(3)]};
      ASSERT_NO_FATAL_FAILURE(sameRenders(a, b, style));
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
  one.item(Doc());
  one.item(text("a"));
  EXPECT_EQ(render(beside(one.build(), text("b"))), "ab");
  ChainBuilder eq(expandEquality());
  writeEquality(eq, "x", "y");
  EXPECT_EQ(render(eq.build()), "(x = y)");
}

// A random nested chain and the nested documents it stands for. Operands are equality lines,
// documents of every kind (not flat ones among them) and now and then the empty document.
std::pair<Doc, Doc> nestedChainAndPlain(Gen& gen, int links, std::atomic<int>* made = nullptr) {
  static const Doc ops[] = {hl("∧"), hl("∨"), hl("⇒")};
  const Doc first = gen.pick(3) == 0 ? equality(gen.word(), gen.word()) : gen.docItem();
  NestedChainBuilder c(first, [made](std::size_t, const std::vector<std::string_view>& f) {
    if (made) ++*made;
    return sep({besideSp(text(std::string(f[0])), hl("=")), text(std::string(f[1]))});
  });
  if (gen.pick(2) == 0) c.reserve(static_cast<std::size_t>(links));
  Doc plain = first;
  for (int i = 0; i < links; ++i) {
    // A fresh operator document now and then, besides the shared ones.
    const Doc op = gen.pick(8) == 0 ? hl("⇔") : ops[gen.pick(3)];
    c.op(op);
    Doc operand;
    const int kind = gen.pick(8);
    if (kind < 5) {
      const std::string a = gen.word(), b = gen.word();
      c.field(a);
      c.text(" ");
      c.styled(Style::Operator, "=");
      c.text(" ");
      c.field(b);
      c.endItem();
      operand = sep({besideSp(text(a), hl("=")), text(b)});
    } else {
      if (kind < 7) operand = gen.docItem();
      c.item(operand);
    }
    plain = sep({besideSp(opParens(plain), op), opParens(operand)});
  }
  return {c.build(), plain};
}

TEST(DocNestedChain, RendersAsTheNestedDocumentsInEveryContext) {
  Gen gen{std::mt19937(20261216)};
  const std::vector<int> widths = {1, 5, 12, 20, 40, 100, 400};
  const std::vector<double> ribbons = {1.0, 1.5, 3.0};
  using Context = Doc (*)(const Doc&);
  const std::vector<std::pair<const char*, Context>> contexts = {
      {"alone", [](const Doc& d) { return d; }},
      {"nested", [](const Doc& d) { return nest(3, d); }},
      {"outdented",
       [](const Doc& d) {
         return sep({text("abcdef"), nest(-2, d), text("g")});
       }},
      {"after text", [](const Doc& d) { return beside(text("ab"), d); }},
      {"before text", [](const Doc& d) { return besideSp(d, hl(")")); }},
      {"above text", [](const Doc& d) { return above(d, nest(8, text("z"))); }},
      {"above a long line",
       [](const Doc& d) { return above(d, nest(2, text(std::string(30, 'q')))); }},
      {"in a sep",
       [](const Doc& d) {
         return sep({text("Ex x."), nest(1, d), text("=>")});
       }},
      {"negated", [](const Doc& d) { return beside(hl("¬"), opParens(d)); }},
      {"highlighted", [](const Doc& d) { return highlight(Style::Keyword, nest(2, d)); }},
      {"in a fill",
       [](const Doc& d) {
         return fsep({text("a"), d, text("b")});
       }},
      {"in a stack",
       [](const Doc& d) {
         return vcat({text("abc"), d, nest(30, text("e"))});
       }},
  };
  for (int i = 0; i < 300; ++i) {
    const int links = std::vector<int>{2, 3, 5, 9, 20}[gen.pick(5)];
    auto [chain, plain] = nestedChainAndPlain(gen, links);
    for (const auto& [what, context] : contexts) {
      SCOPED_TRACE(std::string(what) + ", case " + std::to_string(i));
      const Doc a = context(chain), b = context(plain);
      const RenderStyle style{Mode::PageMode, widths[gen.pick(7)], ribbons[gen.pick(3)]};
      ASSERT_NO_FATAL_FAILURE(sameRenders(a, b, style));
    }
  }
}

// A long chain on one line is written from its lines: no operand document is made, but for the
// last operand's when text follows the chain (its column may then matter).
TEST(DocNestedChain, WritesLongChainsOnOneLineFromTheirLines) {
  std::atomic<int> made = 0;
  NestedChainBuilder c(text("K(x)"), [&made](std::size_t, const std::vector<std::string_view>& f) {
    ++made;
    return sep({besideSp(text(std::string(f[0])), hl("=")), text(std::string(f[1]))});
  });
  const int n = 20000;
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
  one.item(Doc());
  EXPECT_EQ(render(one.build()), "() ∧ ()");
  NestedChainBuilder early(text("a"), expand);
  EXPECT_THROW(early.endItem(), FatalError);
  NestedChainBuilder twice(text("a"), expand);
  twice.op(hl("∧"));
  EXPECT_THROW(twice.op(hl("∧")), FatalError);
  EXPECT_THROW(NestedChainBuilder(text("a"), expand).op(sep({text("a"), text("b")})), FatalError);
}

}  // namespace doc_chain_test
