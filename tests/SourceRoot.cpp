/*
 * Hands tests the source root fixed at compile time through ORVEL_SOURCE_ROOT.
 */
#include "tests/SourceRoot.hpp"

namespace orvel::testing {
const char* sourceRoot() {
  return ORVEL_SOURCE_ROOT;
}
}  // namespace orvel::testing
