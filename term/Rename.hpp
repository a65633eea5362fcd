// Fresh variables and renaming: drawing variables from a supply, renaming a value's free
// variables apart, and turning fresh substitutions into free ones. A renaming is consistent (the
// same variable becomes the same new variable at every occurrence) and deterministic (equal
// inputs and supply states give equal results).
#pragma once

#include <map>
#include <set>
#include <string>

#include "term/HasFrees.hpp"
#include "term/LTerm.hpp"
#include "term/Subst.hpp"
#include "utils/Fresh.hpp"

namespace term {

// A variable with that name hint and sort and an index the supply has not handed out.
template <utils::FreshSupply S>
LVar freshLVar(S& supply, const std::string& name, LSort sort) {
  utils::Integer i = supply.freshIdent(name);
  return LVar(name, sort, std::move(i));
}

// A precise supply that never yields one of the given variables.
template <class R>
utils::PreciseFreshState avoidPrecise(const R& vars) {
  utils::PreciseFreshState s;
  for (const LVar& v : vars) s.avoid(v.name, v.idx);
  return s;
}

// The value with its free variables renamed through `bindings`; variables not bound yet get a
// new variable from the supply (same name hint and sort) and are bound to it.
template <class T, utils::FreshSupply S>
T renameWith(const T& x, S& supply, std::map<LVar, LVar>& bindings) {
  return mapFrees(
      [&](const LVar& v) {
        auto it = bindings.find(v);
        if (it != bindings.end()) return it->second;
        LVar w = freshLVar(supply, v.name, v.sort);
        bindings.emplace(v, w);
        return w;
      },
      x);
}

// Every free variable replaced by a new one from the supply, different from all the supply
// handed out before.
template <class T, utils::FreshSupply S>
T rename(const T& x, S& supply) {
  std::map<LVar, LVar> b;
  return renameWith(x, supply, b);
}

// `rename` in the precise supply: from the empty state it gives a canonical renaming.
template <class T>
T renamePrecise(const T& x, utils::PreciseFreshState& supply) {
  return rename(x, supply);
}

// `rename`, leaving the listed variables as they are.
template <class T, class R, utils::FreshSupply S>
T renameIgnoring(const R& keep, const T& x, S& supply) {
  std::map<LVar, LVar> b;
  for (const LVar& v : keep) b.emplace(v, v);
  return renameWith(x, supply, b);
}

// `rename` with the free variables of `fixed` bound to themselves.
template <class T, class U, utils::FreshSupply S>
T someInst(const T& x, const U& fixed, S& supply) {
  return renameIgnoring(frees(fixed), x, supply);
}

// Without a supply: the value with its free variables replaced consistently by variables that
// occur free in neither value.
template <class T, class U>
T renameAvoiding(const T& x, const U& other) {
  utils::Integer a = avoid(x), b = avoid(other);
  utils::FreshState s(a < b ? b : a);
  return rename(x, s);
}

template <class T, class U, class R>
T renameAvoidingIgnoring(const T& x, const U& other, const R& keep) {
  utils::Integer a = avoid(x), b = avoid(other);
  utils::FreshState s(a < b ? b : a);
  return renameIgnoring(keep, x, s);
}

// Consistent renaming to fresh indices with the name hints dropped; `bindings` carries the
// renaming across several calls.
template <class T>
T renameDropNamehint(const T& x, utils::FreshState& supply, std::map<LVar, LVar>& bindings) {
  return mapFrees(
      [&](const LVar& v) {
        auto it = bindings.find(v);
        if (it != bindings.end()) return it->second;
        LVar w(std::string(), v.sort, supply.freshIdent());
        bindings.emplace(v, w);
        return w;
      },
      x);
}
template <class T>
T renameDropNamehint(const T& x, utils::FreshState& supply) {
  std::map<LVar, LVar> b;
  return renameDropNamehint(x, supply, b);
}

// Equality of two values up to a renaming of their variables (no AC reasoning).
template <class T>
bool eqModuloFreshnessNoAC(const T& a, const T& b) {
  utils::FreshState s1(0), s2(0);
  return renameDropNamehint(a, s1) == renameDropNamehint(b, s2);
}

// The fresh substitution with its range variables replaced by variables drawn from the supply,
// taken in order of first occurrence over the bindings in ascending order of their variables.
template <class K, utils::FreshSupply S>
LSubst<K> freshToFree(const LSubstVFresh<K>& s, S& supply) {
  std::map<LVar, LTerm<K>> ren;
  for (const auto& v : varsRangeVFresh(s))
    ren.emplace(v, LTerm<K>::lit(Lit<K, LVar>::var(freshLVar(supply, v.name, v.sort))));
  LSubst<K> out;
  for (const auto& [v, t] : s.svMap)
    out.sMap.emplace_hint(out.sMap.end(), v, applyMapTerm<K, LVar>(ren, t));
  return out;
}

// The same, renaming the range variables apart from the variables of `x` and of the
// substitution's domain, without a supply.
template <class K, class T>
LSubst<K> freshToFreeAvoidingFast(const LSubstVFresh<K>& s, const T& x) {
  utils::Integer a = avoid(x), b = avoid(s);
  utils::FreshState st(a < b ? b : a);
  return freshToFree(s, st);
}

}  // namespace term
