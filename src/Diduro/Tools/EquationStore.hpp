// The equation store of a constraint system: one free substitution that holds in every case and
// numbered disjunctions of alternative unifiers, split later by the solver. Equations enter it
// through unification modulo the theory and leave it simplified to a fixed point.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Diduro/Guarded/SplitId.hpp"
#include "Diduro/Tools/FreeSubst.hpp"
#include "term/Apply.hpp"
#include "term/Codec.hpp"
#include "term/EqTheory.hpp"
#include "term/Equal.hpp"
#include "term/HasFrees.hpp"
#include "term/Subst.hpp"
#include "utils/Accessor.hpp"
#include "utils/ConjDisj.hpp"
#include "utils/Doc.hpp"
#include "utils/Fresh.hpp"
#include "utils/Reflect.hpp"

namespace diduro {

// The alternatives of one disjunction, ascending: this order is the order of the split cases.
using EqAlternatives = std::set<term::LNSubstVFresh>;
using EqDisjunction = std::pair<SplitId, EqAlternatives>;
using EqConj = utils::Conj<EqDisjunction>;

// New disjunctions go to the front of `_eqsConj`; a disjunction without alternatives makes the
// whole store contradictory. The debug text is the printed form. The free substitution is kept
// triangular (`FreeSubst`); `_eqsSubst()` is its idempotent form, built once per value, which
// equality, order, encoding and printing use.
struct EqStore {
  FreeSubst _eqsFree;
  EqConj _eqsConj;
  SplitId _eqsNextSplitId{0};

  const term::LNSubst& _eqsSubst() const { return _eqsFree.subst(); }

  friend bool operator==(const EqStore&, const EqStore&) = default;
  friend auto operator<=>(const EqStore&, const EqStore&) = default;
};
ORVEL_RECORD(EqStore, _eqsFree, _eqsConj, _eqsNextSplitId)

void showsPrec(std::string& out, int prec, const EqStore& s);

// The free substitution read in its idempotent form; a substitution set here is taken as given.
struct EqsSubstAccessor {
  using Whole = EqStore;
  using Part = term::LNSubst;
  const term::LNSubst& get(const EqStore& s) const { return s._eqsSubst(); }
  EqStore set(EqStore s, term::LNSubst value) const {
    s._eqsFree = FreeSubst(value);
    return s;
  }
  template <class Fn>
  EqStore modify(EqStore s, Fn&& fn) const {
    s._eqsFree = FreeSubst(std::invoke(std::forward<Fn>(fn), term::LNSubst(s._eqsSubst())));
    return s;
  }
};
inline constexpr EqsSubstAccessor eqsSubst{};
inline constexpr auto eqsConj = utils::field(&EqStore::_eqsConj);

EqStore emptyEqStore();
// The canonical contradictory conjunction: one disjunction numbered -1 with no alternatives.
EqConj falseEqConstrConj();

// ---- Splits ------------------------------------------------------------------------------------

// The split numbers, fewest alternatives first; equal sizes keep conjunction order.
std::vector<SplitId> splits(const EqStore& s);
std::pair<EqStore, SplitId> addDisj(const EqStore& s, EqAlternatives alts);
// One store per alternative in set order, each holding it as a one-alternative disjunction under
// a new number; absent when no disjunction has the number.
std::optional<std::vector<EqStore>> performSplit(const EqStore& s, const SplitId& id);
bool eqsIsFalse(const EqStore& s);
std::optional<std::size_t> splitSize(const EqStore& s, const SplitId& id);
bool splitExists(const EqStore& s, const SplitId& id);

// ---- Adding equations and variants -------------------------------------------------------------

// The solver is the theory's running Maude (any solver of the theory will do; terms without AC
// or C symbols never reach it). The number is present when a disjunction was added.
std::pair<EqStore, std::optional<SplitId>> addEqs(const term::EqTheorySolver& h,
                                                  const std::vector<term::Equal<term::LNTerm>>& eqs,
                                                  const EqStore& s);
// Composes σ into the free substitution and solves every alternative again modulo the theory.
EqStore applyEqStore(const term::EqTheorySolver& h, const term::LNSubst& sigma, const EqStore& s);
std::pair<EqStore, SplitId> addRuleVariants(const std::vector<term::LNSubstVFresh>& variants,
                                            const EqStore& s);
// Bound variables of every alternative renumbered afresh, name hints dropped.
EqStore dropNameHintsBound(const EqStore& s);

// ---- Printing ----------------------------------------------------------------------------------

utils::Doc prettyEqStore(const EqStore& s);

// ---- Simplification ----------------------------------------------------------------------------

// Answers true when the alternative, taken together with the free substitution, is contradictory.
using EqContradictionTest = std::function<bool(const term::LNSubst&, const term::LNSubstVFresh&)>;

// The rewrite a disjunction step yields: the shared part for the whole store (if any) and the
// disjunctions that take the rewritten one's place.
struct DisjRewrite {
  std::optional<term::LNSubst> subst;
  std::vector<EqAlternatives> disjs;
};

// Any fresh supply seen through one function, so that the algorithms below live in one
// translation unit while callers keep their own supply type. Draws go straight to that supply.
class FreshDraw {
 public:
  // The copy test comes first: checking the supply concept on FreshDraw itself would recurse.
  template <class S>
  requires(!std::is_same_v<std::remove_const_t<S>, FreshDraw> &&
           utils::FreshSupply<S>) explicit FreshDraw(S& s)
      : obj_(&s),
        fn_([](void* o, std::string_view n) { return static_cast<S*>(o)->freshIdent(n); }) {}
  utils::Integer freshIdent(std::string_view name) { return fn_(obj_, name); }

 private:
  void* obj_;
  utils::Integer (*fn_)(void*, std::string_view);
};

EqStore simpWith(const term::EqTheorySolver& h, const EqContradictionTest& p, const EqStore& s,
                 FreshDraw& supply);
std::pair<term::LNSubst, std::optional<std::vector<term::LNSubstVFresh>>> simpDisjunctionWith(
    const term::EqTheorySolver& h, const EqContradictionTest& p,
    const std::vector<term::LNSubstVFresh>& alts, FreshDraw& supply);

// The result of `simpDisjunction` read off its simplified store: fatal when the store holds two
// or more disjunctions, which no step produces from one.
std::pair<term::LNSubst, std::optional<std::vector<term::LNSubstVFresh>>> simpDisjunctionResult(
    const EqStore& s);

// Simplifies to a fixed point, drawing fresh variables from `supply`.
template <utils::FreshSupply S>
EqStore simp(const term::EqTheorySolver& h, const EqContradictionTest& p, const EqStore& s,
             S& supply) {
  FreshDraw d(supply);
  return simpWith(h, p, s, d);
}
// One disjunction simplified on its own: the free part, and the remaining alternatives (absent
// when everything was folded into the free part).
template <utils::FreshSupply S>
std::pair<term::LNSubst, std::optional<std::vector<term::LNSubstVFresh>>> simpDisjunction(
    const term::EqTheorySolver& h, const EqContradictionTest& p,
    const std::vector<term::LNSubstVFresh>& alts, S& supply) {
  FreshDraw d(supply);
  return simpDisjunctionWith(h, p, alts, d);
}

// The single steps, exposed for callers that drive them and for tests. Each reports whether it
// changed the store; a step that reports no change has left it as it was.
bool simpPruneAlternatives(const term::LNSubst& sigma0, const EqContradictionTest& p, EqStore& s);
bool simpRemoveRenamings(EqStore& s);
bool simpFalseOnEmptyDisj(EqStore& s);
using DisjStep =
    std::function<std::optional<DisjRewrite>(const std::vector<term::LNSubstVFresh>&, FreshDraw&)>;
bool applyToFirstDisj(const term::EqTheorySolver& h, const DisjStep& f, EqStore& s,
                      FreshDraw& supply);
bool simpPass(const term::EqTheorySolver& h, const EqContradictionTest& p, EqStore& s,
              FreshDraw& supply);

std::optional<DisjRewrite> simpSingleton(const std::vector<term::LNSubstVFresh>& alts,
                                         FreshDraw& supply);
std::optional<DisjRewrite> simpAbstractVar(const std::vector<term::LNSubstVFresh>& alts,
                                           FreshDraw& supply);
std::optional<DisjRewrite> simpIdentify(const std::vector<term::LNSubstVFresh>& alts,
                                        FreshDraw& supply);
std::optional<DisjRewrite> simpAbstract(const std::vector<term::LNSubstVFresh>& alts,
                                        FreshDraw& supply);
std::optional<DisjRewrite> simpAbstractName(const std::vector<term::LNSubstVFresh>& alts,
                                            FreshDraw& supply);

}  // namespace diduro

namespace term {

// Plain composition: no check, no unification.
template <>
struct Apply<diduro::EqStore> {
  static diduro::EqStore apply(const LNSubst& sigma, const diduro::EqStore& s);
};

// The free substitution, then each disjunction's alternatives in set order; the occurrence fold
// sees nothing.
template <>
struct HasFrees<diduro::EqStore> {
  using S = diduro::EqStore;
  template <class F>
  static void foldFrees(F& f, const S& s) {
    HasFrees<LNSubst>::foldFrees(f, s._eqsSubst());
    for (const auto& [_, alts] : s._eqsConj)
      for (const auto& x : alts) HasFrees<LNSubstVFresh>::foldFrees(f, x);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const S&) {}
  template <class F>
  static S mapFrees(F& f, const S& s) {
    S out;
    out._eqsFree = diduro::FreeSubst(HasFrees<LNSubst>::mapFrees(f, s._eqsSubst()));
    out._eqsConj.getConj.reserve(s._eqsConj.size());
    for (const auto& [n, alts] : s._eqsConj) {
      diduro::EqAlternatives mapped;
      for (const auto& x : alts) mapped.insert(HasFrees<LNSubstVFresh>::mapFrees(f, x));
      out._eqsConj.getConj.emplace_back(n, std::move(mapped));
    }
    out._eqsNextSplitId = s._eqsNextSplitId;
    return out;
  }
};

}  // namespace term
