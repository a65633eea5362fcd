#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "utils/Parallel.hpp"
#include "utils/Process.hpp"
#include "utils/Stop.hpp"

namespace process_test {

using namespace std::chrono_literals;
using utils::ChildProcess;
using utils::ProcessError;
using utils::ProcessTimeout;
using utils::runProcess;

std::string bigText(size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i) + " ▶₀\n";
  return s;
}

template <class F>
std::string errorText(F f) {
  try {
    f();
  } catch (const ProcessError& e) {
    return e.what();
  }
  return "no error";
}

TEST(RunProcess, PassesMoreThanAPipeBufferBothWays) {
  std::string in = bigText(1 << 20);
  EXPECT_EQ(runProcess("/bin/cat", {}, in), in);
  EXPECT_EQ(runProcess("cat", {}, ""), "");  // looked up in PATH; empty input closes at once
}

TEST(RunProcess, ConcurrentRunsDoNotHoldEachOthersPipes) {
  // A pipe end leaked into a sibling child would keep cat from ever seeing end of input.
  std::vector<std::string> inputs;
  for (int i = 0; i < 16; ++i) inputs.push_back(std::to_string(i) + bigText(100000));
  auto outputs =
      utils::parallelMap([](const std::string& in) { return runProcess("cat", {}, in); }, inputs);
  EXPECT_EQ(outputs, inputs);
}

TEST(RunProcess, ArgumentsReachTheProgramUnchanged) {
  // No shell: blanks, quotes and dollars arrive as they are.
  EXPECT_EQ(runProcess("printf", {"%s|%s", "a b", "$HOME '\""}, "x"), "a b|$HOME '\"");
}

TEST(RunProcess, ChildThatStopsReadingEarlyIsNoError) {
  // head exits after 7 bytes while we still write: EPIPE must neither kill us nor fail the run.
  EXPECT_EQ(runProcess("head", {"-c", "7"}, bigText(1 << 20)), "line 0 ");
}

// Whether the process runs (a zombie has ended: an orphan's reaper may not have waited yet).
bool runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  return stat >> pidText >> name >> state && state != "Z";
}

TEST(RunProcess, PastItsDeadlineOrAtAStopTheProgramEndsWithWhatItStarted) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("orvel-run-" + std::to_string(::getpid()) + ".pid"))
                               .string();
  const std::vector<std::string> args{"-c", "sleep 30 & echo $! >'" + file + "'; wait"};
  const auto started = [&file] {
    std::ifstream in(file);
    pid_t pid = 0;
    return in >> pid ? pid : 0;
  };
  for (const bool byStop : {false, true}) {
    std::filesystem::remove(file);
    std::thread stopper;
    if (byStop)
      stopper = std::thread([] {
        std::this_thread::sleep_for(300ms);
        utils::wantStop(true);
      });
    const auto from = std::chrono::steady_clock::now();
    if (byStop) {
      EXPECT_THROW(runProcess("sh", args, ""), utils::Stopped);
    } else {
      EXPECT_EQ(errorText([&] { runProcess("sh", args, "", 300ms); }),
                utils::describeCommand("sh", args) + ": gave no answer within 0.3 s");
    }
    if (stopper.joinable()) stopper.join();
    utils::wantStop(false);
    EXPECT_LT(std::chrono::steady_clock::now() - from, 2s);
    const pid_t child = started();
    ASSERT_NE(child, 0);
    for (int i = 0; i < 50 && runs(child); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(runs(child)) << "the program the shell started outlived it";
    EXPECT_EQ(utils::liveChildCount(), 0u);
  }
  std::filesystem::remove(file);
}

TEST(RunProcess, FailuresNameProgramArgumentsAndStatus) {
  EXPECT_EQ(errorText([] {
              runProcess("sh", {"-c", "echo partial; exit 3"}, "in");
            }),
            "sh \"-c\" \"echo partial; exit 3\": exited with status 3");
  EXPECT_EQ(errorText([] {
              runProcess("sh", {"-c", "kill -9 $$"}, "");
            }),
            "sh \"-c\" \"kill -9 $$\": was killed by signal 9");
  EXPECT_EQ(errorText([] { runProcess("/nonexistent/oracle", {"lemma one"}, "0: goal\n"); }),
            "/nonexistent/oracle \"lemma one\": could not be started: No such file or directory");
  try {
    runProcess("false", {"x"}, "");
    FAIL();
  } catch (const ProcessError& e) {
    EXPECT_EQ(e.program(), "false");
    EXPECT_EQ(e.args(), std::vector<std::string>{"x"});
  }
}

TEST(ChildProcess, RequestAnswerDialogue) {
  ChildProcess cat("/bin/cat", {});
  EXPECT_EQ(cat.request("hello\nMaude> ", "Maude> "), "hello\n");
  // Output after the terminator stays for the next read.
  EXPECT_EQ(cat.request("a>b>", ">"), "a");
  EXPECT_EQ(cat.readUntil(">"), "b");
  // A request larger than both pipe buffers while the child answers as it reads.
  std::string big = bigText(1 << 20);
  EXPECT_EQ(cat.request(big + "END\n", "END\n"), big);
  cat.write("tail");
  EXPECT_EQ(cat.finish(), "tail");
}

TEST(ChildProcess, TimeoutLeavesTheChildUsable) {
  ChildProcess cat("cat", {});
  EXPECT_THROW(cat.request("no terminator", "DONE", 50ms), ProcessTimeout);
  EXPECT_EQ(cat.request(" DONE", "DONE", 5s), "no terminator ");
}

TEST(ChildProcess, MergedStandardError) {
  ChildProcess sh("sh", {"-c", "echo out; echo err >&2; echo DONE; read x; echo got $x"},
                  ChildProcess::Options{.mergeStderr = true});
  EXPECT_EQ(sh.readUntil("DONE\n"), "out\nerr\n");
  EXPECT_EQ(sh.request("42\n", "\n"), "got 42");
}

TEST(ChildProcess, ChildThatGoesAwayIsAnError) {
  ChildProcess sh("sh", {"-c", "echo bye; exit 7"});
  EXPECT_EQ(errorText([&] { sh.readUntil("never"); }),
            "sh \"-c\" \"echo bye; exit 7\": closed its output before answering "
            "(it exited with status 7)");
  ChildProcess gone("true", {});
  EXPECT_THROW(
      {
        gone.finish();
        gone.write("x");
      },
      ProcessError);
}

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(ChildProcess, NoDescriptorOutlivesARun) {
  std::size_t before = openDescriptors();
  for (int i = 0; i < 3; ++i) {
    runProcess("cat", {}, "x");
    EXPECT_THROW(runProcess("false", {}, "x"), ProcessError);
    EXPECT_THROW(runProcess("/nonexistent", {}, "x"), ProcessError);
    ChildProcess cat("cat", {});
    EXPECT_THROW(cat.request("x", "y", std::chrono::milliseconds(1)), ProcessTimeout);
    ChildProcess gone("true", {});
    EXPECT_THROW(gone.readUntil("y"), ProcessError);
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST(ChildProcess, KillEndsTheChild) {
  ChildProcess sleeper("sleep", {"60"});
  sleeper.kill();
  EXPECT_EQ(errorText([&] { sleeper.finish(); }), "sleep \"60\": was killed by signal 9");
  sleeper.kill();  // reaped already: nothing is signalled
}

TEST(ChildProcess, DestructorEndsAChildThatIgnoresItsInput) {
  // sleep never reads; the destructor must kill and reap it after the grace time.
  ChildProcess sleeper("sleep", {"60"}, ChildProcess::Options{.exitGrace = 20ms});
  EXPECT_GT(sleeper.pid(), 0);
}

TEST(ChildProcess, KillChildrenEndsAndReapsEveryLiveChild) {
  std::size_t before = utils::liveChildCount();
  ChildProcess plain("sleep", {"60"});
  ChildProcess grouped("sleep", {"60"}, ChildProcess::Options{.newProcessGroup = true});
  EXPECT_EQ(utils::liveChildCount(), before + 2);
  EXPECT_EQ(::getpgid(grouped.pid()), grouped.pid());
  EXPECT_EQ(::getpgid(plain.pid()), ::getpgid(0));

  utils::killChildren();
  EXPECT_EQ(utils::liveChildCount(), 0u);
  for (pid_t pid : {plain.pid(), grouped.pid()}) {
    siginfo_t info{};
    // Reaped, not left as a zombie: the pid is no child of ours any more.
    EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  // The objects' own ending must not signal or wait for a pid that may be reused by now.
}

TEST(ChildProcess, ReapedChildrenLeaveTheRecord) {
  std::size_t before = utils::liveChildCount();
  EXPECT_EQ(runProcess("cat", {}, "x"), "x");
  {
    ChildProcess sleeper("sleep", {"60"}, ChildProcess::Options{.exitGrace = 10ms});
    EXPECT_EQ(utils::liveChildCount(), before + 1);
  }
  EXPECT_EQ(utils::liveChildCount(), before);
}

}  // namespace process_test
