/*
 * Builds the rules by which the intruder takes messages apart and puts them together, for a given
 * signature. Construction rules conclude a KU fact and repeat it as their action; destruction
 * rules lead from a KD premise to a KD conclusion. The final list joins rules read off the user's
 * equations and symbols, a few special rules, and those of the enabled theories. Equations are
 * walked position by position, while Diffie-Hellman and pairing destructors come from a store or
 * as variants Maude computes from templates. The equation, Diffie-Hellman and pairing groups are
 * pruned separately before joining, so a rule is not compared with one of another group.
 */
#include "Diduro/Tools/IntruderRules.hpp"

#include <algorithm>
#include <set>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Rule/RuleOps.hpp"
#include "Diduro/Tools/DhVariants.hpp"
#include "term/HasFrees.hpp"
#include "term/Position.hpp"
#include "term/Rename.hpp"
#include "utils/Fatal.hpp"
#include "utils/Fresh.hpp"

namespace diduro {

using term::LNSubst;
using term::LNSubstVFresh;
using term::LNTerm;
using term::LVar;

namespace {

LNTerm msgVar(const char* n, std::int64_t i = 0) {
  return term::varTerm(LVar(n, term::LSortMsg, i));
}
LNTerm sortedVar(term::LSort s) {
  return term::varTerm(LVar("x", s, 0));
}

IntrRuleAC intrRule(IntrRuleACInfo info, std::vector<LNFact> prems, std::vector<LNFact> concs,
                    std::vector<LNFact> acts = {}, std::vector<LNTerm> newVars = {}) {
  return IntrRuleAC{std::move(info), std::move(prems), std::move(concs), std::move(acts),
                    std::move(newVars)};
}

// Premises -> KU(t), with KU(t) as the only action.
IntrRuleAC constrRule(const utils::ByteString& name, std::vector<LNFact> prems, const LNTerm& t) {
  return intrRule(ConstrRule{name}, std::move(prems), {kuFact(t)}, {kuFact(t)});
}

// The templates and fixed destructors of the builtin theories: bounded, no count to compute.
IntrRuleAC destrTemplate(const utils::ByteString& name, std::vector<LNFact> prems, const LNTerm& t,
                         std::int64_t remaining = 0) {
  // The two flags are the ones destructionRulesAt works out as `subterm` and `constant`; for the
  // builtin templates they are fixed to true and false.
  return intrRule(DestrRule{name, remaining, true, false}, std::move(prems), {kdFact(t)});
}

// Writes {0, 1} as "[0,1]" and the empty position as "[]", for the messages of fatal errors.
std::string showPosition(const term::Position& p) {
  std::string out = "[";
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(p[i]);
  }
  return out + "]";
}

bool hasVars(const std::vector<LNFact>& fs) {
  for (const auto& f : fs)
    for (const auto& t : f.factTerms)
      if (t.hasVars()) return true;
  return false;
}

// Keeps the order of the facts and of the terms in each of them, and keeps duplicates.
std::vector<LNTerm> termsOf(const std::vector<LNFact>& fs) {
  std::vector<LNTerm> out;
  for (const auto& f : fs) out.insert(out.end(), f.factTerms.begin(), f.factTerms.end());
  return out;
}

}  // namespace

// ---- Rule names ----------------------------------------------------------------------------

utils::ByteString intruderRuleName(std::string_view symName) {
  return utils::ByteString{"_" + std::string(symName)};
}

// Each name is built on the first call and then shared, so the returned reference stays valid for
// callers to hold.
#define DIDURO_RULE_NAME_(fn, sym)                                  \
  const utils::ByteString& fn() {                                   \
    static const utils::ByteString n = intruderRuleName(term::sym); \
    return n;                                                       \
  }
DIDURO_RULE_NAME_(expRuleName, expSymString)
DIDURO_RULE_NAME_(invRuleName, invSymString)
DIDURO_RULE_NAME_(multRuleName, multSymString)
DIDURO_RULE_NAME_(oneRuleName, oneSymString)
DIDURO_RULE_NAME_(dhNeutralRuleName, dhNeutralSymString)
DIDURO_RULE_NAME_(pmultRuleName, pmultSymString)
DIDURO_RULE_NAME_(emapRuleName, emapSymString)
DIDURO_RULE_NAME_(xorRuleName, xorSymString)
DIDURO_RULE_NAME_(zeroRuleName, zeroSymString)
DIDURO_RULE_NAME_(unionRuleName, unionSymString)
#undef DIDURO_RULE_NAME_

// ---- Special rules -------------------------------------------------------------------------

std::vector<IntrRuleAC> specialIntruderRules(bool diff) {
  // Built on the first call and copied out afterwards. The public variable is also passed as a new
  // variable because no premise binds it; the fresh one is bound by its Fr premise and needs no
  // such entry.
  static const std::vector<IntrRuleAC> fixed = [] {
    const LNTerm x = msgVar("x");
    const LNTerm pub = sortedVar(term::LSortPub);
    const LNTerm fr = sortedVar(term::LSortFresh);
    return std::vector<IntrRuleAC>{
        intrRule(CoerceRule{}, {kdFact(x)}, {kuFact(x)}, {kuFact(x)}),
        intrRule(PubConstrRule{}, {}, {kuFact(pub)}, {kuFact(pub)}, {pub}),
        intrRule(FreshConstrRule{}, {freshFact(fr)}, {kuFact(fr)}, {kuFact(fr)}),
        intrRule(ISendRule{}, {kuFact(x)}, {inFact(x)},
                 {protoFact(Linear, "K", std::vector<LNTerm>{x})}),
        intrRule(IRecvRule{}, {outFact(x)}, {kdFact(x)}),
    };
  }();
  // The same x in both premises demands that a message the intruder built equals one it deduced.
  // There is no conclusion: the rule marks a comparison and yields no knowledge.
  static const std::vector<IntrRuleAC> equality = [] {
    const LNTerm x = msgVar("x");
    return std::vector<IntrRuleAC>{intrRule(IEqualityRule{}, {kuFact(x), kdFact(x)}, {})};
  }();
  std::vector<IntrRuleAC> out = fixed;
  if (diff) out.insert(out.end(), equality.begin(), equality.end());
  return out;
}

// ---- User equations ------------------------------------------------------------------------

namespace {

// The destructors along one position of the right side, from the top of the left side down.
// The name lists the symbols from the top to the current level and then the argument indices
// from the current level back up.
std::vector<IntrRuleAC> destructionRulesAt(const LNTerm& lhs, const term::Position& pos,
                                           const LNTerm& rhs) {
  // True when the left side holds exactly the right side at this position. It is the same for all
  // rules of the walk, as is `constant`.
  const bool subterm = term::atPosMay(lhs, pos) == std::optional<LNTerm>(rhs);
  const bool constant = !rhs.hasVars();
  std::vector<IntrRuleAC> out;
  // Grows over the whole walk: the siblings passed at every level so far, all of which the
  // intruder has to build himself. For sdec(senc(m, k), k) = m at position [0,0], level 0 yields
  // KD(senc(m, k)), KU(k) -> KD(m) under the name "_sdec_0", and level 1 stops at the variable m.
  std::vector<LNTerm> collected;
  std::string name, suffix;
  LNTerm t = lhs;
  for (std::size_t k = 0; k < pos.size(); ++k) {
    const std::int64_t i = pos[k];
    if (!t.isApp()) utils::fatal("IntruderRules.destructionRules: impossible, position invalid");
    // Below the last index sits the right side itself: a variable the intruder already has.
    if (k + 1 == pos.size() && rhs.hasVars()) break;
    // Only a free symbol has arguments with a fixed place, which the index in the position and the
    // rule name both rely on.
    const auto* f = std::get_if<term::NoEq>(&t.sym());
    if (!f)
      utils::fatal("IntruderRules.destructionRules: position " + showPosition(pos) +
                   " passes through a symbol that is not a free symbol");
    // The rules of this level and of all deeper ones need this symbol applied, which the intruder
    // cannot do. Rules from the levels above it stay in the result.
    if (f->privacy == term::Private) break;
    if (i < 0 || static_cast<std::size_t>(i) >= t.arity())
      utils::fatal("IntruderRules.destructionRules: index " + std::to_string(i) +
                   " beyond the arguments of '" + f->name + "' in position " + showPosition(pos));
    // A copy, because t is overwritten with it at the end of the round and a reference into t's
    // own arguments would not outlast that.
    const LNTerm a = t.args()[static_cast<std::size_t>(i)];
    for (std::size_t j = 0; j < t.arity(); ++j)
      if (j != static_cast<std::size_t>(i)) collected.push_back(t.args()[j]);
    // The symbols grow to the right and the indices to the left: passing f at 0 and then g at 1
    // gives first "_f_0", then "_f_g_1_0".
    name += "_" + f->name;
    suffix = "_" + std::to_string(i) + suffix;
    // When the right side is already one of the premises' terms, the rule would teach nothing. The
    // walk goes on, but since `collected` never shrinks, a right side found there silences the
    // deeper levels too.
    const bool known =
        a == rhs || std::find(collected.begin(), collected.end(), rhs) != collected.end();
    if (!known) {
      std::vector<LNFact> prems{kdFact(a)};
      for (const auto& u : collected) prems.push_back(kuFact(u));
      out.push_back(intrRule(DestrRule{utils::ByteString{name + suffix}, -1, subterm, constant},
                             std::move(prems), {kdFact(rhs)}));
    }
    t = a;
  }
  return out;
}

// A rule whose right side is not in its left side: the intruder applies the symbol at the top to a
// message it deduced in one argument and built the others, and deduces the right side. One rule
// for each argument that has a shape to deduce; their variants are computed when the rules are
// closed. Unblinding (unblind(sign(blind(m, r), sk), r) = sign(m, sk)) needs it in every mode; a
// constant right side (a signature check's true) only in diff mode, where the intruder compares
// what it deduced with what it built, and the check may succeed on one side only.
std::vector<IntrRuleAC> topDestructionRules(const LNTerm& lhs, const LNTerm& rhs) {
  // A variable as left side, a symbol that is not free, or a private one gives no rule, because
  // the intruder could not apply anything at the top.
  if (!lhs.isApp()) return {};
  const auto* f = std::get_if<term::NoEq>(&lhs.sym());
  if (!f || f->privacy == term::Private) return {};
  std::vector<IntrRuleAC> out;
  const auto& args = lhs.args();
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A bare variable has no shape to deduce. For unblind(sign(blind(m, r), sk), r) = sign(m, sk),
    // argument 0 gives KD(sign(blind(m, r), sk)), KU(r) -> KD(sign(m, sk)) named "_unblind_0", and
    // argument 1, the variable r, gives nothing.
    if (!args[i].isApp()) continue;
    std::vector<LNFact> prems{kdFact(args[i])};
    for (std::size_t j = 0; j < args.size(); ++j)
      if (j != i) prems.push_back(kuFact(args[j]));
    out.push_back(intrRule(
        DestrRule{utils::ByteString{"_" + f->name + "_" + std::to_string(i)}, -1, false, false},
        std::move(prems), {kdFact(rhs)}));
  }
  return out;
}

}  // namespace

std::vector<IntrRuleAC> destructionRules(bool diff, const term::CtxtStRule& rule) {
  const LNTerm& rhs = rule.rhs.term;
  // The condition reads as (has variables or diff), since || binds tighter than the conditional
  // operator. A ground right side without positions therefore yields no destructor outside diff
  // mode.
  if (rule.rhs.positions.empty())
    return rhs.hasVars() || diff ? topDestructionRules(rule.lhs, rhs) : std::vector<IntrRuleAC>{};
  // A ground public right side the intruder builds himself.
  if (!diff && !rhs.hasVars() && !term::containsPrivate(rhs)) return {};
  std::vector<IntrRuleAC> out;
  // Two positions may lead to the same rule, for instance when their paths share the upper levels.
  // Nothing is compared here; outside diff mode pruneIntruderRules drops the repetitions.
  for (const auto& p : rule.rhs.positions) {
    auto rs = destructionRulesAt(rule.lhs, p, rhs);
    out.insert(out.end(), std::make_move_iterator(rs.begin()), std::make_move_iterator(rs.end()));
  }
  return out;
}

// Argument i becomes the variable x with index i, so the arguments are pairwise different. A
// symbol of arity 2 gives KU(x.0), KU(x.1) -> KU(f(x.0, x.1)), and a constant gives a rule without
// premises.
IntrRuleAC funSymConstrRule(const term::NoEq& f) {
  std::vector<LNFact> prems;
  std::vector<LNTerm> args;
  for (std::int64_t i = 0; i < f.arity; ++i) {
    args.push_back(msgVar("x", i));
    prems.push_back(kuFact(args.back()));
  }
  return constrRule(intruderRuleName(f.name), std::move(prems), term::fAppNoEq(f, std::move(args)));
}

// Gives the intruder the constant without any premise, so it must be called only for constants
// already shown to be derivable, as subtermIntruderRules does.
IntrRuleAC privateConstantRule(const std::string& c) {
  const term::NoEq sym{c, 0, term::Private, term::Constructor};
  return constrRule(intruderRuleName(c), {}, term::fAppNoEq<LNTerm>(sym, std::vector<LNTerm>{}));
}

// Pairs each left side with the name of the private constant it rewrites to. Right sides that
// merely contain such a constant, or are private applications with arguments, are passed over.
std::vector<PrivateConstantEquation> privateConstructorEquations(
    const std::vector<term::CtxtStRule>& rules) {
  std::vector<PrivateConstantEquation> out;
  for (const auto& r : rules) {
    const LNTerm& t = r.rhs.term;
    if (!t.isApp()) continue;
    const auto* f = std::get_if<term::NoEq>(&t.sym());
    if (f && f->privacy == term::Private && f->arity == 0) out.emplace_back(r.lhs, f->name);
  }
  return out;
}

// Iterates to a fixed point. With f(x) = a and g(a) = b and nothing known, the first round derives
// a, because f(x) holds no private symbol; the second derives b, because a is now allowed in g(a);
// the third finds nothing and returns a, b. Each round that goes on uses up at least one equation,
// so the loop ends.
std::vector<std::string> derivablePrivateConstants(const std::vector<PrivateConstantEquation>& eqs0,
                                                   std::vector<std::string> known) {
  std::vector<PrivateConstantEquation> eqs = eqs0;
  while (true) {
    std::vector<std::string> derived;
    std::vector<PrivateConstantEquation> rest;
    // `known` stays unchanged during a round, so the order of the equations does not decide what
    // one round derives. Elements moved into `rest` leave empty shells in `eqs`, which is replaced
    // or abandoned right after.
    for (auto& e : eqs) {
      if (term::containsNoPrivateExcept(known, e.first))
        derived.push_back(e.second);
      else
        rest.push_back(std::move(e));
    }
    if (derived.empty()) return known;
    known.insert(known.end(), derived.begin(), derived.end());
    eqs = std::move(rest);
  }
}

std::vector<IntrRuleAC> subtermIntruderRules(bool diff, const term::MaudeSig& sig) {
  std::vector<IntrRuleAC> out;
  for (const auto& r : sig.stRules) {
    auto rs = destructionRules(diff, r);
    out.insert(out.end(), std::make_move_iterator(rs.begin()), std::make_move_iterator(rs.end()));
  }
  // Private symbols get no construction rule here, and neither do symbols declared as destructors:
  // those act through the rules derived from the equations above.
  for (const auto& f : sig.stFunSyms)
    if (f.privacy == term::Public && f.constructability == term::Constructor)
      out.push_back(funSymConstrRule(f));
  const std::vector<term::CtxtStRule> rules(sig.stRules.begin(), sig.stRules.end());
  for (const auto& c : derivablePrivateConstants(privateConstructorEquations(rules), {}))
    out.push_back(privateConstantRule(c));
  return pruneIntruderRules(diff, out);
}

// ---- Pruning -------------------------------------------------------------------------------

bool keepIntruderRule(const IntrRuleAC& r) {
  // Answers false in one case only: the first premise is KD of a message variable, another premise
  // is KU of that same variable, the conclusions are ground, and no later premise holds a private
  // symbol. So KD(x), KU(x) -> KD(c) goes. Each earlier return names a condition under which the
  // rule may still tell the intruder something.
  if (r._rPrems.empty()) return true;
  const LNFact& first = r._rPrems.front();
  if (tagKind(first.factTag) != TagKind::KD || first.factTerms.size() != 1) return true;
  const LNTerm& t = first.factTerms.front();
  if (hasVars(r._rConcs)) return true;
  for (std::size_t i = 1; i < r._rPrems.size(); ++i)
    for (const auto& u : r._rPrems[i].factTerms)
      if (term::containsPrivate(u)) return true;
  auto v = term::getVar(t);
  // A variable of a narrower sort restricts what the premise matches, so such a rule is kept.
  if (!v || v->sort != term::LSortMsg) return true;
  for (std::size_t i = 1; i < r._rPrems.size(); ++i) {
    const LNFact& p = r._rPrems[i];
    if (tagKind(p.factTag) == TagKind::KU && p.factTerms == std::vector<LNTerm>{t}) return false;
  }
  return true;
}

std::vector<IntrRuleAC> minimizeIntruderRules(const std::vector<IntrRuleAC>& rs) {
  // As sets, so that neither the order of the premises nor a repeated one matters when rules are
  // compared.
  std::vector<std::set<LNFact>> prems;
  prems.reserve(rs.size());
  for (const auto& r : rs) prems.emplace_back(r._rPrems.begin(), r._rPrems.end());
  // Rule `by` makes rule i needless when it reaches the same conclusions from a subset of the
  // premises. Names and actions are not compared, so a rule can give way to one with another name.
  auto subsumes = [&](std::size_t by, std::size_t i) {
    return rs[by]._rConcs == rs[i]._rConcs &&
           std::includes(prems[i].begin(), prems[i].end(), prems[by].begin(), prems[by].end());
  };
  std::vector<std::size_t> kept;
  // Looking at the kept rules before i and all rules after it is enough, because subsumption is
  // transitive: what a dropped rule covered is covered by the one it gave way to. Of two rules
  // with equal premises and conclusions the first sees the second and goes, so the last one stays.
  for (std::size_t i = 0; i < rs.size(); ++i) {
    bool subsumed =
        std::any_of(kept.begin(), kept.end(), [&](std::size_t k) { return subsumes(k, i); });
    for (std::size_t j = i + 1; !subsumed && j < rs.size(); ++j) subsumed = subsumes(j, i);
    if (!subsumed) kept.push_back(i);
  }
  std::vector<IntrRuleAC> out;
  out.reserve(kept.size());
  for (std::size_t k : kept) out.push_back(rs[k]);
  return out;
}

// In diff mode subsumed rules stay and only keepIntruderRule filters; otherwise the list is
// minimised first. The order of the surviving rules is that of the input.
std::vector<IntrRuleAC> pruneIntruderRules(bool diff, const std::vector<IntrRuleAC>& rs) {
  std::vector<IntrRuleAC> out;
  for (const auto& r : diff ? rs : minimizeIntruderRules(rs))
    if (keepIntruderRule(r)) out.push_back(r);
  return out;
}

// ---- Variants of intruder rules ------------------------------------------------------------

std::vector<IntrRuleAC> variantsIntruder(const term::MaudeHandle& h, const VariantFilter& filter,
                                         bool requireNonTrivial, const IntrRuleAC& rule) {
  // Premises, conclusions and actions go into one list term, so that each variant is a single
  // substitution for the whole rule and a variable shared by a premise and the conclusion gets the
  // same image in both.
  std::vector<LNTerm> ts = termsOf(rule._rPrems);
  for (const auto* fs : {&rule._rConcs, &rule._rActs}) {
    auto more = termsOf(*fs);
    ts.insert(ts.end(), more.begin(), more.end());
  }
  // Taken from the rule's own terms, so that the variables invented for a variant do not collide
  // with those already in the rule.
  const utils::Integer start = term::avoid(ts);
  const std::vector<LNSubstVFresh> variants = filter(term::computeVariants(term::fAppList(ts), h));

  std::vector<IntrRuleAC> candidates;
  for (const auto& s : variants) {
    // Every variant numbers its variables from the same start. Two results may thus use the same
    // variables, which does no harm as each rule stands for itself.
    utils::FreshState supply(start);
    const LNSubst sigma = term::freshToFree(s, supply);
    // Substituting can create a redex, hence the normalisation: with x ↦ inv(y), the template
    // KD(x) -> KD(inv(x)) becomes KD(inv(y)) -> KD(y).
    auto inst = [&](const LNTerm& u) { return term::norm_(term::applyVTerm(sigma, u), h); };
    auto facts = [&](const std::vector<LNFact>& fs) {
      std::vector<LNFact> out;
      out.reserve(fs.size());
      for (const auto& f : fs) {
        std::vector<LNTerm> args;
        args.reserve(f.factTerms.size());
        for (const auto& u : f.factTerms) args.push_back(inst(u));
        out.push_back(LNFact{f.factTag, f.factAnnotations, std::move(args)});
      }
      return out;
    };
    // The rule info is taken over as it is, so all variants carry the template's name, count and
    // flags.
    IntrRuleAC r{rule._rInfo, facts(rule._rPrems), facts(rule._rConcs), facts(rule._rActs), {}};
    for (const auto& u : rule._rNewVars) r._rNewVars.push_back(inst(u));

    if (requireNonTrivial) {
      // The identity variant comes back as a renaming onto new variables, which the free
      // substitution keeps: the rule itself is the rule up to renaming.
      if (!hasVars(r._rConcs) || term::eqModuloFreshnessNoAC(r, rule)) continue;
      // A multiset difference: each premise strikes out at most one equal conclusion. If nothing
      // is left, the rule concludes only what it was given.
      std::vector<LNFact> left = r._rConcs;
      for (const auto& p : r._rPrems)
        if (auto it = std::find(left.begin(), left.end(), p); it != left.end()) left.erase(it);
      if (left.empty()) continue;
    }
    // This test stands outside the block above, so a rule whose single conclusion is a product is
    // dropped even when trivial variants are wanted.
    const std::vector<LNTerm> concTerms = termsOf(r._rConcs);
    if (concTerms.size() == 1 && term::isProduct(concTerms.front())) continue;
    candidates.push_back(std::move(r));
  }

  // From the last candidate to the first: a candidate goes when it renames one retained already
  // or one before it, so of each group of renamings the first stays.
  const std::size_t n = candidates.size();
  std::vector<bool> keep(n, false);
  std::vector<std::size_t> retained;
  // The decrement happens in the test, so the body sees n-1 down to 0 and the unsigned index ends
  // the loop without entering it wrapped. With A, A', B, where A' renames A, B is kept, A' goes
  // because of A, and A is kept as nothing retained matches it.
  for (std::size_t i = n; i-- > 0;) {
    auto same = [&](std::size_t j) {
      return equalRuleUpToRenaming(candidates[i], candidates[j], &h);
    };
    bool dup = std::any_of(retained.begin(), retained.end(), same);
    for (std::size_t j = 0; !dup && j < i; ++j) dup = same(j);
    if (!dup) {
      retained.push_back(i);
      keep[i] = true;
    }
  }
  // The flags restore the order of the candidates, which `retained` holds backwards.
  std::vector<IntrRuleAC> out;
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(std::move(candidates[i]));
  return out;
}

// ---- Diffie-Hellman and bilinear pairing ---------------------------------------------------

namespace {

std::vector<LNSubstVFresh> identityFilter(const std::vector<LNSubstVFresh>& vs) {
  return vs;
}

void append(std::vector<IntrRuleAC>& out, std::vector<IntrRuleAC> rs) {
  out.insert(out.end(), std::make_move_iterator(rs.begin()), std::make_move_iterator(rs.end()));
}

LNTerm emap(const LNTerm& a, const LNTerm& b) {
  return term::fAppC<LNTerm>(term::EMap, {a, b});
}

}  // namespace

// Only the exponentiation and inversion destructors have variants computed. Nontriviality is
// required, so the templates themselves do not come back, just the instances in which normalising
// changes something.
std::vector<IntrRuleAC> dhVariantRulesFromMaude(const term::MaudeHandle& h) {
  const LNTerm x = msgVar("x"), x1 = msgVar("x", 1);
  const LNTerm expX = term::fAppExp(x, x1), invX = term::fAppInv(x);
  std::vector<IntrRuleAC> out = variantsIntruder(
      h, identityFilter, true, destrTemplate(expRuleName(), {kdFact(x), kuFact(x1)}, expX));
  append(out, variantsIntruder(h, identityFilter, true,
                               destrTemplate(invRuleName(), {kdFact(x)}, invX)));
  return out;
}

std::vector<IntrRuleAC> dhIntruderRules(bool diff, const term::MaudeHandle& h) {
  const LNTerm x = msgVar("x"), x1 = msgVar("x", 1);
  const LNTerm expX = term::fAppExp(x, x1), invX = term::fAppInv(x);
  // Multiplication has a construction rule but no destruction template, which agrees with
  // variantsIntruder dropping variants that conclude a product.
  std::vector<IntrRuleAC> out{
      constrRule(expRuleName(), {kuFact(x), kuFact(x1)}, expX),
      constrRule(invRuleName(), {kuFact(x)}, invX),
      constrRule(dhNeutralRuleName(), {}, term::fAppDHNeutral<LNTerm>()),
      constrRule(oneRuleName(), {}, term::fAppOne<LNTerm>()),
      constrRule(multRuleName(), {kuFact(x), kuFact(x1)},
                 term::fAppAC<LNTerm>(term::Mult, {x, x1})),
  };
  // Stored for the usual signatures: then closing asks Maude nothing for them.
  std::optional<std::vector<IntrRuleAC>> stored = storedDhVariantRules(h.sig());
  append(out, stored ? std::move(*stored) : dhVariantRulesFromMaude(h));
  // The stored variants pass through the same pruning as computed ones, together with the
  // construction rules.
  return pruneIntruderRules(diff, out);
}

std::vector<IntrRuleAC> bpVariantRulesFromMaude(const term::MaudeHandle& h) {
  const LNTerm x = msgVar("x"), x1 = msgVar("x", 1);
  // The scalar x1 comes first in the term although it is the second premise: the point x is what
  // gets deduced and must be premise 0, while the scalar is built.
  const LNTerm pmultX = term::fAppPMult(x1, x), emapX = emap(x, x1);
  std::vector<IntrRuleAC> out = variantsIntruder(
      h, identityFilter, true, destrTemplate(pmultRuleName(), {kdFact(x), kuFact(x1)}, pmultX));
  // The pairing template asks for KD on both arguments, which keeps it symmetric, as
  // canonizeEMapVariants requires. Weakening breaks that symmetry and so has to come after the
  // variants are computed.
  append(out, weakenEMapPremise(
                  variantsIntruder(h, canonizeEMapVariants, true,
                                   destrTemplate(emapRuleName(), {kdFact(x), kdFact(x1)}, emapX))));
  return out;
}

std::vector<IntrRuleAC> bpIntruderRules(bool diff, const term::MaudeHandle& h) {
  const LNTerm x = msgVar("x"), x1 = msgVar("x", 1);
  const LNTerm pmultX = term::fAppPMult(x1, x), emapX = emap(x, x1);
  std::vector<IntrRuleAC> out{
      constrRule(pmultRuleName(), {kuFact(x), kuFact(x1)}, pmultX),
      constrRule(emapRuleName(), {kuFact(x), kuFact(x1)}, emapX),
  };
  std::optional<std::vector<IntrRuleAC>> stored = storedBpVariantRules(h.sig());
  append(out, stored ? std::move(*stored) : bpVariantRulesFromMaude(h));
  return pruneIntruderRules(diff, out);
}

// Treats variants that differ by swapping the two pairing arguments as one. Hand it only to a
// template symmetric in its variables: for any other, moving images between variables would change
// the rule.
std::vector<LNSubstVFresh> canonizeEMapVariants(const std::vector<LNSubstVFresh>& vs) {
  std::vector<LNSubstVFresh> out;
  for (const auto& s : vs) {
    std::vector<LNTerm> images;
    images.reserve(s.svMap.size());
    for (const auto& [_, t] : s.svMap) images.push_back(t);
    // The sorted images are dealt out to the variables in key order, so {x ↦ b, x.1 ↦ a} and {x ↦
    // a, x.1 ↦ b} both become {x ↦ a, x.1 ↦ b}. Canonising then evens out the variable names, and
    // the search below keeps the first of equal results.
    std::sort(images.begin(), images.end());
    LNSubstVFresh sorted;
    std::size_t i = 0;
    for (const auto& [v, _] : s.svMap)
      sorted.svMap.emplace_hint(sorted.svMap.end(), v, images[i++]);
    LNSubstVFresh c = term::canonizeSubst(sorted);
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
  }
  return out;
}

std::vector<IntrRuleAC> weakenEMapPremise(const std::vector<IntrRuleAC>& rs) {
  auto kdOfVar = [](const LNFact& f) {
    return tagKind(f.factTag) == TagKind::KD && f.factTerms.size() == 1 &&
           term::isVarTerm(f.factTerms.front());
  };
  auto weaken = [](const LNFact& f) { return LNFact{KUFact{}, f.factAnnotations, f.factTerms}; };
  std::vector<IntrRuleAC> out = rs;
  // At most one premise is weakened: if both are KD of a variable, the first becomes KU and moves
  // back, and the second stays KD in front. KD(x), KD(pmult(a, p)) turns into KD(pmult(a, p)),
  // KU(x).
  for (auto& r : out) {
    if (r._rPrems.size() != 2) continue;
    // Chains feed premise 0 of a destruction rule, so the premise that stays KD goes first:
    // otherwise no chain reaches the one-sided pairing.
    if (kdOfVar(r._rPrems[0])) {
      r._rPrems[0] = weaken(r._rPrems[0]);
      std::swap(r._rPrems[0], r._rPrems[1]);
    } else if (kdOfVar(r._rPrems[1])) {
      r._rPrems[1] = weaken(r._rPrems[1]);
    }
  }
  return out;
}

// ---- Xor, multisets, natural numbers -------------------------------------------------------

IntrRuleAC mkDXorRule(const std::vector<LNTerm>& a, const std::vector<LNTerm>& b, const LNTerm& r) {
  // Written out instead of using destrTemplate because the count is 1 here, not the default 0.
  return intrRule(DestrRule{xorRuleName(), 1, true, false},
                  {kdFact(term::fAppAC(term::Xor, a)), kuFact(term::fAppAC(term::Xor, b))},
                  {kdFact(r)});
}

IntrRuleAC mkDUnionRule(const std::vector<LNTerm>& ts, const LNTerm& t) {
  return destrTemplate(unionRuleName(), {kdFact(term::fAppAC(term::Union, ts))}, t);
}

const std::vector<IntrRuleAC>& xorIntruderRules() {
  // The two destructors split by how much of the built sum cancels: x ⊕ y with y ⊕ z leaves x ⊕ z,
  // and x ⊕ y with y alone leaves x, a case the first rule would state with nothing in the place
  // of z.
  static const std::vector<IntrRuleAC> rs = [] {
    const LNTerm x = msgVar("x"), y = msgVar("y"), z = msgVar("z");
    return std::vector<IntrRuleAC>{
        mkDXorRule({x, y}, {y, z}, term::fAppAC<LNTerm>(term::Xor, {x, z})),
        mkDXorRule({x, y}, {y}, x),
        constrRule(xorRuleName(), {kuFact(x), kuFact(y)}, term::fAppAC<LNTerm>(term::Xor, {x, y})),
        constrRule(zeroRuleName(), {}, term::fAppZero<LNTerm>()),
    };
  }();
  return rs;
}

const std::vector<IntrRuleAC>& multisetIntruderRules() {
  // One destructor is enough: union is associative and commutative, so x can stand for any part of
  // the multiset and y for the rest.
  static const std::vector<IntrRuleAC> rs = [] {
    const LNTerm x = msgVar("x"), y = msgVar("y");
    return std::vector<IntrRuleAC>{
        mkDUnionRule({x, y}, x),
        constrRule(unionRuleName(), {kuFact(x), kuFact(y)},
                   term::fAppAC<LNTerm>(term::Union, {x, y})),
    };
  }();
  return rs;
}

const std::vector<IntrRuleAC>& natIntruderRules() {
  static const std::vector<IntrRuleAC> rs = [] {
    const LNTerm n = sortedVar(term::LSortNat);
    // No premise binds n, so it is listed as a new variable, like the public name in the special
    // rules.
    return std::vector<IntrRuleAC>{intrRule(NatConstrRule{}, {}, {kuFact(n)}, {kuFact(n)}, {n})};
  }();
  return rs;
}

// ---- All of a signature's rules --------------------------------------------------------------

namespace intruder_rules_cpp {

std::vector<IntrRuleAC> builtinRules(bool diff, const term::MaudeSig& sig,
                                     const term::MaudeHandle* maude) {
  std::vector<IntrRuleAC> rules = subtermIntruderRules(diff, sig);
  const auto add = [&rules](const std::vector<IntrRuleAC>& more) {
    rules.insert(rules.end(), more.begin(), more.end());
  };
  add(specialIntruderRules(diff));
  if (sig.enableMSet) add(multisetIntruderRules());
  if (sig.enableXor) add(xorIntruderRules());
  if (sig.enableNat) add(natIntruderRules());
  // Checked before the handle is dereferenced below. The test comes ahead of any look at the
  // stored variants, so even a signature that has them needs a handle.
  if ((sig.enableDH || sig.enableBP) && maude == nullptr)
    utils::fatal("builtinIntruderRules: the Diffie-Hellman and pairing rules need a running Maude");
  if (sig.enableDH) add(dhIntruderRules(diff, *maude));
  if (sig.enableBP) add(bpIntruderRules(diff, *maude));
  return rules;
}

}  // namespace intruder_rules_cpp

// For signatures with neither Diffie-Hellman nor pairing; with one of them enabled this overload
// ends in the fatal error of builtinRules.
std::vector<IntrRuleAC> builtinIntruderRules(bool diff, const term::MaudeSig& sig) {
  return intruder_rules_cpp::builtinRules(diff, sig, nullptr);
}

std::vector<IntrRuleAC> builtinIntruderRules(bool diff, const term::MaudeHandle& maude) {
  return intruder_rules_cpp::builtinRules(diff, maude.sig(), &maude);
}

}  // namespace diduro
