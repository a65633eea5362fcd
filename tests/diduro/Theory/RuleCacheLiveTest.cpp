// Closing rules and building the rule cache against a running Maude: a small Diffie-Hellman
// protocol read with the fact parser, the intruder rules of its signature, the classes of the
// cache, the destruction rules' counts, the forced injective facts, hand-given and computed
// variants, the way back to open rules, and which cache fields reading starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "term/HasFrees.hpp"
#include "tests/diduro/Constraint/SystemTestUtil.hpp"
#include "tests/diduro/Rule/RuleTestUtil.hpp"
#include "tests/diduro/SolverFixture.hpp"
#include "utils/Fatal.hpp"

namespace diduro {
namespace rule_cache_live_test {

using namespace diduro::testing;  // NOLINT(google-build-using-namespace)
using solvertest::RuleText;
using term::LNTerm;

const term::NoEq kPub{"pub", 2, term::Public, term::Constructor};
const term::NoEq kPriv{"priv", 2, term::Private, term::Constructor};

const term::MaudeSig& sig() {
  static const term::MaudeSig s = term::maudeSig(term::mappend(
      solvertest::plainSig(),
      term::mappend(term::dhMaudeSig(),
                    term::mappend(term::funSymMaudeSig(kPub), term::funSymMaudeSig(kPriv)))));
  return s;
}
const term::MaudeHandle& maude() {
  static const term::MaudeHandle h = term::startMaude("maude", sig());
  return h;
}

ProtoRuleE readRule(const RuleText& t) {
  return solvertest::readRule(sig(), t);
}
OpenProtoRule open(const RuleText& t) {
  return OpenProtoRule{readRule(t), {}};
}

// Init: [Fr(~x)] --[Start(~x)]-> [Out('g'^~x), St(~x)]
// Resp: [St(x), In(y)] --> [Out(h(y^x))]        (the exponent gives real variants)
const RuleText kInit{"Init", {"Fr(~x)"}, {"Start(~x)"}, {"Out('g'^~x)", "St(~x)"}};
const RuleText kResp{"Resp", {"St(x)", "In(y)"}, {}, {"Out(h(y^x))"}};

std::vector<ClosedProtoRule> closedProtocol() {
  std::vector<ClosedProtoRule> out;
  for (const RuleText& t : {kInit, kResp})
    for (ClosedProtoRule& r : closeProtoRule(maude(), {}, open(t))) out.push_back(std::move(r));
  return out;
}
std::vector<IntrRuleAC> intruder() {
  std::vector<IntrRuleAC> out = specialIntruderRules(false);
  for (const auto& rs : {subtermIntruderRules(false, sig()), dhIntruderRules(false, maude())})
    out.insert(out.end(), rs.begin(), rs.end());
  return out;
}

ClosedRuleCache cacheOf(const std::vector<ClosedProtoRule>& protocol,
                        const std::set<FactTag>& forced = {}) {
  return closeRuleCache(IntegerParameters{10, 5, false}, {}, {}, forced,
                        SignatureWithMaude(maude()), protocol, intruder(), false, false, false);
}

std::string fatalText(const std::function<void()>& f) {
  try {
    f();
  } catch (const utils::FatalError& e) {
    return e.what();
  }
  return "no error";
}

bool hasIntrInfo(const RuleAC& r, auto pred) {
  const auto* i = std::get_if<1>(&r._rInfo);
  return i && pred(i->info);
}

TEST(CloseRuleCache, ClassesOfTheRules) {
  const std::vector<ClosedProtoRule> protocol = closedProtocol();
  ASSERT_EQ(protocol.size(), 2u);
  const ClassifiedRules rules = cacheOf(protocol)._crcRules.get();

  // The send and receive rules, in the order of the intruder rules, then the protocol rules.
  ASSERT_EQ(rules._crProtocol.size(), 4u);
  EXPECT_TRUE(isISendRule(rules._crProtocol[0]));
  EXPECT_TRUE(isIRecvRule(rules._crProtocol[1]));
  EXPECT_EQ(getRuleName(rules._crProtocol[2]), "Init");
  EXPECT_EQ(getRuleName(rules._crProtocol[3]), "Resp");
  EXPECT_EQ(rules._crProtocol[3]._rInfo,
            (RuleACInfo{ProtoInfo<ProtoRuleACInfo>{protocol[1]._cprRuleAC._rInfo}}));

  for (const RuleAC& r : rules._crDestruct)
    EXPECT_TRUE(hasIntrInfo(r, [](const IntrRuleACInfo& i) {
      return std::holds_alternative<DestrRule>(i) || std::holds_alternative<IEqualityRule>(i);
    })) << getRuleName(r);
  for (const RuleAC& r : rules._crConstruct)
    EXPECT_TRUE(hasIntrInfo(r, [](const IntrRuleACInfo& i) {
      return !std::holds_alternative<DestrRule>(i) && !std::holds_alternative<IEqualityRule>(i) &&
             !std::holds_alternative<IRecvRule>(i) && !std::holds_alternative<ISendRule>(i);
    })) << getRuleName(r);
  const auto named = [](const std::vector<RuleAC>& rs, const std::string& n) {
    return std::ranges::count_if(rs, [&](const RuleAC& r) { return getRuleName(r) == n; });
  };
  EXPECT_EQ(named(rules._crDestruct, "Destrd_sdec_0"), 1);
  EXPECT_GT(named(rules._crDestruct, "Destrd_exp"), 1);  // the exponent's variants
  EXPECT_EQ(named(rules._crConstruct, "Constrc_senc"), 1);
  EXPECT_EQ(named(rules._crConstruct, "Coerce"), 1);
  // Every destructor got its count: none is left at -1.
  for (const RuleAC& r : rules._crDestruct)
    EXPECT_NE(getRemainingRuleApplications(r), -1) << getRuleName(r);

  // Opening gives the intruder rules back: protocol class, construction, destruction.
  const std::vector<IntrRuleAC> opened = intruderRules(rules);
  ASSERT_EQ(opened.size(), 2 + rules._crConstruct.size() + rules._crDestruct.size());
  EXPECT_TRUE(std::holds_alternative<ISendRule>(opened[0]._rInfo));
  EXPECT_TRUE(std::holds_alternative<IRecvRule>(opened[1]._rInfo));
  EXPECT_EQ(ruleACIntrToRuleAC(opened[2]), rules._crConstruct.front());
  EXPECT_EQ(ruleACIntrToRuleAC(opened[1 + rules._crConstruct.size()]), rules._crConstruct.back());
  EXPECT_EQ(ruleACIntrToRuleAC(opened[2 + rules._crConstruct.size()]), rules._crDestruct.front());
  EXPECT_EQ(ruleACIntrToRuleAC(opened.back()), rules._crDestruct.back());
}

TEST(CloseIntrRule, CountOfRemainingApplications) {
  const LNTerm x = var("x"), y = var("y"), z = var("z"), w = var("w");
  const LNTerm pubXY = term::fAppNoEq(kPub, {x, y}), privXY = term::fAppNoEq(kPriv, {x, y});
  struct Row {
    const char* what;
    std::vector<LNFact> prems, concs;
    std::int64_t count;
  };
  const std::vector<Row> rows{
      // pub(x, y) has three positions.
      {"private top symbol", {kdFact(privXY)}, {kdFact(z)}, 2},
      {"public top symbol", {kdFact(pubXY)}, {kdFact(z)}, 1},
      {"a variable", {kdFact(x)}, {kdFact(z)}, -1},
      {"not unifiable", {kdFact(pubXY)}, {kdFact(x)}, 0},
      {"the first of two premises counts", {kdFact(pubXY), kdFact(w)}, {kdFact(z)}, 1},
      {"a KU premise first has no count", {kuFact(pubXY), kdFact(w)}, {kdFact(z)}, -1},
      {"two conclusions keep -1", {kdFact(pubXY)}, {kdFact(z), kdFact(w)}, -1},
  };
  const auto before = maude().process().stats();
  for (const Row& r : rows) {
    // A subterm rule: its count is filled in and Maude is never asked for its variants.
    const IntrRuleAC rule{destr("_d", -1, true, false), r.prems, r.concs, {}, {}};
    const std::vector<IntrRuleAC> out = closeIntrRule(maude(), rule);
    ASSERT_EQ(out.size(), 1u) << r.what;
    EXPECT_EQ(out[0]._rInfo, (IntrRuleACInfo{destr("_d", r.count, true, false)})) << r.what;
    EXPECT_EQ(out[0]._rPrems, r.prems) << r.what;
  }
  const auto after = maude().process().stats();
  EXPECT_EQ(after.hits + after.misses, before.hits + before.misses);

  // A known count stays; other kinds of rule pass unchanged.
  const IntrRuleAC counted{destr("_d", 4, true, false), {kdFact(pubXY)}, {kdFact(z)}, {}, {}};
  EXPECT_EQ(closeIntrRule(maude(), counted), std::vector<IntrRuleAC>{counted});
  for (const IntrRuleAC& r : specialIntruderRules(true))
    EXPECT_EQ(closeIntrRule(maude(), r), std::vector<IntrRuleAC>{r});

  // Without the subterm flag the variants are computed; the count is filled in all the same.
  const IntrRuleAC dec{
      destr("_sdec", -1, false, false),
      {kdFact(term::fAppNoEq(term::NoEq{"senc", 2, term::Public, term::Constructor}, {x, y})),
       kuFact(y)},
      {kdFact(x)},
      {},
      {}};
  const std::vector<IntrRuleAC> variants = closeIntrRule(maude(), dec);
  ASSERT_FALSE(variants.empty());
  for (const IntrRuleAC& v : variants)
    EXPECT_EQ(v._rInfo, (IntrRuleACInfo{destr("_sdec", 0, false, false)}));
}

TEST(CloseRuleCache, ForcedInjectiveFacts) {
  // S is copied by Step with its identifier, so the analysis finds it injective by itself.
  const RuleText start{"Start", {"Fr(~i)"}, {}, {"S(~i, 'a')"}};
  const RuleText step{"Step", {"S(i, x)"}, {}, {"S(i, x)"}};
  std::vector<ClosedProtoRule> protocol;
  for (const RuleText& t : {start, step})
    for (ClosedProtoRule& r : closeProtoRule(maude(), {}, open(t))) protocol.push_back(r);
  const ProtoFact s{Linear, "S", 2}, t3{Linear, "T", 3}, none{Persistent, "N", 0};
  const InjectiveFactInstances computed = cacheOf(protocol)._crcInjectiveFactInsts.get();
  ASSERT_EQ(std::ranges::count_if(computed, [&](const auto& p) { return p.first == FactTag{s}; }),
            1);

  const InjectiveFactInstances got =
      cacheOf(protocol, {FactTag{s}, FactTag{t3}, FactTag{none}, FactTag{KUFact{}}})
          ._crcInjectiveFactInsts.get();
  using B = std::vector<std::vector<MonotonicBehaviour>>;
  const std::vector<MonotonicBehaviour> unspec{MonotonicBehaviour::Unspecified};
  EXPECT_TRUE(got.contains({FactTag{t3}, B{unspec, unspec, unspec}}));
  EXPECT_TRUE(got.contains({FactTag{KUFact{}}, B{unspec}}));
  EXPECT_TRUE(got.contains({FactTag{none}, B{}}));
  // S is held twice: as computed and as forced.
  EXPECT_TRUE(got.contains({FactTag{s}, B{unspec, unspec}}));
  for (const auto& p : computed) EXPECT_TRUE(got.contains(p));
  EXPECT_EQ(got.size(), computed.size() + 4);
}

TEST(CloseRuleCache, OnlyTheFieldsReadAreComputed) {
  const ClosedRuleCache cache = cacheOf(closedProtocol());
  EXPECT_FALSE(cache._crcRules.isComputed());
  EXPECT_FALSE(cache._crcInjectiveFactInsts.isComputed());
  cache._crcRules.get();
  cache._crcInjectiveFactInsts.get();
  EXPECT_TRUE(cache._crcRules.isComputed());
  EXPECT_FALSE(cache._crcRawSources.isComputed());
  EXPECT_FALSE(cache._crcRefinedSources.isComputed());
  // Opening the cache reads the rules only.
  EXPECT_FALSE(openRuleCache(cache).empty());
  EXPECT_FALSE(cache._crcRawSources.isComputed());
}

TEST(CloseRuleCache, PrecomputationContext) {
  const ClassifiedRules rules = cacheOf(closedProtocol())._crcRules.get();
  const ProofContext pc = rule_cache_detail::precomputationContext(SignatureWithMaude(maude()),
                                                                   rules, {}, true, false, true);
  EXPECT_EQ(fatalText([&] { pcLemmaName.get(pc); }),
            "closeRuleCache: lemma name should not matter here");
  EXPECT_EQ(fatalText([&] { pcTraceQuantifier.get(pc); }),
            "closeRuleCache: trace quantifier should not matter here");
  EXPECT_EQ(pc._pcSourceKind, SourceKind::RawSource);
  EXPECT_TRUE(pc._pcSources->empty());
  EXPECT_EQ(pc._pcUseInduction, InductionHint::AvoidInduction);
  EXPECT_FALSE(pc._pcHeuristic.has_value());
  EXPECT_FALSE(pc._pcTactic.has_value());
  EXPECT_TRUE(pc._pcVerbose);
  EXPECT_TRUE(pc._pcIsPlico);
  EXPECT_FALSE(pc._pcDiffContext);

  // Subterm flags and constant right-hand sides of the destruction rules.
  const auto flags = [](std::vector<RuleAC> destr) {
    ClassifiedRules rs;
    rs._crDestruct = std::move(destr);
    const ProofContext c = rule_cache_detail::precomputationContext(SignatureWithMaude(maude()), rs,
                                                                    {}, false, false, false);
    return std::pair{c._pcTrueSubterm, c._pcConstantRHS};
  };
  const RuleAC sub = intrAC(destr("_a", 0, true, false), {}, {});
  const RuleAC nonSub = intrAC(destr("_b", 0, false, false), {}, {});
  const RuleAC constant = intrAC(destr("_c", 0, true, true), {}, {});
  const RuleAC equality = intrAC(IEqualityRule{}, {}, {});
  EXPECT_EQ(flags({}), std::pair(true, false));
  EXPECT_EQ(flags({sub, equality}), std::pair(true, false));
  EXPECT_EQ(flags({sub, nonSub}), std::pair(false, false));
  EXPECT_EQ(flags({constant}), std::pair(true, true));
}

TEST(CloseProtoRule, HandGivenComputedAndMissingVariants) {
  // h(x) stands for <x, x> in this theory.
  const term::LNMacro mac{
      "h", {term::LVar("x", term::LSortMsg, 0)}, term::fAppPair(var("x"), var("x"))};
  const OpenProtoRule written = open({"M", {"In(x)"}, {}, {"Out(h(x))"}});

  // Two hand-given variants: two closed rules, nothing expanded.
  const ProtoRuleAC v1 =
      *variantsProtoRule(maude(), readRule({"M1", {"In(x)"}, {}, {"Out(h(x))"}}));
  const ProtoRuleAC v2 =
      *variantsProtoRule(maude(), readRule({"M2", {"In(y)"}, {}, {"Out(h(y))"}}));
  const std::vector<ClosedProtoRule> given =
      closeProtoRule(maude(), {mac}, OpenProtoRule{written._oprRuleE, {v1, v2}});
  EXPECT_EQ(given,
            (std::vector<ClosedProtoRule>{{written._oprRuleE, v1}, {written._oprRuleE, v2}}));

  // Computed: the variants of the expanded rule, the E-rule kept as written.
  const std::vector<ClosedProtoRule> computed = closeProtoRule(maude(), {mac}, written);
  ASSERT_EQ(computed.size(), 1u);
  EXPECT_EQ(computed[0]._cprRuleE, written._oprRuleE);
  EXPECT_EQ(computed[0]._cprRuleAC,
            *variantsProtoRule(maude(), applyMacroInRule({mac}, written._oprRuleE)));
  EXPECT_NE(computed[0]._cprRuleAC._rConcs, written._oprRuleE._rConcs);

  // A rule without variants is left out, with one warning line.
  ::testing::internal::CaptureStderr();
  const std::vector<ClosedProtoRule> lost =
      closeProtoRule(maude(), {}, open({"Bad", {"Fr(~n)", "In(~n)"}, {}, {"Out(~n)"}}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(lost.empty());
  EXPECT_EQ(err,
            noVariantsWarning(readRule({"Bad", {"Fr(~n)", "In(~n)"}, {}, {"Out(~n)"}})) + "\n");
}

TEST(UnfoldRuleVariants, OneRulePerVariant) {
  const ClosedProtoRule resp = closedProtocol()[1];
  const auto& variants = resp._cprRuleAC._rInfo._pracVariants.getDisj;
  ASSERT_GE(variants.size(), 3u);
  const std::vector<ClosedProtoRule> unfolded = unfoldRuleVariants(resp);
  ASSERT_EQ(unfolded.size(), variants.size());
  const std::set<term::LVar> original = term::frees(resp._cprRuleAC);
  for (std::size_t i = 0; i < unfolded.size(); ++i) {
    const ClosedProtoRule& u = unfolded[i];
    EXPECT_EQ(getRuleName(u._cprRuleAC), "Resp___VARIANT_" + std::to_string(i + 1));
    EXPECT_EQ(u._cprRuleE, resp._cprRuleE);
    EXPECT_EQ(u._cprRuleAC._rInfo._pracVariants.getDisj,
              std::vector<term::LNSubstVFresh>{term::LNSubstVFresh{}});
    EXPECT_EQ(u._cprRuleAC._rInfo._pracAttributes, resp._cprRuleAC._rInfo._pracAttributes);
    // What the variant brings in avoids the AC rule; what it leaves unbound stays.
    for (const term::LVar& v : term::frees(u._cprRuleAC)) {
      if (original.contains(v)) {
        EXPECT_FALSE(variants[i].svMap.contains(v)) << utils::show(v) << " in variant " << i + 1;
      }
    }
  }
  // The first variant is the identity up to names: the rule's own shape comes back.
  EXPECT_TRUE(sameTags(unfolded[0]._cprRuleAC._rConcs, resp._cprRuleAC._rConcs));

  // A rule whose only variant is trivial comes back as it is, and so does the fresh rule's name.
  const ProtoRuleE e = readRule({"Plain", {"In(x)"}, {}, {"Out(x)"}});
  const ClosedProtoRule trivial{
      e, withInfo(ProtoRuleACInfo{e._rInfo._preName, {}, {{term::LNSubstVFresh{}}}, {}}, e)};
  EXPECT_EQ(unfoldRuleVariants(trivial), std::vector<ClosedProtoRule>{trivial});
  ClosedProtoRule fresh = resp;
  fresh._cprRuleAC._rInfo._pracName = FreshRule{};
  for (const ClosedProtoRule& u : unfoldRuleVariants(fresh))
    EXPECT_EQ(u._cprRuleAC._rInfo._pracName, ProtoRuleName{FreshRule{}});
}

TEST(OpenProtoRule, ComputedVariantsAreDroppedHandGivenKept) {
  const std::vector<ClosedProtoRule> protocol = closedProtocol();
  // Computed: the same name and tags as the E-rule.
  EXPECT_EQ(openProtoRule(protocol[1]), (OpenProtoRule{protocol[1]._cprRuleE, {}}));
  // A hand-given variant bears its own name and stays.
  ClosedProtoRule given = protocol[1];
  given._cprRuleAC._rInfo._pracName = StandRule{"Resp_1"};
  EXPECT_EQ(openProtoRule(given), (OpenProtoRule{given._cprRuleE, {given._cprRuleAC}}));
  // Unfolded variants are named apart from their E-rule, so they stay too.
  for (const ClosedProtoRule& u : unfoldRuleVariants(protocol[1]))
    EXPECT_EQ(openProtoRule(u)._oprRuleAC.size(), 1u);
}

TEST(RuleHelpers, LabelsActionsAndNames) {
  const ClosedProtoRule init = closedProtocol()[0];
  const OpenProtoRule withVariant{init._cprRuleE, {init._cprRuleAC}};
  EXPECT_EQ(getOpenProtoRuleName(withVariant), "Init");

  const OpenProtoRule labelled = addProtoDiffLabel(withVariant, "DiffProtoInit");
  EXPECT_EQ(labelled._oprRuleE._rActs.back(), diffLabelFact("DiffProtoInit"));
  EXPECT_EQ(labelled._oprRuleAC[0]._rActs.back(), diffLabelFact("DiffProtoInit"));
  EXPECT_TRUE(equalOpenRuleUpToDiffAnnotation(withVariant, labelled));
  EXPECT_TRUE(equalOpenRuleUpToDiffAnnotation(labelled, withVariant));
  EXPECT_FALSE(equalOpenRuleUpToDiffAnnotation(withVariant, OpenProtoRule{init._cprRuleE, {}}));
  EXPECT_FALSE(equalOpenRuleUpToDiffAnnotation(withVariant, addProtoDiffLabel(withVariant, "X")));

  const LNFact a = protoFact(Linear, "A", std::vector<LNTerm>{var("x")});
  const ClosedProtoRule once = addActionClosedProtoRule(init, a);
  EXPECT_EQ(once._cprRuleAC._rActs.front(), a);
  EXPECT_EQ(once._cprRuleE, init._cprRuleE);
  EXPECT_EQ(addActionClosedProtoRule(once, a), once);
}

TEST(ContainsPartialDeconstructions, CountsOpenChainsOfEveryCase) {
  using namespace systest;  // NOLINT(google-build-using-namespace)
  const NodeId i = node("i", 1), j = node("j", 2);
  const System plain = emptySystem(SourceKind::RawSource, false);
  const Goal chain = ChainG{conc(i, 0), prem(j, 0)};
  const System open = insertGoal(plain, chain);
  const System solved = markSolved(open, chain);
  const Goal g = ActionG{i, kuFact(var("x"))};
  const auto source = [&](std::vector<System> systems) {
    Source s{g, {}};
    for (System& sys : systems) s._cdCases.getDisj.emplace_back(std::vector<std::string>{"c"}, sys);
    return s;
  };
  EXPECT_FALSE(containsPartialDeconstructions(std::vector<Source>{}));
  EXPECT_FALSE(containsPartialDeconstructions({source({plain, solved})}));
  EXPECT_TRUE(containsPartialDeconstructions({source({plain}), source({solved, open})}));

  // On a cache only the refined sources count.
  const ClosedRuleCache cache{ClassifiedRules{}, {source({open})}, {source({plain})}, {}};
  EXPECT_FALSE(containsPartialDeconstructions(cache));
  EXPECT_TRUE(containsPartialDeconstructions(crcRefinedSources.set(cache, {source({open})})));
}

}  // namespace rule_cache_live_test
}  // namespace diduro
