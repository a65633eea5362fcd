// The reply reader against Maude's recorded answers, and against replies that must be rejected.
#include <gtest/gtest.h>

#include "Transcript.hpp"
#include "term/maude/Reply.hpp"

namespace term::maude {
namespace reply_test {

using testing::transcript;

// The kind decides which parser countResults calls. Unify and VariantUnify share parseUnifiers and
// differ only in the flag passed to it.
enum class Kind { Unify, VariantUnify, Match, Variants };

// One row of the count table. The name is both the transcript to load and the label printed on
// failure.
struct CountCase {
  const char* name;
  Kind kind;
  std::size_t results;
};

// A reply the parser refuses throws ReplyError instead of counting as 0, so a 0 in the table
// stands for a well-formed answer without results.
std::size_t countResults(const CountCase& c, std::string_view reply) {
  switch (c.kind) {
    case Kind::Unify:
      return parseUnifiers(reply, false).size();
    case Kind::VariantUnify:
      return parseUnifiers(reply, true).size();
    case Kind::Match:
      return parseMatchers(reply).size();
    case Kind::Variants:
      return parseVariants(reply).size();
  }
  // Reached only by a value outside the enumerators, since each named kind returns inside the
  // switch.
  return 0;
}

// The table keeps two answers apart that both carry no bindings: no solution counts 0, while a
// solution with an empty substitution, as for equal ground terms, counts 1.
TEST(MaudeReply, ResultCountsOfRecordedReplies) {
  const CountCase cases[] = {
      {"unify-free-binds-to-fresh-range", Kind::Unify, 1},
      {"unify-free-no-unifier", Kind::Unify, 0},
      {"unify-ground-equal-empty-substitution", Kind::Unify, 1},
      {"unify-occurs-check", Kind::Unify, 0},
      {"unify-identical-sides-renames", Kind::Unify, 1},
      {"unify-system-of-equations", Kind::Unify, 1},
      {"unify-node-against-msg-constant", Kind::Unify, 0},
      {"unify-ignores-user-equations", Kind::Unify, 0},
      {"unify-dh-ignores-equations", Kind::Unify, 0},
      {"unify-dh-exponent-product", Kind::Unify, 1},
      {"unify-bp-comm", Kind::Unify, 1},
      {"unify-xor-no-ac-unifier", Kind::Unify, 0},
      {"unify-multiset-six", Kind::Unify, 6},
      {"unify-nat-specialises-sort", Kind::Unify, 1},
      {"unify-nat-sum", Kind::Unify, 4},
      {"variant-unify-user-equation", Kind::VariantUnify, 1},
      {"variant-unify-no-unifiers", Kind::VariantUnify, 0},
      {"variant-unify-ground-no-binding-lines", Kind::VariantUnify, 1},
      {"variant-unify-dh-sixteen", Kind::VariantUnify, 16},
      {"variant-unify-xor-four", Kind::VariantUnify, 4},
      {"match-no-match", Kind::Match, 0},
      {"match-list-with-node-variables", Kind::Match, 1},
      {"match-ground-empty-substitution", Kind::Match, 1},
      {"match-dh-syntactic", Kind::Match, 1},
      {"match-multiset-six", Kind::Match, 6},
      {"variants-sdec", Kind::Variants, 2},
      {"variants-ground-term", Kind::Variants, 1},
      {"variants-dh-inverse-pair", Kind::Variants, 4},
      {"variants-dh-fresh-exponent", Kind::Variants, 7},
      {"variants-dh-destructor-template", Kind::Variants, 48},
      {"variants-bp-pmult-template", Kind::Variants, 47},
      {"variants-xor", Kind::Variants, 7},
  };
  for (const auto& c : cases) {
    auto t = transcript(c.name);
    // Text on standard error would mean the recorded command had failed, so the count would prove
    // nothing. EXPECT lets the remaining rows still run.
    EXPECT_EQ(t.err, "") << c.name;
    EXPECT_EQ(countResults(c, t.reply), c.results) << c.name;
  }
}

TEST(MaudeReply, BindingsKeepFamiliesSortsAndBlocks) {
  auto us = parseUnifiers(transcript("unify-free-binds-to-fresh-range").reply, false);
  // ASSERT rather than EXPECT, because the lines below index into the result and must not run on a
  // shorter one.
  ASSERT_EQ(us.size(), 1u);
  ASSERT_EQ(us[0].size(), 3u);
  EXPECT_EQ(us[0][0].var, (RVar{'x', 0, "Msg"}));
  EXPECT_EQ(showRTerm(us[0][0].term), "f(0)");
  EXPECT_EQ(us[0][1].var, (RVar{'x', 1, "Fresh"}));
  // The second and third bindings hold the same variable #1:Fresh. The parser has to keep its
  // family character, index and sort, or the link between the two would be lost.
  EXPECT_EQ(us[0][1].term, (RTerm{RVar{'#', 1, "Fresh"}}));
  EXPECT_EQ(us[0][2].term, (RTerm{RVar{'#', 1, "Fresh"}}));

  // Maude narrows a message variable to the sort its solution needs.
  auto nat = parseUnifiers(transcript("unify-nat-specialises-sort").reply, false);
  EXPECT_EQ(showRTerm(nat[0][0].term), "#1:TNat");

  auto vs = parseVariants(transcript("variants-sdec").reply);
  // This variant shows an equation at work: with the first variable bound to u2xsenc(%1:Msg,
  // %2:Msg), the term has become %1:Msg, the very variable inside that binding.
  EXPECT_EQ(vs[1].sort, "Msg");
  EXPECT_EQ(showRTerm(vs[1].term), "%1:Msg");
  ASSERT_EQ(vs[1].subst.size(), 2u);
  EXPECT_EQ(showRTerm(vs[1].subst[0].term), "u2xsenc(%1:Msg, %2:Msg)");

  auto ground = parseVariants(transcript("variants-ground-term").reply);
  // A term without variables still has one variant, itself, with nothing to bind.
  EXPECT_EQ(ground[0].sort, "Fresh");
  EXPECT_TRUE(ground[0].subst.empty());

  auto list = parseVariants(transcript("variants-dh-inverse-pair").reply);
  EXPECT_EQ(list[0].sort, "MList");
}

// A rewrite count of 0 says that the term was already in normal form, so the count has to be read
// correctly along with the term.
TEST(MaudeReply, ReduceRewritesTellNormalForms) {
  struct Case {
    const char* name;
    std::uint64_t rewrites;
    // This is the sort of the result: the xor case comes down to the single constant f(2) and
    // therefore reports Fresh, not Msg.
    const char* sort;
    const char* term;
  } cases[] = {
      {"reduce-user-equation", 1, "MList", "cons(f(0), cons(x0:Node, nil))"},
      {"reduce-already-normal", 0, "Msg", "u1xsdec(x0:Msg, p(1))"},
      {"reduce-dh-collects-inverses", 1, "Msg", "mult(f(1), f(3), inv(mult(f(2), p(1))))"},
      {"reduce-dh-normal-product", 0, "Msg", "mult(f(1), f(3), inv(mult(f(2), p(1))))"},
      {"reduce-bp-bilinear-map", 3, "Msg", "exp(em(p(0), p(1)), mult(f(0), f(1)))"},
      {"reduce-xor-cancels", 3, "Fresh", "f(2)"},
      {"reduce-multiset-reorders", 0, "Msg", "mun(f(2), f(11))"},
  };
  for (const auto& c : cases) {
    auto r = parseReduced(transcript(c.name).reply);
    EXPECT_EQ(r.rewrites, c.rewrites) << c.name;
    EXPECT_EQ(r.sort, c.sort) << c.name;
    // Comparing the printed form also checks the order of arguments, for example f(2) before
    // f(11).
    EXPECT_EQ(showRTerm(r.term), c.term) << c.name;
  }
}

TEST(MaudeReply, RejectsIllSortedIncompleteAndForeignReplies) {
  EXPECT_THROW(parseReduced(transcript("reduce-nat-ill-sorted-kind").reply), ReplyError);
  // A failed command prints nothing on standard output: that is no answer, not "no unifier".
  EXPECT_THROW(parseUnifiers(transcript("error-unsafe-variable-name").reply, false), ReplyError);

  std::string variants = transcript("variants-sdec").reply;
  // The cut falls just before the closing line, so the blocks left are whole and only the missing
  // end can cause the error. Were the marker not found, substr would keep the full reply and the
  // expected throw would not come.
  std::string cut = variants.substr(0, variants.find("No more variants."));
  std::string vunify = transcript("variant-unify-user-equation").reply;
  std::string vcut = vunify.substr(0, vunify.find("No more unifiers."));
  // The hand-written replies each spoil a small unifier answer in one respect, so a parser that
  // drops a single check fails on a row that names it.
  const std::pair<const char*, std::string> bad[] = {
      {"variants cut off", cut},
      {"variant unifiers cut off", vcut},
      {"no final newline", "\nUnifier 1\nx0:Msg --> f(0)"},
      {"blocks out of order", "\nUnifier 2\nx0:Msg --> f(0)\n"},
      {"foreign line", "\nUnifier 1\nWarning: something\n"},
      {"foreign variable name", "\nUnifier 1\ny0:Msg --> f(0)\n"},
      {"kind as variable sort", "\nUnifier 1\nx0:Msg --> #1:[Top]\n"},
      {"unbalanced term", "\nUnifier 1\nx0:Msg --> pair(f(0), f(1)\n"},
      {"no unifier after results", "\nUnifier 1\nx0:Msg --> f(0)\nNo unifier.\n"},
  };
  for (const auto& [what, reply] : bad) {
    // The label also selects the parser. "variant unifiers" does not start with "variants", as a
    // space follows the t, so the two prefixes cannot be confused; any other label goes to the
    // plain unifier form. Keep this in mind when naming a new row.
    bool variantForm = std::string_view(what).starts_with("variant unifiers");
    if (std::string_view(what).starts_with("variants")) {
      EXPECT_THROW(parseVariants(reply), ReplyError) << what;
    } else {
      EXPECT_THROW(parseUnifiers(reply, variantForm), ReplyError) << what;
    }
  }
}

}  // namespace reply_test
}  // namespace term::maude
