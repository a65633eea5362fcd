// Macros: a named term with parameters. Expansion is bottom-up and recursive: a macro body may
// apply earlier macros, and an argument may itself apply a macro.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "term/LTerm.hpp"

namespace term {

template <class K, class V>
struct Macro {
  std::string name;
  std::vector<V> params;
  VTerm<K, V> body;
  friend bool operator==(const Macro&, const Macro&) = default;
};
using LNMacro = Macro<Name, LVar>;
using BNMacro = Macro<Name, BVar<LVar>>;

// A macro over variables turned into one over formula variables (all free).
BNMacro lnMacroToBNMacro(const LNMacro& m);

// The term with every application of a macro (same name and arity) replaced by its body with
// the parameters bound to the expanded arguments.
template <class K, class V>
VTerm<K, V> applyMacros(const std::vector<Macro<K, V>>& macros, const VTerm<K, V>& t) {
  using T = VTerm<K, V>;
  if (macros.empty() || t.isLit()) return t;
  std::vector<T> args;
  args.reserve(t.arity());
  bool same = true;
  for (const auto& a : t.args()) {
    args.push_back(applyMacros(macros, a));
    same = same && args.back() == a;
  }
  if (const auto* f = std::get_if<NoEq>(&t.sym())) {
    for (const auto& m : macros) {
      if (m.name != f->name || m.params.size() != args.size()) continue;
      std::map<V, T> bind;
      for (std::size_t i = 0; i < args.size(); ++i) bind.insert_or_assign(m.params[i], args[i]);
      T body = bindLits<Lit<K, V>>(m.body, [&](const Lit<K, V>& l) {
        if (const V* v = l.varIf()) {
          auto it = bind.find(*v);
          if (it != bind.end()) return it->second;
        }
        return T::lit(l);
      });
      return applyMacros(macros, body);
    }
  }
  if (same) return t;
  return T::fAppRec(t.symRec(), std::move(args));
}

}  // namespace term
