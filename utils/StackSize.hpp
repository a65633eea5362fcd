// How much stack the walks over what the readers accept take: the readers themselves, and the
// printing, converting and solving that recurse over the terms and formulas they read.
#pragma once

#include <cstddef>

namespace utils {

// The stack a computation takes at most when it recurses `levels` deep (at most
// parsec::kMaxNesting, past which a read ends with a parse error).
std::size_t stackForLevels(std::size_t levels);

// The stack for the deepest input the readers accept: the front end's thread runs on it, and so
// does every worker thread of the library's parallel helpers.
std::size_t deepStack();

}  // namespace utils
