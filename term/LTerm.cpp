// Builtin symbol records, builders and predicates of terms over names and variables.
#include "term/LTerm.hpp"

#include "utils/Fatal.hpp"

namespace term {

namespace detail {
// Supplies the interned records of builtin symbols and the non-template operations on terms over
// names and variables. Each record is interned on the first call and held in a local static, so
// later calls return the same pointer and shape tests can compare pointers. Predicates walk a term
// with anySubterm, while conversions replace its leaves through mapLits or bindLits, which
// renormalise AC arguments.
#define ORVEL_SYM_REC(fn, expr)               \
  const SymRec* fn() {                        \
    static const SymRec* r = internSym(expr); \
    return r;                                 \
  }
ORVEL_SYM_REC(pairRec, FunSym(pairSym()))
ORVEL_SYM_REC(expRec, FunSym(expSym()))
ORVEL_SYM_REC(invRec, FunSym(invSym()))
ORVEL_SYM_REC(oneRec, FunSym(oneSym()))
ORVEL_SYM_REC(dhNeutralRec, FunSym(dhNeutralSym()))
ORVEL_SYM_REC(pmultRec, FunSym(pmultSym()))
ORVEL_SYM_REC(zeroRec, FunSym(zeroSym()))
ORVEL_SYM_REC(natOneRec, FunSym(natOneSym()))
ORVEL_SYM_REC(diffRec, FunSym(diffSym()))
ORVEL_SYM_REC(fstRec, FunSym(fstSym()))
ORVEL_SYM_REC(sndRec, FunSym(sndSym()))
ORVEL_SYM_REC(emapRec, FunSym(C{EMap}))
ORVEL_SYM_REC(listRec, FunSym(List{}))
#undef ORVEL_SYM_REC

const SymRec* acRec(ACSym s) {
  // Indexed by the numeric value of ACSym, so the entries must stay in the enumerators' order.
  static const SymRec* recs[4] = {internSym(FunSym(AC{Union})), internSym(FunSym(AC{Mult})),
                                  internSym(FunSym(AC{Xor})), internSym(FunSym(AC{NatPlus}))};
  return recs[static_cast<int>(s)];
}
// Gives nullptr for Union, NatPlus and symbols that are not AC, so callers must check the result.
const SymRec* acUnitRec(const SymRec* f) {
  if (f == acRec(Mult)) return oneRec();
  if (f == acRec(Xor)) return zeroRec();
  return nullptr;
}
}  // namespace detail

LNTerm varTerm(const LVar& v) {
  return LNTerm::lit(Lit<Name, LVar>::var(v));
}
LNTerm nameTerm(Name n) {
  return LNTerm::lit(Lit<Name, LVar>::con(std::move(n)));
}
LNTerm freshTerm(std::string ident) {
  return nameTerm(Name{FreshName, std::move(ident)});
}
LNTerm pubTerm(std::string ident) {
  return nameTerm(Name{PubName, std::move(ident)});
}
LNTerm natTerm(std::string ident) {
  return nameTerm(Name{NatName, std::move(ident)});
}

LSort sortOfLNTerm(const LNTerm& t) {
  return sortOfLTerm<Name>([](const Name& n) { return sortOfName(n); }, t);
}

bool neverContainsFreshPriv(const LNTerm& t) {
  return !anySubterm(t, [](const LNTerm& s) {
    if (isPrivateFunction(s)) return true;
    if (!s.isLit()) return false;
    const auto& l = s.getLit();
    LSort so = l.isVar() ? l.getVar().sort : sortOfName(l.getCon());
    // A message variable counts as possibly fresh, so a pair of a public name and a message
    // variable yields false. The node sort is exempt for variables only.
    return !(so == LSortPub || so == LSortNat || (l.isVar() && so == LSortNode));
  });
}

std::vector<LNTerm> niFactors(const LNTerm& t) {
  std::vector<LNTerm> out;
  // Repeated factors are kept: a*a*inv(b) gives a, a. A lone inverse gives an empty vector.
  for (auto& f : flattenedACTerms(Mult, t))
    if (!isInverse(f)) out.push_back(f);
  return out;
}

bool isSimpleTerm(const LNTerm& t) {
  return !anySubterm(t, [](const LNTerm& s) {
    return isAppOf(detail::expRec(), s) || isInverse(s) || isProduct(s) ||
           isAppOf(detail::pmultRec(), s) || isAppOf(detail::emapRec(), s) || isXor(s);
  });
}

LVar ltermNodeId_(const LNTerm& t) {
  if (auto v = getVar(t); v && v->sort == LSortNode) return *v;
  utils::fatal("ltermNodeId': not a node variable");
}

Name frozenName(const LVar& v) {
  // Sort and index are part of the text so that variables sharing a name stay distinct: x of sort
  // LSortMsg with index 3 becomes "LSortMsg:x:3".
  return Name{FrozenName, std::string(sortName(v.sort)) + ":" + v.name + ":" + v.idx.toString()};
}

LNTerm variableToConst(const LVar& v) {
  return nameTerm(frozenName(v));
}

LNTerm freshToConst(const LNTerm& t) {
  // Variables of every sort are replaced, not just fresh ones; existing constants stay as they
  // are.
  return bindLits<Lit<Name, LVar>>(t, [](const Lit<Name, LVar>& l) {
    return l.isVar() ? variableToConst(l.getVar()) : LNTerm::lit(l);
  });
}

LNTerm natToFreshVars(const LNTerm& t) {
  return mapLits<Lit<Name, LVar>>(t, [](const Lit<Name, LVar>& l) {
    if (l.isVar() && l.getVar().sort == LSortNat) {
      const LVar& v = l.getVar();
      // The sort takes part in the variable order, so this change can reorder the arguments of AC
      // symbols.
      return Lit<Name, LVar>::var(LVar(v.name, LSortFresh, v.idx));
    }
    return l;
  });
}

BLTerm freeTerm(const LNTerm& t) {
  using BL = Lit<Name, BVar<LVar>>;
  return mapLits<BL>(t, [](const Lit<Name, LVar>& l) {
    return l.isVar() ? BL::var(BVar<LVar>(Free<LVar>{l.getVar()})) : BL::con(l.getCon());
  });
}

std::string showLitName(const Lit<Name, LVar>& l) {
  // Without sort and index, different variables can give the same text, so it can't serve as a
  // unique key.
  return l.isVar() ? l.getVar().name : l.getCon().ident;
}

}  // namespace term
