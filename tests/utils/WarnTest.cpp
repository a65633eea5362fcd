#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "utils/Warn.hpp"

namespace warn_test {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(Warn, OncePerRunAcrossThreads) {
  static utils::WarnOnce deprecated;
  CaptureStderr();
  std::latch start(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      deprecated.warn("deprecated syntax");
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(deprecated.warn("deprecated syntax"));
  EXPECT_EQ(GetCapturedStderr(), "deprecated syntax\n");
  EXPECT_TRUE(deprecated.fired());
}

TEST(Warn, TraceChannelsWriteOnlyWhenEnabled) {
  utils::TraceChannels channels{"saturation"};
  channels.enable("oracle");
  channels.disable("oracle");
  int built = 0;
  CaptureStderr();
  channels.trace("saturation", "step 1");
  channels.trace("oracle", "not shown");
  channels.trace("oracle", [&] { return ++built, std::string("not built"); });
  channels.trace("saturation", [&] { return ++built, std::string("step 2"); });
  utils::debugOutput(">>> END");
  EXPECT_EQ(GetCapturedStderr(), "[saturation] step 1\n[saturation] step 2\n>>> END\n");
  EXPECT_EQ(built, 1);
}

}  // namespace warn_test
