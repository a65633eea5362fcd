// The parts of the proof context that need no Maude: classified rules and sides.
#include <gtest/gtest.h>

#include "Diduro/Constraint/ProofContext.hpp"
#include "Diduro/Model/FactView.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace proof_context_test {

using namespace testing;  // NOLINT(google-build-using-namespace)
using Rules = std::vector<RuleAC>;

// Constants in one file are initialised from top to bottom, so x must stay above the rules that
// use it.
const term::LNTerm x = var("x", term::LSortMsg, 0);
const RuleAC p1 = protoAC("p1", {}, {st("S", {x})}, {st("A", {x})});
// This is the one rule of the four without actions, so it is the one that nonSilentRules has to
// drop.
const RuleAC p2 = protoAC("p2", {st("S", {x})}, {});
const RuleAC d1 = intrAC(destr("fst"), {kdFact(x)}, {kdFact(x)}, {st("D", {x})});
const RuleAC c1 = intrAC(constr("pair"), {kuFact(x)}, {kuFact(x)}, {kuFact(x)});

TEST(ClassifiedRules, JoinsAllAndKeepsTheRulesWithActions) {
  const ClassifiedRules rs{{p1, p2}, {d1}, {c1}};
  // The joined order is protocol, destruction, construction, whatever the order in which a caller
  // thinks of the groups; filtering keeps that order.
  EXPECT_EQ(joinAllRules(rs), (Rules{p1, p2, d1, c1}));
  EXPECT_EQ(nonSilentRules(rs), (Rules{p1, d1, c1}));
  EXPECT_TRUE(joinAllRules(emptyClassifiedRules()).empty());
  EXPECT_TRUE(nonSilentRules(emptyClassifiedRules()).empty());
  const ClassifiedRules silent{{p2, p2}, {}, {p2}};
  EXPECT_TRUE(nonSilentRules(silent).empty());
  EXPECT_EQ(joinAllRules(silent).size(), 3u);  // duplicates stay
  // A rule present in two groups is returned twice, as the groups are not merged.
  const ClassifiedRules twice{{p1}, {p1}, {}};
  EXPECT_EQ(nonSilentRules(twice), (Rules{p1, p1}));
}

TEST(ClassifiedRules, AccessorsOrderAndBytes) {
  const ClassifiedRules rs{{p1, p2}, {d1}, {c1}};
  const ClassifiedRules set = crDestruct.set(rs, {});
  EXPECT_EQ(set._crProtocol, rs._crProtocol);
  EXPECT_EQ(set._crConstruct, rs._crConstruct);
  EXPECT_TRUE(set._crDestruct.empty());
  EXPECT_NE((ClassifiedRules{{p2, p1}, {d1}, {c1}}), rs);  // order within a list counts
  // The protocol lists decide first: {p1} is a proper prefix of {p1, p2} and so is smaller, even
  // though its destruction list is the longer one.
  EXPECT_LT((ClassifiedRules{{p1}, {d1, d1}, {}}), (ClassifiedRules{{p1, p2}, {}, {}}));
  // Each of the three empty lists is written as an eight-byte count of zero, 3 * 8 = 24 bytes.
  EXPECT_EQ(utils::toBytes(emptyClassifiedRules()), std::vector<std::uint8_t>(24, 0));
  EXPECT_EQ(utils::fromBytes<ClassifiedRules>(utils::toBytes(rs)), rs);
  EXPECT_EQ(utils::show(emptyClassifiedRules()),
            "ClassifiedRules {_crProtocol = [], _crDestruct = [], _crConstruct = []}");
}

TEST(ClassifiedRules, DestructionRuleFlags) {
  // The last two arguments of destr are the subterm flag and the constant flag; each rule sets
  // exactly one of them.
  const RuleAC sub = intrAC(destr("a", 0, true, false), {}, {});
  const RuleAC con = intrAC(destr("b", 0, false, true), {}, {});
  EXPECT_TRUE(allDestrRulesSubterm(ClassifiedRules{{p1}, {}, {c1}}));  // none: vacuously
  EXPECT_FALSE(someDestrRuleConstantRHS(ClassifiedRules{{p1}, {}, {c1}}));
  EXPECT_TRUE(allDestrRulesSubterm(ClassifiedRules{{}, {sub}, {}}));
  // The single rule con settles both questions: it lacks the subterm flag, so "all" fails, and it
  // has the constant flag, so "some" holds.
  EXPECT_FALSE(allDestrRulesSubterm(ClassifiedRules{{}, {sub, con}, {}}));
  EXPECT_TRUE(someDestrRuleConstantRHS(ClassifiedRules{{}, {sub, con}, {}}));
  // The equality rule is a destruction rule of the solver but carries no flags.
  EXPECT_TRUE(allDestrRulesSubterm(ClassifiedRules{{}, {intrAC(IEqualityRule{}, {}, {})}, {}}));
}

TEST(Side, ReadsExactlyTheTwoIdentifiers) {
  using Reads = std::vector<std::pair<Side, std::string_view>>;
  // Each read pairs the side with the unread rest, and an empty list means no parse. Blanks before
  // the identifier are skipped, while those after it stay in the rest. The identifier is read
  // whole, so "LHSx" and "LHS_" do not count as LHS followed by a rest.
  const std::pair<const char*, Reads> cases[] = {
      {"LHS", {{Side::LHS, ""}}},
      {"  RHS", {{Side::RHS, ""}}},
      {"(LHS)", {{Side::LHS, ""}}},
      {" ( ( RHS ) ) ", {{Side::RHS, " "}}},
      {"LHS more", {{Side::LHS, " more"}}},
      {"lhs", {}},
      {"Left", {}},
      {"LHSx", {}},
      {"LHS_", {}},
      {"", {}},
      {"((LHS)", {}},
  };
  for (const auto& [text, reads] : cases) EXPECT_EQ(readsPrecSide(0, text), reads) << text;
  // A constructor without arguments needs no parentheses at any precedence, so 11 reads the same
  // as 0.
  EXPECT_EQ(readsPrecSide(11, "LHS"), (Reads{{Side::LHS, ""}}));
  EXPECT_EQ(readsPrecSide(0, utils::show(Side::RHS)), (Reads{{Side::RHS, ""}}));
  using ListReads = std::vector<std::pair<std::vector<Side>, std::string_view>>;
  // Blanks and parentheses are accepted around the elements, and the text after the closing
  // bracket is left as the rest. A trailing comma promises another element, so that list does not
  // parse.
  EXPECT_EQ(readListSide(" [ LHS , (RHS) ]x"), (ListReads{{{Side::LHS, Side::RHS}, "x"}}));
  EXPECT_EQ(readListSide("[]"), (ListReads{{{}, ""}}));
  EXPECT_TRUE(readListSide("[LHS,]").empty());
}

TEST(Side, TextBytesAndOpposite) {
  EXPECT_EQ(opposite(opposite(Side::LHS)), Side::LHS);
  EXPECT_EQ(opposite(Side::LHS), Side::RHS);
  EXPECT_LT(Side::LHS, Side::RHS);
  std::string out;
  utils::showsPrec(out, 11, Side::LHS);
  EXPECT_EQ(out, "LHS");
  EXPECT_EQ(utils::show(std::vector{Side::LHS, Side::RHS}), "[LHS,RHS]");
  // A side is one byte, 0 for LHS and 1 for RHS. The value 2 is out of range and must be refused,
  // not cast to a Side.
  EXPECT_EQ(utils::toBytes(Side::RHS), std::vector<std::uint8_t>{1});
  const std::vector<std::uint8_t> two{2};
  EXPECT_THROW(utils::fromBytes<Side>(two), utils::DecodeError);
  // Eight bytes hold the count 1 and one byte holds LHS, nine in all.
  EXPECT_EQ(utils::toBytes(std::vector{Side::LHS}),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

}  // namespace proof_context_test
}  // namespace diduro
