// Left-nested tuples printed on pages, up to a hundred thousand levels deep.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "term/Pretty.hpp"

namespace pretty_scale_test {

using namespace term;

LNTerm v(const char* n, int i = 0) {
  return varTerm(LVar(n, LSortMsg, i));
}
std::string pretty(const LNTerm& t) {
  return utils::render(prettyNTerm(t));
}

// Tuples nested in first elements: a few levels hang one column further in each, as they always
// have; deep ones print as one paragraph whose lines all start one column in, so that the text
// stays linear in the term, and nothing recurses once per level.
TEST(Pretty, LeftNestedTuples) {
  // <<<a, b, c>, y.1, z.1>, y.2, z.2>, ...: the expected text, on one line, built alongside.
  auto nested = [](int levels) {
    LNTerm t = fAppPair(v("a"), fAppPair(v("b"), v("c")));
    std::string text = "<a, b, c>";
    for (int i = 1; i < levels; ++i) {
      t = fAppPair(t, fAppPair(v("y", i), v("z", i)));
      text = "<" + text + ", y." + std::to_string(i) + ", z." + std::to_string(i) + ">";
    }
    return std::pair{t, text};
  };
  EXPECT_EQ(pretty(nested(8).first),
            "<<<<<<<<a, b, c>, y.1, z.1>, y.2, z.2>, y.3, z.3>, y.4, z.4>, y.5,\n"
            "   z.5>,\n"
            "  y.6, z.6>,\n"
            " y.7, z.7>");
  // The lines of a deep one joined again, each checked to start one column in.
  auto joined = [](const std::string& text) {
    std::string out;
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t eol = std::min(text.find('\n', from), text.size());
      const std::string line = text.substr(from, eol - from);
      if (from > 0) {
        EXPECT_TRUE(line.starts_with(" ") && !line.starts_with("  ")) << line;
      }
      out += line;
      from = eol + 1;
    }
    return out;
  };
  for (int levels : {17, 40}) {
    auto [t, oneLine] = nested(levels);
    EXPECT_EQ(utils::renderOneLine(prettyNTerm(t)), oneLine);
    EXPECT_EQ(joined(pretty(t)), oneLine) << pretty(t);
  }
  // <<<x, x.1>, x.2>, ..., x.100000>.
  LNTerm deep = v("x");
  std::string oneLine = std::string(100000, '<') + "x";
  for (int i = 1; i <= 100000; ++i) {
    deep = fAppPair(deep, v("x", i));
    oneLine += ", x." + std::to_string(i) + ">";
  }
  EXPECT_TRUE(joined(pretty(deep)) == oneLine);
}

}  // namespace pretty_scale_test
