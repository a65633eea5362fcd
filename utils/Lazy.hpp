// A memoised value computed on first use, at most once, safely from several threads: readers that
// arrive during the computation wait for it. A computation that throws stores its exception, and
// every read rethrows it. Copies share the one cell. A computation must not read its own cell.
#pragma once

#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace utils {

template <class T>
class Lazy {
 public:
  // `compute` runs at most once, on the thread of the first reader.
  template <class F>
  requires std::is_invocable_r_v<T, F&>
  explicit Lazy(F compute)
      : cell_(std::make_shared<Cell>(std::function<T()>(std::move(compute)))) {}

  // A value that is already there.
  static Lazy ready(T value) {
    Lazy l;
    l.cell_ = std::make_shared<Cell>(std::function<T()>{});
    l.cell_->value.emplace(std::move(value));
    l.cell_->state.store(kDone, std::memory_order_release);
    return l;
  }

  // The value, computing it if nobody has; rethrows the computation's exception. Once computed, a
  // read is one atomic load: solver steps read lazy values by the hundred per step.
  const T& get() const {
    Cell& c = *cell_;
    if (c.state.load(std::memory_order_acquire) != kDone) c.run();
    if (c.error) std::rethrow_exception(c.error);
    return *c.value;
  }

  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

  // Whether the computation has finished (with a value or an exception).
  bool isComputed() const { return cell_->state.load(std::memory_order_acquire) == kDone; }

 private:
  Lazy() = default;

  enum State : int { kIdle, kRunning, kDone };

  // A plain mutex and condition variable rather than std::call_once: the first read then costs
  // no system call when nobody waits (glibc's once wakes its futex unconditionally).
  struct Cell {
    explicit Cell(std::function<T()> f) : compute(std::move(f)) {}

    void run() {
      std::unique_lock<std::mutex> lock(mutex);
      if (state.load(std::memory_order_relaxed) == kRunning)
        done.wait(lock, [this] { return state.load(std::memory_order_relaxed) == kDone; });
      if (state.load(std::memory_order_relaxed) == kDone) return;
      state.store(kRunning, std::memory_order_relaxed);
      lock.unlock();
      // Isolated, so that a thread waiting inside the computation for parallel work never picks
      // up an outer task that reads this same cell (which would wait on itself).
      tbb::this_task_arena::isolate([this] {
        try {
          value.emplace(compute());
        } catch (...) {
          error = std::current_exception();
        }
      });
      compute = nullptr;  // frees whatever the computation captured
      lock.lock();
      state.store(kDone, std::memory_order_release);
      done.notify_all();
    }

    std::mutex mutex;
    std::condition_variable done;
    std::atomic<int> state{kIdle};
    std::function<T()> compute;
    std::optional<T> value;
    std::exception_ptr error;
  };
  std::shared_ptr<Cell> cell_;
};

}  // namespace utils
