// Small builders for fact tests: variables and free function applications over LNTerm.
#pragma once

#include <string>
#include <vector>

#include "Diduro/Model/Fact.hpp"
#include "term/LTerm.hpp"

namespace diduro::testing {

inline term::LNTerm var(const char* n, term::LSort s = term::LSortMsg, int i = 0) {
  return term::varTerm(term::LVar(n, s, i));
}
inline term::LNTerm app(const char* f, std::vector<term::LNTerm> args) {
  term::NoEq sym{f, static_cast<std::int64_t>(args.size()), term::Public, term::Constructor};
  return term::fAppNoEq(sym, std::move(args));
}
inline ProtoFact proto(Multiplicity m, std::string name, std::int64_t arity) {
  return ProtoFact{m, std::move(name), arity};
}

}  // namespace diduro::testing
