// Accountability lemmas and case tests: their printed texts (a keyword only on "lemma"), the case
// tests attached as given, predicates made from case tests, and the records' order and bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Theory/AccLemmaItem.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace acc_lemma_item_test {

using B = std::vector<std::uint8_t>;
using theorytest::syntactic;

// Renders a document with its keywords wrapped in <k> and </k>. Other styles contribute empty
// strings, so apart from these marks the text is that of a plain render.
std::string marked(const utils::Doc& d) {
  return utils::renderHighlighted(utils::RenderStyle{}, d, [](utils::Style s, bool open) {
    return s == utils::Style::Keyword ? (open ? "<k>" : "</k>") : "";
  });
}

// Builds a lemma with a fixed name and formula and no case tests. Two results given the same
// attributes and identifiers are therefore equal until case tests are attached.
AccLemma acc(std::vector<LemmaAttribute> attrs, std::vector<std::string> ids) {
  return AccLemma{"acc",
                  std::move(attrs),
                  std::move(ids),
                  {},
                  syntactic("All #i. B() @ #i ==> Ex #j. C() @ #j")};
}

TEST(AccLemmaPrint, HeadIdentifiersAndFormula) {
  // The formula's text comes from its own printer, so the expectations below pin the layout around
  // it and not the formula syntax. Empty lists will do here, since acc gives each lemma the same
  // formula.
  const std::string f = utils::render(prettySyntacticLNFormula(acc({}, {})._aFormula));
  EXPECT_EQ(utils::render(prettyAccLemma(acc({}, {"t1"}))),
            "lemma acc:\n  t1 accounts for\n  \"" + f + "\"");
  // The repeated t1 shows that identifiers print as listed, with neither sorting nor removal of
  // duplicates.
  EXPECT_EQ(utils::render(prettyAccLemma(acc({SourceLemma{}, HideLemma{"L"}}, {"t1", "t2", "t1"}))),
            "lemma acc [sources, hide_lemma=L]:\n  t1, t2, t1 accounts for\n  \"" + f + "\"");
  // Only "lemma" is a keyword.
  EXPECT_EQ(marked(prettyAccLemma(acc({}, {"t"}))),
            "<k>lemma</k> acc:\n  t accounts for\n  \"" + f + "\"");
  // The name printer stops after the attributes: the identifier x does not appear.
  EXPECT_EQ(utils::render(prettyAccLemmaName(acc({ReuseLemma{}}, {"x"}))), "acc [reuse]");
  // A lemma tactic prints nothing, brackets included when it is alone.
  EXPECT_EQ(utils::render(prettyAccLemmaName(acc({LemmaTactic{"t"}}, {}))), "acc");

  const CaseTest t{"honest", syntactic("Ex #i. Honest() @ #i")};
  const std::string g = utils::render(prettySyntacticLNFormula(t._cFormula));
  EXPECT_EQ(utils::render(prettyCaseTest(t)), "test honest:\n  \"" + g + "\"");
  // The marked text equals the plain one, so "test" carries no keyword style, unlike "lemma"
  // above.
  EXPECT_EQ(marked(prettyCaseTest(t)), "test honest:\n  \"" + g + "\"");
}

TEST(AccLemmaRecord, CaseTestsAreAttachedAsGiven) {
  const CaseTest a{"a", syntactic("Ex #i. A() @ #i")};
  const CaseTest z{"z", syntactic("Ex #i. Z() @ #i")};
  const AccLemma l = acc({}, {"a", "b"});
  // The lemma names a and b, yet attaching an empty list is accepted and leaves it without case
  // tests.
  EXPECT_EQ(defineCaseTests(l, {})._aCaseTests, std::vector<CaseTest>{});
  // The given tests are not matched against the identifiers: z is attached though the lemma does
  // not name it, b stays without a test, and the order z, a is kept.
  const AccLemma d = defineCaseTests(l, {z, a});
  EXPECT_EQ(d._aCaseTests, (std::vector<CaseTest>{z, a}));
  EXPECT_EQ(d._aCaseIdentifiers, l._aCaseIdentifiers);
  EXPECT_EQ(d._aName, l._aName);
  // Differing only in the case tests: different, and ordered by them.
  EXPECT_NE(d, l);
  // The fields before the case tests are equal, so the lists decide, and an empty list sorts
  // before a non-empty one.
  EXPECT_LT(l, d);
  EXPECT_LT(defineCaseTests(l, {a}), defineCaseTests(l, {z}));
}

// A case test becomes a predicate whose parameters are the free variables of its formula. The
// conversion gives nothing when the formula itself applies a predicate, wherever the application
// stands: alone, under a negation and a quantifier, or on a bound variable, as the last three rows
// show.
TEST(AccLemmaRecord, CaseTestToPredicate) {
  struct Case {
    std::string formula;
    // An empty list is not the same as an absent one: it expects a predicate with no parameters,
    // as for a formula without free variables.
    std::optional<std::vector<std::string>> params;  // absent: no predicate
  };
  const Case cases[] = {
      {"Ex #i. A() @ #i", std::vector<std::string>{}},
      // Each free variable once, in variable order, not in order of first occurrence.
      {"Ex #i. A(y, x, y) @ #i", std::vector<std::string>{"x", "y"}},
      {"(Ex #i. A(b) @ #i) & a = b", std::vector<std::string>{"a", "b"}},
      {"P(x)", std::nullopt},
      {"not (Ex #i. A(x) @ #i & P(x))", std::nullopt},
      {"All y. P(y) ==> y = x", std::nullopt},
  };
  for (const auto& c : cases) {
    const CaseTest t{"honest", syntactic(c.formula)};
    auto p = caseTestToPredicate(t);
    // Once presence agrees, one check of p is enough to skip the rows without a predicate before
    // it is dereferenced.
    ASSERT_EQ(p.has_value(), c.params.has_value()) << c.formula;
    if (!p) continue;
    // The predicate's fact is linear, bears the case test's name and has one argument per distinct
    // variable: A(y, x, y) gives arity 2, not 3.
    EXPECT_EQ(p->_pFact.factTag,
              FactTag(ProtoFact{Linear, "honest", static_cast<std::int64_t>(c.params->size())}));
    EXPECT_TRUE(p->_pFact.factAnnotations == FactAnnotations{});
    std::vector<std::string> names;
    for (const auto& v : p->_pFact.factTerms) names.push_back(v.name);
    EXPECT_EQ(names, *c.params) << c.formula;
    // Comparing optionals also fails if the plain conversion of the formula yields nothing, so the
    // predicate's body must be exactly that conversion.
    EXPECT_EQ(std::optional<LNFormula>(p->_pFormula), toLNFormula(t._cFormula));
  }
}

TEST(AccLemmaRecord, BytesAndTexts) {
  const CaseTest t{"c", syntactic("Ex #i. A() @ #i")};
  // The expected bytes are the name's encoding followed directly by the formula's, with no
  // constructor byte in front.
  B want = utils::toBytes(std::string("c"));
  const B f = utils::toBytes(t._cFormula);
  want.insert(want.end(), f.begin(), f.end());
  EXPECT_EQ(utils::toBytes(t), want);
  // An attribute, an identifier and an attached case test leave no list empty, so the round trip
  // covers the elements of each.
  const AccLemma l = defineCaseTests(acc({RHSLemma{}}, {"c"}), {t});
  EXPECT_EQ(theorytest::roundTrip(l), l);
  EXPECT_EQ(theorytest::roundTrip(t), t);
  // The comparison ends where the case test's formula begins, so the text of formulas is not
  // pinned here.
  EXPECT_TRUE(utils::show(l).starts_with(
      "AccLemma {_aName = \"acc\", _aAttributes = [RHSLemma], _aCaseIdentifiers = [\"c\"], "
      "_aCaseTests = [CaseTest {_cName = \"c\", _cFormula = "));
}

}  // namespace acc_lemma_item_test
}  // namespace diduro
