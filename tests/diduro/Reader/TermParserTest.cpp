// The term parser under several signatures: operator levels, operands, literals, errors, equation
// mode, and the round trip of printed terms.
#include <gtest/gtest.h>

#include <random>

#include "Diduro/Reader/Term.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"

namespace term_parser_test {

using namespace diduro::reader;
namespace ps = utils::parsec;
using term::LNTerm;
using term::MaudeSig;
using term::NoEq;

// Folds six free symbols into the base signature one by one. The rows depend on these arities: f
// takes one argument, g two and h3 three, while c and k are constants. h3 is the one private
// destructor, and ké has a name outside ASCII.
MaudeSig withSyms(MaudeSig base) {
  for (const NoEq& f : {NoEq{"f", 1, term::Public, term::Constructor},
                        NoEq{"g", 2, term::Public, term::Constructor},
                        NoEq{"h3", 3, term::Private, term::Destructor},
                        NoEq{"c", 0, term::Public, term::Constructor},
                        NoEq{"k", 0, term::Public, term::Constructor},
                        NoEq{"ké", 1, term::Public, term::Constructor}})
    base = term::mappend(base, term::funSymMaudeSig(f));
  return base;
}

// The map is built on the first call and lives until the program ends, so the returned reference
// stays valid. Even "none" has pairs and the symbols of withSyms; it merely lacks the builtin
// theories. A name that is not in the map makes at() throw std::out_of_range.
const MaudeSig& sigNamed(const std::string& name) {
  static const std::map<std::string, MaudeSig> sigs{
      {"none", withSyms(term::pairMaudeSig())},
      {"mset", withSyms(term::mappend(term::pairMaudeSig(), term::msetMaudeSig()))},
      {"dh", withSyms(term::mappend(term::pairMaudeSig(), term::dhMaudeSig()))},
      {"all", withSyms(term::enableDiffMaudeSig(term::mappend(
                  term::mappend(term::mappend(term::pairMaudeSig(), term::msetMaudeSig()),
                                term::dhMaudeSig()),
                  term::mappend(term::xorMaudeSig(), term::natMaudeSig()))))},
      {"diff", withSyms(term::enableDiffMaudeSig(term::pairMaudeSig()))},
  };
  return sigs.at(name);
}

// Expected results are written in the printer's form, not as typed: the input "a + b" is compared
// as "a++b".
std::string printed(const LNTerm& t) {
  return utils::render(term::prettyLNTerm(t));
}

// On failure the whole input is read, so that a message of an alternative that got further than an
// operand which stops early shows up.
struct Row {
  // Key for sigNamed.
  std::string sig;
  std::string input;
  bool ok;
  std::string result;  // printed term on success; the plain message on failure ("" for none)
  // Input left unread after a success. The default demands that the parser read everything, so a
  // row whose term stops early has to spell out the remainder.
  std::string rest = "";
};

// Each call starts from a new parser state made from the named signature, so nothing carries over
// from one row to the next.
template <class T>
ps::Outcome<T, ParserState> run(const Parser<T>& p, const std::string& sig,
                                const std::string& input) {
  return ps::runOutcome(p, mkStateSig(sigNamed(sig)), ps::Input("t", input));
}

// A fatal assertion in here leaves only this function: the remaining rows are skipped, but the
// calling test goes on with its next statement.
void table(const Parser<LNTerm>& p, const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE("signature " + row.sig + ", input «" + row.input + "»");
    // A failure must hold for the whole input: an operand that stops early is no failure.
    auto out = row.ok ? run(p, row.sig, row.input)
                      : run(ps::skipAfter(p, ps::eof<ParserState>()), row.sig, row.input);
    // Must be fatal, because the success branch dereferences out.value.
    ASSERT_EQ(out.value.has_value(), row.ok) << out.error.str();
    if (row.ok) {
      EXPECT_EQ(printed(*out.value), row.result);
      EXPECT_EQ(ps::encodeUtf8(out.rest), row.rest);
    } else if (!row.result.empty()) {
      const auto ms = out.error.texts(ps::MessageKind::Message);
      // Looks for the message among all those collected, since other alternatives that failed at
      // the same place may have added their own.
      EXPECT_NE(std::find(ms.begin(), ms.end(), row.result), ms.end()) << out.error.str();
    }
  }
}

TEST(TermParser, OperatorLevelsFollowTheSwitches) {
  // An operator whose theory is off ends the term instead of failing: "a ++ b" under "none" gives
  // a and leaves "++ b". The nested results pin the levels: in "a * b ^ c" the power binds first,
  // giving a*(b^c), and "a ^ b ^ c" groups to the left. XOR counts only as a whole word, so "XORx"
  // stays unread.
  table(lnterm(), {
                      {"none", "a ++ b", true, "a", "++ b"},
                      {"mset", "a ++ b", true, "a++b"},
                      {"mset", "a + b", true, "a++b"},
                      {"mset", "a ++ b ++ c", true, "a++b++c"},
                      {"mset", "a ++", false, ""},
                      {"dh", "a * b * c", true, "a*b*c"},
                      {"dh", "a ^ b ^ c", true, "(a^b)^c"},
                      {"dh", "a * b ^ c", true, "a*(b^c)"},
                      {"dh", "a ^ (b * c)", true, "a^(b*c)"},
                      {"none", "a ^ b", true, "a", "^ b"},
                      {"all", "a XOR b ⊕ c", true, "a⊕b⊕c"},
                      {"all", "x %+ %1 %+ 1:nat", true, "x%+%1%+%1"},
                      {"all", "a ++ b * c", true, "a++(b*c)"},
                      {"all", "g(a, b) XORx", true, "g(a, b)", "XORx"},
                  });
}

TEST(TermParser, Operands) {
  // Arity decides how arguments are grouped. The unary f folds "a, b" into one pair, while g needs
  // exactly two arguments. In "g{a, b}c" the braces form a pair that becomes the first argument
  // and c the second. The operand after the braces ends before an operator, so "g{a}b^c" is the
  // power g(a, b)^c.
  table(lnterm(), {
                      {"none", "<a, b, c>", true, "<a, b, c>"},
                      {"none", "<<a, b>, c>", true, "<<a, b>, c>"},
                      {"none", "<a>", true, "a"},
                      {"none", "(a, b)", false, ""},
                      {"none", "f(a, b)", true, "f(<a, b>)"},
                      {"none", "g(a, b, )", true, "g(a, b)"},
                      // A failed application gives way to the literal, which reads the bare name.
                      {"none", "g(a)", true, "g", "(a)"},
                      {"none", "h3(a, b, c)", true, "h3(a, b, c)"},
                      {"none", "c()", true, "c"},
                      {"none", "c", true, "c"},
                      {"none", "f", true, "f"},
                      {"none", "unknown(a)", true, "unknown", "(a)"},
                      {"none", "g{a, b}c", true, "g(<a, b>, c)"},
                      {"dh", "g{a}b^c", true, "g(a, b)^c"},
                      {"none", "f{a}b", true, "f", "{a}b"},
                      {"none", "ké(x)", true, "ké(x)"},
                      // Builtin constants in every theory, and only as whole words.
                      {"none", "DH_neutral", true, "DH_neutral"},
                      {"none", "1", true, "1"},
                      {"none", "%1", true, "%1"},
                      {"none", "1:nat", true, "%1"},
                      {"none", "12", true, "12"},
                      {"none", "DH_neutral2", true, "DH_neutral2"},
                      {"none", "%1a", true, "%1a"},
                      {"none", "1 2", true, "1", "2"},
                      // A constant's name never reads the start of a longer name.
                      {"none", "key", true, "key"},
                      {"none", "k ey", true, "k", "ey"},
                      {"none", "cc", true, "cc"},
                  });
}

// With literals that read no bare names the messages of the application forms are reported.
TEST(TermParser, ApplicationMessages) {
  // natLit accepts %'a' but not a bare name, so after the application of g to one argument fails,
  // g cannot be read as a variable instead.
  auto names = msetterm(false, natLit());
  table(names, {
                   {"none", "g(%'a')", false,
                    "operator `g' has arity 2, but here it is used with arity 1"},
                   {"none", "f{%'a'}%'b'", false,
                    "only operators of arity 2 can be written using the `op{t1}t2' notation"},
                   {"none", "nope(%'a')", false, "unknown operator `nope'"},
                   {"none", "f(%'a', %'b')", true, "f(<%'a', %'b'>)"},
               });
}

// Where the head of a failed application also reads as a variable, the error the caller ends with
// still says why the application failed.
TEST(TermParser, ApplicationMessagesOverVariables) {
  // The table reads failing rows up to the end of input. "nope(x)" therefore fails here, although
  // the variable nope alone would be accepted with "(x)" left over.
  table(lnterm(),
        {
            {"none", "nope(x)", false, "unknown operator `nope'"},
            {"none", "<y, nope (x)>", false, "unknown operator `nope'"},
            {"none", "g(x)", false, "operator `g' has arity 2, but here it is used with arity 1"},
            {"none", "f{x}y", false,
             "only operators of arity 2 can be written using the `op{t1}t2' notation"},
        });
  // The space moves the stopping point: nope fills columns 1 to 4, the space is column 5, and the
  // parenthesis that cannot be read is column 6. The dot is among the expected items because a
  // variable may go on with an index, as in x.3.
  auto out = run(ps::skipAfter(lnterm(), ps::eof<ParserState>()), "none", "nope (x)");
  ASSERT_FALSE(out.value);
  EXPECT_EQ(out.error.pos().column, 6);
  EXPECT_EQ(out.error.unexpected(), "'('");
  EXPECT_EQ(out.error.expected(), (std::vector<std::string>{"\".\"", "end of input"}));
}

TEST(TermParser, ApplicationShapes) {
  auto out = run(lnterm(), "none", "em(b, a)");
  ASSERT_TRUE(out.value);
  const auto a = term::varTerm(term::LVar("a", term::LSortMsg, 0));
  const auto b = term::varTerm(term::LVar("b", term::LSortMsg, 0));
  // The input has b first and the expected term is built from a, b. The two must be equal because
  // this symbol is commutative.
  EXPECT_EQ(*out.value, term::fAppC<LNTerm>(term::EMap, {a, b}));
  EXPECT_TRUE(term::isC(out.value->sym()));
  // Written as op{t1}t2 the emap name is a plain two-argument symbol, arguments as written.
  out = run(lnterm(), "none", "em{b}a");
  ASSERT_TRUE(out.value);
  EXPECT_EQ(*out.value,
            term::fAppNoEq<LNTerm>(NoEq{"em", 2, term::Public, term::Constructor}, {b, a}));
  // Private destructors are written like any symbol; the entry is copied.
  out = run(lnterm(), "none", "h3(a,a,a)");
  ASSERT_TRUE(out.value);
  // std::get throws if the symbol is of another kind, so this line also checks that h3 was read as
  // a free symbol.
  EXPECT_EQ(std::get<NoEq>(out.value->sym()).privacy, term::Private);
  // Names are kept as their UTF-8 bytes.
  out = run(lnterm(), "none", "ké(a)");
  ASSERT_TRUE(out.value);
  // The letter é is code point E9, which UTF-8 stores as the two bytes C3 A9.
  EXPECT_EQ(std::get<NoEq>(out.value->sym()).name, "k\xc3\xa9");
}

TEST(TermParser, Diff) {
  table(lnterm(),
        {
            {"diff", "diff(a, b)", true, "diff(a, b)"},
            {"none", "diff(a, b)", false, "diff operator found, but flag diff not set"},
            {"diff", "diff(a)", false, "the diff operator requires exactly 2 arguments"},
            {"diff", "diff(a, b, c)", false, "the diff operator requires exactly 2 arguments"},
        });
  auto eq = diduro::reader::term(llitNoPub(), true);
  // Run without an end-of-input check, so the failure comes from diff itself and not from leftover
  // text.
  auto out = run(eq, "none", "diff(a, b)");
  ASSERT_FALSE(out.value);
  // The whole list is compared: under "none" the diff flag is missing too, yet the equation
  // message has to be the only one.
  EXPECT_EQ(out.error.texts(ps::MessageKind::Message),
            std::vector<std::string>{"diff operator not allowed in equations"});
}

TEST(TermParser, EquationMode) {
  // The second argument turns equation mode on. The first two rows use "all", where * and ++ are
  // enabled, to show that this mode still stops in front of them.
  auto eq = diduro::reader::term(llitNoPub(), true);
  table(eq, {
                {"all", "x * y", true, "x", "* y"},
                {"all", "x ++ y", true, "x", "++ y"},
                {"all", "g(x, ~'n')", true, "g(x, ~'n')"},
                {"all", "<x, 1>", true, "<x, 1>"},
                {"none", "'a'", false, ""},
                {"none", "%'a'", false, ""},
            });
  for (const char* name0 : {"exp", "mun", "xor", "em"}) {
    const std::string name = name0;
    // Both the bare name and the application must be refused, for example "exp" and "exp(a, b)".
    for (const std::string& text : {name, name + "(a, b)"}) {
      SCOPED_TRACE(text);
      try {
        // The refusal is a C++ exception and not a failed outcome, so no other alternative, such
        // as reading the name as a variable, can take over.
        run(eq, "all", text);
        // Reached only if run returned normally. The failure is not fatal, so the remaining names
        // are still tried.
        ADD_FAILURE() << "no error";
      } catch (const ReservedBuiltinError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "`\"" + name + "\"` is a reserved function name for builtins.");
      }
    }
  }
  // Outside equation mode the same names are ordinary.
  EXPECT_TRUE(run(lnterm(), "dh", "exp").value);
}

TEST(TermParser, Literals) {
  table(lnterm(), {
                      {"none", "~'n'", true, "~'n'"},
                      {"none", "~n", true, "~n"},
                      {"none", "'pub'", true, "'pub'"},
                      {"none", "'pub", false, ""},
                      {"none", "%'n'", true, "%'n'"},
                      {"none", "%n", true, "%n"},
                      {"none", "$a", true, "$a"},
                      {"none", "x.3", true, "x.3"},
                  });
  // The opening quote has been consumed when the closing one is found missing, which marks the
  // failure as committed.
  EXPECT_TRUE(run(lnterm(), "none", "'pub").consumed);
  EXPECT_FALSE(run(natLit(), "none", "'a'").value);
  EXPECT_TRUE(run(natLit(), "none", "%'a'").value);
  auto node = run(llitWithNode(), "none", "#i");
  ASSERT_TRUE(node.value);
  EXPECT_EQ(node.value->getVar().sort, term::LSortNode);
  // Node variables belong to llitWithNode alone; the same "#i" must fail with the plain literal
  // parser.
  EXPECT_FALSE(run(llit(), "none", "#i").value);
}

TEST(TermParser, ErrorLabels) {
  auto out = run(lnterm(), "none", ")");
  ASSERT_FALSE(out.value);
  // Exactly one label is expected, so the names of the single alternatives must not show through.
  EXPECT_EQ(out.error.expected(), std::vector<std::string>{"term"});
  out = run(lnterm(), "none", "<a, )");
  ASSERT_FALSE(out.value);
  EXPECT_TRUE(out.consumed);
  // Here input was consumed before the error, yet the operand missing after the comma is still
  // reported as a term.
  EXPECT_EQ(out.error.expected(), std::vector<std::string>{"term"});
}

// Random terms over every builtin shape the printer writes; printing and reading gives them back.
LNTerm randomTerm(std::mt19937& rng, int depth) {
  // Gives a number from 0 to n - 1; n must be positive.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // One leaf for each variable sort used, for each kind of quoted name and for the constants. The
  // public name has a space in it to exercise the quoting. The symbol c must match the entry in
  // withSyms, or the term read back would differ.
  const std::vector<LNTerm> leaves{
      term::varTerm(term::LVar("x", term::LSortMsg, 0)),
      term::varTerm(term::LVar("y", term::LSortFresh, 2)),
      term::varTerm(term::LVar("n", term::LSortNat, 0)),
      term::varTerm(term::LVar("p", term::LSortPub, 1)),
      term::freshTerm("k"),
      term::pubTerm("c d"),
      term::natTerm("z"),
      term::fAppOne<LNTerm>(),
      term::fAppNatOne<LNTerm>(),
      term::fAppDHNeutral<LNTerm>(),
      term::fAppNoEq<LNTerm>(NoEq{"c", 0, term::Public, term::Constructor}, {})};
  // Ends the recursion. Every sub() call lowers depth by one, so the first call needs a depth that
  // is not negative.
  if (depth == 0) return leaves[static_cast<std::size_t>(pick(static_cast<int>(leaves.size())))];
  auto sub = [&] { return randomTerm(rng, depth - 1); };
  // The bound covers cases 0 to 9 plus the default, which 10 selects. A new case needs a larger
  // bound, or it is never drawn or takes the place of the default.
  switch (pick(11)) {
    case 0:
      return term::fAppPair(sub(), sub());
    case 1:
      return term::fAppExp(sub(), sub());
    case 2:
      return term::fAppAC<LNTerm>(term::Mult, {sub(), sub()});
    case 3:
      return term::fAppAC<LNTerm>(term::Union, {sub(), sub(), sub()});
    case 4:
      return term::fAppAC<LNTerm>(term::Xor, {sub(), sub()});
    case 5:
      return term::fAppAC<LNTerm>(term::NatPlus, {sub(), sub()});
    case 6:
      return term::fAppNoEq<LNTerm>(NoEq{"f", 1, term::Public, term::Constructor}, {sub()});
    case 7:
      return term::fAppNoEq<LNTerm>(NoEq{"g", 2, term::Public, term::Constructor}, {sub(), sub()});
    case 8:
      return term::fAppC<LNTerm>(term::EMap, {sub(), sub()});
    case 9:
      // Readable only where the diff flag is set, one reason the round trip uses the signature
      // "all".
      return term::fAppDiff(sub(), sub());
    default:
      return term::fAppInv(sub());
  }
}

TEST(TermParser, PrintedTermsReadBack) {
  // The fixed seed makes a failing term come up again on the next run of the same build.
  std::mt19937 rng(7);
  // Without the end-of-input check, a parser that read just the first part of the text would pass
  // as a success.
  auto whole = ps::skipAfter(lnterm(), ps::eof<ParserState>());
  for (int i = 0; i < 400; ++i) {
    // Depth runs from 0 to 4. The widest shape has three operands, so a term has at most 3^4 = 81
    // leaves.
    const LNTerm t = randomTerm(rng, static_cast<int>(rng() % 5));
    const std::string text = printed(t);
    SCOPED_TRACE(text);
    auto out = run(whole, "all", text);
    ASSERT_TRUE(out.value) << out.error.str();
    // Compares the terms and not their text, since two different terms might print alike.
    EXPECT_EQ(*out.value, t) << printed(*out.value);
  }
}

}  // namespace term_parser_test
