// Throughput of the item readers on generated theory bodies (2,000 protocol rules, 500 lemmas with
// proof scripts, a long conjunction) in bytes per second of wall time, and the cost of one "regex"
// tactic filter per goal (the pattern compiled once, the goal printed and searched on every
// application). A text is parsed on a thread of its own, so the CPU column counts the whole
// process: on a loaded machine it is the steadier figure.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Diduro/Guarded/Constraints.hpp"
#include "Diduro/Reader/Fact.hpp"
#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Lemma.hpp"
#include "Diduro/Reader/Rule.hpp"
#include "Diduro/Reader/Tactics.hpp"
#include "utils/Regex.hpp"

namespace bench_parse {

namespace {

using namespace diduro;
using namespace diduro::reader;
namespace ps = utils::parsec;

const term::MaudeSig& sig() {
  static const term::MaudeSig s = [] {
    term::MaudeSig m = term::mappend(term::pairMaudeSig(), term::asymEncMaudeSig());
    return term::mappend(m, term::hashMaudeSig());
  }();
  return s;
}

std::string rules(int n) {
  std::string out;
  for (int k = 0; k < n; ++k) {
    const std::string i = std::to_string(k);
    out += "rule R_" + i + "[color=#3a7bc0, role='I']:\n  let m = <'" + i +
           "', ~k, pk(~ltk)> in\n" + "  [ Fr(~k), !Ltk($A, ~ltk), St_" + i +
           "($A, x) ] // state\n" +
           "  --[ Send($A, m), Secret(~k), _restrict(All #j. Send($A, m) @ #j ==> F) ]->\n" +
           "  [ Out(aenc(m, pk(~ltk))), St_" + i + "($A, h(x)) ]\n\n";
  }
  return out;
}

std::string lemmas(int n) {
  std::string out;
  for (int k = 0; k < n; ++k) {
    const std::string i = std::to_string(k);
    out += "lemma L_" + i + " [reuse, hide_lemma=L_0]: all-traces\n" +
           "  \"All A k #i. Secret(k) @ #i & Send(A, k) @ #i ==> not (Ex #j. K(k) @ #j) | (Ex B "
           "#r. Rev(B) @ #r)\"\n" +
           "/* guarded formula characterizing all counter-examples */\n" + "simplify\nsolve( St_" +
           i + "( $A, x ) ▶₂ #i )\n  case R_" + i +
           "\n  by contradiction /* from formulas */\nnext\n  case other\n  by sorry\nqed\n\n";
  }
  return out;
}

template <class T>
void readAll(benchmark::State& st, const Parser<T>& item, const std::string& text) {
  const Parser<std::vector<T>> all = ps::skipAfter(ps::many(item), ps::eof<ParserState>());
  for (auto _ : st) {
    auto r = parseStringWState(mkStateSig(sig()), "bench", all, text);
    if (r.index() != 1) {
      st.SkipWithError(std::get<0>(r).str().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ReadRules(benchmark::State& st) {
  static const std::string text = rules(2000);
  readAll(st, protoRule(), text);
}
BENCHMARK(BM_ReadRules)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ReadLemmas(benchmark::State& st) {
  static const std::string text = lemmas(500);
  readAll(st, lemma(std::nullopt), text);
}
BENCHMARK(BM_ReadLemmas)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A lemma's formula of n conjuncts, plain ("x = 'c1' & ...") or each in brackets ("(x = 'c1') &
// ..."): a bracketed operand is read as an atom before it is read as a formula, so the second
// costs more per byte; how much more is what each pair shows, and the bytes per second must not
// fall as n grows.
void BM_ReadConjunctionChain(benchmark::State& st) {
  const bool bracketed = st.range(0) != 0;
  std::string text = "Ex x #i. K(x) @ #i";
  for (std::int64_t k = 0; k < st.range(1); ++k) {
    const std::string c = "x = 'c" + std::to_string(k) + "'";
    text += " & " + (bracketed ? "(" + c + ")" : c);
  }
  const Parser<LNFormula> f = ps::skipAfter(plainFormula(), ps::eof<ParserState>());
  for (auto _ : st) {
    auto r = parseStringWState(mkStateSig(sig()), "bench", f, text);
    if (r.index() != 1) {
      st.SkipWithError(std::get<0>(r).str().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadConjunctionChain)
    ->ArgNames({"bracketed", "n"})
    ->ArgsProduct({{0, 1}, {10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Message terms alone, 20,000 of the shapes in rules, read as a list with the terms' fast path on
// (fast:1) and off (fast:0): the pair shows what the hand-written reader gains over the combinator
// parser in one binary, under one load.
void BM_ReadTerms(benchmark::State& st) {
  static const std::string text = [] {
    std::string out = "[";
    for (int k = 0; k < 20000; ++k)
      out += std::string(k ? ", " : "") + "<'" + std::to_string(k) +
             "', aenc(<m, ~k.1>, pk(~ltk)), h($A)>";
    return out + "]";
  }();
  const Parser<std::vector<term::LNTerm>> all =
      ps::skipAfter(list(lnterm()), ps::eof<ParserState>());
  const ps::Input input("bench", text);
  for (auto _ : st) {
    ps::Run<ParserState> run(&input);
    run.fastPaths = st.range(0) != 0;
    ps::State<ParserState> s{input.text().data(), input.text().size(), 0,
                             run.keep(mkStateSig(sig())), &run};
    auto r = all(s);
    if (!r.value) {
      st.SkipWithError("no terms");
      return;
    }
    benchmark::DoNotOptimize(r);
  }
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadTerms)
    ->ArgName("fast")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// What a "regex" predicate does on each application: print the goal and search it.
void BM_RegexFilter(benchmark::State& st) {
  std::vector<Goal> goals;
  const Parser<LNFact> factP = fact(llit());
  for (int k = 0; k < 10000; ++k) {
    const std::string text =
        "St_" + std::to_string(k % 97) + "($A, <'" + std::to_string(k) + "', h(~k)>, pk(~ltk))";
    auto f = parseStringWState(mkStateSig(sig()), "goal", factP, text);
    goals.push_back(ActionG{term::LVar("i", term::LSortNode, k), std::get<1>(f)});
  }
  const utils::Regex pattern("St_1[0-9]\\(.*h\\(~k\\)");
  std::int64_t hits = 0;
  for (auto _ : st)
    for (const Goal& g : goals) hits += pattern.search(goalText(g)) ? 1 : 0;
  benchmark::DoNotOptimize(hits);
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(goals.size()));
}
BENCHMARK(BM_RegexFilter)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_parse

BENCHMARK_MAIN();
