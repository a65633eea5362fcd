// A computation whose result is no longer wanted: the front end raises the flag (a stop signal,
// a memory limit reached), and the long loops of a proof step look at it between rounds and
// unwind with `Stopped`. The flag is one for the whole process: one search runs at a time, on as
// many threads as it likes, and every one of them is to stop.
#pragma once

#include <atomic>
#include <exception>

namespace utils {

class Stopped : public std::exception {
 public:
  const char* what() const noexcept override { return "the computation was stopped"; }
};

inline std::atomic<bool> gStopWanted{false};

inline void wantStop(bool wanted) {
  gStopWanted.store(wanted, std::memory_order_relaxed);
}

inline bool stopWanted() {
  return gStopWanted.load(std::memory_order_relaxed);
}

// Where a long loop may end early: throws `Stopped` once a stop is wanted.
inline void stopPoint() {
  if (stopWanted()) throw Stopped();
}

}  // namespace utils
