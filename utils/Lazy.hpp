// A memoised value computed on first use, at most once, safely from several threads: readers that
// arrive during the computation wait for it. A computation that throws stores its exception, and
// every read rethrows it. Copies share the one cell. A computation must not read its own cell.
#pragma once

#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace utils {

template <class T>
class Lazy {
  struct Cell;

 public:
  // `compute` runs at most once, on the thread of the first reader.
  // A Lazy is never its own computation: copying one must not even ask whether it is invocable,
  // which for a Lazy of a type holding Lazies depends on the copy being declared.
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, Lazy> &&
           std::is_invocable_r_v<T, F&>) explicit Lazy(F compute)
      : cell_(std::make_shared<Computed<F>>(std::move(compute))) {}

  // A value that is already there.
  static Lazy ready(T value) {
    Lazy l;
    l.cell_ = std::make_shared<Ready>(std::move(value));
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
  // Whether some thread is computing the value right now (a reader would wait).
  bool isRunning() const { return cell_->state.load(std::memory_order_acquire) == kRunning; }

  // A handle to the value that keeps the cell alive and copies nothing (computes it first;
  // rethrows the computation's exception).
  std::shared_ptr<const T> share() const {
    const T& v = get();
    return std::shared_ptr<const T>(cell_, &v);
  }

  // ---- for owners that build structures of cells (proof trees) --------------------------------

  // Whether both share one cell.
  bool sameCell(const Lazy& o) const noexcept { return cell_ == o.cell_; }
  // Whether this handle alone holds its cell (false for a moved-from handle).
  bool sole() const noexcept { return cell_ && cell_.use_count() == 1; }
  // The computed value of a cell this handle alone holds, for taking it apart before the cell
  // goes; null when others hold the cell, it is not computed, or the computation failed.
  T* soleValue() noexcept {
    if (!sole() || !isComputed() || cell_->error) return nullptr;
    return &*cell_->value;
  }

  // A handle that does not keep the cell alive.
  class Weak {
   public:
    // The cell as a Lazy, when somebody still holds it.
    std::optional<Lazy> lock() const noexcept {
      if (std::shared_ptr<Cell> c = cell_.lock()) return Lazy(std::move(c));
      return std::nullopt;
    }
    bool expired() const noexcept { return cell_.expired(); }

   private:
    friend class Lazy;
    explicit Weak(std::weak_ptr<Cell> c) : cell_(std::move(c)) {}
    std::weak_ptr<Cell> cell_;
  };
  Weak weak() const { return Weak(cell_); }

 private:
  Lazy() = default;
  explicit Lazy(std::shared_ptr<Cell> c) : cell_(std::move(c)) {}

  enum State : int { kIdle, kRunning, kDone };

  // One allocation per value: the computation lives inside the cell (no std::function), and the
  // state is an atomic waited on directly, no mutex or condition variable. A proof tree has one
  // cell per node, so the cell's size and its first read are paid per node. Waking costs a system
  // call only when somebody waits.
  struct Cell {
    Cell() = default;
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
    virtual ~Cell() = default;

    virtual T make() = 0;
    // Frees whatever the computation captured.
    virtual void drop() noexcept = 0;

    void run() {
      int s = state.load(std::memory_order_acquire);
      for (;;) {
        if (s == kDone) return;
        if (s == kIdle) {
          if (state.compare_exchange_weak(s, kRunning, std::memory_order_acquire)) break;
          continue;
        }
        state.wait(kRunning, std::memory_order_acquire);
        s = state.load(std::memory_order_acquire);
      }
      // Isolated, so that a thread waiting inside the computation for parallel work never picks
      // up an outer task that reads this same cell (which would wait on itself).
      tbb::this_task_arena::isolate([this] {
        try {
          value.emplace(make());
        } catch (...) {
          error = std::current_exception();
        }
      });
      drop();
      state.store(kDone, std::memory_order_release);
      state.notify_all();
    }

    std::atomic<int> state{kIdle};
    std::optional<T> value;
    std::exception_ptr error;
  };

  template <class F>
  struct Computed final : Cell {
    explicit Computed(F f) : compute(std::move(f)) {}
    T make() override { return (*compute)(); }
    void drop() noexcept override { compute.reset(); }
    std::optional<F> compute;
  };

  struct Ready final : Cell {
    explicit Ready(T v) {
      this->value.emplace(std::move(v));
      this->state.store(kDone, std::memory_order_relaxed);
    }
    T make() override { std::abort(); }  // never called: the cell is done
    void drop() noexcept override {}
  };

  std::shared_ptr<Cell> cell_;
};

}  // namespace utils
