// Front-end elements and process definitions: the function typing's bytes and order, the order
// across constructors, and round trips; a definition's absent parameter list against an empty one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Theory/TranslationElement.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace translation_element_test {

using namespace plico_test;
using B = std::vector<std::uint8_t>;
using theorytest::roundTrip;
using TE = TranslationElement;
using Types = std::vector<std::optional<std::string>>;

// Builds one sample of each front-end element and several process definitions, then compares them
// with handwritten bytes, texts and orderings. Small helpers make the function typing and the
// processes, and the sample list combines them. The position of a sample in that list is also the
// tag byte its encoding must start with, and some checks pick samples by index, so the list has to
// stay in constructor order. Decoding is checked by comparing the result with the value that was
// encoded.
FunctionTyping untyped2() {
  return functionTyping("f", 2, term::Public, term::Constructor, {std::nullopt, std::nullopt},
                        std::nullopt);
}

// The name goes only into the annotation of the output node. Processes with different names
// therefore perform the same action, and comparisons between them depend on the annotation alone.
PP process(const std::string& name) {
  return act(out(c("m")), nil(), ann({name}, std::nullopt));
}

std::vector<TE> samples() {
  CaseTest t{"c", theorytest::syntactic("Ex #i. A() @ #i")};
  // The case name c is listed twice on purpose of the data: a round trip that dropped duplicates
  // would return an unequal lemma.
  AccLemma a{
      "acc", {SourceLemma{}}, {"c", "c"}, {t}, theorytest::syntactic("All #i. B() @ #i ==> C(#i)")};
  return {ProcessItem{process("P")},
          ProcessDefItem{ProcessDef{"P", process("P"), std::vector<PlicoLVar>{pv("x", 0, "T")}}},
          SignatureBuiltin{"hashing"},
          FunctionTypingInfo{untyped2()},
          ExportInfoItem{ExportInfo{"t", "x"}},
          DiffEquivLemma{process("D")},
          EquivLemma{process("A"), process("B")},
          AccLemmaItem{a},
          CaseTestItem{t}};
}

TEST(FunctionTyping, BytesAndComponents) {
  const B bytes = utils::toBytes(TE(FunctionTypingInfo{untyped2()}));
  // Numbers and lengths take 8 bytes with the most significant first, so arity 2 is seven zeros
  // and a 2. An absent optional is a single 0 byte. The parts add up to 1 + 9 + 8 + 2 + 10 + 1 =
  // 31 bytes.
  const B want{3,                               // the constructor
               0, 0, 0, 0, 0, 0, 0, 1, 'f',     // the name as a byte string
               0, 0, 0, 0, 0, 0, 0, 2,          // arity
               1, 0,                            // Public, Constructor
               0, 0, 0, 0, 0, 0, 0, 2, 0,   0,  // two absent argument types
               0};                              // no result type
  EXPECT_EQ(bytes, want);
  EXPECT_EQ(utils::show(untyped2()), "((\"f\",(2,Public,Constructor)),[Nothing,Nothing],Nothing)");
  const FunctionTyping typed =
      functionTyping("f", 2, term::Public, term::Constructor, {"T", "T"}, std::string("U"));
  // Name, arity, privacy and constructability agree, so the argument and result types alone must
  // make the two unequal.
  EXPECT_NE(typed, untyped2());
  EXPECT_EQ(roundTrip(typed), typed);
  // The name is the UTF-8 bytes of the declared name.
  EXPECT_EQ(
      std::get<0>(functionTyping("é", 0, term::Public, term::Constructor, {}, {})).first.bytes,
      "\xc3\xa9");
}

TEST(FunctionTyping, Order) {
  // Name and arity are fixed here, so each pair below is decided by a later component. The
  // argument list need not be as long as the arity: several calls pass an empty list with arity 1.
  auto t = [](term::Privacy p, term::Constructability c, Types args, std::optional<std::string> r) {
    return TE(FunctionTypingInfo{functionTyping("f", 1, p, c, std::move(args), std::move(r))});
  };
  // Privacy is compared before constructability. The second component alone would order this pair
  // the other way, since the next check puts Constructor before Destructor.
  EXPECT_LT(t(term::Private, term::Destructor, {}, {}), t(term::Public, term::Constructor, {}, {}));
  EXPECT_LT(t(term::Public, term::Constructor, {}, {}), t(term::Public, term::Destructor, {}, {}));
  EXPECT_LT(t(term::Public, term::Constructor, {"a"}, {}),
            t(term::Public, term::Constructor, {"a", "b"}, {}));
  // An absent argument type comes before a present one, whatever the present one's text.
  EXPECT_LT(t(term::Public, term::Constructor, {std::nullopt}, {}),
            t(term::Public, term::Constructor, {""}, {}));
  // The result type follows the same rule as the argument types: absent before present.
  EXPECT_LT(t(term::Public, term::Constructor, {}, std::nullopt),
            t(term::Public, term::Constructor, {}, ""));
  // Names by unsigned bytes.
  EXPECT_LT(functionTyping("Z", 0, term::Public, term::Constructor, {}, {}),
            functionTyping("\xc3\xa9", 0, term::Public, term::Constructor, {}, {}));
}

TEST(TranslationElementRecord, BytesOrderAndRoundTrips) {
  const auto all = samples();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const B bytes = utils::toBytes(all[i]);
    // The first byte is the constructor's tag, which equals the index only because the samples are
    // listed in that order.
    EXPECT_EQ(bytes[0], i);
    EXPECT_EQ(roundTrip(all[i]), all[i]) << utils::show(all[i]);
  }
  const B eq = utils::toBytes(all[6]);
  // Tag 6, then the two processes in their given order with nothing between them.
  B want{6};
  for (const auto& p : {process("A"), process("B")}) {
    const B pb = utils::toBytes(p);
    want.insert(want.end(), pb.begin(), pb.end());
  }
  EXPECT_EQ(eq, want);
  // The sides are not interchangeable: swapping the processes gives a different lemma.
  EXPECT_NE(TE(EquivLemma{process("A"), process("B")}), TE(EquivLemma{process("B"), process("A")}));
  // The constructor is compared before the contents, so tag 0 comes before tag 8 however late the
  // process name would sort.
  EXPECT_LT(TE(ProcessItem{process("zzz")}), all.back());
  // The nine constructors use tags 0 to 8, so 9 is the first value without a meaning and the
  // decoder must refuse it.
  EXPECT_THROW(utils::fromBytes<TE>(B{9}), utils::DecodeError);
  EXPECT_EQ(roundTrip(all), all);
  EXPECT_TRUE(utils::show(all[2]) == "SignatureBuiltin \"hashing\"");
  std::string at11;
  utils::showsPrec(at11, 11, all[2]);
  EXPECT_EQ(at11, "(SignatureBuiltin \"hashing\")");
  // A record nested as a constructor's argument is put in parentheses, while the plain string
  // argument above needs none.
  EXPECT_TRUE(utils::show(all[4]) == "ExportInfoItem (ExportInfo {_eTag = \"t\", _eText = \"x\"})");
}

TEST(ProcessDefRecord, ParametersAnnotationsAndNames) {
  const ProcessDef absent{"P", process("P"), std::nullopt};
  const ProcessDef empty{"P", process("P"), std::vector<PlicoLVar>{}};
  EXPECT_NE(absent, empty);
  // Name and body agree, so the parameters decide, and an absent list comes before an empty one.
  EXPECT_LT(absent, empty);
  // Bodies that differ only in a node's annotation differ.
  EXPECT_NE(absent, pBody.set(absent, process("Q")));
  // The name is compared first: A precedes P even though this definition has parameters and the
  // other has none.
  EXPECT_LT((ProcessDef{"A", process("zzz"), std::vector<PlicoLVar>{pv("x")}}), absent);
  // P is a proper prefix of PQ and so comes first, before the bodies are looked at.
  EXPECT_LT((ProcessDef{"P", process("P"), std::nullopt}),
            (ProcessDef{"PQ", process("A"), std::nullopt}));
  for (const auto& d :
       {absent, empty,
        ProcessDef{"P", process("P"), std::vector<PlicoLVar>{pv("x"), pv("y", 1, "T")}}})
    EXPECT_EQ(roundTrip(d), d);
  const std::string s = utils::show(absent);
  EXPECT_TRUE(s.starts_with("ProcessDef {_pName = \"P\", _pBody = ")) << s;
  EXPECT_TRUE(s.ends_with(", _pVars = Nothing}")) << s;
}

TEST(ExportInfoRecord, OrderTextAndBytes) {
  EXPECT_LT((ExportInfo{"t", "x"}), (ExportInfo{"t", "y"}));
  // The tag decides before the text, so the later text zzz does not matter.
  EXPECT_LT((ExportInfo{"", "zzz"}), (ExportInfo{"t", "x"}));
  // Tags are case-sensitive.
  EXPECT_NE((ExportInfo{"T", "x"}), (ExportInfo{"t", "x"}));
  EXPECT_EQ(utils::toBytes(ExportInfo{"", ""}), B(16, 0));
  EXPECT_EQ(roundTrip(ExportInfo{"", ""}), (ExportInfo{"", ""}));
  // The quote inside the text must appear escaped, so the shown string can still be told apart
  // from its delimiters.
  EXPECT_EQ(utils::show(ExportInfo{"t", "a\"b"}),
            "ExportInfo {_eTag = \"t\", _eText = \"a\\\"b\"}");
  EXPECT_EQ(eText.set(ExportInfo{"t", "x"}, "y"), (ExportInfo{"t", "y"}));
}

}  // namespace translation_element_test
}  // namespace diduro
