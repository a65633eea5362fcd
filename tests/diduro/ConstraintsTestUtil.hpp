// Index types standing in for the rule model's premise and conclusion indices, with the same
// debug texts, encodings and traversals, and the goal and edge types over them.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "Diduro/Constraint/System/Constraints.hpp"
#include "utils/Doc.hpp"

namespace diduro::ctest {

struct PIdx {
  std::int64_t getPremIdx;
  friend bool operator==(const PIdx&, const PIdx&) = default;
  friend auto operator<=>(const PIdx&, const PIdx&) = default;
};
ORVEL_RECORD_NAMED(PIdx, "PremIdx", getPremIdx)

struct CIdx {
  std::int64_t getConcIdx;
  friend bool operator==(const CIdx&, const CIdx&) = default;
  friend auto operator<=>(const CIdx&, const CIdx&) = default;
};
ORVEL_RECORD_NAMED(CIdx, "ConcIdx", getConcIdx)

// A rule instance that prints as a fixed document.
struct Inst {
  utils::Doc doc;
};
inline utils::Doc prettyRuleACInst(const Inst& r) { return r.doc; }

using Edge = EdgeOf<CIdx, PIdx>;
using Goal = GoalOf<CIdx, PIdx>;
using ChainG = ChainGOf<CIdx, PIdx>;
using PremiseG = PremiseGOf<PIdx>;

inline NodeId node(const std::string& n, int i = 0) { return NodeId(n, term::LSortNode, i); }
inline NodeRef<CIdx> conc(const NodeId& v, std::int64_t i) { return {v, CIdx{i}}; }
inline NodeRef<PIdx> prem(const NodeId& v, std::int64_t i) { return {v, PIdx{i}}; }

}  // namespace diduro::ctest

namespace term {
template <>
struct HasFrees<diduro::ctest::PIdx> : NoFrees<diduro::ctest::PIdx> {};
template <>
struct HasFrees<diduro::ctest::CIdx> : NoFrees<diduro::ctest::CIdx> {};
template <>
struct Apply<diduro::ctest::PIdx> : ApplyNothing<diduro::ctest::PIdx> {};
template <>
struct Apply<diduro::ctest::CIdx> : ApplyNothing<diduro::ctest::CIdx> {};
}  // namespace term

namespace std {
// Readable failures: goals print as their debug text.
inline void PrintTo(const diduro::ctest::Goal& g, std::ostream* os) { *os << utils::show(g); }
}  // namespace std
