// Closing and opening theories with a running Maude: the automatic sources lemma and when it is
// added, macros in rules and formulas, rules that close to nothing, the replay of stored proofs
// (a missing case becomes a sorry step holding its system), and what opening drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Driver/ClosedDiduro.hpp"
#include "Diduro/Driver/Driver.hpp"
#include "Diduro/Driver/KeyExchange.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "tests/diduro/Driver/DriverTestUtil.hpp"
#include "utils/Doc.hpp"

namespace diduro {
namespace closing_live_test {

using namespace drivertest;

std::vector<std::string> ruleNames(const ClosedDiduro& thy) {
  std::vector<std::string> out;
  for (const ClosedProtoRule& r : diduroRules(thy)) out.push_back(getRuleName(r._cprRuleAC));
  return out;
}
std::vector<std::string> lemmaNames(const ClosedDiduro& thy) {
  std::vector<std::string> out;
  for (const ClosedLemma& l : diduroLemmas(thy)) out.push_back(l._lName);
  return out;
}

// A: [Fr(~k), Fr(~m)] --> [Out(senc(~m, ~k)), !K(~k)]
// B: [!K(k), In(senc(x, k))] --> [Out(x)]          (a partial deconstruction)
// Dec: [!K(k), In(x)] --> [Out(sdec(x, k))]        (two variants)
OpenDiduro forwarding() {
  return withLemma(
      "secret", AllTraces, "All m #i. Sent(m) @ #i ==> not (Ex #j. K(m) @ #j)",
      withRules({{"A", {"Fr(~k)", "Fr(~m)"}, {"Sent(~m)"}, {"Out(senc(~m, ~k))", "!K(~k)"}},
                 {"B", {"!K(k)", "In(senc(x, k))"}, {}, {"Out(x)"}},
                 {"Dec", {"!K(k)", "In(x)"}, {}, {"Out(sdec(x, k))"}}},
                emptyOpen()));
}

OpenDiduro hashed() {
  return withLemma("secrecy", AllTraces, "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)",
                   withRules({{"Hash", {"Fr(~n)"}, {"Secret(~n)"}, {"Out(h(~n))"}}}, emptyOpen()));
}

TEST(Closing, AutoSourcesWithoutPartialDeconstructionsChangesNothing) {
  const ClosedDiduro off = closeDiduroWithMaude(maude(), hashed(), false, false);
  ASSERT_FALSE(containsPartialDeconstructions(off._thyCache));
  EXPECT_EQ(closeDiduroWithMaude(maude(), hashed(), true, false), off);
}

TEST(Closing, AutoSourcesUnfoldsTheRulesAndAddsTheLemma) {
  const ClosedDiduro off = closeDiduroWithMaude(maude(), forwarding(), false, false);
  ASSERT_TRUE(containsPartialDeconstructions(off._thyCache));
  EXPECT_EQ(lemmaNames(off), std::vector<std::string>{"secret"});

  const ClosedDiduro on = closeDiduroWithMaude(maude(), forwarding(), true, false);
  std::vector<std::string> unfolded;
  for (const ClosedProtoRule& r : diduroRules(off))
    for (const ClosedProtoRule& u : unfoldRuleVariants(r))
      unfolded.push_back(getRuleName(u._cprRuleAC));
  ASSERT_GT(unfolded.size(), ruleNames(off).size());
  EXPECT_EQ(ruleNames(on), unfolded);
  EXPECT_EQ(lemmaNames(on), (std::vector<std::string>{"secret", kAutoSourcesLemmaName}));
  const ClosedLemma autoLemma = *lookupLemma(kAutoSourcesLemmaName, on);
  EXPECT_TRUE(isSourceLemma(autoLemma));
  // The open chain of B is found in the unfolded rules, so B receives its input through an
  // annotated action; without it the lemma is the empty conjunction and the sources stay partial.
  bool annotated = false;
  for (const ClosedProtoRule& r : diduroRules(on))
    for (const LNFact& a : r._cprRuleAC._rActs)
      annotated = annotated || factTagName(a.factTag).starts_with("AUTO_IN_");
  EXPECT_TRUE(annotated);
  EXPECT_FALSE(containsPartialDeconstructions(on._thyCache));
}

TEST(Closing, MacrosReachRulesAndFormulasAndTheWrittenFormulasStay) {
  const term::MaudeSig withM = term::mappend(
      sig(), term::funSymMaudeSig(term::NoEq{"m", 1, term::Public, term::Constructor}));
  const term::LNMacro m{"m",
                        {term::LVar("x", term::LSortMsg, 0)},
                        solvertest::parseFact(sig(), "M(h(x))").factTerms.front()};
  const auto written = [&](std::string_view text) { return solvertest::parseFormula(withM, text); };

  OpenDiduro thy = *addMacros({m}, emptyOpen());
  thy = *addProtoRule(solvertest::readRule(withM, {"R", {"Fr(~n)"}, {"Sec(~n)"}, {"Out(m(~n))"}}),
                      std::move(thy));
  const LNFormula restrictionText = written("All x #i. Bad(m(x)) @ #i ==> F");
  const LNFormula keptOriginal = written("All x #i. Bad(x) @ #i ==> F");
  thy = *addRestriction(Restriction{"r", restrictionText, std::nullopt}, std::move(thy));
  thy = *addRestriction(Restriction{"s", restrictionText, keptOriginal}, std::move(thy));
  const LNFormula lemmaText = written("All x #i. Sec(x) @ #i ==> not (Ex #j. K(m(x)) @ #j)");
  thy = *addLemma(unprovenLemma("l", {}, AllTraces, lemmaText), std::move(thy));

  const ClosedDiduro closed = closeDiduroWithMaude(maude(), thy, false, false);
  const ClosedProtoRule rule = diduroRules(closed).front();
  EXPECT_EQ(rule._cprRuleAC._rConcs.front(), solvertest::parseFact(sig(), "Out(h(~n))"));
  const std::vector<Restriction> rs = diduroRestrictions(closed);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0]._rstrFormula, formula("All x #i. Bad(h(x)) @ #i ==> F"));
  EXPECT_EQ(rs[0]._rstrOriginalFormula, restrictionText);
  EXPECT_EQ(rs[1]._rstrFormula, formula("All x #i. Bad(h(x)) @ #i ==> F"));
  EXPECT_EQ(rs[1]._rstrOriginalFormula, keptOriginal);
  const ClosedLemma l = *lookupLemma("l", closed);
  EXPECT_EQ(l._lFormula, formula("All x #i. Sec(x) @ #i ==> not (Ex #j. K(h(x)) @ #j)"));
  EXPECT_EQ(l._lOriginalFormula, lemmaText);
}

TEST(Closing, ARuleWithoutVariantsVanishesWithOneWarningLine) {
  // The fresh value of the first premise occurs in another premise: no variant is left.
  const OpenDiduro thy = withRules(
      {{"Keep", {"Fr(~n)"}, {}, {"Out(~n)"}}, {"Gone", {"Fr(~n)", "In(~n)"}, {}, {"Out(~n)"}}},
      emptyOpen());
  ::testing::internal::CaptureStderr();
  const ClosedDiduro closed = closeDiduroWithMaude(maude(), thy, false, false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ruleNames(closed), std::vector<std::string>{"Keep"});
  EXPECT_EQ(closed._thyItems.size(), 1u);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("Gone"), std::string::npos) << err;
}

// Every node's annotation, root first.
void forEachStep(const IncrementalProof& p,
                 const std::function<void(const ProofStep<StepSystem>&)>& f) {
  f(p.root());
  for (const auto& [_, c] : p.children()) forEachStep(c, f);
}

// The path to the first deepest node whose cases are all leaves, and the skeleton without that
// node's first case: the replay goes through every step above it.
std::optional<std::pair<ProofPath, ProofSkeleton>> dropFirstCase(const ProofSkeleton& p) {
  if (p.children().empty()) return std::nullopt;
  for (const auto& [name, c] : p.children()) {
    if (auto found = dropFirstCase(c)) {
      ProofSkeleton::Children cs = p.children();
      cs.insert_or_assign(name, found->second);
      ProofPath path{name};
      path.insert(path.end(), found->first.begin(), found->first.end());
      return std::pair(path, ProofSkeleton(p.root(), cs));
    }
  }
  ProofSkeleton::Children rest = p.children();
  const CaseName dropped = rest.begin()->first;
  rest.erase(rest.begin());
  return std::pair(ProofPath{dropped}, ProofSkeleton(p.root(), rest));
}

TEST(Closing, StoredProofsAreReplayedAndMissingCasesBecomeSorrySteps) {
  // A proof from the automatic prover, stored without one of its cases.
  const ClosedDiduro first = closeDiduro("maude", keyExchangeTheory(), false);
  const SignatureWithMaude& own = first._thySignature;
  const Roveru prover =
      runAutoRoveru(AutoRoveru{std::nullopt, std::nullopt, 30, SolutionExtractor::CutDFS, false});
  const ClosedDiduro proved = proveDiduro([](const ClosedLemma&) { return true; }, prover, first);
  const std::string name = "session_key_secrecy";
  const IncrementalProof full = *lookupLemmaProof(name, proved);
  ASSERT_EQ(showProofStatus(SystemTraceQuantifier::ExistsNoTrace, proofStatus(full)), "verified");
  const auto cut = dropFirstCase(incrementalToSkeletonProof(full));
  ASSERT_TRUE(cut.has_value());

  // Replaying the whole proof gives its steps back, each with its system.
  OpenDiduro stored = openDiduro(proved);
  const ClosedDiduro again = closeDiduroWithMaude(own, stored, false, false);
  const IncrementalProof back = *lookupLemmaProof(name, again);
  EXPECT_EQ(incrementalToSkeletonProof(back), incrementalToSkeletonProof(full));
  forEachStep(back, [](const auto& s) { EXPECT_TRUE(s.psInfo.has_value()); });

  for (auto& item : stored._thyItems)
    if (auto* l = std::get_if<LemmaItem<ProofSkeleton>>(&item))
      if (l->lemma._lName == name) l->lemma._lProof = cut->second;
  const IncrementalProof replayed =
      *lookupLemmaProof(name, closeDiduroWithMaude(own, stored, false, false));
  forEachStep(replayed, [](const auto& s) { EXPECT_TRUE(s.psInfo.has_value()); });
  const IncrementalProof* at = &replayed;
  const IncrementalProof* inFull = &full;
  for (const CaseName& name : cut->first) {
    at = &at->children().at(name);
    inFull = &inFull->children().at(name);
  }
  const auto* sorry = std::get_if<Sorry>(&at->root().psMethod);
  ASSERT_NE(sorry, nullptr);
  EXPECT_FALSE(sorry->reason.has_value());
  EXPECT_TRUE(at->isLeaf());
  ASSERT_TRUE(at->root().psInfo.has_value());
  EXPECT_EQ(*at->root().psInfo, *inFull->root().psInfo);
  EXPECT_EQ(proofStatus(replayed), IncompleteProof);
}

TEST(Opening, DropsTranslationItemsSystemsAndTheHandle) {
  OpenDiduro thy = addExportInfo(ExportInfo{"tag", "text"}, hashed());
  const ClosedDiduro closed = closeDiduroWithMaude(maude(), thy, false, false);
  ASSERT_EQ(closed._thyItems.size(), 3u);
  const OpenDiduro opened = openDiduro(closed);
  EXPECT_EQ(opened._thyItems.size(), 2u);
  for (const auto& item : opened._thyItems)
    EXPECT_FALSE((std::holds_alternative<TranslationItem<TranslationElement>>(item)));
  EXPECT_EQ(opened._thySignature, SignaturePure{sig()});
  EXPECT_EQ(opened._thyCache, openRuleCache(closed._thyCache));
  const ClosedLemma l = *lookupLemma("secrecy", closed);
  EXPECT_EQ(lookupLemma("secrecy", opened)->_lProof, incrementalToSkeletonProof(l._lProof));
  // The rule comes back as written, without the variants closing computed.
  EXPECT_EQ(diduroRules(opened), diduroRules(hashed()));
}

}  // namespace closing_live_test
}  // namespace diduro
