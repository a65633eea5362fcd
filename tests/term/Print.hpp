// Test failure messages show terms, variables and substitutions by their display texts.
#pragma once

#include <ostream>

#include "term/Codec.hpp"

namespace term {
template <class L>
void PrintTo(const Term<L>& t, std::ostream* os) {
  *os << utils::show(t);
}
inline void PrintTo(const LVar& v, std::ostream* os) {
  *os << utils::show(v);
}
template <class K, class V>
void PrintTo(const Subst<K, V>& s, std::ostream* os) {
  *os << utils::show(s);
}
}  // namespace term
