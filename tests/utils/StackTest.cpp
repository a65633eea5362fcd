#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "utils/Stack.hpp"

namespace stack_test {

TEST(Stack, RunsInPlaceWhenTheStackSuffices) {
  const auto caller = std::this_thread::get_id();
  EXPECT_GT(utils::freeStack(), std::size_t{64} << 10);
  EXPECT_EQ(utils::withStack(std::size_t{16} << 10, [&] { return std::this_thread::get_id(); }),
            caller);
}

TEST(Stack, RunsOnAThreadWithTheStackAskedFor) {
  const std::size_t big = std::size_t{1} << 30;  // more than any default stack
  const auto caller = std::this_thread::get_id();
  std::size_t freeThere = 0;
  const auto there = utils::withStack(big, [&] {
    freeThere = utils::freeStack();
    // Asked again with no more, the thread runs it in place.
    EXPECT_EQ(utils::withStack(big / 2, [] { return std::this_thread::get_id(); }),
              std::this_thread::get_id());
    return std::this_thread::get_id();
  });
  EXPECT_NE(there, caller);
  EXPECT_GE(freeThere, big);

  // Values move out, exceptions come back as they were thrown, a void body runs.
  EXPECT_EQ(*utils::withStack(big, [] { return std::make_unique<int>(7); }), 7);
  EXPECT_THROW(utils::withStack(big, []() -> int { throw std::out_of_range("x"); }),
               std::out_of_range);
  int ran = 0;
  utils::withStack(big, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

}  // namespace stack_test
