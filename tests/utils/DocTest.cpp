// Layout cases for documents: each expected text follows from the layout rules by hand (the
// overlap of `above`, the one-line test of `sep` against the line and the ribbon, the greedy fill
// of `fsep`, the neutrality of the empty document), not from running the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "utils/Doc.hpp"

namespace doc_test {

using namespace utils;

std::string rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}
Doc t(const std::string& s) {
  return text(s);
}

struct Case {
  const char* what;
  Doc doc;
  std::string expected;
  RenderStyle style = {};
};

// Each case states the columns it relies on: the default page is 100 columns with a ribbon of
// round(100 / 1.5) = 67 characters after the indentation.
std::vector<Case> layoutCases() {
  const Doc eqT = nest(6, besideSp(t("="), t("t")));
  const std::string a19 = rep("a", 19), b20 = rep("b", 20), b21 = rep("b", 21), c19 = rep("c", 19);
  return {
      // `above` overlaps when the upper line ends before the lower one's indentation.
      {"5-char variable then '=' nested 6", above(t("x1234"), eqT), "x1234 = t"},
      {"6-char variable then '=' nested 6", above(t("x12345"), eqT), "x12345\n      = t"},
      {"5 code points, 13 bytes", above(t("x\u2081\u2082\u2083\u2084"), eqT),
       "x\u2081\u2082\u2083\u2084 = t"},
      {"aboveNoOverlap never overlaps", aboveNoOverlap(t("ab"), nest(6, t("c"))), "ab\n      c"},
      {"text \"\" is zero columns wide", above(t(""), nest(2, t("x"))), "  x"},
      {"overlap looks at the last line", above(vcat({t("long line"), t("a")}), nest(3, t("b"))),
       "long line\na  b"},
      {"vcat overlaps like above", vcat({t("a"), nest(4, t("b"))}), "a   b"},
      // besideSp and the empty document.
      {"besideSp empty left", besideSp(emptyDoc(), t("a")), "a"},
      {"besideSp empty right", besideSp(t("a"), emptyDoc()), "a"},
      {"besideSp text \"\" left", besideSp(t(""), t("a")), " a"},
      {"besideSp text \"\" right", besideSp(t("a"), t("")), "a "},
      {"text ending in a blank", besideSp(t("a "), t("b")), "a  b"},
      {"besideSp with an empty list", besideSp(t("a"), hsep({})), "a"},
      // Vertical compositions with empty sides.
      {"aboveApart", aboveApart(t("a"), t("b")), "a\n\nb"},
      {"aboveApart empty left", aboveApart(emptyDoc(), t("b")), "b"},
      {"aboveApart empty right", aboveApart(t("a"), emptyDoc()), "a"},
      {"aboveNoOverlap empty left", aboveNoOverlap(emptyDoc(), t("b")), "b"},
      {"aboveNoOverlap empty right", aboveNoOverlap(t("a"), emptyDoc()), "a"},
      {"vcat drops empty, keeps text \"\"", vcat({t("a"), emptyDoc(), t(""), t("b")}), "a\n\nb"},
      {"vsep skips empty items", vsep({t("a"), emptyDoc(), t("b")}), "a\n\nb"},
      {"vsep of one item", vsep({t("a")}), "a"},
      // sep at the line end: nest 40 leaves 60 columns, under the ribbon of 67.
      {"sep exactly 100 columns", nest(40, sep({t(rep("a", 29)), t(rep("b", 30))})),
       blanks(40) + rep("a", 29) + " " + rep("b", 30)},
      {"sep one past 100 columns", nest(40, sep({t(rep("a", 30)), t(rep("b", 30))})),
       blanks(40) + rep("a", 30) + "\n" + blanks(40) + rep("b", 30)},
      {"sep width counts code points", nest(40, sep({t(rep("\u2200", 29)), t(rep("\u2203", 30))})),
       blanks(40) + rep("\u2200", 29) + " " + rep("\u2203", 30)},
      {"cat at 100 columns", nest(40, cat({t(rep("a", 30)), t(rep("b", 30))})),
       blanks(40) + rep("a", 30) + rep("b", 30)},
      // fsep: a break only where the next item does not fit.
      {"fsep exactly 100 columns", nest(40, fsep({t(a19), t(b20), t(c19), t("d")})),
       blanks(40) + a19 + " " + b20 + " " + c19 + "\n" + blanks(40) + "d"},
      {"fsep one past 100 columns", nest(40, fsep({t(a19), t(b21), t(c19), t("d")})),
       blanks(40) + a19 + " " + b21 + "\n" + blanks(40) + c19 + " d"},
      {"fsep puts the item after a multi-line one below",
       fsep({t("a"), vcat({t("b"), t("c")}), t("d")}), "a\nb\nc\nd"},
      {"fsep drops empty items", fsep({emptyDoc(), t("a"), emptyDoc(), t("b")}), "a b"},
      {"fcat fills without blanks", nest(91, fcat({t("abcd"), t("efgh"), t("ij")})),
       blanks(91) + "abcdefgh\n" + blanks(91) + "ij"},
      // The ribbon: at most 67 characters after the indentation, whatever the line length.
      {"sep at the ribbon", sep({t(rep("a", 33)), t(rep("b", 33))}),
       rep("a", 33) + " " + rep("b", 33)},
      {"sep one past the ribbon", sep({t(rep("a", 33)), t(rep("b", 34))}),
       rep("a", 33) + "\n" + rep("b", 34)},
      {"fsep fills to the ribbon", fsep({t(rep("a", 40)), t(rep("b", 26)), t("c")}),
       rep("a", 40) + " " + rep("b", 26) + "\nc"},
      {"ribbon 1 on 20 columns", sep({t(rep("a", 10)), t(rep("b", 9))}),
       rep("a", 10) + " " + rep("b", 9), RenderStyle{Mode::PageMode, 20, 1.0}},
      {"ribbon 25 / 2 = 12.5 rounds to 12", sep({t(rep("a", 6)), t(rep("b", 6))}),
       rep("a", 6) + "\n" + rep("b", 6), RenderStyle{Mode::PageMode, 25, 2.0}},
      {"no ribbon limit", sep({t(rep("a", 10)), t(rep("b", 9))}), rep("a", 10) + " " + rep("b", 9),
       RenderStyle{Mode::PageMode, 20, 0.0}},
      {"ribbon 2 on 20 columns", sep({t(rep("a", 5)), t(rep("b", 5))}),
       rep("a", 5) + "\n" + rep("b", 5), RenderStyle{Mode::PageMode, 20, 2.0}},
      // A broken sep stacks its items, overlapping like vcat.
      {"hang broken and overlapping", hang(t("f"), 4, t(rep("x", 70))), "f   " + rep("x", 70)},
      {"hang broken, no room", hang(t("fgh"), 2, t(rep("x", 70))), "fgh\n  " + rep("x", 70)},
      {"sep with a multi-line first item", sep({vcat({t("a"), t("b")}), t("c")}), "a\nb\nc"},
      // nest only indents where the document starts a line.
      {"nest after beside", beside(t("ab"), nest(4, t("c"))), "abc"},
      {"nest after besideSp", besideSp(t("ab"), nest(4, t("c"))), "ab c"},
      {"beside aligns later lines", beside(t("ab"), nest(4, vcat({t("c"), t("d")}))), "abc\n  d"},
      {"nest of a vertical block", nest(2, aboveNoOverlap(t("a"), t("b"))), "  a\n  b"},
      // One-line mode: the same pieces, each break one blank, no indentation.
      {"one line sep", sep({t("a"), nest(2, t("b"))}), "a b",
       RenderStyle{Mode::OneLineMode, 100, 1.5}},
      {"one line vertical", aboveNoOverlap(t("a"), nest(8, t("b"))), "a b",
       RenderStyle{Mode::OneLineMode, 100, 1.5}},
      {"one line cat takes the stacked form", cat({t("a"), t("b")}), "a b",
       RenderStyle{Mode::OneLineMode, 100, 1.5}},
      {"one line keeps the overlap padding", above(t("x"), nest(3, t("="))),
       "x  =", RenderStyle{Mode::OneLineMode, 100, 1.5}},
      // The padding runs to the column where the lower document starts, counted from where the
      // block itself starts and from the last line of the upper one.
      {"one line pads from a beside column", beside(t("ab"), above(t("c"), nest(4, t("d")))),
       "abc   d", RenderStyle{Mode::OneLineMode, 100, 1.5}},
      {"one line pads from the last upper line", above(vcat({t("long"), t("a")}), nest(3, t("b"))),
       "long a  b", RenderStyle{Mode::OneLineMode, 100, 1.5}},
      {"one line ignores a nest around both", nest(5, above(t("xy"), nest(1, t("z")))), "xy z",
       RenderStyle{Mode::OneLineMode, 100, 1.5}},
      {"one line ignores the nest of a right side",
       beside(t("a"), nest(6, above(t("b"), nest(3, t("c"))))), "ab  c",
       RenderStyle{Mode::OneLineMode, 100, 1.5}},
      {"one line vsep", vsep({t("a"), nest(9, t("b"))}), "a  b",
       RenderStyle{Mode::OneLineMode, 100, 1.5}},
      // Small helpers.
      {"punctuate", hsep(punctuate(comma(), {t("a"), t("b"), t("c")})), "a, b, c"},
      {"nestShort_ on one line", nestShort_("St(", ")", fsep(punctuate(comma(), {t("x"), t("y")}))),
       "St(x, y)"},
      {"nestShort_ without body", nestShort_("St(", ")", emptyDoc()), "St()"},
      // 3 + 31 + 1 + 31 = 66 columns fit the ribbon; the third term would pass it.
      {"nestShort_ broken",
       nestShort_("St(", ")",
                  fsep(punctuate(comma(), {t(rep("a", 30)), t(rep("b", 30)), t(rep("c", 30))}))),
       "St(" + rep("a", 30) + ", " + rep("b", 30) + ",\n   " + rep("c", 30) + ")"},
      {"parens brackets braces quotes",
       hcat({parens(t("a")), brackets(t("b")), braces(t("c")), doubleQuotes(t("d"))}),
       "(a)[b]{c}\"d\""},
      {"opParens", opParens(t("a")), "(a)"},
      {"numbered_", numbered_({t("a"), t("b")}), "1. a\n2. b"},
      {"numbered_ aligns a multi-line entry", numbered_({vcat({t("a"), t("b")})}), "1. a\n   b"},
      {"highlight is invisible", besideSp(highlight(Style::Keyword, t("lemma")), t("x")),
       "lemma x"},
      {"highlighted nest still indents",
       above(t("ab"), highlight(Style::Operator, nest(4, t("=")))), "ab  ="},
  };
}

// A static document is destroyed at exit, after the thread's own storage: releasing its
// children must not touch that storage (the sanitizer build catches a use after free).
TEST(Doc, StaticDocumentIsReleasedSafelyAtExit) {
  static const Doc d = beside(nest(2, text("a")), above(text("b"), text("c")));
  EXPECT_EQ(render(d), "  ab\n   c");
}

TEST(Doc, LayoutTable) {
  for (const Case& c : layoutCases()) {
    EXPECT_EQ(renderStyle(c.style, c.doc), c.expected) << c.what;
  }
}

TEST(Doc, EmptyListsGiveTheEmptyDocument) {
  EXPECT_TRUE(punctuate(comma(), {}).empty());
  for (const Doc& d : {vcat({}), hcat({}), hsep({}), sep({}), cat({}), fsep({}), fcat({}), vsep({}),
                       numbered_({}), vcat({emptyDoc(), emptyDoc()}), nest(3, emptyDoc()),
                       highlight(Style::Comment, emptyDoc())}) {
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(render(d), "");
  }
  EXPECT_FALSE(text("").isEmpty());
  EXPECT_EQ(render(vcat({text(""), text("")})), "\n");
}

TEST(Doc, NumberedAlignsTheNumbers) {
  std::vector<Doc> items;
  for (int i = 1; i <= 10; ++i) items.push_back(text("i" + std::to_string(i)));
  const std::string out = render(numbered_(items));
  EXPECT_EQ(out.substr(0, 7), " 1. i1\n");
  EXPECT_EQ(out.substr(out.size() - 7), "10. i10");
}

TEST(Doc, HighlightMarksWrapTheTextOnly) {
  const StyleMarkup markup = [](Style s, bool opening) {
    const char* name = s == Style::Keyword ? "k" : s == Style::Operator ? "o" : "c";
    return std::string(opening ? "<" : "</") + name + ">";
  };
  const RenderStyle page;
  EXPECT_EQ(renderHighlighted(page, nest(2, keyword_("lemma")), markup), "  <k>lemma</k>");
  EXPECT_EQ(renderHighlighted(page, besideSp(operator_("\u2203 "), text("x")), markup),
            "<o>\u2203 </o> x");
  // A styled block that breaks: one mark pair around the chosen layout.
  const Doc block =
      highlight(Style::Comment, sep({text(std::string(40, 'a')), text(std::string(40, 'b'))}));
  EXPECT_EQ(renderHighlighted(page, block, markup),
            "<c>" + std::string(40, 'a') + "\n" + std::string(40, 'b') + "</c>");
  EXPECT_EQ(renderHighlighted(page, opParens(text("x")), markup), "<o>(</o>x<o>)</o>");
  // On one line the marks stay with their text, after the padding that precedes it.
  const RenderStyle oneLine{Mode::OneLineMode, 100, 1.5};
  EXPECT_EQ(renderHighlighted(
                oneLine, above(text("x"), highlight(Style::Keyword, nest(3, text("=")))), markup),
            "x  <k>=</k>");
  EXPECT_EQ(renderHighlighted(oneLine, sep({keyword_("a"), nest(2, block)}), markup),
            "<k>a</k> <c>" + std::string(40, 'a') + " " + std::string(40, 'b') + "</c>");
  // Markup may itself be rendered from documents while the outer render is under way.
  const StyleMarkup nested = [](Style, bool opening) {
    return render(sep({text(opening ? "[" : "]"), text("!")}));
  };
  EXPECT_EQ(renderHighlighted(page, besideSp(keyword_("a"), keyword_("b")), nested),
            "[ !a] ! [ !b] !");
}

// Highlighting never changes the plain text, whatever the layout chosen around it.
TEST(Doc, HighlightKeepsTheLayout) {
  std::vector<Doc> plain, marked;
  for (int i = 0; i < 40; ++i) {
    Doc w = text("w" + std::to_string(i));
    plain.push_back(i % 3 ? w : nest(2, w));
    marked.push_back(i % 3 ? highlight(Style::Keyword, w) : highlight(Style::Operator, nest(2, w)));
  }
  for (auto combine : {&sep, &cat, &fsep, &fcat, &vcat}) {
    EXPECT_EQ(render(combine(marked)), render(combine(plain)));
    EXPECT_EQ(render(nest(70, combine(marked))), render(nest(70, combine(plain))));
    EXPECT_EQ(renderOneLine(combine(marked)), renderOneLine(combine(plain)));
  }
}

// Deeply nested alternatives must not be expanded branch by branch.
TEST(Doc, NestedSepStaysCheap) {
  Doc d = text("x");
  for (int i = 0; i < 200; ++i) d = sep({text("f" + std::to_string(i)), nest(2, d)});
  const std::string out = render(d);
  EXPECT_EQ(out.substr(0, 3), "f19");
  EXPECT_NE(out.find("x"), std::string::npos);
}

// Runs of texts joined side by side have one layout, which the engine takes as a single piece.
// Each such run is rendered in contexts that break lines around it, overlap after it and mark
// it, and compared with a twin that spells every text with a nest after it (no effect on the
// text, but the twin is no longer a run of texts alone and is laid out piece by piece).
TEST(Doc, RunsOfTextsLayOutAsTheirPieces) {
  unsigned seed = 7;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // The same random run twice: plain, and with every text followed by a nest.
  auto gen = [&](auto&& self, int depth) -> std::pair<Doc, Doc> {
    const unsigned r = depth == 0 ? 0 : next(6);
    if (r == 0) {
      const std::string s = next(4) == 0   ? ""
                            : next(3) == 0 ? "\u2200x"
                                           : "w" + std::to_string(next(100));
      return {text(s), beside(text(s), nest(3, text("")))};
    }
    if (r == 5) {
      auto [a, b] = self(self, depth - 1);
      const Style st = next(2) ? Style::Keyword : Style::Operator;
      return {highlight(st, a), highlight(st, b)};
    }
    std::vector<Doc> as, bs;
    const unsigned n = 2 + next(3);
    for (unsigned i = 0; i < n; ++i) {
      auto [a, b] = self(self, depth - 1);
      as.push_back(a);
      bs.push_back(b);
    }
    switch (r) {
      case 1:
        return {beside(as[0], as[1]), beside(bs[0], bs[1])};
      case 2:
        return {besideSp(as[0], as[1]), besideSp(bs[0], bs[1])};
      case 3:
        return {hcat(as), hcat(bs)};
      default:
        return {hsep(as), hsep(bs)};
    }
  };
  const StyleMarkup markup = [](Style s, bool opening) {
    return std::string(opening ? "<" : "</") + (s == Style::Keyword ? "k" : "o") + ">";
  };
  const std::vector<std::pair<const char*, Doc (*)(const Doc&)>> contexts = {
      {"alone", [](const Doc& d) { return d; }},
      {"stacked and nested",
       [](const Doc& d) {
         return vcat({d, nest(3, d), text("end")});
       }},
      {"overlapping below a short line", [](const Doc& d) { return above(text("x"), nest(6, d)); }},
      {"beside a column",
       [](const Doc& d) {
         return beside(vcat({text("ab"), d}), d);
       }},
      {"in a broken sep",
       [](const Doc& d) {
         return sep({text(std::string(60, 'a')), d, d});
       }},
      {"in a sep and a cat",
       [](const Doc& d) {
         return vcat({sep({d, text("y")}), nest(4, cat({text("z"), d, d}))});
       }},
      {"filling lines",
       [](const Doc& d) {
         return fsep({d, text("y"), d, d, d, text("z"), d});
       }},
      {"in a broken parenthesis",
       [](const Doc& d) {
         return nestShort_("f(", ")", fsep(punctuate(comma(), {d, d, d, d, d, d})));
       }},
      {"marked",
       [](const Doc& d) {
         return vcat({highlight(Style::Comment, d), nest(2, d)});
       }},
  };
  for (int i = 0; i < 60; ++i) {
    const auto [run, twin] = gen(gen, 1 + i % 5);
    for (const auto& [what, context] : contexts) {
      SCOPED_TRACE(std::string(what) + " " + renderOneLine(run));
      EXPECT_EQ(render(context(run)), render(context(twin)));
      EXPECT_EQ(renderStyle(RenderStyle{Mode::PageMode, 30, 1.0}, context(run)),
                renderStyle(RenderStyle{Mode::PageMode, 30, 1.0}, context(twin)));
      EXPECT_EQ(renderHighlighted(RenderStyle{}, context(run), markup),
                renderHighlighted(RenderStyle{}, context(twin), markup));
    }
  }
  // Wider than the page, a run stays on its line.
  const Doc wide = hsep(std::vector<Doc>(60, text("ab")));
  EXPECT_EQ(render(aboveNoOverlap(text("x"), nest(2, wide))), "x\n  " + renderOneLine(wide));
}

// Documents are shared read-only between threads; each render has its own working memory.
TEST(Doc, ConcurrentRendersOfOneDocument) {
  std::vector<Doc> words;
  for (int i = 0; i < 2000; ++i) words.push_back(text("w" + std::to_string(i)));
  const Doc d = vcat({fsep(words), sep(words), nest(4, fcat(words))});
  const std::string expected = render(d);
  std::vector<std::string> outs(4);
  std::vector<std::thread> threads;
  for (auto& out : outs) threads.emplace_back([&] { out = render(d); });
  for (auto& th : threads) th.join();
  for (const auto& out : outs) EXPECT_EQ(out, expected);
}

}  // namespace doc_test
