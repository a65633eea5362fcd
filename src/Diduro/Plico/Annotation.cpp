// Combination and substitution of process annotations.
#include "Diduro/Plico/Annotation.hpp"

namespace diduro {

// Merges annotations and renames their locations. combine holds the merge rule, and the list and
// repeat forms are right folds over it; apply stands apart and changes the location only.
ProcessParsedAnnotation combine(const ProcessParsedAnnotation& a,
                                const ProcessParsedAnnotation& b) {
  ProcessParsedAnnotation out;
  out.processnames.reserve(a.processnames.size() + b.processnames.size());
  out.processnames = a.processnames;
  out.processnames.insert(out.processnames.end(), b.processnames.begin(), b.processnames.end());
  out.location = b.location ? b.location : a.location;
  out.backSubstitution = term::compose(a.backSubstitution, b.backSubstitution);
  return out;
}

ProcessParsedAnnotation mconcatAnnotations(const std::vector<ProcessParsedAnnotation>& xs) {
  ProcessParsedAnnotation acc = emptyAnnotation();
  // The walk runs from the back, so each element goes on the left to keep the names in list order:
  // [a, b] yields combine(a, combine(b, empty)).
  for (auto it = xs.rbegin(); it != xs.rend(); ++it) acc = combine(*it, acc);
  return acc;
}

ProcessParsedAnnotation sconcatAnnotations(const std::vector<ProcessParsedAnnotation>& xs) {
  // Must come before xs.back() and rbegin() + 1, which are undefined on an empty vector.
  if (xs.empty()) throw utils::FatalError("sconcat: empty list of annotations");
  ProcessParsedAnnotation acc = xs.back();
  for (auto it = xs.rbegin() + 1; it != xs.rend(); ++it) acc = combine(*it, acc);
  return acc;
}

ProcessParsedAnnotation stimesAnnotation(long n, const ProcessParsedAnnotation& x) {
  if (n < 1) throw utils::FatalError("stimes: positive multiplier expected");
  ProcessParsedAnnotation acc = x;
  // Runs n - 1 times, since acc already holds one x: n = 3 lists the names of x three times.
  for (long i = 1; i < n; ++i) acc = combine(x, acc);
  return acc;
}

ProcessParsedAnnotation apply(const term::LNSubst& s, const ProcessParsedAnnotation& a) {
  if (!a.location) return a;
  ProcessParsedAnnotation out = a;
  out.location = apply(s, *a.location);
  return out;
}

}  // namespace diduro
