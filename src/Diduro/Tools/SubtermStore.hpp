// The subterm store of a constraint system: positive, negative, solved and already processed
// negative subterm constraints with a contradiction flag, and the deciding, splitting and
// simplifying of those constraints (natural-number constraints read as integer inequalities).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Diduro/Guarded/Constraints.hpp"
#include "Diduro/Guarded/Guarded.hpp"
#include "term/Apply.hpp"
#include "term/Codec.hpp"
#include "term/Equal.hpp"
#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "term/Rename.hpp"
#include "utils/Accessor.hpp"
#include "utils/Binary.hpp"
#include "utils/Doc.hpp"
#include "utils/Fresh.hpp"
#include "utils/Reflect.hpp"
#include "utils/Show.hpp"

namespace diduro {

// s ⊏ t as the pair (s, t), smaller term first; sets order by s, then t.
using SubtermPair = std::pair<term::LNTerm, term::LNTerm>;
using SubtermSet = std::set<SubtermPair>;

// ---- The store -------------------------------------------------------------------------------

struct SubtermStore {
  SubtermSet _negSubterms;
  SubtermSet _posSubterms;
  SubtermSet _solvedSubterms;
  bool _isContradictory = false;
  // The negatives present when the last simplification began; the next one skips them.
  SubtermSet _oldNegSubterms;

  friend bool operator==(const SubtermStore&, const SubtermStore&) = default;
  friend auto operator<=>(const SubtermStore&, const SubtermStore&) = default;
  // The debug text is the rendered printed form, not record syntax.
  friend void showsPrec(std::string& out, int prec, const SubtermStore& s);
};
ORVEL_RECORD(SubtermStore, _negSubterms, _posSubterms, _solvedSubterms, _isContradictory,
             _oldNegSubterms)

inline constexpr auto negSubterms = utils::field(&SubtermStore::_negSubterms);
inline constexpr auto posSubterms = utils::field(&SubtermStore::_posSubterms);
inline constexpr auto solvedSubterms = utils::field(&SubtermStore::_solvedSubterms);
inline constexpr auto isContradictory = utils::field(&SubtermStore::_isContradictory);
inline constexpr auto oldNegSubterms = utils::field(&SubtermStore::_oldNegSubterms);

const SubtermStore& emptySubtermStore();

// The pending positive constraints, ascending.
std::vector<SubtermPair> rawSubtermRel(const SubtermStore& s);

utils::Doc prettySubtermStore(const SubtermStore& s);

// ---- Split cases -----------------------------------------------------------------------------

// s' ⊏ t' must hold.
struct SubtermD {
  SubtermPair pair;
  friend bool operator==(const SubtermD&, const SubtermD&) = default;
  friend auto operator<=>(const SubtermD&, const SubtermD&) = default;
};
ORVEL_CONSTRUCTOR(SubtermD, pair)
// The natural-number constraint between the sums left once the shared summands are gone.
struct NatSubtermD {
  SubtermPair pair;
  friend bool operator==(const NatSubtermD&, const NatSubtermD&) = default;
  friend auto operator<=>(const NatSubtermD&, const NatSubtermD&) = default;
};
ORVEL_CONSTRUCTOR(NatSubtermD, pair)
// s' equals t'.
struct EqualD {
  SubtermPair pair;
  friend bool operator==(const EqualD&, const EqualD&) = default;
  friend auto operator<=>(const EqualD&, const EqualD&) = default;
};
ORVEL_CONSTRUCTOR(EqualD, pair)
// l = r for some value of the new variable `var` (l holds it under the AC symbol).
struct ACNewVarD {
  SubtermPair eq;
  term::LVar var;
  friend bool operator==(const ACNewVarD&, const ACNewVarD&) = default;
  friend auto operator<=>(const ACNewVarD&, const ACNewVarD&) = default;
  // One field, the pair of the equation and the variable: "ACNewVarD ((l,r),v)".
  friend void showsPrec(std::string& out, int prec, const ACNewVarD& c);
};
ORVEL_CONSTRUCTOR(ACNewVarD, eq, var)
// The constraint holds.
struct TrueD {
  friend bool operator==(const TrueD&, const TrueD&) = default;
  friend auto operator<=>(const TrueD&, const TrueD&) = default;
};
ORVEL_CONSTRUCTOR(TrueD)

using SubtermSplit = std::variant<SubtermD, NatSubtermD, EqualD, ACNewVarD, TrueD>;

// The generic data-type description of the split cases.
inline constexpr std::string_view kSubtermSplitTypeName = "Diduro.Tools.SubtermStore.SubtermSplit";
std::string_view subtermSplitConstructorName(const SubtermSplit& c);
// Counted from 1 in declaration order.
inline int subtermSplitConstructorIndex(const SubtermSplit& c) {
  return static_cast<int>(c.index()) + 1;
}

// ---- Adding, conjoining ----------------------------------------------------------------------

// Adds s ⊏ t to the pending positives unless it is solved already (then the store is returned
// as it is). Conflicts with negatives are left to the simplification.
SubtermStore addSubterm(const SubtermPair& p, const SubtermStore& s);
SubtermStore addNegSubterm(const SubtermPair& p, const SubtermStore& s);
// Whether the set holds (s, t), by term equality.
bool elemSubterm(const term::LNTerm& s, const term::LNTerm& t, const SubtermSet& set);
// Set-wise union; contradictory when either is. Nothing is moved between the sets.
SubtermStore conjoinSubtermStores(const SubtermStore& a, const SubtermStore& b);

// s is natural-sorted or a message variable, and t is natural-sorted.
bool isNatSubterm(const SubtermPair& p);

// ---- Cycles, reducible operators -------------------------------------------------------------

// Whether the constraints chain into a cycle: t1 of one occurring in s2 of the next, not below a
// reducible symbol, back to the start.
bool hasSubtermCycle(const term::FunSig& reducible, const SubtermSet& pos);
bool hasSubtermCycle(const term::FunSig& reducible, const SubtermStore& s);
// True when no pending, negative or solved constraint has a reducible symbol on top of its larger
// term.
bool hasReducibleOperatorsOnTop(const term::FunSig& reducible, const SubtermStore& s);

// ---- Sums ------------------------------------------------------------------------------------

// The two ascending summand lists with their common elements removed, as multisets.
std::pair<std::vector<term::LNTerm>, std::vector<term::LNTerm>> dropCommonSummands(
    const std::vector<term::LNTerm>& xs, const std::vector<term::LNTerm>& ys);

// Decided (the truth value of s ⊏ t) or undecided with the remainders (s', t').
using SumComparison = std::variant<SubtermPair, bool>;
SumComparison compareACSums(term::ACSym f, const term::LNTerm& s, const term::LNTerm& t);

term::LNTerm natPlusOne(const term::LNTerm& x);
// Element k of the sequence 1, 1+1, 1+1+1, ...: the constant k + 1. Built once, shared.
term::LNTerm natConstants(std::size_t k);
bool isNatOne(const term::LNTerm& t);
template <class T>
std::pair<bool, T> negateFlag(const std::pair<bool, T>& x) {
  return {!x.first, x.second};
}

// ---- Natural-number constraints --------------------------------------------------------------

// Whether the natural-number constraints among the pairs can hold together (nullopt: they
// cannot); the equalities their solutions force, each with a variable on the left.
std::optional<std::vector<term::Equal<term::LNTerm>>> solveNatSubterms(
    const std::vector<SubtermPair>& pairs);
// The same question without computing the equalities.
bool natSubtermsConsistent(const std::vector<SubtermPair>& pairs);

// ---- Deciding, splitting, simplifying --------------------------------------------------------

// true: holds, false: fails, nullopt: undecided. Consults the store only when the two terms
// alone do not decide.
std::optional<bool> isTrueFalse(const term::FunSig& reducible, const SubtermStore* store,
                                const SubtermPair& p);
inline std::optional<bool> isTrueFalse(const term::FunSig& reducible,
                                       const std::optional<SubtermStore>& store,
                                       const SubtermPair& p) {
  return isTrueFalse(reducible, store ? &*store : nullptr, p);
}

// Draws one variable index for a name hint.
using DrawIndex = std::function<utils::Integer(std::string_view)>;

std::vector<SubtermSplit> splitSubtermWith(const DrawIndex& draw, const term::FunSig& reducible,
                                           bool oneStep, const SubtermPair& p);

// The cases of s ⊏ t, ascending without duplicates: one step looks at the top of t only; the
// full split splits every remaining subterm case again.
template <utils::FreshSupply S>
std::vector<SubtermSplit> splitSubterm(S& supply, const term::FunSig& reducible, bool oneStep,
                                       const SubtermPair& p) {
  return splitSubtermWith([&](std::string_view n) { return supply.freshIdent(n); }, reducible,
                          oneStep, p);
}

struct SubtermSimpResult {
  SubtermStore store;
  std::vector<LNGuarded> formulas;
  // One `SubtermG` per positive constraint that still needs a case split, in order.
  std::vector<Goal> goals;
};

SubtermSimpResult simpSubtermStoreWith(const DrawIndex& draw, const term::FunSig& reducible,
                                       const SubtermStore& s);

// One pass of simplification; the caller takes the store, inserts the formulas and adds the
// goals.
template <utils::FreshSupply S>
SubtermSimpResult simpSubtermStore(S& supply, const term::FunSig& reducible,
                                   const SubtermStore& s) {
  return simpSubtermStoreWith([&](std::string_view n) { return supply.freshIdent(n); }, reducible,
                              s);
}

}  // namespace diduro

// ---- Free variables and substitution ----------------------------------------------------------

namespace term {

// The processed negatives are neither visited nor substituted: substituted negatives are split
// again by the next simplification, which is sound.
template <>
struct HasFrees<diduro::SubtermStore> {
  using S = diduro::SubtermStore;
  template <class F>
  static void foldFrees(F& f, const S& s) {
    HasFrees<diduro::SubtermSet>::foldFrees(f, s._negSubterms);
    HasFrees<diduro::SubtermSet>::foldFrees(f, s._posSubterms);
    HasFrees<diduro::SubtermSet>::foldFrees(f, s._solvedSubterms);
  }
  template <class F>
  static void foldFreesOcc(F&, const Occurrence&, const S&) {}
  template <class F>
  static S mapFrees(F& f, const S& s) {
    auto one = [&](const diduro::SubtermSet& set) {
      std::vector<diduro::SubtermPair> xs(set.begin(), set.end());
      auto ys = HasFrees<std::vector<diduro::SubtermPair>>::mapFrees(f, xs);
      return diduro::SubtermSet(ys.begin(), ys.end());
    };
    S out = s;
    out._negSubterms = one(s._negSubterms);
    out._posSubterms = one(s._posSubterms);
    out._solvedSubterms = one(s._solvedSubterms);
    return out;
  }
};

template <>
struct Apply<diduro::SubtermStore> {
  static diduro::SubtermStore apply(const LNSubst& sub, const diduro::SubtermStore& s) {
    diduro::SubtermStore out = s;
    out._negSubterms = Apply<diduro::SubtermSet>::apply(sub, s._negSubterms);
    out._posSubterms = Apply<diduro::SubtermSet>::apply(sub, s._posSubterms);
    out._solvedSubterms = Apply<diduro::SubtermSet>::apply(sub, s._solvedSubterms);
    return out;
  }
};

}  // namespace term
