// Closing on the road, against a running Maude: protocols read with the fact parser, their rules
// closed and their caches built with real sources; a proof context filled from the cache as the
// driver will fill it, and the automatic prover run on a lemma. A theory whose decryption rule
// forwards what it decrypts keeps a partial deconstruction, which the automatic sources lemma
// then resolves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/InitialSystem.hpp"
#include "Diduro/Guarded/GuardedConvert.hpp"
#include "Diduro/Proof/AutoRoveru.hpp"
#include "Diduro/Proof/Status.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Theory/AutoSources.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "tests/diduro/GoldenTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace closing_road_live_test {

using solvertest::RuleText;

const term::MaudeSig& sig() {
  static const term::MaudeSig s = term::maudeSig(solvertest::plainSig());
  return s;
}
const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude("maude", sig());
  return h;
}

std::vector<ClosedProtoRule> closeAll(const std::vector<RuleText>& texts) {
  std::vector<ClosedProtoRule> out;
  for (const RuleText& t : texts)
    for (ClosedProtoRule& r :
         closeProtoRule(maude(), {}, OpenProtoRule{solvertest::readRule(sig(), t), {}}))
      out.push_back(std::move(r));
  return out;
}

ClosedRuleCache cacheOf(const std::vector<ClosedProtoRule>& rules,
                        const std::vector<LNGuarded>& sourcesLemmas = {}) {
  return closeRuleCache(IntegerParameters{10, 5, false}, {}, sourcesLemmas, {},
                        SignatureWithMaude(maude()), rules, builtinIntruderRules(false, sig()),
                        false, false, false);
}

// The context of one lemma, filled from the cache as the closing driver does.
ProofContext lemmaContext(const ClosedRuleCache& cache, const std::string& name, bool sourceLemma) {
  ProofContext pc = rule_cache_detail::precomputationContext(
      SignatureWithMaude(maude()), cache._crcRules.get(), cache._crcInjectiveFactInsts.get(), false,
      false, false);
  pc._pcSourceKind = sourceLemma ? SourceKind::RawSource : SourceKind::RefinedSource;
  pc._pcSources = sourceLemma ? cache._crcRawSources.get() : cache._crcRefinedSources.get();
  pc._pcTraceQuantifier = SystemTraceQuantifier::ExistsNoTrace;
  pc._pcLemmaName = name;
  pc._pcUseInduction = sourceLemma ? InductionHint::UseInduction : InductionHint::AvoidInduction;
  return pc;
}

// The verdict of the automatic prover on an all-traces lemma.
std::string prove(const ClosedRuleCache& cache, const std::string& name, const LNFormula& f,
                  bool sourceLemma = false) {
  const ProofContext pc = lemmaContext(cache, name, sourceLemma);
  const SourceKind kind = pc._pcSourceKind;
  const System init = formulaToSystem({}, kind, SystemTraceQuantifier::ExistsNoTrace, false, f);
  const Roveru prover =
      runAutoRoveru(AutoRoveru{std::nullopt, std::nullopt, 40, SolutionExtractor::CutDFS, false});
  const auto proof = prover.runRoveru(pc, 0, init, skeletonToIncrementalProof(unprovenProof()));
  if (!proof) return "no proof";
  const std::string verdict =
      showProofStatus(SystemTraceQuantifier::ExistsNoTrace, proofStatus(*proof));
  // Anything else comes with the proof, so that a failure shows where the search went.
  if (verdict == "verified") return verdict;
  return verdict + "\n" + utils::render(prettyIncrementalProof(*proof));
}

TEST(ClosingRoad, SecrecyOfAHashedNonceIsVerified) {
  const std::vector<ClosedProtoRule> rules =
      closeAll({{"Hash", {"Fr(~n)"}, {"Secret(~n)"}, {"Out(h(~n))"}}});
  const ClosedRuleCache cache = cacheOf(rules);
  EXPECT_FALSE(containsPartialDeconstructions(cache));
  const LNFormula secrecy =
      solvertest::parseFormula(sig(), "All n #i. Secret(n) @ #i ==> not (Ex #j. K(n) @ #j)");
  EXPECT_EQ(prove(cache, "Secrecy", secrecy), "verified");
}

// A: [Fr(~k), Fr(~m)] --> [Out(senc(~m, ~k)), !K(~k)]
// B: [!K(k), In(senc(x, k))] --> [Out(x)]
const std::vector<RuleText>& forwarding() {
  static const std::vector<RuleText> rs{
      {"A", {"Fr(~k)", "Fr(~m)"}, {}, {"Out(senc(~m, ~k))", "!K(~k)"}},
      {"B", {"!K(k)", "In(senc(x, k))"}, {}, {"Out(x)"}},
  };
  return rs;
}

TEST(ClosingRoad, AutoSourcesLemmaResolvesThePartialDeconstruction) {
  const std::vector<ClosedProtoRule> rules = closeAll(forwarding());
  const ClosedRuleCache cache = cacheOf(rules);
  ASSERT_TRUE(containsPartialDeconstructions(cache));
  EXPECT_TRUE(containsPartialDeconstructions(cache._crcRawSources.get()));

  // The driver unfolds the rules first and adds the lemma over the sources of that cache.
  std::vector<ClosedItem> items;
  for (const ClosedProtoRule& r : rules)
    for (ClosedProtoRule& u : unfoldRuleVariants(r))
      items.push_back(RuleItem<ClosedProtoRule>{std::move(u)});
  std::vector<ClosedProtoRule> unfolded;
  for (const ClosedItem& i : items) unfolded.push_back(std::get<0>(i).rule);
  const std::vector<ClosedItem> out =
      addAutoSourcesLemma(maude(), "AUTO_typing", cacheOf(unfolded), items);

  std::string text;
  std::vector<ClosedProtoRule> annotated;
  const ProtoLemma<LNFormula, IncrementalProof>* lemma = nullptr;
  for (const ClosedItem& i : out) {
    if (const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&i)) {
      annotated.push_back(r->rule);
      text += utils::render(prettyProtoRuleACasE(r->rule._cprRuleAC)) + "\n\n";
    } else if (const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&i)) {
      lemma = &l->lemma;
      text += utils::render(prettyLemma(prettyIncrementalProof, l->lemma)) + "\n";
    }
  }
  ASSERT_NE(lemma, nullptr);
  goldentest::expectGolden("auto-sources/forwarding.golden", text);

  // Closed again with the new lemma among the sources lemmas: nothing partial is left, and the
  // lemma itself is proved on the raw sources.
  const ClosedRuleCache again = cacheOf(annotated, {formulaToGuarded_(lemma->_lFormula)});
  EXPECT_FALSE(containsPartialDeconstructions(again));
  EXPECT_EQ(prove(again, "AUTO_typing", lemma->_lFormula, true), "verified");
}

}  // namespace closing_road_live_test
}  // namespace diduro
