// How much memory a run may take before a lemma's search is stopped, and how many threads can
// start at all. A search that ran into the kernel's OOM killer or an address-space limit would
// end the whole run with a signal or a failed allocation; stopped here, the lemma ends as
// "analysis incomplete (memory limit)" and the run goes on.
#pragma once

#include <cstddef>
#include <optional>

namespace orvel {

struct MemoryLimits {
  // The resident size at which a search stops: --max-memory when given, else nine tenths of the
  // physical memory and of the limit of the process's cgroup, the smaller one.
  std::optional<std::size_t> resident;
  // Without --max-memory: the memory the system has left (MemAvailable) below which a search
  // stops, a fiftieth of the physical memory.
  std::optional<std::size_t> availableFloor;
  // Under an address-space limit (ulimit -v): the mapped size at which a search stops, room left
  // for the threads' stacks and Maude's pipes.
  std::optional<std::size_t> mapped;
};
MemoryLimits memoryLimits(std::optional<std::size_t> maxMemory);

// The resident size; the mapped size less what the allocator keeps mapped for reuse (what an
// address-space limit runs into); the memory the system has left. 0 when unknown.
std::size_t residentBytes();
std::size_t mappedBytes();
std::size_t availableBytes();

// How many of `wanted` threads (the calling one among them) to run, at least 1. Under an
// address-space limit no more than can start now with the given stack (each is started and ended
// again), and no more than leave three quarters of the limit to everything else: a worker thread
// that cannot start later ends the run, and at half of a small limit a search stopped at its
// memory limit could still leave a worker without room (seen under ulimit -v 500000 on a loaded
// machine).
std::size_t startableThreads(std::size_t wanted, std::size_t stackBytes);

// Under an address-space limit, makes the parallel helpers' worker threads start now, while
// there is room for their stacks: started later, when a search has taken the room, one that
// cannot start ends the run. Elsewhere they start when first needed.
void startWorkersEarly(std::size_t threads);

}  // namespace orvel
