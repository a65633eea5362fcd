// Running a computation where enough stack is free. Readers of user input recurse as deep as the
// input nests, which takes far more than the default stack of a thread for inputs a user can write.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace utils {

// The bytes of stack left below the caller's frame on the calling thread.
std::size_t freeStack();

namespace stack_detail {
// Runs body(arg) on a new thread with a stack of `bytes` and waits for it; body must not throw.
// Throws std::system_error when no such thread can be started.
void runOnNewThread(std::size_t bytes, void (*body)(void*), void* arg);
}  // namespace stack_detail

// Runs f where at least `bytes` of stack are free: in place when the calling thread has them,
// otherwise on a new thread with a stack of that size, which it waits for. Gives back f's result or
// rethrows f's exception; throws std::system_error when the thread cannot be started.
template <class F>
std::invoke_result_t<F&> withStack(std::size_t bytes, F&& f) {
  using R = std::invoke_result_t<F&>;
  if (freeStack() >= bytes) return std::invoke(f);
  struct Job {
    F* f = nullptr;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    std::exception_ptr error;
    static void run(void* p) {
      auto* job = static_cast<Job*>(p);
      try {
        if constexpr (std::is_void_v<R>) {
          std::invoke(*job->f);
        } else {
          job->result.emplace(std::invoke(*job->f));
        }
      } catch (...) {
        job->error = std::current_exception();
      }
    }
  };
  Job job;
  job.f = &f;
  stack_detail::runOnNewThread(bytes, &Job::run, &job);
  if (job.error) std::rethrow_exception(job.error);
  if constexpr (!std::is_void_v<R>) return std::move(*job.result);
}

}  // namespace utils
