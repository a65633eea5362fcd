// The lexer of the lorx format. Every token is a constant built once from `lorx` and shared by all
// parses; none reads or changes the parser state.
#include "Diduro/Reader/Token.hpp"

#include <algorithm>

#include "Diduro/Reader/ParserState.hpp"

namespace diduro::reader {

namespace ps = utils::parsec;
using S = ParserState;
using utils::Integer;

namespace {

std::string toUtf8(const std::vector<char32_t>& cs) {
  std::string out;
  for (char32_t c : cs) ps::appendUtf8(out, c);
  return out;
}

bool isSubscriptDigit(char32_t c) {
  return c >= U'₀' && c <= U'₉';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Language definition and basic tokens

const ps::LanguageDef<S>& lorxDef() {
  static const ps::LanguageDef<S> def = [] {
    ps::LanguageDef<S> d;
    d.commentStart = U"/*";
    d.commentEnd = U"*/";
    d.commentLine = U"//";
    d.nestedComments = true;
    d.identStart = ps::CharClass{ps::isAlphaNum, {"letter or digit"}};
    d.identLetter = ps::CharClass{[](char32_t c) { return ps::isAlphaNum(c) || c == U'_'; },
                                  {"letter or digit", "\"_\""}};
    const std::u32string opChars = U":!$%&*+./<=>?@\\^|-#";
    d.opStart = ps::CharClass{
        [opChars](char32_t c) { return opChars.find(c) != std::u32string::npos; }, {}};
    d.opLetter = d.opStart;
    d.reservedNames = {U"in", U"let", U"rule", U"diff"};
    d.reservedOpNames = {};
    d.caseSensitive = true;
    return d;
  }();
  return def;
}

const ps::TokenParser<S>& lorx() {
  static const ps::TokenParser<S> tokens(lorxDef());
  return tokens;
}

Parser<Unit> whiteSpace() {
  return lorx().whiteSpace;
}

namespace {
template <class R>
Parser<R> symbolWord(std::string_view s, bool word, R value);
}  // namespace

// label (try (lexeme (string s))) "\"s\"", matched in one loop; the errors are those of the
// combinator form.
Parser<std::string> symbol(std::string_view s) {
  return symbolWord(s, false, std::string(s));
}

Parser<std::string> keyword(std::string_view s) {
  return symbolWord(s, true, std::string(s));
}

namespace {
// The token's value is `value`: the text for `symbol`, nothing for `symbol_`, which is thus one
// step and no copy of the text.
template <class R>
Parser<R> symbolWord(std::string_view s, bool word, R value) {
  return Parser<R>([word, text = std::move(value), chars = ps::decodeUtf8("<symbol>", s),
                    expect = ps::Text("\"" + std::string(s) + "\""),
                    missing = ps::Missing::of({ps::Text("\"" + std::string(s) + "\"")}),
                    tokens = &lorx()](ps::State<S>& st) -> ps::Reply<R> {
    const std::size_t p0 = st.pos;
    // Most tries fail at once: their error is worked out only when read.
    if (!chars.empty() && (p0 >= st.size || st.text[p0] != chars[0]))
      return ps::Reply<R>::failure(false, ps::Error::deferred(p0, missing, st.text, st.size));
    for (std::size_t i = 1; i < chars.size(); ++i) {
      const std::size_t at = p0 + i;
      if (at >= st.size || st.text[at] != chars[i]) {
        ps::Error e = ps::Error::at(p0, ps::MessageKind::SysUnExpect,
                                    at >= st.size ? ps::Text() : ps::Text::quoted(st.text[at]));
        e.add(ps::MessageKind::Expect, expect);
        return ps::Reply<R>::failure(false, std::move(e));
      }
    }
    if (word && p0 + chars.size() < st.size && isIdentLetter(st.text[p0 + chars.size()]))
      return ps::Reply<R>::failure(false, ps::Error::deferred(p0, missing, st.text, st.size));
    st.pos = p0 + chars.size();
    ps::Reply<Unit> w = tokens->skipSpaces(st);
    if (!w.value) {
      st.pos = p0;
      w.err.set(ps::MessageKind::Expect, {expect});
      return ps::Reply<R>::failure(false, std::move(w.err));
    }
    const bool consumed = !chars.empty() || w.consumed;
    if (!consumed && !w.err.isUnknown()) w.err.set(ps::MessageKind::Expect, {expect});
    return ps::Reply<R>::success(text, consumed, std::move(w.err));
  });
}
}  // namespace

Parser<Unit> symbol_(std::string_view s) {
  return symbolWord(s, false, Unit{});
}

Parser<std::string> identifier() {
  return lorx().identifier;
}
Parser<Integer> natural() {
  return lorx().natural;
}
Parser<std::string> stringLiteral() {
  return lorx().stringLiteral;
}

#define ORVEL_TOKEN(name, expr)         \
  Parser<Unit> name() {                 \
    static const Parser<Unit> p = expr; \
    return p;                           \
  }

ORVEL_TOKEN(comma, ps::void_(lorx().comma))
ORVEL_TOKEN(colon, ps::void_(lorx().colon))
ORVEL_TOKEN(dot, ps::void_(lorx().dot))

// ---------------------------------------------------------------------------------------------
// Operator and keyword tokens

ORVEL_TOKEN(opExp, symbol_("^"))
ORVEL_TOKEN(opMult, symbol_("*"))
ORVEL_TOKEN(opPlus, symbol_("%+"))
ORVEL_TOKEN(opLess, symbol_("<"))
ORVEL_TOKEN(opLessTerm, symbol_("(<)"))
ORVEL_TOKEN(opAt, symbol_("@"))
ORVEL_TOKEN(opEqual, symbol_("="))
ORVEL_TOKEN(opChain, symbol_("~~>"))
ORVEL_TOKEN(equalSign, symbol_("="))
ORVEL_TOKEN(opSlash, symbol_("/"))
ORVEL_TOKEN(opBang, symbol_("!"))
ORVEL_TOKEN(opSharp, symbol_("#"))
ORVEL_TOKEN(opMinus, symbol_("-"))
ORVEL_TOKEN(opLeftarrow, symbol_("<-"))
ORVEL_TOKEN(opRightarrow, symbol_("->"))
ORVEL_TOKEN(opLongleftarrow, symbol_("<--"))
ORVEL_TOKEN(opLongrightarrow, symbol_("-->"))
ORVEL_TOKEN(opParallel, symbol_("|"))
ORVEL_TOKEN(opParallelDepr, symbol_("||"))
ORVEL_TOKEN(letIdentifier, symbol_("let"))
ORVEL_TOKEN(opSeq, symbol_(";"))
ORVEL_TOKEN(opNDC, symbol_("+"))
ORVEL_TOKEN(opNull, symbol_("0"))

ORVEL_TOKEN(opUnion, ps::alt(symbol_("++"), symbol_("+")))
ORVEL_TOKEN(opXor, ps::alt(ps::void_(keyword("XOR")), symbol_("⊕")))
ORVEL_TOKEN(opSubterm, ps::alt(symbol_("<<"), symbol_("⊏")))
ORVEL_TOKEN(opForall, ps::alt(ps::void_(keyword("All")), symbol_("∀")))
ORVEL_TOKEN(opExists, ps::alt(ps::void_(keyword("Ex")), symbol_("∃")))
ORVEL_TOKEN(opImplies, ps::alt(symbol_("==>"), symbol_("⇒")))
ORVEL_TOKEN(opLEquiv, ps::alt(symbol_("<=>"), symbol_("⇔")))
ORVEL_TOKEN(opLAnd, ps::alt(symbol_("&"), symbol_("∧")))
ORVEL_TOKEN(opLOr, ps::alt(opParallel(), symbol_("∨")))
ORVEL_TOKEN(opLNot, ps::alt(symbol_("¬"), ps::void_(keyword("not"))))

ORVEL_TOKEN(opLTrue_n, lorx().reserved(U"T"))
ORVEL_TOKEN(opLFalse_n, lorx().reserved(U"F"))
ORVEL_TOKEN(opLTrue, ps::alt(symbol_("⊤"), opLTrue_n()))
ORVEL_TOKEN(opLFalse, ps::alt(symbol_("⊥"), opLFalse_n()))

Parser<std::int64_t> opRequires() {
  static const Parser<std::int64_t> p =
      ps::doP<std::int64_t, S>([arrow = symbol_("▶"), digits = naturalSubscript()](
                                   ps::Do<S>& d) -> std::optional<std::int64_t> {
        if (!d.skip(arrow)) return std::nullopt;
        auto n = d(digits);
        if (!n) return std::nullopt;
        if (!n->fitsInt64()) {
          d.fail("premise index too large: " + n->toString());
          return std::nullopt;
        }
        return n->asInt64();
      });
  return p;
}

// ---------------------------------------------------------------------------------------------
// Composite tokens

namespace {
Parser<std::string> quotedName() {
  return singleQuoted(ps::fmap(toUtf8, ps::many1(ps::noneOf<S>(U"'\n"))));
}
}  // namespace

Parser<std::string> pubName() {
  static const Parser<std::string> p = quotedName();
  return p;
}
Parser<std::string> freshName() {
  static const Parser<std::string> p = ps::then(symbol_("~"), quotedName());
  return p;
}
Parser<std::string> natName() {
  static const Parser<std::string> p = ps::then(symbol_("%"), quotedName());
  return p;
}

Parser<std::optional<std::string>> typep() {
  using R = std::optional<std::string>;
  static const Parser<R> p =
      ps::alt(ps::as(R{}, symbol_("Any")),
              ps::fmap([](std::string&& s) { return R(std::move(s)); }, identifier()));
  return p;
}

Parser<std::string> hexColor() {
  static const Parser<std::string> p = [] {
    Parser<std::string> code =
        ps::then(ps::optional(symbol_("#")), ps::fmap(toUtf8, ps::many1(ps::hexDigit<S>())));
    return lexeme(ps::alt(singleQuoted(code), code));
  }();
  return p;
}

Parser<std::string> manyCharsExcept(std::u32string cs) {
  return lexeme(
      ps::fmap(toUtf8, ps::manyTill(ps::anyChar<S>(), ps::lookAhead(ps::oneOf<S>(std::move(cs))))));
}

const std::vector<std::pair<char32_t, char32_t>>& matchingDelimiters() {
  static const std::vector<std::pair<char32_t, char32_t>> pairs{
      {U'"', U'"'}, {U'\'', U'\''}, {U'(', U')'}, {U'[', U']'},
      {U'{', U'}'}, {U'|', U'|'},   {U'<', U'>'}};
  return pairs;
}

Parser<Integer> naturalSubscript() {
  static const Parser<Integer> p = lexeme(ps::fmap(
      [](std::vector<char32_t>&& ds) {
        Integer n = 0;
        for (char32_t d : ds) n = n * 10 + static_cast<int>(d - U'₀');
        return n;
      },
      ps::many1(ps::satisfy<S>(isSubscriptDigit))));
  return p;
}

namespace fast {
namespace {
bool atPair(const St& s, std::size_t p, char32_t a, char32_t b) {
  return p + 1 < s.size && s.text[p] == a && s.text[p + 1] == b;
}

// `formalComment` in full: header letters, "{*", the body with its escapes, "*}" and white space.
// Gives up on a comment left open, on a "*" inside the body that does not close it, and on a
// backslash that escapes nothing.
std::optional<std::pair<std::string, std::string>> formalComment(St& s, std::size_t& errOffset) {
  std::size_t p = s.pos;
  while (p < s.size && ps::isAlpha(s.text[p])) ++p;
  if (p == s.pos || !fast::atPair(s, p, U'{', U'*')) return std::nullopt;
  std::string header = ps::encodeUtf8(std::u32string_view(s.text + s.pos, p - s.pos));
  std::string body;
  // Nearly every comment is ASCII: one byte a character, so the body is allocated once.
  body.reserve(
      static_cast<std::size_t>(std::find(s.text + p, s.text + s.size, U'*') - (s.text + p)));
  for (p += 2; p < s.size && s.text[p] != U'*'; ++p) {
    // a backslash escapes a backslash or a star; before anything else the combinator parser's
    // escape fails after the backslash, which ends the body there and fails at the closing "*}"
    if (s.text[p] == U'\\') {
      if (p + 1 >= s.size || (s.text[p + 1] != U'\\' && s.text[p + 1] != U'*')) return std::nullopt;
      ++p;
    }
    ps::appendUtf8(body, s.text[p]);
  }
  if (!fast::atPair(s, p, U'*', U'}')) return std::nullopt;
  s.pos = p + 2;
  if (!fast::skipSpaces(s)) return std::nullopt;
  errOffset = s.pos;
  return std::pair{std::move(header), std::move(body)};
}
}  // namespace
}  // namespace fast

Parser<std::pair<std::string, std::string>> formalComment() {
  using R = std::pair<std::string, std::string>;
  static const Parser<R> p = [] {
    // The header and its "{" are one attempt, so a word that is no comment header gives its
    // letters back; a "{" not followed by "*" is an error there.
    Parser<std::string> header = ps::try_(ps::skipAfter(
        ps::fmap(toUtf8, ps::many1(ps::letter<S>())), ps::label(ps::char_<S>(U'{'), "\"{*\"")));
    Parser<char32_t> escaped = ps::then(ps::char_<S>(U'\\'), ps::oneOf<S>(U"\\*"));
    Parser<char32_t> step = ps::try_(ps::alt(escaped, ps::noneOf<S>(U"*")));
    Parser<std::string> body = ps::fmap(toUtf8, ps::many(step));
    Parser<R> comment = ps::doP<R, S>(
        [header, star = ps::char_<S>(U'*'), body,
         close = ps::string<S>(std::u32string(U"*}"))](ps::Do<S>& d) -> std::optional<R> {
          auto h = d(header);
          if (!h || !d.skip(star)) return std::nullopt;
          auto b = d(body);
          if (!b || !d.skip(close)) return std::nullopt;
          return R{std::move(*h), std::move(*b)};
        });
    return ps::withFastPath<R, S>(fast::formalComment, lexeme(comment));
  }();
  return p;
}

Parser<std::string> extIdentifier() {
  static const Parser<std::string> p =
      ps::then(ps::try_(ps::string<S>(std::u32string(U"x-"))), identifier());
  return p;
}

Parser<std::pair<std::string, Integer>> indexedIdentifier() {
  static const Parser<std::pair<std::string, Integer>> p = [] {
    Parser<Integer> index = ps::option(Integer(0), ps::try_(ps::then(dot(), natural())));
    // Without a "." here the index is 0 and the error is the dot's where it stands, as the option
    // gives them; most names have no index.
    const ps::Missing* noDot = ps::Missing::of({ps::Text("\".\"")});
    auto indexOrZero = [index, noDot](ps::State<S>& st) -> ps::Reply<Integer> {
      if (!st.atEnd() && st.peek() == U'.') return index(st);
      return ps::Reply<Integer>::success(Integer(0), false,
                                         ps::Error::deferred(st.pos, noDot, st.text, st.size));
    };
    // pairP identifier indexOrZero, in one step
    using R = std::pair<std::string, Integer>;
    return Parser<R>([indexOrZero, name = identifier()](ps::State<S>& st) -> ps::Reply<R> {
      ps::Reply<std::string> r1 = name(st);
      if (!r1.value) return ps::Reply<R>::failure(r1.consumed, std::move(r1.err));
      ps::Reply<Integer> r2 = indexOrZero(st);
      ps::sequenceInto(r1.consumed, std::move(r1.err), r2.consumed, r2.err);
      if (!r2.value) return ps::Reply<R>::failure(r2.consumed, std::move(r2.err));
      return ps::Reply<R>::success(R{std::move(*r1.value), std::move(*r2.value)}, r2.consumed,
                                   std::move(r2.err));
    });
  }();
  return p;
}

Parser<std::string> filePath() {
  static const Parser<std::string> p =
      ps::fmap(toUtf8, ps::many(ps::alt(ps::alphaNum<S>(), ps::oneOf<S>(U"._-/"))));
  return p;
}

// ---------------------------------------------------------------------------------------------
// Fast paths

namespace fast {

// As lorxDef's white space: spaces, "//" to the line end, nested "/*" "*/".
bool skipSpacesFrom(St& s) {
  for (;;) {
    if (s.pos >= s.size) return true;
    if (ps::isSpace(s.text[s.pos])) {
      ++s.pos;
    } else if (atPair(s, s.pos, U'/', U'/')) {
      s.pos += 2;
      while (s.pos < s.size && s.text[s.pos] != U'\n') ++s.pos;
    } else if (atPair(s, s.pos, U'/', U'*')) {
      s.pos += 2;
      for (std::size_t depth = 1; depth > 0;) {
        if (s.pos >= s.size) return false;
        if (atPair(s, s.pos, U'*', U'/')) {
          s.pos += 2;
          --depth;
        } else if (atPair(s, s.pos, U'/', U'*')) {
          s.pos += 2;
          ++depth;
        } else {
          ++s.pos;
        }
      }
    } else {
      return true;
    }
  }
}

bool isReservedName(std::u32string_view name) {
  // Asked for every name read: the first characters of the reserved names turn most away at once.
  struct Table {
    const std::vector<std::u32string>* names;
    std::uint64_t firsts = 0;  // bit c & 63 of every first character c
  };
  static const Table t = [] {
    Table r{&lorxDef().reservedNames};
    for (const std::u32string& n : *r.names)
      if (!n.empty()) r.firsts |= std::uint64_t{1} << (n[0] & 63);
    return r;
  }();
  if (!name.empty() && !(t.firsts >> (name[0] & 63) & 1)) return false;
  return std::find(t.names->begin(), t.names->end(), name) != t.names->end();
}

bool indexedName(St& s, std::string& name, Integer& index, bool dotMayEnd) {
  const std::size_t p0 = s.pos;
  if (p0 >= s.size || !ps::isAlphaNum(s.text[p0])) return false;
  const std::size_t end = nameEnd(s, p0 + 1);
  const std::u32string_view n(s.text + p0, end - p0);
  if (isReservedName(n)) return false;
  name = ps::encodeUtf8(n);
  s.pos = end;
  index = 0;
  if (!skipSpaces(s)) return false;
  if (s.atEnd() || s.peek() != U'.') return true;
  const std::size_t dotAt = s.pos;
  ++s.pos;
  if (!skipSpaces(s)) return false;
  std::size_t p = s.pos;
  if (p >= s.size || !ps::isDigit(s.text[p])) {
    s.pos = dotAt;
    return dotMayEnd;
  }
  // "0x", "0o" and digits after a "0" are read by other number forms
  if (s.text[p] == U'0') {
    if (p + 1 < s.size && ps::isAlphaNum(s.text[p + 1])) return false;
    ++p;
  } else {
    for (; p < s.size && ps::isDigit(s.text[p]); ++p)
      index = index * 10 + static_cast<int>(s.text[p] - U'0');
  }
  s.pos = p;
  return skipSpaces(s);
}

bool quotedName(St& s, std::string& name) {
  ++s.pos;
  if (!skipSpaces(s)) return false;
  std::size_t p = s.pos;
  while (p < s.size && s.text[p] != U'\'' && s.text[p] != U'\n') ++p;
  if (p == s.pos || p >= s.size || s.text[p] != U'\'') return false;
  name = ps::encodeUtf8(std::u32string_view(s.text + s.pos, p - s.pos));
  s.pos = p + 1;
  return skipSpaces(s);
}

}  // namespace fast

}  // namespace diduro::reader
