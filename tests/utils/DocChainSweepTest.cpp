// Random chains against the sep of their items' documents, and random nested chains against the
// nested documents they stand for: every render (pages of many widths and ribbons, one line, with
// markup) gives the same text, in the contexts that continue a chain's last line or place it below
// or beside other text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/utils/DocChainTestUtil.hpp"

namespace doc_chain_test {

// Four hundred random chains are each put in ten contexts, and the same context is applied to the
// sep of the same items. The two must render alike, so a chain may differ from its sep only in how
// the layout is computed.
TEST(DocChain, RendersAsTheSepOfItsItemsInEveryContext) {
  // The fixed seed repeats the same cases on each run. All draws share one generator, so adding or
  // moving a pick changes the cases after it.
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
         // A chain whose last line ends before column 30 shares that line with the "e", after
         // padding; a longer one pushes it to a new line.
         return vcat({text("abc"), d, nest(30, text("e"))});
       }},
  };
  for (int i = 0; i < 400; ++i) {
    const int n = std::vector<int>{1, 2, 3, 6, 15}[gen.pick(5)];
    auto [chain, plain] = chainAndSep(gen, n, gen.pick(2) == 0);
    for (const auto& [what, context] : contexts) {
      SCOPED_TRACE(std::string(what) + ", case " + std::to_string(i));
      const Doc a = context(chain), b = context(plain);
      // Width and ribbon are drawn anew for each context. Braces evaluate left to right, so the
      // width takes the first draw.
      const RenderStyle style{Mode::PageMode, widths[gen.pick(6)], ribbons[gen.pick(3)]};
      // A fatal assertion inside sameRenders only leaves that function; this wrapper ends the test
      // at the first mismatch, with the trace naming context and case.
      ASSERT_NO_FATAL_FAILURE(sameRenders(a, b, style));
    }
  }
}

// Each link puts parentheses around all that came before it, so with 20 links the first operand
// sits twenty levels deep.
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
         // When this sep breaks, the chain is placed two columns left of the text above it, which
         // takes its indentation below zero.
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

}  // namespace doc_chain_test
