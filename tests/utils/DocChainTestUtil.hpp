// Chains and the documents they stand for, random ones among them, for the chain tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "utils/Doc.hpp"
#include "utils/DocChain.hpp"

namespace doc_chain_test {

using namespace utils;

inline Doc hl(const std::string& s) {
  return highlight(Style::Operator, text(s));
}

// The document of an equality item "(a = b)", as the guarded printer makes it.
inline Doc equality(std::string_view a, std::string_view b) {
  return beside(
      hl("("),
      beside(sep({besideSp(text(std::string(a)), hl("=")), text(std::string(b))}), hl(")")));
}

inline void writeEquality(ChainBuilder& c, const std::string& a, const std::string& b) {
  c.styled(Style::Operator, "(");
  c.field(a);
  c.text(" ");
  c.styled(Style::Operator, "=");
  c.text(" ");
  c.field(b);
  c.styled(Style::Operator, ")");
  c.endItem();
}

inline ChainBuilder::Expand expandEquality(std::atomic<int>* made = nullptr) {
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
inline std::pair<Doc, Doc> chainAndSep(Gen& gen, int n, bool docItems) {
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
inline void sameRenders(const Doc& a, const Doc& b, const RenderStyle& style) {
  const StyleMarkup markup = [](Style, bool opening) { return std::string(opening ? "<" : ">"); };
  ASSERT_EQ(renderStyle(style, a), renderStyle(style, b))
      << style.lineLength << "/" << style.ribbonsPerLine;
  ASSERT_EQ(renderHighlighted(style, a, markup), renderHighlighted(style, b, markup));
  ASSERT_EQ(renderOneLine(a), renderOneLine(b));
  ASSERT_EQ(renderHighlighted(RenderStyle{Mode::OneLineMode, 100, 1.5}, a, markup),
            renderHighlighted(RenderStyle{Mode::OneLineMode, 100, 1.5}, b, markup));
}

// A long chain on a page: one item per line, and no item document made where its line fits.

// A random nested chain and the nested documents it stands for. Operands are equality lines,
// documents of every kind (not flat ones among them) and now and then the empty document.
inline std::pair<Doc, Doc> nestedChainAndPlain(Gen& gen, int links,
                                               std::atomic<int>* made = nullptr) {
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

// A long chain on one line is written from its lines: no operand document is made, but for the
// last operand's when text follows the chain (its column may then matter).

}  // namespace doc_chain_test
