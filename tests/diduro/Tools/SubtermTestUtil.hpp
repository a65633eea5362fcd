// Builders for subterm-store tests: variables of each sort, names, free symbols, sums.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Diduro/Tools/SubtermStore.hpp"

namespace diduro {
// GoogleTest finds PrintTo by the argument's namespace, so these overloads must stay in diduro and
// not move to stest; failures then show the store's own text.
inline void PrintTo(const SubtermStore& s, std::ostream* os) {
  *os << utils::show(s);
}
inline void PrintTo(const SubtermSplit& s, std::ostream* os) {
  *os << utils::show(s);
}
}  // namespace diduro

namespace diduro::stest {

using term::LNTerm;
using term::LVar;

// Two calls with the same name, sort and index give equal variables, so tests can rebuild one
// instead of passing it around.
inline LVar var(const std::string& n, term::LSort s = term::LSortMsg, int i = 0) {
  return LVar(n, s, i);
}
inline LNTerm msg(const std::string& n, int i = 0) {
  return term::varTerm(var(n, term::LSortMsg, i));
}
inline LNTerm nat(const std::string& n, int i = 0) {
  return term::varTerm(var(n, term::LSortNat, i));
}
inline LNTerm fr(const std::string& n) {
  return term::varTerm(var(n, term::LSortFresh));
}
inline LNTerm pubV(const std::string& n) {
  return term::varTerm(var(n, term::LSortPub));
}
// A public constant, unlike pubV, which makes a variable of public sort.
inline LNTerm pubN(const std::string& n) {
  return term::pubTerm(n);
}
inline LNTerm freshN(const std::string& n) {
  return term::freshTerm(n);
}
inline term::NoEq sym(const std::string& name, std::size_t n) {
  return term::NoEq{name, static_cast<std::int64_t>(n), term::Public, term::Constructor};
}
// The arity is taken from the argument list, so the symbol and its application cannot disagree.
inline LNTerm fn(const std::string& name, std::vector<LNTerm> args) {
  const auto s = sym(name, args.size());  // before `args` is moved into the call
  return term::fAppNoEq(s, std::move(args));
}
inline LNTerm one() {
  return term::fAppNatOne<LNTerm>();
}
inline LNTerm plus(std::vector<LNTerm> xs) {
  return term::fAppAC(term::NatPlus, std::move(xs));
}
inline LNTerm xorT(std::vector<LNTerm> xs) {
  return term::fAppAC(term::Xor, std::move(xs));
}

// Arguments follow the record's field order, which the positional initialisation relies on. The
// sets go in as given, without the checks of addSubterm, so tests can build states such as a pair
// both positive and solved.
inline SubtermStore store(SubtermSet neg, SubtermSet pos, SubtermSet solved = {},
                          bool contra = false, SubtermSet oldNeg = {}) {
  return SubtermStore{std::move(neg), std::move(pos), std::move(solved), contra, std::move(oldNeg)};
}

}  // namespace diduro::stest
