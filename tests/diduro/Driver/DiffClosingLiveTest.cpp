// Closing diff theories with a running Maude: where derived side rules go, the automatic sources
// lemma per side and which caches its decision builds, sources lemmas across sides, the replay of
// stored diff proofs, closing an opened theory again, and the road through the automatic diff
// prover to the printed verdicts.
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <map>
#include <string>
#include <vector>

#include "Diduro/Constraint/SystemPretty.hpp"
#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/DriverDiff.hpp"
#include "Diduro/Driver/Reports.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Skeleton.hpp"
#include "Diduro/Proof/Status.hpp"
#include "tests/diduro/Driver/DiffDriverTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace diff_closing_live_test {

using namespace diffdrivertest;
using Names = std::vector<std::string>;

// Left: one fresh name sent twice; right: two different fresh names. An equality test on the two
// messages tells the sides apart.
const char kTwiceOrTwo[] = "rule Gen: [Fr(~a), Fr(~b)] --> [Out(~a), Out(diff(~a, ~b))]";
// Each side sends one fresh name: nothing tells them apart.
const char kOneFresh[] = "rule Gen: [Fr(~a), Fr(~b)] --> [Out(diff(~a, ~b))]";

// A key, a sender, and a receiver that forwards what it decrypts: a partial deconstruction on the
// side whose receiver decrypts (`left` and `right` are the two projections of its input).
std::string forwarding(const std::string& left, const std::string& right,
                       const std::string& more = "") {
  return "builtins: symmetric-encryption\n"
         "rule K: [Fr(~k)] --> [!K(~k)]\n"
         "rule A: [!K(k), Fr(~m)] --[Sent(~m)]-> [Out(senc(~m, k))]\n"
         "rule B: [!K(k), In(diff(" +
         left + ", " + right + "))] --[Got(x)]-> [Out(x)]\n" + more;
}
const char kSourcesLeft[] =
    "lemma typing [sources, left]: \"All x #i. Got(x) @ #i ==> (Ex #j. Sent(x) @ #j & #j < #i) | "
    "(Ex #j. KU(x) @ #j & #j < #i)\"\n";

ClosedDiffDiduro proveAll(const ClosedDiffDiduro& thy) {
  const AutoRoveru a(std::nullopt, std::nullopt, std::nullopt, SolutionExtractor::CutDFS, false);
  return proveDiffDiduro(
      [](const std::string&, const std::vector<LemmaAttribute>&) { return true; }, runAutoRoveru(a),
      runAutoDiffRoveru(a), thy);
}

TEST(DiffClosing, AutomaticDiffProverTellsTheSidesApartOnlyWhenAnEqualityTestCan) {
  const ClosedDiffDiduro same = proveAll(closeDiff(readDiff(kOneFresh)));
  const ClosedDiffDiduro apart = proveAll(closeDiff(readDiff(kTwiceOrTwo)));
  EXPECT_EQ(utils::render(prettyClosedDiffSummary(same)),
            "DiffLemma:  Observational_equivalence : verified (proof of 36 steps)");
  EXPECT_EQ(utils::render(prettyClosedDiffSummary(apart)),
            "DiffLemma:  Observational_equivalence : falsified - found trace (trace of 7 steps)");
  // the intruder's send and receive rules and Gen on every side
  EXPECT_EQ(utils::render(prettyDiffPrecomputation(apart)),
            "LHS: Multiset rewriting rules: 3\n"
            "RHS: Multiset rewriting rules: 3\n"
            "LHS: Multiset rewriting rules [Diff]: 3\n"
            "RHS: Multiset rewriting rules [Diff]: 3\n"
            "LHS: Raw sources: 1 cases, deconstructions complete\n"
            "RHS: Raw sources: 1 cases, deconstructions complete\n"
            "LHS: Raw sources [Diff]: 1 cases, deconstructions complete\n"
            "RHS: Raw sources [Diff]: 1 cases, deconstructions complete\n"
            "LHS: Refined sources: 1 cases, deconstructions complete\n"
            "RHS: Refined sources: 1 cases, deconstructions complete\n"
            "LHS: Refined sources [Diff]: 1 cases, deconstructions complete\n"
            "RHS: Refined sources [Diff]: 1 cases, deconstructions complete");
}

TEST(DiffClosing, DerivedSideRulesFollowTheItemsLeftOnesFirst) {
  OpenDiffDiduro thy = readDiff(
      "builtins: hashing\n"
      "rule D1: [Fr(~a)] --> [Out(diff(~a, 'x'))]\n"
      "rule D2: [In(x)] --> [Out(h(x))]\n");
  // a right side rule S between the two diff rules
  const ProtoRuleE s = diffDiduroDiffRules(readDiff("rule S: [] --> [Out('s')]")).front()._dprRule;
  thy._diffThyItems.insert(thy._diffThyItems.begin() + 1,
                           EitherRuleItem<OpenProtoRule>{{Side::RHS, {s, {}}}});
  const ClosedDiffDiduro closed = closeDiff(thy);
  EXPECT_EQ(sideRuleNames(closed), (Names{"R:S", "L:D1", "L:D2", "R:D1", "R:D2"}));
  EXPECT_TRUE(std::holds_alternative<EitherRuleItem<ClosedProtoRule>>(closed._diffThyItems[1]));
  // each derived rule carries its diff rule's label; S, given as a side rule, does not
  for (const ClosedProtoRule& r : diffDiduroSideRules(Side::LHS, closed))
    EXPECT_EQ(r._cprRuleE._rActs.back(), diffLabelFact("DiffProto" + getRuleName(r._cprRuleE)));
  EXPECT_TRUE(diffDiduroSideRules(Side::RHS, closed).front()._cprRuleE._rActs.empty());
}

TEST(DiffClosing, GivenProjectionsAreClosedWithTheirOwnVariantsAndTheLabel) {
  const ClosedDiffDiduro closed =
      closeDiff(readDiff("rule D: [Fr(~a)] --> [Out(diff(~a, 'x'))]\n"
                         "  left rule D: [Fr(~a)] --> [Out(~a)]\n"
                         "  variants rule (modulo AC) D1: [Fr(~a)] --> [Out(~a)], rule (modulo AC) "
                         "D2: [Fr(~a)] --> [Out(~a)],\n"
                         "           rule (modulo AC) D3: [Fr(~a)] --> [Out(~a)]\n"
                         "  right rule D: [Fr(~b)] --> [Out(<'x', 'y'>)]\n"));
  // one item per given variant; the right projection as given, not the diff rule's projection
  EXPECT_EQ(sideRuleNames(closed), (Names{"L:D1", "L:D2", "L:D3", "R:D"}));
  const LNFact label = diffLabelFact("DiffProtoD");
  for (const ClosedProtoRule& r : diffDiduroSideRules(Side::LHS, closed)) {
    EXPECT_EQ(r._cprRuleE._rActs, std::vector<LNFact>{label});
    EXPECT_EQ(r._cprRuleAC._rActs, std::vector<LNFact>{label});
  }
  const ClosedProtoRule right = diffDiduroSideRules(Side::RHS, closed).front();
  EXPECT_EQ(right._cprRuleE._rActs, std::vector<LNFact>{label});
  EXPECT_EQ(right._cprRuleE._rPrems.front().factTerms.front(),
            right._cprRuleAC._rPrems.front().factTerms.front());
  EXPECT_EQ(getProtoRuleEsDiff(Side::LHS, closed).size(), 1u);
  // one side rule alone: the side kept, one closed rule per given variant
  const OpenProtoRule given = diffDiduroDiffRules(closed).front()._dprLeftRight->first;
  const auto [side, rules] =
      closeEitherProtoRule(closed._diffThySignature._sigMaudeInfo, {Side::RHS, given});
  EXPECT_EQ(side, Side::RHS);
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[2]._cprRuleAC, given._oprRuleAC[2]);
}

TEST(DiffClosing, MacrosAreExpandedInTheDiffRulesSideRulesOnly) {
  const ClosedDiffDiduro closed =
      closeDiff(readDiff("builtins: hashing\n"
                         "macros: m(x) = h(x)\n"
                         "rule D: [Fr(~a)] --> [Out(diff(m(~a), ~a))]\n"));
  const ProtoRuleE asWritten = diffDiduroDiffRules(closed).front()._dprRule;
  const ProtoRuleE left = diffDiduroSideRules(Side::LHS, closed).front()._cprRuleE;
  // the diff rule is kept as written; its left side rule holds the expansion
  EXPECT_NE(asWritten._rConcs, left._rConcs);
  const ProtoRuleE expanded =
      applyMacroInDiffProtoRule(diffDiduroMacros(closed), DiffProtoRule{asWritten, std::nullopt})
          ._dprRule;
  EXPECT_EQ(left._rConcs, getLeftRule(expanded)._rConcs);
  EXPECT_EQ(diffDiduroSideRules(Side::RHS, closed).front()._cprRuleE._rConcs,
            getRightRule(asWritten)._rConcs);
}

TEST(DiffClosing, AutoSourcesDecisionBuildsTheRightCacheOnlyWhenTheLeftOneDoesNotDecide) {
  const auto builds = [] { return driver_diff_detail::cacheBuilds(Side::RHS, false); };
  // no partial deconstruction: the flag changes nothing
  const OpenDiffDiduro none = readDiff(forwarding("x", "x"));
  EXPECT_EQ(closeDiff(none, true), closeDiff(none, false));

  const OpenDiffDiduro left = readDiff(forwarding("senc(x, k)", "x"));
  std::size_t before = builds();
  const ClosedDiffDiduro l = closeDiff(left, true);
  // the right caches of the unfolded items and of the final items; none for the decision
  EXPECT_EQ(builds() - before, 2u);
  EXPECT_TRUE(lookupLemmaDiff(Side::LHS, "AUTO_typing_LHS", l).has_value());

  const OpenDiffDiduro right = readDiff(forwarding("x", "senc(x, k)"));
  before = builds();
  const ClosedDiffDiduro r = closeDiff(right, true);
  EXPECT_EQ(builds() - before, 3u);
  EXPECT_TRUE(lookupLemmaDiff(Side::RHS, "AUTO_typing_RHS", r).has_value());
}

TEST(DiffClosing, ASourcesLemmaOfOneSideRefinesTheCachesOfBoth) {
  const ClosedDiffDiduro without = closeDiff(readDiff(forwarding("senc(x, k)", "senc(x, k)")));
  ASSERT_TRUE(containsPartialDeconstructions(
      getDiffSource(Side::RHS, false, SourceKind::RefinedSource, without)));
  const ClosedDiffDiduro with =
      closeDiff(readDiff(forwarding("senc(x, k)", "senc(x, k)", kSourcesLeft)));
  for (bool diff : {false, true})
    for (Side s : {Side::LHS, Side::RHS}) {
      EXPECT_FALSE(
          containsPartialDeconstructions(getDiffSource(s, diff, SourceKind::RefinedSource, with)));
      EXPECT_TRUE(
          containsPartialDeconstructions(getDiffSource(s, diff, SourceKind::RawSource, with)));
    }
}

// No diff term: a linear state fact consumed with a token of another role's run starts a role
// whose output encrypts it. Both sides hold these rules alone, so both get the loop breakers the
// rules' own graph gives and the same sources; one graph of both sides' rules once gave the two
// copies of a rule different breakers and left one side's deconstructions partial, and the trivial
// equivalence never ended.
const char kSharedRules[] =
    "builtins: asymmetric-encryption\n"
    "rule Setup: [ Fr(~sk) ] --[ S() ]-> [ !Pk(pk(~sk)), !Sk(~sk), Out(pk(~sk)) ]\n"
    "rule Sub: [ Fr(~a), Fr(~b) ] --> [ Start('A', ~a), Pending(~a) ]\n"
    "rule StartB: [ Pending(x), Done('A') ] --> [ Start('B', x) ]\n"
    "rule Send: [ Start(s, id), !Pk(pk), Fr(~r) ] --[ Sent(s, id) ]-> [ Wait(s, id), "
    "Out(aenc(<id, ~r>, pk)) ]\n"
    "rule Acc: [ Wait(s, id), In('go') ] --> [ Done(s) ]\n";

TEST(DiffClosing, SidesWithTheSameRulesGetTheSameLoopBreakersAndSources) {
  const ClosedDiffDiduro thy = closeDiff(readDiff(kSharedRules));
  std::map<std::string, std::vector<PremIdx>> breakers[2];
  for (const auto& item : thy._diffThyItems)
    if (const auto* r = std::get_if<EitherRuleItem<ClosedProtoRule>>(&item))
      breakers[r->rule.first == Side::LHS ? 0 : 1][getRuleName(r->rule.second._cprRuleAC)] =
          r->rule.second._cprRuleAC._rInfo._pracLoopBreakers;
  EXPECT_EQ(breakers[0], breakers[1]);
  // as the trace theory of these rules has it
  EXPECT_EQ(breakers[0]["Acc"], std::vector<PremIdx>{PremIdx{0}});
  const auto text = [](const std::vector<Source>& sources) {
    std::string out;
    for (const Source& src : sources) out += utils::render(prettySource(src)) + "\n";
    return out;
  };
  for (bool diff : {false, true})
    for (SourceKind kind : {SourceKind::RawSource, SourceKind::RefinedSource}) {
      const auto& left = getDiffSource(Side::LHS, diff, kind, thy);
      EXPECT_FALSE(containsPartialDeconstructions(left));
      EXPECT_EQ(text(left), text(getDiffSource(Side::RHS, diff, kind, thy)));
    }
  EXPECT_EQ(utils::render(prettyClosedDiffSummary(proveAll(thy))),
            "DiffLemma:  Observational_equivalence : verified (proof of 167 steps)");
}

TEST(DiffClosing, PartialDeconstructionsAreNamedOnTheSideThatLeavesThem) {
  const std::vector<std::string> hint =
      partialDeconstructionsHint(closeDiff(readDiff(forwarding("senc(x, k)", "x"))));
  ASSERT_EQ(hint.size(), 2u);
  EXPECT_TRUE(hint[0].starts_with("LHS: ") &&
              hint[0].find(" partial deconstructions left: the proof search may not terminate.") !=
                  std::string::npos)
      << hint[0];
  EXPECT_TRUE(hint[1].starts_with("LHS:   B sends ")) << hint[1];
  EXPECT_TRUE(partialDeconstructionsHint(closeDiff(readDiff(forwarding("x", "x")))).empty());
}

TEST(DiffClosing, StoredDiffProofReplaysAndItsMissingCasesBecomeSorrySteps) {
  OpenDiffDiduro thy = readDiff(kOneFresh);
  // every lemma replayed, whatever the options select
  thy._diffThyOptions._lemmasToProve = {"nothing"};
  auto& lemma = std::get<DiffLemmaItem<DiffProofSkeleton>>(thy._diffThyItems.back()).lemma;
  lemma._lDiffProof = DiffProofSkeleton(DiffProofStep<NoInfo>{DiffRuleEquivalence{}, NoInfo{}});
  const ClosedDiffDiduro closed = closeDiff(thy);
  const IncrementalDiffProof p = *lookupDiffLemmaProof(kDefaultDiffLemmaName, closed);
  EXPECT_EQ(p.root().dpsMethod, DiffProofMethod(DiffRuleEquivalence{}));
  EXPECT_EQ(p.root().dpsInfo, std::optional<DiffSystem>(emptyDiffSystem()));
  ASSERT_FALSE(p.children().empty());
  for (const auto& [name, sub] : p.children()) {
    EXPECT_EQ(sub.root().dpsMethod, DiffProofMethod(DiffSorry{})) << name;
    ASSERT_TRUE(sub.root().dpsInfo.has_value()) << name;
    EXPECT_EQ(sub.root().dpsInfo->_dsProofType, DiffProofType::RuleEquivalence) << name;
  }
  EXPECT_EQ(incrementalDiffProofStatus(p), IncompleteProof);
}

TEST(DiffClosing, ClosingAnOpenedTheoryAgainDerivesNoSideRuleTwice) {
  const OpenDiffDiduro thy = readDiff(forwarding("senc(x, k)", "x"));
  const ClosedDiffDiduro once = closeDiff(thy);
  const ClosedDiffDiduro twice =
      closeDiffDiduroWithMaude(once._diffThySignature, openDiffDiduro(once), false);
  EXPECT_EQ(sideRuleNames(twice), sideRuleNames(once));
  EXPECT_EQ(twice, once);
  EXPECT_EQ(utils::render(prettyClosedDiffDiduro(twice)),
            utils::render(prettyClosedDiffDiduro(once)));
}

TEST(DiffClosing, OneThreadAndAllCoresCloseAlike) {
  const OpenDiffDiduro thy = readDiff(forwarding("senc(x, k)", "x", kSourcesLeft));
  const ClosedDiffDiduro all = closeDiff(thy, true);
  ClosedDiffDiduro one = [&] {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    return closeDiff(thy, true);
  }();
  EXPECT_EQ(one, all);
  EXPECT_EQ(utils::render(prettyDiffPrecomputation(one)),
            utils::render(prettyDiffPrecomputation(all)));
}

}  // namespace diff_closing_live_test
}  // namespace diduro
