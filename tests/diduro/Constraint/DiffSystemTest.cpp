// Diff systems without a proof context: the empty one, order, text and bytes, the graph test,
// and the per-side restrictions of a diff proof context.
#include <gtest/gtest.h>

#include "Diduro/Constraint/DiffSystem.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro::systest {
namespace diff_system_test {

// Pins the start value of a diff system: what it equals, how long its bytes are, how its text
// begins, and that setting a field moves it up in the order.
TEST(DiffSystem, EmptyOneRoundTripsAndComesFirst) {
  const DiffSystem e = emptyDiffSystem();
  EXPECT_EQ(e, DiffSystem{});
  EXPECT_EQ(utils::fromBytes<DiffSystem>(utils::toBytes(e)), e);
  // Five absent optionals and three empty sets, no constructor index.
  EXPECT_EQ(utils::toBytes(e).size(), 4 + 3 * 8 + 1u);
  const std::string text = utils::show(e);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("DiffSystem {_dsProofType = Nothing, _dsSide = Nothing", 0), 0u) << text;
  // An absent proof type sorts before a present one. DiffProofType::None is a value of its own,
  // not the absent state, and sorts after RuleEquivalence.
  EXPECT_LT(e, dsProofType.set(e, DiffProofType::None));
  EXPECT_LT(dsProofType.set(e, DiffProofType::RuleEquivalence),
            dsProofType.set(e, DiffProofType::None));
}

TEST(DiffSystem, SystemFieldDecidesAfterTheEarlierOnes) {
  const DiffSystem base = dsSide.set(emptyDiffSystem(), Side::RHS);
  System s = emptySystem(SourceKind::RefinedSource, true);
  const DiffSystem with = dsSystem.set(base, s);
  // The two differ only in the system field, and the absent system sorts first.
  EXPECT_LT(base, with);
  EXPECT_FALSE(nonEmptyGraphDiff(base));
  // A system that is present but empty still counts as an empty graph.
  EXPECT_FALSE(nonEmptyGraphDiff(with));
  s = insertGoal(s, ActionG{node("i", 1), fct("A", {})});
  // The quote in the rule name is there to test escaping in the shown text below.
  const DiffSystem full = dsCurrentRule.set(dsSystem.set(base, s), std::string("R\"1"));
  EXPECT_TRUE(nonEmptyGraphDiff(full));
  EXPECT_EQ(full._dsSide, Side::RHS);  // setting the system kept the side
  EXPECT_EQ(utils::fromBytes<DiffSystem>(utils::toBytes(full)), full);
  const std::string text = utils::show(full);
  EXPECT_NE(text.find("_dsSide = Just RHS, _dsProofContext = Nothing, _dsSystem = Just (System {"),
            std::string::npos);
  EXPECT_NE(text.find("_dsCurrentRule = Just \"R\\\"1\"}"), std::string::npos) << text;
  // The 0 marks an absent proof type and the 1 a present side. The 2 is then read as the side
  // itself, which has no such constructor, so decoding throws.
  const std::vector<std::uint8_t> badSide{0, 1, 2};
  EXPECT_THROW(utils::fromBytes<DiffSystem>(badSide), utils::DecodeError);
}

TEST(DiffSystem, RestrictionsOfOneSide) {
  const LNGuarded a = gtrue(), b = gfalse(), c = gfalse();
  const std::vector<std::pair<Side, std::vector<LNGuarded>>> rs{
      {Side::LHS, {a}}, {Side::RHS, {b}}, {Side::LHS, {c, a}}};
  // Both LHS entries contribute, in list order: a from the first, then c and a from the third. The
  // second a is not dropped as a duplicate.
  EXPECT_EQ(evaluateRestrictions_restrictions_(Side::LHS, rs), (std::vector<LNGuarded>{a, c, a}));
  EXPECT_EQ(evaluateRestrictions_restrictions_(Side::RHS, rs), (std::vector<LNGuarded>{b}));
  EXPECT_TRUE(evaluateRestrictions_restrictions_(Side::RHS, {}).empty());
}

}  // namespace diff_system_test
}  // namespace diduro::systest
