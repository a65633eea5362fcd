// A small builder vocabulary for formula tests: variables, bound indices, atoms and facts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "Diduro/Model/Formula.hpp"

namespace diduro::testing {

using term::BLTerm;
using term::LVar;
using F = LNFormula;
using SF = SyntacticLNFormula;
using BLit = F::Lit;

inline LVar msgV(const std::string& n, int i = 0) {
  return LVar(n, term::LSortMsg, i);
}
inline LVar nodeV(const std::string& n, int i = 0) {
  return LVar(n, term::LSortNode, i);
}
// Wraps the variable as free, as opposed to the bound indices made by bv.
inline BLTerm fv(const LVar& v) {
  return BLTerm::lit(BLit::var(F::BV(term::Free<LVar>{v})));
}
// A bare name means a message variable; time points need fv(nodeV(...)).
inline BLTerm fv(const std::string& n, int i = 0) {
  return fv(msgV(n, i));
}
// The index counts the binders between the leaf and its own, with 0 for the innermost. It is not
// checked, so tests can build dangling indices.
inline BLTerm bv(int i) {
  return BLTerm::lit(BLit::var(F::BV(term::Bound{i})));
}
inline BLTerm pub(const std::string& n) {
  return BLTerm::lit(BLit::con(term::Name{term::PubName, n}));
}
inline BLTerm fn(const std::string& name, std::vector<BLTerm> args) {
  // The arity comes from the argument list, so it has to be read before the list is moved away.
  term::NoEq s{name, static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(s, std::move(args));
}

inline Fact<BLTerm> fact(const std::string& name, std::vector<BLTerm> ts) {
  return protoFact(Linear, name, std::move(ts));
}

// The formula type cannot be deduced from the arguments; it defaults to F, and eq<SF> selects the
// syntactic kind.
template <class Fm = F>
Fm eq(BLTerm a, BLTerm b) {
  return Fm::ato(EqE<BLTerm>{std::move(a), std::move(b)});
}
template <class Fm = F>
Fm less(BLTerm a, BLTerm b) {
  return Fm::ato(Less<BLTerm>{std::move(a), std::move(b)});
}
template <class Fm = F>
Fm action(BLTerm i, Fact<BLTerm> f) {
  return Fm::ato(Action<BLTerm>{std::move(i), std::move(f)});
}
inline SF predAtom(const std::string& name, std::vector<BLTerm> ts) {
  return SF::ato(Syntactic<SyntacticSugar, BLTerm>{Pred(fact(name, std::move(ts)))});
}

inline Hint h(const std::string& n, term::LSort s = term::LSortMsg) {
  return Hint(n, s);
}
inline F T() {
  return F::tf(true);
}
inline F Fl() {
  return F::tf(false);
}

// Bytes as lower-case hex digits, two per byte.
inline std::string hex(const std::vector<std::uint8_t>& bs) {
  std::string out;
  // Two digits and the terminating zero need three bytes.
  char buf[4];
  for (auto b : bs) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

}  // namespace diduro::testing
