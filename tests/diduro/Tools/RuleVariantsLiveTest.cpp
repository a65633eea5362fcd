// Variants of protocol rules against a running Maude, and a small protocol closed the way a
// theory is closed: facts read by the fact parser, all rules in parallel on one handle, and the
// intruder rules of its signature.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <string>

#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "Diduro/Tools/RuleVariants.hpp"
#include "term/MaudeSig.hpp"
#include "tests/diduro/Model/FormulaTestUtil.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "utils/Doc.hpp"
#include "utils/Parallel.hpp"

namespace diduro {
namespace rule_variants_live_test {

using namespace diduro::testing;
using term::LNTerm;
using term::LVar;
namespace ps = utils::parsec;

const term::MaudeSig& protocolSig() {
  static const term::MaudeSig s = term::maudeSig(term::mappend(
      term::mappend(term::pairMaudeSig(), term::symEncMaudeSig()), term::dhMaudeSig()));
  return s;
}
const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude("maude", protocolSig());
  return h;
}

LNFact readFact(const std::string& text) {
  static const reader::Parser<LNFact> p = reader::fact(reader::llit());
  auto out = ps::runOutcome(p, reader::mkStateSig(protocolSig()), ps::Input("fact", text));
  if (!out.value) throw std::runtime_error("unreadable fact «" + text + "»: " + out.error.str());
  return *out.value;
}
std::vector<LNFact> readFacts(std::initializer_list<const char*> texts) {
  std::vector<LNFact> out;
  for (const char* t : texts) out.push_back(readFact(t));
  return out;
}
ProtoRuleE rule(const char* name, std::initializer_list<const char*> prems,
                std::initializer_list<const char*> concs,
                std::initializer_list<const char*> acts = {}) {
  return protoE(stand(name), readFacts(prems), readFacts(concs), readFacts(acts));
}

TEST(VariantsProtoRule, DecryptionHasSeveralVariants) {
  ProtoRuleE r = rule("Dec", {"In(x)", "!Key(k)"}, {"Out(sdec(x, k))"});
  r._rInfo._preAttributes.role = "B";
  r._rInfo._preRestriction.push_back(eq<SF>(fv("x", 0), fv("x", 0)));
  const auto ac = variantsProtoRule(maude(), r);
  ASSERT_TRUE(ac.has_value());
  const auto& vs = ac->_rInfo._pracVariants.getDisj;
  EXPECT_GT(vs.size(), 1u);
  EXPECT_TRUE(std::is_sorted(vs.begin(), vs.end()));
  EXPECT_TRUE(ac->_rInfo._pracLoopBreakers.empty());
  EXPECT_EQ(ac->_rInfo._pracName, r._rInfo._preName);
  EXPECT_EQ(ac->_rInfo._pracAttributes, r._rInfo._preAttributes);
  // Variants bind only variables of the stored rule.
  std::set<LVar> vars;
  for (const auto* fs : {&ac->_rPrems, &ac->_rConcs, &ac->_rActs})
    for (const auto& f : *fs)
      for (const auto& v : getFactVariables(f)) vars.insert(v);
  for (const auto& s : vs)
    for (const auto& [v, _] : s.svMap) EXPECT_TRUE(vars.count(v)) << utils::show(v);
}

TEST(VariantsProtoRule, FreshValueInAnotherPremiseLeavesNoVariant) {
  EXPECT_FALSE(
      variantsProtoRule(maude(), rule("Bad", {"Fr(~n)", "In(~n)"}, {"Out(~n)"})).has_value());
  // A Fr premise alone, or beside other terms, keeps its variants.
  EXPECT_TRUE(
      variantsProtoRule(maude(), rule("Good", {"Fr(~n)", "In(x)"}, {"Out(<~n, x>)"})).has_value());
}

TEST(VariantsProtoRule, FreeRuleHasTheEmptyVariant) {
  const auto ac = variantsProtoRule(maude(), rule("Free", {"In(<x, y>)"}, {"Out(x)"}));
  ASSERT_TRUE(ac.has_value());
  EXPECT_EQ(ac->_rInfo._pracVariants.getDisj,
            std::vector<term::LNSubstVFresh>{term::LNSubstVFresh{}});
  EXPECT_EQ(ac->_rPrems.size(), 1u);
}

TEST(VariantsProtoRule, ComputeVariantsCachedIsComputeVariants) {
  const LNTerm t = readFact("Out(sdec(x, k) ^ y)").factTerms[0];
  EXPECT_EQ(computeVariantsCached(t, maude()), term::computeVariants(t, maude()));
}

TEST(VariantsProtoRule, MaudeFailureIsNeverNoVariants) {
  // A fresh handle, so that no remembered answer stands in for Maude's.
  term::MaudeHandle fresh = term::startMaude("maude", protocolSig());
  term::maude::Limits limits = fresh.limits();
  limits.variants = std::chrono::milliseconds(0);
  fresh = fresh.withLimits(limits);
  const ProtoRuleE r = rule("Dec", {"In(x)", "!Key(k)"}, {"Out(sdec(x, k))"});
  std::optional<std::optional<ProtoRuleAC>> result;
  EXPECT_ANY_THROW(result = variantsProtoRule(fresh, r));
  EXPECT_FALSE(result.has_value());

  const LNTerm x = var("x"), x1 = var("x", term::LSortMsg, 1);
  const IntrRuleAC d1{destr("_exp", 0, true, false),
                      {kdFact(x), kuFact(x1)},
                      {kdFact(term::fAppExp(x, x1))},
                      {},
                      {}};
  std::optional<std::vector<IntrRuleAC>> rules;
  EXPECT_ANY_THROW(rules = variantsIntruder(
                       fresh, [](const auto& vs) { return vs; }, true, d1));
  EXPECT_FALSE(rules.has_value());
  // The exponentiation rules of a plain Diffie-Hellman signature are stored with the library: no
  // query is made, so a Maude that fails every query still gives all of them.
  std::vector<IntrRuleAC> dh;
  EXPECT_NO_THROW(dh = dhIntruderRules(false, fresh));
  EXPECT_FALSE(dh.empty());
}

// Each variant as its bindings, the images' variables blanked: the two queries number the
// variables of the images apart (and a commutative symbol then orders its arguments by them).
std::multiset<std::multiset<std::string>> shapes(const ProtoRuleAC& r) {
  static const std::regex var(R"([~$]?[A-Za-z_][A-Za-z0-9_]*\.[0-9]+)");
  std::multiset<std::multiset<std::string>> out;
  for (const auto& s : r._rInfo._pracVariants.getDisj) {
    std::multiset<std::string> one;
    for (const auto& [v, t] : s.svMap)
      one.insert(utils::show(v) + " = " + std::regex_replace(utils::show(t), var, "_"));
    out.insert(std::move(one));
  }
  return out;
}

// Under pairings the variants come group by group: the groups share fresh and public variables
// only, and a product that renamed them apart wrongly, or dropped a combination, gives another
// rule than the whole query. The first rule is a key agreement's responder: its two groups,
// the received point's and the master key's, share its fresh ephemeral.
TEST(VariantsProtoRule, PairingGroupsGiveTheWholeQuerysRule) {
  static const term::MaudeSig sig = term::maudeSig(
      term::mappend(term::mappend(term::pairMaudeSig(), term::bpMaudeSig()), term::hashMaudeSig()));
  static const term::MaudeHandle h = term::startMaude("maude", sig);
  const auto read = [](const char* text) {
    static const reader::Parser<LNFact> p = reader::fact(reader::llit());
    auto out = ps::runOutcome(p, reader::mkStateSig(sig), ps::Input("fact", text));
    if (!out.value) throw std::runtime_error("unreadable fact: " + out.error.str());
    return *out.value;
  };
  struct Case {
    const char* what;
    std::vector<const char*> prems, concs;
  };
  const std::vector<Case> cases{
      {"a shared fresh value",
       {"Fr(~e)", "In(<X, sk, mpk>)"},
       {"Out(h(<em(X, sk), em(h($A), pmult(~e, mpk)), pmult(~e, X)>))"}},
      {"a shared public name", {"In(<X, Y>)"}, {"Out(h(<em(X, h($A)), em(Y, h($A))>))"}},
      {"groups sharing nothing", {"In(<X, Y, Z>)"}, {"Out(<em(X, Y), pmult(Z, 'P')>)"}},
  };
  using rule_variants_detail::VariantQuery;
  for (const Case& c : cases) {
    std::vector<LNFact> prems, concs;
    for (const char* t : c.prems) prems.push_back(read(t));
    for (const char* t : c.concs) concs.push_back(read(t));
    const ProtoRuleE r = protoE(stand("R"), prems, concs, {});
    const auto whole = rule_variants_detail::variantsProtoRuleBy(h, r, VariantQuery::Whole);
    const auto grouped = rule_variants_detail::variantsProtoRuleBy(h, r, VariantQuery::Grouped);
    ASSERT_TRUE(whole.has_value()) << c.what;
    EXPECT_GT(whole->_rInfo._pracVariants.getDisj.size(), 1u) << c.what;
    ASSERT_TRUE(grouped.has_value()) << c.what;
    EXPECT_EQ(grouped->_rPrems, whole->_rPrems) << c.what;
    EXPECT_EQ(grouped->_rConcs, whole->_rConcs) << c.what;
    EXPECT_EQ(grouped->_rActs, whole->_rActs) << c.what;
    EXPECT_EQ(shapes(*grouped), shapes(*whole)) << c.what;
  }
}

// ---- A small protocol closed as a whole ----------------------------------------------------

std::vector<ProtoRuleE> protocol() {
  return {
      rule("Setup", {"Fr(~k)"}, {"!Ltk(~k)"}),
      rule("Init", {"Fr(~x)", "!Ltk(k)"}, {"Out(senc(<'g' ^ ~x, $A>, k))", "St(~x, k)"}),
      rule("Resp", {"In(senc(<X, $A>, k))", "Fr(~y)", "!Ltk(k)"}, {"Out('g' ^ ~y)"},
           {"Key(X ^ ~y)"}),
      rule("Fin", {"St(~x, k)", "In(Y)"}, {}, {"Key(Y ^ ~x)"}),
      rule("Reveal", {"In(sdec(m, k))", "!Ltk(k)"}, {"Out(m)"}),
  };
}

TEST(ClosingProtocol, ParallelClosingGivesTheSequentialResults) {
  const auto rules = protocol();
  std::vector<std::optional<ProtoRuleAC>> sequential;
  for (const auto& r : rules) sequential.push_back(variantsProtoRule(maude(), r));
  const auto parallel =
      utils::parallelMap([](const ProtoRuleE& r) { return variantsProtoRule(maude(), r); }, rules);
  EXPECT_EQ(parallel, sequential);
  for (const auto& r : sequential) ASSERT_TRUE(r.has_value());
  // Exponentiation in an action and decryption in a premise have variants of their own.
  EXPECT_GT(sequential[2]->_rInfo._pracVariants.size(), 1u);
  EXPECT_GT(sequential[4]->_rInfo._pracVariants.size(), 1u);
}

TEST(ClosingProtocol, IntruderRulesCarryTheirNamesAndPrint) {
  std::vector<IntrRuleAC> rs = specialIntruderRules(false);
  for (auto&& more : {subtermIntruderRules(false, protocolSig()), dhIntruderRules(false, maude())})
    rs.insert(rs.end(), more.begin(), more.end());
  std::vector<std::string> names;
  for (const auto& r : rs) names.push_back(getRuleName(r));
  for (const char* n : {"Coerce", "PubConstr", "FreshConstr", "Send", "Recv", "Constrc_senc",
                        "Constrc_sdec", "Constrc_pair", "Destrd_sdec_0", "Destrd_fst_0",
                        "Destrd_snd_0", "Constrc_exp", "Constrc_inv", "Constrc_mult", "Destrd_exp"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  const auto dec = std::find_if(rs.begin(), rs.end(), [](const IntrRuleAC& r) {
    return r._rInfo == IntrRuleACInfo{DestrRule{utils::ByteString{"_sdec_0"}, -1, true, false}};
  });
  ASSERT_NE(dec, rs.end());
  EXPECT_EQ(utils::render(prettyIntrRuleAC(*dec)),
            "rule (modulo AC) d_sdec_0:\n   [ !KD(senc(x.1, x.2)), !KU(x.2) ] --> [ !KD(x.1) ]");
}

}  // namespace rule_variants_live_test
}  // namespace diduro
