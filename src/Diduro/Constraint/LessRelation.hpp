// The ordering relation of a system indexed for repeated reachability questions: shared by
// `AlwaysBefore` and the open-goal listing, which builds its own index beside other lazy values.
#pragma once

#include <set>
#include <vector>

#include "Diduro/Constraint/System.hpp"

namespace diduro {

// Each pair's ends numbered in ascending node order, with each node's successors.
AlwaysBefore::Relation indexLessRelation(const std::vector<NodePair>& pairs);

// Whether i must come before j: i is j, (i, j) is an ordering atom, or j is reachable from i.
bool alwaysBeforeIn(const AlwaysBefore::Relation& r, const std::set<NodePair>& lessPairs,
                    const NodeId& i, const NodeId& j);

}  // namespace diduro
