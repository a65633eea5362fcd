// Operations on rules: intruder rule constructions, transformations (normal forms, macros, diff
// labels), comparisons in several weaker senses, unification of rule instances modulo the theory,
// and fresh instances for constraint systems.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Diduro/Rule/Rule.hpp"
#include "term/Macro.hpp"
#include "term/Rename.hpp"
#include "term/Unify.hpp"
#include "term/maude/MaudeHandle.hpp"
#include "utils/List.hpp"

namespace diduro {

// ---- Premise orderings ---------------------------------------------------------------------

// Calls `f` on every ordering of `xs`, the given order first, then in the order that inserts each
// element before every position of the orderings of the elements already passed (for a, b, c:
// abc, bac, cba, bca, cab, acb). k elements give k! orderings, equal elements not merged; `f`
// returns true to stop, and the result says whether it did.
template <class T>
using OrderingVisitor = std::function<bool(const std::vector<T>&)>;

template <class T>
bool forEachOrdering(const std::vector<T>& xs, const OrderingVisitor<T>& f);

namespace rule_detail {
template <class T>
bool forEachRest(const std::vector<T>& xs, std::size_t i, const std::vector<T>& passed,
                 const OrderingVisitor<T>& f) {
  for (; i < xs.size(); ++i) {
    const T& t = xs[i];
    const OrderingVisitor<T> visit = [&](const std::vector<T>& q) {
      for (std::size_t j = 0; j < q.size(); ++j) {
        std::vector<T> r;
        r.reserve(q.size() + 1 + (xs.size() - i - 1));
        r.insert(r.end(), q.begin(), q.begin() + static_cast<std::ptrdiff_t>(j));
        r.push_back(t);
        r.insert(r.end(), q.begin() + static_cast<std::ptrdiff_t>(j), q.end());
        r.insert(r.end(), xs.begin() + static_cast<std::ptrdiff_t>(i) + 1, xs.end());
        if (f(r)) return true;
      }
      return false;
    };
    if (forEachOrdering(passed, visit)) return true;
    // The elements passed so far, most recent first.
    std::vector<T> next;
    next.reserve(passed.size() + 1);
    next.push_back(t);
    next.insert(next.end(), passed.begin(), passed.end());
    return forEachRest(xs, i + 1, next, f);
  }
  return false;
}
}  // namespace rule_detail

template <class T>
bool forEachOrdering(const std::vector<T>& xs, const OrderingVisitor<T>& f) {
  if (f(xs)) return true;
  return rule_detail::forEachRest(xs, 0, std::vector<T>{}, f);
}

template <class T>
std::vector<std::vector<T>> orderings(const std::vector<T>& xs) {
  std::vector<std::vector<T>> out;
  forEachOrdering<T>(xs, [&](const std::vector<T>& o) {
    out.push_back(o);
    return false;
  });
  return out;
}

// ---- Intruder rule constructions -----------------------------------------------------------

// The constructor rules "_mult", "_union", "_xor" for n arguments x.1 .. x.n.
RuleAC multRuleInstance(std::int64_t n);
RuleAC unionRuleInstance(std::int64_t n);
RuleAC xorRuleInstance(std::int64_t n);

// The variables among the new-variable terms; without the public ones unless `withPub`.
template <class I>
std::vector<term::LVar> getNewVariables(bool withPub, const Rule<I>& r) {
  std::vector<term::LVar> out;
  for (const auto& t : r._rNewVars)
    if (auto v = term::getVar(t))
      if (withPub || v->sort != term::LSort::LSortPub) out.push_back(*v);
  return out;
}

// Every premise ordering of a destructor rule, its first premise turned into the KD premise.
// FatalError "Not a destructor rule." for any other rule.
std::vector<RuleAC> destrRuleToDestrRule(const RuleAC& r);
// The same orderings one at a time, stopping when `f` returns true; the result says whether it did.
bool forEachDestrRuleOrdering(const RuleAC& r, const std::function<bool(const RuleAC&)>& f);
// Destructor rules made from a constructor rule, one per premise ordering.
// FatalError "Not a constructor rule." for any other rule.
std::vector<RuleAC> constrRuleToDestrRule(const RuleAC& r, std::int64_t remaining, bool subterm,
                                          bool constant);
bool forEachConstrToDestrRule(const RuleAC& r, std::int64_t remaining, bool subterm, bool constant,
                              const std::function<bool(const RuleAC&)>& f);
// Constructor rules made from a destructor rule with n - |premises| extra variables z.i, their
// conclusions extended with f. FatalError "Not a destructor rule." for any other rule.
std::vector<RuleAC> destrRuleToConstrRule(const term::FunSym& f, std::int64_t n, const RuleAC& r);
bool forEachDestrToConstrRule(const term::FunSym& f, std::int64_t n, const RuleAC& r,
                              const std::function<bool(const RuleAC&)>& g);

// ---- Transformations -----------------------------------------------------------------------

template <class I>
Rule<I> normRule(const Rule<I>& r, const term::MaudeHandle& h) {
  auto facts = [&](const std::vector<LNFact>& fs) {
    std::vector<LNFact> out;
    out.reserve(fs.size());
    for (const auto& f : fs) out.push_back(normFact(f, h));
    return out;
  };
  std::vector<term::LNTerm> nvs;
  nvs.reserve(r._rNewVars.size());
  for (const auto& t : r._rNewVars) nvs.push_back(term::norm_(t, h));
  return {r._rInfo, facts(r._rPrems), facts(r._rConcs), facts(r._rActs), std::move(nvs)};
}

template <class I>
bool nfRule(const Rule<I>& r, const term::MaudeHandle& h) {
  for (const auto* fs : {&r._rPrems, &r._rConcs, &r._rActs})
    for (const auto& f : *fs)
      for (const auto& t : f.factTerms)
        if (!term::nf_(t, h)) return false;
  for (const auto& t : r._rNewVars)
    if (!term::nf_(t, h)) return false;
  return true;
}

// Macros expanded in every fact; the new variables computed again from the expanded facts.
template <class I>
Rule<I> applyMacroInRule(const std::vector<term::LNMacro>& macros, const Rule<I>& r) {
  auto facts = [&](const std::vector<LNFact>& fs) {
    std::vector<LNFact> out;
    out.reserve(fs.size());
    for (const auto& f : fs) out.push_back(applyMacroInFact(macros, f));
    return out;
  };
  auto prems = facts(r._rPrems);
  auto concs = facts(r._rConcs);
  auto acts = facts(r._rActs);
  auto nvs = newVariables(prems, concs, acts);
  return {r._rInfo, std::move(prems), std::move(concs), std::move(acts), std::move(nvs)};
}

// The nullary linear label fact of a diff theory.
LNFact diffLabelFact(const std::string& label);
bool isDiffLabelFact(const LNFact& f, std::string_view label);
// "Diff" followed by the rule's diff name.
template <HasRuleName R>
std::string diffLabel(const R& r) {
  return "Diff" + getRuleNameDiff(r);
}

template <class I>
Rule<I> addDiffLabel(Rule<I> r, const std::string& label) {
  r._rActs.push_back(diffLabelFact(label));
  return r;
}
std::vector<LNFact> withoutDiffLabel(const std::vector<LNFact>& acts, std::string_view label);
template <class I>
Rule<I> removeDiffLabel(Rule<I> r, std::string_view label) {
  r._rActs = withoutDiffLabel(r._rActs, label);
  return r;
}

template <class I>
Rule<I> getLeftRule(const Rule<I>& r) {
  auto facts = [](const std::vector<LNFact>& fs) {
    std::vector<LNFact> out;
    for (const auto& f : fs) out.push_back(getLeftFact(f));
    return out;
  };
  std::vector<term::LNTerm> nvs;
  for (const auto& t : r._rNewVars) nvs.push_back(term::getLeftTerm(t));
  return {r._rInfo, facts(r._rPrems), facts(r._rConcs), facts(r._rActs), std::move(nvs)};
}
template <class I>
Rule<I> getRightRule(const Rule<I>& r) {
  auto facts = [](const std::vector<LNFact>& fs) {
    std::vector<LNFact> out;
    for (const auto& f : fs) out.push_back(getRightFact(f));
    return out;
  };
  std::vector<term::LNTerm> nvs;
  for (const auto& t : r._rNewVars) nvs.push_back(term::getRightTerm(t));
  return {r._rInfo, facts(r._rPrems), facts(r._rConcs), facts(r._rActs), std::move(nvs)};
}

// The fact as first action, unless an equal fact (tag and terms) is an action already.
template <class I>
Rule<I> addAction(Rule<I> r, const LNFact& f) {
  for (const auto& a : r._rActs)
    if (a == f) return r;
  r._rActs.insert(r._rActs.begin(), f);
  return r;
}

// True exactly when the rule has no new variables.
template <class I>
bool containsNewVars(const Rule<I>& r) {
  return r._rNewVars.empty();
}

// Equal apart from r1's diff label among r2's actions.
template <class I>
bool equalRuleUpToDiffAnnotation(const Rule<I>& r1, const Rule<I>& r2) {
  return r1._rInfo == r2._rInfo && r1._rPrems == r2._rPrems && r1._rConcs == r2._rConcs &&
         r1._rNewVars == r2._rNewVars && r1._rActs == withoutDiffLabel(r2._rActs, diffLabel(r1));
}
template <class I>
bool equalRuleUpToDiffAnnotationSym(const Rule<I>& r1, const Rule<I>& r2) {
  return equalRuleUpToDiffAnnotation(r1, r2) || equalRuleUpToDiffAnnotation(r2, r1);
}

// The variants are exactly the one empty substitution and the facts and new variables agree.
bool isTrivialProtoVariantAC(const ProtoRuleAC& ac, const ProtoRuleE& e);

// Info, premises, conclusions, actions; the new variables never take part.
template <class I>
auto compareRulesUpToNewVars(const Rule<I>& a, const Rule<I>& b) {
  using R = std::compare_three_way_result_t<Rule<I>>;
  if (!(a._rInfo == b._rInfo)) return static_cast<R>(a._rInfo <=> b._rInfo);
  if (a._rPrems != b._rPrems) return static_cast<R>(a._rPrems <=> b._rPrems);
  if (a._rConcs != b._rConcs) return static_cast<R>(a._rConcs <=> b._rConcs);
  return static_cast<R>(a._rActs <=> b._rActs);
}

// ys found in order within xs, other facts of xs allowed between.
bool compareActions(const std::vector<LNFact>& xs, const std::vector<LNFact>& ys);

// The pairs (v, y) for every position whose element of xs is a variable v; FatalError
// "getSubstitutionsFixingNewVars: different number of new variables" when the lengths differ.
std::vector<std::pair<term::LVar, term::LNTerm>> substList(const std::vector<term::LNTerm>& xs,
                                                           const std::vector<term::LNTerm>& ys);

// ---- Comparisons ---------------------------------------------------------------------------

template <HasRuleName A, HasRuleName B>
bool equalUpToAddedActions(const A& ra, const B& rb) {
  return ruleName(ra) == ruleName(rb) && ra._rPrems == rb._rPrems && ra._rConcs == rb._rConcs &&
         compareActions(ra._rActs, rb._rActs);
}

bool sameTags(const std::vector<LNFact>& a, const std::vector<LNFact>& b);

template <HasRuleName A, HasRuleName B>
bool equalUpToTerms(const A& ra, const B& rb) {
  return ruleName(ra) == ruleName(rb) && sameTags(ra._rPrems, rb._rPrems) &&
         sameTags(ra._rConcs, rb._rConcs) && sameTags(ra._rActs, rb._rActs);
}

bool actionsSubset(const std::vector<LNFact>& a, const std::vector<LNFact>& b);

template <class I>
bool equalRuleUpToAnnotations(const Rule<I>& r1, const Rule<I>& r2) {
  return r1._rInfo == r2._rInfo && r1._rPrems == r2._rPrems && r1._rConcs == r2._rConcs &&
         r1._rNewVars == r2._rNewVars && actionsSubset(r1._rActs, r2._rActs);
}

// Whether the two rules are equal up to a consistent renaming of their variables, decided by
// unification modulo the theory. Rules whose fact lists, new-variable lists or paired facts
// differ in length are not equal: a surplus action must not make a real variant a duplicate.
bool equalRuleUpToRenamingFacts(const std::vector<LNFact>& f1, const std::vector<LNFact>& f2,
                                const std::vector<term::LNTerm>& nv1,
                                const std::vector<term::LNTerm>& nv2,
                                const term::EqTheorySolver* solver);
template <class I>
bool equalRuleUpToRenaming(const Rule<I>& r1, const Rule<I>& r2, const term::EqTheorySolver* h) {
  if (r1._rPrems.size() != r2._rPrems.size() || r1._rConcs.size() != r2._rConcs.size() ||
      r1._rActs.size() != r2._rActs.size() || r1._rNewVars.size() != r2._rNewVars.size())
    return false;
  auto all = [](const Rule<I>& r) {
    std::vector<LNFact> fs = r._rPrems;
    fs.insert(fs.end(), r._rConcs.begin(), r._rConcs.end());
    fs.insert(fs.end(), r._rActs.begin(), r._rActs.end());
    return fs;
  };
  const auto f1 = all(r1), f2 = all(r2);
  for (std::size_t i = 0; i < f1.size(); ++i)
    if (!(f1[i].factTag == f2[i].factTag)) return false;
  if (!(r1._rInfo == r2._rInfo)) return false;
  return equalRuleUpToRenamingFacts(f1, f2, r1._rNewVars, r2._rNewVars, h);
}

// The unifiers that make every pair of instances equal (premises and conclusions; actions and
// new variables take no part); none when a pair differs in kind, info or numbers of facts.
std::vector<term::LNSubstVFresh> unifyRuleACInstEqs(const std::vector<term::Equal<RuleACInst>>& eqs,
                                                    const term::EqTheorySolver* h);
bool unifiableRuleACInsts(const RuleACInst& a, const RuleACInst& b, const term::EqTheorySolver* h);

// ---- Fresh instances -----------------------------------------------------------------------

using RuleVariants = std::optional<utils::Disj<term::LNSubstVFresh>>;
using RuleInstPair = std::pair<RuleACInst, RuleVariants>;

// The instance and, for a protocol rule, its variants.
RuleInstPair splitRuleAC(const RuleAC& r);

// Every variable replaced by a new one from the supply; two calls share no variable.
template <utils::FreshSupply S>
RuleInstPair someRuleACInst(const RuleAC& r, S& supply) {
  return splitRuleAC(term::rename(r, supply));
}
// Without a supply: new variables avoid those of `avoid`.
template <class T>
RuleInstPair someRuleACInstAvoiding(const RuleAC& r, const T& avoid) {
  return term::renameAvoiding(splitRuleAC(r), avoid);
}

// The variables of the substitution's range, ascending, once each.
std::vector<term::LVar> rangeVars(const term::LNSubst& s);

// s applied to the instance, then every variable renamed except those of s's range.
template <utils::FreshSupply S>
RuleInstPair someRuleACInstFixing(const RuleAC& r, const term::LNSubst& s, S& supply) {
  auto p = splitRuleAC(r);
  p.first = applyRuleACInst(s, p.first);
  return term::renameIgnoring(rangeVars(s), p, supply);
}
template <class T>
RuleInstPair someRuleACInstAvoidingFixing(const RuleAC& r, const T& avoid, const term::LNSubst& s) {
  auto p = splitRuleAC(r);
  p.first = applyRuleACInst(s, p.first);
  return term::renameAvoidingIgnoring(p, avoid, rangeVars(s));
}

// The substitution that turns r2's new variables into r1's, absent when they disagree at a
// position whose element of r2 is not a public variable. FatalErrors for intruder rules and for
// different numbers of new variables.
std::optional<term::LNSubst> getSubstitutionsFixingNewVars(const RuleACInst& r1,
                                                           const RuleACInst& r2);
std::optional<term::LNSubst> getSubstitutionsFixingNewVars(const RuleAC& r1, const RuleAC& r2);

}  // namespace diduro
