// Facts and variables of protocol rules that cannot work as written: facts consumed but never
// produced, fresh constants, variables no premise binds, fresh facts over other terms, and
// variables that differ only in the case of their names or in their sorts.
#include <algorithm>
#include <set>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "term/Codec.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "utils/List.hpp"
#include "utils/Show.hpp"

namespace diduro::wf {

namespace wf_rule_variables {

struct RuleFact {
  std::string rule;
  // Borrowed from the list of rules, so that list must outlive this record and stay unchanged
  // meanwhile.
  const LNFact* fact;
};

// " factName `St' arity: 2 multiplicity: Linear".
std::string factDescription(const LNFact& f) {
  return " factName `" + factTagName(f.factTag) + "' arity: " + std::to_string(factArity(f)) +
         " multiplicity: " + (factMultiplicity(f) == Persistent ? "Persistent" : "Linear");
}

// `place` selects the premises, actions or conclusions, so one function serves both sides.
// Built-in facts are left out, as they are not expected to have a producer among the rules. The
// results point into `rules`.
std::vector<RuleFact> protoFactsOf(const std::vector<ProtoRuleE>& rules,
                                   std::vector<LNFact> ProtoRuleE::*place) {
  std::vector<RuleFact> out;
  for (const auto& r : rules) {
    const std::string name = wfRuleName(r);
    for (const auto& f : r.*place)
      if (isProtoFact(f)) out.push_back({name, &f});
  }
  return out;
}

// False for constants and applications; a variable passes if its sort is one of those listed, with
// no regard to subsorts.
bool isVarOfSort(const term::LNTerm& t, std::initializer_list<term::LSort> sorts) {
  if (!t.isLit()) return false;
  const auto l = t.getLit();
  if (!l.isVar()) return false;
  return std::find(sorts.begin(), sorts.end(), l.getVar().sort) != sorts.end();
}

// The variable of a lookup at the root of the rule's process: the lookup binds it.
std::optional<term::LVar> rootLookupVar(const ProtoRuleEInfo& info) {
  // The process, its combinator and the lookup may each be missing, and the answer is then empty.
  // A lookup deeper in the process is not considered.
  const auto& p = info._preAttributes.ruleProcess;
  if (!p) return std::nullopt;
  const auto* c = p->combIf();
  if (!c) return std::nullopt;
  const auto* l = std::get_if<Lookup<PlicoLVar>>(&c->comb);
  if (!l) return std::nullopt;
  return l->var.slvar;
}

// Whether the two terms may stand for one message, judged by sorts and by the symbols without
// equations only: "no" is sure, "yes" may be wrong. The premise and the conclusion come from
// rules whose variables are apart, so a variable's other occurrences are not looked at.
bool mayMatch(const term::FunSig& irreducible, const term::LNTerm& a, const term::LNTerm& b) {
  const auto isMsgVar = [](const term::LNTerm& t) {
    return t.isLit() && t.hasVars() && term::varSortOfLeaf(t) == term::LSortMsg;
  };
  // An application of a symbol with equations may reduce to anything.
  const auto opaque = [&](const term::LNTerm& t) {
    return t.isApp() && !irreducible.count(t.sym());
  };
  // A walk with its own stack: terms may nest as deep as the reader allows.
  std::vector<std::pair<const term::LNTerm*, const term::LNTerm*>> todo{{&a, &b}};
  // Each round settles one pair of subterms: `continue` means no conflict in this pair, and the
  // first conflict ends the whole walk. Order does not affect the answer, so a stack will do.
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    // This must come before any comparison of heads: a message variable or a reducible application
    // agrees with whatever stands opposite it, even a different symbol.
    if (isMsgVar(*x) || isMsgVar(*y) || opaque(*x) || opaque(*y)) continue;
    const bool xVar = x->isLit() && x->hasVars();
    const bool yVar = y->isLit() && y->hasVars();
    // The variables left here have a narrower sort, and the other side must have exactly that
    // sort. A fresh variable against a public constant fails, while a public variable against the
    // same constant passes.
    if (xVar || yVar) {
      if (term::sortOfLNTerm(*x) != term::sortOfLNTerm(*y)) return false;
      continue;
    }
    // No variables remain, so a literal here is a constant: it agrees with an equal constant and
    // with nothing else, not even an application.
    if (x->isLit() || y->isLit()) {
      if (!(*x == *y)) return false;
      continue;
    }
    // Both heads are now symbols without equations, so they must be the same. For pair(k, 'a')
    // against pair(k, 'b') the heads agree and two pairs are pushed; 'a' against 'b' then fails.
    // Equal argument counts also keep the loop below within both lists.
    if (!(x->sym() == y->sym()) || x->args().size() != y->args().size()) return false;
    for (std::size_t i = 0; i < x->args().size(); ++i)
      todo.emplace_back(&x->args()[i], &y->args()[i]);
  }
  return true;
}

bool mayMatch(const term::FunSig& irreducible, const LNFact& premise, const LNFact& conclusion) {
  // Equal signatures include equal arity, which the loop below relies on when it indexes both
  // facts with one counter.
  if (!(factSignature(premise) == factSignature(conclusion))) return false;
  for (std::size_t i = 0; i < premise.factTerms.size(); ++i)
    if (!mayMatch(irreducible, premise.factTerms[i], conclusion.factTerms[i])) return false;
  return true;
}

}  // namespace wf_rule_variables

// Lists every occurrence, repeats included, in the order of the facts and their terms; callers
// that need each variable once reduce the list themselves.
std::vector<term::LVar> factVariables(const std::vector<LNFact>& fs) {
  std::vector<term::LVar> out;
  for (const auto& f : fs)
    for (const auto& t : f.factTerms)
      term::foldLits(t, [&](const term::LNTerm::Literal& l) {
        if (l.isVar()) out.push_back(l.getVar());
      });
  return out;
}

WfErrorReport checkLhsOnlyFacts(const std::vector<ProtoRuleE>& rules) {
  using namespace wf_rule_variables;
  const auto producers = protoFactsOf(rules, &ProtoRuleE::_rConcs);
  // Comparison is by signature, so St consumed with two arguments and produced only with three is
  // still reported.
  std::vector<FactSignature> produced;
  produced.reserve(producers.size());
  for (const auto& p : producers) produced.push_back(factSignature(*p.fact));
  std::vector<utils::Doc> lines;
  for (const auto& c : protoFactsOf(rules, &ProtoRuleE::_rPrems)) {
    if (std::find(produced.begin(), produced.end(), factSignature(*c.fact)) != produced.end())
      continue;
    std::string line = "in rule " + wf::quoted(c.rule) + ": " + factDescription(*c.fact);
    const std::string name = factTagName(c.fact->factTag);
    // Looks for the producer with the closest name. The strict comparison lets the earliest one
    // win a tie. Arity and multiplicity are ignored, so a premise St with two arguments against a
    // conclusion St with three has distance 0, and the hint shows the differing arity.
    const RuleFact* best = nullptr;
    std::size_t bestDistance = 0;
    for (const auto& p : producers) {
      const std::size_t d = utils::editDistance(name, factTagName(p.fact->factTag));
      if (!best || d < bestDistance) best = &p, bestDistance = d;
    }
    // More than three edits apart, the names are taken as unrelated and the line goes without a
    // hint. There is also none when no rule produces a protocol fact.
    if (best && bestDistance <= 3)
      line += ". Perhaps you want to use the fact in rule " + wf::quoted(best->rule) + ": " +
              factDescription(*best->fact);
    lines.push_back(utils::nest(2, utils::text(line)));
  }
  if (lines.empty()) return {};
  return {{topicLhsOnlyFacts(), utils::numbered_(lines)}};
}

namespace wf_rule_variables {

// A premise that no conclusion of its fact can take, with those conclusions.
struct Unmatchable {
  RuleFact premise;
  std::vector<RuleFact> conclusions;
};

// Compares each protocol premise with every conclusion of the same signature. One possible match
// clears the premise; otherwise it is returned along with all the conclusions that were tried.
std::vector<Unmatchable> unmatchablePremises(const term::FunSig& irreducible,
                                             const std::vector<ProtoRuleE>& rules) {
  const auto producers = protoFactsOf(rules, &ProtoRuleE::_rConcs);
  std::vector<Unmatchable> out;
  for (const auto& c : protoFactsOf(rules, &ProtoRuleE::_rPrems)) {
    std::vector<RuleFact> same;  // the conclusions of the fact; none: checkLhsOnlyFacts
    bool matched = false;
    for (const auto& p : producers) {
      if (!(factSignature(*p.fact) == factSignature(*c.fact))) continue;
      // Collected even after a match, because an empty list has its own meaning below. The term
      // comparison, by contrast, is skipped once `matched` is true.
      same.push_back(p);
      matched = matched || mayMatch(irreducible, *c.fact, *p.fact);
    }
    if (same.empty() || matched) continue;
    out.push_back({c, std::move(same)});
  }
  return out;
}

}  // namespace wf_rule_variables

WfErrorReport checkUnmatchablePremises(const term::FunSig& irreducible,
                                       const std::vector<ProtoRuleE>& rules) {
  using namespace wf_rule_variables;
  std::vector<utils::Doc> lines;
  for (const auto& [c, same] : unmatchablePremises(irreducible, rules)) {
    std::string line = "in rule " + wf::quoted(c.rule) + ": the premise " +
                       utils::render(prettyWfFact(*c.fact)) +
                       " matches no conclusion of any rule, so the rule can never fire; " +
                       (same.size() == 1 ? "the conclusion is " : "the conclusions are ");
    // At most three conclusions are written out. With five candidates the message shows the first
    // three and then ", ...", while the wording above goes by the full count.
    for (std::size_t i = 0; i < same.size() && i < 3; ++i)
      line += (i == 0 ? "" : ", ") + utils::render(prettyWfFact(*same[i].fact)) + " in rule " +
              wf::quoted(same[i].rule);
    if (same.size() > 3) line += ", ...";
    lines.push_back(utils::nest(2, utils::text(line)));
  }
  if (lines.empty()) return {};
  return {{topicUnmatchablePremises(), utils::numbered_(lines)}};
}

// Gives the rules found by the same search as checkUnmatchablePremises, so the two agree. A rule
// with several such premises appears once, under its wfRuleName.
std::set<std::string> rulesThatCanNeverFire(const term::FunSig& irreducible,
                                            const std::vector<ProtoRuleE>& rules) {
  std::set<std::string> out;
  for (const auto& u : wf_rule_variables::unmatchablePremises(irreducible, rules))
    out.insert(u.premise.rule);
  return out;
}

WfErrorReport checkFreshPublicConstants(const std::vector<ProtoRuleE>& rules) {
  WfErrorReport out;
  for (const auto& r : rules) {
    std::vector<utils::Doc> names;
    for (const auto& n : ruleNames(r))
      if (n.tag == term::FreshName) names.push_back(utils::nest(2, utils::text(utils::show(n))));
    if (names.empty()) continue;
    // The introductory text is the first item of the fill, so the names follow it on the same line
    // while there is room. Commas are set among the names beforehand, so none comes after the
    // text.
    std::vector<utils::Doc> items{
        utils::text("rule `" + wfRuleName(r) + "': fresh public constants are not allowed:")};
    for (auto& d : utils::punctuate(utils::comma(), names)) items.push_back(std::move(d));
    out.push_back({topicFreshPublicConstants(), utils::fsep(items)});
  }
  return out;
}

// Takes the parts of a rule separately, and the caller supplies the heading. Variables in
// conclusions, actions and the rule's own restrictions need a premise that holds them, apart from
// the exceptions in the loop below.
WfErrorReport checkUnboundVariables(const std::string& header, const ProtoRuleEInfo& info,
                                    const std::vector<LNFact>& prems,
                                    const std::vector<LNFact>& concs,
                                    const std::vector<LNFact>& acts) {
  std::vector<term::LVar> candidates = factVariables(concs);
  for (auto& v : factVariables(acts)) candidates.push_back(std::move(v));
  for (const auto& f : info._preRestriction)
    for (auto& v : toList(f)) candidates.push_back(std::move(v));
  // A variable used in several places is reported once, and the list comes out sorted.
  candidates = utils::sortednub(std::move(candidates));
  const auto boundList = factVariables(prems);
  const std::set<term::LVar> bound(boundList.begin(), boundList.end());
  const auto lookup = wf_rule_variables::rootLookupVar(info);
  std::vector<utils::Doc> unbound;
  for (const auto& v : candidates) {
    // Both the sort and the name must match: a NOW of another sort gets no exemption here.
    if (v.sort == term::LSortNode && v.name == "NOW") continue;
    if (v.sort == term::LSortPub) continue;
    if (bound.count(v)) continue;
    // This variable gets its value from the process the rule stems from, so no premise has to
    // mention it.
    if (lookup && *lookup == v) continue;
    unbound.push_back(prettyWfVar(v));
  }
  if (unbound.empty()) return {};
  return {{topicUnboundVariables(),
           utils::aboveNoOverlap(utils::text(header), utils::nest(2, commaFill(unbound)))}};
}

WfErrorReport checkFreshFactArguments(const std::vector<ProtoRuleE>& rules) {
  WfErrorReport out;
  for (const auto& r : rules)
    for (const auto& f : r._rPrems) {
      // Fr facts with another number of arguments are passed over, which also makes the access to
      // the first argument below valid.
      if (tagKind(f.factTag) != TagKind::Fresh || f.factTerms.size() != 1) continue;
      // A message variable is accepted beside a fresh one; a constant, an application or a
      // variable of another sort, such as a public one, leads to a warning.
      if (wf_rule_variables::isVarOfSort(f.factTerms[0], {term::LSortFresh, term::LSortMsg}))
        continue;
      out.push_back(
          {topicFreshFactArguments(), utils::hsep({utils::text("rule `" + wfRuleName(r) + "'"),
                                                   utils::text("fact:"), prettyWfFact(f)})});
    }
  return out;
}

// Two variables clash when their indices are equal and their names agree after lowering. They come
// from a set, so members of one group must differ in case or in sort: x.1 and X.1 clash, x.1 and
// X.2 do not.
WfErrorReport checkVariableClashes(const std::string& header, const ProtoRuleE& r) {
  const std::set<term::LVar> free = term::frees(r);
  struct Keyed {
    std::string lower;
    term::LVar var;
  };
  std::vector<Keyed> keyed;
  for (const auto& v : free) keyed.push_back({lowerText(v.name), v});
  // Name first and index second puts the members of a clash next to each other, as the grouping
  // loop needs.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.lower != b.lower) return a.lower < b.lower;
    return a.var.idx < b.var.idx;
  });
  std::vector<utils::Doc> groups;
  std::size_t i = 0;
  while (i < keyed.size()) {
    std::size_t j = i + 1;
    while (j < keyed.size() && keyed[j].lower == keyed[i].lower &&
           keyed[j].var.idx == keyed[i].var.idx)
      ++j;
    // A lone variable is no clash, so groups start at two.
    if (j - i >= 2) {
      std::vector<term::LVar> vs;
      for (std::size_t k = i; k < j; ++k) vs.push_back(keyed[k].var);
      std::vector<utils::Doc> ds;
      // Sorted again by the variables' own order, so the printed list does not depend on the order
      // of the grouping.
      for (const auto& v : utils::sortednub(std::move(vs))) ds.push_back(prettyWfVar(v));
      groups.push_back(commaFill(ds));
    }
    i = j;
  }
  if (groups.empty()) return {};
  return {{topicVariableClashes(),
           utils::aboveNoOverlap(utils::text(header), utils::nest(2, utils::numbered_(groups)))}};
}

}  // namespace diduro::wf
