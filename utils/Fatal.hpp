// Internal invariant violations. A FatalError carries the exact text of the failed operation; the
// library never catches it, front ends do.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace utils {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& text) : std::runtime_error(text) {}
};

[[noreturn]] void fatal(std::string_view text);

// A case the code's own logic rules out; the label names the place.
[[noreturn]] void unreachable(std::string_view label);

}  // namespace utils
