/*
 * Joins relative paths to a root fixed at build time; a set override, even empty, is returned
 * unchanged.
 */
#include "bench/support/SourceRoot.hpp"

#include <cstdlib>

namespace orvel::bench {

const char* sourceRoot() {
  return ORVEL_SOURCE_ROOT;
}

std::string projectFile(const char* relative, const char* override) {
  if (const char* given = std::getenv(override)) return given;
  return std::string(sourceRoot()) + "/" + relative;
}

}  // namespace orvel::bench
