// Intruder rule constructions, diff labels, comparisons, unification and fresh instances of rules.
#include "Diduro/Rule/RuleOps.hpp"

#include <set>

#include "term/Name.hpp"
#include "utils/Fatal.hpp"

namespace diduro {

using term::LNTerm;
using term::LVar;

// ---- Intruder rule constructions -----------------------------------------------------------

namespace {

// Numbering starts at 1, so n = 2 with name x gives x.1 and x.2, both of message sort. A zero or
// negative n gives an empty list, which the z variables of forEachDestrToConstrRule rely on.
std::vector<LNTerm> indexedVars(const std::string& name, std::int64_t n) {
  std::vector<LNTerm> out;
  for (std::int64_t i = 1; i <= n; ++i)
    out.push_back(term::varTerm(LVar(name, term::LSort::LSortMsg, i)));
  return out;
}

// For Mult and n = 2 the premises are KU(x.1) and KU(x.2), and the product of both is the KU
// conclusion. The same fact is also the action, and there are no new variables.
RuleAC acInstance(term::ACSym s, const char* name, std::int64_t n) {
  auto xs = indexedVars("x", n);
  std::vector<LNFact> prems;
  for (const auto& x : xs) prems.push_back(kuFact(x));
  const LNTerm t = term::fAppAC<LNTerm>(s, xs);
  return RuleAC{RuleACInfo{IntrInfo<IntrRuleACInfo>{ConstrRule{utils::ByteString{name}}}},
                std::move(prems),
                {kuFact(t)},
                {kuFact(t)},
                {}};
}

// Alternative 1 of the info is the intruder kind. Protocol rules and other intruder rules give
// null. The result points into r, so it must not outlive the rule.
const DestrRule* destrInfo(const RuleAC& r) {
  if (const auto* i = std::get_if<1>(&r._rInfo)) return std::get_if<DestrRule>(&i->info);
  return nullptr;
}
const ConstrRule* constrInfo(const RuleAC& r) {
  if (const auto* i = std::get_if<1>(&r._rInfo)) return std::get_if<ConstrRule>(&i->info);
  return nullptr;
}

}  // namespace

RuleAC multRuleInstance(std::int64_t n) {
  return acInstance(term::ACSym::Mult, "_mult", n);
}
RuleAC unionRuleInstance(std::int64_t n) {
  return acInstance(term::ACSym::Union, "_union", n);
}
RuleAC xorRuleInstance(std::int64_t n) {
  return acInstance(term::ACSym::Xor, "_xor", n);
}

// All premises become KU first, so that whichever one an ordering puts in front can be made the
// single KD premise. Premises KD(a), KU(b) give KD(a), KU(b) and then KD(b), KU(a).
bool forEachDestrRuleOrdering(const RuleAC& r, const std::function<bool(const RuleAC&)>& f) {
  if (!destrInfo(r)) utils::fatal("Not a destructor rule.");
  std::vector<LNFact> ku;
  for (const auto& p : r._rPrems) ku.push_back(convertKDtoKU(p));
  return forEachOrdering<LNFact>(ku, [&](const std::vector<LNFact>& o) {
    // forEachOrdering visits an empty list once, so a rule without premises ends here instead of
    // reaching front() on an empty vector.
    if (o.empty()) utils::fatal("Bug in destrRuleToDestrRule. Please report.");
    // Copying the whole rule keeps its info, conclusions, actions and new variables; only the
    // premises change.
    RuleAC out = r;
    out._rPrems = o;
    out._rPrems.front() = convertKUtoKD(out._rPrems.front());
    return f(out);
  });
}

// The visitor returns false so that no ordering is skipped. Three premises already give 6 rules,
// so callers that need just one match do better with the visitor form.
std::vector<RuleAC> destrRuleToDestrRule(const RuleAC& r) {
  std::vector<RuleAC> out;
  forEachDestrRuleOrdering(r, [&](const RuleAC& x) {
    out.push_back(x);
    return false;
  });
  return out;
}

// The info and the KD conclusions do not depend on the ordering and are built once. The
// constructor's actions are dropped, and the new rule has neither actions nor new variables.
bool forEachConstrToDestrRule(const RuleAC& r, std::int64_t remaining, bool subterm, bool constant,
                              const std::function<bool(const RuleAC&)>& f) {
  const ConstrRule* c = constrInfo(r);
  if (!c) utils::fatal("Not a constructor rule.");
  std::vector<LNFact> concs;
  for (const auto& x : r._rConcs) concs.push_back(convertKUtoKD(x));
  const RuleACInfo info{IntrInfo<IntrRuleACInfo>{DestrRule{c->name, remaining, subterm, constant}}};
  return forEachOrdering<LNFact>(r._rPrems, [&](const std::vector<LNFact>& o) {
    if (o.empty()) utils::fatal("Bug in constrRuleToDestrRule. Please report.");
    std::vector<LNFact> prems = o;
    prems.front() = convertKUtoKD(prems.front());
    return f(RuleAC{info, std::move(prems), concs, {}, {}});
  });
}

std::vector<RuleAC> constrRuleToDestrRule(const RuleAC& r, std::int64_t remaining, bool subterm,
                                          bool constant) {
  std::vector<RuleAC> out;
  forEachConstrToDestrRule(r, remaining, subterm, constant, [&](const RuleAC& x) {
    out.push_back(x);
    return false;
  });
  return out;
}

// The z variables fill the premises up to n: with n = 3 and two premises, only z.1 is added, both
// as a KU premise and as an argument of the conclusion. When n is not above the number of
// premises, none are added.
bool forEachDestrToConstrRule(const term::FunSym& f, std::int64_t n, const RuleAC& r,
                              const std::function<bool(const RuleAC&)>& g) {
  const DestrRule* d = destrInfo(r);
  if (!d) utils::fatal("Not a destructor rule.");
  const auto zs = indexedVars("z", n - static_cast<std::int64_t>(r._rPrems.size()));
  auto extend = [&](const LNTerm& t) {
    std::vector<LNTerm> args;
    // An application of f is opened up so that its arguments and the z variables stand side by
    // side: f(a, b) with z.1 becomes f(a, b, z.1), while any other term t becomes f(t, z.1).
    if (t.isApp() && t.sym() == f) {
      args.assign(t.args().begin(), t.args().end());
    } else {
      args.push_back(t);
    }
    args.insert(args.end(), zs.begin(), zs.end());
    // The term layer orders the arguments of AC and C symbols and flattens AC applications.
    return LNTerm::fApp(f, std::move(args));
  };
  std::vector<LNFact> concs;
  for (const auto& c : r._rConcs) {
    // Only the first term of a KD conclusion is extended. Other conclusions pass through
    // unchanged, and the size test guards front().
    if (isKDFact(c) && !c.factTerms.empty()) {
      LNFact k = convertKDtoKU(c);
      k.factTerms.front() = extend(k.factTerms.front());
      concs.push_back(std::move(k));
    } else {
      concs.push_back(c);
    }
  }
  std::vector<LNFact> prems;
  for (const auto& p : r._rPrems) prems.push_back(convertKDtoKU(p));
  for (const auto& z : zs) prems.push_back(kuFact(z));
  const RuleACInfo info{IntrInfo<IntrRuleACInfo>{ConstrRule{d->name}}};
  // Every premise stays KU here, so no front element is touched and an empty list needs no check.
  // The conclusions are repeated as actions, as in acInstance.
  return forEachOrdering<LNFact>(prems, [&](const std::vector<LNFact>& o) {
    return g(RuleAC{info, o, concs, concs, {}});
  });
}

std::vector<RuleAC> destrRuleToConstrRule(const term::FunSym& f, std::int64_t n, const RuleAC& r) {
  std::vector<RuleAC> out;
  forEachDestrToConstrRule(f, n, r, [&](const RuleAC& x) {
    out.push_back(x);
    return false;
  });
  return out;
}

// ---- Diff labels and comparisons -----------------------------------------------------------

LNFact diffLabelFact(const std::string& label) {
  return LNFact{ProtoFact{Linear, label, 0}, {}, {}};
}

// Only the tag and the terms are examined, so annotations on a fact do not stop it from counting
// as the label.
bool isDiffLabelFact(const LNFact& f, std::string_view label) {
  const auto* p = std::get_if<ProtoFact>(&f.factTag);
  return p && p->multiplicity == Linear && p->name == label && p->arity == 0 && f.factTerms.empty();
}

// Drops every matching fact, not just the last one added, and keeps the others in order.
std::vector<LNFact> withoutDiffLabel(const std::vector<LNFact>& acts, std::string_view label) {
  std::vector<LNFact> out;
  out.reserve(acts.size());
  for (const auto& a : acts)
    if (!isDiffLabelFact(a, label)) out.push_back(a);
  return out;
}

// Exactly one variant is required, so an empty disjunction is not trivial. Names and attributes
// are not compared; the caller has to pair the right rules.
bool isTrivialProtoVariantAC(const ProtoRuleAC& ac, const ProtoRuleE& e) {
  const auto& vs = ac._rInfo._pracVariants.getDisj;
  return vs.size() == 1 && vs.front().svMap.empty() && ac._rPrems == e._rPrems &&
         ac._rConcs == e._rConcs && ac._rActs == e._rActs && ac._rNewVars == e._rNewVars;
}

// j marks the next fact of ys still to be found, and taking the earliest match never rules out a
// later one. With xs = A, B, C, the list A, C is found but C, A is not. An empty ys is found in
// any xs, and a repeated fact needs as many matches.
bool compareActions(const std::vector<LNFact>& xs, const std::vector<LNFact>& ys) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < xs.size() && j < ys.size(); ++i)
    if (xs[i] == ys[j]) ++j;
  return j == ys.size();
}

// Positions where xs holds something other than a variable are skipped without a check, so the
// caller must compare those itself, as fixingNewVars does.
std::vector<std::pair<LVar, LNTerm>> substList(const std::vector<LNTerm>& xs,
                                               const std::vector<LNTerm>& ys) {
  if (xs.size() != ys.size())
    utils::fatal("getSubstitutionsFixingNewVars: different number of new variables");
  std::vector<std::pair<LVar, LNTerm>> out;
  for (std::size_t i = 0; i < xs.size(); ++i)
    if (auto v = term::getVar(xs[i])) out.emplace_back(*v, ys[i]);
  return out;
}

bool sameTags(const std::vector<LNFact>& a, const std::vector<LNFact>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i].factTag == b[i].factTag)) return false;
  return true;
}

// Tests one direction only: b may hold further actions. A, A is a subset of A, B.
bool actionsSubset(const std::vector<LNFact>& a, const std::vector<LNFact>& b) {
  // Ordered by the fact order, which ignores annotations: duplicates count once.
  const std::set<LNFact> sb(b.begin(), b.end());
  for (const auto& x : a)
    if (!sb.contains(x)) return false;
  return true;
}

// ---- Unification ---------------------------------------------------------------------------

namespace {
std::set<LVar> factVars(const std::vector<LNFact>& fs) {
  std::set<LVar> out;
  term::foldFreesOcc([&](const term::Occurrence&, const LVar& v) { out.insert(v); },
                     term::Occurrence{}, fs);
  return out;
}
}  // namespace

// The lists are indexed by the sizes of f1 and nv1, so f2 and nv2 must be at least as long. Tags
// are not compared here either. equalRuleUpToRenaming checks both before it calls.
bool equalRuleUpToRenamingFacts(const std::vector<LNFact>& f1, const std::vector<LNFact>& f2,
                                const std::vector<LNTerm>& nv1, const std::vector<LNTerm>& nv2,
                                const term::EqTheorySolver* solver) {
  std::vector<term::Equal<LNTerm>> eqs;
  for (std::size_t i = 0; i < nv1.size(); ++i) eqs.push_back({nv1[i], nv2[i]});
  for (std::size_t i = 0; i < f1.size(); ++i) {
    const auto& a = f1[i].factTerms;
    const auto& b = f2[i].factTerms;
    // Terms are paired by position, so facts with different numbers of terms cannot be matched.
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) eqs.push_back({a[k], b[k]});
  }
  // The sorts of names are those of term::sortOfName.
  const auto us = term::unifyLNTermFactored(eqs, solver);
  const auto v1 = factVars(f1), v2 = factVars(f2);
  // The result is factored: each fresh part must be composed with the common part to give a whole
  // unifier. One suitable unifier is enough, and with none the loop leaves the answer false.
  for (const auto& u : us.fresh) {
    const auto rho = term::composeVFresh(u, us.common);
    // The unifier must be a renaming on each side separately. P(x, y) and P(z, z) unify, but x and
    // y then fall together, so the first restriction fails although the second passes.
    auto r1 = term::restrictVFresh([&](const LVar& v) { return v1.contains(v); }, rho);
    auto r2 = term::restrictVFresh([&](const LVar& v) { return v2.contains(v); }, rho);
    if (term::isRenaming(term::substFromVFresh(r1)) && term::isRenaming(term::substFromVFresh(r2)))
      return true;
  }
  return false;
}

// The facts of all pairs go into one problem, so a variable shared between pairs gets one value
// throughout. A single mismatched pair leaves no unifier for the whole list.
std::vector<term::LNSubstVFresh> unifyRuleACInstEqs(const std::vector<term::Equal<RuleACInst>>& eqs,
                                                    const term::EqTheorySolver* h) {
  std::vector<term::Equal<LNFact>> facts;
  for (const auto& [l, r] : eqs) {
    // Equal infos have the same constructor.
    if (!(l._rInfo == r._rInfo) || l._rPrems.size() != r._rPrems.size() ||
        l._rConcs.size() != r._rConcs.size())
      return {};
    for (std::size_t i = 0; i < l._rPrems.size(); ++i)
      facts.push_back({l._rPrems[i], r._rPrems[i]});
    for (std::size_t i = 0; i < l._rConcs.size(); ++i)
      facts.push_back({l._rConcs[i], r._rConcs[i]});
  }
  return unifyLNFactEqs(facts, h);
}

bool unifiableRuleACInsts(const RuleACInst& a, const RuleACInst& b, const term::EqTheorySolver* h) {
  return !unifyRuleACInstEqs({{a, b}}, h).empty();
}

// ---- Fresh instances -----------------------------------------------------------------------

RuleInstPair splitRuleAC(const RuleAC& r) {
  // Alternative 0 is a protocol rule. Its variants move out of the info and are returned beside
  // the instance, so callers can rename both together and keep their variables in step.
  if (const auto* p = std::get_if<0>(&r._rInfo)) {
    const ProtoRuleACInfo& i = p->info;
    RuleACInstInfo info{
        ProtoInfo<ProtoRuleACInstInfo>{{i._pracName, i._pracAttributes, i._pracLoopBreakers}}};
    return {withInfo(std::move(info), r), i._pracVariants};
  }
  // An intruder rule has no variants at all, which the absent value keeps distinct from an empty
  // disjunction.
  return {withInfo(RuleACInstInfo{IntrInfo<IntrRuleACInfo>{std::get<1>(r._rInfo).info}}, r),
          std::nullopt};
}

// A variable may occur in several range terms, so the collected list is sorted and stripped of
// repeats at the end.
std::vector<LVar> rangeVars(const term::LNSubst& s) {
  std::vector<LVar> vs;
  for (const auto& [_, t] : s.sMap) {
    auto ts = term::varsVTerm(t);
    vs.insert(vs.end(), ts.begin(), ts.end());
  }
  return utils::sortednub(std::move(vs));
}

namespace {
template <class I>
std::optional<term::LNSubst> fixingNewVars(const Rule<I>& r1, const Rule<I>& r2) {
  if (r1._rInfo.index() != 0 || r2._rInfo.index() != 0)
    utils::fatal("getSubstitutionsFixingNewVars: not called on a protocol rule");
  const auto& a = r1._rNewVars;
  const auto& b = r2._rNewVars;
  // The loop stops at the shorter list and leaves unequal lengths to substList. A disagreement
  // found earlier therefore returns absent before the fatal error can arise.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    auto y = term::getVar(b[i]);
    // A public variable of r2 may take whatever r1 has at that position; every other element must
    // already be equal.
    if (y && y->sort == term::LSort::LSortPub) continue;
    if (!(a[i] == b[i])) return std::nullopt;
  }
  // The arguments are swapped on purpose: r2's variables form the domain and r1's terms the range.
  // If r2 has public variable p where r1 has term t, the pair is (p, t).
  return term::substFromList(substList(b, a));
}
}  // namespace

std::optional<term::LNSubst> getSubstitutionsFixingNewVars(const RuleACInst& r1,
                                                           const RuleACInst& r2) {
  return fixingNewVars(r1, r2);
}
std::optional<term::LNSubst> getSubstitutionsFixingNewVars(const RuleAC& r1, const RuleAC& r2) {
  return fixingNewVars(r1, r2);
}

}  // namespace diduro
