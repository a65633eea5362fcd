// Builders for guarded-formula tests: atoms over bound and free variables, and short names for
// the formula constructors.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Diduro/Guarded/Guarded.hpp"

namespace diduro {
// Readable failures: formulas print as their debug text.
inline void PrintTo(const LNGuarded& g, std::ostream* os) {
  *os << utils::show(g);
}
}  // namespace diduro

namespace diduro::gtest {

using term::BLTerm;
using term::LNTerm;
using term::LVar;
using G = LNGuarded;
using A = G::Atom;
using BLit = G::Lit;

// The index separates variables of the same name. Index 0 prints without a suffix, as in "x".
inline LVar msgV(const std::string& n, int i = 0) {
  return LVar(n, term::LSortMsg, i);
}
inline LVar nodeV(const std::string& n, int i = 0) {
  return LVar(n, term::LSortNode, i);
}
// Wraps the variable as Free, in contrast to the index made by bv, so that substitution and
// printing treat it as a named variable.
inline BLTerm fv(const LVar& v) {
  return BLTerm::lit(BLit::var(G::BV(term::Free<LVar>{v})));
}
// This overload gives the message sort. Time points need the sort node and go through
// fv(nodeV("i")).
inline BLTerm fv(const std::string& n, int i = 0) {
  return fv(msgV(n, i));
}
// The index counts binders from the inside out. Under two nested quantifiers with one variable
// each, 0 is the inner variable and 1 the outer one. Used outside any quantifier, it leaves a
// dangling index, which some simplification tests do on purpose.
inline BLTerm bv(int i) {
  return BLTerm::lit(BLit::var(G::BV(term::Bound{i})));
}
inline BLTerm pub(const std::string& n) {
  return BLTerm::lit(BLit::con(term::Name{term::PubName, n}));
}
// The arity is part of the symbol, so callers must pass the number of arguments they apply it to.
inline term::NoEq sym(const std::string& name, std::size_t n) {
  return term::NoEq{name, static_cast<std::int64_t>(n), term::Public, term::Constructor};
}
inline BLTerm fn(const std::string& name, std::vector<BLTerm> args) {
  const auto s = sym(name, args.size());  // before `args` is moved into the call
  return term::fAppNoEq(s, std::move(args));
}
inline LNTerm lv(const LVar& v) {
  return term::varTerm(v);
}
inline LNTerm lfn(const std::string& name, std::vector<LNTerm> args) {
  const auto s = sym(name, args.size());  // before `args` is moved into the call
  return term::fAppNoEq(s, std::move(args));
}

// The multiplicity is fixed to linear; a test that needs a persistent fact has to build it with
// protoFact itself.
template <class T>
Fact<T> factOf(const std::string& name, std::vector<T> ts) {
  return protoFact(Linear, name, std::move(ts));
}
// The time point comes first, before the name of the fact, although the printed form puts it last.
inline A act(BLTerm i, const std::string& f, std::vector<BLTerm> ts) {
  return Action<BLTerm>{std::move(i), factOf(f, std::move(ts))};
}
inline A eqA(BLTerm a, BLTerm b) {
  return EqE<BLTerm>{std::move(a), std::move(b)};
}
// The first argument is the earlier time point: the pretty printer tests read its fields as
// smaller and larger.
inline A lessA(BLTerm a, BLTerm b) {
  return Less<BLTerm>{std::move(a), std::move(b)};
}
inline A lastA(BLTerm a) {
  return Last<BLTerm>{std::move(a)};
}
inline LNTermAtom lact(LNTerm i, const std::string& f, std::vector<LNTerm> ts) {
  return Action<LNTerm>{std::move(i), factOf(f, std::move(ts))};
}

inline G ato(A a) {
  return G::gAto(std::move(a));
}
// Wraps the list as given. The simplification tests need conj({open}) to remain a one-element
// conjunction until the simplifier unwraps it.
inline G conj(std::vector<G> xs) {
  return G::gConj(std::move(xs));
}
inline G disj(std::vector<G> xs) {
  return G::gDisj(std::move(xs));
}
// Bound indices in the guards and in the body both refer to the variables introduced by the hints.
// With no hints the result is a plain implication from guards to body.
inline G all(std::vector<Hint> hs, std::vector<A> gs, G b) {
  return G::gGuarded(Quantifier::All, std::move(hs), std::move(gs), std::move(b));
}
inline G ex(std::vector<Hint> hs, std::vector<A> gs, G b) {
  return G::gGuarded(Quantifier::Ex, std::move(hs), std::move(gs), std::move(b));
}
inline Hint hm(const std::string& n) {
  return Hint(n, term::LSortMsg);
}
inline Hint hn(const std::string& n) {
  return Hint(n, term::LSortNode);
}
inline const G& T() {
  return G::gtrue();
}
inline const G& F() {
  return G::gfalse();
}

// Three distinct atoms for structural tests.
inline G a1() {
  return ato(eqA(fv("a"), fv("b")));
}
inline G a2() {
  return ato(eqA(fv("c"), fv("d")));
}
// Uses node variables because the atom orders time points, so it prints as "#i < #j".
inline G a3() {
  return ato(lessA(fv(nodeV("i")), fv(nodeV("j"))));
}

}  // namespace diduro::gtest
