// Where the benchmarks find the project's files (examples, fixtures) whatever folder they run
// from.
#pragma once

#include <string>

namespace orvel::bench {

// The source folder the benchmarks were built from.
const char* sourceRoot();

// The project file at `relative` (to the source folder), or the file the environment variable
// `override` names when it is set.
std::string projectFile(const char* relative, const char* override);

}  // namespace orvel::bench
