// Intruder rules whose variants come from a running Maude: the Diffie-Hellman and bilinear-pairing
// rule sets and the filters of `variantsIntruder`.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Tools/DhVariants.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "term/MaudeSig.hpp"
#include "term/Rename.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"

namespace diduro {
namespace intruder_rules_live_test {

using namespace diduro::testing;
using term::LNSubstVFresh;
using term::LNTerm;
using term::LVar;

const term::MaudeHandle& maudeFor(const term::MaudeSig& extra) {
  static std::map<term::MaudeSig, term::MaudeHandle> started;
  auto it = started.find(extra);
  if (it == started.end())
    it = started
             .emplace(extra, term::startMaude("maude", term::mappend(term::pairMaudeSig(), extra)))
             .first;
  return it->second;
}

const LNTerm x = var("x"), x1 = var("x", term::LSortMsg, 1);
const LNTerm expX = term::fAppExp(x, x1);
const IntrRuleAC d1{destr("_exp", 0, true, false), {kdFact(x), kuFact(x1)}, {kdFact(expX)}, {}, {}};

bool isDestr(const IntrRuleAC& r) {
  return std::holds_alternative<DestrRule>(r._rInfo);
}
// Every conclusion is among the premises.
bool onlyRepeatsPremises(const IntrRuleAC& r) {
  return std::all_of(r._rConcs.begin(), r._rConcs.end(), [&](const LNFact& c) {
    return std::find(r._rPrems.begin(), r._rPrems.end(), c) != r._rPrems.end();
  });
}
bool concludesLoneProduct(const IntrRuleAC& r) {
  return r._rConcs.size() == 1 && r._rConcs[0].factTerms.size() == 1 &&
         term::isProduct(r._rConcs[0].factTerms[0]);
}
// The rule itself, up to the names of its variables.
bool renames(const IntrRuleAC& a, const IntrRuleAC& b) {
  return term::eqModuloFreshnessNoAC(a, b);
}
std::size_t renamingsOf(const IntrRuleAC& r, const std::vector<IntrRuleAC>& rs) {
  return std::count_if(rs.begin(), rs.end(), [&](const IntrRuleAC& s) { return renames(s, r); });
}
std::vector<LNSubstVFresh> identity(const std::vector<LNSubstVFresh>& vs) {
  return vs;
}

TEST(DhIntruderRules, FixedRulesDestructorsAndDiffMode) {
  const auto& h = maudeFor(term::dhMaudeSig());
  const auto rs = dhIntruderRules(false, h);
  const auto diff = dhIntruderRules(true, h);
  const LNTerm prod = term::fAppAC<LNTerm>(term::Mult, {x, x1});
  const std::vector<IntrRuleAC> fixed{
      {constr("_exp"), {kuFact(x), kuFact(x1)}, {kuFact(expX)}, {kuFact(expX)}, {}},
      {constr("_inv"), {kuFact(x)}, {kuFact(term::fAppInv(x))}, {kuFact(term::fAppInv(x))}, {}},
      {constr("_DH_neutral"),
       {},
       {kuFact(term::fAppDHNeutral<LNTerm>())},
       {kuFact(term::fAppDHNeutral<LNTerm>())},
       {}},
      {constr("_one"),
       {},
       {kuFact(term::fAppOne<LNTerm>())},
       {kuFact(term::fAppOne<LNTerm>())},
       {}},
      {constr("_mult"), {kuFact(x), kuFact(x1)}, {kuFact(prod)}, {kuFact(prod)}, {}},
  };
  for (const auto* set : {&rs, &diff}) {
    ASSERT_GT(set->size(), fixed.size());
    EXPECT_EQ(std::vector<IntrRuleAC>(set->begin(), set->begin() + 5), fixed);
    const IntrRuleAC d2{
        destr("_inv", 0, true, false), {kdFact(x)}, {kdFact(term::fAppInv(x))}, {}, {}};
    EXPECT_EQ(renamingsOf(d1, *set), 0u);
    EXPECT_EQ(renamingsOf(d2, *set), 0u);
    for (const auto& r : *set) {
      if (!isDestr(r)) continue;
      EXPECT_FALSE(concludesLoneProduct(r)) << utils::render(prettyIntrRuleAC(r));
      EXPECT_TRUE(isDRule(term::expSymString, RuleACInfo{IntrInfo<IntrRuleACInfo>{r._rInfo}}) ||
                  isDRule(term::invSymString, RuleACInfo{IntrInfo<IntrRuleACInfo>{r._rInfo}}));
    }
  }
  // Diff mode minimises nothing: the plain set is the diff set minimised.
  EXPECT_EQ(minimizeIntruderRules(diff), rs);
}

// The table the library keeps is what Maude answers (when not, scripts/gen-dh-variants writes it
// again); with it the rules ask Maude nothing, and a signature it was not made for still asks.
TEST(DhIntruderRules, StoredVariantsAreMaudesAndSpareTheQueries) {
  const auto& h = maudeFor(term::dhMaudeSig());
  const auto asked = [&] {
    const auto s = h.process().stats();
    return s.hits + s.misses;
  };
  const std::uint64_t before = asked();
  const auto rs = builtinIntruderRules(false, h);
  EXPECT_EQ(asked(), before);
  const auto stored = storedDhVariantRules(h.sig());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, dhVariantRulesFromMaude(h));
  EXPECT_GT(asked(), before);
  // Pruning only drops: every destructor the rules keep is a stored one.
  for (const auto& r : rs) {
    if (isDestr(r) && isDRule(term::expSymString, RuleACInfo{IntrInfo<IntrRuleACInfo>{r._rInfo}})) {
      EXPECT_NE(std::find(stored->begin(), stored->end(), r), stored->end())
          << utils::render(prettyIntrRuleAC(r));
    }
  }
  EXPECT_FALSE(
      storedDhVariantRules(term::mappend(term::dhMaudeSig(), term::xorMaudeSig())).has_value());
  EXPECT_FALSE(storedDhVariantRules(term::pairMaudeSig()).has_value());
}

TEST(BpIntruderRules, WeakenedEMapPremiseAndSortedArguments) {
  const auto& h = maudeFor(term::bpMaudeSig());
  const auto rs = bpIntruderRules(false, h);
  ASSERT_GE(rs.size(), 2u);
  const LNTerm em = term::fAppC<LNTerm>(term::EMap, {x1, x});
  EXPECT_EQ(rs[0], (IntrRuleAC{constr("_pmult"),
                               {kuFact(x), kuFact(x1)},
                               {kuFact(term::fAppPMult(x1, x))},
                               {kuFact(term::fAppPMult(x1, x))},
                               {}}));
  // The arguments sorted: the same rule whichever order they are given in.
  EXPECT_EQ(rs[1],
            (IntrRuleAC{constr("_em"), {kuFact(x), kuFact(x1)}, {kuFact(em)}, {kuFact(em)}, {}}));
  EXPECT_EQ(em, term::fAppC<LNTerm>(term::EMap, {x, x1}));

  const IntrRuleAC b1{destr("_pmult", 0, true, false),
                      {kdFact(x), kuFact(x1)},
                      {kdFact(term::fAppPMult(x1, x))},
                      {},
                      {}};
  const IntrRuleAC b2{destr("_em", 0, true, false), {kdFact(x), kdFact(x1)}, {kdFact(em)}, {}, {}};
  EXPECT_EQ(renamingsOf(b1, rs), 0u);
  EXPECT_EQ(renamingsOf(b2, rs), 0u);
  EXPECT_EQ(renamingsOf(d1, rs), 0u);  // no Diffie-Hellman rules

  int weakened = 0;
  for (const auto& r : rs) {
    if (!isDestr(r)) continue;
    // Chains feed premise 0 of a destruction rule: it is the KD premise, never a variable.
    ASSERT_FALSE(r._rPrems.empty());
    EXPECT_EQ(tagKind(r._rPrems[0].factTag), TagKind::KD) << utils::render(prettyIntrRuleAC(r));
    EXPECT_FALSE(term::isVarTerm(r._rPrems[0].factTerms[0])) << utils::render(prettyIntrRuleAC(r));
    if (!isDEMapRule(ruleACIntrToRuleAC(r))) continue;
    ASSERT_EQ(r._rPrems.size(), 2u);
    // A variable premise is constructed knowledge, and it comes second.
    if (term::isVarTerm(r._rPrems[1].factTerms[0])) {
      EXPECT_EQ(tagKind(r._rPrems[1].factTag), TagKind::KU) << utils::render(prettyIntrRuleAC(r));
      ++weakened;
    }
  }
  EXPECT_GT(weakened, 0);
}

// Under a pairing signature both tables are Maude's (the Diffie-Hellman one as it answers there
// too; scripts/gen-dh-variants writes them again when not): its rules then ask Maude nothing, and
// a signature with another equational builtin still asks.
TEST(BpIntruderRules, StoredVariantsAreMaudesAndSpareTheQueries) {
  const auto& h = maudeFor(term::bpMaudeSig());
  const auto asked = [&] {
    const auto s = h.process().stats();
    return s.hits + s.misses;
  };
  const std::uint64_t before = asked();
  const auto rs = builtinIntruderRules(false, h);
  EXPECT_EQ(asked(), before);
  const auto dh = storedDhVariantRules(h.sig());
  const auto bp = storedBpVariantRules(h.sig());
  ASSERT_TRUE(dh.has_value());
  ASSERT_TRUE(bp.has_value());
  EXPECT_EQ(*dh, dhVariantRulesFromMaude(h));
  EXPECT_EQ(*bp, bpVariantRulesFromMaude(h));
  EXPECT_GT(asked(), before);
  // Pruning only drops: every equational destructor the rules keep is a stored one.
  for (const auto& r : rs) {
    const RuleACInfo info{IntrInfo<IntrRuleACInfo>{r._rInfo}};
    const bool equational =
        isDRule(term::expSymString, info) || isDRule(term::invSymString, info) ||
        isDRule(term::pmultSymString, info) || isDRule(term::emapSymString, info);
    if (!isDestr(r) || !equational) continue;
    const bool stored = std::find(dh->begin(), dh->end(), r) != dh->end() ||
                        std::find(bp->begin(), bp->end(), r) != bp->end();
    EXPECT_TRUE(stored) << utils::render(prettyIntrRuleAC(r));
  }
  const term::MaudeSig withXor = term::mappend(term::bpMaudeSig(), term::xorMaudeSig());
  EXPECT_FALSE(storedBpVariantRules(withXor).has_value());
  EXPECT_FALSE(storedDhVariantRules(withXor).has_value());
  EXPECT_FALSE(storedBpVariantRules(term::dhMaudeSig()).has_value());
}

TEST(VariantsIntruder, FiltersOfBothModes) {
  const auto& h = maudeFor(term::dhMaudeSig());
  const auto plain = variantsIntruder(h, identity, false, d1);
  const auto strict = variantsIntruder(h, identity, true, d1);
  // KD(x), KU(one) -> KD(x) repeats a premise: kept only without the flag. The identity variant
  // likewise.
  EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), onlyRepeatsPremises));
  EXPECT_TRUE(std::none_of(strict.begin(), strict.end(), onlyRepeatsPremises));
  EXPECT_EQ(renamingsOf(d1, plain), 1u);
  EXPECT_EQ(renamingsOf(d1, strict), 0u);
  for (const auto& r : strict) EXPECT_EQ(r._rInfo, d1._rInfo);

  // A lone product conclusion goes in both modes; a product beside another term stays.
  const LNTerm prod = term::fAppAC<LNTerm>(term::Mult, {x, x1});
  const IntrRuleAC lone{destr("_t"), {kuFact(x), kuFact(x1)}, {kdFact(prod)}, {}, {}};
  for (bool flag : {false, true})
    for (const auto& r : variantsIntruder(h, identity, flag, lone))
      EXPECT_FALSE(concludesLoneProduct(r));
  const IntrRuleAC twoTerms{destr("_t"), {kuFact(x), kuFact(x1)}, {st("P", {prod, x})}, {}, {}};
  const auto kept = variantsIntruder(h, identity, false, twoTerms);
  EXPECT_EQ(renamingsOf(twoTerms, kept), 1u);
}

TEST(VariantsIntruder, RenamedVariantsGiveTheFirst) {
  const auto& h = maudeFor(term::dhMaudeSig());
  const LVar vx("x", term::LSortMsg, 0);
  auto pairOf = [](const char* a, const char* b) {
    return term::fAppPair(var(a, term::LSortMsg, 4), var(b, term::LSortMsg, 9));
  };
  // The filter stands in for Maude's list: two substitutions that differ by a renaming, then one
  // that differs in shape.
  const VariantFilter filter = [&](const std::vector<LNSubstVFresh>&) {
    return std::vector<LNSubstVFresh>{
        term::substFromListVFresh<term::Name, LVar>({{vx, pairOf("u", "v")}}),
        term::substFromListVFresh<term::Name, LVar>({{vx, pairOf("w", "u")}}),
        term::substFromListVFresh<term::Name, LVar>({{vx, var("u", term::LSortFresh, 2)}})};
  };
  const IntrRuleAC r{destr("_t"), {kdFact(x)}, {kdFact(term::fAppPair(x, x))}, {}, {}};
  const auto out = variantsIntruder(h, filter, false, r);
  ASSERT_EQ(out.size(), 2u);
  // Fresh names from 1, one above the rule's variables, in order of first occurrence.
  const LNTerm first = term::fAppPair(var("u", term::LSortMsg, 1), var("v", term::LSortMsg, 2));
  EXPECT_EQ(out[0]._rPrems, std::vector<LNFact>{kdFact(first)});
  EXPECT_EQ(out[1]._rPrems, std::vector<LNFact>{kdFact(var("u", term::LSortFresh, 1))});
}

}  // namespace intruder_rules_live_test
}  // namespace diduro
