// Finding the calling thread's stack and starting threads with a stack of a given size.
#include "utils/Stack.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace utils {

namespace {

// The lowest usable address of the calling thread's stack, looked up once per thread (for the
// main thread the lookup reads the process's memory map). A thread whose stack cannot be found
// counts as having none free.
std::uintptr_t stackLow() {
  thread_local const std::uintptr_t low = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
      return std::numeric_limits<std::uintptr_t>::max();
    void* addr = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0 &&
                    pthread_attr_getguardsize(&attr, &guard) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) return std::numeric_limits<std::uintptr_t>::max();
    return reinterpret_cast<std::uintptr_t>(addr) + guard;
  }();
  return low;
}

// What a new thread's stack holds besides the bytes asked for: its thread-local storage, and the
// frames between its start and the body.
constexpr std::size_t kThreadOverhead = std::size_t{256} << 10;

}  // namespace

std::size_t freeStack() {
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::uintptr_t low = stackLow();
  return here > low ? here - low : 0;
}

void stack_detail::runOnNewThread(std::size_t bytes, void (*body)(void*), void* arg) {
  struct Start {
    void (*body)(void*);
    void* arg;
  } start{body, arg};
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t size = std::max<std::size_t>(bytes + kThreadOverhead, PTHREAD_STACK_MIN);
  size = (size + page - 1) / page * page;
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, size);
    pthread_t thread;
    if (rc == 0) {
      rc = pthread_create(
          &thread, &attr,
          [](void* p) -> void* {
            auto* s = static_cast<Start*>(p);
            s->body(s->arg);
            return nullptr;
          },
          &start);
    }
    pthread_attr_destroy(&attr);
    if (rc == 0) rc = pthread_join(thread, nullptr);
  }
  if (rc != 0)
    throw std::system_error(
        rc, std::generic_category(),
        "cannot start a thread with a stack of " + std::to_string(size) + " bytes");
}

}  // namespace utils
