// Canonical answers: however Maude numbers its new variables, orders AC arguments and orders its
// unifiers, the canonical text is the same, and it reads back as the same answer.
#include <gtest/gtest.h>

#include "Transcript.hpp"
#include "term/maude/Canonical.hpp"

namespace term::maude {
namespace canonical_test {

bool acOps(std::string_view op) {
  return op == "mun" || op == "mult" || op == "xor" || op == "em";
}

std::string canonical(const std::string& reply) {
  return writeUnifiers(canonicalSubsts(parseUnifiers(reply, false), acOps), false);
}

TEST(MaudeCanonical, RenamingsAndOrdersOfOneAnswerGiveOneText) {
  // One answer written three ways: new variables renumbered, AC arguments and bindings
  // reordered, unifiers swapped.
  const std::string a =
      "Unifier 1\n"
      "x0:Msg --> mun(#1:Msg, #3:Msg)\nx1:Msg --> mun(#2:Msg, #4:Msg)\n"
      "x2:Msg --> mun(#1:Msg, #2:Msg)\nx3:Msg --> mun(#3:Msg, #4:Msg)\n"
      "Unifier 2\n"
      "x0:Msg --> pair(#1:Msg, #2:Fresh)\nx1:Msg --> #1:Msg\n";
  const std::string b =
      "Unifier 1\n"
      "x1:Msg --> %7:Msg\nx0:Msg --> pair(%7:Msg, %2:Fresh)\n"
      "Unifier 2\n"
      "x0:Msg --> mun(#9:Msg, #4:Msg)\nx1:Msg --> mun(#5:Msg, #1:Msg)\n"
      "x2:Msg --> mun(#5:Msg, #4:Msg)\nx3:Msg --> mun(#1:Msg, #9:Msg)\n";
  const std::string c =
      "Unifier 1\n"
      "x0:Msg --> mun(#2:Msg, #1:Msg)\nx1:Msg --> mun(#3:Msg, #4:Msg)\n"
      "x2:Msg --> mun(#3:Msg, #2:Msg)\nx3:Msg --> mun(#4:Msg, #1:Msg)\n"
      "Unifier 2\n"
      "x0:Msg --> pair(#2:Msg, #1:Fresh)\nx1:Msg --> #2:Msg\n";
  const std::string expected =
      "Unifier 1\n"
      "x0:Msg --> mun(#1:Msg, #2:Msg)\nx1:Msg --> mun(#3:Msg, #4:Msg)\n"
      "x2:Msg --> mun(#1:Msg, #3:Msg)\nx3:Msg --> mun(#2:Msg, #4:Msg)\n"
      "Unifier 2\n"
      "x0:Msg --> pair(#2:Msg, #1:Fresh)\nx1:Msg --> #2:Msg\n";
  EXPECT_EQ(canonical(a), expected);
  EXPECT_EQ(canonical(b), expected);
  EXPECT_EQ(canonical(c), expected);
  // Canonical texts are fixed points and read back with the same shape.
  EXPECT_EQ(canonical(expected), expected);
  EXPECT_EQ(parseUnifiers(expected, false).size(), 2u);
}

TEST(MaudeCanonical, VariablesOfOneColourAreOrderedByTheTextTheyGive) {
  // #1 and #2 occur in the same places up to AC order, yet are not interchangeable: the choice
  // between them is made by the text.
  const std::string a =
      "Unifier 1\nx0:Msg --> mun(pair(#1:Msg, #2:Msg), pair(#2:Msg, #3:Msg), pair(#3:Msg, "
      "#1:Msg))\n";
  const std::string b =
      "Unifier 1\nx0:Msg --> mun(pair(#2:Msg, #1:Msg), pair(#1:Msg, #3:Msg), pair(#3:Msg, "
      "#2:Msg))\n";
  EXPECT_EQ(canonical(a), canonical(b));
}

TEST(MaudeCanonical, EveryAnswerFormRoundTrips) {
  // Matchers, variant unifiers with their closing line, empty answers and empty substitutions.
  for (const char* name :
       {"match-multiset-six", "match-ground-empty-substitution", "match-no-match"}) {
    auto ms = parseMatchers(testing::transcript(name).reply);
    EXPECT_EQ(parseMatchers(writeMatchers(canonicalSubsts(ms, acOps))).size(), ms.size()) << name;
  }
  for (const char* name : {"variant-unify-xor-four", "variant-unify-no-unifiers"}) {
    auto us = parseUnifiers(testing::transcript(name).reply, true);
    EXPECT_EQ(parseUnifiers(writeUnifiers(canonicalSubsts(us, acOps), true), true).size(),
              us.size())
        << name;
  }
  auto vs = parseVariants(testing::transcript("variants-xor").reply);
  auto cv = canonicalVariants(vs, acOps);
  auto back = parseVariants(writeVariants(cv));
  ASSERT_EQ(back.size(), vs.size());
  // Variants keep Maude's order, the identity first; the term and substitution share names.
  EXPECT_EQ(showRTerm(back[0].term), "xor(#1:Msg, #2:Msg)");
  EXPECT_EQ(showRTerm(back[1].term), "#1:Msg");
  EXPECT_EQ(showRTerm(back[1].subst[1].term), "#1:Msg");
}

TEST(MaudeCanonical, BoundedRepliesMayStopWithoutTheirClosingLine) {
  const std::string cut = "Unifier 1\nx0:Msg --> zero\nUnifier 2\nx0:Msg --> f(1)\n";
  EXPECT_EQ(parseUnifiers(cut, true, 2).size(), 2u);
  EXPECT_THROW(parseUnifiers(cut, true, 3), ReplyError);
  EXPECT_THROW(parseUnifiers(cut, true), ReplyError);
  const std::string cutVariants = "Variant 1\nMsg: #1:Msg\nx0:Msg --> #1:Msg\n";
  EXPECT_EQ(parseVariants(cutVariants, 1).size(), 1u);
  EXPECT_THROW(parseVariants(cutVariants), ReplyError);
}

}  // namespace canonical_test
}  // namespace term::maude
