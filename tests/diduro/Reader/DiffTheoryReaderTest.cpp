// The diff theory reader: header and signature, lemma sides and their refusals, diff lemmas, diff
// rules, restrictions, heuristics kept as read, and its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Reader/Parser.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "tests/diduro/Reader/ReaderTestUtil.hpp"

namespace diff_theory_reader_test {

using namespace diduro;
using namespace diduro::reader;
using namespace reader_test_util;
namespace ps = utils::parsec;

// Each side item as "L:name" or "R:name", in item order.
std::vector<std::string> sides(const OpenDiffDiduro& thy) {
  std::vector<std::string> out;
  // Other item kinds match neither test and add nothing, so a theory holding only rules or diff
  // lemmas gives an empty list.
  for (const auto& item : thy._diffThyItems) {
    if (const auto* l = std::get_if<EitherLemmaItem<ProofSkeleton>>(&item))
      out.push_back((l->lemma.first == Side::LHS ? "L:" : "R:") + l->lemma.second._lName);
    if (const auto* r = std::get_if<EitherRestrictionItem>(&item))
      out.push_back((r->restriction.first == Side::LHS ? "L:" : "R:") +
                    r->restriction.second._rstrName);
  }
  return out;
}
using Sides = std::vector<std::string>;

TEST(DiffTheoryReader, HeaderAndSignature) {
  // The word after `end` must leave no trace: the result is compared below as a whole value.
  const OpenDiffDiduro empty = readDiffOk("diduro E configuration: \"c\" begin end ignored");
  OpenDiffDiduro expected = defaultOpenDiffDiduro(false);
  expected._diffThyName = "E";
  expected._diffThyInFile = "";
  // The configuration text is kept as an item in the theory's item list, without its quotes.
  expected._diffThyItems.push_back(DiffConfigBlockItem{"c"});
  EXPECT_EQ(empty, expected);
  // the terms are read in diff mode, but the theory keeps its signature until a declaration
  EXPECT_EQ(readDiffOk(theory("lemma l: \"All x #i. A(diff(x, x)) @ #i ==> F\""))._diffThySignature,
            emptySignaturePure(false));
  EXPECT_NE(readDiffOk(theory("functions: f/1"))._diffThySignature, emptySignaturePure(false));
  // With "diff" passed in, the signature is the diff one from the start, even though the theory
  // declares nothing.
  EXPECT_EQ(readDiffOk(theory(""), {"diff"})._diffThySignature, emptySignaturePure(true));
  const ParseError e = readDiffErr("diduro T configuration begin end");
  // Columns count from 1: `diduro T ` fills 1 to 9 and `configuration ` 10 to 23, so the error
  // stands on the `b` of `begin`, where the colon is missing.
  EXPECT_EQ(e.pos(), (ps::SourcePos{"<unknown source>", 1, 24}));
  EXPECT_EQ(e.expected(), std::vector<std::string>{"configuration or begin"});
}

TEST(DiffTheoryReader, LemmasAndRestrictionsGoToTheirSides) {
  struct Case {
    std::string items;
    Sides sides;
    std::string refusal;  // empty when the read succeeds
  };
  // A lemma or restriction without a side, or a restriction marked `both`, becomes two items, the
  // right one first, while `[left, right]` gives the left one alone. Lemma names clash per side: x
  // on the left and x on the right can stand together, but an unmarked x after either is refused
  // because one of its two copies is taken. A rule may be repeated word for word, and is refused
  // only when the same name comes with a different body.
  for (const Case& c : std::vector<Case>{
           {"lemma x [left, right]: \"F\"", {"L:x"}, ""},
           {"lemma x: \"F\"", {"R:x", "L:x"}, ""},
           {"lemma x: \"F\"\nlemma x: \"T\"", {}, "duplicate lemma: x"},
           {"lemma x [left]: \"F\"\nlemma x [right]: \"F\"", {"L:x", "R:x"}, ""},
           {"lemma x [left]: \"F\"\nlemma x [right]: \"F\"\nlemma x: \"F\"",
            {},
            "duplicate lemma: x"},
           {"lemma x [left]: \"F\"\nlemma x: \"F\"", {}, "duplicate lemma: x"},
           {"restriction r [left, right]: \"F\"", {"L:r"}, ""},
           {"restriction r [both]: \"F\"\nrestriction s: \"F\"", {"R:r", "L:r", "R:s", "L:s"}, ""},
           {"restriction r [right]: \"F\"\naxiom r: \"F\"", {}, "duplicate restriction: r"},
           {"diffLemma d: \ndiffLemma d:", {}, "duplicate Diff Lemma: d"},
           {"rule A: [] --> []\nrule A: [] --> []", {}, ""},
           {"rule A: [] --> []\nrule A: [] --> [Out(x)]",
            {},
            "duplicate rule or inconsistent names: A"},
       }) {
    if (c.refusal.empty()) {
      EXPECT_EQ(sides(readDiffOk(theory(c.items))), c.sides) << c.items;
    } else {
      // The whole message list is compared, so a second message beside the refusal would fail too.
      EXPECT_EQ(messages(readDiffErr(theory(c.items))), std::vector<std::string>{c.refusal})
          << c.items;
    }
  }
  // the copies put their side first and keep the other attributes
  const OpenDiffDiduro thy = readDiffOk(theory("lemma x [sources]: \"F\""));
  // Item 0 is the right copy, since an unmarked lemma adds its right side first.
  const auto& right = std::get<EitherLemmaItem<ProofSkeleton>>(thy._diffThyItems[0]).lemma.second;
  EXPECT_EQ(right._lAttributes, (std::vector<LemmaAttribute>{RHSLemma{}, SourceLemma{}}));
}

TEST(DiffTheoryReader, ItemsOfItsOwnKinds) {
  // The diff lemma and the lemma are both named d and do not clash.
  const OpenDiffDiduro thy = readDiffOk(
      theory("heuristic: o\nrule (modulo AC) cfoo: [] --> []\nrule (modulo AC) cfoo: [] --> []\n"
             "text{* a *}\ntext{* a *}\ndiffLemma d:\nlemma d: \"F\"\nmacros: m(x) = x"));
  // a bare oracle ranking gets the default oracle name, as in trace theories
  EXPECT_EQ(std::get<OracleRanking>(thy._diffThyHeuristic.at(0)).oracle.oracleRelPath,
            std::optional<std::string>("oracle"));
  // The rule modulo AC is written twice, yet each of the four caches holds it once.
  for (const auto* cache : {&thy._diffThyCacheLeft, &thy._diffThyCacheRight,
                            &thy._diffThyDiffCacheLeft, &thy._diffThyDiffCacheRight})
    EXPECT_EQ(cache->size(), 1u);
  std::vector<std::size_t> kinds;
  for (const auto& item : thy._diffThyItems) kinds.push_back(item.index());
  // Variant indices in reading order: two texts (6), the diff lemma (2), the two sides of lemma d
  // (3) and the macros (5). The heuristic and the rules modulo AC add no item. Reordering the item
  // variant's alternatives changes these numbers.
  EXPECT_EQ(kinds, (std::vector<std::size_t>{6, 6, 2, 3, 3, 5}));
  // items of trace theories only start nothing here
  EXPECT_EQ(readDiffErr(theory("process: 0")).pos(), (ps::SourcePos{"<unknown source>", 3, 8}));
  // A second heuristic is refused even when it equals the first.
  EXPECT_EQ(readDiffErr(theory("heuristic: s\nheuristic: s")).texts(ps::MessageKind::Message),
            std::vector<std::string>{"default heuristic already defined"});
}

}  // namespace diff_theory_reader_test
