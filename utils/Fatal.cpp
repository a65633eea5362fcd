/*
 * Copies the message view into a string and throws FatalError with it.
 */
#include "utils/Fatal.hpp"

namespace utils {

void fatal(std::string_view text) {
  throw FatalError(std::string(text));
}

void unreachable(std::string_view label) {
  throw FatalError("unreachable: " + std::string(label));
}

}  // namespace utils
