// The variables a free substitution binds beyond a marked version, for the passes that look up
// the elements holding each of them; apart from FreeSubst.hpp, which most of the library reads.
#pragma once

#include <vector>

#include "Diduro/Tools/FreeSubst.hpp"

namespace diduro {

// Appends to `out` the variables `s` binds in addition to the marked version, newest first, and
// says whether there is such a list: false (and `out` untouched) exactly when
// `s.boundSince(m)` is nothing.
bool varsBoundSince(const FreeSubst& s, const FreeSubst::Mark& m, std::vector<term::LVar>& out);

}  // namespace diduro
