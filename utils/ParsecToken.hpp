// A token parser derived from a language definition: white space with line and (nested) block
// comments, identifiers and reserved words, operators, numbers, character and string literals,
// bracketed groups and separated lists, each token followed by the white space after it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "utils/Integer.hpp"
#include "utils/Parsec.hpp"

namespace utils::parsec {

// A class of characters with the expected items its failure names, as `satisfy p <?> label`
// (or a choice of such parsers) would report them; the token parser scans with the test directly.
struct CharClass {
  std::function<bool(char32_t)> test;
  std::vector<Text> expected;
};

// The class's answers for ASCII, looked up instead of calling the test.
struct AsciiTable {
  explicit AsciiTable(const CharClass& cls) : test(cls.test) {
    for (char32_t c = 0; c < 128; ++c) ascii[c] = cls.test(c);
  }
  bool operator()(char32_t c) const { return c < 128 ? ascii[c] : test(c); }
  std::function<bool(char32_t)> test;
  bool ascii[128];
};

template <class U>
Parser<char32_t, U> charClass(CharClass cls) {
  return Parser<char32_t, U>([cls = std::move(cls)](State<U>& s) -> Reply<char32_t> {
    if (s.atEnd() || !cls.test(s.peek())) {
      Error e =
          Error::at(s.pos, MessageKind::SysUnExpect, s.atEnd() ? Text() : Text::quoted(s.peek()));
      for (const auto& t : cls.expected) e.add(MessageKind::Expect, t);
      return Reply<char32_t>::failure(false, std::move(e));
    }
    const char32_t c = s.peek();
    ++s.pos;
    return Reply<char32_t>::success(c, true, Error::unknown(s.pos));
  });
}

template <class U>
struct LanguageDef {
  std::u32string commentStart;  // empty: no block comments
  std::u32string commentEnd;
  std::u32string commentLine;  // empty: no line comments
  bool nestedComments = true;
  CharClass identStart;
  CharClass identLetter;
  CharClass opStart;
  CharClass opLetter;
  std::vector<std::u32string> reservedNames;
  std::vector<std::u32string> reservedOpNames;
  bool caseSensitive = true;
};

template <class U>
class TokenParser {
 public:
  template <class T>
  using P = Parser<T, U>;

  explicit TokenParser(LanguageDef<U> def) : def_(std::move(def)) {
    for (auto name : def_.reservedNames) {
      if (!def_.caseSensitive) lowerAll(name);
      reservedSorted_.push_back(std::move(name));
    }
    std::sort(reservedSorted_.begin(), reservedSorted_.end());
    reservedOpsSorted_ = def_.reservedOpNames;
    std::sort(reservedOpsSorted_.begin(), reservedOpsSorted_.end());
    buildWhiteSpace();
    buildIdentifiers();
    buildNumbers();
    buildLiterals();
    semi = symbol(U";");
    comma = symbol(U",");
    dot = symbol(U".");
    colon = symbol(U":");
  }

  const LanguageDef<U>& languageDef() const { return def_; }

  // Tokens. Results are UTF-8 texts.
  P<Unit> whiteSpace;
  P<std::string> identifier;  // label "identifier"; a reserved word fails without consuming
  P<std::string> operator_;
  P<Integer> natural;  // decimal, "0x"/"0X" hexadecimal, "0o"/"0O" octal
  P<Integer> integer;  // natural with an optional sign
  P<Integer> decimal;  // the digit runs alone, no white space after them
  P<Integer> hexadecimal;
  P<Integer> octal;
  P<char32_t> charLiteral;
  P<std::string> stringLiteral;
  P<std::string> semi, comma, dot, colon;

  // `whiteSpace` run in place, for token parsers written in direct style.
  Reply<Unit> skipSpaces(State<U>& s) const { return spaces_(s); }

  template <class T>
  P<T> lexeme(P<T> p) const {
    return skipAfter(std::move(p), whiteSpace);
  }

  // The text, then white space. The text itself is not tried as a whole: a partial match consumes.
  // One step with the replies of `lexeme (string name)`: brackets and commas are most tokens.
  P<std::string> symbol(std::u32string name) const {
    if (name.empty()) return lexeme(as(std::string(), string<U>(std::move(name))));
    std::string utf8 = encodeUtf8(name);
    Text expect(showString(std::u32string_view(name)));
    const Missing* missing = Missing::of({expect});
    return P<std::string>([name = std::move(name), utf8 = std::move(utf8),
                           expect = std::move(expect), missing,
                           spaces = spaces_](State<U>& s) -> Reply<std::string> {
      const std::size_t start = s.pos;
      if (start >= s.size || s.text[start] != name[0])
        return Reply<std::string>::failure(false, Error::deferred(start, missing, s.text, s.size));
      for (std::size_t i = 1; i < name.size(); ++i) {
        const std::size_t at = start + i;
        if (at >= s.size || s.text[at] != name[i])
          return Reply<std::string>::failure(i > 0, textMismatch(s, start, at, expect));
      }
      s.pos = start + name.size();
      Reply<Unit> w = spaces(s);
      if (!w.value) return Reply<std::string>::failure(true, std::move(w.err));
      return Reply<std::string>::success(utf8, true, std::move(w.err));
    });
  }
  P<std::string> symbol(std::string_view utf8) const {
    return symbol(decodeUtf8("<symbol>", utf8));
  }

  // The word, not followed by an identifier letter; fails without consuming.
  P<Unit> reserved(std::u32string name) const {
    Text endOf("end of " + showString(std::u32string_view(name)));
    return lexeme(
        try_(then(caseString(name), label(notFollowedBy(charClass<U>(def_.identLetter)), endOf))));
  }
  P<Unit> reservedOp(std::u32string name) const {
    Text endOf("end of " + showString(std::u32string_view(name)));
    return lexeme(
        try_(then(string<U>(name), label(notFollowedBy(charClass<U>(def_.opLetter)), endOf))));
  }

  template <class T>
  P<T> parens(P<T> p) const {
    return between(symbol(U"("), symbol(U")"), std::move(p));
  }
  template <class T>
  P<T> braces(P<T> p) const {
    return between(symbol(U"{"), symbol(U"}"), std::move(p));
  }
  template <class T>
  P<T> angles(P<T> p) const {
    return between(symbol(U"<"), symbol(U">"), std::move(p));
  }
  template <class T>
  P<T> brackets(P<T> p) const {
    return between(symbol(U"["), symbol(U"]"), std::move(p));
  }
  template <class T>
  P<std::vector<T>> commaSep(P<T> p) const {
    return sepBy(std::move(p), comma);
  }
  template <class T>
  P<std::vector<T>> commaSep1(P<T> p) const {
    return sepBy1(std::move(p), comma);
  }
  template <class T>
  P<std::vector<T>> semiSep(P<T> p) const {
    return sepBy(std::move(p), semi);
  }
  template <class T>
  P<std::vector<T>> semiSep1(P<T> p) const {
    return sepBy1(std::move(p), semi);
  }

 private:
  static void lowerAll(std::u32string& s) {
    for (auto& c : s) c = toLower(c);
  }

  // The shortest and longest reserved word: other lengths need no look-up.
  std::pair<std::size_t, std::size_t> reservedLengths() const {
    std::pair<std::size_t, std::size_t> r{SIZE_MAX, 0};
    for (const auto& n : reservedSorted_)
      r = {std::min(r.first, n.size()), std::max(r.second, n.size())};
    return r;
  }

  // What a reserved word written as such is called in errors, in the order of reservedSorted_.
  std::vector<Text> reservedWordTexts() const {
    std::vector<Text> texts;
    for (const auto& n : reservedSorted_)
      texts.emplace_back("reserved word " + showString(std::u32string_view(n)));
    return texts;
  }

  static std::string utf8Of(std::u32string_view name) {
    for (char32_t c : name)
      if (c >= 0x80) return encodeUtf8(name);
    return std::string(name.begin(), name.end());
  }

  static bool isReservedName(const std::vector<std::u32string>& sorted, bool caseSensitive,
                             std::u32string_view name) {
    auto less = [](std::u32string_view a, std::u32string_view b) { return a < b; };
    if (caseSensitive) return std::binary_search(sorted.begin(), sorted.end(), name, less);
    std::u32string lowered(name);
    lowerAll(lowered);
    return std::binary_search(sorted.begin(), sorted.end(), std::u32string_view(lowered), less);
  }

  P<std::u32string> caseString(const std::u32string& name) const {
    if (def_.caseSensitive) return string<U>(name);
    Text msg(showString(std::u32string_view(name)));
    std::vector<P<char32_t>> steps;
    for (char32_t c : name) {
      P<char32_t> one = isAlpha(c) ? alt(char_<U>(toLower(c)), char_<U>(toUpper(c))) : char_<U>(c);
      steps.push_back(label(std::move(one), msg));
    }
    return doP<std::u32string, U>(
        [steps = std::move(steps), name](Do<U>& d) -> std::optional<std::u32string> {
          for (const auto& s : steps)
            if (!d(s)) return std::nullopt;
          return name;
        });
  }

  // What an identifier directly followed by a non-space leaves: the letters' expectations where
  // they stopped, then the white space's.
  struct IdentifierEnd final : LazyMessages {
    IdentifierEnd(std::vector<Text> e, const LazyMessages* w)
        : expected(std::move(e)), whiteSpace(w) {}
    std::vector<Text> expected;
    const LazyMessages* whiteSpace;
    void fill(MessageList& e, std::size_t offset, const char32_t* text,
              std::size_t size) const override {
      e.add(MessageKind::SysUnExpect, offset < size ? Text::quoted(text[offset]) : Text());
      for (const auto& t : expected) e.add(MessageKind::Expect, t);
      whiteSpace->fill(e, offset, text, size);
    }
  };

  static const IdentifierEnd* identifierEnd(const std::vector<Text>& expected,
                                            const LazyMessages* ws) {
    static std::mutex mutex;
    static std::deque<IdentifierEnd> kept;
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& i : kept)
      if (i.expected == expected && i.whiteSpace == ws) return &i;
    kept.emplace_back(expected, ws);
    return &kept.back();
  }

  // What the white space leaves where it stopped: the character found there by each of the three
  // alternatives, and an empty expected item.
  struct WhiteSpaceEnd final : LazyMessages {
    WhiteSpaceEnd(std::u32string l, std::u32string b) : line(std::move(l)), block(std::move(b)) {}
    std::u32string line, block;
    void fill(MessageList& e, std::size_t offset, const char32_t* text,
              std::size_t size) const override {
      const std::size_t p = offset;
      auto found = [&](std::size_t at) { return at < size ? Text::quoted(text[at]) : Text(); };
      auto mismatch = [&](const std::u32string& t) {
        std::size_t i = 0;
        while (i < t.size() && p + i < size && text[p + i] == t[i]) ++i;
        return i;
      };
      e.add(MessageKind::SysUnExpect, found(p));
      if (!line.empty()) e.add(MessageKind::SysUnExpect, found(p + mismatch(line)));
      if (!block.empty()) e.add(MessageKind::SysUnExpect, found(p + mismatch(block)));
      e.add(MessageKind::Expect, Text());
    }
  };

  // Kept for the program's duration: errors point at them.
  static const WhiteSpaceEnd* whiteSpaceEnd(const std::u32string& line,
                                            const std::u32string& block) {
    static std::mutex mutex;
    static std::deque<WhiteSpaceEnd> kept;
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& w : kept)
      if (w.line == line && w.block == block) return &w;
    kept.emplace_back(line, block);
    return &kept.back();
  }

  // skipMany ((simpleSpace <|> lineComment <|> blockComment) <?> ""), written as one loop: it runs
  // after every token, and the errors it leaves are exactly those of the combinator form. The token
  // parsers call it directly rather than through `whiteSpace`, which is the same loop as a parser.
  struct Spaces {
    std::u32string line, start, end;
    bool nested;
    const WhiteSpaceEnd* atEnd;

    Reply<Unit> operator()(State<U>& s) const {
      bool consumed = false;
      for (;;) {
        const std::size_t p = s.pos;
        if (p >= s.size) break;
        const char32_t c = s.text[p];
        if (isSpace(c)) {
          while (s.pos < s.size && isSpace(s.text[s.pos])) ++s.pos;
          consumed = true;
          continue;
        }
        if (matches(s, line, p)) {
          s.pos = p + line.size();
          while (s.pos < s.size && s.text[s.pos] != U'\n') ++s.pos;
          consumed = true;
          continue;
        }
        if (matches(s, start, p)) {
          s.pos = p + start.size();
          bool inner = false;
          if (!skipBlockBody(s, start, end, nested, inner)) {
            // At its opening: the end of the input says nothing of where the comment began.
            std::string text = "comment not closed: no \"" + encodeUtf8(end) + "\" ends the \"" +
                               encodeUtf8(start) + "\" here";
            if (inner)
              text += " (comments nest: a \"" + encodeUtf8(start) + "\" inside it needs a \"" +
                      encodeUtf8(end) + "\" of its own)";
            return Reply<Unit>::failure(
                true, Error::at(p, MessageKind::Message, s.run->text(std::move(text))));
          }
          consumed = true;
          continue;
        }
        break;
      }
      return Reply<Unit>::success(Unit{}, consumed, Error::deferred(s.pos, atEnd, s.text, s.size));
    }

    // Whether white space or a comment may start at the current place.
    bool mayStart(const State<U>& s) const {
      if (s.pos >= s.size) return false;
      const char32_t c = s.text[s.pos];
      return isSpace(c) || (!line.empty() && c == line[0]) || (!start.empty() && c == start[0]);
    }

    static bool matches(const State<U>& s, const std::u32string& t, std::size_t at) {
      if (t.empty() || s.text[at] != t[0] || at + t.size() > s.size) return false;
      return std::equal(t.begin(), t.end(), s.text + at);
    }
  };

  void buildWhiteSpace() {
    spaces_ = Spaces{def_.commentLine, def_.commentStart, def_.commentEnd, def_.nestedComments,
                     whiteSpaceEnd(def_.commentLine, def_.commentStart)};
    whiteSpace = P<Unit>([spaces = spaces_](State<U>& s) -> Reply<Unit> { return spaces(s); });
  }

  // The body of a block comment after its opening text, nested ones included; false when the
  // input ends inside it. `inner` tells whether a nested comment was opened in it.
  static bool skipBlockBody(State<U>& s, const std::u32string& start, const std::u32string& end,
                            bool nested, bool& inner) {
    auto at = [&s](const std::u32string& t) {
      if (t.empty() || s.text[s.pos] != t[0] || s.pos + t.size() > s.size) return false;
      return std::equal(t.begin(), t.end(), s.text + s.pos);
    };
    // The characters that can begin or end a comment; all others are skipped in runs.
    char32_t marks[4] = {0, 0, 0, 0};
    std::size_t nMarks = 0;
    for (const std::u32string* t : {&end, &start})
      for (char32_t c : *t)
        if (nMarks < 4 && std::find(marks, marks + nMarks, c) == marks + nMarks)
          marks[nMarks++] = c;
    const bool fewMarks = start.size() + end.size() <= 4;
    auto special = [&](char32_t c) {
      if (fewMarks) {
        for (std::size_t k = 0; k < nMarks; ++k)
          if (marks[k] == c) return true;
        return false;
      }
      return start.find(c) != std::u32string::npos || end.find(c) != std::u32string::npos;
    };
    std::size_t depth = 1;
    while (s.pos < s.size) {
      if (at(end)) {
        s.pos += end.size();
        if (--depth == 0) return true;
      } else if (nested && at(start)) {
        s.pos += start.size();
        ++depth;
        inner = true;
      } else if (!special(s.text[s.pos])) {
        while (s.pos < s.size && !special(s.text[s.pos])) ++s.pos;
      } else {
        ++s.pos;
      }
    }
    return false;
  }

  // lexeme (try (ident <?> "identifier", refused when reserved)), scanning the characters in one
  // loop; the errors are those of the combinator form.
  void buildIdentifiers() {
    P<std::string> ident = P<std::string>(
        [start = AsciiTable(def_.identStart), letter = AsciiTable(def_.identLetter),
         letterExpected = def_.identLetter.expected, reserved = reservedSorted_,
         cs = def_.caseSensitive, reservedLengths = reservedLengths(), spaces = spaces_,
         missing = Missing::of({Text("identifier")}), reservedTexts = reservedWordTexts(),
         end = identifierEnd(def_.identLetter.expected,
                             whiteSpaceEnd(def_.commentLine, def_.commentStart))](
            State<U>& s) -> Reply<std::string> {
          const std::size_t p0 = s.pos;
          auto found = [&s](std::size_t at) {
            return at < s.size ? Text::quoted(s.text[at]) : Text();
          };
          if (p0 >= s.size || !start(s.text[p0]))
            return Reply<std::string>::failure(false, Error::deferred(p0, missing, s.text, s.size));
          std::size_t p = p0 + 1;
          while (p < s.size && letter(s.text[p])) ++p;
          // The error of the identifier itself: where the letters stopped.
          auto identError = [&] {
            Error e = Error::at(p, MessageKind::SysUnExpect, found(p));
            for (const auto& t : letterExpected) e.add(MessageKind::Expect, t);
            return e;
          };
          std::u32string_view name(s.text + p0, p - p0);
          if (name.size() >= reservedLengths.first && name.size() <= reservedLengths.second &&
              isReservedName(reserved, cs, name)) {
            Error e = identError();
            if (cs) {
              const auto at = std::lower_bound(
                  reserved.begin(), reserved.end(), name,
                  [](std::u32string_view a, std::u32string_view b) { return a < b; });
              e.add(MessageKind::UnExpect,
                    reservedTexts[static_cast<std::size_t>(at - reserved.begin())]);
            } else {
              e.add(MessageKind::UnExpect, s.run->text("reserved word " + showString(name)));
            }
            return Reply<std::string>::failure(false, std::move(e));
          }
          s.pos = p;
          std::string result = utf8Of(name);
          // then the white space, as lexeme does: its error stands alone once it consumed; where
          // none can start, what it would leave is part of the identifier's own error
          if (!spaces.mayStart(s)) {
            return Reply<std::string>::success(std::move(result), true,
                                               Error::deferred(p, end, s.text, s.size));
          }
          Reply<Unit> w = spaces(s);
          if (!w.value) return Reply<std::string>::failure(true, std::move(w.err));
          if (!w.consumed) w.err = Error::deferred(p, end, s.text, s.size);  // the same place: both
          return Reply<std::string>::success(std::move(result), true, std::move(w.err));
        });
    identifier = ident;
    P<std::u32string> oper =
        label(doP<std::u32string, U>(
                  [start = charClass<U>(def_.opStart), letters = many(charClass<U>(def_.opLetter))](
                      Do<U>& d) -> std::optional<std::u32string> {
                    auto c = d(start);
                    if (!c) return std::nullopt;
                    auto cs = d(letters);
                    if (!cs) return std::nullopt;
                    std::u32string out(1, *c);
                    out.append(cs->begin(), cs->end());
                    return out;
                  }),
              "operator");
    operator_ = lexeme(try_(doP<std::string, U>(
        [ops = reservedOpsSorted_, oper](Do<U>& d) -> std::optional<std::string> {
          auto name = d(oper);
          if (!name) return std::nullopt;
          if (std::binary_search(ops.begin(), ops.end(), *name)) {
            d.unexpected("reserved operator " + showString(std::u32string_view(*name)));
            return std::nullopt;
          }
          return encodeUtf8(*name);
        })));
  }

  static P<Integer> number(int base, P<char32_t> baseDigit) {
    return fmap(
        [base](std::vector<char32_t>&& ds) {
          Integer n = 0;
          for (char32_t d : ds) n = n * base + digitValue(d);
          return n;
        },
        many1(std::move(baseDigit)));
  }

  void buildNumbers() {
    decimal = number(10, digit<U>());
    hexadecimal = then(oneOf<U>(U"xX"), number(16, hexDigit<U>()));
    octal = then(oneOf<U>(U"oO"), number(8, octDigit<U>()));
    P<Integer> zeroNumber =
        label(then(char_<U>(U'0'),
                   choice<Integer, U>({hexadecimal, octal, decimal, pure<U>(Integer(0))})),
              "");
    P<Integer> nat = alt(zeroNumber, decimal);
    natural = label(lexeme(nat), "natural");
    using Sign = std::function<Integer(Integer)>;
    P<Sign> sign = choice<Sign, U>({as(Sign([](Integer n) { return -n; }), char_<U>(U'-')),
                                    as(Sign([](Integer n) { return n; }), char_<U>(U'+')),
                                    pure<U>(Sign([](Integer n) { return n; }))});
    integer = label(
        lexeme(doP<Integer, U>([sign = lexeme(sign), nat](Do<U>& d) -> std::optional<Integer> {
          auto f = d(sign);
          if (!f) return std::nullopt;
          auto n = d(nat);
          if (!n) return std::nullopt;
          return (*f)(*n);
        })),
        "integer");
  }

  // A numeric escape's value, saturated just above the largest code point.
  static P<std::uint32_t> escapeNumber(int base, P<char32_t> baseDigit) {
    return fmap(
        [base](std::vector<char32_t>&& ds) {
          std::uint32_t n = 0;
          for (char32_t d : ds) n = std::min<std::uint32_t>(n * base + digitValue(d), 0x110000);
          return n;
        },
        many1(std::move(baseDigit)));
  }

  void buildLiterals() {
    using OptChar = std::optional<char32_t>;
    static const std::u32string escFrom = U"abfnrtv\\\"'";
    static const std::u32string escTo = U"\a\b\f\n\r\t\v\\\"'";
    std::vector<P<char32_t>> escs;
    for (std::size_t i = 0; i < escFrom.size(); ++i)
      escs.push_back(as(escTo[i], char_<U>(escFrom[i])));
    P<char32_t> charEsc = choice(std::move(escs));

    P<std::uint32_t> code = choice<std::uint32_t, U>(
        {escapeNumber(10, digit<U>()), then(char_<U>(U'o'), escapeNumber(8, octDigit<U>())),
         then(char_<U>(U'x'), escapeNumber(16, hexDigit<U>()))});
    P<char32_t> charNum = doP<char32_t, U>([code](Do<U>& d) -> std::optional<char32_t> {
      auto n = d(code);
      if (!n) return std::nullopt;
      if (*n > 0x10FFFF) {
        d.fail("invalid escape sequence");
        return std::nullopt;
      }
      return static_cast<char32_t>(*n);
    });

    static const char* const names[] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "DLE", "DC1", "DC2", "DC3",
        "DC4", "NAK", "SYN", "ETB", "CAN", "SUB", "ESC", "DEL", "BS",  "HT",  "LF",  "VT",
        "FF",  "CR",  "SO",  "SI",  "EM",  "FS",  "GS",  "RS",  "US",  "SP"};
    static const char32_t codes[] = {0,  1,  2,  3,  4,  5,  6,  7,   16, 17, 18, 19,
                                     20, 21, 22, 23, 24, 26, 27, 127, 8,  9,  10, 11,
                                     12, 13, 14, 15, 25, 28, 29, 30,  31, 32};
    std::vector<P<char32_t>> asciis;
    for (std::size_t i = 0; i < std::size(names); ++i)
      asciis.push_back(as(codes[i], try_(string<U>(std::string_view(names[i])))));
    P<char32_t> charAscii = choice(std::move(asciis));
    P<char32_t> charControl =
        then(char_<U>(U'^'), fmap([](char32_t c) -> char32_t { return c - U'A' + 1; }, upper<U>()));
    P<char32_t> escapeCode =
        label(choice<char32_t, U>({charEsc, charNum, charAscii, charControl}), "escape code");

    // Character literals.
    P<char32_t> charLetter =
        satisfy<U>([](char32_t c) { return c != U'\'' && c != U'\\' && c > 26; });
    P<char32_t> charEscape = then(char_<U>(U'\\'), escapeCode);
    P<char32_t> characterChar = label(alt(charLetter, charEscape), "literal character");
    charLiteral = label(
        lexeme(between(char_<U>(U'\''), label(char_<U>(U'\''), "end of character"), characterChar)),
        "character");

    // String literals.
    P<OptChar> escapeGap =
        as(OptChar{}, then(many1(space<U>()), label(char_<U>(U'\\'), "end of string gap")));
    P<OptChar> escapeEmpty = as(OptChar{}, char_<U>(U'&'));
    P<OptChar> stringEscape =
        then(char_<U>(U'\\'),
             choice<OptChar, U>({escapeGap, escapeEmpty,
                                 fmap([](char32_t c) { return OptChar(c); }, escapeCode)}));
    // many stringChar, with the plain characters taken in one loop; an escape runs its parser.
    // The error left where the characters stop is that of a failing stringChar there.
    P<std::string> body = P<std::string>([stringEscape](State<U>& s) -> Reply<std::string> {
      std::string out;
      bool consumed = false;
      for (;;) {
        if (s.pos < s.size && s.text[s.pos] == U'\\') {
          Reply<OptChar> r = stringEscape(s);
          if (!r.value) return Reply<std::string>::failure(true, std::move(r.err));
          if (*r.value) appendUtf8(out, **r.value);
          consumed = true;
          continue;
        }
        if (s.pos >= s.size || s.text[s.pos] == U'"' || s.text[s.pos] <= 26) {
          Error e = Error::at(s.pos, MessageKind::SysUnExpect,
                              s.pos < s.size ? Text::quoted(s.text[s.pos]) : Text());
          e.add(MessageKind::Expect, "string character");
          return Reply<std::string>::success(std::move(out), consumed, std::move(e));
        }
        appendUtf8(out, s.text[s.pos++]);
        consumed = true;
      }
    });
    stringLiteral =
        label(lexeme(between(char_<U>(U'"'), label(char_<U>(U'"'), "end of string"), body)),
              "literal string");
  }

  LanguageDef<U> def_;
  Spaces spaces_;
  std::vector<std::u32string> reservedSorted_;
  std::vector<std::u32string> reservedOpsSorted_;
};

}  // namespace utils::parsec
