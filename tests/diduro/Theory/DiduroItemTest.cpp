// The two item types: the first byte of each alternative, the side byte, lists, decoding failures,
// the order across alternatives (each type its own), debug texts and the two mappings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Theory/DiduroItem.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/RuleItem.hpp"
#include "Diduro/Theory/TranslationElement.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace diduro_item_test {

using B = std::vector<std::uint8_t>;
using theorytest::roundTrip;
using TItem = DiduroItem<OpenProtoRule, ProofSkeleton, TranslationElement>;
using DItem = DiffDiduroItem<DiffProtoRule, OpenProtoRule, DiffProofSkeleton, ProofSkeleton>;

// Pins down the byte form, order, debug text and mappings of the trace and diff item variants. Two
// sample lists hold one item of each alternative, placed so that the list position equals the
// variant index, and the tests depend on that order when they pick items by number. The small
// builders vary only the name, so a difference in order or output can be traced to the name, the
// side or the alternative.
OpenProtoRule openRule(const char* name) {
  return OpenProtoRule{testing::protoE(testing::stand(name), {testing::st("A", {})}, {}), {}};
}
// Formula, attributes and proof are fixed, with the proof left unproven, so two of these lemmas
// differ only by name.
ProtoLemma<LNFormula, ProofSkeleton> lemma(const char* name) {
  return Lemma(std::string(name), std::string(""), false, AllTraces, theorytest::formulaPool()[2],
               std::optional<LNFormula>(), {}, unprovenProof());
}
// Builds the macro with parameter x and body h(x), whatever its name.
term::LNMacro macro(const char* name) {
  return term::LNMacro{
      name, {term::LVar("x", term::LSortMsg, 0)}, testing::app("h", {testing::var("x")})};
}

// The order must follow the alternatives of the variant: the byte test expects item i to start
// with byte i, and the mapping test takes the translation item from index 7.
std::vector<TItem> traceItems() {
  return {RuleItem<OpenProtoRule>{openRule("R")},
          LemmaItem<ProofSkeleton>{lemma("L")},
          RestrictionItem{Restriction{"r", theorytest::formulaPool()[3], std::nullopt}},
          TextItem{{"section", "body"}},
          ConfigBlockItem{"--auto-sources"},
          PredicateItem{Predicate{Fact<term::LVar>{ProtoFact{Linear, "P", 0}, {}, {}},
                                  theorytest::formulaPool()[2]}},
          MacroItem{{macro("m"), macro("n")}},
          TranslationItem<TranslationElement>{SignatureBuiltin{"hashing"}}};
}
// Ordered by the alternatives of the diff variant, which differ from the trace ones. Later tests
// rely on the either-rule at 1, the diff lemma at 2 and the either-lemma at 3.
std::vector<DItem> diffItems() {
  return {DiffRuleItem<DiffProtoRule>{DiffProtoRule{openRule("D")._oprRuleE, std::nullopt}},
          EitherRuleItem<OpenProtoRule>{{Side::RHS, openRule("R")}},
          DiffLemmaItem<DiffProofSkeleton>{unprovenDiffLemma("eq", {})},
          EitherLemmaItem<ProofSkeleton>{{Side::LHS, lemma("L")}},
          EitherRestrictionItem{
              {Side::RHS, Restriction{"r", theorytest::formulaPool()[3], std::nullopt}}},
          DiffMacroItem{{macro("m")}},
          DiffTextItem{{"", "note"}},
          DiffConfigBlockItem{"c"}};
}

TEST(DiduroItemBytes, FirstBytesListsAndSides) {
  const auto ts = traceItems();
  for (std::size_t i = 0; i < ts.size(); ++i) EXPECT_EQ(utils::toBytes(ts[i])[0], i);
  const auto ds = diffItems();
  for (std::size_t i = 0; i < ds.size(); ++i) EXPECT_EQ(utils::toBytes(ds[i])[0], i);
  // The same kind of item has different numbers in the two variants: macros are 6 and 5, texts 3
  // and 6. Bytes of one variant therefore cannot be read as the other.
  EXPECT_TRUE(std::holds_alternative<MacroItem>(ts[6]) &&
              std::holds_alternative<DiffMacroItem>(ds[5]));
  EXPECT_TRUE(std::holds_alternative<TextItem>(ts[3]) &&
              std::holds_alternative<DiffTextItem>(ds[6]));

  for (Side s : {Side::LHS, Side::RHS}) {
    // An either-rule is its alternative number 1, then one byte for the side, then the rule's own
    // bytes with nothing in between.
    B want{1, static_cast<std::uint8_t>(s)};
    const B rule = utils::toBytes(openRule("R"));
    want.insert(want.end(), rule.begin(), rule.end());
    EXPECT_EQ(utils::toBytes(DItem(EitherRuleItem<OpenProtoRule>{{s, openRule("R")}})), want);
  }
  // A list starts with its length in eight bytes, so the empty list is eight zeros.
  EXPECT_EQ(utils::toBytes(std::vector<TItem>{}), B(8, 0));
  const B three = utils::toBytes(std::vector<TItem>(ts.begin(), ts.begin() + 3));
  // The length is written with the highest byte first, so 3 ends up in the last of the eight
  // bytes.
  EXPECT_EQ(B(three.begin(), three.begin() + 8), (B{0, 0, 0, 0, 0, 0, 0, 3}));

  // The macro name goes out as a byte string: count, then the bytes.
  const B m = utils::toBytes(TItem(MacroItem{{macro("m")}}));
  // The 18 bytes are the alternative 6, an eight-byte macro count of 1, an eight-byte name length
  // of 1 and the letter m.
  EXPECT_EQ(B(m.begin(), m.begin() + 18),
            (B{6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 'm'}));

  // Both variants have eight alternatives, 0 to 7, so 8 is the first number that must be refused
  // and 255 the largest a byte can hold.
  for (const B& bad : {B{8}, B{255}}) {
    EXPECT_THROW(utils::fromBytes<TItem>(bad), utils::DecodeError);
    EXPECT_THROW(utils::fromBytes<DItem>(bad), utils::DecodeError);
  }
  // Byte 1 of this item is the side. Setting it to 2 leaves the rest intact, so the decoding can
  // only fail on the side.
  B badSide = utils::toBytes(ds[1]);
  badSide[1] = 2;
  EXPECT_THROW(utils::fromBytes<DItem>(badSide), utils::DecodeError);

  for (const auto& t : ts) EXPECT_EQ(roundTrip(t), t) << utils::show(t);
  for (const auto& d : ds) EXPECT_EQ(roundTrip(d), d) << utils::show(d);
  EXPECT_EQ(roundTrip(ts), ts);
}

TEST(DiduroItemOrder, IndexFirstEachTypeItsOwn) {
  // Every rule item below every lemma item, whatever the payloads.
  EXPECT_LT(TItem(RuleItem<OpenProtoRule>{openRule("zzz")}),
            TItem(LemmaItem<ProofSkeleton>{lemma("")}));
  // Text is 3 and macros 6 in the trace variant, so even an empty macro list ranks higher. The
  // next check shows the reverse in the diff variant, where macros are 5 and texts 6.
  EXPECT_LT(TItem(TextItem{{"zzz", "zzz"}}), TItem(MacroItem{}));
  EXPECT_LT(DItem(DiffMacroItem{{macro("zzz")}}), DItem(DiffTextItem{{"", ""}}));
  // The side is compared before the lemma, so the left z ranks below the right a.
  EXPECT_LT(DItem(EitherLemmaItem<ProofSkeleton>{{Side::LHS, lemma("z")}}),
            DItem(EitherLemmaItem<ProofSkeleton>{{Side::RHS, lemma("a")}}));
  EXPECT_LT(TItem(TextItem{{"h", "a"}}), TItem(TextItem{{"h", "b"}}));
  // The header decides first, and a proper prefix is smaller: h comes before hh whatever the
  // bodies are.
  EXPECT_LT(TItem(TextItem{{"h", "zzz"}}), TItem(TextItem{{"hh", ""}}));
  // Macros by name bytewise, then parameters, then body.
  EXPECT_LT(TItem(MacroItem{{macro("m")}}), TItem(MacroItem{{macro("n")}}));
  // A list that is a prefix of another is the smaller one; the extra macro's name a does not
  // matter.
  EXPECT_LT(TItem(MacroItem{{macro("m")}}), TItem(MacroItem{{macro("m"), macro("a")}}));
  // Bytes must compare as unsigned: Z is 0x5A and the other name starts with 0xC3, which a signed
  // char would treat as negative and rank first.
  EXPECT_LT(TItem(MacroItem{{macro("Z")}}), TItem(MacroItem{{macro("\xc3\xa9")}}));
}

// Precedence 11 is that of a function argument, so only there does the text need parentheses; 0
// and 10 give the bare form.
TEST(DiduroItemShow, AlternativeNameAndPayloadAtArgumentPrecedence) {
  for (int level : {0, 10, 11}) {
    std::string out;
    utils::showsPrec(out, level, TItem(ConfigBlockItem{"abc"}));
    EXPECT_EQ(out, level < 11 ? "ConfigBlockItem \"abc\"" : "(ConfigBlockItem \"abc\")");
  }
  EXPECT_EQ(utils::show(TItem(TextItem{{"h", "b"}})), "TextItem (\"h\",\"b\")");
  // Only the first 37 characters are compared, enough to cover the alternative, the side and the
  // start of the rule record.
  EXPECT_EQ(
      utils::show(DItem(EitherRuleItem<OpenProtoRule>{{Side::LHS, openRule("R")}})).substr(0, 37),
      "EitherRuleItem (LHS,OpenProtoRule {_o");
  EXPECT_EQ(utils::show(TItem(MacroItem{{macro("m")}})), "MacroItem [(\"m\",[x],h(x))]");
  EXPECT_EQ(utils::show(DItem(DiffMacroItem{})), "DiffMacroItem []");
  EXPECT_TRUE(utils::show(TItem(LemmaItem<ProofSkeleton>{lemma("L")}))
                  .starts_with("LemmaItem (Lemma {_lName = \"L\""));
  EXPECT_EQ(utils::show(std::vector<TItem>{ConfigBlockItem{"a"}, TextItem{{"h", "b"}}}),
            "[ConfigBlockItem \"a\",TextItem (\"h\",\"b\")]");
}

// The mapping has to rebuild each item in a variant of another type while keeping its alternative
// and leaving the other payloads equal.
TEST(DiduroItemMapping, OnlyTheLastParameterChanges) {
  int calls = 0;
  auto count = [&calls](const TranslationElement& e) {
    ++calls;
    return e.index();
  };
  for (const auto& t : traceItems()) {
    auto m = mapDiduroItemElement(count, t);
    EXPECT_EQ(m.index(), t.index());
    if (const auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&m)) {
      EXPECT_EQ(l->lemma, std::get<LemmaItem<ProofSkeleton>>(t).lemma);
    }
    if (const auto* e = std::get_if<TranslationItem<std::size_t>>(&m)) {
      // The mapped value is the index of the translation element, and the sample's signature
      // builtin has index 2.
      EXPECT_EQ(e->element, 2u);
    }
  }
  // One call in total shows that the function is applied to the translation item and to none of
  // the other seven.
  EXPECT_EQ(calls, 1);
  auto r = replaceDiduroItemElement(std::monostate{}, traceItems()[7]);
  EXPECT_TRUE(std::holds_alternative<TranslationItem<std::monostate>>(r));

  const auto ds = diffItems();
  auto sized = [](const ProofSkeleton& p) { return treeSize(p); };
  // A diff lemma carries a proof of the other proof type, so this mapping must pass it through
  // unchanged.
  auto d = mapDiffDiduroItemSideProof(sized, ds[2]);
  EXPECT_EQ(std::get<DiffLemmaItem<DiffProofSkeleton>>(d).lemma,
            std::get<DiffLemmaItem<DiffProofSkeleton>>(ds[2]).lemma);
  auto e = mapDiffDiduroItemSideProof(sized, ds[3]);
  const auto& el = std::get<EitherLemmaItem<std::size_t>>(e).lemma;
  EXPECT_EQ(el.first, Side::LHS);
  // The unproven skeleton has size 1, which now stands in the proof's place; the side and the name
  // are kept.
  EXPECT_EQ(el.second._lProof, 1u);
  EXPECT_EQ(el.second._lName, "L");
  auto rep = replaceDiffDiduroItemSideProof(std::string("p"), ds[3]);
  EXPECT_EQ(std::get<EitherLemmaItem<std::string>>(rep).lemma.second._lProof, "p");
}

}  // namespace diduro_item_test
}  // namespace diduro
