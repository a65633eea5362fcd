// Included ahead of every benchmark file when all of them form one program (ORVEL_BENCH_ONE):
// each file ends with BENCHMARK_MAIN(), which may then define no main of its own; the program's
// main comes from the benchmark library.
#pragma once

#include <benchmark/benchmark.h>

#undef BENCHMARK_MAIN
#define BENCHMARK_MAIN() static_assert(true)
