// Sorts of names.
#include "term/Name.hpp"

#include "utils/Fatal.hpp"

namespace term {

LSort sortOfName(const Name& n) {
  switch (n.tag) {
    case FreshName:
      return LSortFresh;
    case PubName:
      return LSortPub;
    case NodeName:
      return LSortNode;
    case NatName:
      return LSortNat;
    case FrozenName: {
      // The identifier starts with the frozen variable's sort name ("LSortMsg:x:3").
      for (int s = 0; s < kSortCount; ++s) {
        auto sort = static_cast<LSort>(s);
        auto nm = sortName(sort);
        if (n.ident.size() > nm.size() && n.ident.compare(0, nm.size(), nm) == 0 &&
            n.ident[nm.size()] == ':')
          return sort;
      }
      return LSortMsg;
    }
  }
  utils::unreachable("sortOfName");
}

}  // namespace term
