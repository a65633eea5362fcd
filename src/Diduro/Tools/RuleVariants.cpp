#include "Diduro/Tools/RuleVariants.hpp"

#include <map>
#include <set>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Tools/EquationStore.hpp"
#include "term/Apply.hpp"
#include "term/HasFrees.hpp"
#include "term/Position.hpp"
#include "term/Pretty.hpp"
#include "term/Rename.hpp"
#include "term/maude/Deadline.hpp"
#include "utils/Fresh.hpp"
#include "utils/Stop.hpp"

namespace diduro {

using term::LNSubst;
using term::LNSubstVFresh;
using term::LNTerm;
using term::LVar;

namespace {

// Binds every maximal subterm that is not irreducible structure to one variable; the bindings
// and the counter grow along the walk.
struct Abstractor {
  const term::FunSig& irreducible;
  std::map<LNTerm, LVar> bindings;
  utils::Integer counter;

  LNTerm operator()(const LNTerm& t) {
    if (t.isApp() && irreducible.count(t.sym())) {
      std::vector<LNTerm> args;
      args.reserve(t.arity());
      for (const auto& a : t.args()) args.push_back((*this)(a));
      // AC applications flattened and sorted, C arguments sorted, any other kept as it is.
      return LNTerm::fAppRec(t.symRec(), std::move(args));
    }
    if (auto v = utils::lookupBinding(t, bindings)) return term::varTerm(*v);
    auto own = term::getVar(t);
    LVar w(own ? own->name : "z", term::sortOfLNTerm(t), counter);
    ++counter;
    bindings.emplace(t, w);
    return term::varTerm(w);
  }

  std::vector<LNFact> facts(const std::vector<LNFact>& fs) {
    std::vector<LNFact> out;
    out.reserve(fs.size());
    for (const auto& f : fs) {
      std::vector<LNTerm> ts;
      ts.reserve(f.factTerms.size());
      for (const auto& t : f.factTerms) ts.push_back((*this)(t));
      out.push_back(LNFact{f.factTag, f.factAnnotations, std::move(ts)});
    }
    return out;
  }
};

template <class I>
std::set<LVar> ruleVars(const Rule<I>& r) {
  std::set<LVar> out;
  auto add = [&](const LNTerm& t) {
    for (const auto& v : term::varsVTerm(t)) out.insert(v);
  };
  for (const auto* fs : {&r._rPrems, &r._rConcs, &r._rActs})
    for (const auto& f : *fs)
      for (const auto& t : f.factTerms) add(t);
  for (const auto& t : r._rNewVars) add(t);
  return out;
}

LNSubstVFresh restrictTo(const std::set<LVar>& vars, const LNSubstVFresh& s) {
  return term::restrictVFresh([&](const LVar& v) { return vars.count(v) > 0; }, s);
}

}  // namespace

RuleAbstraction abstractProtoRule(const term::FunSig& irreducible, const ProtoRuleE& r) {
  Abstractor abs{irreducible, {}, term::avoid(r)};
  // The rule's own variables first, so that they take the first indices in variable order.
  for (const auto& v : ruleVars(r)) abs(term::varTerm(v));
  ProtoRuleE out{r._rInfo, abs.facts(r._rPrems), abs.facts(r._rConcs), abs.facts(r._rActs), {}};
  for (const auto& t : r._rNewVars) out._rNewVars.push_back(abs(t));

  std::vector<LNTerm> subterms;
  LNSubst abstraction;
  subterms.reserve(abs.bindings.size());
  for (const auto& [t, v] : abs.bindings) {
    subterms.push_back(t);
    abstraction.sMap.emplace(v, t);
  }
  return {std::move(out), term::fAppList(std::move(subterms)), std::move(abstraction),
          std::move(abs.counter)};
}

std::optional<IllSortedSummand> illSortedSummandForVariants(const term::FunSig& irreducible,
                                                            const ProtoRuleE& r) {
  // A walk with its own stack: a term may nest as deep as the reader allows.
  struct Visit {
    const LNTerm* t;
    bool sent;  // below a symbol that is not irreducible
  };
  std::vector<Visit> todo;
  for (const auto* fs : {&r._rPrems, &r._rActs, &r._rConcs})
    for (const auto& f : *fs)
      for (const auto& top : f.factTerms) {
        todo.assign(1, Visit{&top, false});
        while (!todo.empty()) {
          const Visit v = todo.back();
          todo.pop_back();
          if (!v.t->isApp()) continue;
          const bool sum = term::isNatPlus(*v.t);
          if (sum && v.sent)
            for (const auto& u : v.t->args())
              if (term::sortOfLNTerm(u) != term::LSortNat) return IllSortedSummand{u, top};
          const bool sent = v.sent || (!sum && !irreducible.count(v.t->sym()));
          const auto& args = v.t->args();
          for (auto it = args.rbegin(); it != args.rend(); ++it) todo.push_back(Visit{&*it, sent});
        }
      }
  return std::nullopt;
}

IllSortedSumError::IllSortedSumError(std::string rule, IllSortedSummand bad)
    : std::runtime_error("rule " + rule + ": " + utils::render(term::prettyNTerm(bad.summand)) +
                         " in term " + utils::render(term::prettyNTerm(bad.term)) +
                         " must be of sort nat (a natural-number sum below an operator with "
                         "equations may hold natural numbers only)"),
      rule_(std::move(rule)),
      bad_(std::move(bad)) {}

std::optional<ProtoRuleAC> variantsProtoRule(const term::MaudeHandle& h, const ProtoRuleE& r) {
  // Maude gives such a term no sort, and closing could not go on with what it answers.
  if (auto bad = illSortedSummandForVariants(h.sig().irreducibleFunSyms, r))
    throw IllSortedSumError(getRuleName(r), std::move(*bad));
  const term::maude::TaskScope task("computing the variants of rule " + getRuleName(r));
  const RuleAbstraction abs = abstractProtoRule(h.sig().irreducibleFunSyms, r);
  const std::vector<LNSubstVFresh> variants = term::computeVariants(abs.packed, h);

  // A variant that makes a fresh value occur in another premise describes no execution: a fresh
  // value is new when it is created.
  std::vector<LNTerm> premTerms, freshTerms;
  for (const auto& p : r._rPrems) {
    if (tagKind(p.factTag) == TagKind::Fresh) {
      if (p.factTerms.size() == 1) freshTerms.push_back(p.factTerms.front());
    } else {
      premTerms.insert(premTerms.end(), p.factTerms.begin(), p.factTerms.end());
    }
  }
  const std::set<LVar> abstractVars = ruleVars(abs.rule);
  std::vector<LNSubstVFresh> kept;
  for (const auto& x : variants) {
    utils::stopPoint();
    const LNSubst free = term::freshToFreeAvoidingFast(x, premTerms);
    std::vector<LNTerm> normed;
    normed.reserve(premTerms.size());
    for (const auto& z : premTerms) normed.push_back(term::norm_(term::applyVTerm(free, z), h));
    bool clash = false;
    for (const auto& y : freshTerms) {
      const LNTerm fy = term::applyVTerm(free, y);
      for (const auto& z : normed)
        if (!term::findPos(fy, z).empty()) clash = true;
    }
    if (clash) continue;
    const LNSubstVFresh stored =
        term::removeRenamings(term::normSubstVFresh_(term::composeVFresh(x, abs.abstraction), h));
    kept.push_back(restrictTo(abstractVars, stored));
  }
  if (kept.empty()) return std::nullopt;

  utils::FreshState supply(abs.counter);
  const EqContradictionTest never = [](const LNSubst&, const LNSubstVFresh&) { return false; };
  auto [common, remaining] = simpDisjunction(h, never, kept, supply);
  const std::vector<LNSubstVFresh> disj =
      remaining ? std::move(*remaining) : std::vector<LNSubstVFresh>{LNSubstVFresh{}};

  ProtoRuleAC out{{},
                  term::apply(common, abs.rule._rPrems),
                  term::apply(common, abs.rule._rConcs),
                  term::apply(common, abs.rule._rActs),
                  term::apply(common, abs.rule._rNewVars)};
  const std::set<LVar> vars = ruleVars(out);
  utils::Disj<LNSubstVFresh> restricted;
  for (const auto& s : disj) restricted.getDisj.push_back(restrictTo(vars, s));
  out._rInfo =
      ProtoRuleACInfo{r._rInfo._preName, r._rInfo._preAttributes, std::move(restricted), {}};

  utils::PreciseFreshState names;
  return term::renamePrecise(out, names);
}

std::string noVariantsWarning(const ProtoRuleE& r) {
  return "Warning: rule '" + getRuleName(r) +
         "' has no variants; it is left out of the closed theory.";
}

std::vector<LNSubstVFresh> computeVariantsCached(const LNTerm& t, const term::MaudeHandle& h) {
  return term::computeVariants(t, h);
}

}  // namespace diduro
