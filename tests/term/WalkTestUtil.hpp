// Terms for the walk tests: shared within themselves, towers, and a keeper for terms too deep to
// drop while a test runs.
#pragma once

#include <memory>
#include <vector>

#include "term/LTerm.hpp"

namespace walk_test {

using namespace term;

const NoEq kF{"f", 2, Public, Constructor};
const NoEq kH{"h", 1, Public, Constructor};

inline LNTerm v(const char* n, int i = 0) {
  return varTerm(LVar(n, LSortMsg, i));
}
inline LVar lv(const char* n, int i = 0) {
  return LVar(n, LSortMsg, i);
}
inline LNTerm f(const LNTerm& a, const LNTerm& b) {
  return fAppNoEq(kF, {a, b});
}
inline LNTerm h(const LNTerm& a) {
  return fAppNoEq(kH, {a});
}

// s_0 = base, s_d = f(s_{d-1}, s_{d-1}): d + 1 nodes, 2^(d+1) - 1 as a tree.
inline LNTerm dag(const LNTerm& base, int d) {
  LNTerm t = base;
  for (int i = 0; i < d; ++i) t = f(t, t);
  return t;
}

// h applied `depth` times.
inline LNTerm tower(const LNTerm& base, int depth) {
  LNTerm t = base;
  for (int i = 0; i < depth; ++i) t = h(t);
  return t;
}

// Terms 100,000 levels deep are built here and kept for the rest of the run (reachable from a
// static, so not reported as leaks): dropping one releases its nodes recursively, which such
// depths overflow until node release is iterative.
template <class T>
const T& keep(T x) {
  static auto* held = new std::vector<std::shared_ptr<const void>>;
  auto p = std::make_shared<const T>(std::move(x));
  held->push_back(p);
  return *p;
}

}  // namespace walk_test
