// The texts of reasons and the plain conversions between ordering atoms and node pairs.
#include "Diduro/Guarded/Constraints.hpp"

namespace diduro {

std::string_view reasonText(Reason r) {
  switch (r) {
    case Reason::Formula:
      return "formula";
    case Reason::InjectiveFacts:
      return "injective facts";
    case Reason::Fresh:
      return "fresh value";
    case Reason::Adversary:
      return "adversary";
    case Reason::NormalForm:
      return "normal form condition";
  }
  // Reached only by a value outside the enumerators, such as one cast from a stray byte.
  return "";
}

// Appends to out without parentheses, so the precedence is ignored.
void showsPrec(std::string& out, int, Reason r) {
  out += reasonText(r);
}

// Atoms that compare equal give equal pairs, as their order ignores the reason too.
std::pair<NodeId, NodeId> lessAtomToEdge(const LessAtom& a) {
  return {a._laSmaller, a._laLarger};
}

// One pair per atom, so the reserved size is exact.
std::vector<std::pair<NodeId, NodeId>> getLessRel(const std::vector<LessAtom>& as) {
  std::vector<std::pair<NodeId, NodeId>> out;
  out.reserve(as.size());
  for (const auto& a : as) out.push_back(lessAtomToEdge(a));
  return out;
}

}  // namespace diduro
