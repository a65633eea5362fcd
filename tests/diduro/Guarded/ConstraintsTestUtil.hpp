// Builders for constraint-atom tests: node variables and their premise and conclusion references.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "Diduro/Guarded/Constraints.hpp"

namespace diduro::ctest {

inline NodeId node(const std::string& n, int i = 0) {
  return NodeId(n, term::LSortNode, i);
}
inline NodeConc conc(const NodeId& v, std::int64_t i) {
  return {v, ConcIdx{i}};
}
inline NodePrem prem(const NodeId& v, std::int64_t i) {
  return {v, PremIdx{i}};
}

}  // namespace diduro::ctest

namespace std {
// Readable failures: goals print as their debug text.
inline void PrintTo(const diduro::Goal& g, std::ostream* os) {
  *os << utils::show(g);
}
}  // namespace std
