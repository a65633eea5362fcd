// The fast paths of the term and fact parsers against the combinator parsers alone: every input
// (fixed texts, the texts of the term parser tests, seeded random terms and their mutations, facts,
// each cut after every character) is read both ways under several signatures, and the replies must
// not differ in value, consumption, end, error offset or messages.
#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <optional>
#include <random>

#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Lemma.hpp"
#include "Diduro/Reader/ProofScript.hpp"
#include "Diduro/Reader/Rule.hpp"
#include "Diduro/Reader/Term.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"

namespace term_fast_path_sweep_test {

using namespace diduro::reader;
namespace ps = utils::parsec;
using diduro::DiffProofSkeleton;
using diduro::ProofSkeleton;
using term::LNTerm;
using term::MaudeSig;
using term::NoEq;

MaudeSig withSyms(MaudeSig base) {
  for (const NoEq& f : {NoEq{"f", 1, term::Public, term::Constructor},
                        NoEq{"g", 2, term::Public, term::Constructor},
                        NoEq{"h3", 3, term::Private, term::Destructor},
                        NoEq{"c", 0, term::Public, term::Constructor},
                        NoEq{"k", 0, term::Public, term::Constructor},
                        NoEq{"ké", 1, term::Public, term::Constructor},
                        NoEq{"z0", 0, term::Public, term::Constructor},
                        NoEq{"çc", 0, term::Public, term::Constructor},
                        NoEq{"abcdefghijklmn", 1, term::Public, term::Constructor}})
    base = term::mappend(base, term::funSymMaudeSig(f));
  return base;
}

const std::vector<std::pair<std::string, MaudeSig>>& signatures() {
  static const std::vector<std::pair<std::string, MaudeSig>> sigs{
      {"plain", withSyms(term::pairMaudeSig())},
      {"dh", withSyms(term::mappend(term::pairMaudeSig(), term::dhMaudeSig()))},
      {"xor", withSyms(term::mappend(term::pairMaudeSig(), term::xorMaudeSig()))},
      {"mset", withSyms(term::mappend(term::pairMaudeSig(), term::msetMaudeSig()))},
      {"nat", withSyms(term::mappend(term::pairMaudeSig(), term::natMaudeSig()))},
      {"diff", withSyms(term::enableDiffMaudeSig(term::pairMaudeSig()))},
      {"all", withSyms(term::enableDiffMaudeSig(term::mappend(
                  term::mappend(term::mappend(term::pairMaudeSig(), term::msetMaudeSig()),
                                term::dhMaudeSig()),
                  term::mappend(term::xorMaudeSig(), term::natMaudeSig()))))},
  };
  return sigs;
}

// Everything a caller can see of one reply.
struct Seen {
  std::optional<std::string> value;  // printed
  bool consumed = false;
  std::size_t end = 0;
  std::size_t errOffset = 0;
  bool errUnknown = false;
  std::vector<std::pair<ps::MessageKind, std::string>> messages;
  bool userKept = false;
  std::size_t depth = 0;
  bool tooDeep = false;
};

// The reply's value goes to `value`.
template <class T>
Seen read(const Parser<T>& p, const ParserState& user, const ps::Input& input, bool fastPaths,
          std::optional<T>& value) {
  ps::Run<ParserState> run(&input);
  run.fastPaths = fastPaths;
  const ParserState* start = run.keep(user);
  ps::State<ParserState> s{input.text().data(), input.text().size(), 0, start, &run};
  ps::Reply<T> r = p(s);
  Seen out;
  value = r.value;
  if (r.value) {
    if constexpr (std::is_same_v<T, LNTerm>) {
      out.value = utils::render(term::prettyLNTerm(*r.value));
    } else {
      out.value = "ok";
    }
    out.end = s.pos;
    out.userKept = s.user == start;
  }
  out.consumed = r.consumed;
  out.errOffset = r.err.offset;
  out.errUnknown = r.err.isUnknown();
  for (const ps::Message& m : r.err.messages()) out.messages.emplace_back(m.kind, m.text.str());
  out.depth = run.depth;
  out.tooDeep = run.tooDeep.has_value();
  return out;
}

// Reads the text both ways; counts the successes. Values that can be compared must be equal: the
// reply only says that both succeeded.
template <class T>
void compareBothWays(const Parser<T>& p, const ParserState& user, const std::string& text,
                     int& fastSuccesses) {
  const ps::Input input("t", text);
  std::optional<T> fastValue, slowValue;
  const Seen fast = read(p, user, input, true, fastValue);
  const Seen slow = read(p, user, input, false, slowValue);
  SCOPED_TRACE("input «" + text + "»");
  ASSERT_EQ(fast.value, slow.value);
  if constexpr (std::equality_comparable<T>) {
    if (fastValue && slowValue) {
      EXPECT_TRUE(*fastValue == *slowValue);
    }
  }
  EXPECT_EQ(fast.consumed, slow.consumed);
  EXPECT_EQ(fast.end, slow.end);
  EXPECT_EQ(fast.errOffset, slow.errOffset);
  EXPECT_EQ(fast.errUnknown, slow.errUnknown);
  EXPECT_EQ(fast.messages, slow.messages);
  EXPECT_EQ(fast.userKept, slow.userKept);
  EXPECT_EQ(fast.depth, slow.depth);
  EXPECT_EQ(fast.tooDeep, slow.tooDeep);
  if (fast.value) ++fastSuccesses;
}

// The text cut after every character (the empty text first), or the whole text alone.
std::vector<std::string> cuts(const std::string& text, bool everyPrefix = true) {
  const std::u32string chars = ps::decodeUtf8("t", text);
  std::vector<std::string> out;
  for (std::size_t n = everyPrefix ? 0 : chars.size(); n <= chars.size(); ++n)
    out.push_back(ps::encodeUtf8(std::u32string_view(chars).substr(0, n)));
  return out;
}

// The term parser alone, up to the end of the input, and followed by a token that does not
// consume (the merged error reads the fast reply's messages).
void compareTerms(const std::vector<std::string>& texts, bool everyPrefix) {
  const Parser<LNTerm> term = lnterm();
  const Parser<LNTerm> whole = ps::skipAfter(lnterm(), ps::eof<ParserState>());
  const Parser<LNTerm> closed = ps::skipAfter(lnterm(), symbol_("]"));
  int successes = 0;
  for (const auto& [name, sig] : signatures()) {
    SCOPED_TRACE("signature " + name);
    const ParserState user = mkStateSig(sig);
    for (const std::string& text : texts) {
      for (const std::string& cut : cuts(text, everyPrefix)) {
        for (const Parser<LNTerm>* p : {&term, &whole, &closed}) {
          compareBothWays(*p, user, cut, successes);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(successes, 0);  // the comparison is no comparison when the fast path never answers
}

TEST(TermFastPath, FixedTextsAndTheirPrefixesReadAsWithoutIt) {
  compareTerms(
      {
          // names, variables, literals
          "x",
          "x.1",
          "x . 12 rest",
          "x.0",
          "x.007",
          "x.0x1",
          "x.",
          "x.y",
          "x:msg",
          "x :fresh",
          "~x",
          "~x.2",
          "~ x",
          "$A",
          "$ A",
          "%n",
          "%1",
          "%12",
          "#i",
          "'c'",
          "' c'",
          "'c d'",
          "''",
          "'c",
          "'c\nd'",
          "~'n'",
          "~ 'n'",
          "~/*c*/'n'",
          "%'m'",
          "% 'm'",
          "c",
          "c.1",
          "cc",
          "k ey",
          "z0",
          "DH_neutral",
          "DH_neutralx",
          "1",
          "1:nat",
          "in",
          "let",
          "rule",
          "diff",
          "inx",
          "XOR",
          "XORx",
          "ké(x)",
          "éa",
          "x_1",
          "_x",
          // applications and brackets
          "f(x)",
          "f(x, y)",
          "f()",
          "f( )",
          "g(x, y)",
          "g(x, y,)",
          "g(x)",
          "g(x, y, z)",
          "g()",
          "c()",
          "h3(a, b, c)",
          "f (x)",
          "f\n(x)",
          "f/*c*/(x)",
          "f{x}y",
          "nope(x)",
          "em(x, y)",
          "diff(x, y)",
          "<x, y>",
          "<x>",
          "<>",
          "<x, <y, z>, w>",
          "(x)",
          "(x, y)",
          "((x))",
          "(<x, y>)",
          "f((x, y))",
          "<x, y",
          "(x",
          "f(x",
          "f(x,",
          "g(f(x), <'c', ~k>)",
          "f(f(f(f(f(f(x))))))",
          // operator chains
          "x ^ y",
          "x^y^z",
          "x ^ (y * z)",
          "x * y",
          "x * y * z",
          "x*y^z",
          "x XOR y",
          "x XOR y ⊕ z",
          "x XORy",
          "x ⊕ ⊕ y",
          "x %+ y",
          "x %+ %1",
          "x %+ y %+ z",
          "x %y",
          "x ++ y",
          "x + y",
          "x ++ y + z",
          "x +",
          "x ++",
          "x + + y",
          "x * * y",
          "x ^",
          "x ^ ^",
          "x * y ++ z XOR w %+ v ^ u",
          "(x ++ y) * z",
          "<x ++ y, z * w>",
          // white space and comments
          "x // line\n",
          "x /* block */ ",
          "x /* /* nested */ */ y",
          "x /* open",
          "x //",
          "x /",
          "f(x /* c */)",
          "< x , y > ",
          "x\t\n",
          " x",
          // stray characters
          "x )",
          "x ,",
          "x >",
          "x ]",
          "x ;",
          "(",
          ")",
          ",",
          "<",
          "^",
          "*",
          "+",
          "%",
          "~",
          "$",
          "'",
          "\"x\"",
          // a name read again in one run, where its leaf may be found by its characters: before an
          // index, a sort, a comment, with a prefix; names that share a place in the table of
          // leaves
          // ("x" and "aa"), names too long for it, names that are constants, reserved or not ASCII
          "<x, x.1, x, x :fresh, x/* c */, x.y, x>",
          "<~k, k, ~k.2, ~k, $k, %k, kk, k, ~k>",
          "<x, aa, x, aa, aa>",
          "<abcdefghijklm, abcdefghijklm, abcdefghijkl, abcdefghijkl>",
          "<é, é, éa, é:msg>",
          "<in, in>",
          "<~in, ~in>",
          "<f(x), x, f (x), x>",
          "<x ^ x, x * x>",
          "<$A, $A.1, $A// c\n, $A:pub>",
          "<çc, çcx, çc.1, ç>",
          // an application's head read again in one run: its symbol found by its characters; the
          // pairing map and unknown names again; a name too long for the table of heads
          "<f(x), g(f(x), x), f(<x, x>), ff(x), g(x), h3(x, f(x), c), f(c())>",
          "<em(x, y), em(x, y), nope(x), nope(x)>",
          "<abcdefghijklmn(x), abcdefghijklmn(f(x)), abcdefghijklm(x)>",
          "<ké(x), ké(ké(x)), k(x)>",
      },
      true);
}

TEST(TermFastPath, TextsOfTheTermParserTestsReadAsWithoutIt) {
  compareTerms({"$a",
                "%'a'",
                "%'n'",
                "%1",
                "%1a",
                "%n",
                "'a'",
                "'pub",
                "'pub'",
                "(a, b)",
                "1 2",
                "1",
                "12",
                "1:nat",
                "<<a, b>, c>",
                "<a, b, c>",
                "<a>",
                "<x, 1>",
                "<y, nope (x)>",
                "DH_neutral",
                "DH_neutral2",
                "a * b * c",
                "a * b ^ c",
                "a + b",
                "a ++ b * c",
                "a ++ b ++ c",
                "a ++ b",
                "a ++",
                "a XOR b ⊕ c",
                "a ^ (b * c)",
                "a ^ b ^ c",
                "a ^ b",
                "c",
                "c()",
                "cc",
                "diff(a)",
                "diff(a, b)",
                "diff(a, b, c)",
                "f",
                "f(%'a', %'b')",
                "f(a, b)",
                "f{%'a'}%'b'",
                "f{a}b",
                "f{x}y",
                "g(%'a')",
                "g(a)",
                "g(a, b) XORx",
                "g(a, b, )",
                "g(x)",
                "g(x, ~'n')",
                "g{a, b}c",
                "g{a}b^c",
                "h3(a, b, c)",
                "k ey",
                "key",
                "ké(x)",
                "nope(%'a')",
                "nope(x)",
                "unknown(a)",
                "x %+ %1 %+ 1:nat",
                "x * y",
                "x ++ y",
                "x.3",
                "~'n'",
                "~n"},
               true);
}

// n texts of `make` and a mutated copy of each: a character dropped, doubled or replaced by one of
// `strays`.
std::vector<std::string> withMutations(std::uint32_t seed, int n, const std::string& strays,
                                       const std::function<std::string(std::mt19937&)>& make) {
  std::mt19937 rng(seed);
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) {
    std::string t = make(rng);
    texts.push_back(t);
    std::u32string cs = ps::decodeUtf8("t", t);
    if (cs.empty()) continue;
    const std::size_t at = rng() % cs.size();
    switch (rng() % 3) {
      case 0:
        cs.erase(at, 1);
        break;
      case 1:
        cs.insert(at, 1, cs[at]);
        break;
      default:
        cs[at] = static_cast<char32_t>(strays[rng() % strays.size()]);
        break;
    }
    texts.push_back(ps::encodeUtf8(cs));
  }
  return texts;
}

// Every prefix of every text, read by each parser both ways: replies and values.
template <class T>
void compareEveryPrefix(const std::vector<const Parser<T>*>& parsers, const ParserState& user,
                        const std::vector<std::string>& texts) {
  int successes = 0;
  for (const std::string& text : texts) {
    for (const std::string& cut : cuts(text)) {
      for (const Parser<T>* p : parsers) {
        compareBothWays(*p, user, cut, successes);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(successes, 0);
}

// Random terms over the shapes the fast path reads, with random white space and comments, and
// mutated copies (a character dropped, doubled or replaced by one of the grammar's characters).
std::string randomTerm(std::mt19937& rng, int depth) {
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const std::vector<std::string> atoms{"x",    "y.1",  "~k", "$A", "%n",    "'c'",
                                              "~'n'", "%'m'", "c",  "k",  "ké(x)", "z0",
                                              "x.0",  "f()",  "%1", "1"};
  static const std::vector<std::string> ops{" ^ ",  "*",    " * ", " XOR ", "⊕",
                                            " %+ ", " ++ ", "+",   ", "};
  static const std::vector<std::string> spaces{"", "", "", " ", "\n", " /* c */ ", "//l\n"};
  const std::string ws = spaces[pick(spaces.size())];
  if (depth <= 0 || pick(3) == 0) return atoms[pick(atoms.size())] + ws;
  switch (pick(6)) {
    case 0:
      return "f(" + ws + randomTerm(rng, depth - 1) + ")" + ws;
    case 1:
      return "g(" + randomTerm(rng, depth - 1) + "," + ws + randomTerm(rng, depth - 1) + ")";
    case 2:
      return "<" + randomTerm(rng, depth - 1) + ", " + randomTerm(rng, depth - 1) + ">" + ws;
    case 3:
      return "(" + randomTerm(rng, depth - 1) + ")" + ws;
    case 4:
      return "h3(" + randomTerm(rng, depth - 1) + ", " + randomTerm(rng, depth - 1) + ", " +
             randomTerm(rng, depth - 1) + ")";
    default:
      return randomTerm(rng, depth - 1) + ops[pick(ops.size())] + ws + randomTerm(rng, depth - 1);
  }
}

TEST(TermFastPath, RandomTermsAndMutationsReadAsWithoutIt) {
  compareTerms(withMutations(20261215, 150, "()<>,'~$%^*+/: .",
                             [](std::mt19937& rng) { return randomTerm(rng, 4); }),
               true);
}

TEST(TermFastPath, DeepNestingIsLeftToTheCombinatorParser) {
  // Past the fast path's own bound the combinator parser reads the term, up to the nesting limit.
  std::vector<std::string> texts;
  for (int n : {63, 64, 65, 200}) {
    texts.push_back(std::string(static_cast<std::size_t>(n), '(') + "x" +
                    std::string(static_cast<std::size_t>(n), ')'));
    std::string apps;
    for (int i = 0; i < n; ++i) apps += "f(";
    texts.push_back(apps + "x" + std::string(static_cast<std::size_t>(n), ')'));
  }
  compareTerms(texts, false);
}

TEST(TermFastPath, RulesReadAsWithoutIt) {
  // The facts of rules go through the fast path; the rule's own tokens merge with its errors.
  const Parser<LNRuleBody> rule = lnRuleBody();
  // The plain formula has a fast path of its own, which builds the formula without predicates.
  const Parser<diduro::LNFormula> plain = plainFormula();
  const Parser<diduro::LNFormula> plainWhole =
      ps::skipAfter(plainFormula(), ps::eof<ParserState>());
  const Parser<diduro::LNFormula> plainClosed = ps::skipAfter(plainFormula(), symbol_(")"));
  int successes = 0;
  for (const auto& [name, sig] : signatures()) {
    SCOPED_TRACE("signature " + name);
    const ParserState user = mkStateSig(sig);
    for (const std::string text :
         {"[ Fr(~k) ] --[ Start(~k, 'c') ]-> [ Out(<'1', f(~k)>), St(~k, x.1) ]",
          "[ In(g(x, y)) ] --> [ Out(f(x)) ]", "[ In(x) ]-->[ Out(x ^ y) ]",
          "[ In(nope(x)) ] --> [ ]", "[ In(x), ] --> [ ]", "[ In(x) --> [ ]",
          "[ In(x /* c */) ] --[ ]-> [ Out(x) ] // end\n",
          "[ !Pk($A, x) ] --[ A(x), _restrict(All #j. A(x) @ #j ==> F), B(), ]-> [ St(x), ]",
          "[ ] --[ _restrict(x = y) ]->[ ]",
          "[ St(x)[no_precomp], In(x) ] --[ A(x)[+] ]-> [ Out(x) [-] ]", "[ ,] --> [ ]",
          "[ In(x) ] --[ _restrictx(x = y) ]-> [ ]", "[ In(x) ] --[ _restrict(x = ) ]-> [ ]",
          "[ In(x) ] --[ A(x) B(x) ]-> [ ]", "[ In(x) ] -- [ A(x) ]-> [ ]",
          "[ In(x) ] --[ A(x) ] -> [ ]", "[ In(x) ] --> [ Out(x) ] /* open", "[ In(x) ] --> Out(x)",
          "[ Fr(x) ] --[ ]-> [ !Fr(x) ]",
          // names read again, in forms that read otherwise than where they were first read
          "[ In(x), In(x:fresh), In(x.1), In(x /* c */ . 2) ] --[ A(x :msg) ]-> [ Out(<x, x>) ]",
          "[ Fr(~k), In(~k:fresh), St($A, ~k.1) ] --> [ Out($A:pub), Out(~k) ]",
          // restrictions with white space and comments around their tokens, and without their
          // brackets
          "[ ] --[ _restrict ( x = y ) , _restrict/* c */(x = y)//c\n ]-> [ ]",
          "[ ] --[ _restrict(x = y ]-> [ ]", "[ ] --[ _restrict x = y ]-> [ ]",
          "[ ] --[ _restrict((x = y)) ]-> [ ]"}) {
      for (const std::string& cut : cuts(text)) {
        compareBothWays(rule, user, cut, successes);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(successes, 0);
}

// Protocol rules read their let blocks and bodies by fast paths of their own: rules with and
// without let blocks (definitions that use earlier ones, of both sorts, with comments between the
// tokens) and with the forms the fast paths leave to the combinator parser, alone and before the
// end of the input, cut after every character. The rules compare whole, substitution and new
// variables included.
TEST(TermFastPath, ProtocolRulesWithLetBlocksReadAsWithoutIt) {
  const Parser<diduro::OpenProtoRule> rule = protoRule();
  const Parser<diduro::OpenProtoRule> whole = ps::skipAfter(protoRule(), ps::eof<ParserState>());
  for (const auto& [name, sig] : signatures()) {
    SCOPED_TRACE("signature " + name);
    compareEveryPrefix<diduro::OpenProtoRule>(
        {&rule, &whole}, mkStateSig(sig),
        {"rule R_1[color=#3a7bc0, role='I']:\n  let m = <'1', ~k, f(~ltk)> in\n  [ Fr(~k), "
         "!Ltk($A, ~ltk) ]\n"
         "  --[ Send($A, m), _restrict(All #j. Send($A, m) @ #j ==> F) ]->\n  [ Out(g(m, "
         "f(~ltk))), St($A, m, y) ]",
         "rule R: let x = f(y) %n = %m z.1 = <x, %n> in [ In(z.1) ] --> [ Out(x), Out(y.1) ]",
         "rule R: let /* c */ x = c // c\n in [ ] --> [ Out(x) ]", "rule R: let x = y in /* open",
         "rule R: let x:msg = y in [ ] --> [ ]", "rule R: let ~k = y in [ ] --> [ ]",
         "rule R: letx = y in [ ] --> [ ]", "rule R: let x = y inx [ ] --> [ ]",
         "rule R: let x = y in.1 [ ] --> [ ]", "rule R: let in = y in [ ] --> [ ]",
         "rule R: let x y in [ ] --> [ ]", "rule R: let x = y x = z in [ In(x) ] --> [ ]",
         "rule R: let x = y in [ In(x) ] --> [ ] variants rule (modulo AC) R: [ In(x) ] --> [ ]",
         "rule let: [ ] --> [ ]", "rule Fresh: let x = y in [ ] --> [ ]",
         "rule R: let x = y in [ In(x) ] --[ _restrict(x = z), A(x), _restrict(All #i. B(x) @ #i "
         "==> F), C() ]-> [ ]",
         // attribute lists that the header reads by the list's fast reader and that it leaves to
         // the parser
         "rule R [ color = # 3a7bc0 , role = \"R 1\" , ] : [ ] --> [ ]",
         "rule R[role='A', color=#000001, role='B']: [ ] --> [ ]",
         "rule R[no_derivcheck, color=#000000]: [ ] --> [ ]",
         "rule R[process=\"P\", role='A']: [ ] --> [ ]", "rule R[color=#zz]: [ ] --> [ ]",
         "rule R[role=' I']: [ ] --> [ ]", "rule R[]: [ ] --> [ ]"});
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Facts go through a fast path of their own, which reads its arguments with the caller's term
// parser: facts of every shape, alone, at the end of the input and before "]", and the action atoms
// of formulas, each cut after every character.
TEST(TermFastPath, FactsReadAsWithoutIt) {
  const Parser<diduro::LNFact> f = fact(llit());
  const Parser<diduro::LNFact> whole = ps::skipAfter(fact(llit()), ps::eof<ParserState>());
  const Parser<diduro::LNFact> closed = ps::skipAfter(fact(llit()), symbol_("]"));
  const Parser<diduro::LNFormula> formula = ps::skipAfter(plainFormula(), ps::eof<ParserState>());
  int successes = 0;
  for (const auto& [name, sig] : signatures()) {
    SCOPED_TRACE("signature " + name);
    const ParserState user = mkStateSig(sig);
    for (const std::string text :
         {"Fr(~k)", "!Ltk($A, ~ltk)", "! Ltk($A,~ltk)", "!/*c*/Pk(x)", "St_1($A, x) [no_precomp]",
          "St(x)[+]", "Out(<x, f(y)>)", "Out(x, y)", "Out()", "!Fr(x)", "In(x)", "KU(x)", "KD(x)",
          "Ded(x)", "K(x)", "fr(x)", "F ()", "F( )", "F(x,)", "F(x", "F(x y)", "F /*c*/ (x)",
          "F(x) // c\n", "F(x) /* open", "Aé(x)", "A_b(x, 'c', %1)", "A(nope(x))",
          "A(x ^ y, x * y)", "A", "A x", "!", "!!A(x)", "A(x)@#i", "Z9(g(x, y))",
          // built-in names in every case, and names next to them
          "oUt(x)", "Kd(x)", "DeD(x)", "FR(x)", "!fR(x)", "In(x, y)", "Ou(x)", "Outs(x)", "KUx(x)",
          "Iı(x)", "Dé(x)"}) {
      for (const std::string& cut : cuts(text)) {
        for (const Parser<diduro::LNFact>* p : {&f, &whole, &closed}) {
          compareBothWays(*p, user, cut, successes);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
    for (const std::string text :
         {"All x #i. A(x) @ #i ==> !B(x, 'c') @ #i", "Ex #i. Fr(x) @ #i & not (K(x) @ #i)"}) {
      for (const std::string& cut : cuts(text)) {
        compareBothWays(formula, user, cut, successes);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(successes, 0);
}

// Formulas have a fast path of their own over the readers of terms, facts and variables: fixed
// texts of every construct, and seeded random formulas with mutated copies, each cut after every
// character, read alone, before the end of the input, before a double quote and before ")" (where
// the fast path may answer), and inside a rule's restriction.
std::string randomFormula(std::mt19937& rng, int depth) {
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const std::vector<std::string> atoms{"A(x) @ #i",
                                              "!B(x, 'c')@i",
                                              "x = 'c'",
                                              "#i < #j",
                                              "#i = #j",
                                              "K(f(x)) @ #j",
                                              "x.1 = y",
                                              "i < j",
                                              "last(#i)",
                                              "P(x)",
                                              "x << y",
                                              "F",
                                              "T",
                                              "⊥",
                                              "⊤",
                                              "Fr(~k)@#i",
                                              "<x, y> = z",
                                              "(x) = y",
                                              "~k = $A",
                                              "Ex(x) @ #i",
                                              "All (x)@#i",
                                              "f(x) = g(x, y)",
                                              "x ^ y = z * w",
                                              "Tx = x",
                                              "F(x) @ #i",
                                              "#i.1 = j",
                                              "note = x",
                                              "#i ==#j"};
  static const std::vector<std::string> connectives{" & ", "∧",     " | ", "∨", " ==> ",
                                                    "⇒",   " <=> ", "⇔",   "&", " || "};
  static const std::vector<std::string> binders{"All x #i. ", "Ex x. ", "∀ y.1 #k. ",
                                                "∃ ~k.",      "Ex #j.", "All x.0 . "};
  static const std::vector<std::string> spaces{"", "", " ", "\n", " /* c */ ", "//l\n"};
  const std::string ws = spaces[pick(spaces.size())];
  if (depth <= 0 || pick(4) == 0) return atoms[pick(atoms.size())] + ws;
  switch (pick(4)) {
    case 0:
      return (pick(2) ? "not " : "¬") + ws + randomFormula(rng, depth - 1);
    case 1:
      return "(" + ws + randomFormula(rng, depth - 1) + ")" + ws;
    case 2:
      return binders[pick(binders.size())] + ws + randomFormula(rng, depth - 1);
    default:
      return randomFormula(rng, depth - 1) + connectives[pick(connectives.size())] + ws +
             randomFormula(rng, depth - 1);
  }
}

// Under the plain, multiset and richest signatures, or the richest alone.
void compareFormulas(const std::vector<std::string>& texts, bool everyPrefix,
                     bool allSignatures = true) {
  const Parser<diduro::SyntacticLNFormula> f = lnFormula();
  const Parser<diduro::SyntacticLNFormula> whole =
      ps::skipAfter(lnFormula(), ps::eof<ParserState>());
  const Parser<diduro::SyntacticLNFormula> quoted = ps::skipAfter(lnFormula(), symbol_("\""));
  const Parser<diduro::SyntacticLNFormula> closed = ps::skipAfter(lnFormula(), symbol_(")"));
  const Parser<LNRuleBody> rule = lnRuleBody();
  // The plain formula has a fast path of its own, which builds the formula without predicates.
  const Parser<diduro::LNFormula> plain = plainFormula();
  const Parser<diduro::LNFormula> plainWhole =
      ps::skipAfter(plainFormula(), ps::eof<ParserState>());
  const Parser<diduro::LNFormula> plainClosed = ps::skipAfter(plainFormula(), symbol_(")"));
  int successes = 0;
  for (const auto& [name, sig] : signatures()) {
    if (name != "all" && (!allSignatures || (name != "plain" && name != "mset"))) continue;
    SCOPED_TRACE("signature " + name);
    const ParserState user = mkStateSig(sig);
    for (const std::string& text : texts) {
      for (const std::string& cut : cuts(text, everyPrefix)) {
        for (const Parser<diduro::SyntacticLNFormula>* p : {&f, &whole, &quoted, &closed}) {
          compareBothWays(*p, user, cut, successes);
          if (::testing::Test::HasFatalFailure()) return;
        }
        for (const Parser<diduro::LNFormula>* p : {&plain, &plainWhole, &plainClosed}) {
          compareBothWays(*p, user, cut, successes);
          if (::testing::Test::HasFatalFailure()) return;
        }
        compareBothWays(rule, user, "[] --[ _restrict(" + cut + ") ]-> []", successes);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(successes, 0);
}

TEST(TermFastPath, FormulasReadAsWithoutIt) {
  compareFormulas(
      {
          // atoms
          "A(x) @ #i",
          "!B(x, 'c') @ i",
          "x = 'c' \"",
          "x = y)",
          "#i < #j",
          "#i = #j",
          "#i = j",
          "#i <#j",
          "#i << #j",
          "#i.1 < #j.2",
          "last(#i)",
          "P(x)",
          "x << y",
          "x = y = z",
          "x == y",
          "(x) = y",
          "(x = y) = z",
          "<x, y> = z",
          "f(x) = y",
          "Foo(x) = y",
          "F(x) @ #i",
          "Tx = x",
          "Ex(x) @ #i",
          "Ex = x",
          "not(x) @ #i",
          "note = x",
          "K(x) @ #i:node",
          "K(x) @ i.1",
          "x:msg = y",
          "x = y /* open",
          // a quoted name before what may continue a term, and before what may not
          "x = 'c' * y",
          "x = 'c'^y",
          "x = 'c' + y",
          "x = 'c'++y",
          "x = 'c' %+ y",
          "x = 'c' XOR y",
          "x = 'c'⊕y",
          "x = 'c' & y = ~'d'",
          "'c' = x",
          "'c'=x|T",
          "K('c', 'd') @ #i",
          "x = 'c' /* c */ & T",
          "x = 'c' // c\n",
          "x = 'c'y",
          "x = 'c'(y)",
          "x = ' c ' <=> T",
          "x = 'c' @ #i",
          // predicates
          "P(x) & Q(y, 'c')",
          "A(x) @ #i ==> P(x)",
          "P(x) = y",
          "P(x) << y",
          "P(x) (<) y",
          "P(x)|Q(x)",
          "P(x) ==> F",
          "P(x) <=> T",
          "P(x) <= y",
          "Out(x) & In(y)",
          "P(#i)",
          "P(x) /",
          "P(x)[+]",
          "Ex x. P(x) ∧ ¬Q(x)",
          "f(x) & P(x)",
          // connectives and their groupings
          "F",
          "T",
          "⊥ | ⊤",
          "F & T",
          "A(x)@#i & B(x)@#i | x = y ==> #i < #j <=> T",
          "x = y ==> y = z ==> z = x",
          "x = y <=> y = x <=> T",
          "x = y & & y = z",
          "x = y || y = z",
          "x = y ∧ y = z ∨ T ⇒ F ⇔ T",
          "x = y &y = z",
          "x = y ==",
          "x = y <= z",
          "x = y (<) z",
          // negation, brackets, quantifiers
          "not x = y",
          "not (x = y)",
          "¬(x = y)",
          "not not x = y",
          "((x = y))",
          "(x = y) & (y = z)",
          "(F) <=> T",
          "(x = y) << z",
          "(x = y))",
          "All x #i. A(x) @ #i ==> Ex #j. B(x) @ #j & #j < #i",
          "Ex x. x = y",
          "Ex x.1. x.1 = y",
          "Ex x. 1 = y",
          "∀ ~k $A %n #i. K(~k) @ #i",
          "∃x#i.K(x)@#i",
          "Ex . x = y",
          "Ex x y",
          "All x",
          "Ex x:msg. x = y",
          "Allx. x = y",
          "All x #i. (not (Ex #j. K(x) @ #j)) | last(#i)",
          "Ex x /* c */ #i // d\n. K(x) @ #i",
          "not All x. x = y",
          "Ex x. Ex x. x = x",
          // facts whose terms are bound as they are read: builtin facts, binders over their terms
          "All x #i. Out(x) @ #i",
          "Ex y #j. KU(<y, x>) @ #j & In(y) @ #j",
          "Ex x. Fr(x, x) @ #i",
          "All x. P(x, 'c', y)",
          "Ex x #i. !Fr(x) @ #i",
          "All x. Ex x. K(x) @ #i & #i = #i",
          "All #i. Ex #j. #j < #i",
          // arguments that are a variable alone, and names that only look like one: the signature's
          // constants, builtin constants, sorts, names that are not ASCII, comments after them
          "All x. K(c, k, x.1, ~k, $c, ~c) @ #i",
          "P(DH_neutral, one, x)",
          "K(x:msg, y) @ #i",
          "K(é, x) @ #i",
          "K(x /* c */, y // d\n) @ #i",
          "K(x.1.2) @ #i",
          "K(x y) @ #i",
          "K(x, ) @ #i",
          "K(c0, z0, k_1) @ #i",
      },
      true);
}

TEST(TermFastPath, RandomFormulasAndMutationsReadAsWithoutIt) {
  compareFormulas(withMutations(20261216, 40, "()<>.,@#=&|!~'\" ",
                                [](std::mt19937& rng) { return randomFormula(rng, 4); }),
                  true, false);
}

TEST(TermFastPath, DeepFormulasAreLeftToTheCombinatorParser) {
  std::vector<std::string> texts;
  for (int n : {63, 64, 65, 200}) {
    const std::size_t k = static_cast<std::size_t>(n);
    texts.push_back(std::string(k, '(') + "x = y" + std::string(k, ')'));
    std::string nots, binders;
    for (int i = 0; i < n; ++i) {
      nots += "not ";
      binders += "Ex x. ";
    }
    texts.push_back(nots + "x = y");
    texts.push_back(binders + "x = y");
  }
  compareFormulas(texts, false);
}

// Rule attribute lists have a fast path for colours and roles: lists of every attribute kind,
// alone and before the rule's ":", cut after every character.
TEST(TermFastPath, RuleAttributesReadAsWithoutIt) {
  const Parser<diduro::RuleAttributes> list = ruleAttributeList();
  const Parser<diduro::RuleAttributes> beforeColon = ps::skipAfter(ruleAttributeList(), colon());
  compareEveryPrefix<diduro::RuleAttributes>({&list, &beforeColon},
                                             mkStateSig(term::pairMaudeSig()),
                                             {"[color=#3a7bc0, role='I']:",
                                              "[colour=3A7BC0]",
                                              "[color = # 3a7bc0 ,role = \"R 1\" , ]:",
                                              "[]",
                                              "[ ]:",
                                              "[,]",
                                              "[color=#3a7bc]",
                                              "[color=#3a7bc0x]",
                                              "[color='#3a7bc0']",
                                              "[color=#zz]",
                                              "[colorful=1]",
                                              "[role='']",
                                              "[role=' I']",
                                              "[role='/*c*/I']",
                                              "[role='I\"]",
                                              "[role='I]",
                                              "[role=I]",
                                              "[no_derivcheck, color=#000000]",
                                              "[process=\"P\", role='A']",
                                              "[x-y=(a), color=#ffffff]",
                                              "[color=#3a7bc0] // c\n:",
                                              "[color=#3a7bc0 /* open",
                                              "color=#3a7bc0",
                                              "[color=#3a7bc0, role='I', color=#000001]"});
}

// Lemma attribute lists have a fast path for the one-word attributes and "hide_lemma=": lists of
// every attribute kind, alone and inside a whole lemma with its formula and proof, cut after every
// character.
TEST(TermFastPath, LemmaAttributesReadAsWithoutIt) {
  const ParserState user = mkStateSig(term::mappend(term::pairMaudeSig(), term::hashMaudeSig()));
  const Parser<std::vector<diduro::LemmaAttribute>> list = lemmaAttributes(false, std::nullopt);
  const Parser<std::vector<diduro::LemmaAttribute>> beforeColon =
      ps::skipAfter(lemmaAttributes(false, std::nullopt), colon());
  compareEveryPrefix<std::vector<diduro::LemmaAttribute>>(
      {&list, &beforeColon}, user,
      {"[reuse, hide_lemma=L_0]:", "[sources,reuse,]", "[ ]:", "[,]",
       "[diff_reuse, use_induction, left, right]", "[hide_lemma = b /* c */ ]:", "[hide_lemma=in]",
       "[hide_lemma=_a]", "[hide_lemma=a.1]", "[hide_lemma]", "[reusex]", "[reuse x]",
       "[reuse/*c*/,sources]", "[reuse /* open", "[heuristic=S, reuse]", "[reuse, output=[lorx]]",
       "[Reuse]", "[left right]", "reuse"});
  const Parser<diduro::ProtoLemma<diduro::SyntacticLNFormula, ProofSkeleton>> lemmaP =
      lemma(std::nullopt);
  compareEveryPrefix<diduro::ProtoLemma<diduro::SyntacticLNFormula, ProofSkeleton>>(
      {&lemmaP}, user,
      {"lemma L_1 [reuse, hide_lemma=L_0]: all-traces\n  \"All A k #i. Secret(k) @ #i & Send(A, k) "
       "@ #i ==> "
       "not (Ex #j. K(k) @ #j)\"\n/* c */\nsimplify\nsolve( St_1( $A, x ) ▶₂ #i )\n  case R_1\n  "
       "by contradiction "
       "/* from formulas */\nnext\n  case other\n  by sorry\nqed\n"});
}

// Formal comments have a fast path of their own: every prefix of comments with escapes, stray
// stars and backslashes, alone and before the end of the input.
TEST(TermFastPath, FormalCommentsReadAsWithoutIt) {
  using Comment = std::pair<std::string, std::string>;
  const Parser<Comment> comment = formalComment();
  const Parser<Comment> whole = ps::skipAfter(formalComment(), ps::eof<ParserState>());
  compareEveryPrefix<Comment>(
      {&comment, &whole}, mkStateSig(term::pairMaudeSig()),
      {"text{* a theory's notes *}", "text{* a \\* b \\\\ c *}", "text{* a \\n *}", "text{* a \\",
       "text{* a * b *}", "text{ * a *}", "text{*a*} // c\n", "héader{* x *}", "section{**}",
       "{* x *}", "text {* x *}", "text{*\n  ö *}  /* c */", "text{* x *} /* open"});
}

// Proof scripts have a fast path of their own: every prefix of scripts of every shape (chains,
// case blocks, empty blocks, "SOLVED", the method keywords run together with what follows,
// comments), for the trace and the diff grammar, alone and before the end of the input.
TEST(TermFastPath, ProofScriptsReadAsWithoutIt) {
  const ParserState user = mkStateSig(term::mappend(term::pairMaudeSig(), term::hashMaudeSig()));
  const Parser<ProofSkeleton> proof = proofSkeleton();
  const Parser<ProofSkeleton> start = startProofSkeleton();
  const Parser<ProofSkeleton> whole = ps::skipAfter(proofSkeleton(), ps::eof<ParserState>());
  // Under a signature with constants, a goal's argument that looks like a variable may be none.
  compareEveryPrefix<ProofSkeleton>(
      {&proof, &whole},
      mkStateSig(withSyms(term::mappend(term::pairMaudeSig(), term::hashMaudeSig()))),
      {"solve( St(c, k, x.1, ~k, $c) ▶₀ #i ) by sorry", "solve( St(DH_neutral, x) @ #i ) by sorry",
       "solve( St(x:msg, é) @ #i ) by sorry", "solve( St(x /* c */, y) @ #i ) by sorry",
       "solve( St(k(x)) @ #i ) by sorry"});
  compareEveryPrefix<ProofSkeleton>(
      {&proof, &start, &whole}, user,
      {"by sorry", "simplify by sorry", "SOLVED", "simplify SOLVED", "simplify qed",
       "bysorry // c\n",
       "induction case empty_trace by contradiction /* from formulas */ next case non_empty_trace "
       "by sorry qed",
       "simplify case A by sorry next case A by contradiction qed",
       "simplify simplify case a//comment\n by sorry next case b simplify qed qed",
       "solve( St( $A, x ) ▶₂ #i ) case R_1 by contradiction next case other by sorry qed",
       "solve( K(x) @ #j ) solve( (#i, 1) ~~> (#j, 0) ) by sorry",
       // goals around the shapes read by hand: builtin and persistent facts, long and missing
       // indexes, annotations, a subterm goal over a function symbol, what may stand before ")"
       "solve( !Ltk($A, ~k) ▶₁₂ #i.1 ) by sorry", "solve( Ltk($A, ~k) ▶₁₂ #i.1 ) by sorry",
       "solve( Fr(~k) ▶₀ i ) by sorry", "solve( KU(x) @ #vk ) by sorry",
       "solve( St(x) ▶₁₂₃₄₅₆₇₈₉₀₁₂₃₄₅₆₇₈₉₀ #i ) by sorry", "solve( St(x) ▶ #i ) by sorry",
       "solve( St(x)▶₁#i) by sorry", "solve( St(x)[no_precomp] ▶₀ #i ) by sorry",
       "solve( St(x) @ #i:node ) by sorry", "solve( St(x) @ #i #j ) by sorry",
       "solve( h(x) ⊏ y ) by sorry", "solve( St(h(x), <y, 'c'>) @ #i /* c */ ) by sorry",
       "solve( St(x) @ ) by sorry", "solve( st(x) @ #i ) by sorry",
       "solve( Out(x, y) @ #i ) by sorry", "solve(St(x)@#i)simplify by sorry", "solvex by sorry",
       "sorryx", "simplifycase A by sorry qed", "simplify case x case y by sorry qed",
       "simplify case A by sorry next qed", "simplify casex by sorry qed",
       "simplify case A solve( Ex x. F ) qed", "by UNFINISHABLEdiff", "simplify /* open",
       "simplify case A simplify case B simplify case C by sorry qed qed qed"});
  const Parser<DiffProofSkeleton> diff = diffProofSkeleton();
  const Parser<DiffProofSkeleton> diffWhole =
      ps::skipAfter(diffProofSkeleton(), ps::eof<ParserState>());
  compareEveryPrefix<DiffProofSkeleton>(
      {&diff, &diffWhole}, user,
      {"rule-equivalence case Rule_A backward-search case LHS step( simplify ) step( by sorry ) "
       "qed next case B MIRRORED qed",
       "by ATTACK", "step( SOLVED ) MIRRORED"});
}

}  // namespace term_fast_path_sweep_test
