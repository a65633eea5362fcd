// The tokens of the lorx format: the token parser `lorx` built from `lorxDef`, white space and
// comments, identifiers and reserved words, numbers, string literals, operator and keyword tokens
// in their ASCII and Unicode spellings, and the composite tokens (quoted names, types, colours,
// subscript numbers, formal comments, indexed identifiers, paths). Every token except `filePath`
// skips the white space and comments after it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/Integer.hpp"
#include "utils/Parsec.hpp"
#include "utils/ParsecToken.hpp"

namespace diduro::reader {

struct ParserState;
template <class T>
using Parser = utils::parsec::Parser<T, ParserState>;
using utils::parsec::Unit;

// ---------------------------------------------------------------------------------------------
// Language definition and basic tokens

const utils::parsec::LanguageDef<ParserState>& lorxDef();
const utils::parsec::TokenParser<ParserState>& lorx();

Parser<Unit> whiteSpace();

template <class T>
Parser<T> lexeme(Parser<T> p) {
  return lorx().lexeme(std::move(p));
}

// The text as one token: a failure, even after a matching prefix, consumes nothing and expects
// the text between double quotes. The character after the text is not examined.
Parser<std::string> symbol(std::string_view s);
Parser<Unit> symbol_(std::string_view s);

// A word: the text as one token, as `symbol`, but only where no identifier character follows it,
// so that a word never reads the start of a longer name ("not" in "note").
Parser<std::string> keyword(std::string_view s);
// Whether c may continue an identifier.
inline bool isIdentLetter(char32_t c) {
  return utils::parsec::isAlphaNum(c) || c == U'_';
}

Parser<std::string> identifier();  // not "in", "let", "rule" or "diff"
Parser<utils::Integer> natural();  // decimal, 0x hexadecimal, 0o octal
Parser<std::string> stringLiteral();

template <class T>
Parser<T> parens(Parser<T> p) {
  return lorx().parens(std::move(p));
}
template <class T>
Parser<T> braced(Parser<T> p) {
  return lorx().braces(std::move(p));
}
template <class T>
Parser<T> brackets(Parser<T> p) {
  return lorx().brackets(std::move(p));
}
template <class T>
Parser<T> angled(Parser<T> p) {
  return lorx().angles(std::move(p));
}

// As parens and angled, the content one nesting level deeper (see utils::parsec::nested): for the
// brackets of recursive constructs.
template <class T>
Parser<T> nestedParens(Parser<T> p) {
  return utils::parsec::nested(lorx().symbol(U"("),
                               utils::parsec::skipAfter(std::move(p), lorx().symbol(U")")));
}
template <class T>
Parser<T> nestedAngled(Parser<T> p) {
  return utils::parsec::nested(lorx().symbol(U"<"),
                               utils::parsec::skipAfter(std::move(p), lorx().symbol(U">")));
}

Parser<Unit> comma();
Parser<Unit> colon();
Parser<Unit> dot();

// p separated by commas; one more comma may follow the last p.
template <class T>
Parser<std::vector<T>> commaSep(Parser<T> p) {
  return utils::parsec::sepEndBy(std::move(p), comma());
}
template <class T>
Parser<std::vector<T>> commaSep1(Parser<T> p) {
  return utils::parsec::sepEndBy1(std::move(p), comma());
}
template <class T>
Parser<std::vector<T>> list(Parser<T> p) {
  return brackets(commaSep(std::move(p)));
}

// ---------------------------------------------------------------------------------------------
// Operator and keyword tokens

Parser<Unit> opExp();             // "^"
Parser<Unit> opMult();            // "*"
Parser<Unit> opPlus();            // "%+"
Parser<Unit> opLess();            // "<"
Parser<Unit> opLessTerm();        // "(<)"
Parser<Unit> opAt();              // "@"
Parser<Unit> opEqual();           // "="
Parser<Unit> opChain();           // "~~>"
Parser<Unit> equalSign();         // "="
Parser<Unit> opSlash();           // "/"
Parser<Unit> opBang();            // "!"
Parser<Unit> opSharp();           // "#"
Parser<Unit> opMinus();           // "-"
Parser<Unit> opLeftarrow();       // "<-"
Parser<Unit> opRightarrow();      // "->"
Parser<Unit> opLongleftarrow();   // "<--"
Parser<Unit> opLongrightarrow();  // "-->"
Parser<Unit> opParallel();        // "|"
Parser<Unit> opParallelDepr();    // "||"
Parser<Unit> letIdentifier();     // "let"
Parser<Unit> opSeq();             // ";"
Parser<Unit> opNDC();             // "+"
Parser<Unit> opNull();            // "0"

// Two written forms, the first tried first.
Parser<Unit> opUnion();  // "++" or "+"
// The word forms are words (`keyword`): "Exists" is no "Ex" followed by "ists".
Parser<Unit> opXor();      // "XOR" or "⊕"
Parser<Unit> opSubterm();  // "<<" or "⊏"
Parser<Unit> opForall();   // "All" or "∀"
Parser<Unit> opExists();   // "Ex" or "∃"
Parser<Unit> opImplies();  // "==>" or "⇒"
Parser<Unit> opLEquiv();   // "<=>" or "⇔"
Parser<Unit> opLAnd();     // "&" or "∧"
Parser<Unit> opLOr();      // "|" or "∨"
Parser<Unit> opLNot();     // "¬" or "not"

Parser<Unit> opLTrue();     // "⊤", else the word "T"
Parser<Unit> opLTrue_n();   // the word "T": not followed by a letter, digit or "_"
Parser<Unit> opLFalse();    // "⊥", else the word "F"
Parser<Unit> opLFalse_n();  // the word "F"

// "▶" and a subscript number: a premise index. An index beyond 64 bits is a parse error.
Parser<std::int64_t> opRequires();

// ---------------------------------------------------------------------------------------------
// Composite tokens

template <class T>
Parser<T> singleQuoted(Parser<T> p) {
  return utils::parsec::between(symbol("'"), symbol("'"), std::move(p));
}
template <class T>
Parser<T> doubleQuoted(Parser<T> p) {
  return utils::parsec::between(symbol("\""), symbol("\""), std::move(p));
}

Parser<std::string> pubName();    // 'name'
Parser<std::string> freshName();  // ~'name'
Parser<std::string> natName();    // %'name'

// "Any" (no type) or an identifier.
Parser<std::optional<std::string>> typep();

// An optional "#" and hexadecimal digits, optionally between single quotes; the digits.
Parser<std::string> hexColor();

// The characters up to the next member of cs (not consumed); fails at the end of the input.
Parser<std::string> manyCharsExcept(std::u32string cs);

// The seven delimiter pairs, in trial order.
const std::vector<std::pair<char32_t, char32_t>>& matchingDelimiters();

// f's parser between one of the delimiter pairs; once an opening delimiter is read the rest is
// final.
template <class T>
Parser<T> betweenMatching(std::function<Parser<T>(char32_t open, char32_t close)> f) {
  std::vector<Parser<T>> alts;
  for (const auto& [open, close] : matchingDelimiters()) {
    alts.push_back(utils::parsec::between(symbol(utils::parsec::encodeUtf8(open)),
                                          symbol(utils::parsec::encodeUtf8(close)),
                                          f(open, close)));
  }
  return utils::parsec::choice(std::move(alts));
}

Parser<utils::Integer> naturalSubscript();  // "₀" to "₉", one or more

// Header letters directly followed by "{*", a body with "\\" and "\*" escapes, "*}".
Parser<std::pair<std::string, std::string>> formalComment();

Parser<std::string> extIdentifier();  // "x-" then an identifier; the identifier

// An identifier, optionally followed by "." and a natural number (index 0 when absent).
Parser<std::pair<std::string, utils::Integer>> indexedIdentifier();

// Letters, digits, ".", "_", "-" and "/"; never fails; skips no white space.
Parser<std::string> filePath();

// ---------------------------------------------------------------------------------------------
// Fast paths
//
// Hand-written readers of the common, well-formed forms, put in front of the combinator parsers
// with utils::parsec::withFastPath. Each scans the text directly and gives up (returns false or
// nothing; the place is then undefined) wherever it is not sure to read what the combinator
// parser reads and to end where it ends: that parser then runs from the start and reports every
// error. A reader that succeeds ends after the white space of its last token, where the
// combinator parser's error also stands.
namespace fast {

using St = utils::parsec::State<ParserState>;

// How deep brackets and applications may nest in a fast read: deeper input, and with it the
// nesting limit, stays with the combinator parser.
inline constexpr unsigned kMaxDepth = 64;

bool skipSpacesFrom(St& s);
// The white space and comments that every token skips after it; false on a block comment left
// open (an error). Most tokens have at most a few ASCII blanks after them: those cost no call.
inline bool skipSpaces(St& s) {
  for (; s.pos < s.size; ++s.pos) {
    const char32_t c = s.text[s.pos];
    if (c == U' ' || (c >= 9 && c <= 13)) continue;
    if (c != U'/' && c < 0x80) return true;
    return skipSpacesFrom(s);
  }
  return true;
}

// Where the identifier letters from `from` on end.
inline std::size_t nameEnd(const St& s, std::size_t from) {
  while (from < s.size && isIdentLetter(s.text[from])) ++from;
  return from;
}

// A name that the identifier token refuses ("in", "let", "rule", "diff").
bool isReservedName(std::u32string_view name);

inline bool startsWith(const St& s, std::u32string_view w) {
  return s.size - s.pos >= w.size() && std::u32string_view(s.text + s.pos, w.size()) == w;
}
inline bool at(const St& s, char32_t c) {
  return !s.atEnd() && s.peek() == c;
}

// The token `w` as `symbol_` reads it, its characters then white space: 1 when read, 0 (the place
// kept) where it does not stand, -1 to give up (a comment after it is left open).
inline int word(St& s, std::u32string_view w) {
  if (!startsWith(s, w)) return 0;
  s.pos += w.size();
  return skipSpaces(s) ? 1 : -1;
}

// `indexedIdentifier`: a name, then "." and a decimal index, white space after each token. Gives
// up on a reserved name and on a "." without a plain index after it (the combinator parser's
// error would stand after the dot, not at the end), unless `dotMayEnd`: where a "." that opens no
// index ends the name, as after a quantifier's last variable, the name is read with index 0 and
// the place left at the dot.
bool indexedName(St& s, std::string& name, utils::Integer& index, bool dotMayEnd = false);

// `pubName` at its opening quote: "'" and white space, the characters up to the next "'", then
// "'" and white space. Gives up on an empty name and on a line end before the closing quote.
bool quotedName(St& s, std::string& name);

}  // namespace fast

}  // namespace diduro::reader
