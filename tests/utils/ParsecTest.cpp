#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "utils/Fatal.hpp"
#include "utils/Parsec.hpp"
#include "utils/Stack.hpp"

namespace parsec_test {

using namespace utils::parsec;
using U = int;  // a counter as user state
template <class T>
using P = Parser<T, U>;

template <class T>
Outcome<T, U> runOn(const P<T>& p, std::string_view text, U user = 0) {
  return runOutcome(p, user, Input("t", text));
}

std::string rest(const std::u32string& s) {
  return encodeUtf8(s);
}

P<std::u32string> str(const char* s) {
  return string<U>(std::string_view(s));
}

TEST(Parsec, FourOutcomes) {
  // consumed-ok, empty-ok, consumed-error, empty-error
  auto ab = str("ab");
  auto r1 = runOn(ab, "abc");
  ASSERT_TRUE(r1.value);
  EXPECT_TRUE(r1.consumed);
  EXPECT_EQ(rest(r1.rest), "c");

  auto r2 = runOn(option(std::u32string(U"none"), ab), "xyz");
  ASSERT_TRUE(r2.value);
  EXPECT_FALSE(r2.consumed);
  EXPECT_EQ(*r2.value, U"none");
  // the failed alternative's expectation stays with the success, for later merging
  EXPECT_EQ(r2.error.expected(), std::vector<std::string>{"\"ab\""});

  auto r3 = runOn(ab, "ax");
  EXPECT_FALSE(r3.value);
  EXPECT_TRUE(r3.consumed);
  EXPECT_EQ(r3.error.pos().column, 1);  // the text token reports at its start
  EXPECT_EQ(r3.error.unexpected(), "\"x\"");

  auto r4 = runOn(ab, "x");
  EXPECT_FALSE(r4.value);
  EXPECT_FALSE(r4.consumed);
}

TEST(Parsec, ChoiceOnlyAfterEmptyFailure) {
  auto p = alt(str("ab"), str("ac"));
  auto r = runOn(p, "ac");
  EXPECT_FALSE(r.value);  // "ab" consumed the "a": "ac" is never tried
  EXPECT_TRUE(r.consumed);

  auto t = runOn(alt(try_(str("ab")), str("ac")), "ac");
  ASSERT_TRUE(t.value);
  EXPECT_EQ(*t.value, U"ac");

  auto f = runOn(alt(try_(str("ab")), str("ad")), "ac");
  EXPECT_FALSE(f.value);
  EXPECT_TRUE(f.consumed);  // "ad" consumed
}

// Passing over the alternatives whose start test fails gives the plain choice's reply: the
// consuming alternative's, or, when none consumes, the whole choice's error (the passed-over
// alternatives' expectations included) or its success without input.
TEST(Parsec, ChoiceByGivesTheChoicesReply) {
  auto at = [](char32_t c) {
    return StartTest<U>([c](const State<U>& s) { return !s.atEnd() && s.peek() == c; });
  };
  const P<std::u32string> xy = try_(str("xy")), ab = str("ab"), cd = label(str("cd"), "cee-dee");
  for (bool withEmpty : {false, true}) {
    std::vector<P<std::u32string>> ps{xy, ab, cd};
    std::vector<Alternative<std::u32string, U>> alts{
        {xy, at(U'x')}, {ab, at(U'a')}, {cd, at(U'c')}};
    if (withEmpty) {
      ps.push_back(option(std::u32string(U"none"), str("ef")));
      alts.push_back({ps.back(), {}});
    }
    const auto plain = choice(ps);
    const auto by = choiceBy(alts, plain);
    for (const char* text : {"ab!", "cd", "xy", "xz", "ac", "q", "", "ef"}) {
      SCOPED_TRACE(std::string(text) + (withEmpty ? " with an empty success" : ""));
      auto want = runOn(plain, text);
      auto got = runOn(by, text);
      EXPECT_EQ(got.value, want.value);
      EXPECT_EQ(got.consumed, want.consumed);
      EXPECT_EQ(got.offset, want.offset);
      EXPECT_EQ(got.error, want.error);
    }
  }
}

TEST(Parsec, TryGivesInputBack) {
  auto r = runOn(try_(str("abc")), "abx");
  EXPECT_FALSE(r.value);
  EXPECT_FALSE(r.consumed);
  EXPECT_EQ(r.error.pos().column, 1);
}

TEST(Parsec, LabelReplacesExpectedItemsOnlyWithoutConsumedInput) {
  auto p = label(alt(str("a"), str("b")), "letter a or b");
  auto r = runOn(p, "c");
  EXPECT_EQ(r.error.expected(), std::vector<std::string>{"letter a or b"});
  EXPECT_EQ(r.error.str(), "t:1:1: unexpected \"c\"\n  expecting letter a or b");

  // after consumed input the inner expectation stays
  auto q = label(then(str("a"), str("b")), "ab");
  auto rq = runOn(q, "ac");
  EXPECT_TRUE(rq.consumed);
  EXPECT_EQ(rq.error.expected(), std::vector<std::string>{"\"b\""});

  // an empty label hides the expectation
  auto h = runOn(label(str("a"), ""), "c");
  EXPECT_TRUE(h.error.expected().empty());
  EXPECT_EQ(h.error.str(), "t:1:1: unexpected \"c\"");

  auto ls = runOn(labels(str("a"), {Text("x"), Text("y"), Text("z")}), "c");
  EXPECT_EQ(ls.error.str(), "t:1:1: unexpected \"c\"\n  expecting x, y or z");
}

TEST(Parsec, ErrorsMergeByFurthestPosition) {
  // Both alternatives fail without consuming (thanks to try); the one that got further wins.
  auto p = alt(try_(str("abcd")), try_(then(str("ab"), str("x"))));
  auto r = runOn(p, "abce");
  EXPECT_FALSE(r.value);
  EXPECT_EQ(r.error.pos().column, 3);  // "x" expected at column 3; "abcd" reported at column 1
  EXPECT_EQ(r.error.expected(), std::vector<std::string>{"\"x\""});

  // At the same position messages join in the order tried.
  auto q = choice<std::u32string, U>({str("a"), str("b"), fail<std::u32string, U>("no c")});
  auto rq = runOn(q, "z");
  EXPECT_EQ(rq.error.expected(), (std::vector<std::string>{"\"a\"", "\"b\""}));
  EXPECT_EQ(rq.error.str(), "t:1:1: unexpected \"z\"\n  expecting \"a\" or \"b\"\n  no c");

  // An error without messages yields to one with messages.
  EXPECT_EQ(runOn(alt(zero<std::u32string, U>(), str("a")), "z").error.expected(),
            std::vector<std::string>{"\"a\""});

  // An empty success carries its error on: a later failure at the same place lists both.
  auto seq = then(many(str("a")), str("b"));
  EXPECT_EQ(runOn(seq, "aac").error.expected(), (std::vector<std::string>{"\"a\"", "\"b\""}));
}

// Token parsers that fail at their first character record one `Missing` instead of building the
// messages of their failure (or of a choice of such tokens): read back, inside merges and under
// labels, it must give what the tokens' own errors give.
TEST(Parsec, MissingReadsAsTheFailuresItStandsFor) {
  using V = std::vector<std::string>;
  const Missing* andOr = Missing::of({Text("\"&\""), Text("\"|\"")});
  EXPECT_EQ(andOr, Missing::of({Text("\"&\""), Text("\"|\"")}));  // one record per texts
  auto lazy = P<std::u32string>([andOr](State<U>& s) {
    return Reply<std::u32string>::failure(false, Error::deferred(s.pos, andOr, s.text, s.size));
  });
  auto eager = alt(str("&"), str("|"));
  struct Case {
    const char* what;
    std::function<P<std::u32string>(const P<std::u32string>&)> around;
    const char* text;
  };
  const std::vector<Case> cases{
      {"alone", [](const P<std::u32string>& p) { return p; }, "x"},
      {"at the end of the input", [](const P<std::u32string>& p) { return p; }, ""},
      {"after an alternative", [](const P<std::u32string>& p) { return alt(str("a"), p); }, "x"},
      {"before an alternative", [](const P<std::u32string>& p) { return alt(p, str("&&")); }, "x"},
      {"under a label", [](const P<std::u32string>& p) { return alt(label(p, "op"), str("b")); },
       "x"},
      {"after a success at the same place",
       [](const P<std::u32string>& p) { return then(many(str("a")), p); }, "aax"},
  };
  for (const auto& c : cases) {
    const auto a = runOn(c.around(lazy), c.text);
    const auto b = runOn(c.around(eager), c.text);
    EXPECT_EQ(a.error.str(), b.error.str()) << c.what;
    EXPECT_EQ(a.error.messages(), b.error.messages()) << c.what;
  }
  EXPECT_EQ(runOn(lazy, "x").error.expected(), (V{"\"&\"", "\"|\""}));
  EXPECT_EQ(runOn(lazy, "").error.unexpected(), runOn(str("&"), "").error.unexpected());
}

TEST(Parsec, LabelsReplaceOnlyTheirOwnExpectations) {
  using V = std::vector<std::string>;
  // A label after another alternative at the same place: the first one's expectation stays.
  EXPECT_EQ(runOn(alt(str("a"), label(str("b"), "bee")), "z").error.expected(),
            (V{"\"a\"", "bee"}));
  // A label over a choice replaces what all of its alternatives expected.
  EXPECT_EQ(runOn(alt(label(alt(str("a"), str("b")), "ab"), str("c")), "z").error.expected(),
            (V{"ab", "\"c\""}));
  // Several names, and none (the parser is hidden).
  EXPECT_EQ(runOn(alt(str("a"), labels(str("b"), {"x", "y"})), "z").error.expected(),
            (V{"\"a\"", "x", "y"}));
  EXPECT_EQ(runOn(alt(labels(str("a"), {}), str("b")), "z").error.expected(), (V{"\"b\""}));
  // A failure replayed from the memo table prints as the first one did.
  auto kept = memo(alt(str("a"), label(str("b"), "bee")));
  auto twice = alt(try_(then(kept, str("!"))), then(kept, str("?")));
  EXPECT_EQ(runOn(twice, "z").error.str(), runOn(kept, "z").error.str());
}

TEST(Parsec, LongChainsOfErrorsAreStackSafe) {
  // A hundred thousand alternatives failing at one place join their errors into one chain, which
  // is printed and dropped without a recursion per link.
  std::vector<P<std::u32string>> alts(100000, str("a"));
  alts.push_back(label(str("b"), "bee"));
  auto r = runOn(choice(std::move(alts)), "z");
  EXPECT_FALSE(r.value);
  EXPECT_EQ(r.error.expected(), (std::vector<std::string>{"\"a\"", "bee"}));
}

TEST(Parsec, UserStateIsRestoredOnBacktracking) {
  auto bump = modifyState<U>([](int n) { return n + 1; });
  auto failing = try_(then(bump, then(str("a"), str("b"))));
  auto p = then(alt(void_(failing), unit<U>()), getState<U>());
  auto r = runOn(p, "ac", 10);
  ASSERT_TRUE(r.value);
  EXPECT_EQ(*r.value, 10);

  auto ok = then(alt(void_(then(bump, str("a"))), unit<U>()), getState<U>());
  EXPECT_EQ(*runOn(ok, "a", 10).value, 11);

  // throwM: a failure at the current place without consumed input, so the next alternative runs
  // with the same state
  auto thrower = then(bump, throwM<int, U>(std::runtime_error("duplicate item")));
  auto both = alt(thrower, getState<U>());
  EXPECT_EQ(*runOn(both, "", 5).value, 5);
  auto alone = runOn(thrower, "");
  EXPECT_EQ(alone.error.texts(MessageKind::Message), std::vector<std::string>{"duplicate item"});
}

TEST(Parsec, Repetition) {
  auto a = char_<U>(U'a');
  EXPECT_EQ(runOn(many(a), "aab").value->size(), 2u);
  EXPECT_TRUE(runOn(many(a), "b").value->empty());
  EXPECT_FALSE(runOn(many1(a), "b").value);
  EXPECT_THROW(runOn(many(unit<U>()), "x"), utils::FatalError);
  // a consumed failure inside many is final
  EXPECT_FALSE(runOn(many(str("ab")), "abac").value);

  auto num = fmap([](char32_t c) { return int(c - U'0'); }, digit<U>());
  auto comma = char_<U>(U',');
  EXPECT_EQ(*runOn(sepBy(num, comma), "1,2,3").value, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(runOn(sepBy(num, comma), "x").value->empty());
  EXPECT_FALSE(runOn(sepBy(num, comma), "1,x").value);  // the comma committed
  auto r = runOn(sepEndBy(num, comma), "1,2,x");
  EXPECT_EQ(*r.value, (std::vector<int>{1, 2}));
  EXPECT_EQ(rest(r.rest), "x");
  EXPECT_EQ(*runOn(endBy(num, comma), "1,2,").value, (std::vector<int>{1, 2}));

  using F = std::function<int(int, int)>;
  auto minus = as(F([](int x, int y) { return x - y; }), char_<U>(U'-'));
  EXPECT_EQ(*runOn(chainl1(num, minus), "9-3-2").value, 4);
  EXPECT_EQ(*runOn(chainr1(num, minus), "9-3-2").value, 8);
  EXPECT_FALSE(runOn(chainl1(num, minus), "9-").value);  // operator consumed
  auto br = runOn(between(char_<U>(U'('), char_<U>(U')'), num), "(7)");
  EXPECT_EQ(*br.value, 7);
}

TEST(Parsec, LookAheadNotFollowedByEof) {
  auto la = runOn(lookAhead(str("ab")), "abc");
  EXPECT_FALSE(la.consumed);
  EXPECT_EQ(rest(la.rest), "abc");

  auto nf = runOn(notFollowedBy(alphaNum<U>()), "x");
  EXPECT_FALSE(nf.value);
  EXPECT_FALSE(nf.consumed);
  EXPECT_EQ(nf.error.unexpected(), "'x'");
  EXPECT_TRUE(runOn(notFollowedBy(alphaNum<U>()), " ").value);

  auto e = runOn(eof<U>(), "x");
  EXPECT_EQ(e.error.str(), "t:1:1: unexpected 'x'\n  expecting end of input");
  EXPECT_TRUE(runOn(eof<U>(), "").value);
}

TEST(Parsec, PositionsLinesColumnsAndTabs) {
  auto p = then(many(satisfy<U>([](char32_t c) { return c != U'!'; })), char_<U>(U'?'));
  auto r = runOn(p, "ab\ncd!");
  EXPECT_EQ(r.error.pos(), (SourcePos{"t", 2, 3}));
  EXPECT_EQ(r.error.str(), "t:2:3: unexpected \"!\"\n  expecting \"?\"");
  // a tab moves to the next multiple of 8, plus 1; columns count characters, not bytes
  EXPECT_EQ(runOn(p, "\t!").error.pos().column, 9);
  EXPECT_EQ(runOn(p, "ab\t!").error.pos().column, 9);
  EXPECT_EQ(runOn(p, "∀∃!").error.pos().column, 3);
  auto atEnd = runOn(p, "ab");
  EXPECT_EQ(atEnd.error.str(), "t:1:3: unexpected end of input\n  expecting \"?\"");
}

TEST(Parsec, MalformedUtf8IsAnInputError) {
  try {
    Input("file.lorx", std::string_view("ab\xC3(", 4));
    FAIL();
  } catch (const InputError& e) {
    EXPECT_EQ(e.byteOffset(), 2u);
    EXPECT_NE(std::string(e.what()).find("file.lorx"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("byte offset 2"), std::string::npos);
  }
  for (std::string_view bad : {std::string_view("\xC0\x80"), std::string_view("\xED\xA0\x80"),
                               std::string_view("\xF4\x90\x80\x80"), std::string_view("\xE2\x88")})
    EXPECT_THROW(decodeUtf8("s", bad), InputError);
  EXPECT_EQ(decodeUtf8("s", "a∀𝔸"), U"a∀𝔸");
  for (const std::u32string& t :
       {std::u32string(), std::u32string(U"ab"), std::u32string(U"ab∀c𝔸d"), std::u32string(U"∀")})
    EXPECT_EQ(decodeUtf8("s", encodeUtf8(t)), t);
  auto r = runParser(str("x"), 0, "src", std::string_view("a\nb\xFF", 4));
  ASSERT_EQ(r.index(), 0u);
  EXPECT_EQ(std::get<0>(r).pos(), (SourcePos{"src", 2, 2}));
}

// Runs of ASCII are decoded and encoded a vector at a time, with the line starts found in the same
// pass: every position must match the one computed from the decoded text, wherever the newlines
// and the wider characters fall relative to a vector.
TEST(Parsec, VectorDecodingKeepsTextAndLines) {
  const std::u32string texts[] = {U"",
                                  U"\n",
                                  U"abcdefg\n",
                                  U"abcdefgh\n",
                                  U"\n\n\n\n\n\n\n\n\n",
                                  U"a\n\x0B\nb\n\x0B\x0B\ncdefghijklmnop",
                                  U"rule R:\n  [ In(x) ] --> [ Out(x) ]\n\tlemma ∀ x.\n𝔸\n\x0B\n",
                                  U"0123456∀\n89abcdef\nghijklmno\n"};
  std::vector<std::u32string> all(std::begin(texts), std::end(texts));
  for (std::size_t p = 0; p < 40; ++p) {
    std::u32string t(40, U'a');
    t[p] = U'\n';
    t[(p * 7 + 3) % 40] = U'∀';
    t[(p * 11 + 5) % 40] = U'\n';
    all.push_back(t);
  }
  for (const std::u32string& t : all) {
    const std::string utf8 = encodeUtf8(t);
    const Input fromBytes("s", std::string_view(utf8));
    const Input fromText("s", t);
    ASSERT_EQ(fromBytes.text(), t);
    ASSERT_EQ(decodeUtf8("s", encodeUtf8(t + t)), t + t);
    for (std::size_t k = 0; k <= t.size(); ++k)
      EXPECT_EQ(fromBytes.position(k), fromText.position(k)) << k;
  }
  try {
    Input("s", std::string_view("0123456789abcdef\nxyz\xFF", 21));
    FAIL();
  } catch (const InputError& e) {
    EXPECT_EQ(e.byteOffset(), 20u);
  }
}

TEST(Parsec, QuotingEscapesControlCharactersOnly) {
  EXPECT_EQ(showString(std::u32string_view(U"a\"\\\n\x01∧")), "\"a\\\"\\\\\\n\\SOH∧\"");
  EXPECT_EQ(showString(std::u32string_view(U"\x0EH")), "\"\\SO\\&H\"");
  EXPECT_EQ(showChar(U'\''), "'\\''");
  EXPECT_EQ(showChar(U'"'), "'\"'");
}

TEST(Parsec, DoBlockSequencesLikeBinds) {
  auto p = doP<int, U>([](Do<U>& d) -> std::optional<int> {
    auto a = d(digit<U>());
    if (!a) return {};
    if (*a == U'0') {
      d.fail("no leading zero");
      return {};
    }
    auto b = d(option(U'x', letter<U>()));
    if (!b) return {};
    return int(*a - U'0');
  });
  EXPECT_EQ(*runOn(p, "5z").value, 5);
  auto r = runOn(p, "0");
  EXPECT_TRUE(r.consumed);
  EXPECT_EQ(r.error.str(), "t:1:2: no leading zero");
  // after "5" the optional letter failed empty: its expectation is kept on success
  EXPECT_EQ(runOn(p, "5!").error.expected(), std::vector<std::string>{"letter"});
}

}  // namespace parsec_test

namespace parsec_test {

TEST(Parsec, RecursionBindAndPositions) {
  // balanced parentheses through a forward slot: the depth of the deepest nesting
  Forward<int, U> nested;
  auto open = char_<U>(U'(');
  auto close = char_<U>(U')');
  nested.define(fmap(
      [](std::vector<int>&& inner) {
        int d = 0;
        for (int x : inner) d = std::max(d, x);
        return d + 1;
      },
      between(open, close, many(nested.get()))));
  EXPECT_EQ(*runOn(nested.get(), "(()(()))").value, 3);
  EXPECT_FALSE(runOn(nested.get(), "(()").value);

  auto viaLazy =
      lazy<int, U>([] { return fmap([](char32_t c) { return int(c - U'0'); }, digit<U>()); });
  EXPECT_EQ(*runOn(viaLazy, "7").value, 7);

  // bind: the second parser depends on the first result
  auto repeatDigit = bind(digit<U>(), [](char32_t c) { return char_<U>(c); });
  EXPECT_TRUE(runOn(repeatDigit, "33").value);
  EXPECT_FALSE(runOn(repeatDigit, "34").value);

  auto where = then(skipMany1(newline<U>()), pairP(getPosition<U>(), getOffset<U>()));
  auto r = runOn(where, "\n\nx");
  EXPECT_EQ(r.value->first, (SourcePos{"t", 3, 1}));
  EXPECT_EQ(r.value->second, 2u);

  auto state = then(putState<U>(42), getState<U>());
  EXPECT_EQ(*runOn(state, "").value, 42);

  EXPECT_EQ(*runOn(optionMaybe(lower<U>()), "A").value, std::nullopt);
  EXPECT_EQ(runOn(endBy1(lower<U>(), tab<U>()), "a\tb\t").value->size(), 2u);
  EXPECT_EQ(runOn(unexpected<int, U>("thing"), "").error.str(), "t:1:1: unexpected thing");
  EXPECT_EQ(runOn(zero<int, U>(), "").error.str(), "t:1:1: unknown parse error");
}

// "[" words: the depth of the deepest bracket, each bracket one nesting level.
P<int> bracketDepth() {
  static Forward<int, U> word;
  static const P<int> p = [] {
    auto inner = fmap(
        [](std::vector<int>&& ds) {
          return ds.empty() ? 1 : *std::max_element(ds.begin(), ds.end()) + 1;
        },
        many(word.get()));
    word.define(nested(char_<U>(U'['), skipAfter(inner, char_<U>(U']'))));
    return word.get();
  }();
  return p;
}

TEST(Parsec, NestingPastTheLimitEndsTheRunAtTheConstruct) {
  const auto deep = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  utils::withStack(std::size_t{512} << 20, [&] {
    EXPECT_EQ(*runOn(bracketDepth(), deep(kMaxNesting)).value, 10000);
    // No alternative recovers, and the levels of closed brackets are given back.
    const auto past = "[]" + deep(kMaxNesting + 1);
    for (const auto& p :
         {many(bracketDepth()), alt(try_(many(bracketDepth())), pure<U>(std::vector<int>{}))}) {
      auto r = runOn(p, past);
      EXPECT_FALSE(r.value);
      EXPECT_EQ(r.error.str(), "t:1:10003: nesting deeper than 10000 levels");
      auto viaResult = runParser(p, 0, "t", past);
      ASSERT_EQ(viaResult.index(), 0u);
      EXPECT_EQ(std::get<0>(viaResult), r.error);
    }
  });
  // Siblings are no nesting.
  std::string wide;
  for (int i = 0; i < 20000; ++i) wide += "[]";
  EXPECT_EQ(runOn(many(bracketDepth()), wide).value->size(), 20000u);
}

TEST(Parsec, MemoReplaysTheReplyOfAPlace) {
  int runs = 0;
  auto counted = memo(P<char32_t>([&runs, a = char_<U>(U'a')](State<U>& s) {
    ++runs;
    return a(s);
  }));
  // Both alternatives read "a" at offset 0: the second reading is the first one's reply.
  auto p = alt(try_(then(counted, char_<U>(U'x'))), then(counted, char_<U>(U'y')));
  auto r = runOn(p, "ay");
  ASSERT_TRUE(r.value);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(rest(r.rest), "");
  // Another user state is another place; so is another nesting depth.
  runs = 0;
  EXPECT_TRUE(runOn(alt(try_(then(counted, char_<U>(U'x'))),
                        then(putState<U>(1), then(counted, char_<U>(U'y')))),
                    "ay")
                  .value);
  EXPECT_EQ(runs, 2);
  runs = 0;
  EXPECT_TRUE(runOn(alt(try_(nested(char_<U>(U'('), then(counted, char_<U>(U'x')))),
                        then(char_<U>(U'('), counted)),
                    "(a")
                  .value);
  EXPECT_EQ(runs, 2);
  // A failure is replayed as it was, consumption and messages included.
  runs = 0;
  auto f = runOn(alt(try_(then(counted, char_<U>(U'x'))), counted), "b");
  EXPECT_FALSE(f.value);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(f.error.expected(), std::vector<std::string>{"\"a\""});
}

}  // namespace parsec_test
