// An order-preserving parallel map over independent values. The result is the one a sequential
// map would give, whatever the scheduling: results stay in input order, and when calls throw,
// the exception of the first throwing element in input order propagates.
#pragma once

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace utils {

// Makes every worker thread the library's parallel work runs on start with `deepStack()` bytes of
// stack, as the front end's own thread has: the work walks terms as deep as the reader accepts,
// far deeper than a default worker stack holds. Set once for the life of the process, before the
// first worker starts (workers started earlier keep their stacks); every parallel helper calls it.
void deepWorkerStacks();

template <class F, class T>
auto parallelMap(F f, const std::vector<T>& xs) {
  deepWorkerStacks();
  using R = std::decay_t<std::invoke_result_t<F&, const T&>>;
  const std::size_t n = xs.size();
  std::vector<std::optional<R>> results(n);
  std::vector<std::exception_ptr> errors(n);
  // Elements after a known failure need not run: their results are never used. Elements before
  // it must, since one of them may fail too and its exception comes first.
  std::atomic<std::size_t> firstFailure{n};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      if (i > firstFailure.load(std::memory_order_relaxed)) return;
      try {
        results[i].emplace(std::invoke(f, xs[i]));
      } catch (...) {
        errors[i] = std::current_exception();
        std::size_t seen = firstFailure.load(std::memory_order_relaxed);
        while (i < seen && !firstFailure.compare_exchange_weak(seen, i)) {
        }
      }
    }
  });
  if (std::size_t i = firstFailure.load(); i < n) std::rethrow_exception(errors[i]);
  std::vector<R> out;
  out.reserve(n);
  for (auto& r : results) out.push_back(std::move(*r));
  return out;
}

}  // namespace utils
