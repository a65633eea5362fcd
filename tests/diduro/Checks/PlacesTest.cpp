// Where the items of a theory stand in its text: items and formulas found outside comments, with
// columns counted as the reader counts them, embedded restrictions, and the placing of report
// messages that name an item.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Diduro/Checks/Places.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace places_test {

// The trailing numbers are the ones the expected places below use, so a line added, removed or
// re-indented here moves them. In the sixth, the text up to and including the blank after
// `_restrict(` fills 28 columns, which puts the embedded formula at column 29.
const std::string kTheory =
    "diduro T\n"                                                                        // 1
    "begin\n"                                                                           // 2
    "// rule Send: a comment names no item\n"                                           // 3
    "/* lemma secret: nor here */\n"                                                    // 4
    "rule Send:\n"                                                                      // 5
    "  [ Fr(~n) ] --[ _restrict( All #i. A() @ #i ==> F ), Sent(~n) ]-> [ Out(~n) ]\n"  // 6
    "\trule (modulo E) Recv: [ In(x) ] --> [ ]\n"                                       // 7
    "restriction once: \"All #i #j. A() @ #i & A() @ #j ==> #i = #j\"\n"                // 8
    "lemma secret:\n"                                                                   // 9
    "  \"  All n #i. Sent(n) @ #i ==> F\"\n"                                            // 10
    "lemma secret_two: \"F\"\n"                                                         // 11
    "end\n";

Place at(std::size_t line, std::size_t column) {
  return Place{line, column};
}
// Ordinary lookup finds this operator from the tests in this namespace. EXPECT_EQ would compare
// inside gtest's own namespace and not see it that way, so the test writes the comparison out
// under EXPECT_TRUE.
bool operator==(const Place& a, const Place& b) {
  return a.line == b.line && a.column == b.column;
}

TEST(Places, ItemsAndFormulas) {
  // The tab before `rule (modulo E) Recv` fills columns 1 to 8, so that rule starts at column 9,
  // not 2. For `secret` the quote stands in column 3 and two blanks follow, so its formula starts
  // at column 6.
  const TheoryPlaces places("t.lorx", kTheory);
  const struct {
    const char* what;
    std::optional<Place> got;
    std::optional<Place> want;
  } cases[] = {
      {"a rule, not its mention in a comment", places.item("rule", "Send"), at(5, 1)},
      {"modulo and a tab before it", places.item("rule", "Recv"), at(7, 9)},
      {"a lemma, not a longer name", places.item("lemma", "secret"), at(9, 1)},
      {"the longer name", places.item("lemma", "secret_two"), at(11, 1)},
      {"a formula starts inside its quotes, blanks skipped", places.formula("lemma", "secret"),
       at(10, 6)},
      {"a restriction's formula", places.formula("restriction", "once"), at(8, 20)},
      {"an embedded restriction, at its formula", places.item("restriction", "Restr_Send_1"),
       at(6, 29)},
      {"no second embedded restriction", places.item("restriction", "Restr_Send_2"), std::nullopt},
      {"an item that is not there", places.item("rule", "Missing"), std::nullopt},
  };
  for (const auto& c : cases) {
    // Presence is compared first and a mismatch ends the test, so the dereferences below are
    // reached when both sides hold a place.
    ASSERT_EQ(c.got.has_value(), c.want.has_value()) << c.what;
    if (c.want) {
      EXPECT_TRUE(*c.got == *c.want) << c.what << ": " << c.got->line << ":" << c.got->column;
    }
  }
  EXPECT_EQ(places.at(places.item("rule", "Send")), "t.lorx:5:1:");
  EXPECT_EQ(places.at(std::nullopt), "t.lorx:");
  // Without a text there is nothing to search, so even a rule that the theory above contains has
  // no place.
  const TheoryPlaces noText("<stdin>", std::nullopt);
  EXPECT_FALSE(noText.item("rule", "Send").has_value());
}

TEST(Places, ReportMessages) {
  const TheoryPlaces places("t.lorx", kTheory);
  // The place goes in front of the item's keyword, after the list number. `nosuch' is not in the
  // theory, so its mention stays as it was.
  EXPECT_EQ(places.placeMessage("Unbound variables:\n  1. rule `Send' has unbound x\n  lemma "
                                "`nosuch' is elsewhere"),
            "Unbound variables:\n  1. t.lorx:5:1: rule `Send' has unbound x\n  lemma `nosuch' "
            "is elsewhere");
  // A bare name after a capitalized keyword is recognised as well as the quoted `Send' above.
  EXPECT_EQ(places.placeMessage("Rule Recv has no variants."),
            "t.lorx:7:9: Rule Recv has no variants.");

  WfErrorReport report{{"Topic", utils::text("Lemma `secret' is odd")},
                       {"Other", utils::text("nothing named")}};
  const WfErrorReport placed = placeReport(places, report);
  ASSERT_EQ(placed.size(), 2U);
  EXPECT_EQ(utils::render(placed[0].message), "t.lorx:9:1: Lemma `secret' is odd");
  EXPECT_EQ(placed[0].topic, "Topic");
  EXPECT_EQ(utils::render(placed[1].message), "nothing named");
}

}  // namespace places_test
}  // namespace diduro
