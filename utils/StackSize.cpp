#include "utils/StackSize.hpp"

#include <algorithm>

#include "utils/Parsec.hpp"

namespace utils {

namespace {

// The stack one nesting level takes at most, over every recursive construct of the term and
// formula grammars with every operator level of the term grammar on: measured 7.4 KiB optimised and
// 22.6 KiB with the sanitizers (unoptimised), reserved here with a margin for growing grammars.
// The base covers the frames around the deepest level (the entry point, an atom, a literal, the
// error of a failed read).
// g++ defines __SANITIZE_ADDRESS__ under the address sanitizer; clang tells only through
// __has_feature, whichever way the sanitizer was switched on.
#if defined(__SANITIZE_ADDRESS__)
#define ORVEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(ORVEL_ADDRESS_SANITIZER) || !defined(__OPTIMIZE__)
constexpr std::size_t kStackPerLevel = 40 << 10;
#else
constexpr std::size_t kStackPerLevel = 12 << 10;
#endif
constexpr std::size_t kStackBase = 1 << 20;

}  // namespace

std::size_t stackForLevels(std::size_t levels) {
  return kStackBase + std::min(levels, parsec::kMaxNesting) * kStackPerLevel;
}

std::size_t deepStack() {
  return stackForLevels(parsec::kMaxNesting);
}

}  // namespace utils
