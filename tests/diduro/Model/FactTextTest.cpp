// Fact text forms: tag names, the concrete-syntax document of facts, the malformed opening.
#include <gtest/gtest.h>

#include "Diduro/Model/Fact.hpp"
#include "tests/diduro/Model/FactTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace fact_text_test {

using namespace diduro::testing;
using SFact = Fact<std::string>;

std::string printed(const SFact& f) {
  return utils::render(prettyFact([](const std::string& t) { return utils::text(t); }, f));
}

// The three texts build on each other: the bare name, the name with "!" in front when the tag is
// persistent, then that with "/" and the arity. KU and KD take the "!" like a persistent protocol
// tag. A negative arity gets no parentheses here, so -3 gives N/-3.
TEST(FactText, TagNames) {
  struct Row {
    FactTag tag;
    const char *name, *shown, *withArity;
  } rows[] = {
      {proto(Persistent, "Key", 2), "Key", "!Key", "!Key/2"},
      {proto(Linear, "St", 0), "St", "St", "St/0"},
      {proto(Linear, "N", -3), "N", "N", "N/-3"},
      {FreshFact{}, "Fr", "Fr", "Fr/1"},
      {OutFact{}, "Out", "Out", "Out/1"},
      {InFact{}, "In", "In", "In/1"},
      {KUFact{}, "KU", "!KU", "!KU/1"},
      {KDFact{}, "KD", "!KD", "!KD/1"},
      {DedFact{}, "Ded", "Ded", "Ded/1"},
      {TermFact{}, "Term", "Term", "Term/1"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(factTagName(r.tag), r.name);
    EXPECT_EQ(showFactTag(r.tag), r.shown);
    EXPECT_EQ(showFactTagArity(r.tag), r.withArity);
  }
}

// A fact whose term count differs from the arity of its tag prints as MALFORMED- and the tag's
// debug text, where -1 does get parentheses. Annotations follow in set order, not in the order
// given: {NoSources, SolveFirst} prints as [+, no_precomp].
TEST(FactText, PrintedForms) {
  struct Row {
    SFact fact;
    const char* text;
  } rows[] = {
      {protoFact(Linear, "St", std::vector<std::string>{"x", "y"}), "St(x, y)"},
      {protoFact(Persistent, "St", std::vector<std::string>{"x", "y"}), "!St(x, y)"},
      {kuFact(std::string("m")), "!KU(m)"},
      {protoFact(Linear, "A", std::vector<std::string>{}), "A()"},
      {protoFactAnn(Linear, "A", {NoSources, SolveFirst}, std::vector<std::string>{"x"}),
       "A(x)[+, no_precomp]"},
      {inFactAnn({SolveLast}, std::string("x")), "In(x)[-]"},
      {SFact{KUFact{}, {}, {"a", "b"}}, "MALFORMED-KUFact(a, b)"},
      {SFact{proto(Persistent, "B", 2), {SolveFirst}, {"a", "b", "c"}},
       "MALFORMED-ProtoFact Persistent \"B\" 2(a, b, c)[+]"},
      {SFact{proto(Linear, "B", -1), {}, {}}, "MALFORMED-ProtoFact Linear \"B\" (-1)()"},
  };
  for (const auto& r : rows) EXPECT_EQ(printed(r.fact), r.text);
}

TEST(FactText, LongFactsBreakInsideTheParentheses) {
  // Thirty terms of 11 characters, 29 separators, the opening and the closing make 394 characters,
  // too long for one line.
  std::vector<std::string> ts(30, "term_number");
  std::string out = printed(protoFact(Linear, "Long", ts));
  ASSERT_NE(out.find('\n'), std::string::npos);
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(out.rfind("Long(", 0), 0u);
  EXPECT_EQ(out.back(), ')');
  // Broken lines stay aligned after the opening text.
  EXPECT_NE(out.find("\n     term_number"), std::string::npos);
}

// The term printer marks a fresh variable with ~ and quotes a public name. An Out fact without its
// one term still takes the malformed form.
TEST(FactText, LNFactsPrintTheirTermsInTheConcreteSyntax) {
  using term::LNTerm;
  auto x = var("x"), k = var("k", term::LSortFresh);
  struct Row {
    LNFact fact;
    const char* text;
  } rows[] = {
      {protoFact(Persistent, "St", std::vector<LNTerm>{x, fAppPair(k, term::pubTerm("A"))}),
       "!St(x, <~k, 'A'>)"},
      {kuFactAnn({SolveFirst}, app("h", {x})), "!KU(h(x))[+]"},
      {LNFact{OutFact{}, {}, {}}, "MALFORMED-OutFact()"},
  };
  for (const auto& r : rows) EXPECT_EQ(utils::render(prettyLNFact(r.fact)), r.text);
}

}  // namespace fact_text_test
}  // namespace diduro
