// The printed form of constraint systems and sources: the dependency-graph sections, then the
// non-graph sections, with a comment per goal that tells its number, origin and usefulness.
#pragma once

#include "Diduro/Constraint/System.hpp"
#include "utils/Doc.hpp"

namespace diduro {

// "nodes", "actions", "edges", "less", "unsolved constraints", then `prettyNonGraphSystem`.
utils::Doc prettySystem(const System& s);
// "last", "formulas", "subterms", "equations", "lemmas", "allowed cases", "solved formulas",
// "unsolved constraints", "solved constraints", apart.
utils::Doc prettyNonGraphSystem(const System& s);
// The goal, then "Case 1:", "Case 2:", ... each with its whole system; case names are not shown.
utils::Doc prettySource(const Source& src);

}  // namespace diduro
