#include "Diduro/Tools/RuleVariants.hpp"

#include <algorithm>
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

// A fresh or public variable stands for a name: a variant can only rename it, so two subterms
// that share no other variable narrow apart.
bool linksSubterms(const LVar& v) {
  return v.sort != term::LSortFresh && v.sort != term::LSortPub;
}

// The packed subterms in groups that share no variable but fresh and public ones, each group in
// term order, the groups in the order of their first subterms.
std::vector<std::vector<LNTerm>> variantGroups(const LNTerm& packed) {
  const auto& ts = packed.args();
  std::vector<std::size_t> root(ts.size());
  for (std::size_t i = 0; i < ts.size(); ++i) root[i] = i;
  const auto find = [&](std::size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  std::map<LVar, std::size_t> owner;
  for (std::size_t i = 0; i < ts.size(); ++i)
    for (const LVar& v : term::varsVTerm(ts[i])) {
      if (!linksSubterms(v)) continue;
      const auto [it, fresh] = owner.emplace(v, i);
      if (!fresh) root[find(i)] = find(it->second);
    }
  std::vector<std::vector<LNTerm>> groups;
  std::map<std::size_t, std::size_t> slot;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    const auto [it, fresh] = slot.emplace(find(i), groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(ts[i]);
  }
  return groups;
}

// What a variant maps a variable to: its image, or the variable itself when it is not bound.
LNTerm imageOf(const LNSubstVFresh& s, const LVar& v) {
  const auto it = s.svMap.find(v);
  return it == s.svMap.end() ? term::varTerm(v) : it->second;
}

// The variants of the packed subterms as the product of those of its groups, or nothing when the
// product may miss a variant of the whole.
//
// Groups share fresh and public variables only. Take an instance of the whole by θ; each group's
// instance is an instance of one of its variants σ with some ρ. If every variant of every group
// maps each shared variable to a variable, and no two shared ones to one, then renaming each
// group's images of the shared variables to those of the first group holding them, and its other
// variables apart, gives substitutions whose union with the union of the ρ covers θ: the shared
// variable's images meet in one variable that both ρ send to θ's name. The normal form of the
// whole under the union is the list of the groups' normal forms, the list being free.
std::optional<std::vector<LNSubstVFresh>> productVariants(const LNTerm& packed,
                                                          const term::MaudeHandle& h) {
  const std::vector<std::vector<LNTerm>> groups = variantGroups(packed);
  // A group of variables alone narrows to nothing but renamings: only two groups that narrow
  // make the whole query cost more than its parts, and below that the whole one is kept (its
  // variables come numbered as in every closed theory so far).
  std::size_t narrowing = 0;
  for (const auto& g : groups)
    if (std::any_of(g.begin(), g.end(), [](const LNTerm& t) { return t.isApp(); })) ++narrowing;
  if (narrowing < 2) return std::nullopt;
  std::map<LVar, std::size_t> holders;
  for (const auto& g : groups) {
    std::set<LVar> vs;
    for (const LNTerm& t : g)
      for (const LVar& v : term::varsVTerm(t)) vs.insert(v);
    for (const LVar& v : vs) ++holders[v];
  }
  std::set<LVar> shared;
  for (const auto& [v, n] : holders)
    if (n > 1) shared.insert(v);

  std::vector<LNSubstVFresh> out{LNSubstVFresh{}};
  utils::Integer offset{0};
  // The shared variables of the groups taken so far.
  std::set<LVar> placed;
  for (const auto& g : groups) {
    std::vector<LNSubstVFresh> vs = term::computeVariants(term::fAppList(g), h);
    std::set<LVar> mine;
    for (const LNTerm& t : g)
      for (const LVar& v : term::varsVTerm(t))
        if (shared.contains(v)) mine.insert(v);
    // Range variables moved above every one used so far; each shared one's image a variable of
    // its own.
    utils::Integer top = offset;
    std::vector<LNSubstVFresh> moved;
    moved.reserve(vs.size());
    for (const LNSubstVFresh& s : vs) {
      std::set<LVar> images;
      for (const LVar& v : mine) {
        const auto w = term::getVar(imageOf(s, v));
        if (!w || !images.insert(*w).second) return std::nullopt;
      }
      LNSubst shift;
      for (const auto& [v, t] : s.svMap)
        for (const LVar& w : term::varsVTerm(t)) {
          LVar u(w.name, w.sort, w.idx + offset);
          if (top < u.idx + 1) top = u.idx + 1;
          shift.sMap.emplace(w, term::varTerm(u));
        }
      LNSubstVFresh m;
      for (const auto& [v, t] : s.svMap) m.svMap.emplace(v, term::applyVTerm(shift, t));
      moved.push_back(std::move(m));
    }
    offset = top;
    std::vector<LNSubstVFresh> next;
    next.reserve(out.size() * moved.size());
    for (const LNSubstVFresh& done : out)
      for (const LNSubstVFresh& m : moved) {
        // The shared variables' images of this group become those already chosen.
        LNSubst meet;
        for (const LVar& v : mine) {
          if (!placed.contains(v)) continue;
          const LNTerm before = imageOf(done, v);
          meet.sMap.emplace(*term::getVar(imageOf(m, v)), before);
        }
        LNSubstVFresh both = done;
        for (const auto& [v, t] : m.svMap) both.svMap.emplace(v, term::applyVTerm(meet, t));
        for (const LVar& v : mine)
          if (both.svMap.find(v) == both.svMap.end()) both.svMap.emplace(v, term::varTerm(v));
        next.push_back(std::move(both));
      }
    out = std::move(next);
    for (const LVar& v : mine) placed.insert(v);
  }
  return out;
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
  // With pairings a rule that combines several pairings of received points has variants by the
  // thousand, and Maude's narrowing of the whole list costs about the product of what its groups
  // cost alone (37 s against 2 s for a responder of an identity-based key agreement); group by
  // group it costs their sum. Without pairings no rule has been seen to need it, and the whole
  // query is the one every proof so far was made with.
  return rule_variants_detail::variantsProtoRuleBy(h, r,
                                                   h.sig().enableBP
                                                       ? rule_variants_detail::VariantQuery::Grouped
                                                       : rule_variants_detail::VariantQuery::Whole);
}

namespace rule_variants_detail {

std::optional<ProtoRuleAC> variantsProtoRuleBy(const term::MaudeHandle& h, const ProtoRuleE& r,
                                               VariantQuery q) {
  // Maude gives such a term no sort, and closing could not go on with what it answers.
  if (auto bad = illSortedSummandForVariants(h.sig().irreducibleFunSyms, r))
    throw IllSortedSumError(getRuleName(r), std::move(*bad));
  const term::maude::TaskScope task("computing the variants of rule " + getRuleName(r));
  const RuleAbstraction abs = abstractProtoRule(h.sig().irreducibleFunSyms, r);
  std::optional<std::vector<LNSubstVFresh>> grouped;
  if (q == VariantQuery::Grouped) grouped = productVariants(abs.packed, h);
  const std::vector<LNSubstVFresh> variants =
      grouped ? std::move(*grouped) : term::computeVariants(abs.packed, h);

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

}  // namespace rule_variants_detail

std::string noVariantsWarning(const ProtoRuleE& r) {
  return "Warning: rule '" + getRuleName(r) +
         "' has no variants; it is left out of the closed theory.";
}

std::vector<LNSubstVFresh> computeVariantsCached(const LNTerm& t, const term::MaudeHandle& h) {
  return term::computeVariants(t, h);
}

}  // namespace diduro
