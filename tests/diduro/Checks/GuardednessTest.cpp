// The first lemma or restriction whose formula has no guarded form, in item order, in trace and
// diff theories as read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Checks/Guardedness.hpp"
#include "Diduro/Reader/Parser.hpp"

namespace diduro {
namespace guardedness_test {

namespace tp = reader;

const char* kUnguarded = "All k. Ex #i. Sent(k) @ #i";

std::string theory(const std::string& items) {
  return "diduro T\nbegin\nrule Send: [ Fr(~k) ] --[ Sent(~k) ]-> [ Out(~k) ]\n" + items + "end\n";
}

template <class Result>
auto read(const Result& r) {
  if (r.index() == 0) ADD_FAILURE() << std::get<0>(r).str();
  return std::get<1>(r);
}

TEST(Guardedness, FirstUnguardedFormulaInItemOrder) {
  const auto guarded = read(tp::parseOpenDiduroString(
      {}, theory("lemma fine: \"All k #i. Sent(k) @ #i ==> Ex #j. Sent(k) @ #j\"\n")));
  EXPECT_EQ(firstUnguardedFormula(guarded), std::nullopt);

  const auto two =
      read(tp::parseOpenDiduroString({}, theory(std::string("restriction r: \"") + kUnguarded +
                                                "\"\nlemma l: \"" + kUnguarded + "\"\n")));
  const auto first = firstUnguardedFormula(two);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->keyword, "restriction");
  EXPECT_EQ(first->name, "r");
  EXPECT_NE(first->message.find("\"∀ k. ∃ #i. Sent(k) @ #i\""), std::string::npos)
      << first->message;

  // An embedded restriction goes by the name the reader gives it.
  const auto embedded = read(tp::parseOpenDiduroString(
      {}, "diduro T\nbegin\nrule Send: [ Fr(~k) ] --[ Sent(~k), _restrict(" +
              std::string(kUnguarded) + ") ]-> [ Out(~k) ]\nend\n"));
  const auto restr = firstUnguardedFormula(embedded);
  ASSERT_TRUE(restr.has_value());
  EXPECT_EQ(restr->keyword, "restriction");
  EXPECT_EQ(restr->name, "Restr_Send_1");
}

// A free variable is refused before the guarded form is looked for, named as the user wrote it:
// closing would read it as a constant of every trace.
TEST(Guardedness, FreeVariablesAreNamedAsWritten) {
  const std::string unbound =
      " not quantified: every variable of a formula is bound by an All or an Ex";
  for (const auto& [formula, message] : std::vector<std::pair<std::string, std::string>>{
           {"All #i. Sent(m) @ #i ==> m = x", "m and x are" + unbound},
           {"Ex #i. Sent(~k) @ #i", "~k is" + unbound},
           {"All k i. Sent(k) @ i ==> F",
            "the time point i is not quantified: the quantifier binds a message i (write #i "
            "there)"},
           {"All k i. Sent(k) @ i & Sent(x) @ i ==> F",
            "x is" + unbound +
                "; the time point i is not quantified: the quantifier binds a message i (write #i "
                "there)"},
       }) {
    const auto thy = read(tp::parseOpenDiduroString({}, theory("lemma l: \"" + formula + "\"\n")));
    const auto refused = firstUnguardedFormula(thy);
    ASSERT_TRUE(refused.has_value()) << formula;
    EXPECT_EQ(refused->message, message) << formula;
  }
}

TEST(Guardedness, DiffTheoriesCheckTheirSideLemmas) {
  const std::string text =
      "diduro T\nbegin\nrule Send: [ Fr(~k) ] --[ Sent(~k) ]-> [ Out(diff(~k, ~k)) ]\n"
      "lemma fine: \"All k #i. Sent(k) @ #i ==> Ex #j. Sent(k) @ #j\"\nlemma bad [right]: \"" +
      std::string(kUnguarded) + "\"\nend\n";
  const auto thy = read(tp::parseOpenDiffDiduroString({"diff"}, text));
  const auto first = firstUnguardedFormula(thy);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->keyword, "lemma");
  EXPECT_EQ(first->name, "bad");
}

// The symbols an equation rewrites, which the checks refuse in a formula without naming them:
// each formula's symbols once, in formula order, lemmas before restrictions; constructors and the
// multiset union pass, and a macro counts by what it expands to.
TEST(Guardedness, ReducibleSymbolsOfFormulas) {
  const std::string head =
      "diduro T\nbegin\nbuiltins: symmetric-encryption, diffie-hellman, multiset\n"
      "macros: open(c, k) = sdec(c, k)\n"
      "rule Send: [ Fr(~k), Fr(~m) ] --[ S(~m, ~k) ]-> [ Out(senc(~m, ~k)) ]\n";
  for (const auto& [items, want] :
       std::vector<std::pair<std::string, std::vector<ReducibleFormula>>>{
           {"lemma l: \"All m k #i. S(m, k) @ #i ==> not (Ex #j. K(senc(m, k)) @ #j)\"\n"
            "lemma u: \"All m k #i. S(m + k, k) @ #i ==> F\"\n",
            {}},
           {"restriction r: \"All m k #i. S(m, 'g'^k) @ #i ==> F\"\n"
            "lemma l: \"All m k #i. S(sdec(sdec(m, k), k), k) @ #i ==> "
            "not (Ex #j. K(<'g'^m, sdec(m, k)>) @ #j)\"\n",
            {{"lemma", "l", {"sdec", "exp"}}, {"restriction", "r", {"exp"}}}},
           {"lemma m: \"All m k #i. S(m, k) @ #i ==> not (Ex #j. K(open(m, k)) @ #j)\"\n",
            {{"lemma", "m", {"sdec"}}}},
       }) {
    const auto thy = read(tp::parseOpenDiduroString({}, head + items + "end\n"));
    EXPECT_EQ(reducibleFormulas(thy), want) << items;
  }
}

}  // namespace guardedness_test
}  // namespace diduro
