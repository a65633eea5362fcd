// A memoised value computed on first use, at most once, safely from several threads: readers that
// arrive during the computation wait for it. A computation that throws stores its exception, and
// every read rethrows it. Copies share the one cell. A computation must not read its own cell.
#pragma once

#include <oneapi/tbb/task_arena.h>

#include <atomic>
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
    std::call_once(l.cell_->once, [] {});
    l.cell_->done.store(true, std::memory_order_release);
    return l;
  }

  // The value, computing it if nobody has; rethrows the computation's exception.
  const T& get() const {
    Cell& c = *cell_;
    std::call_once(c.once, [&c] {
      // Isolated, so that a thread waiting inside the computation for parallel work never picks
      // up an outer task that reads this same cell (which would wait on itself).
      tbb::this_task_arena::isolate([&c] {
        try {
          c.value.emplace(c.compute());
        } catch (...) {
          c.error = std::current_exception();
        }
      });
      c.compute = nullptr;  // frees whatever the computation captured
      c.done.store(true, std::memory_order_release);
    });
    if (c.error) std::rethrow_exception(c.error);
    return *c.value;
  }

  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }

  // Whether the computation has finished (with a value or an exception).
  bool isComputed() const { return cell_->done.load(std::memory_order_acquire); }

 private:
  Lazy() = default;

  struct Cell {
    explicit Cell(std::function<T()> f) : compute(std::move(f)) {}
    std::once_flag once;
    std::function<T()> compute;
    std::optional<T> value;
    std::exception_ptr error;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<Cell> cell_;
};

}  // namespace utils
