// Recursion as deep as a proof: proofs are trees of unbounded depth (a chain of ten thousand steps
// is an ordinary stored proof), and every walk that recurses once per level goes through `deep`,
// which moves the rest of the walk to a thread with a large stack when the current one runs low.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "utils/Stack.hpp"

namespace diduro {

// Below this much free stack a walk continues elsewhere; one level of any walk here takes far less.
inline constexpr std::size_t kProofStackReserve = std::size_t{256} << 10;
// The stack of a continuation thread: some ten thousand further levels of the heaviest walk.
inline constexpr std::size_t kProofStackChunk = std::size_t{64} << 20;

// f(), run in place while enough stack is free, else on a new thread with a fresh large stack.
template <class F>
std::invoke_result_t<F&> deep(F&& f) {
  if (utils::freeStack() >= kProofStackReserve) return f();
  return utils::withStack(kProofStackChunk, std::forward<F>(f));
}

}  // namespace diduro
