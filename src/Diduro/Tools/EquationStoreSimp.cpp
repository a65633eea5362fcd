// Simplification of the equation store to a fixed point: pruning, renaming removal, the canonical
// false conjunction, folding single alternatives, and factoring structure shared by every
// alternative of a disjunction into the free substitution.
#include <algorithm>

#include "Diduro/Tools/EquationStore.hpp"
#include "term/LSort.hpp"
#include "term/Rename.hpp"
#include "utils/Fatal.hpp"
#include "utils/Show.hpp"
#include "utils/Stop.hpp"

namespace diduro {

using term::LNSubst;
using term::LNSubstVFresh;
using term::LNTerm;
using term::LVar;

namespace {

using Alts = std::vector<LNSubstVFresh>;

// The image of v in an alternative that a candidate test has already shown to map it.
const LNTerm& boundImage(std::string_view step, const LNSubstVFresh& s, const LVar& v) {
  auto it = s.svMap.find(v);
  if (it == s.svMap.end())
    utils::fatal(std::string(step) + ": impossible, no binding for " + utils::show(v));
  // The reference points into s.svMap, so it holds only while s keeps this binding; callers read
  // from the original alternative, not from the copy that lost v.
  return it->second;
}

std::optional<LVar> varOf(const LNTerm& t) {
  return term::getVar(t);
}

// Works on a copy, since callers still hold references into the original map while they build the
// next alternatives. If v is not bound, the copy equals s.
LNSubstVFresh without(const LNSubstVFresh& s, const LVar& v) {
  LNSubstVFresh out = s;
  out.svMap.erase(v);
  return out;
}

LNSubst single(const LVar& v, const LNTerm& t) {
  LNSubst s;
  s.sMap.emplace(v, t);
  return s;
}

// Packs exactly one replacement disjunction together with the bindings to move into the free
// substitution. A step that wants the disjunction gone returns an empty list instead, as
// simpSingleton does.
DisjRewrite rewriteTo(LNSubst sigma, const Alts& alts) {
  return DisjRewrite{std::move(sigma), {EqAlternatives(alts.begin(), alts.end())}};
}

}  // namespace

// ---- Disjunction steps -------------------------------------------------------------------------

std::optional<DisjRewrite> simpSingleton(const Alts& alts, FreshDraw& supply) {
  // Zero alternatives also fail this test: an empty disjunction is not a forced choice and must
  // not be folded away here.
  if (alts.size() != 1) return std::nullopt;
  // With one alternative there is nothing left to choose, so its fresh variables become free ones
  // drawn from supply and its bindings go to the free substitution. The empty list makes
  // applyToFirstDisj erase the disjunction.
  return DisjRewrite{term::freshToFree(alts.front(), supply), {}};
}

// Narrows the sort of v when every alternative maps it to a variable of one same, smaller sort.
// With {v -> a} and {v -> b}, a and b both of sort S below v's, the result is v -> y with y of
// sort S, and the alternatives {y -> a} and {y -> b}.
std::optional<DisjRewrite> simpAbstractVar(const Alts& alts, FreshDraw& supply) {
  if (alts.empty()) return std::nullopt;
  const LNSubstVFresh& s1 = alts.front();
  for (const auto& [v, t] : s1.svMap) {
    const std::optional<LVar> x = varOf(t);
    // The sort must be strictly greater. The new y has exactly the sort of its images, so it fails
    // this test on the next pass and the step cannot repeat on it forever. Sorts that do not
    // compare give an empty result, which is skipped as well.
    if (!x || term::sortCompare(v.sort, x->sort) != std::strong_ordering::greater) continue;
    bool all = std::all_of(alts.begin() + 1, alts.end(), [&, &v = v](const LNSubstVFresh& o) {
      auto it = o.svMap.find(v);
      if (it == o.svMap.end()) return false;
      const std::optional<LVar> xo = varOf(it->second);
      return xo && xo->sort == x->sort;
    });
    if (!all) continue;
    // Drawn once, outside the loop, because every alternative must bind the same y that the free
    // substitution mentions.
    const LVar y = term::freshLVar(supply, v.name, x->sort);
    const LNTerm yt = term::varTerm(y);
    Alts next;
    next.reserve(alts.size());
    for (const auto& s : alts) {
      LNSubstVFresh n = without(s, v);
      n.svMap.insert_or_assign(y, boundImage("simpAbstractVar", s, v));
      next.push_back(std::move(n));
    }
    return rewriteTo(single(v, yt), next);
  }
  return std::nullopt;
}

// Looks for two variables whose images are equal within each alternative; the shared image may
// differ from one alternative to the next. {u -> a, w -> a} and {u -> b, w -> b} qualify, while
// one alternative that lacks u or w, or maps them apart, rules the pair out.
std::optional<DisjRewrite> simpIdentify(const Alts& alts, FreshDraw&) {
  if (alts.empty()) return std::nullopt;
  const LNSubstVFresh& s1 = alts.front();
  for (auto iu = s1.svMap.begin(); iu != s1.svMap.end(); ++iu) {
    for (auto iw = std::next(iu); iw != s1.svMap.end(); ++iw) {
      const LVar& u = iu->first;
      const LVar& w = iw->first;
      if (iu->second != iw->second) continue;
      bool all = std::all_of(alts.begin() + 1, alts.end(), [&](const LNSubstVFresh& o) {
        auto ou = o.svMap.find(u), ow = o.svMap.find(w);
        return ou != o.svMap.end() && ow != o.svMap.end() && ou->second == ow->second;
      });
      if (!all) continue;
      auto c = term::sortCompare(u.sort, w.sort);
      if (!c)
        utils::fatal("EquationStore.simpIdentify: impossible, variables with incomparable sorts: " +
                     utils::show(u) + " and " + utils::show(w));
      // The variable of the larger sort is replaced by the one of the smaller sort, so that the
      // binding respects sorts. For equal sorts u stays, the earlier one in the map.
      const bool keepW = *c == std::strong_ordering::greater;
      const LVar& kept = keepW ? w : u;
      const LVar& removed = keepW ? u : w;
      Alts next;
      next.reserve(alts.size());
      for (const auto& s : alts) next.push_back(without(s, kept));
      return rewriteTo(single(removed, term::varTerm(kept)), next);
    }
  }
  return std::nullopt;
}

// Moves a head symbol shared by all images of v into the free substitution, leaving only the
// arguments to the alternatives. {v -> f(a,b)} and {v -> f(c,d)} become v -> f(x1,x2) with {x1 ->
// a, x2 -> b} and {x1 -> c, x2 -> d}. Only one layer is taken off per call; nested symbols wait
// for later passes.
std::optional<DisjRewrite> simpAbstract(const Alts& alts, FreshDraw& supply) {
  if (alts.empty()) return std::nullopt;
  const LNSubstVFresh& s1 = alts.front();
  for (const auto& [v, t] : s1.svMap) {
    if (!t.isApp()) continue;
    const auto* f = t.symRec();
    bool all = std::all_of(alts.begin() + 1, alts.end(), [&, &v = v](const LNSubstVFresh& o) {
      auto it = o.svMap.find(v);
      return it != o.svMap.end() && it->second.isApp() && it->second.symRec() == f;
    });
    if (!all) continue;
    const std::size_t n = t.args().size();
    // Flattened AC applications of one symbol can differ in their number of arguments. Any other
    // symbol that gets past this test with unequal counts ends in the fatal error below.
    const bool equalArities =
        std::all_of(alts.begin(), alts.end(), [&, &v = v](const LNSubstVFresh& o) {
          return boundImage("simpAbstract", o, v).args().size() == n;
        });
    const term::FunSym& sym = t.sym();
    if (equalArities) {
      std::vector<LNTerm> xs;
      std::vector<LVar> xvars;
      xs.reserve(n);
      // One variable per argument position, common to all alternatives. They start at sort Msg,
      // and simpAbstractVar can narrow them in a later pass. For a symbol without arguments
      // nothing is drawn and v's binding moves over whole.
      for (std::size_t i = 0; i < n; ++i) {
        xvars.push_back(term::freshLVar(supply, "x", term::LSortMsg));
        xs.push_back(term::varTerm(xvars.back()));
      }
      // The factory flattens and sorts AC arguments and sorts C arguments.
      LNTerm shared = LNTerm::fAppRec(f, xs);
      Alts next;
      next.reserve(alts.size());
      for (const auto& s : alts) {
        LNSubstVFresh ns = without(s, v);
        auto args = boundImage("simpAbstract", s, v).args();
        for (std::size_t i = 0; i < n; ++i) ns.svMap.insert_or_assign(xvars[i], args[i]);
        next.push_back(std::move(ns));
      }
      return rewriteTo(single(v, shared), next);
    }
    if (!term::isAC(sym))
      utils::fatal("simpAbstract: impossible, invalid arities or List operator encountered.");
    // With unequal argument counts only a binary split fits all alternatives: x1 takes the first
    // argument and x2 the rest. For a symbol +, the images +(a,b,c) and +(a,d) give {x1 -> a, x2
    // -> +(b,c)} and {x1 -> a, x2 -> d}.
    const term::ACSym ac = std::get<term::AC>(sym).sym;
    const LVar x1 = term::freshLVar(supply, "x", term::LSortMsg);
    const LVar x2 = term::freshLVar(supply, "x", term::LSortMsg);
    Alts next;
    next.reserve(alts.size());
    for (const auto& s : alts) {
      auto args = boundImage("simpAbstract", s, v).args();
      LNSubstVFresh ns = without(s, v);
      if (args.empty()) utils::fatal("simpAbstract: impossible, AC symbols must have arity >= 2.");
      ns.svMap.insert_or_assign(x1, args[0]);
      // Here the rest is a single term and is bound as it is, without an AC application around one
      // argument.
      if (args.size() == 2) {
        ns.svMap.insert_or_assign(x2, args[1]);
      } else {
        ns.svMap.insert_or_assign(
            x2, term::fAppAC<LNTerm>(ac, std::vector<LNTerm>(args.begin() + 1, args.end())));
      }
      next.push_back(std::move(ns));
    }
    return rewriteTo(single(v, term::fAppAC<LNTerm>(ac, {term::varTerm(x1), term::varTerm(x2)})),
                     next);
  }
  return std::nullopt;
}

// Moves a binding to the free substitution whole when every alternative maps v to the same
// constant. Variables do not qualify, even if equal, since those in an alternative are local to
// it.
std::optional<DisjRewrite> simpAbstractName(const Alts& alts, FreshDraw&) {
  if (alts.empty()) return std::nullopt;
  const LNSubstVFresh& s1 = alts.front();
  for (const auto& [v, t] : s1.svMap) {
    if (!t.isLit() || !t.getLit().isCon()) continue;
    bool all =
        std::all_of(alts.begin() + 1, alts.end(), [&, &v = v, &t = t](const LNSubstVFresh& o) {
          auto it = o.svMap.find(v);
          return it != o.svMap.end() && it->second == t;
        });
    if (!all) continue;
    Alts next;
    next.reserve(alts.size());
    for (const auto& s : alts) next.push_back(without(s, v));
    return rewriteTo(single(v, t), next);
  }
  return std::nullopt;
}

// ---- Store steps -------------------------------------------------------------------------------

bool simpPruneAlternatives(const LNSubst& sigma0, const EqContradictionTest& p, EqStore& s) {
  const LNSubstVFresh emptyAlt;
  bool applies = false;
  EqConj next;
  next.getConj.reserve(s._eqsConj.size());
  for (const auto& [n, alts] : s._eqsConj) {
    // An alternative without bindings demands nothing, so the disjunction already holds and its
    // other alternatives are redundant. This reports a change even if the empty one stood alone;
    // the passes still end, because simpSingleton folds a one-alternative disjunction later in the
    // same pass.
    if (alts.count(emptyAlt)) {
      applies = true;
      next.getConj.emplace_back(n, EqAlternatives{emptyAlt});
      continue;
    }
    // If p rejects every alternative, the disjunction stays in the list with none left. Dropping
    // it would turn an unsatisfiable condition into no condition.
    EqAlternatives kept;
    for (const auto& x : alts) {
      utils::stopPoint();
      if (p(sigma0, x)) {
        applies = true;
      } else {
        // Alternatives are visited in order, so the end is the right insertion hint.
        kept.insert(kept.end(), x);
      }
    }
    next.getConj.emplace_back(n, std::move(kept));
  }
  if (!applies) return false;
  s._eqsConj = std::move(next);
  return true;
}

bool simpRemoveRenamings(EqStore& s) {
  bool applies = false;
  EqConj next;
  next.getConj.reserve(s._eqsConj.size());
  for (const auto& [n, alts] : s._eqsConj) {
    EqAlternatives rebuilt;
    for (const auto& x : alts) {
      utils::stopPoint();
      LNSubstVFresh r = term::removeRenamings(x);
      // Renaming removal only drops bindings, so equal sizes mean equal domains.
      if (r.svMap.size() != x.svMap.size()) applies = true;
      // No hint here: losing bindings can change where an alternative sorts.
      rebuilt.insert(std::move(r));
    }
    next.getConj.emplace_back(n, std::move(rebuilt));
  }
  if (!applies) return false;
  s._eqsConj = std::move(next);
  return true;
}

bool simpFalseOnEmptyDisj(EqStore& s) {
  // A conjunction already in its canonical false form must report no change, or the caller would
  // see progress where there is none.
  if (!eqsIsFalse(s) || s._eqsConj == falseEqConstrConj()) return false;
  s._eqsConj = falseEqConstrConj();
  return true;
}

// Tries f on each disjunction in order and rewrites the first one it accepts; the remaining ones
// wait for later passes. Returns false, with s unchanged, if f accepts none.
bool applyToFirstDisj(const term::EqTheorySolver& h, const DisjStep& f, EqStore& s,
                      FreshDraw& supply) {
  auto& conj = s._eqsConj.getConj;
  for (std::size_t i = 0; i < conj.size(); ++i) {
    std::optional<DisjRewrite> r = f(Alts(conj[i].second.begin(), conj[i].second.end()), supply);
    if (!r) continue;
    // Copied before the erase below, which invalidates conj[i]. The replacement keeps this split
    // id and the old position.
    const SplitId n = conj[i].first;
    std::vector<EqDisjunction> replacement;
    replacement.reserve(r->disjs.size());
    for (auto& d : r->disjs) replacement.emplace_back(n, std::move(d));
    conj.erase(conj.begin() + static_cast<std::ptrdiff_t>(i));
    conj.insert(conj.begin() + static_cast<std::ptrdiff_t>(i), replacement.begin(),
                replacement.end());
    // Applied after the replacement is in place, so that the new alternatives are part of the
    // store that receives the substitution. The assignment overwrites what conj refers to, hence
    // the immediate return.
    if (r->subst) s = applyEqStore(h, *r->subst, s);
    return true;
  }
  return false;
}

bool simpPass(const term::EqTheorySolver& h, const EqContradictionTest& p, EqStore& s,
              FreshDraw& supply) {
  // A false store cannot be simplified further; reporting no change ends the loop in simpWith.
  if (eqsIsFalse(s)) return false;
  // Kept as it stands (a shared handle); its idempotent form is built only for a test of
  // alternatives, and pruning has nothing to test without disjunctions.
  const FreeSubst sigma0 = s._eqsFree;
  bool changed = false;
  // Every step runs, whatever the earlier ones reported.
  if (!s._eqsConj.empty()) changed |= simpPruneAlternatives(sigma0.subst(), p, s);
  changed |= simpRemoveRenamings(s);
  changed |= simpFalseOnEmptyDisj(s);
  // Runs after pruning and renaming removal, which can leave a disjunction with a single
  // alternative that is then folded in this same pass.
  changed |= applyToFirstDisj(h, simpSingleton, s, supply);
  changed |= applyToFirstDisj(h, simpAbstractVar, s, supply);
  changed |= applyToFirstDisj(h, simpIdentify, s, supply);
  changed |= applyToFirstDisj(h, simpAbstract, s, supply);
  changed |= applyToFirstDisj(h, simpAbstractName, s, supply);
  return changed;
}

EqStore simpWith(const term::EqTheorySolver& h, const EqContradictionTest& p, const EqStore& s,
                 FreshDraw& supply) {
  // Without disjunctions no step applies (every step works on alternatives, and such a store is
  // not false): the store is its own fixed point. Unifying facts of the free theory ends here.
  if (s._eqsConj.empty()) return s;
  EqStore cur = s;
#ifdef ORVEL_DEBUG_CHECKS
  // Every pass shrinks the store or folds a disjunction; this many passes means a step reports
  // a change it did not make.
  constexpr long kMaxPasses = 100000;
  long passes = 0;
#endif
  // A store of many alternatives takes minutes of passes: a stop (or the memory limit) ends the
  // step between them, and inside a pass between alternatives.
  while (simpPass(h, p, cur, supply)) {
    utils::stopPoint();
#ifdef ORVEL_DEBUG_CHECKS
    if (++passes >= kMaxPasses)
      utils::fatal("simp: no fixed point after " + std::to_string(passes) + " passes");
#endif
  }
  return cur;
}

// No value means that no disjunction remains, whereas an empty list means one that has no
// alternatives. More than one is impossible from a single starting disjunction, since each rewrite
// step puts at most one in its place.
std::pair<LNSubst, std::optional<Alts>> simpDisjunctionResult(const EqStore& s) {
  const auto& conj = s._eqsConj.getConj;
  if (conj.empty()) return {s._eqsSubst(), std::nullopt};
  if (conj.size() == 1)
    return {s._eqsSubst(), Alts(conj.front().second.begin(), conj.front().second.end())};
  std::string msg = "simplifyDisjunction: imposible, unexpected conjunction `";
  utils::showsPrec(msg, 0, s._eqsConj);
  msg += "'";
  utils::fatal(msg);
}

// Runs the store simplification on a bare disjunction by wrapping it in a temporary store with
// nothing in its free substitution; what the steps factor out is returned as the first component.
std::pair<LNSubst, std::optional<Alts>> simpDisjunctionWith(const term::EqTheorySolver& h,
                                                            const EqContradictionTest& p,
                                                            const Alts& alts, FreshDraw& supply) {
  EqStore s0;
  // Even with empty alts this adds one disjunction, so simpWith does not take its early return for
  // stores without any.
  s0._eqsConj.getConj.emplace_back(SplitId{0}, EqAlternatives(alts.begin(), alts.end()));
  // Id 0 is in use by the disjunction above, so the next free one is 1.
  s0._eqsNextSplitId = SplitId{1};
  return simpDisjunctionResult(simpWith(h, p, s0, supply));
}

}  // namespace diduro
