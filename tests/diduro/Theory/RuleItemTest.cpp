// Rule records and the closed rule cache: names, order and debug texts of the three rule forms,
// the cache's lazily computed fields, and round trips of the encoding.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Diduro/Theory/RuleItem.hpp"
#include "tests/diduro/Guarded/ConstraintsTestUtil.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace rule_item_test {

using B = std::vector<std::uint8_t>;
using testing::protoE;
using testing::st;
using testing::stand;
using theorytest::roundTrip;

// Builds small rule records and closed rule caches by hand and compares them by equality, order,
// show text and encoded bytes. The helpers at the top feed the tests: rules made with the same
// helper share their facts and differ only by name, so a name decides each comparison between
// them. The filled sample cache is rebuilt on demand and compares equal each time, which lets
// later tests use a fresh one as the expected value. Laziness is observed through run counters and
// isComputed, so in that test the order of reads and checks matters.
ProtoRuleAC protoACRule(const char* name) {
  return ProtoRuleAC{testing::acInfo(stand(name)), {st("A", {})}, {st("B", {})}, {}, {}};
}
ProtoRuleE eRule(const char* name) {
  return protoE(stand(name), {st("A", {})}, {st("B", {})});
}
// Gives the expected name in the form that ruleName returns for a protocol rule, so the tests
// compare whole names and not their texts.
RuleName named(const char* n) {
  return ProtoInfo<ProtoRuleName>{stand(n)};
}

TEST(RuleRecords, NamesComeFromTheRuleTheRecordIsAbout) {
  // The variants bear other names than the rule, so the answer R can only come from the rule
  // itself and not from the variant list.
  EXPECT_EQ(ruleName(OpenProtoRule{eRule("R"), {protoACRule("R_v1"), protoACRule("R_v2")}}),
            named("R"));
  // A closed rule made from a hand-given variant bears the variant's name.
  EXPECT_EQ(ruleName(ClosedProtoRule{eRule("R"), protoACRule("R_v1")}), named("R_v1"));
  // The two sides are named L and Rt, so D shows that the name is taken from the outer rule even
  // when a left and right pair is present.
  EXPECT_EQ(ruleName(DiffProtoRule{eRule("D"), std::pair{OpenProtoRule{eRule("L"), {}},
                                                         OpenProtoRule{eRule("Rt"), {}}}}),
            named("D"));
  // Checked while compiling: a record type that stops meeting the concept breaks the build before
  // a test runs.
  static_assert(HasRuleName<OpenProtoRule> && HasRuleName<ClosedProtoRule> &&
                HasRuleName<DiffProtoRule>);
}

TEST(RuleRecords, OrderAndDebugTexts) {
  // Both records hold the same rule and the same two variants, only in opposite order. The
  // variants compare as a sequence, so the first position decides: a comes before b, which puts ab
  // before ba.
  const OpenProtoRule ab{eRule("R"), {protoACRule("a"), protoACRule("b")}};
  const OpenProtoRule ba{eRule("R"), {protoACRule("b"), protoACRule("a")}};
  EXPECT_NE(ab, ba);
  EXPECT_LT(ab, ba);
  EXPECT_LT((OpenProtoRule{eRule("R"), {protoACRule("a")}}), ab);  // a proper prefix first
  const DiffProtoRule bare{eRule("D"), std::nullopt};
  const DiffProtoRule projected{
      eRule("D"), std::pair{OpenProtoRule{eRule("L"), {}}, OpenProtoRule{eRule("R"), {}}}};
  // The rules are equal, so the optional pair decides, and an absent value orders before a present
  // one.
  EXPECT_LT(bare, projected);

  const std::string open = utils::show(OpenProtoRule{eRule("R"), {}});
  // Only the beginning and the end of the text are pinned. The text of the inner rule lies between
  // them, so a change in how rules are shown further inside does not break this check.
  EXPECT_TRUE(open.starts_with("OpenProtoRule {_oprRuleE = Rule {")) << open;
  EXPECT_TRUE(open.ends_with(", _oprRuleAC = []}")) << open;
  EXPECT_TRUE(utils::show(bare).ends_with(", _dprLeftRight = Nothing}"));
  const std::string p = utils::show(projected);
  EXPECT_NE(p.find(", _dprLeftRight = Just (OpenProtoRule {"), std::string::npos) << p;
  std::string at11;
  // Precedence 11 is the one for a constructor's argument in the Haskell show convention, so the
  // record text must be wrapped in parentheses here, unlike the plain show above.
  utils::showsPrec(at11, 11, ClosedProtoRule{eRule("R"), protoACRule("R")});
  EXPECT_TRUE(at11.starts_with("(ClosedProtoRule {_cprRuleE = ") && at11.ends_with("})")) << at11;
}

TEST(RuleRecords, EncodingsRoundTrip) {
  const ClosedProtoRule closed{eRule("R"), protoACRule("R_v")};
  // The expected bytes are the encodings of the two fields one after the other, with no tag or
  // length between them. A new or reordered field changes this layout.
  B want = utils::toBytes(closed._cprRuleE);
  B ac = utils::toBytes(closed._cprRuleAC);
  want.insert(want.end(), ac.begin(), ac.end());
  EXPECT_EQ(utils::toBytes(closed), want);
  EXPECT_EQ(roundTrip(closed), closed);
  // One record has no variants and the other has two, so both an empty and a filled list pass
  // through the decoder.
  for (const auto& o : {OpenProtoRule{eRule("R"), {}},
                        OpenProtoRule{eRule("R"), {protoACRule("x"), protoACRule("y")}}})
    EXPECT_EQ(roundTrip(o), o);
  for (const auto& d :
       {DiffProtoRule{eRule("D"), std::nullopt},
        DiffProtoRule{eRule("D"), std::pair{OpenProtoRule{eRule("L"), {protoACRule("v")}},
                                            OpenProtoRule{eRule("R"), {}}}}})
    EXPECT_EQ(roundTrip(d), d);
}

// ---- the cache ----

Source actionSource(const char* fact) {
  // The goal's fact is the only part that varies, so sources for A and B differ by the fact alone.
  // Each has a single case, c, with an empty raw system.
  return Source{ActionG{ctest::node("i"), st(fact, {})},
                utils::Disj<SourceCase>{{{{"c"}, emptySystem(SourceKind::RawSource, false)}}}};
}

// The two source lists differ in length, two raw against one refined, so an encoding or accessor
// that mixed them up would fail a comparison. The injective facts cover both an entry with a
// behaviour and one with an empty list.
ClosedRuleCache sampleCache() {
  ClassifiedRules rules{{testing::protoAC("P", {}, {st("B", {})})}, {}, {}};
  InjectiveFactInstances insts{{st("S", {}).factTag, {{MonotonicBehaviour::Unspecified}}},
                               {FactTag(FreshFact{}), {}}};
  return ClosedRuleCache(rules, {actionSource("A"), actionSource("B")}, {actionSource("A")}, insts);
}

TEST(ClosedRuleCacheRecord, TextsOrderAndBytes) {
  const ClosedRuleCache empty(ClassifiedRules{}, {}, {}, {});
  EXPECT_EQ(utils::show(empty),
            "ClosedRuleCache {_crcRules = ClassifiedRules {_crProtocol = [], _crDestruct = [], "
            "_crConstruct = []}, _crcRawSources = [], _crcRefinedSources = [], "
            "_crcInjectiveFactInsts = fromList []}");
  // An empty container is written as its 8-byte count alone, so six of them make 48 zero bytes.
  EXPECT_EQ(utils::toBytes(empty), B(6 * 8, 0));  // three rule lists, two source lists, the set

  const ClosedRuleCache c = sampleCache();
  // The setter returns a new cache and leaves c as it was, so the two can be compared. They differ
  // first at the first raw source, A against B, which makes c the smaller.
  ClosedRuleCache swapped = crcRawSources.set(c, {actionSource("B"), actionSource("A")});
  EXPECT_NE(swapped, c);
  EXPECT_LT(c, swapped);
  // A set built in another order is the same set.
  InjectiveFactInstances again;
  // Walks the entries from last to first, so they are inserted in the reverse of their sorted
  // order.
  for (auto it = c._crcInjectiveFactInsts.get().rbegin();
       it != c._crcInjectiveFactInsts.get().rend(); ++it)
    again.insert(*it);
  EXPECT_EQ(crcInjectiveFactInsts.set(c, again), c);
  const ClosedRuleCache back = roundTrip(c);
  EXPECT_EQ(back, c);
  EXPECT_EQ(utils::show(back), utils::show(c));
}

TEST(ClosedRuleCacheRecord, FieldsAreComputedOnceAndOnlyWhenRead) {
  // The thunks outlive the lambda that makes them, so each holds its own share of the counters.
  // The slots follow the order of the fields: rules, raw sources, refined sources, injective
  // facts.
  auto counts = std::make_shared<std::array<std::atomic<int>, 4>>();
  // Each call makes a cache with four fresh thunks, but the caches of different calls add to the
  // same counters.
  auto lazyCache = [&counts] {
    const ClosedRuleCache c = sampleCache();
    return ClosedRuleCache(utils::Lazy<ClassifiedRules>([counts, c] {
                             ++(*counts)[0];
                             return c._crcRules.get();
                           }),
                           utils::Lazy<std::vector<Source>>([counts, c] {
                             ++(*counts)[1];
                             return c._crcRawSources.get();
                           }),
                           utils::Lazy<std::vector<Source>>([counts, c] {
                             ++(*counts)[2];
                             return c._crcRefinedSources.get();
                           }),
                           utils::Lazy<InjectiveFactInstances>([counts, c] {
                             ++(*counts)[3];
                             return c._crcInjectiveFactInsts.get();
                           }));
  };
  const ClosedRuleCache c = lazyCache();
  // The first read runs the thunk and the second is served from the stored value, so slot 0 stays
  // at 1 while the other three slots stay at 0.
  EXPECT_EQ(crcRules.get(c), sampleCache()._crcRules.get());
  EXPECT_EQ(crcRules.get(c), sampleCache()._crcRules.get());
  EXPECT_EQ((*counts)[0], 1);
  EXPECT_EQ((*counts)[1] + (*counts)[2] + (*counts)[3], 0);
  // isComputed only asks about the state; reading the field here would force it and spoil the
  // checks that follow.
  EXPECT_FALSE(c._crcRawSources.isComputed());

  // Equality forces every field, each once.
  EXPECT_EQ(c, sampleCache());
  EXPECT_EQ(c, sampleCache());
  // The rules were already computed before the comparisons, so slot 0 does not grow either. This
  // loop has to run before another cache from lazyCache is read, since that would raise the shared
  // counters.
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*counts)[i], 1) << i;

  // Setting one field leaves the others as they were: still uncomputed in a fresh cache.
  const ClosedRuleCache d = crcRefinedSources.set(lazyCache(), {});
  EXPECT_TRUE(d._crcRefinedSources.get().empty());
  EXPECT_FALSE(d._crcRules.isComputed());
  // The function is not applied yet: modify wraps it in a new lazy field. Only the read through
  // get below computes the two raw sources A and B and drops the last, leaving one.
  const ClosedRuleCache m = crcRawSources.modify(d, [](std::vector<Source> s) {
    s.pop_back();
    return s;
  });
  EXPECT_FALSE(m._crcRawSources.isComputed());
  EXPECT_EQ(m._crcRawSources.get().size(), 1u);
}

}  // namespace rule_item_test
}  // namespace diduro
