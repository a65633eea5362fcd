// Reading a large generated theory file end to end: declarations, predicates, rules with
// restrictions inside, lemmas with proofs, comments, taken and skipped conditional branches, an
// included file, process definitions and a long top-level process. The bytes per second must not
// fall as the file grows: no item may cost time in proportion to the items before it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Diduro/Reader/Parser.hpp"

namespace bench_reader {

namespace {

namespace tp = diduro::reader;

// One block of items, about 1.6 kB, numbered i.
std::string block(int i) {
  const std::string n = std::to_string(i);
  std::string s;
  s += "/* block " + n + ": a rule with a restriction, two lemmas, a branch of each kind */\n";
  s += "rule Step_" + n + ":\n  [ In(x), !Key(k) ]\n  --[ Step" + n +
       "(x), _restrict(All y #j. Step" + n + "(y) @ #j ==> y = x) ]->\n  [ Out(senc(<x, '" + n +
       "'>, k)) ]\n\n";
  s += "lemma step_" + n + " [reuse]:\n  \"All x #i. Step" + n +
       "(x) @ #i ==> Ex #j. Known(x) @ #j | Pending(x)\"\n";
  s += "induction\n  case empty_trace\n  by contradiction /* from formulas */\nnext\n  case "
       "non_empty_trace\n"
       "  simplify\n  by sorry\nqed\n\n";
  s += "lemma exists_" + n + ":\n  exists-trace \"Ex x #i. Step" + n + "(x) @ #i\"\n\n";
  s += "#ifdef FAST\nrestriction only_" + n + ": \"All x #i. Step" + n +
       "(x) @ #i ==> Pending(x)\"\n#else\n";
  s += "lemma skipped_" + n + ": \"this text is never read ( ( ( \"\n#endif\n";
  s += "#ifdef SLOW\nlemma also_skipped_" + n + ": \"not read either\"\n#endif\n";
  s += "text{* Commentary on block " + n + ", kept with the theory as a formal comment. *}\n\n";
  return s;
}

struct Files {
  std::string dir, main;
  std::size_t bytes = 0;
};

// The generated theory of about `megabytes` MB in a folder of its own.
Files files(std::size_t megabytes) {
  Files out;
  {
    out.dir =
        (std::filesystem::temp_directory_path() /
         ("orvel_bench_reader_" + std::to_string(::getpid()) + "_" + std::to_string(megabytes)))
            .string();
    std::filesystem::create_directories(out.dir);
    {
      std::ofstream inc(out.dir + "/declarations.lorx");
      inc << "functions: tag/1\npredicates: Pending(x) <=> Ex #i. Step0(x) @ #i, Known(x) <=> Ex "
             "#i. K(x) @ #i\n"
             "rule Setup: [ Fr(~k) ] --> [ !Key(~k) ]\n";
    }
    std::string text =
        "diduro generated\nbegin\n\nbuiltins: symmetric-encryption, hashing\n"
        "#include \"declarations.lorx\"\n\n";
    text += "let Sender(k) = new n; out(senc(n, k)); event Sent(n)\n";
    text += "let Receiver(k) = in(senc(m, =k)); event Received(m)\n\n";
    for (int i = 0; text.size() < megabytes * 1'000'000 - 500'000; ++i) text += block(i);
    text += "process:\n  new k;\n  ( ";
    for (int i = 0; i < 2000; ++i)
      text += (i ? " | " : "") + std::string("!Sender(k) | Receiver(k)");
    text += " )\n\nend\n";
    std::ofstream(out.dir + "/main.lorx") << text;
    out.main = out.dir + "/main.lorx";
    out.bytes = text.size();
  }
  return out;
}

// Reads of the generated theory, timed without the destruction of the theory read before.
std::size_t timedReads(benchmark::State& state, const Files& f) {
  std::size_t items = 0;
  for (auto _ : state) {
    std::optional<diduro::OpenDiduro> thy = tp::parseOpenDiduro({"FAST"}, f.main);
    state.PauseTiming();
    items = thy->_thyItems.size();
    thy.reset();
    state.ResumeTiming();
  }
  return items;
}

void report(benchmark::State& state, const Files& f, std::size_t items) {
  state.SetBytesProcessed(static_cast<std::int64_t>(f.bytes) * state.iterations());
  state.counters["items"] = static_cast<double>(items);
  state.counters["MB"] = static_cast<double>(f.bytes) / 1e6;
  std::filesystem::remove_all(f.dir);
}

// The first read of its size in this process: besides the reading, it pays the first touch of
// every page the theory occupies (about 20 bytes of heap per byte read), which the operating
// system charges at its own price: a fault per 2 MB where the program allocates on huge pages
// (tools/support/MallocConf.cpp), else one per 4 kB. Registered first, so that no read before it
// has warmed the heap.
void BM_ReadGeneratedTheoryCold(benchmark::State& state) {
  const Files f = files(static_cast<std::size_t>(state.range(0)));
  report(state, f, timedReads(state, f));
}
// The read runs on a thread of its own (for its stack): real time is what it costs, and the CPU
// column counts the whole process.
BENCHMARK(BM_ReadGeneratedTheoryCold)
    ->Arg(2)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The reader's own speed: reads after one untimed read, in memory the process already has, as a
// program reading theories one after another sees it.
void BM_ReadGeneratedTheory(benchmark::State& state) {
  const Files f = files(static_cast<std::size_t>(state.range(0)));
  (void)tp::parseOpenDiduro({"FAST"}, f.main);
  report(state, f, timedReads(state, f));
}
BENCHMARK(BM_ReadGeneratedTheory)
    ->Arg(2)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The top-level process alone: n operands joined by "|", each a call of a definition.
void BM_ReadLongProcess(benchmark::State& state) {
  std::string text =
      "diduro p\nbegin\nbuiltins: symmetric-encryption\nlet Sender(k) = new n; out(senc(n, k)); "
      "event Sent(n)\nprocess:\n  new k; ( ";
  for (std::int64_t i = 0; i < state.range(0); ++i)
    text += (i ? " | " : "") + std::string("Sender(k)");
  text += " )\nend\n";
  for (auto _ : state) {
    auto r = tp::parseOpenDiduroString({}, text);
    if (r.index() != 1) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ReadLongProcess)
    ->Arg(500)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// n process definitions and a process calling the last: the bytes per second must not fall as n
// grows (the process grammar is built once per read, not once per definition). A call copies the
// called body, so the definitions do not call each other: that would measure the copies.
void BM_ReadProcessDefinitions(benchmark::State& state) {
  std::string text = "diduro p\nbegin\n";
  for (std::int64_t i = 0; i < state.range(0); ++i)
    text += "let P" + std::to_string(i) + "(k) = new n; out(<n, k>); event Sent(n)\n";
  text += "process: new k; P" + std::to_string(state.range(0) - 1) + "(k)\nend\n";
  for (auto _ : state) {
    auto r = tp::parseOpenDiduroString({}, text);
    if (r.index() != 1) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ReadProcessDefinitions)
    ->Arg(500)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

}  // namespace bench_reader

BENCHMARK_MAIN();
