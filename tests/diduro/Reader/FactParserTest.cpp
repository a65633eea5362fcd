// The fact parser: multiplicity, built-in names, arities, annotations and its errors.
#include <gtest/gtest.h>

#include "Diduro/Reader/Fact.hpp"
#include "utils/Doc.hpp"

namespace fact_parser_test {

using namespace diduro;
using namespace diduro::reader;
namespace ps = utils::parsec;

// Reads single facts over literal terms and checks what is built, what is left unread and how
// failures are reported. The parser is built once and handed out by value, and each run gets a new
// state holding the pairing signature, so rows do not affect one another. Successes are compared
// through the printed fact and its tag, or through the annotation set. Failures must leave the
// input unconsumed, which lets a caller try another parser at the same place.
Parser<LNFact> lnfact() {
  static const Parser<LNFact> p = fact(llit());
  return p;
}

struct Row {
  std::string input;
  bool ok;
  std::string
      result;  // the printed fact and its tag's debug text on success; the message on failure
  std::string rest = "";
};

TEST(FactParser, Table) {
  // Built-in names match in other letter cases once the first letter is upper case: OUT(x) is an
  // OutFact, oUT(x) is refused, and Outputs stays a user's fact. The arity error quotes the name
  // as written, as with 'OuT'. A "!" is dropped on Out, shown on KU and refused on Fr. É counts as
  // an upper-case letter and appears in the debug text as its code point, \201.
  const std::vector<Row> rows{
      {"F()", true, "F() ProtoFact Linear \"F\" 0"},
      {"!F()", true, "!F() ProtoFact Persistent \"F\" 0"},
      {"F(x, x,)", true, "F(x, x) ProtoFact Linear \"F\" 2"},
      {"F(x,)", true, "F(x) ProtoFact Linear \"F\" 1"},
      {"Out(x)", true, "Out(x) OutFact"},
      {"OUT(x)", true, "Out(x) OutFact"},
      {"oUT(x)", false, "facts must start with upper-case letters"},
      {"Out(x, y)", false, "fact 'Out' used with arity 2 instead of arity one"},
      {"OuT()", false, "fact 'OuT' used with arity 0 instead of arity one"},
      {"!Fr(x)", false, "fresh facts cannot be persistent"},
      {"!FR(x)", false, "fresh facts cannot be persistent"},
      {"!Out(x)", true, "Out(x) OutFact"},
      {"!KU(x)", true, "!KU(x) KUFact"},
      {"Fr(~k)", true, "Fr(~k) FreshFact"},
      {"In(x)", true, "In(x) InFact"},
      {"Ded(x)", true, "Ded(x) DedFact"},
      {"Fresh(x)", true, "Fresh(x) ProtoFact Linear \"Fresh\" 1"},
      {"Outputs(x)", true, "Outputs(x) ProtoFact Linear \"Outputs\" 1"},
      {"f(x)", false, "facts must start with upper-case letters"},
      {"1F(x)", false, "facts must start with upper-case letters"},
      {"Émile(x)", true, "Émile(x) ProtoFact Linear \"\\201mile\" 1"},
      {"G(x) rest", true, "G(x) ProtoFact Linear \"G\" 1", "rest"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("input «" + row.input + "»");
    auto out =
        ps::runOutcome(lnfact(), mkStateSig(term::pairMaudeSig()), ps::Input("t", row.input));
    // The assertion ends the test at the first row with the wrong outcome, which also guards the
    // dereferences of the value below.
    ASSERT_EQ(out.value.has_value(), row.ok) << out.error.str();
    if (row.ok) {
      EXPECT_EQ(
          utils::renderOneLine(prettyLNFact(*out.value)) + " " + utils::show(out.value->factTag),
          row.result);
      // The unread input is encoded again before comparing. After "G(x) rest" it is "rest", so the
      // blank behind the bracket belongs to the fact.
      EXPECT_EQ(ps::encodeUtf8(out.rest), row.rest);
    } else {
      // Every failure is given back whole.
      EXPECT_FALSE(out.consumed);
      // The whole list is compared, so a second message beside the expected one would fail the
      // row.
      EXPECT_EQ(out.error.texts(ps::MessageKind::Message), std::vector<std::string>{row.result})
          << out.error.str();
    }
  }
}

TEST(FactParser, Annotations) {
  struct A {
    std::string input;
    bool ok;
    FactAnnotations anns;
  };
  // Repeated marks collapse into one, with or without a comma: "[+, +]" and "[++]" both give
  // SolveFirst alone. In keeps its mark while Out reads the same mark and ends with none. An
  // unknown word in the brackets fails the whole fact instead of leaving the brackets unread.
  const std::vector<A> rows{
      {"G(x)[+,-]", true, {SolveFirst, SolveLast}},
      {"G(x) [ ]", true, {}},
      {"G(x)[+, +]", true, {SolveFirst}},
      {"G(x)[++]", true, {SolveFirst}},
      {"G(x)[ no_precomp ]", true, {NoSources}},
      {"In(x)[+]", true, {SolveFirst}},
      {"Out(x)[+]", true, {}},
      {"G(x)[other]", false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("input «" + row.input + "»");
    auto out =
        ps::runOutcome(lnfact(), mkStateSig(term::pairMaudeSig()), ps::Input("t", row.input));
    ASSERT_EQ(out.value.has_value(), row.ok) << out.error.str();
    if (row.ok) {
      EXPECT_EQ(out.value->factAnnotations, row.anns);
    } else {
      EXPECT_FALSE(out.consumed);
    }
  }
}

TEST(FactParser, NothingToStartAFactExpectsFact) {
  // Only "(x)" fails on its very first character, and there the sole expectation is the label
  // "fact". "F" and "!" start like a fact and then break off, so for them just the failure without
  // consumption is checked.
  for (const std::string input : {"(x)", "F", "!"}) {
    SCOPED_TRACE(input);
    auto out = ps::runOutcome(lnfact(), mkStateSig(term::pairMaudeSig()), ps::Input("t", input));
    ASSERT_FALSE(out.value);
    EXPECT_FALSE(out.consumed);
    if (input == "(x)") {
      EXPECT_EQ(out.error.expected(), std::vector<std::string>{"fact"});
    }
  }
}

}  // namespace fact_parser_test
