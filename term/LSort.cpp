// Texts and the subsort order of sorts.
#include "term/LSort.hpp"

#include "utils/Fatal.hpp"

namespace term {

// Gives the texts of sorts (debug name, suffix word, prefix character) and the partial order
// between them. The three text functions share one form: a switch with a case for each enumerator,
// then a call to utils::unreachable for values outside the enum. sortCompare stands apart from
// them and returns an empty optional for incomparable pairs.
std::string_view sortName(LSort s) {
  switch (s) {
    case LSortPub:
      return "LSortPub";
    case LSortFresh:
      return "LSortFresh";
    case LSortMsg:
      return "LSortMsg";
    case LSortNode:
      return "LSortNode";
    case LSortNat:
      return "LSortNat";
  }
  utils::unreachable("sortName");
}

std::string_view sortSuffix(LSort s) {
  switch (s) {
    case LSortPub:
      return "pub";
    case LSortFresh:
      return "fresh";
    case LSortMsg:
      return "msg";
    case LSortNode:
      return "node";
    case LSortNat:
      return "nat";
  }
  utils::unreachable("sortSuffix");
}

char sortPrefix(LSort s) {
  switch (s) {
    case LSortPub:
      return '$';
    case LSortFresh:
      return '~';
    case LSortMsg:
      return '\0';
    case LSortNode:
      return '#';
    case LSortNat:
      return '%';
  }
  utils::unreachable("sortPrefix");
}

std::optional<std::strong_ordering> sortCompare(LSort a, LSort b) {
  if (a == b) return std::strong_ordering::equal;
  // Must come before the message tests: otherwise LSortMsg against LSortNode would give greater
  // instead of no order.
  if (a == LSortNode || b == LSortNode) return std::nullopt;
  if (a == LSortMsg) return std::strong_ordering::greater;
  if (b == LSortMsg) return std::strong_ordering::less;
  return std::nullopt;
}

}  // namespace term
