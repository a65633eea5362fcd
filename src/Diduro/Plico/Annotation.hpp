// The annotation every process node carries: the process definitions it came from, an optional
// location term and a back substitution. Annotations combine field by field (names concatenate,
// the rightmost location wins, substitutions compose), which is how the reader adds a process
// name or a location to every node of a process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Diduro/Plico/Term.hpp"
#include "term/Subst.hpp"

namespace diduro {

struct ProcessParsedAnnotation {
  std::vector<std::string> processnames;
  std::optional<PlicoTerm> location;
  term::LNSubst backSubstitution;

  friend bool operator==(const ProcessParsedAnnotation&, const ProcessParsedAnnotation&) = default;
  friend std::strong_ordering operator<=>(const ProcessParsedAnnotation&,
                                          const ProcessParsedAnnotation&) = default;
};
ORVEL_RECORD(ProcessParsedAnnotation, processnames, location, backSubstitution)

// No names, no location, the empty substitution.
inline ProcessParsedAnnotation emptyAnnotation() {
  return {};
}

// a <> b: names of a then of b; b's location if present, else a's; compose(a's, b's).
ProcessParsedAnnotation combine(const ProcessParsedAnnotation& a, const ProcessParsedAnnotation& b);
// x1 <> (x2 <> (... <> (xn <> empty))).
ProcessParsedAnnotation mconcatAnnotations(const std::vector<ProcessParsedAnnotation>& xs);
// x1 <> (x2 <> (... <> xn)); the list must not be empty.
ProcessParsedAnnotation sconcatAnnotations(const std::vector<ProcessParsedAnnotation>& xs);
// x combined with itself n times; n must be at least one.
ProcessParsedAnnotation stimesAnnotation(long n, const ProcessParsedAnnotation& x);

// The location renamed by a substitution of untyped variables; names and back substitution stay.
ProcessParsedAnnotation apply(const term::LNSubst& s, const ProcessParsedAnnotation& a);

// Annotation types that carry a ProcessParsedAnnotation. Specialise for each such type; the
// annotation itself is the only one the library has.
template <class A>
struct GoodAnnotation {};

template <class A>
concept IsGoodAnnotation = requires(const A& a, const ProcessParsedAnnotation& p) {
  { GoodAnnotation<A>::get(a) } -> std::convertible_to<ProcessParsedAnnotation>;
  { GoodAnnotation<A>::set(p, a) } -> std::same_as<A>;
};

template <>
struct GoodAnnotation<ProcessParsedAnnotation> {
  static const ProcessParsedAnnotation& get(const ProcessParsedAnnotation& a) { return a; }
  static ProcessParsedAnnotation set(const ProcessParsedAnnotation& p,
                                     const ProcessParsedAnnotation&) {
    return p;
  }
  static ProcessParsedAnnotation defaultAnnotation() { return emptyAnnotation(); }
};

template <class A>
ProcessParsedAnnotation getProcessParsedAnnotation(const A& x) {
  return GoodAnnotation<A>::get(x);
}
template <class A>
A setProcessParsedAnnotation(const ProcessParsedAnnotation& p, const A& x) {
  return GoodAnnotation<A>::set(p, x);
}
template <class A>
A defaultAnnotation() {
  return GoodAnnotation<A>::defaultAnnotation();
}

template <class A, class F>
A mapProcessParsedAnnotation(F&& f, const A& x) {
  return setProcessParsedAnnotation(f(getProcessParsedAnnotation(x)), x);
}
// The value's own annotation on the left, the given one on the right.
template <class A>
A mappendProcessParsedAnnotation(const ProcessParsedAnnotation& ann, const A& x) {
  return setProcessParsedAnnotation(combine(getProcessParsedAnnotation(x), ann), x);
}
// f(s, location) as the new location; an absent location stays absent.
template <class A, class F, class S>
A applyAnn(F&& f, const S& s, const A& x) {
  ProcessParsedAnnotation p = getProcessParsedAnnotation(x);
  if (p.location) p.location = f(s, *p.location);
  return setProcessParsedAnnotation(p, x);
}

}  // namespace diduro

template <>
struct term::Apply<diduro::ProcessParsedAnnotation> {
  static diduro::ProcessParsedAnnotation apply(const LNSubst& s,
                                               const diduro::ProcessParsedAnnotation& a) {
    return diduro::apply(s, a);
  }
};
