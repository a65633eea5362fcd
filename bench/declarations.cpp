// Reading theories made of one kind of declaration, n times over: "#define" lines, "functions:"
// lines, one "functions:" list, "builtins:" lines and "macros:" blocks. Each declaration changes
// the reader's state (flags or signature), so a state or signature copied per declaration shows
// here as time and memory growing with the square of n.
//
// Every read runs in a child process of its own, so that its peak memory is its own: the
// "peak_MB" counter is the child's maximum resident set, which starts from what the benchmark
// process held at the fork (a few MB); "cpu_ms" is the read's own CPU time, steadier than the
// wall time on a loaded machine. A child is stopped past kMaxAddressSpace of address space or
// kMaxSeconds of CPU time, and the benchmark then reports which limit it hit.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "Diduro/Reader/Parser.hpp"

namespace bench_declarations {

namespace {

namespace tp = diduro::reader;

constexpr rlim_t kMaxAddressSpace = rlim_t{4} << 30;
constexpr rlim_t kMaxSeconds = 20;

enum class Family { Defines, FunctionLines, FunctionList, BuiltinLines, MacroBlocks };

std::string body(Family f, std::int64_t n) {
  // Builtins that go together, named in turn.
  static const char* const kBuiltins[] = {"hashing", "symmetric-encryption",
                                          "asymmetric-encryption", "signing"};
  std::string s;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    switch (f) {
      case Family::Defines:
        s += "#define F" + k + "\n";
        break;
      case Family::FunctionLines:
        s += "functions: f" + k + "/1\n";
        break;
      case Family::FunctionList:
        s += (i ? ", f" : "functions: f") + k + "/1";
        break;
      case Family::BuiltinLines:
        s += std::string("builtins: ") + kBuiltins[i % 4] + "\n";
        break;
      case Family::MacroBlocks:
        s += "macros: m" + k + "(x) = <x, '" + k + "'>\n";
        break;
    }
  }
  return "diduro Declarations\nbegin\n" + s + "\nend\n";
}

struct Child {
  bool ok = false;
  std::string why;  // when not ok
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the read, which a loaded machine inflates less
  double peakMB = 0;
};

double cpuNow() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  auto s = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return s(use.ru_utime) + s(use.ru_stime);
}

// One read of `text` in a child process: its time (measured by the child) and peak memory.
Child readInChild(const std::string& text) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid < 0) return {false, "fork failed"};
  if (pid == 0) {
    ::close(fds[0]);
    const rlimit as{kMaxAddressSpace, kMaxAddressSpace};
    ::setrlimit(RLIMIT_AS, &as);
    // The hard limit after the soft one: SIGXCPU first, which names the cause.
    const rlimit cpu{kMaxSeconds, kMaxSeconds + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
    int code = 0;
    double seconds[2] = {0, 0};
    try {
      const double cpu0 = cpuNow();
      const auto start = std::chrono::steady_clock::now();
      auto r = tp::parseOpenDiduroString({}, text);
      seconds[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      seconds[1] = cpuNow() - cpu0;
      code = r.index() == 1 ? 0 : 3;
    } catch (const std::bad_alloc&) {
      code = 4;
    }
    (void)!::write(fds[1], seconds, sizeof seconds);
    ::_exit(code);
  }
  ::close(fds[1]);
  double seconds[2] = {0, 0};
  const bool got = ::read(fds[0], seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
  ::close(fds[0]);
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  Child c;
  c.peakMB = static_cast<double>(use.ru_maxrss) / 1024.0;
  if (WIFSIGNALED(status)) {
    c.why = WTERMSIG(status) == SIGXCPU
                ? "stopped: over the CPU time limit"
                : std::string("killed by signal ") + ::strsignal(WTERMSIG(status));
  } else if (WEXITSTATUS(status) == 4) {
    c.why = "stopped: over the address-space limit";
  } else if (WEXITSTATUS(status) == 3) {
    c.why = "parse error";
  } else if (!got) {
    c.why = "no time reported";
  } else {
    c.ok = true;
    c.seconds = seconds[0];
    c.cpuSeconds = seconds[1];
  }
  return c;
}

void BM_ReadDeclarations(benchmark::State& state, Family family) {
  const std::string text = body(family, state.range(0));
  double peak = 0, cpu = 0;
  for (auto _ : state) {
    const Child c = readInChild(text);
    peak = std::max(peak, c.peakMB);
    if (!c.ok) {
      state.SkipWithError(c.why.c_str());
      break;
    }
    state.SetIterationTime(c.seconds);
    cpu = std::max(cpu, c.cpuSeconds);
  }
  state.counters["peak_MB"] = peak;
  state.counters["cpu_ms"] = cpu * 1000;
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}

#define ORVEL_DECLARATIONS(name, family)                       \
  BENCHMARK_CAPTURE(BM_ReadDeclarations, name, Family::family) \
      ->Arg(1'000)                                             \
      ->Arg(10'000)                                            \
      ->Arg(100'000)                                           \
      ->Iterations(1)                                          \
      ->UseManualTime()                                        \
      ->Unit(benchmark::kMillisecond);

ORVEL_DECLARATIONS(defines, Defines)
ORVEL_DECLARATIONS(function_lines, FunctionLines)
ORVEL_DECLARATIONS(function_list, FunctionList)
ORVEL_DECLARATIONS(builtin_lines, BuiltinLines)
ORVEL_DECLARATIONS(macro_blocks, MacroBlocks)

}  // namespace

}  // namespace bench_declarations

BENCHMARK_MAIN();
