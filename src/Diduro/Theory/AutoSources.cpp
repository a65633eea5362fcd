/*
 * Builds a sources lemma from the chains left unsolved in the raw source cases, and adds to the
 * rules the actions that the lemma speaks about. For each chain, partialInputs finds the rule
 * premises that contain the chain's message and the outputs of other rules that could have
 * supplied them. Each such input then becomes actions on the receiving and sending rules and one
 * conjunct of the formula. Both are built through the same auto...Name functions and must keep the
 * same argument order, or the lemma would not match the actions. A list of handled inputs is
 * carried from chain to chain. The diff variant runs this once per side.
 */
#include "Diduro/Theory/AutoSources.hpp"

#include <algorithm>
#include <utility>

#include "Diduro/Model/FactTerms.hpp"
#include "Diduro/Model/FactText.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Rule/RuleText.hpp"
#include "Diduro/Theory/Lemma.hpp"
#include "Diduro/Theory/RuleCache.hpp"
#include "term/HasFrees.hpp"
#include "term/Rename.hpp"
#include "term/Unify.hpp"
#include "utils/Fatal.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

namespace auto_sources_detail {

using term::LNTerm;

// The one term of an Out (In) fact with exactly one; nothing for another count, which the
// wellformedness checks report and closing must survive.
std::optional<LNTerm> singleTerm(const LNFact& f) {
  if (f.factTerms.size() != 1) return std::nullopt;
  return f.factTerms.front();
}

// The terms that may carry a sent (received) message: all of a protocol fact, the single term of
// an Out (In) fact.
std::vector<LNTerm> sentTerms(const LNFact& f) {
  if (tagKind(f.factTag) == TagKind::Proto) return f.factTerms;
  if (tagKind(f.factTag) == TagKind::Out)
    if (auto t = singleTerm(f)) return {*t};
  return {};
}
// The index j used in input positions counts into this vector, so it is always 0 for an In fact.
std::vector<LNTerm> receivedTerms(const LNFact& f) {
  if (tagKind(f.factTag) == TagKind::Proto) return f.factTerms;
  if (tagKind(f.factTag) == TagKind::In)
    if (auto t = singleTerm(f)) return {*t};
  return {};
}

// Compares only the names of the two rules. partialInputs uses it to keep a rule's own outputs
// from counting as suppliers of its input.
bool sameRuleE(const ClosedProtoRule& a, const ClosedProtoRule& b) {
  return a._cprRuleE._rInfo._preName == b._cprRuleE._rInfo._preName;
}

// A term on which a protocol fact may be taken apart: a pair, a message variable, or an AC
// application.
bool factMayDeconstruct(const LNTerm& t) {
  if (term::isPair(t)) return true;
  if (t.isLit()) {
    // Among literals only a variable of sort message qualifies; names and variables of the other
    // sorts do not.
    const auto v = term::getVar(t);
    return v && v->sort == term::LSortMsg;
  }
  return term::isAC(t.sym());
}

bool openPremiseGoalAt(const System& sys, const NodeId& v, PremIdx i) {
  for (const auto& [p, fact] : unsolvedPremises(sys))
    if (p.first == v && p.second == i) return true;
  return false;
}

// A term candidate (m, x) or a fact candidate.
struct Candidate {
  // Points into the rules vector given to partialInputs, so a candidate must not outlive that
  // vector. PartialInput receives the rule itself through *c.rule.
  const ClosedProtoRule* rule;
  // The order of the alternatives matters: isTerm and the get_if<0> in partialInputs both take
  // index 0 to be the term pair.
  std::variant<std::pair<LNTerm, LNTerm>, LNFact> what;
  InputPosition position;
  bool isTerm() const { return what.index() == 0; }
};

// The chain's message: the first term of the conclusion the chain starts from.
LNTerm chainMessage(const System& sys, const NodeConc& start) {
  // A missing conclusion or one without terms ends in a fatal error, which keeps front() from
  // being called on an empty vector.
  const RuleACInst& r = nodeRule(start.first, sys);
  const auto c = lookupConc(start.second, r);
  if (!c)
    utils::fatal("partialInputs: the chain starts at conclusion " +
                 std::to_string(start.second.getConcIdx) + " of a rule with " +
                 std::to_string(r._rConcs.size()) + " conclusions");
  if (c->factTerms.empty())
    utils::fatal("partialInputs: the chain starts at a conclusion without terms: " +
                 utils::show(*c));
  return c->factTerms.front();
}

// Leads from a node's instance back to the closed rule by the name of its AC form. Null when the
// instance is not of a protocol rule or no rule has that name; candidatesAt then adds nothing.
const ClosedProtoRule* receivingRule(const std::vector<ClosedProtoRule>& rules,
                                     const RuleACInst& inst) {
  const auto* p = std::get_if<0>(&inst._rInfo);
  if (!p) return nullptr;
  for (const ClosedProtoRule& r : rules)
    if (r._cprRuleAC._rInfo._pracName == p->info._praciName) return &r;
  return nullptr;
}

// The candidates of one premise term t at (v, i, j) of the system.
void candidatesAt(const std::vector<ClosedProtoRule>& rules, const System& sys, const LNTerm& m0,
                  const NodeId& v, const RuleACInst& inst, PremIdx i, std::int64_t j,
                  const LNTerm& t, std::vector<Candidate>& out) {
  // The positions are found in the instance's term t but applied below to tR, the same premise
  // term in the rule itself. Captured terms must be in the rule's own variables, because they end
  // up in an action on that rule.
  const std::vector<term::Position> ps = term::findPos(m0, t);
  if (ps.empty()) return;
  const ClosedProtoRule* r = receivingRule(rules, inst);
  if (!r) return;
  const auto f = lookupPrem(i, r->_cprRuleAC);
  if (!f) return;
  const bool proto = tagKind(f->factTag) == TagKind::Proto;
  const std::vector<LNTerm> ts = receivedTerms(*f);
  // The rule's fact is looked up separately from the instance, so j is checked again before it is
  // used as an index.
  if (j < 0 || static_cast<std::size_t>(j) >= ts.size()) return;
  const LNTerm& tR = ts[static_cast<std::size_t>(j)];
  for (const term::Position& p : ps) {
    // tR can be less deep than t: where the rule has a variable, the instance may have a whole
    // term. A position that does not exist in tR gives no s and is skipped. So is one where d
    // equals s, since m would then be x itself.
    const auto s = term::atPosMay(tR, p);
    const auto d = term::deepestProtSubterm(tR, p);
    if (!s || !d || *d == *s) continue;
    out.push_back(Candidate{r, std::pair(*d, *s), {i, j, p}});
  }
  // A fact candidate comes in addition to the term candidates, one per position, and only while
  // the premise is still an open goal of the system. partialInputs later decides which of the two
  // kinds counts.
  if (proto && factMayDeconstruct(tR) && openPremiseGoalAt(sys, v, i))
    for (const term::Position& p : ps) out.push_back(Candidate{r, *f, {i, j, p}});
}

template <class T>
T renamedAbove(const T& x, const utils::Integer& start) {
  // Gives x variables numbered from start upwards. With start taken from avoid, they cannot clash
  // with the receiver's: an x in the receiver and an h(x) in the sender are different variables x,
  // and unifying them unrenamed would wrongly fail.
  utils::FreshState names(start);
  return term::rename(x, names);
}

}  // namespace auto_sources_detail

// ---- inputs ----------------------------------------------------------------------------------

std::vector<OutputSubterm> outputSubterms(const std::vector<ClosedProtoRule>& rules) {
  // A sent term gives one entry for each of its protected subterms, each paired with its rule, so
  // that a match later tells which rule needs the action.
  std::vector<OutputSubterm> out;
  for (const ClosedProtoRule& r : rules)
    for (const LNFact& c : r._cprRuleAC._rConcs)
      for (const term::LNTerm& t : auto_sources_detail::sentTerms(c))
        for (term::LNTerm& s : term::allProtSubterms(t)) out.emplace_back(r, std::move(s));
  return out;
}

// Out facts are left out because fact inputs come from protocol premises only, and they are
// matched against conclusions by tag name.
std::vector<OutputFact> outputFacts(const std::vector<ClosedProtoRule>& rules) {
  std::vector<OutputFact> out;
  for (const ClosedProtoRule& r : rules)
    for (const LNFact& c : r._cprRuleAC._rConcs)
      if (tagKind(c.factTag) != TagKind::Out) out.emplace_back(r, c);
  return out;
}

std::vector<PartialInput> partialInputs(const term::MaudeHandle& h,
                                        const std::vector<ClosedProtoRule>& rules,
                                        const std::vector<OutputSubterm>& outSubterms,
                                        const std::vector<OutputFact>& outFacts,
                                        const std::vector<HandledInput>& handled, const System& sys,
                                        const std::pair<NodeConc, NodePrem>& chain) {
  namespace d = auto_sources_detail;
  const term::LNTerm m0 = d::chainMessage(sys, chain.first);

  // Every term of every protocol premise and of every In premise with one term, node order.
  std::vector<d::Candidate> candidates;
  for (const auto& [v, inst] : sys._sNodes) {
    // Nodes that are not protocol rule instances have no rule in the theory that could be
    // annotated.
    if (!std::holds_alternative<ProtoInfo<ProtoRuleACInstInfo>>(inst._rInfo)) continue;
    for (std::size_t i = 0; i < inst._rPrems.size(); ++i) {
      const std::vector<term::LNTerm> ts = d::receivedTerms(inst._rPrems[i]);
      for (std::size_t j = 0; j < ts.size(); ++j)
        d::candidatesAt(rules, sys, m0, v, inst, PremIdx{static_cast<std::int64_t>(i)},
                        static_cast<std::int64_t>(j), ts[j], candidates);
    }
  }

  // Taken over all candidates, before handled ones are dropped. So a chain whose term candidates
  // were all handled earlier still does not fall back to its fact candidates.
  const bool anyTerm = std::ranges::any_of(candidates, &d::Candidate::isTerm);
  std::vector<PartialInput> out;
  for (const d::Candidate& c : candidates) {
    // The key is the rule's name with premise, term index and position. handled is only read here;
    // addAutoSourcesLemma extends it after each chain, with keys built the same way.
    const HandledInput key{ruleName(*c.rule), c.position};
    if (std::ranges::find(handled, key) != handled.end()) continue;
    if (!c.isTerm() && anyTerm) continue;
    if (const auto* mx = std::get_if<0>(&c.what)) {
      TermInput in{mx->first, mx->second, {}};
      const utils::Integer above = term::avoid(in.m);
      // The renamed copy serves the unification test only. The output is stored with its original
      // variables, since it becomes an action on the sending rule and must use that rule's
      // variables.
      for (const OutputSubterm& o : outSubterms)
        if (!d::sameRuleE(o.first, *c.rule) &&
            term::unifiableLNTerms(in.m, d::renamedAbove(o.second, above), &h))
          in.outputs.push_back(o);
      // An input without any matching output is kept too; its conjunct then has no alternative
      // that names a sender.
      out.push_back(PartialInput{*c.rule, std::move(in), c.position});
    } else {
      FactInput in{std::get<1>(c.what), {}};
      const utils::Integer above = term::avoid(in.fact.factTerms);
      // The tag names are compared before unification is tried, so a sender's fact counts only if
      // it has the same name as the received one.
      const std::string tag = factTagName(in.fact.factTag);
      for (const OutputFact& o : outFacts)
        if (!d::sameRuleE(o.first, *c.rule) && factTagName(o.second.factTag) == tag &&
            unifiableLNFacts(in.fact, d::renamedAbove(o.second, above), &h))
          in.outputs.push_back(o);
      out.push_back(PartialInput{*c.rule, std::move(in), c.position});
    }
  }
  return out;
}

// ---- actions and conjuncts -------------------------------------------------------------------

namespace auto_sources_detail {

std::string termPositionText(const InputPosition& p) {
  return printPosition({std::get<0>(p).getPremIdx, std::get<1>(p), std::get<2>(p)});
}
std::string premiseText(const InputPosition& p) {
  return std::to_string(std::get<0>(p).getPremIdx);
}

using FTerm = LNFormula::TermT;
using FFact = Fact<FTerm>;

// Indices count binders from the inside: 0 is the nearest enclosing quantifier, and every
// quantifier put around a term shifts what was bound outside it by one.
FTerm bound(int i) {
  return FTerm::lit(LNFormula::Lit::var(LNFormula::BV(term::Bound{i})));
}
// Must build the same tag as autoActionFact, linear with the number of terms as arity; otherwise
// the atoms in the lemma would not match the actions on the rules.
FFact formulaFact(const std::string& name, std::vector<FTerm> terms) {
  const auto n = static_cast<std::int64_t>(terms.size());
  return FFact{ProtoFact{Linear, name, n}, {}, std::move(terms)};
}
LNFormula actionAt(int time, FFact f) {
  return LNFormula::ato(LNAtom{Action<FTerm>{bound(time), std::move(f)}});
}
// Ex #j. f @ #j & #j < #i, with #i the binder just outside.
LNFormula earlier(FFact f) {
  // The terms of f are placed under the new binder, so the caller must already count it: what is 2
  // outside has to be passed as 3.
  return LNFormula::qua(Quantifier::Ex, Hint("j", term::LSortNode),
                        LNFormula::conn(Connective::And, actionAt(0, std::move(f)),
                                        LNFormula::ato(LNAtom{Less<FTerm>{bound(0), bound(1)}})));
}
LNFormula forAll(const std::string& hint, term::LSort sort, LNFormula body) {
  return LNFormula::qua(Quantifier::All, Hint(hint, sort), std::move(body));
}

}  // namespace auto_sources_detail

std::string autoInTermName(const InputPosition& p, const std::string& receiver) {
  return "AUTO_IN_TERM_" + auto_sources_detail::termPositionText(p) + "_" + receiver;
}
// Carries the receiver's name and position, not the sender's. All senders for one input thus share
// one action name, and a single atom in the conjunct covers them all.
std::string autoOutTermName(const InputPosition& p, const std::string& receiver) {
  return "AUTO_OUT_TERM_" + auto_sources_detail::termPositionText(p) + "_" + receiver;
}
std::string autoInFactName(const InputPosition& p, const std::string& receiver) {
  return "AUTO_IN_FACT_" + auto_sources_detail::premiseText(p) + "_" + receiver;
}
// Uses the premise index alone, without term index or position, as the action holds all terms of
// the fact.
std::string autoOutFactName(const InputPosition& p, const std::string& receiver) {
  return "AUTO_OUT_FACT_" + auto_sources_detail::premiseText(p) + "_" + receiver;
}

LNFact autoActionFact(const std::string& name, std::vector<term::LNTerm> terms) {
  const auto n = static_cast<std::int64_t>(terms.size());
  return LNFact{ProtoFact{Linear, name, n}, {}, std::move(terms)};
}

// A term input gives: for all x, m, #i, if AUTO_IN_TERM(m, x) holds at #i, then earlier either
// KU(x) or AUTO_OUT_TERM(m) holds. A fact input gives: for all m1 to mn and #i, if
// AUTO_IN_FACT(m1, ..., mn) holds at #i, then AUTO_OUT_FACT holds earlier.
LNFormula partialInputConjunct(const PartialInput& in) {
  namespace d = auto_sources_detail;
  const std::string receiver = getRuleName(in.rule._cprRuleAC);
  if (const auto* t = std::get_if<TermInput>(&in.input)) {
    // Under All #i: #i 0, m 1, x 2; under Ex #j: #j 0, #i 1, m 2, x 3.
    LNFormula c = d::earlier(d::FFact{KUFact{}, {}, {d::bound(3)}});
    // Without outputs no rule carries the AUTO_OUT_TERM action, so KU(x) stays the only way to
    // explain the input.
    if (!t->outputs.empty())
      c = LNFormula::conn(
          Connective::Or, std::move(c),
          d::earlier(d::formulaFact(autoOutTermName(in.position, receiver), {d::bound(2)})));
    LNFormula body = LNFormula::conn(
        Connective::Imp,
        d::actionAt(
            0, d::formulaFact(autoInTermName(in.position, receiver), {d::bound(1), d::bound(2)})),
        std::move(c));
    // Quantifiers are wrapped from the inside out. #i goes on first and gets index 0, then m gets
    // 1 and x gets 2, as the body assumes; another order here would bind the wrong variables.
    return d::forAll(
        "x", term::LSortMsg,
        d::forAll("m", term::LSortMsg, d::forAll("i", term::LSortNode, std::move(body))));
  }
  const FactInput& f = std::get<FactInput>(in.input);
  const std::int64_t n = factArity(f.fact);
  // Under All #i: m_k is n - k + 1; under Ex #j one more.
  std::vector<d::FTerm> ms;
  // For n = 2, m1 has index 2 and m2 has index 1, while 0 is #i.
  for (std::int64_t k = 1; k <= n; ++k) ms.push_back(d::bound(static_cast<int>(n - k + 1)));
  // With no possible sender the conclusion stays false, so the conjunct says that the AUTO_IN_FACT
  // action never occurs.
  LNFormula c = LNFormula::tf(false);
  if (!f.outputs.empty()) {
    // The first output sets the number of arguments. The indices lie one higher than in ms because
    // of Ex #j: for n = 2 and k = 2 they are 3 and 2, again m1 and m2.
    const std::int64_t k = factArity(f.outputs.front().second);
    std::vector<d::FTerm> outs;
    for (std::int64_t q = 1; q <= k; ++q) outs.push_back(d::bound(static_cast<int>(n - q + 2)));
    c = d::earlier(d::formulaFact(autoOutFactName(in.position, receiver), std::move(outs)));
  }
  LNFormula body = LNFormula::conn(
      Connective::Imp,
      d::actionAt(0, d::formulaFact(autoInFactName(in.position, receiver), std::move(ms))),
      std::move(c));
  LNFormula phi = d::forAll("i", term::LSortNode, std::move(body));
  // Counts down so that m1 becomes the outermost quantifier, which is what the indices n - k + 1
  // rely on.
  for (std::int64_t k = n; k >= 1; --k)
    phi = d::forAll("m" + std::to_string(k), term::LSortMsg, std::move(phi));
  return phi;
}

// ---- the lemma -------------------------------------------------------------------------------

namespace auto_sources_detail {

// One new action on one rule.
struct Annotation {
  ProtoRuleName target;
  LNFact action;
};

// The receiver's action comes first, then one per output on its sending rule. A rule with two
// matching subterms is listed twice, with the same action name and different terms. The argument
// order (m, x) is the one partialInputConjunct uses.
std::vector<Annotation> annotationsOf(const PartialInput& in) {
  std::vector<Annotation> out;
  const std::string receiver = getRuleName(in.rule._cprRuleAC);
  const ProtoRuleName& target = in.rule._cprRuleAC._rInfo._pracName;
  if (const auto* t = std::get_if<TermInput>(&in.input)) {
    out.push_back({target, autoActionFact(autoInTermName(in.position, receiver), {t->m, t->x})});
    for (const OutputSubterm& o : t->outputs)
      out.push_back({o.first._cprRuleAC._rInfo._pracName,
                     autoActionFact(autoOutTermName(in.position, receiver), {o.second})});
  } else {
    const FactInput& f = std::get<FactInput>(in.input);
    out.push_back(
        {target, autoActionFact(autoInFactName(in.position, receiver), f.fact.factTerms)});
    for (const OutputFact& o : f.outputs)
      out.push_back({o.first._cprRuleAC._rInfo._pracName,
                     autoActionFact(autoOutFactName(in.position, receiver), o.second.factTerms)});
  }
  return out;
}

// Every rule item gets the actions aimed at it, the first annotation's in front.
void annotate(std::vector<ClosedItem>& items, const std::vector<Annotation>& annotations) {
  if (annotations.empty()) return;
  for (ClosedItem& item : items) {
    auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item);
    if (!r) continue;
    const ProtoRuleName& name = r->rule._cprRuleAC._rInfo._pracName;
    // Goes through the annotations backwards, so the first one is added last and ends up in front.
    for (auto a = annotations.rbegin(); a != annotations.rend(); ++a)
      if (a->target == name) r->rule = addActionClosedProtoRule(std::move(r->rule), a->action);
  }
}

bool hasLemmaNamed(const std::vector<ClosedItem>& items, const std::string& name) {
  return std::ranges::any_of(items, [&](const ClosedItem& item) {
    const auto* l = std::get_if<LemmaItem<IncrementalProof>>(&item);
    return l && l->lemma._lName == name;
  });
}

}  // namespace auto_sources_detail

std::vector<ClosedItem> addAutoSourcesLemma(const term::MaudeHandle& h, const std::string& name,
                                            const ClosedRuleCache& cache,
                                            std::vector<ClosedItem> items) {
  namespace d = auto_sources_detail;
  // Only the lemma itself depends on this. When the name is already taken, the rules still receive
  // their actions, and just the new lemma is left out at the end.
  const bool named = d::hasLemmaNamed(items, name);
  // A copy taken before any annotation. Outputs and inputs are thus always computed from the rules
  // without the new actions, however many chains have already changed items.
  std::vector<ClosedProtoRule> rules;
  for (const ClosedItem& item : items)
    if (const auto* r = std::get_if<RuleItem<ClosedProtoRule>>(&item)) rules.push_back(r->rule);
  const std::vector<OutputSubterm> outSubterms = outputSubterms(rules);
  const std::vector<OutputFact> outFacts = outputFacts(rules);

  // Conjuncts are added to true, so if no chain yields an input the lemma is still added and
  // simply states true.
  LNFormula formula = LNFormula::tf(true);
  // Shared by all sources, cases and chains, so an input met again in a later chain brings no
  // second action or conjunct.
  std::vector<HandledInput> handled;
  for (const Source& src : cache._crcRawSources.get())
    for (const SourceCase& c : src._cdCases)
      for (const auto& chain : unsolvedChains(c.second)) {
        const std::vector<PartialInput> inputs =
            partialInputs(h, rules, outSubterms, outFacts, handled, c.second, chain);
        std::vector<d::Annotation> annotations;
        for (const PartialInput& in : inputs) {
          std::vector<d::Annotation> more = d::annotationsOf(in);
          annotations.insert(annotations.end(), more.begin(), more.end());
        }
        d::annotate(items, annotations);
        for (const PartialInput& in : inputs) handled.emplace_back(ruleName(in.rule), in.position);
        // Goes backwards within one chain: inputs a and b extend the formula F to (F and b) and a.
        for (auto in = inputs.rbegin(); in != inputs.rend(); ++in)
          formula = LNFormula::conn(Connective::And, std::move(formula), partialInputConjunct(*in));
      }
  if (named) return items;
  ProtoLemma<LNFormula, IncrementalProof> lemma{name,
                                                kUnprovenPlaintext,
                                                false,
                                                AllTraces,
                                                formula,
                                                formula,
                                                {SourceLemma{}},
                                                skeletonToIncrementalProof(unprovenProof())};
  items.push_back(LemmaItem<IncrementalProof>{std::move(lemma)});
  return items;
}

// Rules, lemmas and restrictions are tagged with the side; texts, configuration blocks and macros
// become diff items without one. Any other kind gives nothing, so a newly added item kind is
// dropped here until it gets its own branch.
std::optional<ClosedDiffItem> toSide(Side s, const ClosedItem& item) {
  return std::visit(
      [&](const auto& x) -> std::optional<ClosedDiffItem> {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, RuleItem<ClosedProtoRule>>) {
          return EitherRuleItem<ClosedProtoRule>{{s, x.rule}};
        } else if constexpr (std::is_same_v<X, LemmaItem<IncrementalProof>>) {
          // Only when missing: closing runs this on every side lemma every time, and a lemma
          // that gained its side again on each call printed as [left, left, ...].
          const bool has = s == Side::LHS ? isLeftLemma(x.lemma) : isRightLemma(x.lemma);
          auto l =
              has ? x.lemma : (s == Side::LHS ? addLeftLemma(x.lemma) : addRightLemma(x.lemma));
          return EitherLemmaItem<IncrementalProof>{{s, std::move(l)}};
        } else if constexpr (std::is_same_v<X, RestrictionItem>) {
          return EitherRestrictionItem{{s, x.restriction}};
        } else if constexpr (std::is_same_v<X, TextItem>) {
          return DiffTextItem{x.text};
        } else if constexpr (std::is_same_v<X, ConfigBlockItem>) {
          return DiffConfigBlockItem{x.config};
        } else if constexpr (std::is_same_v<X, MacroItem>) {
          return DiffMacroItem{x.macros};
        } else {
          return std::nullopt;
        }
      },
      item);
}

// The reverse of toSide for rules, lemmas and restrictions only. Items of the other side and items
// without a side give nothing, which is why the diff variant copies the latter separately.
std::optional<ClosedItem> itemOfSide(Side s, const ClosedDiffItem& item) {
  if (const auto* r = std::get_if<EitherRuleItem<ClosedProtoRule>>(&item))
    if (r->rule.first == s) return RuleItem<ClosedProtoRule>{r->rule.second};
  if (const auto* l = std::get_if<EitherLemmaItem<IncrementalProof>>(&item))
    if (l->lemma.first == s) return LemmaItem<IncrementalProof>{l->lemma.second};
  if (const auto* r = std::get_if<EitherRestrictionItem>(&item))
    if (r->restriction.first == s) return RestrictionItem{r->restriction.second};
  return std::nullopt;
}

std::vector<ClosedDiffItem> addAutoSourcesLemmaDiff(const term::MaudeHandle& h,
                                                    const std::string& name,
                                                    const ClosedRuleCache& left,
                                                    const ClosedRuleCache& right,
                                                    const std::vector<ClosedDiffItem>& items) {
  // The result is regrouped: first the items without a side in their old order, then the whole
  // left side, then the right. A left rule, a text and a right rule come out as text, left rule,
  // right rule.
  std::vector<ClosedDiffItem> out;
  for (const ClosedDiffItem& item : items)
    if (std::holds_alternative<DiffRuleItem<DiffProtoRule>>(item) ||
        std::holds_alternative<DiffLemmaItem<IncrementalDiffProof>>(item) ||
        std::holds_alternative<DiffTextItem>(item) || std::holds_alternative<DiffMacroItem>(item) ||
        std::holds_alternative<DiffConfigBlockItem>(item))
      out.push_back(item);
  const auto side = [&](Side s, const ClosedRuleCache& cache, const char* suffix) {
    std::vector<ClosedItem> sideItems;
    for (const ClosedDiffItem& item : items)
      if (auto x = itemOfSide(s, item)) sideItems.push_back(std::move(*x));
    // Each side is judged by its own cache, so one side may get a lemma while the other passes
    // through without one. The suffix keeps the two names apart: a name S becomes S_LHS and S_RHS.
    if (containsPartialDeconstructions(cache))
      sideItems = addAutoSourcesLemma(h, name + suffix, cache, std::move(sideItems));
    // toSide also gives a lemma its left or right attribute if that is missing, including the one
    // just generated.
    for (const ClosedItem& x : sideItems)
      if (auto y = toSide(s, x)) out.push_back(std::move(*y));
  };
  side(Side::LHS, left, "_LHS");
  side(Side::RHS, right, "_RHS");
  return out;
}

}  // namespace diduro
