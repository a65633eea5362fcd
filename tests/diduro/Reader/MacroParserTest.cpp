// Macro blocks: what a block yields, what it registers in the signature, and where its errors
// stand.
#include <gtest/gtest.h>

#include "Diduro/Reader/Macro.hpp"
#include "Diduro/Reader/Term.hpp"
#include "term/Codec.hpp"
#include "term/Pretty.hpp"
#include "tests/diduro/Reader/DeclTestUtil.hpp"
#include "utils/Doc.hpp"

namespace macro_parser_test {

namespace ps = utils::parsec;
using namespace diduro::reader;
using namespace diduro::decltest;
using term::NoEq;

ParserState withFunction(NoEq f) {
  ParserState st = startState();
  st.sig = term::mappend(st.sig, term::funSymMaudeSig(f));
  return st;
}

TEST(MacroBlock, RegistersEachMacroBeforeTheNext) {
  ParserState st;
  const auto ms = runOk(macros(), "macros: m(x, y) = <x, y>, n(z,) = m(z, 'c'), k() = ~'r'", &st);
  ASSERT_EQ(ms.size(), 3u);
  EXPECT_EQ(getMacroName(ms[0]), "m");
  EXPECT_EQ(ms[0].params, (std::vector<term::LVar>{term::LVar("x", term::LSortMsg, 0),
                                                   term::LVar("y", term::LSortMsg, 0)}));
  EXPECT_EQ(utils::render(term::prettyLNTerm(ms[1].body)), "m(z, 'c')");
  EXPECT_TRUE(ms[2].params.empty());
  EXPECT_EQ(st.sig->macroFunSyms,
            (term::NoEqFunSig{NoEq{"k", 0, term::Private, term::Destructor},
                              NoEq{"m", 2, term::Private, term::Destructor},
                              NoEq{"n", 1, term::Private, term::Destructor}}));
  // Only the macro symbols grow; a later term applies the names.
  EXPECT_EQ(st.sig->stFunSyms, startState().sig->stFunSyms);
  EXPECT_TRUE(run(lnterm(), "n(m(a, k()))", st).value);
  EXPECT_FALSE(run(ps::skipAfter(lnterm(), ps::eof<ParserState>()), "m(a)", st).value);
}

TEST(MacroBlock, EmptyBlocksAndTrailingCommas) {
  const struct {
    std::string text;
    std::size_t count;
    std::string rest;
  } rows[] = {
      {"macros:\nrule R:", 0, "rule R:"},
      {"macros: m(x) = x,\nrule R:", 1, "rule R:"},
      {"macros: m(x) = x // one\n end", 1, "end"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto o = run(macros(), row.text);
    ASSERT_TRUE(o.value) << o.error.str();
    EXPECT_EQ(o.value->size(), row.count);
    EXPECT_EQ(utils::parsec::encodeUtf8(o.rest), row.rest);
  }
}

// What follows a block is read by the next item; here it must be the end.
Parser<std::vector<term::LNMacro>> wholeBlock() {
  return ps::skipAfter(macros(), ps::eof<ParserState>());
}

TEST(MacroBlock, MalformedDeclarations) {
  checkBad(
      wholeBlock(),
      {
          {"macros: exp(x) = x", 1, 9, "`\"exp\"` is a reserved function name for builtins."},
          // The reserved name is refused before the parameters are read.
          {"macros: mun(x, x = x", 1, 9, "`\"mun\"` is a reserved function name for builtins."},
          {"macros: m(x, x) = x", 1, 9, "\"m\" have two arguments with the same name."},
          // The duplicate parameter is refused before "=".
          {"macros: m(x, x) x", 1, 9, "\"m\" have two arguments with the same name."},
          {"macros: m(x) = x,\nlemma l:", 2, 7, "", {"\"(\""}},
          {"macros: m(x) = f(x)", 1, 17, "", {}},
          {"macros m(x) = x", 1, 8, "", {"\":\""}},
      });
}

TEST(MacroBlock, NameOfADeclaredFunction) {
  const ParserState h1 = withFunction(NoEq{"h", 1, term::Public, term::Constructor});
  checkBad(wholeBlock(),
           {
               // Any arity clashes; the error stands after the body.
               {"macros: h(x) = x", 1, 17, "Conflicting name for macro h"},
               {"macros: h(x, y) = x\n, g(z) = z", 2, 1, "Conflicting name for macro h"},
               // Errors of the body come first.
               {"macros: h(x) = <x y>", 1, 19, "", {}},
           },
           h1);
  // A macro's name may be reused by a later macro: only declared functions are checked.
  ParserState st;
  EXPECT_EQ(runOk(macros(), "macros: m(x) = x, m(x, y) = y", &st).size(), 2u);
  EXPECT_EQ(st.sig->macroFunSyms.size(), 2u);
}

TEST(MacroBlock, NamesKeepTheirBytes) {
  const auto ms = runOk(macros(), "macros: mé(x) = x");
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(getMacroName(ms[0]), "m\xc3\xa9");
}

TEST(MacroBlock, EveryPrefixReadsOrFails) {
  truncationSweep(macros(), "macros: m(x, y) = <x, ~'n', $p>, n(z,) = m(z, 'c'), exp(x) = x");
  truncationSweep(macros(), "macros: h(x) = x",
                  withFunction(NoEq{"h", 1, term::Public, term::Constructor}));
}

}  // namespace macro_parser_test
