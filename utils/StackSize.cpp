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
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr std::size_t kStackPerLevel = 40 << 10;
#else
constexpr std::size_t kStackPerLevel = 12 << 10;
#endif
constexpr std::size_t kStackBase = 1 << 20;

}  // namespace

std::size_t stackForLevels(std::size_t levels) {
  return kStackBase + std::min(levels, parsec::kMaxNesting) * kStackPerLevel;
}

std::size_t deepStack() { return stackForLevels(parsec::kMaxNesting); }

}  // namespace utils
