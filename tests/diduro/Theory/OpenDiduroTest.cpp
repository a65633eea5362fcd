// Open theories: defaults, rule labels and projections, the rule adders with their naming
// condition and duplicate rules, merging, the intruder-rule caches, and opening and normalising.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Reader/Plico.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"
#include "tests/diduro/Proof/ProofTestUtil.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "tests/diduro/Theory/TheoryTestUtil.hpp"

namespace diduro {
namespace open_diduro_test {

using testing::st;
using testing::stand;
using Item = OpenDiduro::Item;

// Gives the tests a rule with one premise and the conclusion B, so two rules of one name are equal
// unless a different premise is passed. For example, eRule(stand("R")) and eRule(stand("R"), "C")
// share the name R but differ in their premise, which is what the adder tests need to provoke a
// clash.
ProtoRuleE eRule(ProtoRuleName n, const char* prem = "A") {
  return testing::protoE(std::move(n), {st(prem, {})}, {st("B", {})});
}
// Premises, conclusions and the empty action list are fixed, so two variants built here differ by
// name alone. Comparing lists of them therefore checks which variants are present and in which
// order.
ProtoRuleAC variant(const char* name) {
  return ProtoRuleAC{testing::acInfo(stand(name)), {st("A", {})}, {st("B", {})}, {}, {}};
}
// The E-rule takes the default premise A; the variants keep the order given, and an empty list
// stands for a rule without manual variants.
OpenProtoRule open(const char* name, std::vector<ProtoRuleAC> vs = {}) {
  return OpenProtoRule{eRule(stand(name)), std::move(vs)};
}
std::size_t ruleItems(const OpenDiduro& thy) {
  return diduroRules(thy).size();
}

TEST(OpenDefaults, DefaultTheoriesAndDiffLemma) {
  const OpenDiduro d = defaultOpenDiduro(false);
  EXPECT_EQ(d._thyName, "default");
  EXPECT_EQ(d._thyInFile, "default");
  EXPECT_EQ(d._thySignature, emptySignaturePure(false));
  EXPECT_EQ(d._thyOptions, defaultOption());
  EXPECT_TRUE(d._thyItems.empty() && d._thyCache.empty() && !d._thyIsPlico);
  // The theory is built with true here, unlike the false above; the added lemma must be the sole
  // item and carry an empty attribute list.
  const OpenDiffDiduro once = addDefaultDiffLemma(defaultOpenDiffDiduro(true));
  ASSERT_EQ(once._diffThyItems.size(), 1u);
  EXPECT_EQ(std::get<DiffLemmaItem<DiffProofSkeleton>>(once._diffThyItems[0]).lemma,
            unprovenDiffLemma("Observational_equivalence", {}));
  // Adding is idempotent: a theory that already holds the lemma comes back equal, without a second
  // item.
  EXPECT_EQ(addDefaultDiffLemma(once), once);
}

TEST(OpenRules, LabelsProjectionsAndManualVariants) {
  const OpenProtoRule labelled = addProtoRuleLabel(open("R", {variant("V")}));
  // The label is a linear fact of arity 0 whose name is "DiffProto" followed by the rule's name,
  // so R gives DiffProtoR.
  const LNFact label{ProtoFact{Linear, "DiffProtoR", 0}, {}, {}};
  EXPECT_EQ(labelled._oprRuleE._rActs, std::vector<LNFact>{label});
  EXPECT_EQ(labelled._oprRuleAC[0]._rActs, std::vector<LNFact>{label});  // the E-rule's label
  // Labelling is not idempotent: a second pass appends the same fact again, so callers must label
  // a rule once.
  EXPECT_EQ(addProtoRuleLabel(labelled)._oprRuleE._rActs, (std::vector<LNFact>{label, label}));
  // FreshRule carries no name string of its own, so the label is made from the text "FreshRule".
  EXPECT_EQ(addProtoRuleLabel(OpenProtoRule{eRule(FreshRule{}), {}})._oprRuleE._rActs[0].factTag,
            FactTag(ProtoFact{Linear, "DiffProtoFreshRule", 0}));

  // With no stored sides, the left rule is derived from the diff rule by getLeftRule and comes
  // back with an empty variant list.
  const DiffProtoRule bare{eRule(stand("D")), std::nullopt};
  EXPECT_EQ(getLeftProtoRule(bare), (OpenProtoRule{getLeftRule(bare._dprRule), {}}));
  // Stored sides are returned as they are. Only the left one has a variant, so mixing up the two
  // projections would fail one of the next two checks.
  const DiffProtoRule stored{eRule(stand("D")), std::pair{open("D", {variant("L")}), open("D")}};
  EXPECT_EQ(getLeftProtoRule(stored), open("D", {variant("L")}));
  EXPECT_EQ(getRightProtoRule(stored), open("D"));

  EXPECT_FALSE(containsManualRuleVariants(std::vector<Item>{}));
  EXPECT_FALSE(containsManualRuleVariants(
      std::vector<Item>{TextItem{}, RuleItem<OpenProtoRule>{open("R")}}));
  EXPECT_TRUE(containsManualRuleVariants(
      std::vector<Item>{TextItem{}, RuleItem<OpenProtoRule>{open("R", {variant("V")})}}));
  using DItem = OpenDiffDiduro::Item;
  // The diff check looks at the sides stored in diff rules. A one-sided rule item does not count,
  // even though its rule S has the variant V, and the bare diff rule has no sides to look at.
  EXPECT_FALSE(containsManualRuleVariantsDiff(
      std::vector<DItem>{DiffRuleItem<DiffProtoRule>{bare},
                         EitherRuleItem<OpenProtoRule>{{Side::LHS, open("S", {variant("V")})}}}));
  EXPECT_TRUE(
      containsManualRuleVariantsDiff(std::vector<DItem>{DiffRuleItem<DiffProtoRule>{stored}}));
}

// Each adder returns an optional theory, and an empty one means the rule was refused. A refusal
// comes either from the names inside the new rule or from a different rule already holding its
// name.
TEST(OpenRules, AddersRefuseOnlyDifferentRulesOfATakenName) {
  const OpenDiduro d = defaultOpenDiduro(false);
  struct Case {
    std::string what;
    std::optional<OpenDiduro> got;
    bool accepted;
  };
  // This theory is the base of the clash rows below; the dereference relies on the add succeeding,
  // which holds since R, V1 and V2 are distinct names and d has no rules.
  const OpenDiduro withR = *addOpenProtoRule(open("R", {variant("V1"), variant("V2")}), d);
  // Variant names must differ from the E-rule's name and from one another, even in an empty
  // theory. Against a taken name, addOpenProtoRule compares the variant list too, order included.
  // Names compare as values, not as text, so StandRule "FreshRule" does not collide with
  // FreshRule.
  const Case cases[] = {
      {"no rules: addProtoRule", addProtoRule(eRule(stand("R")), d), true},
      {"a variant named like its E-rule, no rules yet",
       addOpenProtoRule(open("R", {variant("R")}), d), false},
      {"two variants of one name", addOpenProtoRule(open("R", {variant("V"), variant("V")}), d),
       false},
      {"an equal rule again", addOpenProtoRule(open("R", {variant("V1"), variant("V2")}), withR),
       true},
      {"variants in another order",
       addOpenProtoRule(open("R", {variant("V2"), variant("V1")}), withR), false},
      {"another E-rule of the name", addProtoRule(eRule(stand("R"), "C"), withR), false},
      // Only the E-rule is compared: the bare E-rule of a rule with variants is accepted.
      {"the bare E-rule of a rule with variants", addProtoRule(eRule(stand("R")), withR), true},
      {"FreshRule after FreshRule, different",
       addProtoRule(eRule(FreshRule{}, "C"), *addProtoRule(eRule(FreshRule{}), d)), false},
      {"StandRule \"FreshRule\" after FreshRule",
       addProtoRule(eRule(stand("FreshRule"), "C"), *addProtoRule(eRule(FreshRule{}), d)), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.has_value(), c.accepted) << c.what;
  // Row 3 adds an equal rule again. Acceptance does not mean it is skipped: the rule is appended,
  // so the theory then holds two rule items. Inserting a row before it would shift this index.
  EXPECT_EQ(ruleItems(*cases[3].got), 2u);
  EXPECT_EQ(lookupOpenProtoRule(stand("R"), withR),
            std::optional(open("R", {variant("V1"), variant("V2")})));
  EXPECT_FALSE(lookupOpenProtoRule(FreshRule{}, withR));

  const OpenDiffDiduro dd = defaultOpenDiffDiduro(false);
  // Both stored sides must bear the diff rule's name. Here they are called L under a rule called
  // D, so the add is refused even in an empty theory.
  const DiffProtoRule misnamed{eRule(stand("D")), std::pair{open("L"), open("L")}};
  EXPECT_FALSE(addOpenProtoDiffRule(misnamed, dd));
  const DiffProtoRule fits{eRule(stand("D")), std::pair{open("D", {variant("DL")}), open("D")}};
  const OpenDiffDiduro withD = *addOpenProtoDiffRule(fits, dd);
  EXPECT_TRUE(addOpenProtoDiffRule(fits, withD));
  // The stored sides take part in the comparison: the E-rule is the same as in withD, but missing
  // sides make it a different rule and it is refused.
  EXPECT_FALSE(addOpenProtoDiffRule(DiffProtoRule{eRule(stand("D")), std::nullopt}, withD));
  EXPECT_FALSE(addProtoDiffRule(eRule(stand("D"), "C"), withD));
  // The item is pushed directly, past the adders, to show that the lookup for diff rules does not
  // find a one-sided rule of the name.
  OpenDiffDiduro sideOnly = dd;
  sideOnly._diffThyItems.push_back(EitherRuleItem<OpenProtoRule>{{Side::LHS, open("S")}});
  EXPECT_FALSE(lookupOpenDiffProtoDiffRule(stand("S"), sideOnly));
}

TEST(OpenRules, MergingNeighbours) {
  // The three rules share their E-rule and differ in one variant each, so the merged list shows
  // the order in which variants are joined.
  const Item a = RuleItem<OpenProtoRule>{open("R", {variant("a")})};
  const Item b = RuleItem<OpenProtoRule>{open("R", {variant("b")})};
  const Item c = RuleItem<OpenProtoRule>{open("R", {variant("c")})};
  const Item t = TextItem{{"", "t"}};
  EXPECT_EQ(mergeOpenProtoRules(std::vector<Item>{a, b, c}),
            (std::vector<Item>{
                RuleItem<OpenProtoRule>{open("R", {variant("a"), variant("b"), variant("c")})}}));
  // Merging joins direct neighbours only. A text between two rules of one name keeps them apart,
  // and items are not moved to bring them together.
  EXPECT_EQ(mergeOpenProtoRules(std::vector<Item>{a, t, b, t, c}),
            (std::vector<Item>{a, t, b, t, c}));
  EXPECT_EQ(mergeOpenProtoRules(std::vector<Item>{t, t}), (std::vector<Item>{t, t}));
  EXPECT_TRUE(mergeOpenProtoRules(std::vector<Item>{}).empty());
  const Item other = RuleItem<OpenProtoRule>{open("S", {variant("s")})};
  // A rule of another name separates them just as a text does.
  EXPECT_EQ(mergeOpenProtoRules(std::vector<Item>{a, other, b}), (std::vector<Item>{a, other, b}));

  using DItem = OpenDiffDiduro::Item;
  // One-sided rules merge only within a side: l and r stay apart although their E-rules are equal,
  // while l and l2 become one left rule with the variants a and c.
  const DItem l = EitherRuleItem<OpenProtoRule>{{Side::LHS, open("R", {variant("a")})}};
  const DItem r = EitherRuleItem<OpenProtoRule>{{Side::RHS, open("R", {variant("b")})}};
  const DItem l2 = EitherRuleItem<OpenProtoRule>{{Side::LHS, open("R", {variant("c")})}};
  const DItem diff = DiffRuleItem<DiffProtoRule>{DiffProtoRule{eRule(stand("R")), std::nullopt}};
  EXPECT_EQ(mergeOpenProtoRulesDiff(std::vector<DItem>{l, r}), (std::vector<DItem>{l, r}));
  EXPECT_EQ(mergeOpenProtoRulesDiff(std::vector<DItem>{l, l2}),
            (std::vector<DItem>{EitherRuleItem<OpenProtoRule>{
                {Side::LHS, open("R", {variant("a"), variant("c")})}}}));
  // Diff rules are left alone even when they are equal neighbours.
  EXPECT_EQ(mergeOpenProtoRulesDiff(std::vector<DItem>{diff, diff}),
            (std::vector<DItem>{diff, diff}));
}

TEST(OpenCaches, IntruderRulesWithoutDuplicatesAndLabels) {
  const IntrRuleAC recv = theorytest::intr(IRecvRule{});
  const IntrRuleAC send = theorytest::intr(ISendRule{});
  OpenDiduro d = defaultOpenDiduro(false);
  // Duplicates within the added list itself are removed, so two equal rules enter an empty cache
  // once.
  EXPECT_EQ(addIntrRuleACs({recv, recv}, d)._thyCache, std::vector<IntrRuleAC>{recv});
  // The cache starts with a duplicate. Adding nothing still cleans it, and the first occurrence
  // decides the place: send, recv, send becomes send, recv.
  d._thyCache = {send, recv, send};
  EXPECT_EQ(addIntrRuleACs({}, d)._thyCache, (std::vector<IntrRuleAC>{send, recv}));
  EXPECT_EQ(addIntrRuleACs({recv}, d)._thyCache, (std::vector<IntrRuleAC>{send, recv}));
  EXPECT_TRUE(addIntrRuleACs1(recv, recv) && !addIntrRuleACs1(recv, send));

  OpenDiffDiduro dd = defaultOpenDiffDiduro(false);
  dd._diffThyCacheLeft = {recv};
  // The rules go into all four caches. The left one already holds recv and must not get it twice.
  const OpenDiffDiduro all = addIntrRuleACsDiffAll({recv}, dd);
  EXPECT_EQ(all._diffThyCacheLeft, std::vector<IntrRuleAC>{recv});
  EXPECT_EQ(all._diffThyCacheRight, std::vector<IntrRuleAC>{recv});
  EXPECT_EQ(all._diffThyDiffCacheLeft, std::vector<IntrRuleAC>{recv});
  EXPECT_EQ(all._diffThyDiffCacheRight, std::vector<IntrRuleAC>{recv});
  // This adder must touch the left diff cache alone, so the right diff cache and the plain right
  // cache have to stay empty.
  const OpenDiffDiduro leftOnly = addIntrRuleACsDiffLeftDiff({send}, dd);
  EXPECT_EQ(leftOnly._diffThyDiffCacheLeft, std::vector<IntrRuleAC>{send});
  EXPECT_TRUE(leftOnly._diffThyDiffCacheRight.empty() && leftOnly._diffThyCacheRight.empty());

  // Intruder labels use the prefix "DiffIntr" before the rule's name and, as with protocol rules,
  // a second pass appends the label again.
  const IntrRuleAC labelled = addIntrRuleLabels_addRuleLabel(recv);
  const LNFact label{ProtoFact{Linear, "DiffIntrRecv", 0}, {}, {}};
  EXPECT_EQ(labelled._rActs, std::vector<LNFact>{label});
  EXPECT_EQ(addIntrRuleLabels_addRuleLabel(labelled)._rActs, (std::vector<LNFact>{label, label}));
  EXPECT_EQ(addIntrRuleLabels(all)._diffThyDiffCacheRight, std::vector<IntrRuleAC>{labelled});
}

TEST(OpenTranslated, RemovingOpeningAndNormalising) {
  using namespace plico_test;
  using prooftest::skel;
  OpenDiduro thy = defaultOpenDiduro(false);
  // Translation items alternate with ordinary ones, so a lost or moved item would show in the
  // positions checked below.
  thy._thyItems = {TextItem{{"", "a"}}, TranslationItem<TranslationElement>{ProcessItem{nil()}},
                   MacroItem{}, TranslationItem<TranslationElement>{SignatureBuiltin{"hashing"}}};
  // Removal keeps the length and the order: the two translation items stay in place with their
  // content replaced by std::monostate. Dropping them is left to openTranslatedDiduro.
  const OpenTranslatedDiduro removed = removeTranslationItems(thy);
  ASSERT_EQ(removed._thyItems.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<TranslationItem<std::monostate>>(removed._thyItems[1]));
  EXPECT_EQ(std::get<TextItem>(removed._thyItems[0]), std::get<TextItem>(thy._thyItems[0]));
  // The emptied element has the unit's debug text and no bytes; the record goes through both.
  const std::string shown = utils::show(removed);
  EXPECT_NE(shown.find("TranslationItem ()"), std::string::npos) << shown;
  // At precedence 11, that of a constructor argument, the text must be put in parentheses.
  std::string at11;
  utils::showsPrec(at11, 11, TranslationItem<std::monostate>{});
  EXPECT_EQ(at11, "(TranslationItem ())");
  EXPECT_EQ(theorytest::roundTrip(removed), removed);
  const auto itemBytes =
      utils::toBytes(OpenTranslatedDiduro::Item{TranslationItem<std::monostate>{}});
  EXPECT_EQ(itemBytes, (std::vector<std::uint8_t>{7}));
  // Opening drops the emptied items, so four items become two in their old order. Opening the
  // result again changes nothing.
  const OpenDiduro opened = openTranslatedDiduro(removed);
  EXPECT_EQ(opened._thyItems, (std::vector<Item>{TextItem{{"", "a"}}, MacroItem{}}));
  EXPECT_EQ(openTranslatedDiduro(opened), opened);

  const IntrRuleAC recv = theorytest::intr(IRecvRule{});
  const IntrRuleAC send = theorytest::intr(ISendRule{});
  OpenDiduro messy = defaultOpenDiduro(false);
  // The cache is filled in the reverse of its normal order, so that normalising has something to
  // sort.
  messy._thyCache = {send, recv};
  // One child per kind of ending: the reason "why" of the Sorry must go, the contradiction must
  // come out equal to the one prooftest::contradiction() builds, and the solved case must pass
  // unchanged.
  const ProofSkeleton p =
      skel(Simplify{}, {{"a", skel(Sorry{"why"})},
                        {"b", skel(Finished{Contradictory{Contradiction{ForbiddenKD{}}}})},
                        {"c", skel(prooftest::solved())}});
  messy = *addLemma(replaceLemmaProof(p, unprovenLemma(std::string("l"), {}, AllTraces,
                                                       theorytest::formulaPool()[2])),
                    messy);
  const OpenDiduro norm = normalizeDiduro(messy);
  EXPECT_EQ(norm._thyCache, (std::vector<IntrRuleAC>{recv, send}));
  EXPECT_EQ(diduroLemmas(norm)[0]._lProof,
            skel(Simplify{}, {{"a", skel(Sorry{})},
                              {"b", skel(prooftest::contradiction())},
                              {"c", skel(prooftest::solved())}}));
  // Normalising twice gives the same theory as once, so normal forms can be compared directly.
  EXPECT_EQ(normalizeDiduro(norm), norm);
}

// A theory put together from read formulas, as the reader adds them, then opened, normalised and
// sent through its bytes.
TEST(OpenIntegration, ReadAddOpenNormaliseRoundTrip) {
  using namespace plico_test;
  OpenDiduro thy = defaultOpenDiduro(false);
  // The predicate's one parameter is the free variable a of its formula; expansion has to put the
  // caller's argument in its place.
  const Predicate honest{
      Fact<term::LVar>{ProtoFact{Linear, "Honest", 1}, {}, {term::LVar("a", term::LSortMsg, 0)}},
      theorytest::plain("not (Ex #i. Rev(a) @ #i)")};
  // The predicate must be in the theory before expandLemma runs below, since the lemma uses
  // Honest(x) and expansion takes its definitions from the theory.
  thy = *addPredicate(honest, std::move(thy));
  const ProtoRestriction<SyntacticLNFormula> read{
      "unique", theorytest::syntactic("All x #i #j. U(x) @ #i & U(x) @ #j ==> #i = #j"),
      std::nullopt};
  const Restriction restriction = std::get<Restriction>(expandRestriction(thy, read));
  thy = *addRestriction(restriction, std::move(thy));
  const auto readLemma = skeletonLemma(
      std::string("secret"), std::string("lemma secret: …"), false, {SourceLemma{}}, AllTraces,
      theorytest::syntactic("All x #i. Secret(x) @ #i & Honest(x) ==> not (Ex #j. K(x) @ #j)"),
      prooftest::skel(Simplify{}, {{"", prooftest::skel(Sorry{"later"})}}));
  const auto expanded = expandLemma(thy, readLemma);
  // Index 1 is the expanded lemma; the assertion must come before std::get<1>, which would throw
  // on the other alternative.
  ASSERT_EQ(expanded.index(), 1u);
  const auto& lemma = std::get<1>(expanded);
  // The formula compared is the lemma with Honest(x) simply left out, so an expansion that dropped
  // the predicate instead of replacing it would be caught.
  EXPECT_NE(lemma._lFormula,
            theorytest::plain("All x #i. Secret(x) @ #i ==> not (Ex #j. K(x) @ #j)"));
  thy = *addLemma(lemma, std::move(thy));
  thy = *addMacros(
      {term::LNMacro{
          "m", {term::LVar("y", term::LSortMsg, 0)}, testing::app("h", {testing::var("y")})}},
      std::move(thy));
  thy = addExportInfo(ExportInfo{"proverif", "(* text *)"}, std::move(thy));
  const ProcessDef def = theorytest::readWith(reader::processDef(thy), "let P(x) = out('m'); 0");
  EXPECT_EQ(def._pName, "P");
  thy = *addProcessDef(def, std::move(thy));
  thy = *addOpenProtoRule(open("R", {variant("R1")}), std::move(thy));
  // Send goes in before receive, the opposite of the normalised order expected at the end.
  thy = addIntrRuleACs({theorytest::intr(ISendRule{}), theorytest::intr(IRecvRule{})},
                       std::move(thy));

  EXPECT_EQ(diduroMacros(thy).size(), 1u);
  EXPECT_EQ(lookupExportInfo("proverif", thy).size(), 1u);
  EXPECT_TRUE(lookupProcessDef("P", thy));
  EXPECT_EQ(theorytest::roundTrip(thy), thy);
  // Emptied translation items must survive the bytes as well as full ones.
  EXPECT_EQ(theorytest::roundTrip(removeTranslationItems(thy)), removeTranslationItems(thy));

  const OpenDiduro opened = openTranslatedDiduro(removeTranslationItems(thy));
  // The two items that go are the export info and the process definition; the predicate,
  // restriction, lemma, macros and rule remain.
  EXPECT_EQ(opened._thyItems.size(), thy._thyItems.size() - 2);
  EXPECT_TRUE(diduroExportInfos(opened).empty());
  const OpenDiduro norm = normalizeDiduro(opened);
  EXPECT_EQ(norm._thyCache, (std::vector<IntrRuleAC>{theorytest::intr(IRecvRule{}),
                                                     theorytest::intr(ISendRule{})}));
  // The proof tree keeps its shape and its empty case name, while the reason "later" is gone from
  // the Sorry.
  EXPECT_EQ(diduroLemmas(norm)[0]._lProof,
            prooftest::skel(Simplify{}, {{"", prooftest::skel(Sorry{})}}));
  EXPECT_EQ(theorytest::roundTrip(norm), norm);
}

}  // namespace open_diduro_test
}  // namespace diduro
