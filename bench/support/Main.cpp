// The benchmarks' main. The benchmark library of the distribution takes --benchmark_min_time as a
// number of seconds, while later releases of it want the unit spelled out ("0.2s"): both are
// accepted, so that one command line serves either.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const std::string flag = "--benchmark_min_time=";
  for (std::string& a : args)
    if (a.starts_with(flag) && a.size() > flag.size() && a.back() == 's') a.pop_back();
  std::vector<char*> ptrs;
  ptrs.reserve(args.size() + 1);
  for (std::string& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  int n = argc;
#ifdef ORVEL_BENCH_UNOPTIMISED
  // scripts/test compiles the benchmarks unoptimised, only to keep them compiling and linking.
  benchmark::AddCustomContext("orvel_build",
                              "benchmarks compiled with ORVEL_BENCH_OPT: not a measurement");
#endif
  benchmark::Initialize(&n, ptrs.data());
  if (benchmark::ReportUnrecognizedArguments(n, ptrs.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
