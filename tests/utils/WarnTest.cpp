/*
 * Checks that warnings and progress lines reach standard error once per run even when eight
 * threads write them together, and that trace channels write only while enabled. Each test
 * captures standard error, drives the writers and compares the captured text.
 */
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "utils/Warn.hpp"

namespace warn_test {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(Warn, OncePerRunAcrossThreads) {
  static utils::WarnOnce deprecated;
  CaptureStderr();
  // Holds the threads until all eight have arrived, so that their calls really compete.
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

TEST(Warn, EachTextOncePerRunAcrossThreads) {
  static utils::WriteOnceEach lines;
  CaptureStderr();
  std::latch start(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      lines.write("step 1");
      lines.write(i % 2 == 0 ? "step 2" : "done");
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(lines.write("step 1"));
  EXPECT_TRUE(lines.write("aborted"));
  const std::string got = GetCapturedStderr();
  // Equal first and last positions mean no repeat, but also hold for a line that is absent; the
  // size check below rules that out.
  for (const char* line : {"step 1\n", "step 2\n", "done\n", "aborted\n"})
    EXPECT_EQ(got.find(line), got.rfind(line)) << line;
  EXPECT_EQ(got.size(), std::string("step 1\nstep 2\ndone\naborted\n").size());
  // Each thread passes "step 1" before its second line, so a call that finds the text taken may
  // return only once it is written.
  EXPECT_EQ(got.find("step 1\n"), 0U);
}

TEST(Warn, TraceChannelsWriteOnlyWhenEnabled) {
  utils::TraceChannels channels{"saturation"};
  channels.enable("oracle");
  channels.disable("oracle");
  int built = 0;
  CaptureStderr();
  channels.trace("saturation", "step 1");
  channels.trace("oracle", "not shown");
  // A callable builds its text only for an enabled channel, so of the two only the later one
  // raises built.
  channels.trace("oracle", [&] { return ++built, std::string("not built"); });
  channels.trace("saturation", [&] { return ++built, std::string("step 2"); });
  utils::debugOutput(">>> END");
  EXPECT_EQ(GetCapturedStderr(), "[saturation] step 1\n[saturation] step 2\n>>> END\n");
  EXPECT_EQ(built, 1);
}

}  // namespace warn_test
