// Rules that are not multiplication restricted: products in conclusions, and variables that occur
// only in the conclusions once the reducible applications of the premises are abstracted.
#include <map>

#include "Diduro/Checks/Wellformedness/Checks.hpp"
#include "term/HasFrees.hpp"
#include "utils/Fresh.hpp"
#include "utils/List.hpp"

namespace diduro::wf {

namespace wf_multiplication {

using Bindings = std::map<term::LNTerm, term::LVar>;

// Keeps the head symbol of `t` and puts `args` in place of its old arguments, in the same order;
// both abstraction walks use it on their way back up.
term::LNTerm rebuild(const term::LNTerm& t, std::vector<term::LNTerm> args) {
  return term::LNTerm::fAppRec(t.symRec(), std::move(args));
}

// Premises: the first reducible application met from the top becomes a variable, shared by equal
// terms; nothing below it is visited.
term::LNTerm abstractLhs(const term::FunSig& irreducible, Bindings& bindings,
                         utils::Integer& counter, const term::LNTerm& t) {
  // Variables and constants stay as they are, so `bindings` gains applications as keys but no
  // literals.
  if (t.isLit()) return t;
  // An irreducible head is kept and the walk goes on into its arguments. With pair in
  // `irreducible` and exp not, pair(exp(g,a), exp(g,a)) becomes pair(x, x): the first argument
  // makes the binding and the second finds it.
  if (irreducible.count(t.sym())) {
    std::vector<term::LNTerm> args;
    for (const auto& a : t.args()) args.push_back(abstractLhs(irreducible, bindings, counter, a));
    return rebuild(t, std::move(args));
  }
  if (auto v = utils::lookupBinding(t, bindings))
    return term::LNTerm::lit(term::LNTerm::Literal::var(*v));
  // The variable takes over the sort of the term it replaces. The counter is its index and is
  // shared by reference across the whole rule, so two different terms cannot get the same
  // variable.
  term::LVar v("x", term::sortOfLNTerm(t), counter);
  counter = counter + 1;
  bindings.insert_or_assign(t, v);
  return term::LNTerm::lit(term::LNTerm::Literal::var(v));
}

// Everywhere else: only what the premises bound is replaced.
term::LNTerm abstractRhs(const Bindings& bindings, const term::LNTerm& t) {
  // The lookup comes before the descent, so the outermost bound term is replaced whole and its
  // inside is not visited.
  if (auto v = utils::lookupBinding(t, bindings))
    return term::LNTerm::lit(term::LNTerm::Literal::var(*v));
  if (t.isLit()) return t;
  // A term that no premise held is rebuilt around its arguments even when its symbol is reducible,
  // so variables below it stay visible to the caller.
  std::vector<term::LNTerm> args;
  for (const auto& a : t.args()) args.push_back(abstractRhs(bindings, a));
  return rebuild(t, std::move(args));
}

void multiplicationSubtermsOf(std::vector<term::LNTerm>& out, const term::LNTerm& t) {
  // A product is taken whole and not searched further, so a product nested in another gives one
  // entry.
  if (term::isProduct(t)) {
    out.push_back(t);
  } else if (t.isApp()) {
    for (const auto& a : t.args()) multiplicationSubtermsOf(out, a);
  }
}

std::vector<term::LNTerm> multiplicationSubterms(const std::vector<LNFact>& fs) {
  std::vector<term::LNTerm> out;
  for (const auto& f : fs)
    for (const auto& t : f.factTerms) multiplicationSubtermsOf(out, t);
  return out;
}

// `xs` without the members of `ys`, in the order of `xs`.
std::vector<term::LVar> without(const std::vector<term::LVar>& xs,
                                const std::vector<term::LVar>& ys) {
  // Repeats in `xs` survive; callers that want each variable once pass sorted lists without
  // duplicates.
  std::vector<term::LVar> out;
  for (const auto& x : xs)
    if (std::find(ys.begin(), ys.end(), x) == ys.end()) out.push_back(x);
  return out;
}

std::vector<term::LVar> rhsOnlyVariables(const std::vector<LNFact>& prems,
                                         const std::vector<LNFact>& concs) {
  std::vector<term::LVar> out;
  for (auto& v :
       without(utils::sortednub(factVariables(concs)), utils::sortednub(factVariables(prems))))
    if (v.sort != term::LSortPub) out.push_back(std::move(v));
  return out;
}

}  // namespace wf_multiplication

ProtoRuleE replaceReducibleLhsTerms(const term::FunSig& irreducible, const ProtoRuleE& r) {
  using namespace wf_multiplication;
  Bindings bindings;
  // The first index comes from the rule before any change, to keep the new variables apart from
  // those it already has.
  utils::Integer counter = term::avoid(r);
  ProtoRuleE out = r;
  // All premises must be done before the loops below, because those only read `bindings`: a term
  // bound by the last premise may occur in the first conclusion.
  for (auto& f : out._rPrems)
    for (auto& t : f.factTerms) t = abstractLhs(irreducible, bindings, counter, t);
  for (auto* fs : {&out._rConcs, &out._rActs})
    for (auto& f : *fs)
      for (auto& t : f.factTerms) t = abstractRhs(bindings, t);
  for (auto& t : out._rNewVars) t = abstractRhs(bindings, t);
  return out;
}

WfErrorReport checkMultiplicationRestriction(const term::FunSig& irreducible,
                                             const std::vector<ProtoRuleE>& rules) {
  using namespace wf_multiplication;
  WfErrorReport out;
  for (const auto& r : rules) {
    // Products are sought in the rule as written. In the abstracted copy a product that also
    // stands in a premise could already have become a variable.
    const auto products = multiplicationSubterms(r._rConcs);
    const ProtoRuleE abstracted = replaceReducibleLhsTerms(irreducible, r);
    // Variables that were missing from the premises from the start are subtracted, so what remains
    // was lost through the abstraction. With premise exp(g,a) and conclusion a, the premise turns
    // into x, and a is now found in the conclusion alone.
    const auto vars = without(rhsOnlyVariables(abstracted._rPrems, abstracted._rConcs),
                              rhsOnlyVariables(r._rPrems, r._rConcs));
    if (products.empty() && vars.empty()) continue;
    utils::Doc msg = utils::text("The following rule is not multiplication restricted:");
    msg = utils::aboveNoOverlap(msg, utils::nest(2, prettyWfRule(r)));
    msg = utils::aboveNoOverlap(msg, emptyLine());
    msg = utils::aboveNoOverlap(
        msg, utils::text("After replacing reducible function symbols in lhs with variables:"));
    msg = utils::aboveNoOverlap(msg, utils::nest(2, prettyWfRule(abstracted)));
    msg = utils::aboveNoOverlap(msg, emptyLine());
    // The two lists are independent: either may be absent, but the test above ensures that at
    // least one is printed.
    if (!products.empty()) {
      std::vector<utils::Doc> ds;
      for (const auto& t : products) ds.push_back(prettyWfTerm(t));
      msg = utils::aboveNoOverlap(
          msg, utils::nest(
                   2, utils::besideSp(utils::text("Terms with multiplication: "), commaFill(ds))));
    }
    if (!vars.empty()) {
      std::vector<utils::Doc> ds;
      for (const auto& v : vars) ds.push_back(prettyWfVar(v));
      msg = utils::aboveNoOverlap(
          msg, utils::nest(2, utils::besideSp(utils::text("Variables that occur only in rhs: "),
                                              commaFill(ds))));
    }
    out.push_back({topicMultiplicationRestriction(), msg});
  }
  return out;
}

}  // namespace diduro::wf
