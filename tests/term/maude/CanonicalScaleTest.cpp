// Canonical answers of unifiers two hundred thousand levels deep.
#include <gtest/gtest.h>

#include <string>

#include "Transcript.hpp"
#include "term/maude/Canonical.hpp"

namespace term::maude {
namespace canonical_scale_test {

bool acOps(std::string_view op) {
  return op == "mun" || op == "mult" || op == "xor" || op == "em";
}

std::string canonical(const std::string& reply) {
  return writeUnifiers(canonicalSubsts(parseUnifiers(reply, false), acOps), false);
}

// Answers far deeper than a call stack goes: renamed, sorted and compared without recursion.
TEST(MaudeCanonical, DeepAnswers) {
  auto deep = [](const std::string& leaf) {
    const int depth = 200000;
    std::string t;
    for (int i = 0; i < depth; ++i) t += "h(";
    t += leaf;
    t.append(depth, ')');
    return t;
  };
  // Two unifiers that differ only at the bottom, in either order and numbering.
  const std::string a = "Unifier 1\nx0:Msg --> " + deep("mun(#1:Msg, #2:Msg)") +
                        "\nUnifier 2\nx0:Msg --> " + deep("#3:Msg") + "\n";
  const std::string b = "Unifier 1\nx0:Msg --> " + deep("%4:Msg") + "\nUnifier 2\nx0:Msg --> " +
                        deep("mun(%9:Msg, %1:Msg)") + "\n";
  const std::string expected = "Unifier 1\nx0:Msg --> " + deep("#1:Msg") +
                               "\nUnifier 2\nx0:Msg --> " + deep("mun(#1:Msg, #2:Msg)") + "\n";
  EXPECT_TRUE(canonical(a) == expected);
  EXPECT_TRUE(canonical(b) == expected);
}

}  // namespace canonical_scale_test
}  // namespace term::maude
