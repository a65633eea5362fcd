/*
 * Holds one process-wide flag, initially on; relaxed atomics suffice because it publishes no other
 * data.
 */
#include "utils/DebugChecks.hpp"

#include <atomic>

namespace utils {

namespace {
std::atomic<bool> crossChecksOn{true};
}  // namespace

bool crossChecks() {
  return crossChecksOn.load(std::memory_order_relaxed);
}

void setCrossChecks(bool on) {
  crossChecksOn.store(on, std::memory_order_relaxed);
}

}  // namespace utils
