// The diff driver on a closed diff theory whose four caches are made by hand, each told apart by
// its sources and rules: which cache every context field, query and report line reads, which
// earlier side lemmas a system reuses, what the provers are handed, and single proof changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "tests/diduro/Driver/DriverTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace diff_driver_live_test {

using namespace drivertest;

// The three formulas differ only in their action fact, so their guarded forms are unequal and an
// expected list shows by value which lemma or restriction got through.
const char kA[] = "All x #i. A(x) @ #i ==> not (Ex #j. K(x) @ #j)";
const char kB[] = "All x #i. B(x) @ #i ==> not (Ex #j. K(x) @ #j)";
const char kC[] = "All x #i. C(x) @ #i ==> not (Ex #j. K(x) @ #j)";

// Name and number are fixed, so two of these rules are equal exactly when both flags are, and a
// test can rebuild one to find it by value.
IntrRuleAC destr(bool subterm, bool constant) {
  return IntrRuleAC{
      IntrRuleACInfo{DestrRule{utils::ByteString{"d"}, 1, subterm, constant}}, {}, {}, {}, {}};
}
// Carries over the info alone. That loses nothing for the rules built here, whose other four parts
// are empty.
RuleAC asRule(const IntrRuleAC& r) {
  return RuleAC{RuleACInfo{IntrInfo<IntrRuleACInfo>{r._rInfo}}, {}, {}, {}, {}};
}
// The name is what tells one of these rules from another: "c30" marks the left diff cache, "c40"
// the right one.
RuleAC constr(const std::string& name) {
  return asRule(IntrRuleAC{IntrRuleACInfo{ConstrRule{utils::ByteString{name}}}, {}, {}, {}, {}});
}

// Raw sources [n], refined sources [n + 1]; n protocol rules.
ClosedRuleCache cache(int n, ClassifiedRules rules = {}) {
  // The count is n / 10, appended to whatever protocol rules were passed in: marker 10 gives one
  // rule, 40 gives four. Each is the intruder's send rule, which is why the intruder rule query
  // further down finds them too.
  for (int i = 0; i < n / 10; ++i)
    rules._crProtocol.push_back(asRule(IntrRuleAC{IntrRuleACInfo{ISendRule{}}, {}, {}, {}, {}}));
  // A cache takes up two marker numbers, n and n + 1, so the markers of two caches must lie at
  // least two apart for their sources to stay distinct.
  return ClosedRuleCache(std::move(rules), {markerSource(n)}, {markerSource(n + 1)}, {});
}

using Item = ClosedDiffDiduro::Item;

// Left plain 10 (a destructor that is no subterm rule and has a constant right side), right plain
// 20, left diff 30 (its own construction and destruction rules), right diff 40.
ClosedDiffDiduro handDiff(std::vector<Item> items = {}) {
  // The four caches have the same type and are told apart by position alone: plain left, plain
  // right, diff left, diff right. Swapping two still compiles and only shows up in the marker
  // numbers the tests expect. In each ClassifiedRules the second list holds destruction rules, the
  // third construction rules.
  return ClosedDiffDiduro{
      "D",
      "",
      {},
      {},
      maude(),
      cache(10, ClassifiedRules{{}, {asRule(destr(false, true))}, {}}),
      cache(20),
      cache(30, ClassifiedRules{{}, {asRule(destr(true, false))}, {constr("c30")}}),
      cache(40, ClassifiedRules{{}, {}, {constr("c40")}}),
      std::move(items),
      Option{},
      false};
}

// The side is stored beside the lemma and not in its name, so both sides may have a lemma of the
// same name.
Item side(Side s, const std::string& name, TraceQuantifier q, const char* text,
          std::vector<LemmaAttribute> attributes) {
  return EitherLemmaItem<IncrementalProof>{{s, closedLemma(name, q, text, std::move(attributes))}};
}
// Every lemma made here starts with the same unproven proof, so two with equal attributes differ
// in name only. The shared search test depends on that.
Item diffLemma(const std::string& name, std::vector<LemmaAttribute> attributes = {}) {
  return DiffLemmaItem<IncrementalDiffProof>{DiffLemma<IncrementalDiffProof>{
      name, std::move(attributes), skeletonToIncrementalDiffProof(unprovenDiffProof())}};
}
// The item keeps the formula as parsed; contexts hold its guarded form, so expected values go
// through formulaToGuarded_.
Item restriction(Side s, const std::string& name, const char* text) {
  return EitherRestrictionItem{{s, Restriction{name, formula(text), std::nullopt}}};
}

TEST(DiffContexts, SideLemmasReadTheirSidesPlainCache) {
  const ClosedDiffDiduro thy = handDiff();
  // `source` is the marker of the one source expected in the context: the cache's number for raw
  // sources, one more for refined ones.
  struct Case {
    Side side;
    std::vector<LemmaAttribute> attributes;
    int source;
  };
  // A sources lemma must read the raw sources, any other lemma here the refined ones. The last
  // case separates the two effects of attributes: an invariant lemma on the right still reads
  // refined sources, 20 + 1 = 21, yet asks for induction.
  for (const Case& c : std::vector<Case>{{Side::LHS, {SourceLemma{}}, 10},
                                         {Side::LHS, {}, 11},
                                         {Side::RHS, {SourceLemma{}}, 20},
                                         {Side::RHS, {InvariantLemma{}}, 21}}) {
    const ProofContext pc =
        getProofContextDiff(c.side, closedLemma("l", ExistsTrace, kA, c.attributes), thy);
    EXPECT_EQ(pc._pcSources, std::vector<Source>{markerSource(c.source)}) << c.source;
    // Compares addresses, not contents: the context has to point at the rules of this very cache,
    // and a copy with equal rules would fail.
    EXPECT_EQ(pc._pcRules, diffCache(c.side, false, thy)._crcRules.get()) << c.source;
    EXPECT_EQ(pc._pcUseInduction,
              c.attributes.empty() ? InductionHint::AvoidInduction : InductionHint::UseInduction);
    // The lemma is given as exists-trace so that the quantifier is seen to come from it; an
    // all-traces lemma gives ExistsNoTrace, as the restriction test below shows.
    EXPECT_EQ(pcTraceQuantifier.get(pc), SystemTraceQuantifier::ExistsSomeTrace);
    EXPECT_FALSE(pc._pcDiffContext);
    // the destruction-rule tests of the same plain cache
    EXPECT_EQ(pc._pcTrueSubterm, c.side == Side::RHS);
    // The left plain cache has one destructor, destr(false, true), and the two flags come out as
    // false and true. The right one has no destructor: over an empty list the subterm test holds
    // and the constant one does not.
    EXPECT_EQ(pc._pcConstantRHS, c.side == Side::LHS);
  }
}

TEST(DiffContexts, DiffLemmasReadTheDiffCachesAndThePlainOnesForTheDestructorTests) {
  // The items differ from a reusable lemma in one respect at a time: "e" in its quantifier,
  // "reuse_only" in its attribute, "earlier" in its kind. "r" and "l" qualify, one on each side.
  const ClosedDiffDiduro thy =
      handDiff({side(Side::RHS, "r", AllTraces, kA, {ReuseDiffLemma{}}),
                side(Side::LHS, "e", ExistsTrace, kB, {ReuseDiffLemma{}}),
                side(Side::LHS, "reuse_only", AllTraces, kB, {ReuseLemma{}, SourceLemma{}}),
                diffLemma("earlier", {ReuseDiffLemma{}}),
                side(Side::LHS, "l", AllTraces, kC, {ReuseDiffLemma{}})});
  // The sources attribute is set on purpose. On a side lemma it would select raw sources and
  // induction; a diff lemma's context keeps refined sources and avoids induction all the same.
  const DiffProofContext dpc = getDiffProofContext(
      DiffLemma<IncrementalDiffProof>{
          "d", {SourceLemma{}}, skeletonToIncrementalDiffProof(unprovenDiffProof())},
      thy);
  // Both halves of the context must pass the same checks and differ only in the marker: 30 + 1 on
  // the left, 40 + 1 on the right.
  const std::pair<const ProofContext*, int> sides[] = {{&dpc._dpcPCLeft, 31},
                                                       {&dpc._dpcPCRight, 41}};
  for (const auto& [pc, refined] : sides) {
    EXPECT_EQ(pc->_pcSources, std::vector<Source>{markerSource(refined)});
    EXPECT_EQ(pc->_pcSourceKind, SourceKind::RefinedSource);
    EXPECT_EQ(pc->_pcUseInduction, InductionHint::AvoidInduction);
    // A diff lemma has no quantifier of its own, so both sides get this fixed value.
    EXPECT_EQ(pcTraceQuantifier.get(*pc), SystemTraceQuantifier::ExistsNoTrace);
    EXPECT_EQ(pcLemmaName.get(*pc), "d");
    EXPECT_TRUE(pc->_pcDiffContext);
  }
  // The rules come from the diff caches while the destructor flags checked next come from the
  // plain ones, so one context draws on two caches per side.
  EXPECT_EQ(dpc._dpcPCLeft._pcRules, thy._diffThyDiffCacheLeft._crcRules.get());
  EXPECT_EQ(dpc._dpcPCRight._pcRules, thy._diffThyDiffCacheRight._crcRules.get());
  // the left plain cache's destructor, not the left diff cache's
  EXPECT_FALSE(dpc._dpcPCLeft._pcTrueSubterm);
  // The left diff cache's destructor has exactly the opposite flags, so reading the wrong cache
  // would turn both left answers around.
  EXPECT_TRUE(dpc._dpcPCLeft._pcConstantRHS);
  EXPECT_TRUE(dpc._dpcPCRight._pcTrueSubterm);
  EXPECT_FALSE(dpc._dpcPCRight._pcConstantRHS);
  // construction and destruction rules of the left diff cache only
  EXPECT_EQ(dpc._dpcConstrRules, std::vector<RuleAC>{constr("c30")});
  EXPECT_EQ(dpc._dpcDestrRules, std::vector<RuleAC>{asRule(destr(true, false))});
  // no side restriction: both pairs, empty
  EXPECT_EQ(dpc._dpcRestrictions, (std::vector<std::pair<Side, std::vector<LNGuarded>>>{
                                      {Side::LHS, {}}, {Side::RHS, {}}}));
  // all-traces "diff_reuse" side lemmas in item order; exists-trace, "reuse" and diff lemmas not
  EXPECT_EQ(dpc._dpcReuseLemmas,
            (std::vector<std::pair<Side, LNGuarded>>{{Side::RHS, formulaToGuarded_(formula(kA))},
                                                     {Side::LHS, formulaToGuarded_(formula(kC))}}));
}

TEST(DiffContexts, SideRestrictionsGoToTheirOwnSide) {
  const ClosedDiffDiduro thy =
      handDiff({restriction(Side::RHS, "r1", kA), restriction(Side::LHS, "l1", kB),
                restriction(Side::RHS, "r2", kC)});
  const DiffProofContext dpc = getDiffProofContext(
      DiffLemma<IncrementalDiffProof>{"d", {}, skeletonToIncrementalDiffProof(unprovenDiffProof())},
      thy);
  const auto g = [](const char* t) { return formulaToGuarded_(formula(t)); };
  // The left pair comes first although the first item is a right restriction. Within a side the
  // item order stays: r1 before r2.
  EXPECT_EQ(dpc._dpcRestrictions, (std::vector<std::pair<Side, std::vector<LNGuarded>>>{
                                      {Side::LHS, {g(kB)}}, {Side::RHS, {g(kA), g(kC)}}}));
  // a lemma system holds its own side's restrictions only
  const ClosedLemma l = closedLemma("l", AllTraces, kA);
  const ProofContext pc = getProofContextDiff(Side::LHS, l, thy);
  // mkSystemDiff is handed the restrictions of both sides and must pick by its side argument: of
  // the three only l1, with kB, may remain. The empty item list keeps reused lemmas out of the
  // comparison.
  EXPECT_EQ(
      mkSystemDiff(Side::LHS, pc, diffDiduroRestrictions(thy), std::vector<Item>{}, l._lFormula),
      formulaToSystem({g(kB)}, SourceKind::RefinedSource, SystemTraceQuantifier::ExistsNoTrace,
                      false, l._lFormula));
}

// ---- systems and proving ----------------------------------------------------------------------

TEST(DiffSystems, OnlyEarlierReuseLemmasOfTheSameSideAreReused) {
  // Only "a" and "b" can be reused, each on its own side. "ex" fails by its quantifier, and "d" is
  // a diff lemma, with no formula to hand over, whatever its attributes say.
  const std::vector<Item> earlier{side(Side::LHS, "a", AllTraces, kA, {ReuseLemma{}}),
                                  side(Side::RHS, "b", AllTraces, kB, {ReuseLemma{}}),
                                  side(Side::LHS, "ex", ExistsTrace, kC, {ReuseLemma{}}),
                                  diffLemma("d", {ReuseLemma{}, ReuseDiffLemma{}})};
  const ClosedDiffDiduro thy = handDiff(earlier);
  const auto lemmasOf = [&](Side s, std::vector<LemmaAttribute> attributes) {
    const ClosedLemma l = closedLemma("later", AllTraces, kC, std::move(attributes));
    // mkSystemDiff takes no theory, only a list of items, so it is the caller who decides which
    // lemmas count as earlier. Restrictions are left empty because only the lemma set is looked
    // at.
    return mkSystemDiff(s, getProofContextDiff(s, l, thy), {}, earlier, l._lFormula)._sLemmas.get();
  };
  const auto g = [](const char* t) { return formulaToGuarded_(formula(t)); };
  EXPECT_EQ(lemmasOf(Side::LHS, {}), (std::set<LNGuarded>{g(kA)}));
  EXPECT_EQ(lemmasOf(Side::RHS, {}), (std::set<LNGuarded>{g(kB)}));
  // hidden names are not consulted on sides
  EXPECT_EQ(lemmasOf(Side::LHS, {HideLemma{"a"}}), (std::set<LNGuarded>{g(kA)}));
  EXPECT_EQ(lemmasOf(Side::LHS, {HideLemma{"ALL"}}), (std::set<LNGuarded>{g(kA)}));
  // a sources lemma's system (raw sources) reuses only sources lemmas
  EXPECT_TRUE(lemmasOf(Side::LHS, {SourceLemma{}}).empty());
  // Reuse marks have no effect on the diff system, which starts empty even with these items;
  // reused side lemmas reach a diff proof through its context instead.
  EXPECT_EQ(mkDiffSystem(1, thy, earlier), emptyDiffSystem());
}

// A prover that records what it was given and answers with a sorry step carrying a reason.
struct Recorded {
  // One entry per prover call, in call order, so an empty list proves that the prover was not run.
  std::vector<std::string> sideNames;
  std::vector<DiffSystem> diffSystems;
};
// The prover keeps a reference to `r`, which must outlive it. The reason "side" lets a test
// recognise a proof that came from here.
Roveru recordingRoveru(Recorded& r) {
  return Roveru{[&r](const ProofContext& ctx, int, const System& s, const IncrementalProof&) {
    r.sideNames.push_back(pcLemmaName.get(ctx));
    return std::optional<IncrementalProof>(
        sorry(std::optional<std::string>("side"), StepSystem(s)));
  }};
}
// Logs the start system where the side prover logs a name, and answers with the reason "diff" to
// keep the two apart.
DiffRoveru recordingDiffRoveru(Recorded& r) {
  return DiffRoveru{
      [&r](const DiffProofContext&, int, const DiffSystem& ds, const IncrementalDiffProof&) {
        r.diffSystems.push_back(ds);
        return std::optional<IncrementalDiffProof>(
            diffSorry(std::optional<std::string>("diff"), DiffStepSystem(ds)));
      }};
}
// Gives no proof at all, which is different from a sorry step: that would count as an answer and
// replace the stored proof.
const DiffRoveru kNoDiffProof{
    [](const DiffProofContext&, int, const DiffSystem&, const IncrementalDiffProof&) {
      return std::optional<IncrementalDiffProof>();
    }};

TEST(DiffProving, TheSelectorSeesNamesAndAttributesOfBothKinds) {
  const ClosedDiffDiduro thy = handDiff({diffLemma("d1", {ReuseDiffLemma{}}),
                                         side(Side::LHS, "l", AllTraces, kA, {ReuseDiffLemma{}}),
                                         side(Side::RHS, "r", AllTraces, kB, {}), diffLemma("d2")});
  Recorded rec;
  // Accepts "d1" and "d2" by their first letter and turns down "l" and "r", so the side prover
  // must stay idle.
  const auto diffOnly = [](const std::string& name, const std::vector<LemmaAttribute>&) {
    return name[0] == 'd';
  };
  const ClosedDiffDiduro proved =
      proveDiffDiduro(diffOnly, recordingRoveru(rec), recordingDiffRoveru(rec), thy);
  EXPECT_TRUE(rec.sideNames.empty());
  // Two systems are recorded because the attributes of d1 and d2 differ. With equal attributes one
  // search would serve both and only one entry would appear.
  EXPECT_EQ(rec.diffSystems, (std::vector<DiffSystem>{emptyDiffSystem(), emptyDiffSystem()}));
  EXPECT_EQ(getEitherLemmas(proved), getEitherLemmas(thy));
  EXPECT_NE(getDiffLemmas(proved), getDiffLemmas(thy));

  // Selects by attribute across both kinds: d1 and "l" pass, d2 and "r" do not.
  const auto marked = [](const std::string&, const std::vector<LemmaAttribute>& as) {
    return hasAttribute<ReuseDiffLemma>(as);
  };
  Recorded rec2;
  const ClosedDiffDiduro some = proveDiffDiduro(marked, recordingRoveru(rec2), kNoDiffProof, thy);
  EXPECT_EQ(rec2.sideNames, std::vector<std::string>{"l"});
  // a diff prover that gives nothing leaves the proof as it was
  EXPECT_EQ(getDiffLemmas(some), getDiffLemmas(thy));
  EXPECT_EQ(lookupLemmaProofDiff(Side::RHS, "r", some), lookupLemmaProofDiff(Side::RHS, "r", thy));
}

// Diff lemmas with the same attributes and no proof of their own are searched once; another
// attribute list, or a stored proof, gets its own search.
TEST(DiffProving, LemmasWithTheSameAttributesAndNoProofShareOneSearch) {
  Item stored = diffLemma("kept");
  // The reason "mine" makes this proof differ from the unproven one. "kept" has the same empty
  // attribute list as "first", so its stored proof is all that stops it from sharing that search.
  std::get<DiffLemmaItem<IncrementalDiffProof>>(stored).lemma._lDiffProof =
      diffSorry(std::optional<std::string>("mine"), DiffStepSystem());
  const ClosedDiffDiduro thy =
      handDiff({diffLemma("first"), diffLemma("other", {ReuseDiffLemma{}}), diffLemma("second"),
                stored, diffLemma("third", {ReuseDiffLemma{}})});
  int calls = 0;
  std::vector<std::string> searched;
  // Each answer names the lemma whose search produced it. The name has to be pushed before
  // searched.back() is read for the reason.
  const DiffRoveru counting{
      [&](const DiffProofContext& ctx, int, const DiffSystem& ds, const IncrementalDiffProof&) {
        ++calls;
        searched.push_back(pcLemmaName.get(ctx._dpcPCLeft));
        return std::optional<IncrementalDiffProof>(
            diffSorry(std::optional<std::string>("by " + searched.back()), DiffStepSystem(ds)));
      }};
  std::vector<std::pair<std::string, std::string>> told;
  Recorded rec;
  // The last argument is called for a lemma that takes over another's proof, with its own name
  // first and then the name of the lemma that was searched.
  const ClosedDiffDiduro proved =
      proveDiffDiduro([](const std::string&, const std::vector<LemmaAttribute>&) { return true; },
                      recordingRoveru(rec), counting, thy,
                      [&](const std::string& lemma, const std::string& first,
                          const IncrementalDiffProof&) { told.emplace_back(lemma, first); });
  // Five lemmas, three searches: "second" matches "first" with no attributes, "third" matches
  // "other" with the reuse attribute, and "kept" goes alone.
  EXPECT_EQ(searched, (std::vector<std::string>{"first", "other", "kept"}));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{"second", "first"},
                                                                    {"third", "other"}}));
  // Works only for a diff lemma of `proved` whose proof is a sorry step, since the looked-up
  // optional is dereferenced and std::get throws on another method.
  const auto reason = [&](const std::string& name) {
    return std::get<DiffSorry>(lookupDiffLemmaProof(name, proved)->root().dpsMethod).reason;
  };
  // The proof is taken over whole, reason included, so it still names the lemma that was searched.
  EXPECT_EQ(reason("second"), "by first");
  EXPECT_EQ(reason("third"), "by other");
  EXPECT_EQ(reason("kept"), "by kept");
}

TEST(DiffProofEdits, SideAndNameFindTheLemmaAndNothingElseChanges) {
  // "b" exists on both sides, at index 2 on the right and index 3 on the left, so finding it takes
  // side and name together.
  const ClosedDiffDiduro thy =
      handDiff({side(Side::LHS, "a", AllTraces, kA, {}), diffLemma("d"),
                side(Side::RHS, "b", AllTraces, kB, {}), side(Side::LHS, "b", AllTraces, kC, {})});
  Recorded rec;
  // a right lemma's name on the left side: absent although a left lemma of another name exists
  EXPECT_FALSE(modifyLemmaProofDiff(Side::LHS, recordingRoveru(rec), "missing", thy));
  EXPECT_FALSE(modifyLemmaProofDiff(Side::RHS, recordingRoveru(rec), "a", thy));
  EXPECT_FALSE(lookupLemmaProofDiff(Side::RHS, "a", thy));
  // Side lemmas and diff lemmas are looked up separately: the name of one kind is not found among
  // the other.
  EXPECT_FALSE(modifyLemmaProofDiff(Side::LHS, recordingRoveru(rec), "d", thy));
  EXPECT_FALSE(modifyDiffLemmaProof(recordingDiffRoveru(rec), "a", thy));
  // A lookup that fails must not run the prover. The checks on `rec` below also rely on both lists
  // being empty here.
  EXPECT_TRUE(rec.sideNames.empty() && rec.diffSystems.empty());

  const std::optional<ClosedDiffDiduro> changed =
      modifyLemmaProofDiff(Side::LHS, recordingRoveru(rec), "b", thy);
  ASSERT_TRUE(changed);
  ASSERT_EQ(changed->_diffThyItems.size(), thy._diffThyItems.size());
  // Expects equality at every index but 3, the left "b", where the items must differ; this catches
  // both a change too many and a missing one.
  for (std::size_t i = 0; i < thy._diffThyItems.size(); ++i)
    EXPECT_EQ(changed->_diffThyItems[i] == thy._diffThyItems[i], i != 3) << i;
  EXPECT_EQ(lookupLemmaProofDiff(Side::LHS, "b", *changed)->root().psMethod,
            ProofMethod(Sorry{std::string("side")}));
  EXPECT_EQ(lookupLemmaProofDiff(Side::RHS, "b", *changed),
            lookupLemmaProofDiff(Side::RHS, "b", thy));

  // Starts from `thy` again, not from `changed`: an edit returns a new theory and leaves its
  // argument as it was.
  const std::optional<ClosedDiffDiduro> diff =
      modifyDiffLemmaProof(recordingDiffRoveru(rec), "d", thy);
  ASSERT_TRUE(diff);
  EXPECT_EQ(rec.diffSystems, std::vector<DiffSystem>{emptyDiffSystem()});
  EXPECT_EQ(lookupDiffLemmaProof("d", *diff)->root().dpsMethod,
            DiffProofMethod(DiffSorry{std::string("diff")}));
  // A prover without an answer gives no theory, just like an unknown name, whereas proveDiffDiduro
  // keeps the old proof and returns the theory.
  EXPECT_FALSE(modifyDiffLemmaProof(kNoDiffProof, "d", thy));
}

// ---- queries and printing ---------------------------------------------------------------------

TEST(DiffQueries, EachSideAndFlagReadsItsCache) {
  const ClosedDiffDiduro thy = handDiff();
  struct Case {
    Side side;
    bool diff;
    int raw;
  };
  for (const Case& c : std::vector<Case>{{Side::LHS, false, 10},
                                         {Side::RHS, false, 20},
                                         {Side::LHS, true, 30},
                                         {Side::RHS, true, 40}}) {
    // Markers identify the cache: the left diff cache, for example, must give 30 for raw and 31
    // for refined sources.
    EXPECT_EQ(getDiffSource(c.side, c.diff, SourceKind::RawSource, thy),
              std::vector<Source>{markerSource(c.raw)});
    EXPECT_EQ(getDiffSource(c.side, c.diff, SourceKind::RefinedSource, thy),
              std::vector<Source>{markerSource(c.raw + 1)});
    // Uses the rule count as a second mark, independent of the sources: 30 / 10 = 3 rules for the
    // left diff cache.
    EXPECT_EQ(getDiffClassifiedRules(c.side, c.diff, thy)._crProtocol.size(),
              static_cast<std::size_t>(c.raw / 10));
  }
  // intruder rules of the plain caches only
  const IntrRuleAC send{IntrRuleACInfo{ISendRule{}}, {}, {}, {}, {}};
  // Plain left holds 10 / 10 = 1 send rule and its destructor; plain right holds 20 / 10 = 2 send
  // rules and nothing else. The diff caches' "c30" and "c40" must not appear.
  EXPECT_EQ(getIntrVariantsDiff(Side::LHS, thy),
            (std::vector<IntrRuleAC>{send, destr(false, true)}));
  EXPECT_EQ(getIntrVariantsDiff(Side::RHS, thy), (std::vector<IntrRuleAC>{send, send}));
}

TEST(DiffPrinting, SummaryAndPrecomputationReport) {
  // unreplayed proofs fold to complete ones; side lines come first, diff lines keep no quantifier
  const ClosedDiffDiduro thy =
      handDiff({diffLemma("d"), side(Side::LHS, "a", AllTraces, kA, {}),
                restriction(Side::LHS, "r", kB), side(Side::RHS, "b", ExistsTrace, kB, {})});
  // Both side proofs are complete and find no trace. That verifies the all-traces lemma but
  // falsifies the exists-trace one, which needs a trace. The restriction gets no line.
  EXPECT_EQ(utils::render(prettyClosedDiffSummary(thy)),
            "LHS :  a (all-traces): verified (proof of 1 step)\n"
            "RHS :  b (exists-trace): falsified - no trace found (proof of 1 step)\n"
            "DiffLemma:  d : verified (proof of 1 step)");
  // The rule counts are the markers divided by ten, 1 to 4. The only restriction is on the left,
  // so it changes the wording of both left lines but adds nothing to their numbers. Each source
  // list has its one marker, hence "1 cases".
  EXPECT_EQ(utils::render(prettyDiffPrecomputation(thy)),
            "LHS: Multiset rewriting rules and restrictions: 1\n"
            "RHS: Multiset rewriting rules: 2\n"
            "LHS: Multiset rewriting rules and restrictions [Diff]: 3\n"
            "RHS: Multiset rewriting rules [Diff]: 4\n"
            "LHS: Raw sources: 1 cases, deconstructions complete\n"
            "RHS: Raw sources: 1 cases, deconstructions complete\n"
            "LHS: Raw sources [Diff]: 1 cases, deconstructions complete\n"
            "RHS: Raw sources [Diff]: 1 cases, deconstructions complete\n"
            "LHS: Refined sources: 1 cases, deconstructions complete\n"
            "RHS: Refined sources: 1 cases, deconstructions complete\n"
            "LHS: Refined sources [Diff]: 1 cases, deconstructions complete\n"
            "RHS: Refined sources [Diff]: 1 cases, deconstructions complete");
  // Without lemmas the summary is empty text, with no heading or blank line.
  EXPECT_EQ(utils::render(prettyClosedDiffSummary(handDiff())), "");
}

}  // namespace diff_driver_live_test
}  // namespace diduro
