// Included ahead of every benchmark file: each file ends with BENCHMARK_MAIN(), which then defines
// no main of its own, so that the files can form one program and every program shares the main
// of bench/support/Main.cpp.
#pragma once

#include <benchmark/benchmark.h>

#undef BENCHMARK_MAIN
#define BENCHMARK_MAIN() static_assert(true)
