/*
 * Turns protocol rules as written into closed ones and back, and builds the rule cache as a chain
 * of deferred computations. Closed intruder and protocol rules are sorted into three classes; the
 * classes and the injective facts make up a proof context, from which the raw sources and then the
 * refined ones are computed. Reading a later stage forces the earlier ones it depends on, so a
 * caller that reads only the classified rules starts no source computation. Opening goes the other
 * way and takes the intruder rules out of the classes again.
 */
#include "Diduro/Theory/RuleCache.hpp"

#include <iostream>
#include <utility>
#include <variant>

#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Solver/Sources/SourcesPrecompute.hpp"
#include "Diduro/Tools/InjectiveFacts.hpp"
#include "Diduro/Tools/IntruderRules.hpp"
#include "Diduro/Tools/RuleVariants.hpp"
#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "term/Position.hpp"
#include "term/Rename.hpp"
#include "term/Unify.hpp"
#include "utils/Fatal.hpp"
#include "utils/Fresh.hpp"
#include "utils/Lazy.hpp"

namespace diduro {

namespace rule_cache_detail {

// One value per list of ClassifiedRules; the switch in classifyRules has no default, so a new
// value needs its own case there.
enum class RuleClass { Protocol, Destruction, Construction };

RuleClass classOfIntruderInfo(const IntrRuleACInfo& i) {
  return std::visit(
      [](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        // Whatever is not named in the first two branches counts as construction, so an
        // alternative added to IntrRuleACInfo lands there without a compile error.
        if constexpr (std::is_same_v<X, IRecvRule> || std::is_same_v<X, ISendRule>)
          return RuleClass::Protocol;
        else if constexpr (std::is_same_v<X, DestrRule> || std::is_same_v<X, IEqualityRule>)
          return RuleClass::Destruction;
        else
          return RuleClass::Construction;
      },
      i);
}

ClassifiedRules classifyRules(const term::MaudeHandle& h,
                              const std::vector<ClosedProtoRule>& protoRules,
                              const std::vector<IntrRuleAC>& intrRules) {
  ClassifiedRules out;
  // One intruder rule may close to several, so the class is read from each closed rule c and not
  // from r. This loop has to run before the protocol rules are appended to keep receive and send
  // rules in front.
  for (const IntrRuleAC& r : intrRules)
    for (const IntrRuleAC& c : closeIntrRule(h, r)) {
      RuleAC rac = ruleACIntrToRuleAC(c);
      switch (classOfIntruderInfo(c._rInfo)) {
        case RuleClass::Protocol:
          out._crProtocol.push_back(std::move(rac));
          break;
        case RuleClass::Destruction:
          out._crDestruct.push_back(std::move(rac));
          break;
        case RuleClass::Construction:
          out._crConstruct.push_back(std::move(rac));
          break;
      }
    }
  // Only the AC rule enters the class; its info is wrapped as protocol info, which is what later
  // tells it apart from an intruder rule in the same list.
  for (const ClosedProtoRule& r : protoRules)
    out._crProtocol.push_back(
        withInfo(RuleACInfo{ProtoInfo<ProtoRuleACInfo>{r._cprRuleAC._rInfo}}, r._cprRuleAC));
  return out;
}

InjectiveFactInstances injectiveFactInsts(const term::MaudeHandle& h,
                                          const std::vector<ClosedProtoRule>& protoRules,
                                          const std::set<FactTag>& forcedInjectiveFacts) {
  // The analysis works on the E-rules. A rule closed from several hand-given variants contributes
  // the same E-rule once per variant.
  std::vector<ProtoRuleE> rules;
  rules.reserve(protoRules.size());
  for (const ClosedProtoRule& r : protoRules) rules.push_back(r._cprRuleE);
  InjectiveFactInstances out = simpleInjectiveFactInstances(h.sig().reducibleFunSyms, rules);
  for (const FactTag& tag : forcedInjectiveFacts) {
    // A protocol tag of arity 3 gets three lists, each holding Unspecified alone; a builtin tag
    // gets one. A negative arity is taken as 0, since the cast to size_t would otherwise ask for a
    // huge vector.
    const std::int64_t n =
        tagKind(tag) == TagKind::Proto ? std::get<ProtoFact>(tag).arity : std::int64_t{1};
    std::vector<std::vector<MonotonicBehaviour>> shape(static_cast<std::size_t>(n < 0 ? 0 : n),
                                                       {MonotonicBehaviour::Unspecified});
    // An entry the analysis already found is not overwritten by emplace.
    out.emplace(tag, std::move(shape));
  }
  return out;
}

ProofContext precomputationContext(const SignatureWithMaude& sig, ClassifiedRules rules,
                                   InjectiveFactInstances injective, bool verbose, bool diffContext,
                                   bool isPlico) {
  // With no destruction rules these starting values stand. One rule that is neither a subterm nor
  // an equality rule clears trueSubterm for the whole context, while one constant rule is enough
  // to set constantRHS.
  bool trueSubterm = true, constantRHS = false;
  for (const RuleAC& r : rules._crDestruct) {
    // Alternative 1 of the rule info is the intruder's, picked by position, so this line depends
    // on the order of the variant's alternatives.
    const auto* intr = std::get_if<1>(&r._rInfo);
    const auto* d = intr ? std::get_if<DestrRule>(&intr->info) : nullptr;
    const bool equality = intr && std::holds_alternative<IEqualityRule>(intr->info);
    if (!(d && d->subterm) && !equality) trueSubterm = false;
    if (d && d->constant) constantRHS = true;
  }
  // The initializers are positional and end in a run of five bools, where a swapped pair would
  // still compile. The two flags must be worked out before this point because rules is moved away
  // here.
  return ProofContext{sig,
                      std::move(rules),
                      std::move(injective),
                      SourceKind::RawSource,
                      {},
                      InductionHint::AvoidInduction,
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,  // no trace quantifier: reading it is the fatal text
                      std::nullopt,  // no lemma name: reading it is the fatal text
                      {},
                      verbose,
                      diffContext,
                      trueSubterm,
                      constantRHS,
                      isPlico,
                      {}};
}

}  // namespace rule_cache_detail

ClosedRuleCache closeRuleCache(
    const IntegerParameters& parameters, const std::vector<LNGuarded>& restrictions,
    const std::vector<LNGuarded>& sourcesLemmas, const std::set<FactTag>& forcedInjectiveFacts,
    const SignatureWithMaude& sig, const std::vector<ClosedProtoRule>& protoRules,
    const std::vector<IntrRuleAC>& intrRules, bool verbose, bool diffContext, bool isPlico) {
  namespace d = rule_cache_detail;
  const term::MaudeHandle& h = sig._sigMaudeInfo;
  // The computations capture copies, not references: they may first run long after this function
  // has returned and its reference arguments are gone.
  utils::Lazy<ClassifiedRules> rules(
      [h, protoRules, intrRules] { return d::classifyRules(h, protoRules, intrRules); });
  utils::Lazy<InjectiveFactInstances> injective([h, protoRules, forcedInjectiveFacts] {
    return d::injectiveFactInsts(h, protoRules, forcedInjectiveFacts);
  });
  // The context is no field of the cache; it lives on in the captures of the two source
  // computations, which both read it.
  utils::Lazy<ProofContext> context([sig, rules, injective, verbose, diffContext, isPlico] {
    return d::precomputationContext(sig, rules.get(), injective.get(), verbose, diffContext,
                                    isPlico);
  });
  utils::Lazy<std::vector<Source>> raw([parameters, restrictions, context] {
    std::vector<LNGuarded> assumed;
    for (const LNGuarded& g : restrictions)
      if (isSafetyFormula(g)) assumed.push_back(g);  // closed and without an existential
    return precomputeSources(parameters, context.get(), assumed);
  });
  // Refinement starts from the raw sources, so reading the refined field first computes the raw
  // ones as well.
  utils::Lazy<std::vector<Source>> refined([parameters, sourcesLemmas, context, raw] {
    return refineWithSourceAsms(parameters, sourcesLemmas, context.get(), raw.get());
  });
  // The moves come last because the computations above had to copy these Lazy values into their
  // captures first.
  return ClosedRuleCache(std::move(rules), std::move(raw), std::move(refined),
                         std::move(injective));
}

std::vector<IntrRuleAC> intruderRules(const ClassifiedRules& rules) {
  std::vector<IntrRuleAC> out;
  // The protocol list mixes both kinds of rule; the conversion yields nothing for a protocol rule,
  // which is how those drop out.
  for (const auto* list : {&rules._crProtocol, &rules._crConstruct, &rules._crDestruct})
    for (const RuleAC& r : *list)
      if (auto i = ruleACToIntrRuleAC(r)) out.push_back(std::move(*i));
  return out;
}

std::vector<IntrRuleAC> openRuleCache(const ClosedRuleCache& cache) {
  // The rules come back in closed form, with their counts and variants, not as they were handed to
  // closeRuleCache. Classification is forced, the sources are not.
  return intruderRules(cache._crcRules.get());
}

bool containsPartialDeconstructions(const std::vector<Source>& sources) {
  for (const Source& s : sources)
    for (const SourceCase& c : s._cdCases)
      if (!unsolvedChains(c.second).empty()) return true;
  return false;
}

bool containsPartialDeconstructions(const ClosedRuleCache& cache) {
  // The first call on a fresh cache is costly: it forces the refined sources and with them every
  // earlier stage.
  return containsPartialDeconstructions(cache._crcRefinedSources.get());
}

std::vector<ClosedProtoRule> closeProtoRule(const term::MaudeHandle& h,
                                            const std::vector<term::LNMacro>& macros,
                                            const OpenProtoRule& r) {
  std::vector<ClosedProtoRule> out;
  if (!r._oprRuleAC.empty()) {
    out.reserve(r._oprRuleAC.size());
    for (const ProtoRuleAC& v : r._oprRuleAC) out.push_back(ClosedProtoRule{r._oprRuleE, v});
    return out;
  }
  std::optional<ProtoRuleAC> ac =
      variantsProtoRule(h, macros.empty() ? r._oprRuleE : applyMacroInRule(macros, r._oprRuleE));
  // Callers learn of a rule without variants only through the empty vector; no exception is raised
  // here.
  if (!ac) {
    // One write of the whole line, so that parallel closings do not interleave inside it.
    std::cerr << (noVariantsWarning(r._oprRuleE) + "\n") << std::flush;
    return out;
  }
  out.push_back(ClosedProtoRule{r._oprRuleE, std::move(*ac)});
  return out;
}

namespace rule_cache_detail {

// The count of a destruction rule KD(t), ... --> KD(u); nothing for any other shape.
std::optional<std::int64_t> destructionCount(const term::MaudeHandle& h, const IntrRuleAC& r) {
  // Only the first premise is examined, and further premises do not affect the count. Both facts
  // need exactly one term, which makes the front() calls below valid.
  if (r._rPrems.empty() || r._rConcs.size() != 1) return std::nullopt;
  const LNFact& p = r._rPrems.front();
  const LNFact& c = r._rConcs.front();
  if (tagKind(p.factTag) != TagKind::KD || p.factTerms.size() != 1) return std::nullopt;
  if (tagKind(c.factTag) != TagKind::KD || c.factTerms.size() != 1) return std::nullopt;
  const term::LNTerm& t = p.factTerms.front();
  const term::LNTerm& u = c.factTerms.front();
  // The unification test decides first: without a unifier the size of t does not matter. Otherwise
  // a t with 5 positions gives 3, or 4 with a private free symbol on top.
  if (!term::unifiableLNTerms(u, t, &h)) return 0;
  const auto n = static_cast<std::int64_t>(term::positions(t).size());
  bool privateFree = false;
  // A variable or constant has no top symbol to ask for, and a symbol that is not NoEq counts as
  // not private.
  if (t.isApp())
    if (const auto* f = std::get_if<term::NoEq>(&t.sym()))
      privateFree = f->privacy == term::Private;
  return n - (privateFree ? 1 : 2);
}

}  // namespace rule_cache_detail

std::vector<IntrRuleAC> closeIntrRule(const term::MaudeHandle& h, const IntrRuleAC& r) {
  const auto* d = std::get_if<DestrRule>(&r._rInfo);
  if (!d) return {r};
  IntrRuleAC counted = r;
  // A count of -1 means not yet counted; any other value is kept, so a rule that was closed before
  // is not counted again. If the shape does not fit, -1 stays.
  if (d->remaining == -1)
    if (auto n = rule_cache_detail::destructionCount(h, r))
      counted._rInfo = DestrRule{d->name, *n, d->subterm, d->constant};
  if (d->subterm) return {counted};
  // The callback returns the substitutions as they came, so it filters nothing. The variants are
  // made from the counted rule, not from r.
  return variantsIntruder(
      h, [](const std::vector<term::LNSubstVFresh>& vs) { return vs; }, false, counted);
}

OpenProtoRule openProtoRule(const ClosedProtoRule& r) {
  // Terms are left out of the test because a computed AC rule may differ from its E-rule there,
  // for instance when macros were expanded before the variants were computed.
  if (equalUpToTerms(r._cprRuleAC, r._cprRuleE)) return OpenProtoRule{r._cprRuleE, {}};
  return OpenProtoRule{r._cprRuleE, {r._cprRuleAC}};
}

std::vector<ClosedProtoRule> unfoldRuleVariants(const ClosedProtoRule& r) {
  const ProtoRuleAC& a = r._cprRuleAC;
  if (isTrivialProtoVariantAC(a, r._cprRuleE)) return {r};
  // Each variant restarts its fresh names from this same point. Two variants may therefore share
  // variable names, which is harmless as they become separate rules, but none clashes with the AC
  // rule.
  const utils::Integer start = term::avoid(a);
  std::vector<ClosedProtoRule> out;
  out.reserve(a._rInfo._pracVariants.size());
  std::size_t i = 0;
  for (const term::LNSubstVFresh& v : a._rInfo._pracVariants) {
    ++i;
    utils::FreshState names(start);
    const term::LNSubst s = term::freshToFree(v, names);
    ProtoRuleName name = a._rInfo._pracName;
    if (const auto* st = std::get_if<StandRule>(&name))
      name = StandRule{st->name + "___VARIANT_" + std::to_string(i)};
    // The variant is applied to the facts below, so the new rule carries the empty substitution as
    // its single variant.
    ProtoRuleACInfo info{std::move(name), a._rInfo._pracAttributes,
                         utils::Disj<term::LNSubstVFresh>{{term::LNSubstVFresh{}}},
                         a._rInfo._pracLoopBreakers};
    using Fs = std::vector<LNFact>;
    // Premises, conclusions, actions and new variables all go through the same s; skipping one
    // would break the variables they share.
    out.push_back(ClosedProtoRule{
        r._cprRuleE, ProtoRuleAC{std::move(info), term::apply<Fs>(s, a._rPrems),
                                 term::apply<Fs>(s, a._rConcs), term::apply<Fs>(s, a._rActs),
                                 term::apply<std::vector<term::LNTerm>>(s, a._rNewVars)}});
  }
  return out;
}

bool equalOpenRuleUpToDiffAnnotation(const OpenProtoRule& a, const OpenProtoRule& b) {
  if (!equalRuleUpToDiffAnnotationSym(a._oprRuleE, b._oprRuleE)) return false;
  // Variants are paired by position, so the same variants in another order compare unequal. Equal
  // sizes also keep the index into b in range.
  if (a._oprRuleAC.size() != b._oprRuleAC.size()) return false;
  for (std::size_t i = 0; i < a._oprRuleAC.size(); ++i)
    if (!equalRuleUpToDiffAnnotationSym(a._oprRuleAC[i], b._oprRuleAC[i])) return false;
  return true;
}

ClosedProtoRule addActionClosedProtoRule(ClosedProtoRule r, const LNFact& f) {
  // The E-rule is left as it was; only the AC side gains the action.
  r._cprRuleAC = addAction(std::move(r._cprRuleAC), f);
  return r;
}

OpenProtoRule addProtoDiffLabel(OpenProtoRule r, const std::string& label) {
  // When there are no hand-given variants this is the only place the label goes, and closing then
  // computes the variants from the labelled rule.
  r._oprRuleE = addDiffLabel(std::move(r._oprRuleE), label);
  for (ProtoRuleAC& v : r._oprRuleAC) v = addDiffLabel(std::move(v), label);
  return r;
}

std::string getOpenProtoRuleName(const OpenProtoRule& r) {
  // The name comes from the E-rule, whereas ruleName of a closed rule reads the AC rule.
  return getRuleName(r._oprRuleE);
}

}  // namespace diduro
