// The reasons of contradictory systems as proofs print, show, order, store and rename them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Solver/Simplify/Contradiction.hpp"
#include "term/Codec.hpp"
#include "tests/diduro/Guarded/ConstraintsTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Doc.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace contradiction_test {

using ctest::node;
using term::LNTerm;

// Pins down how a Contradiction value behaves as data: its printed reason, its shown text, its
// bytes, its order, and how variable folds and renaming pass through its fields. The first test is
// driven by a table with one row per alternative of the variant; the others build the few values
// they need. The three node identifiers differ in both name and index, so two swapped fields
// change the text, the bytes and the comparisons. They are constants and the tests share nothing
// else, so the tests can run in any order.
const NodeId kI = node("i", 1), kJ = node("j", 2), kK = node("k", 3);

LNTerm hashOf(const LNTerm& t) {
  return term::fAppNoEq<LNTerm>(term::NoEq{"h", 1, term::Public, term::Constructor}, {t});
}
LNTerm msgVar(const char* n, int i) {
  return term::varTerm(term::LVar(n, term::LSortMsg, i));
}

// Builds an expected encoding: the kind's index byte, then each field's own bytes, with no
// separator or length between the parts.
std::vector<std::uint8_t> concat(std::vector<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One alternative with its expected results. shown0 and shown11 are the texts at precedence 0 and
// 11; at 11 a kind with fields is wrapped in parentheses, while a fieldless one stays bare.
struct KindRow {
  Contradiction c;
  std::string printed, shown0, shown11;
  std::vector<std::uint8_t> bytes;
};

TEST(Contradiction, EveryKindPrintsShowsAndEncodesExactly) {
  const LNTerm t = hashOf(msgVar("x", 4));
  auto node3 = [](const NodeId& a) { return utils::toBytes(a); };
  // Rows must stand in the order of the variant's alternatives, because row n is checked against
  // index n. NodeAfterLast is the thirteenth row, so its bytes are 12, then those of i.1, then
  // those of j.2. Its printed reason names the second node first, unlike its shown text.
  const std::vector<KindRow> rows{
      {Cyclic{}, "cyclic", "Cyclic", "Cyclic", {0}},
      {SubtermCyclic{}, "contradictory subterm store", "SubtermCyclic", "SubtermCyclic", {1}},
      {NonNormalTerms{}, "non-normal terms", "NonNormalTerms", "NonNormalTerms", {2}},
      {ForbiddenExp{},
       "non-normal exponentiation rule instance",
       "ForbiddenExp",
       "ForbiddenExp",
       {3}},
      {ForbiddenBP{},
       "non-normal bilinear pairing rule instance",
       "ForbiddenBP",
       "ForbiddenBP",
       {4}},
      {ForbiddenKD{}, "forbidden KD-fact", "ForbiddenKD", "ForbiddenKD", {5}},
      {ImpossibleChain{}, "impossible chain", "ImpossibleChain", "ImpossibleChain", {6}},
      {ForbiddenChain{}, "forbidden chain", "ForbiddenChain", "ForbiddenChain", {7}},
      {NonInjectiveFactInstance{{kI, kJ, kK}}, "non-injective facts (#i.1,#j.2,#k.3)",
       "NonInjectiveFactInstance (#i.1,#j.2,#k.3)", "(NonInjectiveFactInstance (#i.1,#j.2,#k.3))",
       concat({{8}, node3(kI), node3(kJ), node3(kK)})},
      {IncompatibleEqs{}, "incompatible equalities", "IncompatibleEqs", "IncompatibleEqs", {9}},
      {FormulasFalse{}, "from formulas", "FormulasFalse", "FormulasFalse", {10}},
      {SuperfluousLearn{t, kJ}, "\"h(x.4)\" derived before and after \"#j.2\"",
       "SuperfluousLearn " + utils::show(t) + " #j.2",
       "(SuperfluousLearn " + utils::show(t) + " #j.2)",
       concat({{11}, utils::toBytes(t), node3(kJ)})},
      {NodeAfterLast{{kI, kJ}}, "node #j.2 after last node #i.1", "NodeAfterLast (#i.1,#j.2)",
       "(NodeAfterLast (#i.1,#j.2))", concat({{12}, node3(kI), node3(kJ)})},
      {HiddenFresh{}, "fresh value sent only inside exponents", "HiddenFresh", "HiddenFresh", {13}},
  };
  // An alternative added to the variant without a row stops the test here.
  ASSERT_EQ(rows.size(), std::variant_size_v<Contradiction>);
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const KindRow& r = rows[n];
    SCOPED_TRACE(r.shown0);
    EXPECT_EQ(r.c.index(), n);
    EXPECT_EQ(utils::render(prettyContradiction(r.c)), r.printed);
    std::string at0, at11;
    utils::showsPrec(at0, 0, r.c);
    utils::showsPrec(at11, 11, r.c);
    EXPECT_EQ(at0, r.shown0);
    EXPECT_EQ(at11, r.shown11);
    EXPECT_EQ(utils::toBytes(r.c), r.bytes);
    // Decoding the expected bytes must give back an equal value, so fields have to be read in the
    // order they were written.
    EXPECT_EQ(utils::fromBytes<Contradiction>(r.bytes), r.c);
  }
}

TEST(Contradiction, IndexByteAboveThirteenIsADecodeError) {
  // The fourteen kinds use indices 0 to 13, so 14 is the first byte without a kind and 255 the
  // largest possible. The short input is not itself the error: a fieldless kind such as 13 decodes
  // from a single byte.
  for (std::uint8_t b : {std::uint8_t{14}, std::uint8_t{255}}) {
    const std::vector<std::uint8_t> bytes{b};
    EXPECT_THROW(utils::fromBytes<Contradiction>(bytes), utils::DecodeError);
  }
  // A fieldless element followed by one with two nodes: the round trip works only if each element
  // consumes exactly its own bytes.
  const std::vector<Contradiction> list{FormulasFalse{}, NodeAfterLast{{kI, kJ}}};
  EXPECT_EQ(utils::fromBytes<std::vector<Contradiction>>(utils::toBytes(list)), list);
  EXPECT_EQ(utils::show(list), "[FormulasFalse,NodeAfterLast (#i.1,#j.2)]");
}

TEST(Contradiction, OrderIsByKindThenFieldsInOrder) {
  // The kind's index decides before any field is looked at: 0 for Cyclic and 10 for FormulasFalse
  // both come before 12 for NodeAfterLast.
  const Contradiction cyc = Cyclic{}, last = NodeAfterLast{{kK, kI}};
  EXPECT_LT(cyc, last);
  EXPECT_LT(Contradiction(FormulasFalse{}), last);
  // The first node decides before the second.
  EXPECT_LT(Contradiction(NodeAfterLast{{kI, kK}}), Contradiction(NodeAfterLast{{kJ, kI}}));
  // With equal first nodes the second decides, here j.2 before k.3.
  EXPECT_LT(Contradiction(NodeAfterLast{{kI, kJ}}), Contradiction(NodeAfterLast{{kI, kK}}));
  EXPECT_EQ(Contradiction(NodeAfterLast{{kI, kJ}}), Contradiction(NodeAfterLast{{kI, kJ}}));
  // The same three nodes in other positions make a different value.
  EXPECT_NE(Contradiction(NonInjectiveFactInstance{{kI, kJ, kK}}),
            Contradiction(NonInjectiveFactInstance{{kI, kK, kJ}}));
}

TEST(Contradiction, FreeVariablesAreTheNodeIdsButNoOccurrences) {
  std::vector<term::LVar> seen;
  term::foldFrees([&](const term::LVar& v) { seen.push_back(v); },
                  Contradiction(NodeAfterLast{{kI, kJ}}));
  EXPECT_EQ(seen, (std::vector<term::LVar>{kI, kJ}));

  const term::LVar x("x", term::LSortMsg, 4);
  // The vector is reused, so i.1 and j.2 from the first fold would otherwise precede the new
  // results.
  seen.clear();
  term::foldFrees([&](const term::LVar& v) { seen.push_back(v); },
                  Contradiction(SuperfluousLearn{hashOf(term::varTerm(x)), kK}));
  // The fold reaches x.4 beneath the hash, and visits the term before the node.
  EXPECT_EQ(seen, (std::vector<term::LVar>{x, kK}));

  // These three values hold seven variables between them, yet the fold over occurrences must
  // report none, even for a term that is a bare variable.
  std::size_t occurrences = 0;
  for (const Contradiction& c : {Contradiction(NodeAfterLast{{kI, kJ}}),
                                 Contradiction(NonInjectiveFactInstance{{kI, kJ, kK}}),
                                 Contradiction(SuperfluousLearn{term::varTerm(x), kK})})
    term::foldFreesOcc([&](const term::Occurrence&, const term::LVar&) { ++occurrences; }, {}, c);
  EXPECT_EQ(occurrences, 0u);
}

TEST(Contradiction, MappingRenamesEveryNodeAndKeepsFieldlessKinds) {
  // Only the index moves, by 10, so i.1 becomes i.11; name and sort stay as they were.
  auto bump = [](const term::LVar& v) {
    return term::LVar(v.name, v.sort, v.idx + utils::Integer(10));
  };
  EXPECT_EQ(term::mapFrees(bump, Contradiction(NonInjectiveFactInstance{{kI, kJ, kK}})),
            Contradiction(NonInjectiveFactInstance{{node("i", 11), node("j", 12), node("k", 13)}}));
  // The renaming must reach the term as well as the node: x.4 becomes x.14 and j.2 becomes j.12.
  EXPECT_EQ(term::mapFrees(bump, Contradiction(SuperfluousLearn{msgVar("x", 4), kJ})),
            Contradiction(SuperfluousLearn{msgVar("x", 14), node("j", 12)}));
  EXPECT_EQ(term::mapFrees(bump, Contradiction(ImpossibleChain{})),
            Contradiction(ImpossibleChain{}));
}

}  // namespace contradiction_test
}  // namespace diduro
