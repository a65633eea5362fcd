/*
 * Runs protocol rules over a growing set of abstract facts and returns the last state with its
 * rule instances. Every fact passes through insertAbstract, which replaces variables and non-free
 * subterms by canonical variables, so that many concrete facts collapse into one set element. The
 * interpretation receives unification, insertion and reporting as callbacks, and its final step
 * supplies the result.
 */
#include "Diduro/Tools/PartialEvaluation.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

#include "Diduro/Model/FactText.hpp"
#include "term/LTerm.hpp"
#include "utils/Collections.hpp"
#include "utils/Doc.hpp"
#include "utils/Fatal.hpp"
#include "utils/Warn.hpp"

namespace diduro {

using term::LNTerm;
using term::LVar;

void showsPrec(std::string& out, int, EvaluationStyle s) {
  switch (s) {
    case EvaluationStyle::Silent:
      out += "Silent";
      return;
    case EvaluationStyle::Summary:
      out += "Summary";
      return;
    case EvaluationStyle::Tracing:
      out += "Tracing";
      return;
  }
}

PartialEvaluationError::PartialEvaluationError(std::size_t steps)
    : std::runtime_error("partial evaluation did not reach a fixpoint after " +
                         std::to_string(steps) + " steps"),
      steps_(steps) {}

namespace {

// The fixed name and index make all calls with one sort yield the same term, so the facts built
// from it compare equal.
LNTerm z(term::LSort s) {
  return term::varTerm(LVar("z", s, 0));
}

// Abstracts one term left to right with the fact's bindings and supply.
LNTerm abstractTerm(const LNTerm& t, std::map<LNTerm, LVar>& bindings, utils::FreshState& supply) {
  // Constants stay as they are, so facts that differ in a constant remain distinct.
  if (t.isLit() && !t.getLit().isVar()) return t;
  if (t.isApp() && term::isNoEq(t.sym())) {
    std::vector<LNTerm> args;
    args.reserve(t.arity());
    for (const auto& a : t.args()) args.push_back(abstractTerm(a, bindings, supply));
    return LNTerm::fAppRec(t.symRec(), std::move(args));
  }
  // Bindings are keyed by the whole term, so repeated subterms share a variable and equalities
  // within the fact survive: the terms h(x), x, y become h(x'), x', y' with x' used twice.
  auto it = bindings.find(t);
  if (it != bindings.end()) return term::varTerm(it->second);
  const std::optional<LVar> v = term::getVar(t);
  // The sort is kept, and a variable also keeps its name. One supply numbers all names, so two
  // variables that differed only in index still get different ones.
  LVar w(v ? v->name : "z", term::sortOfLNTerm(t), supply.freshIdent());
  bindings.emplace(t, w);
  return term::varTerm(w);
}

}  // namespace

LNFact abstractInFact() {
  return inFact(z(term::LSortMsg));
}
LNFact abstractFreshFact() {
  return freshFact(z(term::LSortFresh));
}
LNFact abstractOutFact() {
  return outFact(z(term::LSortMsg));
}

LNFact abstractFact(const LNFact& f) {
  // What is sent does not matter here: every Out fact becomes the same single element.
  if (tagKind(f.factTag) == TagKind::Out) return abstractOutFact();
  std::map<LNTerm, LVar> bindings;
  // Starting a new supply for each fact numbers variables by first occurrence, so the result does
  // not depend on facts abstracted earlier.
  utils::FreshState supply = utils::nothingUsed();
  std::vector<LNTerm> ts;
  ts.reserve(f.factTerms.size());
  for (const auto& t : f.factTerms) ts.push_back(abstractTerm(t, bindings, supply));
  return LNFact{f.factTag, f.factAnnotations, std::move(ts)};
}

void insertAbstract(AbstractState& s, const LNFact& f) {
  utils::setInsert(s, abstractFact(f));
}

std::string partialEvaluationProgress(EvaluationStyle style, std::size_t n,
                                      const AbstractState& from, const AbstractState& to) {
  if (style == EvaluationStyle::Silent) return {};
  // The sizes are unsigned, so `from` must be no larger than `to`; the count is right when `to`
  // extends `from`.
  std::string text = " partial evaluation: step " + std::to_string(n) + " added " +
                     std::to_string(to.size() - from.size()) + " facts";
  if (style == EvaluationStyle::Summary) return text;
  std::vector<utils::Doc> added;
  for (const auto& f : to)
    if (!from.count(f)) added.push_back(prettyLNFact(f));
  text += "\n\n";
  text += utils::render(utils::nest(2, utils::numbered_(added)));
  text += "\n";
  return text;
}

PartialEvaluationResult partialEvaluation(EvaluationStyle style,
                                          const std::vector<ProtoRuleE>& rules,
                                          const term::MaudeHandle& h, std::size_t maxSteps) {
  auto unify = [&](const std::vector<term::Equal<LNFact>>& eqs) { return unifyLNFactEqs(eqs, &h); };
  auto toList = [](const AbstractState& s) { return std::vector<LNFact>(s.begin(), s.end()); };
  auto report = [&](std::size_t n, const AbstractState& from, const AbstractState& to) {
    if (style != EvaluationStyle::Silent)
      utils::debugOutput(partialEvaluationProgress(style, n, from, to));
  };
  auto steps = interpretAbstractly(unify, AbstractState{}, insertAbstract, toList, rules,
                                   std::optional<std::size_t>(maxSteps), report);
  if (steps.empty()) utils::fatal("partialEvaluation: impossible");

  PartialEvaluationResult out;
  out.state = std::move(steps.back().state);
  for (const auto& inst : steps.back().instances) {
    // Renaming from an empty supply discards the indices left by the interpretation before the
    // instance is compared and stored.
    utils::FreshState supply = utils::nothingUsed();
    ProtoRuleE r = term::rename(inst, supply);
    // Of instances equal under this comparison the first stays, which keeps the order of the
    // step's instances.
    const bool seen = std::any_of(out.rules.begin(), out.rules.end(), [&](const ProtoRuleE& o) {
      return term::eqModuloFreshnessNoAC(o, r);
    });
    if (!seen) out.rules.push_back(std::move(r));
  }
  return out;
}

}  // namespace diduro
