/*
 * Checks the lexer's tokens, from identifiers and comments to literals, operators and quoted
 * names. All tests but the last hand table a token parser, a function that shows its value as a
 * string, and rows; a row gives the input, whether it reads, the shown value, the text left over,
 * whether input was consumed and, where stated, the expected items and the unexpected one. The
 * consumed flag counts as much as success, because a Parsec-style choice goes on to its next
 * alternative only after a failure that consumed nothing. Exact error texts and positions are
 * checked by running a parser directly.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Token.hpp"
#include "tests/diduro/Reader/ParserTable.hpp"

namespace token_test {

using namespace diduro::reader;
namespace ps = utils::parsec;

using parser_table::Row;
using parser_table::table;

auto same = [](const std::string& s) { return s; };
// Operator tokens carry no value, so their rows show an empty string, also on success.
auto unit = [](Unit) { return std::string(); };
auto integer = [](const utils::Integer& n) { return n.toString(); };

TEST(Lexer, Identifiers) {
  // A token takes the white space and comments behind it, which is why "y" is left over and not "
  // y". A name may start with a digit but not with an underscore. Reserved words fail without
  // consuming, and only as whole words: "in" is refused, "inx" is a name.
  table(identifier(), same,
        {{"42", true, "42", "", true},
         {"1x", true, "1x", "", true},
         {"x₁ y", true, "x₁", "y", true},
         {"inx", true, "inx", "", true},
         {"letter", true, "letter", "", true},
         {"Let", true, "Let", "", true},
         {"diffs", true, "diffs", "", true},
         {"x//y", true, "x", "", true},
         {"_x", false, "", "", false, {"identifier"}, "\"_\""},
         {"in", false, "", "", false, {}, "reserved word \"in\""},
         {"rule x", false, "", "", false, {}, "reserved word \"rule\""},
         {"diff", false, "", "", false, {}, "reserved word \"diff\""}});
  auto r = ps::runOutcome(identifier(), ParserState{}, ps::Input("t", "let"));
  // The position is behind the word, at column 4, although the parser counts as having consumed
  // nothing. "Letter or digit" is expected there because one more letter would have made "let" an
  // ordinary name.
  EXPECT_EQ(r.error.str(),
            "t:1:4: unexpected reserved word \"let\"\n  expecting letter or "
            "digit or \"_\"");
}

TEST(Lexer, WhiteSpaceAndNestedComments) {
  table(ps::then(whiteSpace(), identifier()), same,
        {{"/* a /* b */ c */ x", true, "x", "", true},
         {"// a\nx", true, "x", "", true},
         {"/* // */ x", true, "x", "", true},
         {"// /* \nx", true, "x", "", true},
         {"/**/x/**/", true, "x", "", true},
         {"/* a", false, "", "", true},
         {"/* a /* b */", false, "", "", true},
         {"\u00a0\u3000x", true, "x", "", true}});
  // A comment left open is reported at its opening, not at the end of the input.
  auto open = ps::runOutcome(ps::then(whiteSpace(), identifier()), ParserState{},
                             ps::Input("t", "x\n  /* a /* b */\n"));
  EXPECT_EQ(open.error.str(),
            "t:2:3: comment not closed: no \"*/\" ends the \"/*\" here (comments nest: a \"/*\" "
            "inside it needs a \"*/\" of its own)");
  // The expected items after a token include what could have continued it; white space adds none.
  auto r = ps::runOutcome(ps::then(identifier(), comma()), ParserState{}, ps::Input("t", "ab ;"));
  EXPECT_EQ(r.error.str(), "t:1:4: unexpected \";\"\n  expecting \",\"");
  auto s = ps::runOutcome(ps::then(identifier(), comma()), ParserState{}, ps::Input("t", "ab;"));
  EXPECT_EQ(s.error.expected(), (std::vector<std::string>{"letter or digit", "\"_\"", "\",\""}));
}

TEST(Lexer, SymbolIsTriedAsAWhole) {
  // A partial match fails without consuming, but the unexpected item is the character where the
  // match broke off: "x" in "==x", the end of input in "==".
  table(symbol("==>"), same,
        {{"==> x", true, "==>", "x", true},
         {"==x", false, "", "", false, {"\"==>\""}, "\"x\""},
         {"x", false, "", "", false, {"\"==>\""}, "\"x\""},
         {"==", false, "", "", false, {"\"==>\""}, "end of input"}});
  // A symbol asks for no word boundary, so "lemmas" reads as "lemma" and leaves the "s".
  table(symbol("lemma"), same, {{"lemmas", true, "lemma", "s", true}});
  // Works because the failed "==>" gives back the two characters it had matched. The longer symbol
  // has to stand first, or "==" would win on the input "==>".
  table(ps::alt(symbol("==>"), symbol("==")), same, {{"== a", true, "==", "a", true}});
  table(symbol("∀"), same, {{"x", false, "", "", false, {"\"∀\""}}});
}

TEST(Lexer, Naturals) {
  // Leading zeros do not mean octal: "007" is 7, while "0o17" is 15. Values may exceed 64 bits.
  // After the prefix "0x" the reader is committed, so "0xg" fails instead of giving 0 with "xg"
  // left over.
  table(natural(), integer,
        {{"0x1F", true, "31", "", true},
         {"0X1f", true, "31", "", true},
         {"0o17", true, "15", "", true},
         {"007", true, "7", "", true},
         {"0", true, "0", "", true},
         {"12 x", true, "12", "x", true},
         {"123456789012345678901234567890", true, "123456789012345678901234567890", "", true},
         {"0xg", false, "", "", true, {"hexadecimal digit"}},
         {"x", false, "", "", false, {"natural"}}});
}

TEST(Lexer, StringLiterals) {
  // The longest escape name wins: \SOH is one character with code 1, while \SOx is code 14
  // followed by an "x". \& stands for nothing, and a backslash, white space and a second backslash
  // form a gap that is dropped. Decimal 65, hexadecimal 41 and octal 101 are the same "A".
  table(stringLiteral(), same,
        {{"\"ab\" x", true, "ab", "x", true},
         {"\"a\\nb\"", true, "a\nb", "", true},
         {"\"\\SOH\"", true, "\x01", "", true},
         {"\"\\SO\"", true, "\x0e", "", true},
         {"\"\\SOx\"", true, "\x0ex", "", true},
         {"\"\\DEL\\SP\"", true, "\x7f ", "", true},
         {"\"\\^A\\^Z\"", true, "\x01\x1a", "", true},
         {"\"a\\&b\"", true, "ab", "", true},
         {"\"a\\  \n \\b\"", true, "ab", "", true},
         {"\"\\65\\x41\\o101\"", true, "AAA", "", true},
         {"\"\\\"\\\\\\'\"", true, "\"\\'", "", true},
         {"\"∀\"", true, "∀", "", true},
         {"\"a\tb\"", false, "", "", true, {"string character", "end of string"}},
         {"\"a\nb\"", false, "", "", true},
         {"\"ab", false, "", "", true, {"string character", "end of string"}, "end of input"},
         {"\"\\q\"", false, "", "", true, {"space", "\"&\"", "escape code"}},
         {"\"\\^a\"", false, "", "", true, {"uppercase letter"}},
         {"\"\\  x\"", false, "", "", true, {"space", "end of string gap"}},
         {"x", false, "", "", false, {"literal string"}}});
  // 1114111 is the last Unicode code point, hexadecimal 10FFFF. One more is refused as an escape,
  // while the limit itself still reads.
  auto big = ps::runOutcome(stringLiteral(), ParserState{}, ps::Input("t", "\"\\1114112\""));
  ASSERT_FALSE(big.value);
  EXPECT_EQ(big.error.texts(ps::MessageKind::Message),
            std::vector<std::string>{"invalid escape sequence"});
  EXPECT_TRUE(
      ps::runOutcome(stringLiteral(), ParserState{}, ps::Input("t", "\"\\1114111\"")).value);
}

TEST(Lexer, SeparatedListsAndBrackets) {
  // Puts a semicolon behind each element, so the element boundaries show in the expected string.
  auto show = [](const std::vector<std::string>& xs) {
    std::string out;
    for (const auto& x : xs) out += x + ";";
    return out;
  };
  // A comma after the last element is accepted, but one in front is not: ", a" gives an empty list
  // and leaves the text untouched.
  table(commaSep(identifier()), show,
        {{"a, b,", true, "a;b;", "", true},
         {"a, b c", true, "a;b;", "c", true},
         {"", true, "", "", false},
         {", a", true, "", ", a", false}});
  table(commaSep1(identifier()), show,
        {{"a", true, "a;", "", true}, {"", false, "", "", false, {"identifier"}}});
  table(list(identifier()), show,
        {{"[a, b,] x", true, "a;b;", "x", true},
         {"[]", true, "", "", true},
         {"a", false, "", "", false, {"\"[\""}},
         {"[a b]", false, "", "", true}});
  table(parens(identifier()), same,
        {{"( a ) b", true, "a", "b", true}, {"a", false, "", "", false, {"\"(\""}}});
  table(braced(identifier()), same, {{"{a}", true, "a", "", true}});
  table(angled(identifier()), same, {{"<a>", true, "a", "", true}});
}

TEST(Lexer, OperatorTokens) {
  table(opLAnd(), unit,
        {{"&", true, "", "", true},
         {"∧ x", true, "", "x", true},
         {"x", false, "", "", false, {"\"&\"", "\"∧\""}}});
  table(opLOr(), unit,
        {{"|", true, "", "", true},
         {"∨", true, "", "", true},
         {"x", false, "", "", false, {"\"|\"", "\"∨\""}}});
  // Operators spelt as words need a word boundary: "nothing" is no negation, but "not(" is. They
  // fail without consuming, so the same text can still be read as a name.
  table(opLNot(), unit,
        {{"¬", true, "", "", true},
         {"not", true, "", "", true},
         {"nothing", false, "", "", false, {"\"¬\"", "\"not\""}},
         {"not(", true, "", "(", true},
         {"no", false, "", "", false, {"\"¬\"", "\"not\""}},
         {"x", false, "", "", false, {"\"¬\"", "\"not\""}}});
  // Both spellings mean union. "++" has to be tried first, or its second plus would be left over.
  table(opUnion(), unit, {{"++", true, "", "", true}, {"+ x", true, "", "x", true}});
  table(opImplies(), unit,
        {{"==>", true, "", "", true},
         {"⇒", true, "", "", true},
         {"= x", false, "", "", false, {"\"==>\"", "\"⇒\""}}});
  table(opLEquiv(), unit,
        {{"<=>", true, "", "", true}, {"⇔", true, "", "", true}, {"<= x", false, "", "", false}});
  table(opXor(), unit,
        {{"XOR", true, "", "", true},
         {"XORx", false, "", "", false},
         {"⊕", true, "", "", true},
         {"XO", false, "", "", false}});
  table(opSubterm(), unit,
        {{"<<", true, "", "", true}, {"⊏", true, "", "", true}, {"< x", false, "", "", false}});
  table(opForall(), unit,
        {{"Alloy", false, "", "", false},
         {"All x", true, "", "x", true},
         {"∀", true, "", "", true},
         {"Al", false, "", "", false}});
  table(opExists(), unit,
        {{"Ex #i", true, "", "#i", true},
         {"Exists", false, "", "", false},
         {"Ex.", true, "", ".", true},
         {"∃", true, "", "", true},
         {"E", false, "", "", false, {"\"Ex\"", "\"∃\""}}});
  // The boundary check keeps names such as "True" and "T1" from being read as the constant
  // followed by a rest.
  table(opLTrue(), unit,
        {{"⊤", true, "", "", true},
         {"T", true, "", "", true},
         {"T & x", true, "", "& x", true},
         {"True", false, "", "", false},
         {"T1", false, "", "", false},
         {"x", false, "", "", false, {"\"⊤\"", "\"T\""}}});
  table(opLFalse(), unit,
        {{"⊥", true, "", "", true},
         {"F", true, "", "", true},
         {"F_", false, "", "", false},
         {"x", false, "", "", false, {"\"⊥\"", "\"F\""}}});
  auto t1 = ps::runOutcome(opLTrue(), ParserState{}, ps::Input("t", "T1"));
  // The check reads the "1" before refusing it, so the position is column 3, just behind it,
  // although the row above counts nothing as consumed.
  EXPECT_EQ(t1.error.str(), "t:1:3: unexpected '1'\n  expecting end of \"T\"");
  // No boundary is asked for here: "0x" reads as the null process sign with "x" left over.
  table(opNull(), unit, {{"0", true, "", "", true}, {"0x", true, "", "x", true}});
  table(opLessTerm(), unit,
        {{"(<)", true, "", "", true}, {"(a", false, "", "", false, {"\"(<)\""}}});
  table(opLongrightarrow(), unit, {{"--> x", true, "", "x", true}, {"->", false, "", "", false}});
  // Failing on "~'k'" without consuming leaves that text to the fresh name token; the "%+" row
  // below does the same for "%'n'".
  table(opChain(), unit, {{"~~>", true, "", "", true}, {"~'k'", false, "", "", false}});
  table(opPlus(), unit, {{"%+", true, "", "", true}, {"%'n'", false, "", "", false}});
  table(letIdentifier(), unit, {{"let x", true, "", "x", true}});
}

TEST(Lexer, PremiseIndexToken) {
  auto show = [](std::int64_t n) { return std::to_string(n); };
  // White space may stand between the sign and its subscript digits. An ordinary digit fails after
  // the sign has been consumed.
  table(opRequires(), show,
        {{"▶₁₂", true, "12", "", true},
         {"▶ ₀ x", true, "0", "x", true},
         {"▶₉₂₂₃₃₇₂₀₃₆₈₅₄₇₇₅₈₀₇", true, "9223372036854775807", "", true},
         {"▶1", false, "", "", true},
         {"x", false, "", "", false, {"\"▶\""}}});
  // One more than the largest signed 64-bit value. It is refused with a message that names the
  // number, not wrapped around, and the failure counts as consumed because the digits were read.
  auto big = ps::runOutcome(opRequires(), ParserState{}, ps::Input("t", "▶₉₂₂₃₃₇₂₀₃₆₈₅₄₇₇₅₈₀₈"));
  ASSERT_FALSE(big.value);
  EXPECT_TRUE(big.consumed);
  EXPECT_EQ(big.error.texts(ps::MessageKind::Message),
            std::vector<std::string>{"premise index too large: 9223372036854775808"});
}

TEST(Lexer, QuotedNamesTypesAndColours) {
  // Blanks behind the opening quote are skipped, but those before the closing quote belong to the
  // name: "' a'" gives "a" and "'a '" gives "a ". Comment signs inside are plain characters, and
  // an empty name or a line break is refused.
  table(pubName(), same,
        {{"'a b'", true, "a b", "", true},
         {"' a'", true, "a", "", true},
         {"'a '", true, "a ", "", true},
         {"'a/*x*/'", true, "a/*x*/", "", true},
         {"''", false, "", "", true},
         {"'a\nb'", false, "", "", true},
         {"a", false, "", "", false, {"\"'\""}}});
  table(freshName(), same,
        {{"~ 'k'", true, "k", "", true}, {"'k'", false, "", "", false, {"\"~\""}}});
  table(natName(), same,
        {{"%'n' x", true, "n", "x", true}, {"~'n'", false, "", "", false, {"\"%\""}}});
  auto type = [](const std::optional<std::string>& t) { return t ? *t : std::string("<none>"); };
  // "Any" means no type and is matched as a bare symbol, so "Anything" leaves "thing". The
  // lower-case "any" is an ordinary type name.
  table(typep(), type,
        {{"Any", true, "<none>", "", true},
         {"any", true, "any", "", true},
         {"Anything", true, "<none>", "thing", true},
         {"Agent", true, "Agent", "", true},
         {"(", false, "", "", false, {"\"Any\"", "identifier"}}});
  // The quotes and the "#" are both optional, but an opening quote needs its closing one. The
  // digits keep their case.
  table(hexColor(), same,
        {{"'#FF00ff'", true, "FF00ff", "", true},
         {"# 12 x", true, "12", "x", true},
         {"a0", true, "a0", "", true},
         {"'12", false, "", "", true},
         {"x", false, "", "", false, {"\"'\"", "\"#\"", "hexadecimal digit"}}});
}

TEST(Lexer, CompositeTokens) {
  auto pairShow = [](const std::pair<std::string, utils::Integer>& p) {
    return p.first + "/" + p.second.toString();
  };
  // A missing index counts as 0. In "x.y" no number follows the dot, so the dot is given back and
  // ".y" is left over.
  table(indexedIdentifier(), pairShow,
        {{"x.3", true, "x/3", "", true},
         {"x . 3", true, "x/3", "", true},
         {"x", true, "x/0", "", true},
         {"x.y", true, "x/0", ".y", true},
         {"x.0x10", true, "x/16", "", true},
         {"#", false, "", "", false, {"identifier"}}});
  table(extIdentifier(), same,
        {{"x-foo", true, "foo", "", true},
         {"foo", false, "", "", false, {"\"x-\""}},
         {"x-let", false, "", "", true}});
  auto comment = [](const std::pair<std::string, std::string>& p) {
    return p.first + "|" + p.second;
  };
  // The header "text{*" allows no blank before the brace. In the body a star or a backslash must
  // be escaped, and no other escape exists. A word without a brace fails unconsumed, which lets
  // "lemma x" be read as an item; after the brace there is no way back.
  table(formalComment(), comment,
        {{"text{* a \\* b\n\\\\ *} x", true, "text| a * b\n\\ ", "x", true},
         {"text{**}", true, "text|", "", true},
         {"text {* a *}", false, "", "", false, {"letter", "\"{*\""}},
         {"lemma x", false, "", "", false},
         {"text{x", false, "", "", true},
         {"text{* a * b *}", false, "", "", true},
         {"text{* a \\x *}", false, "", "", true},
         {"text{* a", false, "", "", true}});
  // An empty path succeeds, and unlike other tokens this one leaves the white space behind it.
  table(filePath(), same,
        {{"", true, "", "", false},
         {"dir/a_b-c.lorx\"", true, "dir/a_b-c.lorx", "\"", true},
         {"a b", true, "a", " b", true},
         {"é1", true, "é1", "", true}});
  table(naturalSubscript(), integer,
        {{"₁₀ x", true, "10", "x", true}, {"1", false, "", "", false}});
}

TEST(Lexer, DelimitedValues) {
  // Builds the content parser from the delimiter pair just matched. It excludes that pair alone,
  // so in "(a b]" the bracket is content and the reading runs on to the end of input.
  auto inner = [](char32_t open, char32_t close) {
    return manyCharsExcept(std::u32string{open, close});
  };
  table(betweenMatching<std::string>(inner), same,
        {{"(a b)", true, "a b", "", true},
         {"|x| y", true, "x", "y", true},
         {"\"q\"", true, "q", "", true},
         {"<a>", true, "a", "", true},
         {"(a b]", false, "", "", true},
         {"x",
          false,
          "",
          "",
          false,
          {"\"\"\"", "\"'\"", "\"(\"", "\"[\"", "\"{\"", "\"|\"", "\"<\""}}});
  // An excluded character must follow: "abc" fails at the end of input, while "]" gives an empty
  // string and is not consumed.
  table(manyCharsExcept(U"]"), same, {{"abc", false, "", "", true}, {"]", true, "", "]", false}});
}

TEST(Lexer, QuotedGroups) {
  table(doubleQuoted(identifier()), same,
        {{"\" a \" b", true, "a", "b", true}, {"a", false, "", "", false, {"\"\"\""}}});
  table(singleQuoted(identifier()), same, {{"'a'", true, "a", "", true}});
}

TEST(Lexer, SharedByConcurrentParses) {
  // The token constants are shared; parses on several threads see only their own input.
  auto words = ps::many(identifier());
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes an element of its own and no lock is
  // needed.
  std::vector<std::size_t> counts(4);
  for (std::size_t t = 0; t < counts.size(); ++t) {
    // t is copied because the loop changes it while the thread runs; words and counts are shared
    // by reference and outlive the joins below.
    threads.emplace_back([&, t] {
      std::string text;
      // The threads read 200, 400, 600 and 800 words, so a mix-up between inputs would show in the
      // counts.
      for (std::size_t i = 0; i < 200 * (t + 1); ++i) text += "w" + std::to_string(i) + " /* c */ ";
      auto r = parseString({}, "t" + std::to_string(t), words, text);
      counts[t] = r.index() == 1 ? std::get<1>(r).size() : 0;
    });
  }
  // The counts may be read only after the joins, which order the threads' writes before the
  // checks. A failed parse leaves 0, which no check accepts.
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < counts.size(); ++t) EXPECT_EQ(counts[t], 200 * (t + 1));
}

}  // namespace token_test
