// Terms over names and variables: the term types the library uses, their builders, views,
// predicates, and generic rebuilding over literals.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "term/FunSym.hpp"
#include "term/LVar.hpp"
#include "term/Lit.hpp"
#include "term/Name.hpp"
#include "term/Term.hpp"
#include "term/Walk.hpp"

namespace term {

template <class K, class V>
using VTerm = Term<Lit<K, V>>;
template <class K>
using LTerm = VTerm<K, LVar>;
using LNTerm = LTerm<Name>;
// Formula terms: free variables and de Bruijn indices.
using BLTerm = VTerm<Name, BVar<LVar>>;

namespace detail {
// Builtin symbols interned once; builders use them without a table lookup.
const SymRec* pairRec();
const SymRec* expRec();
const SymRec* invRec();
const SymRec* oneRec();
const SymRec* dhNeutralRec();
const SymRec* pmultRec();
const SymRec* zeroRec();
const SymRec* natOneRec();
const SymRec* diffRec();
const SymRec* fstRec();
const SymRec* sndRec();
const SymRec* emapRec();
const SymRec* listRec();
const SymRec* acRec(ACSym s);
}  // namespace detail

// ---- Builders ----------------------------------------------------------------------------------

template <class T>
T litTerm(const typename T::Literal& l) {
  return T::lit(l);
}
template <class T>
T fAppAC(ACSym s, std::vector<T> args) {
  return T::fAppRec(detail::acRec(s), std::move(args));
}
template <class T>
T fAppAC(ACSym s, std::initializer_list<T> args) {
  return fAppAC(s, std::vector<T>(args));
}
template <class T>
T fAppC(CSym, std::vector<T> args) {
  return T::fAppRec(detail::emapRec(), std::move(args));
}
template <class T>
T fAppNoEq(const NoEq& f, std::vector<T> args) {
  return T::fApp(FunSym(f), std::move(args));
}
template <class T>
T fAppNoEq(const NoEq& f, std::initializer_list<T> args) {
  return fAppNoEq(f, std::vector<T>(args));
}
template <class T>
T fAppList(std::vector<T> args) {
  return T::fAppRec(detail::listRec(), std::move(args));
}
template <class T>
T fAppList(std::initializer_list<T> args) {
  return fAppList(std::vector<T>(args));
}
template <class T>
T fAppPair(const T& a, const T& b) {
  std::array<T, 2> args{a, b};
  return T::fAppSpan(detail::pairRec(), args);
}
template <class T>
T fAppExp(const T& b, const T& e) {
  std::array<T, 2> args{b, e};
  return T::fAppSpan(detail::expRec(), args);
}
template <class T>
T fAppInv(const T& a) {
  std::array<T, 1> args{a};
  return T::fAppSpan(detail::invRec(), args);
}
template <class T>
T fAppPMult(const T& s, const T& p) {
  std::array<T, 2> args{s, p};
  return T::fAppSpan(detail::pmultRec(), args);
}
template <class T>
T fAppEMap(const T& p, const T& q) {
  std::array<T, 2> args{p, q};
  return T::fAppSpan(detail::emapRec(), args);
}
template <class T>
T fAppDiff(const T& a, const T& b) {
  std::array<T, 2> args{a, b};
  return T::fAppSpan(detail::diffRec(), args);
}
template <class T>
T fAppFst(const T& a) {
  std::array<T, 1> args{a};
  return T::fAppSpan(detail::fstRec(), args);
}
template <class T>
T fAppSnd(const T& a) {
  std::array<T, 1> args{a};
  return T::fAppSpan(detail::sndRec(), args);
}
template <class T>
T fAppOne() {
  return T::fAppSpan(detail::oneRec(), {});
}
template <class T>
T fAppDHNeutral() {
  return T::fAppSpan(detail::dhNeutralRec(), {});
}
template <class T>
T fAppZero() {
  return T::fAppSpan(detail::zeroRec(), {});
}
template <class T>
T fAppNatOne() {
  return T::fAppSpan(detail::natOneRec(), {});
}

LNTerm varTerm(const LVar& v);
LNTerm freshTerm(std::string ident);
LNTerm pubTerm(std::string ident);
LNTerm natTerm(std::string ident);
LNTerm nameTerm(Name n);

// ---- Views -------------------------------------------------------------------------------------

template <class T>
struct ViewLit {
  typename T::Literal lit;
};
template <class T>
struct ViewFApp {
  const FunSym* sym;
  std::span<const T> args;
};
template <class T>
using TermView = std::variant<ViewLit<T>, ViewFApp<T>>;

template <class T>
TermView<T> viewTerm(const T& t) {
  if (t.isLit()) return ViewLit<T>{t.getLit()};
  return ViewFApp<T>{&t.sym(), t.args()};
}

// The view that names the builtin shapes; alternatives numbered from 0 in declaration order.
template <class T>
struct FExp {
  T base, exponent;
};
template <class T>
struct FInv {
  T arg;
};
template <class T>
struct FMult {
  std::vector<T> factors;
};
struct One {};
struct DHNeutral {};
template <class T>
struct FPMult {
  T scalar, point;
};
template <class T>
struct FEMap {
  T left, right;
};
template <class T>
struct FXor {
  std::vector<T> args;
};
struct Zero {};
template <class T>
struct FUnion {
  std::vector<T> args;
};
template <class T>
struct FNatPlus {
  std::vector<T> args;
};
struct NatOne {};
template <class T>
struct FPair {
  T first, second;
};
template <class T>
struct FDiff {
  T left, right;
};
template <class T>
struct FAppNoEq {
  NoEq sym;
  std::vector<T> args;
};
template <class T>
struct FAppC {
  CSym sym;
  std::vector<T> args;
};
template <class T>
struct FList {
  std::vector<T> args;
};
template <class T>
struct Lit2 {
  typename T::Literal lit;
};

template <class T>
using TermView2 = std::variant<FExp<T>, FInv<T>, FMult<T>, One, DHNeutral, FPMult<T>, FEMap<T>,
                               FXor<T>, Zero, FUnion<T>, FNatPlus<T>, NatOne, FPair<T>, FDiff<T>,
                               FAppNoEq<T>, FAppC<T>, FList<T>, Lit2<T>>;

// A term's arguments under an AC symbol, one per occurrence; the term itself when it is no
// application of the symbol. Construction already flattened nested applications.
template <class T>
std::vector<T> flattenedACTerms(ACSym s, const T& t) {
  if (t.isApp() && t.symRec() == detail::acRec(s)) return {t.args().begin(), t.args().end()};
  return {t};
}

template <class T>
TermView2<T> viewTerm2(const T& t) {
  if (t.isLit()) return Lit2<T>{t.getLit()};
  const detail::SymRec* r = t.symRec();
  auto a = t.args();
  std::vector<T> args(a.begin(), a.end());
  if (const auto* ac = std::get_if<AC>(&r->sym)) {
    switch (ac->sym) {
      case Mult:
        return FMult<T>{std::move(args)};
      case Xor:
        return FXor<T>{std::move(args)};
      case Union:
        return FUnion<T>{std::move(args)};
      case NatPlus:
        return FNatPlus<T>{std::move(args)};
    }
  }
  if (r == detail::emapRec() && a.size() == 2) return FEMap<T>{a[0], a[1]};
  if (const auto* c = std::get_if<C>(&r->sym)) return FAppC<T>{c->sym, std::move(args)};
  if (isList(r->sym)) return FList<T>{std::move(args)};
  if (r == detail::expRec()) return FExp<T>{a[0], a[1]};
  if (r == detail::invRec()) return FInv<T>{a[0]};
  if (r == detail::oneRec()) return One{};
  if (r == detail::dhNeutralRec()) return DHNeutral{};
  if (r == detail::pmultRec()) return FPMult<T>{a[0], a[1]};
  if (r == detail::zeroRec()) return Zero{};
  if (r == detail::natOneRec()) return NatOne{};
  if (r == detail::pairRec()) return FPair<T>{a[0], a[1]};
  if (r == detail::diffRec()) return FDiff<T>{a[0], a[1]};
  return FAppNoEq<T>{std::get<NoEq>(r->sym), std::move(args)};
}

// ---- Shape tests -------------------------------------------------------------------------------

template <class T>
bool isAppOf(const detail::SymRec* r, const T& t) {
  return t.isApp() && t.symRec() == r;
}
template <class T>
bool isPair(const T& t) {
  return isAppOf(detail::pairRec(), t);
}
template <class T>
bool isInverse(const T& t) {
  return isAppOf(detail::invRec(), t);
}
template <class T>
bool isProduct(const T& t) {
  return isAppOf(detail::acRec(Mult), t);
}
template <class T>
bool isUnion(const T& t) {
  return isAppOf(detail::acRec(Union), t);
}
template <class T>
bool isXor(const T& t) {
  return isAppOf(detail::acRec(Xor), t);
}
template <class T>
bool isNatPlus(const T& t) {
  return isAppOf(detail::acRec(NatPlus), t);
}
template <class T>
bool isDiff(const T& t) {
  return isAppOf(detail::diffRec(), t);
}
// A leaf has variables exactly when its literal is a variable.
template <class T>
bool isVarTerm(const T& t) {
  return t.isLit() && t.hasVars();
}
// The variable of a variable leaf.
template <class T>
typename T::Literal::Var leafVar(const T& t) {
  using L = typename T::Literal;
  if constexpr (LeafPack<L>::kPacked) {
    return LeafPack<L>::unpackVar(t.packedLit());
  } else {
    return t.getLit().getVar();
  }
}
// The variable or constant of a leaf, by value (leaves may hold their literal packed).
template <class T>
std::optional<typename T::Literal::Var> getVar(const T& t) {
  if (!isVarTerm(t)) return std::nullopt;
  return leafVar(t);
}
template <class T>
std::optional<typename T::Literal::Const> getCon(const T& t) {
  if (!t.isLit() || t.hasVars()) return std::nullopt;
  return t.getLit().getCon();
}
// The sort of a variable leaf, read without unpacking the variable (a packed variable keeps its
// sort in `sub`).
template <class K>
LSort varSortOfLeaf(const LTerm<K>& t) {
  if constexpr (LeafPack<Lit<K, LVar>>::kPacked) {
    return static_cast<LSort>(t.packedLit().sub);
  } else {
    return t.getLit().getVar().sort;
  }
}

// The sort of a term over constants with the given sort function.
template <class K, class F>
LSort sortOfLTerm(F&& sortOfConst, const LTerm<K>& t) {
  if (t.isLit()) return t.hasVars() ? varSortOfLeaf(t) : sortOfConst(t.getLit().getCon());
  if (isAppOf(detail::natOneRec(), t)) return LSortNat;
  if (isNatPlus(t)) {
    // A sum is a natural number when every summand is one, or a message variable that Maude
    // narrows to one; any other summand makes it ill-sorted, and then no natural number.
    for (const auto& a : t.args()) {
      const auto l = a.litIf();
      bool nat = l ? (l->isVar() ? l->getVar().sort == LSortNat || l->getVar().sort == LSortMsg
                                 : sortOfConst(l->getCon()) == LSortNat)
                   : isAppOf(detail::natOneRec(), a);
      if (!nat) return LSortMsg;
    }
    return LSortNat;
  }
  return LSortMsg;
}
LSort sortOfLNTerm(const LNTerm& t);

// ---- Generic rebuilding ------------------------------------------------------------------------

// Rebuilds a term with each literal replaced by the term `f` gives; AC and C applications are
// renormalised under the order of the result type. Shared unchanged subterms stay shared. `f` is
// called left to right and must give equal terms for equal literals: a large term shared within
// itself has its repeated subterms rebuilt once, so `f` sees only their first occurrence.
template <class L2, class L, class F>
Term<L2> bindLits(const Term<L>& t, F&& f) {
  return detail::rebuildTerm<L2>(
      t, detail::Memo::Shared,
      [&](const Term<L>& x) -> detail::Rebuild<L, L2> {
        if (x.isLit()) return {f(x.getLit())};
        return {};
      },
      [](const Term<L>&, const Term<L2>&) {});
}

// Maps every literal to a literal of another type.
template <class L2, class L, class F>
Term<L2> mapLits(const Term<L>& t, F&& f) {
  return bindLits<L2>(t, [&](const L& l) { return Term<L2>::lit(f(l)); });
}

// Visits the literals left to right, depth first (every occurrence).
template <class L, class F>
void foldLits(const Term<L>& t, F&& f) {
  detail::forEachLit(
      t, [](const Term<L>&) { return false; }, f);
}

// A term's variables once each, in order of first occurrence.
template <class K, class V>
std::vector<V> varsVTerm(const VTerm<K, V>& t) {
  std::vector<V> out;
  if (!t.hasVars()) return out;
  std::set<V> seen;
  detail::NodeWalk<Lit<K, V>> walk;
  walk.run(t, [&](const VTerm<K, V>& x) {
    if (!x.hasVars()) return detail::Step::Skip;
    if (x.isApp()) return detail::Step::Descend;
    V v = leafVar(x);
    if (seen.insert(v).second) out.push_back(std::move(v));
    return detail::Step::Skip;
  });
  return out;
}

// Rebuilds the same shape with each application's symbol kept and leaves mapped; used to drop
// one side of `diff`.
template <class T>
T getSideTerm(const T& t, bool left) {
  using L = typename T::Literal;
  return detail::rebuildTerm<L>(
      t, detail::Memo::Shared,
      [&](const T& x) -> detail::Rebuild<L, L> {
        if (x.isLit()) return {x};
        if (isDiff(x)) return {std::nullopt, &x.args()[left ? 0 : 1]};
        return {};
      },
      [](const T&, const T&) {});
}
template <class T>
T getLeftTerm(const T& t) {
  return getSideTerm(t, true);
}
template <class T>
T getRightTerm(const T& t) {
  return getSideTerm(t, false);
}

// ---- Predicates --------------------------------------------------------------------------------

// Whether `p` holds for some subterm (t itself included); `p` must depend on the subterm alone.
template <class T, class P>
bool anySubterm(const T& t, P&& p) {
  detail::NodeWalk<typename T::Literal> walk;
  return walk.run(t, [&](const T& x) { return p(x) ? detail::Step::Stop : detail::Step::Descend; });
}

template <class T>
bool isPrivateFunction(const T& t) {
  if (!t.isApp()) return false;
  const auto* n = std::get_if<NoEq>(&t.sym());
  return n && n->privacy == Private;
}
template <class T>
bool containsPrivate(const T& t) {
  return anySubterm(t, [](const T& s) { return isPrivateFunction(s); });
}
template <class T>
bool containsNoPrivateExcept(const std::vector<std::string>& names, const T& t) {
  return !anySubterm(t, [&](const T& s) {
    if (!isPrivateFunction(s)) return false;
    const auto& n = std::get<NoEq>(s.sym()).name;
    return std::find(names.begin(), names.end(), n) == names.end();
  });
}

bool neverContainsFreshPriv(const LNTerm& t);
// The factors of a product that are not inverses (the term itself when it is no product).
std::vector<LNTerm> niFactors(const LNTerm& t);
// No subterm headed by exponentiation, inverse, product, scalar multiplication, the bilinear map
// or exclusive-or.
bool isSimpleTerm(const LNTerm& t);

// Whether `e` occurs in `t` (t itself included) with no symbol of `reducible` above it.
template <class T>
bool elemNotBelowReducible(const FunSig& reducible, const T& e, const T& t) {
  detail::NodeWalk<typename T::Literal> walk;
  return walk.run(t, [&](const T& x) {
    if (x == e) return detail::Step::Stop;
    if (!x.isApp() || reducible.count(x.sym())) return detail::Step::Skip;
    return detail::Step::Descend;
  });
}

// The node variable of a node-sort variable term; any other term is a fatal error.
LVar ltermNodeId_(const LNTerm& t);

// Constants standing for variables, so that unification cannot bind them.
Name frozenName(const LVar& v);
LNTerm variableToConst(const LVar& v);
LNTerm freshToConst(const LNTerm& t);
// Natural-number variables become fresh-sort variables of the same name and index.
LNTerm natToFreshVars(const LNTerm& t);
// Formula term with every variable free.
BLTerm freeTerm(const LNTerm& t);

// The name of a literal as a case name uses it: a name's identifier; a variable's name without
// sort prefix and index.
std::string showLitName(const Lit<Name, LVar>& l);

}  // namespace term
