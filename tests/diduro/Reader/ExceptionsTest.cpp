// The errors of adding items: their display texts, their debug texts inside larger values, the two
// lifting operations, and the parse error a thrown one becomes inside a parser.
#include <gtest/gtest.h>

#include "Diduro/Reader/Exceptions.hpp"
#include "Diduro/Reader/Token.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Show.hpp"

namespace exceptions_test {

using namespace diduro;
using namespace diduro::reader;
namespace ps = utils::parsec;

// Builds errors for refused theory items and checks how they read and how they travel. A table
// pairs each error with one string that text(), what() and show must all return, and a second test
// places errors inside an optional and a vector. The lifting tests go from plain values to
// parsers: a refusal becomes a thrown ParsingException, and one thrown inside a parser comes back
// as a ParseError with a position. The small helper here wraps a translation element as an open
// theory item, so that such elements can sit in a DuplicateItem like rules and lemmas do.
OpenDiduroItem transl(TranslationElement e) {
  return TranslationItem<TranslationElement>{std::move(e)};
}

TEST(ParsingExceptionText, EveryKindOfItem) {
  // The two variables pin how names print: x has index 0 and shows as plain x, while y is fresh
  // with index 1 and shows as ~y.1 in the duplicate predicate row.
  const term::LVar x("x", term::LSortMsg, 0), y("y", term::LSortFresh, 1);
  // The formula is needed to build the predicate, but the expected text names only its fact.
  const Predicate pred{Fact<term::LVar>{ProtoFact{Linear, "P", 2}, {}, {x, y}},
                       theorytest::plain("Ex #i. A(x) @ #i")};
  const struct {
    ParsingException e;
    std::string text;
  } rows[] = {
      {UndefinedPredicate{ProtoFact{Linear, "P", 2}}, "undefined predicate P/2"},
      {UndefinedPredicate{ProtoFact{Persistent, "Key", 1}}, "undefined predicate !Key/1"},
      {TryingToAddFreshRule{},
       "The fresh rule is implicitely contained in the theory and does not need to be added."},
      {DuplicateItem{RuleItem<OpenProtoRule>{
           OpenProtoRule{diduro::testing::protoE(diduro::testing::stand("Out"), {}, {}), {}}}},
       "duplicate rule: Out"},
      // A user's name that starts with "_" is printed with another one in front.
      {DuplicateItem{RuleItem<OpenProtoRule>{
           OpenProtoRule{diduro::testing::protoE(diduro::testing::stand("_x"), {}, {}), {}}}},
       "duplicate rule: __x"},
      {DuplicateItem{RuleItem<OpenProtoRule>{
           OpenProtoRule{diduro::testing::protoE(FreshRule{}, {}, {}), {}}}},
       "duplicate rule: Fresh"},
      {DuplicateItem{LemmaItem<ProofSkeleton>{unprovenLemma<LNFormula>(
           "secrecy", {}, TraceQuantifier::AllTraces, theorytest::plain("F"))}},
       "duplicate lemma: secrecy"},
      {DuplicateItem{RestrictionItem{Restriction{"once", theorytest::plain("F"), std::nullopt}}},
       "duplicate restriction: once"},
      {DuplicateItem{ConfigBlockItem{"--auto-sources \"x\\y\""}},
       "duplicate configuration block:\"--auto-sources \\\"x\\\\y\\\"\""},
      {DuplicateItem{PredicateItem{pred}}, "duplicate predicate: P(x, ~y.1)"},
      {DuplicateItem{transl(ProcessDefItem{ProcessDef{"P", PlainProcess::Null{}, std::nullopt}})},
       "duplicate process: P"},
      {DuplicateItem{transl(SignatureBuiltin{"hashing"})},
       "duplicate BuiltIn signature: \"hashing\""},
      {DuplicateItem{transl(ExportInfoItem{ExportInfo{"e", "t"}})}, "duplicate exportinfo  item"},
      {DuplicateItem{transl(CaseTestItem{CaseTest{"c", theorytest::syntactic("F")}})},
       "duplicate case test item"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.e.text(), row.text);
    // what() must give the same characters as text(), since code that catches std::exception sees
    // nothing else.
    EXPECT_STREQ(row.e.what(), row.text.c_str());
    EXPECT_EQ(utils::show(row.e), row.text);
  }
}

TEST(ParsingExceptionText, NeverParenthesisedAndListed) {
  const ParsingException e{UndefinedPredicate{ProtoFact{Linear, "P", 2}}};
  // The error follows Just without brackets, although its text has several words.
  EXPECT_EQ(utils::show(std::optional<ParsingException>(e)), "Just undefined predicate P/2");
  EXPECT_EQ(
      utils::show(std::vector<ParsingException>{e, TryingToAddFreshRule{}}),
      "[undefined predicate P/2,The fresh rule is implicitely contained in the theory and does not "
      "need to be added.]");
}

TEST(LiftToException, ThrowsOnlyForTheRefusal) {
  // Counts the conversions, so that the test also sees whether the error is built when there is
  // nothing to refuse.
  int calls = 0;
  auto toEx = [&](FactTag t) {
    ++calls;
    return ParsingException{UndefinedPredicate{std::move(t)}};
  };
  // The index selects the int alternative, the success side, so 7 comes back and toEx is not run.
  EXPECT_EQ((liftEitherToEx(toEx, std::variant<FactTag, int>(std::in_place_index<1>, 7))), 7);
  EXPECT_EQ(calls, 0);
  try {
    // A FactTag in the first alternative is the refusal: it passes through toEx once and the
    // result is thrown.
    liftEitherToEx(toEx, std::variant<FactTag, int>(ProtoFact{Linear, "Q", 0}));
    FAIL() << "no exception";
  } catch (const ParsingException& e) {
    EXPECT_EQ(e.text(), "undefined predicate Q/0");
  }
  EXPECT_EQ(calls, 1);

  const ParsingException dup{DuplicateItem{transl(ExportInfoItem{ExportInfo{"e", "t"}})}};
  EXPECT_EQ(liftMaybeToEx(dup, std::optional<int>(3)), 3);
  // The error is passed ready made here, and is thrown only for the empty optional.
  EXPECT_THROW(liftMaybeToEx(dup, std::optional<int>()), ParsingException);
}

TEST(LiftToException, InsideAParserIsAPositionedError) {
  // The symbol reads "item" and the blank after it before the lifted function throws. On the
  // second line two blanks fill columns 1 and 2, the word 3 to 6 and a blank 7, so the error
  // stands at column 8.
  const Parser<int> p =
      ps::then(symbol("item"), liftParsing([]() -> int {
                 throw ParsingException{UndefinedPredicate{ProtoFact{Linear, "P", 2}}};
               }));
  auto r = parseString({}, "t", p, "\n  item rest");
  // Alternative 0 of the result is the error, so the std::get below relies on this assertion.
  ASSERT_EQ(r.index(), 0u);
  const ParseError& e = std::get<0>(r);
  EXPECT_EQ(e.pos().line, 2);
  EXPECT_EQ(e.pos().column, 8);
  EXPECT_EQ(e.texts(ps::MessageKind::Message), std::vector<std::string>{"undefined predicate P/2"});
}

}  // namespace exceptions_test
