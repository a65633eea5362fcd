// Lemmas with chains of 100,000 operands, as a user may write them: read, converted to the guarded
// form, and printed (the guarded form, its negation, the formula), each step within a bound of
// processor time: far above what linear work takes, far below what a quadratic step costs.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "Diduro/Constraint/System/GuardedConvert.hpp"
#include "Diduro/Constraint/System/GuardedOps.hpp"
#include "Diduro/Constraint/System/GuardedPretty.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Text/Parser/Formula.hpp"
#include "term/MaudeSig.hpp"
#include "utils/Doc.hpp"

namespace guarded_chain_test {

using namespace diduro;

namespace ps = utils::parsec;
namespace tp = diduro::text::parser;

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

constexpr int kOperands = 100000;
// A second per step in optimised builds. The debug and sanitizer builds (unoptimised test code,
// every access and allocation checked) run the same linear steps several times slower: with about
// twice as many runnable jobs as cores, converting takes under a second there and each print one to
// two and a half seconds (the first print of a run is the slowest: its allocations fault in fresh
// pages). A step that turned quadratic would take hours.
constexpr double kConvertSeconds = kOptimised ? 1.0 : 3.0;
constexpr double kPrintGuardedSeconds = kOptimised ? 1.0 : 5.0;
constexpr double kPrintFormulaSeconds = kOptimised ? 1.0 : 5.0;
// Reading the conjunction chain takes 1.0 to 1.3 s of processor time in optimised builds on a busy
// machine, linear but above the second the other steps keep; the sanitizer build takes about a
// second on an idle core and several on a busy machine, most of it in the term reader and in
// interning the leaves.
constexpr double kReadSeconds = kOptimised ? 3.0 : 30.0;

std::string joined(const std::string& sep, int n, const std::function<std::string(int)>& item) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += sep;
    s += item(i);
  }
  return s;
}

void checkChains() {
  const term::MaudeSig sig = term::mappend(term::pairMaudeSig(), term::dhMaudeSig());
  auto c = [](int i) { return "x = 'c" + std::to_string(i) + "'"; };
  auto x = [](int) { return std::string("x"); };
  const std::string product = joined("*", kOperands, x);
  struct Case {
    const char* name;
    std::string text;
    // The guarded form and its negation as printed, and the formula on one line: the formula nests
    // one connective per conjunct, and its page layout indents every level one column further, so
    // that text grows with the square of the chain.
    std::string guarded, negation, oneLine;
  };
  const std::string guards = " (K(x) @ #i) ∧\n" + joined(" ∧\n", kOperands, [&](int i) { return " (" + c(i) + ")"; });
  std::string nested(kOperands, '(');
  nested += "K(x) @ #i";
  for (int i = 0; i < kOperands; ++i) nested += ") ∧ (" + c(i) + ")";
  const Case cases[] = {
      {"conjunction", "Ex x #i. K(x) @ #i & " + joined(" & ", kOperands, c), "∃ x #i.\n" + guards,
       "∀ x #i.\n" + guards + "\n⇒\n ⊥", "∃ x #i. " + nested},
      {"product", "Ex x #i. K(" + product + ") @ #i", "∃ x #i.\n (K(" + product + ") @ #i)",
       "∀ x #i.\n (K(" + product + ") @ #i)\n⇒\n ⊥", "∃ x #i. K(" + product + ") @ #i"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Processor time of the process, which reads on a thread of its own: on a busy machine the
    // wall clock also counts other programs.
    auto cpu = [] {
      timespec t{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    double t0 = cpu();
    // The times are printed as well, so that a run shows how close each step comes to its bound.
    auto lap = [&](const char* step, double bound) {
      const double t = cpu();
      EXPECT_LT(t - t0, bound) << step;
      std::printf("%s: %s %.3f s (bound %.0f s)\n", k.name, step, t - t0, bound);
      t0 = t;
    };
    auto parsed = tp::parseStringWState(tp::mkStateSig(sig), "<chain>",
                                        ps::skipAfter(tp::plainFormula(), ps::eof<tp::ParserState>()), k.text);
    lap("read", kReadSeconds);
    ASSERT_EQ(parsed.index(), 1u) << std::get<0>(parsed).str();
    const LNFormula& f = std::get<1>(parsed);
    auto g = formulaToGuarded(f);
    lap("convert", kConvertSeconds);
    ASSERT_EQ(g.index(), 1u) << utils::render(std::get<0>(g));
    const LNGuarded& guarded = std::get<1>(g);
    const std::string shown = utils::render(prettyGuarded(guarded));
    lap("print the guarded form", kPrintGuardedSeconds);
    const std::string negation = utils::render(prettyGuarded(gnot(guarded)));
    lap("negate and print", kPrintGuardedSeconds);
    const std::string oneLine = utils::renderOneLine(prettyLNFormula(f));
    lap("print the formula", kPrintFormulaSeconds);
    EXPECT_TRUE(shown == k.guarded) << shown.substr(0, 200);
    EXPECT_TRUE(negation == k.negation) << negation.substr(0, 200);
    EXPECT_TRUE(oneLine == k.oneLine) << oneLine.substr(0, 200);
  }
}

TEST(GuardedChain, HundredThousandOperandsReadConvertAndPrint) {
  checkChains();
}

}  // namespace guarded_chain_test
