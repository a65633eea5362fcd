#include "tools/support/Memory.hpp"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "utils/Parallel.hpp"

// jemalloc's control, where the program is linked with it.
extern "C" int mallctl(const char*, void*, std::size_t*, void*, std::size_t) __attribute__((weak));

namespace orvel {

namespace {

std::size_t pageSize() {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A "KEY: N kB" line of a /proc file, in bytes.
std::size_t procKiloBytes(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key + ":")) continue;
    std::istringstream words(line.substr(key.size() + 1));
    std::size_t kb = 0;
    if (words >> kb) return kb << 10;
  }
  return 0;
}

// The memory limit of the process's cgroup (v2, else v1); none when there is none.
std::optional<std::size_t> cgroupLimit() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  std::vector<std::string> files;
  while (std::getline(groups, line)) {
    if (line.starts_with("0::")) files.push_back("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
    const auto memory = line.find(":memory:");
    if (memory != std::string::npos)
      files.push_back("/sys/fs/cgroup/memory" + line.substr(memory + 8) + "/memory.limit_in_bytes");
  }
  files.push_back("/sys/fs/cgroup/memory.max");
  for (const auto& f : files) {
    std::ifstream in(f);
    std::string value;
    if (!(in >> value) || value == "max") continue;
    try {
      const unsigned long long n = std::stoull(value);
      // cgroup v1 says "no limit" with a number near the largest one.
      if (n > 0 && n < (1ULL << 60)) return static_cast<std::size_t>(n);
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

std::size_t physicalBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  return pages > 0 ? static_cast<std::size_t>(pages) * pageSize() : 0;
}

}  // namespace

MemoryLimits memoryLimits(std::optional<std::size_t> maxMemory) {
  MemoryLimits out;
  if (maxMemory) {
    out.resident = maxMemory;
  } else {
    std::size_t cap = physicalBytes() / 10 * 9;
    if (const auto group = cgroupLimit()) cap = std::min(cap, *group / 10 * 9);
    if (cap > 0) out.resident = cap;
    if (physicalBytes() > 0) out.availableFloor = physicalBytes() / 50;
  }
  rlimit as{};
  if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    const std::size_t limit = as.rlim_cur;
    // Room for thread stacks, Maude's replies and the allocations of the last 100 ms.
    const std::size_t room = std::max<std::size_t>(limit / 6, std::size_t{96} << 20);
    out.mapped = limit > room * 2 ? limit - room : limit / 2;
  }
  return out;
}

std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * pageSize();
}

std::size_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) return 0;
  std::size_t mapped = pages * pageSize();
  if (mallctl != nullptr) {
    std::uint64_t epoch = 1;
    std::size_t retained = 0;
    std::size_t size = sizeof retained;
    if (mallctl("epoch", nullptr, nullptr, &epoch, sizeof epoch) == 0 &&
        mallctl("stats.retained", &retained, &size, nullptr, 0) == 0 && retained < mapped)
      mapped -= retained;
  }
  return mapped;
}

std::size_t availableBytes() {
  return procKiloBytes("/proc/meminfo", "MemAvailable");
}

std::size_t startableThreads(std::size_t wanted, std::size_t stackBytes) {
  rlimit as{};
  if (wanted <= 1 || ::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY)
    return wanted;
  wanted =
      std::clamp<std::size_t>(as.rlim_cur / 4 / std::max<std::size_t>(stackBytes, 1), 1, wanted);
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return 1;
  ::pthread_attr_setstacksize(&attr, stackBytes);
  std::vector<pthread_t> started;
  for (std::size_t i = 1; i < wanted; ++i) {
    pthread_t t;
    if (::pthread_create(
            &t, &attr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
      break;
    started.push_back(t);
  }
  ::pthread_attr_destroy(&attr);
  for (pthread_t t : started) ::pthread_join(t, nullptr);
  return started.size() + 1;
}

void startWorkersEarly(std::size_t threads) {
  rlimit as{};
  if (threads <= 1 || ::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return;
  // The workers' stacks are the deep ones of the parallel helpers: set before any worker starts.
  utils::deepWorkerStacks();
  // One task per thread, each waiting for the others: every worker joins in. Not for ever: a pool
  // that stays smaller has started what it could.
  std::atomic<std::size_t> arrived{0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  tbb::parallel_for(
      std::size_t{0}, threads, std::size_t{1},
      [&](std::size_t) {
        ++arrived;
        while (arrived.load() < threads && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      tbb::simple_partitioner{});
}

}  // namespace orvel
