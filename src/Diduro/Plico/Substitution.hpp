// Substitutions that may only rename: a variable may become another variable, never a name or a
// compound term. Such an attempt raises ApplyException, which the process reader reports as a
// parse error; everything else is left to the caller.
#pragma once

#include <exception>
#include <string>
#include <variant>

#include "Diduro/Plico/Annotation.hpp"
#include "term/Subst.hpp"

namespace diduro {

template <class V, class T>
struct ExSubstituteWithTerm {
  V var;
  T term;
  friend bool operator==(const ExSubstituteWithTerm&, const ExSubstituteWithTerm&) = default;
};

// The text never gets parentheses, and says "(LVar)" whatever the variable type.
template <class V, class T>
void showsPrec(std::string& out, int, const ExSubstituteWithTerm<V, T>& e) {
  out += "apply (LVar): variable '";
  utils::showsPrec(out, 0, e.var);
  out += "' substituted with term '";
  utils::showsPrec(out, 0, e.term);
  out += "'";
}

// Raised by applyM; caught as itself or as std::exception, whose what() is the text form.
template <class V, class T>
class ApplyException : public std::exception {
 public:
  explicit ApplyException(ExSubstituteWithTerm<V, T> e)
      : value_(std::move(e)), text_(utils::show(value_)) {}
  const ExSubstituteWithTerm<V, T>& value() const noexcept { return value_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ExSubstituteWithTerm<V, T> value_;
  std::string text_;
};

using PlicoApplyException = ApplyException<PlicoLVar, PlicoTerm>;

// A variable outside the domain stays; one mapped to a variable becomes it; one mapped to any
// other term raises.
template <class K, class V>
V applyM(const term::Subst<K, V>& s, const V& v) {
  auto it = s.sMap.find(v);
  if (it == s.sMap.end()) return v;
  if (auto w = term::getVar(it->second)) return *w;
  throw ApplyException<V, term::VTerm<K, V>>({v, it->second});
}

template <class K, class V>
term::Lit<K, V> applyM(const term::Subst<K, V>& s, const term::Lit<K, V>& l) {
  if (l.isCon()) return l;
  return term::Lit<K, V>::var(applyM(s, l.getVar()));
}

// Literals in traversal order: the first refused variable is the one reported.
template <class K, class V>
term::VTerm<K, V> applyM(const term::Subst<K, V>& s, const term::VTerm<K, V>& t) {
  if (s.sMap.empty() || !t.hasVars()) return t;
  return term::mapLits<term::Lit<K, V>>(t, [&](const term::Lit<K, V>& l) { return applyM(s, l); });
}

// Bound indices are never looked up.
template <class K, class V>
term::BVar<V> applyM(const term::Subst<K, V>& s, const term::BVar<V>& b) {
  if (const auto* f = std::get_if<term::Free<V>>(&b)) return term::Free<V>{applyM(s, f->var)};
  return b;
}

// The location of the node's annotation, nothing else; without a location nothing can raise.
template <IsGoodAnnotation A>
A applyM(const PlicoSubst& s, const A& x) {
  ProcessParsedAnnotation p = getProcessParsedAnnotation(x);
  if (!p.location) return setProcessParsedAnnotation(p, x);
  p.location = applyM(s, *p.location);
  return setProcessParsedAnnotation(p, x);
}

}  // namespace diduro
