// The free variables of the terms in formulas, as the printers need them to name bound variables.
#pragma once

#include <variant>
#include <vector>

#include "term/LTerm.hpp"

namespace diduro {

// The free variables of a term appended to out, each at least once (callers sort and deduplicate);
// `work` is scratch space kept across calls. The leaves are taken where they stand and an argument
// that repeats the one before it is passed over: a product of one variable a hundred thousand times
// over is one leaf here, where a fold of the occurrences unpacks every one of them.
template <class T, class V>
void addTermFrees(const T& t, std::vector<V>& out, std::vector<const T*>& work) {
  auto leaf = [&out](const T& x) {
    const auto l = x.getLit();
    if (const auto* bv = l.varIf())
      if (const auto* v = std::get_if<term::Free<V>>(bv)) out.push_back(v->var);
  };
  if (!t.hasVars()) return;
  if (t.isLit()) return leaf(t);
  work.push_back(&t);
  while (!work.empty()) {
    const T* x = work.back();
    work.pop_back();
    const void* previous = nullptr;
    for (const T& a : x->args()) {
      if (!a.hasVars() || a.identity() == previous) continue;
      previous = a.identity();
      if (a.isLit())
        leaf(a);
      else
        work.push_back(&a);
    }
  }
}

}  // namespace diduro
