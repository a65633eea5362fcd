// The order and equality of goals.
#include "Diduro/Guarded/Constraints.hpp"

namespace diduro {

// Orders goals of one kind by their fields, a later field deciding only when the earlier ones are
// equal; compare, max and min apply the order to whole goals.
bool operator==(const ActionG&, const ActionG&) = default;
std::strong_ordering operator<=>(const ActionG& a, const ActionG& b) {
  if (auto c = a.node <=> b.node; c != 0) return c;
  return a.action <=> b.action;
}

bool operator==(const PremiseG&, const PremiseG&) = default;
std::strong_ordering operator<=>(const PremiseG& a, const PremiseG& b) {
  if (auto c = a.prem <=> b.prem; c != 0) return c;
  return a.fact <=> b.fact;
}

bool operator==(const DisjG&, const DisjG&) = default;
std::strong_ordering operator<=>(const DisjG& a, const DisjG& b) {
  // A proper prefix comes first, so [a] sorts before [a, b].
  return std::lexicographical_compare_three_way(a.disj.getDisj.begin(), a.disj.getDisj.end(),
                                                b.disj.getDisj.begin(), b.disj.getDisj.end());
}

bool operator==(const SubtermG&, const SubtermG&) = default;
std::strong_ordering operator<=>(const SubtermG&, const SubtermG&) = default;

std::strong_ordering compare(const Goal& a, const Goal& b) {
  return a <=> b;
}
const Goal& max(const Goal& a, const Goal& b) {
  // On a tie this returns b while min returns a. Both return a reference to an argument, which
  // must outlive its use.
  return b < a ? a : b;
}
const Goal& min(const Goal& a, const Goal& b) {
  return b < a ? b : a;
}

}  // namespace diduro
