/*
 * Runs token parsers generated from a small language definition on short texts, checking both the
 * values they return and the errors they report. One parser set is built on first use and shared
 * by the tests, and each run starts from a fresh input with no user state.
 */
#include <gtest/gtest.h>

#include "utils/ParsecToken.hpp"

namespace parsec_token_test {

using namespace utils::parsec;
using U = Unit;

// A language unlike the theory format: flat block comments, no line comments, case-insensitive
// reserved words, operators with a reserved one.
const TokenParser<U>& lang() {
  // Built once and kept for the whole program, so the returned reference stays valid.
  static const TokenParser<U> tp = [] {
    LanguageDef<U> d;
    d.commentStart = U"{-";
    d.commentEnd = U"-}";
    d.nestedComments = false;
    d.identStart = CharClass{isAlpha, {"letter"}};
    d.identLetter = CharClass{isAlphaNum, {"letter or digit"}};
    d.opStart = CharClass{[](char32_t c) { return c == U'+' || c == U'='; }, {}};
    // Sharing the character set lets operators run on, so "==" reads as one operator and not as
    // two reserved "=".
    d.opLetter = d.opStart;
    d.reservedNames = {U"If", U"then"};
    d.reservedOpNames = {U"="};
    d.caseSensitive = false;
    return TokenParser<U>(d);
  }();
  return tp;
}

template <class T>
Outcome<T, U> runOn(const Parser<T, U>& p, std::string_view text) {
  return runOutcome(p, Unit{}, Input("t", text));
}

TEST(ParsecToken, CommentsAndCaseInsensitiveReservedWords) {
  auto id = then(lang().whiteSpace, lang().identifier);
  EXPECT_EQ(*runOn(id, "{- a {- b -} x").value, "x");  // flat: the first "-}" ends the comment
  // The error points at column 2, where the comment opens, not at the end of the text where the
  // search gave up.
  EXPECT_EQ(runOn(id, " {- a").error.str(),
            "t:1:2: comment not closed: no \"-}\" ends the \"{-\" here");
  // The message quotes the word as typed, not as the definition spells it.
  EXPECT_EQ(runOn(id, "IF").error.unexpected(), "reserved word \"IF\"");
  // A reserved word counts only as a whole identifier, so "iffy" passes despite starting with
  // "if".
  EXPECT_EQ(*runOn(id, "iffy").value, "iffy");
  EXPECT_EQ(runOn(id, "1x").error.expected(), std::vector<std::string>{"identifier"});
  EXPECT_TRUE(runOn(lang().reserved(U"then"), "THEN x").value);
  auto r = runOn(lang().reserved(U"then"), "thenx");
  EXPECT_FALSE(r.value);
  // Having consumed nothing, the failure leaves a following alternative free to read "thenx" as an
  // identifier.
  EXPECT_FALSE(r.consumed);
}

TEST(ParsecToken, OperatorsNumbersAndLiterals) {
  EXPECT_EQ(*runOn(lang().operator_, "++ a").value, "++");
  EXPECT_EQ(runOn(lang().operator_, "= a").error.unexpected(), "reserved operator \"=\"");
  EXPECT_TRUE(runOn(lang().reservedOp(U"="), "= a").value);
  EXPECT_FALSE(runOn(lang().reservedOp(U"="), "== a").value);
  // Space is allowed between sign and digits.
  EXPECT_EQ(runOn(lang().integer, "- 12").value->toString(), "-12");
  EXPECT_EQ(runOn(lang().integer, "+0x10").value->toString(), "16");
  EXPECT_EQ(*runOn(lang().charLiteral, "'\\n'").value, U'\n');
  EXPECT_EQ(*runOn(lang().charLiteral, "'\\^A'").value, U'\x01');
  auto c = runOn(lang().charLiteral, "'ab'");
  // After one character only the closing quote fits, so the b is the error.
  EXPECT_EQ(c.error.expected(), std::vector<std::string>{"end of character"});
  auto list = runOn(lang().semiSep(lang().identifier), "a; b");
  EXPECT_EQ(list.value->size(), 2u);
  EXPECT_EQ(*runOn(lang().angles(lang().identifier), "< a >").value, "a");
}

}  // namespace parsec_token_test
