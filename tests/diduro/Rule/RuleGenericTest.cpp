// Generic traversal of rule values: descriptions, immediate fields in order, building values.
#include <gtest/gtest.h>

#include "Diduro/Rule/RuleGeneric.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"

namespace diduro {
namespace rule_generic_test {

using namespace diduro::testing;

// The type of each child, as a short word.
struct Kind {
  template <class T>
  std::string operator()(const T&) const {
    // The type must match exactly; the const and the reference are already stripped by deduction,
    // and what is not listed counts as "other".
    if constexpr (std::is_same_v<T, utils::ByteString>)
      return "bytes";
    else if constexpr (std::is_same_v<T, std::int64_t>)
      return "int";
    else if constexpr (std::is_same_v<T, bool>)
      return "bool";
    else if constexpr (std::is_same_v<T, std::string>)
      return "text";
    else if constexpr (std::is_same_v<T, std::vector<LNFact>>)
      return "facts";
    else if constexpr (std::is_same_v<T, std::vector<term::LNTerm>>)
      return "terms";
    else
      return "other";
  }
};

TEST(RuleGeneric, DescriptionsAndChildren) {
  // Constructor indexes count from one while dt.constrs counts from zero, so IEqualityRule, the
  // ninth, sits at position 8. Field names are empty here because the fields are positional.
  const ConstrDesc& d = toConstr(IntrRuleACInfo(destr("f", 1)));
  EXPECT_EQ(d.index, 2);
  EXPECT_EQ(d.name, "DestrRule");
  EXPECT_TRUE(d.fieldNames.empty());
  const auto& dt = genericDataType(utils::Tag<IntrRuleACInfo>{});
  EXPECT_EQ(dt.name, "Diduro.Model.Rule.IntrRuleACInfo");
  ASSERT_EQ(dt.constrs.size(), 9u);
  EXPECT_EQ(dt.constrs[8].name, "IEqualityRule");
  // Comparing addresses shows that toConstr hands out the descriptor stored in the data type, not
  // a copy.
  EXPECT_EQ(&toConstr(IntrRuleACInfo(IEqualityRule{})), &dt.constrs[8]);

  auto r = protoAC("A", {}, {});
  // The children are the info, premises, conclusions, actions and new variables, in that order.
  EXPECT_EQ(gmapQ<std::string>(Kind{}, r),
            (std::vector<std::string>{"other", "facts", "facts", "facts", "terms"}));
  EXPECT_EQ(toConstr(r).fieldNames[2], "_rConcs");
  EXPECT_EQ(gmapQ<std::string>(Kind{}, IntrRuleACInfo(destr("f"))),
            (std::vector<std::string>{"bytes", "int", "bool", "bool"}));
  EXPECT_TRUE(gmapQ<std::string>(Kind{}, IntrRuleACInfo(CoerceRule{})).empty());
  EXPECT_TRUE(gmapQ<std::string>(Kind{}, ProtoRuleName(FreshRule{})).empty());
  EXPECT_EQ(gmapQ<std::string>(Kind{}, ProtoRuleName(stand("x"))).size(), 1u);
  EXPECT_EQ(gmapQi<std::string>(4, Kind{}, r), "terms");
  // Child positions count from zero, so with five children 4 is the last one and 5 is a fatal
  // error.
  EXPECT_THROW(gmapQi<std::string>(5, Kind{}, r), utils::FatalError);
}

TEST(RuleGeneric, Unfold) {
  int asked = 0;
  // gunfold calls this once per field with a tag naming the type it needs; the counter shows how
  // many fields were requested.
  auto k = [&](auto tag) {
    ++asked;
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, utils::ByteString>)
      return utils::ByteString{"g"};
    else
      return T{};
  };
  const auto& dt = genericDataType(utils::Tag<IntrRuleACInfo>{});
  EXPECT_EQ(gunfold<IntrRuleACInfo>(k, dt.constrs[0]), constr("g"));
  EXPECT_EQ(asked, 1);
  // The index alone picks the constructor, even though the copied descriptor still carries the
  // name of the first. Index 9 is the last constructor, and 0 and 10, which are out of range, fall
  // back to it.
  for (int i : {0, 9, 10}) {
    ConstrDesc c = dt.constrs[0];
    c.index = i;
    EXPECT_EQ(gunfold<IntrRuleACInfo>(k, c), IntrRuleACInfo(IEqualityRule{}));
  }
  // The count stays at 1 because a constructor without fields requests nothing.
  EXPECT_EQ(asked, 1);
  EXPECT_THROW(gunfold<IntrRuleACInfo>(k, dt.constrs[0], ConstrRep::IntRep), utils::FatalError);
  asked = 0;
  auto attrs = gunfold<RuleAttributes>(k, genericDataType(utils::Tag<RuleAttributes>{}).constrs[0]);
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(attrs, memptyAttributes());
}

// The fold, the maps and the casts reach the same children in the same order as gmapQ.
TEST(RuleGeneric, FoldMapsAndCasts) {
  const auto r = protoAC("A", {}, {});
  // The second function turns the constructor into the starting value "Rule"; the first then
  // appends one word per child.
  const std::string kinds =
      gfoldl([](std::string acc, const auto& c) { return acc + " " + Kind{}(c); },
             [](const ConstrDesc& c) { return std::string(c.name); }, r);
  EXPECT_EQ(kinds, "Rule other facts facts facts terms");
  auto op = [](std::string a, std::string b) { return "(" + a + "+" + b + ")"; };
  const IntrRuleACInfo d = destr("f", 3);
  // The left fold starts with r and the first child; the right fold below starts with r and the
  // last one.
  EXPECT_EQ(gmapQl(op, std::string("r"), Kind{}, d), "((((r+bytes)+int)+bool)+bool)");
  EXPECT_EQ(gmapQr(op, std::string("r"), Kind{}, d), "(bytes+(int+(bool+(bool+r))))");

  // Every integer child counted down; a step that only takes integers replaces only the count.
  auto down = [](const auto& c) {
    using T = std::remove_cvref_t<decltype(c)>;
    // Each branch returns the type of the child itself, which rebuilding the value requires.
    if constexpr (std::is_same_v<T, std::int64_t>)
      return T(c - 1);
    else
      return c;
  };
  EXPECT_EQ(gmapT(down, d), destr("f", 2));
  int calls = 0;
  auto onlyInts = [&](const auto& c) -> std::optional<std::remove_cvref_t<decltype(c)>> {
    ++calls;
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(c)>, std::int64_t>) return c - 1;
    return std::nullopt;
  };
  // gmapM gives up at the first child that fails, here the name bytes, so the step runs once.
  EXPECT_FALSE(gmapM(onlyInts, d));
  EXPECT_EQ(calls, 1);
  calls = 0;
  // gmapMp visits the four children, keeps those whose step fails and succeeds because the count
  // changed from 3 to 2.
  EXPECT_EQ(gmapMp(onlyInts, d), destr("f", 2));
  EXPECT_EQ(calls, 4);
  calls = 0;
  // With no children there is nothing to change, so the result is empty and the step is never
  // called.
  EXPECT_FALSE(gmapMo(onlyInts, IntrRuleACInfo(CoerceRule{})));
  EXPECT_EQ(calls, 0);

  auto name = [](auto tag) { return std::string(genericDataType(tag).name); };
  // The cast yields a result only if the value is an instance of the named template; otherwise it
  // is empty.
  EXPECT_EQ(dataCast1<Rule>(name, r), "Diduro.Model.Rule.Rule");
  EXPECT_FALSE(dataCast1<Rule>(name, memptyAttributes()));
  EXPECT_FALSE(dataCast2<Process>(name, r));
}

}  // namespace rule_generic_test
}  // namespace diduro
