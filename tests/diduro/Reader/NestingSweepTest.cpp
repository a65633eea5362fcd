// Deep nesting through the entry point: every recursive construct of the term and formula grammars
// reads 9,999 levels, and the one that passes 10,000 ends the read with the nesting error at its
// start, in every build, from a thread with an ordinary stack.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Diduro/Reader/Formula.hpp"
#include "Diduro/Reader/Term.hpp"
#include "utils/Stack.hpp"

namespace nesting_test {

using namespace diduro;
using namespace diduro::reader;
namespace ps = utils::parsec;

term::MaudeSig everyOperator() {
  term::MaudeSig s = term::enableDiffMaudeSig(term::mappend(
      term::mappend(term::mappend(term::pairMaudeSig(), term::msetMaudeSig()), term::dhMaudeSig()),
      term::mappend(term::xorMaudeSig(), term::natMaudeSig())));
  for (const term::NoEq& f : {term::NoEq{"f", 1, term::Public, term::Constructor},
                              term::NoEq{"g", 2, term::Public, term::Constructor}})
    s = term::mappend(s, term::funSymMaudeSig(f));
  return s;
}

std::string times(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `open` n times, `mid`, `close` n times; each `open` opens `levels` levels and `mid` at most one.
// The construct that passes the limit starts `at` characters into its `open`.
struct Construct {
  std::string what;
  std::string open, mid, close;
  std::size_t levels = 1;
  std::size_t at = 0;
  std::string text(std::size_t n) const { return times(open, n) + mid + times(close, n); }
};

template <class T>
ParseResult<T> read(const Parser<T>& p, const std::string& text) {
  return parseStringWState(mkStateSig(everyOperator()), "t",
                           ps::skipAfter(p, ps::eof<ParserState>()), text);
}

void expectNestingError(const ParseResult<ps::Unit>& r, long column) {
  ASSERT_EQ(r.index(), 0u);
  const ParseError& e = std::get<0>(r);
  EXPECT_EQ(e.pos(), (ps::SourcePos{"t", 1, column}));
  EXPECT_EQ(e.texts(ps::MessageKind::Message),
            std::vector<std::string>{"nesting deeper than 10000 levels"});
}

// 9,999 levels read, and `check` gets the value; without a check, the text is cut short and the
// read must end with an ordinary error at its end. 10,001 levels end at the start of the construct
// that passes the limit. The value is checked and dropped where deep values may recurse: only the
// read itself must cope with the caller's stack.
template <class T>
void readsToTheLimit(const Parser<T>& p, const Construct& c,
                     std::function<void(const T&, std::size_t)> check) {
  SCOPED_TRACE(c.what);
  const std::size_t fits = 9999 / c.levels;
  const std::string text = c.text(fits);
  auto ok = read(p, text);
  if (!check) {
    ASSERT_EQ(ok.index(), 0u);
    const ParseError& e = std::get<0>(ok);
    EXPECT_EQ(e.pos(), (ps::SourcePos{"t", 1, static_cast<long>(text.size() + 1)}))
        << e.str().substr(0, 400);
    EXPECT_EQ(e.texts(ps::MessageKind::Message), std::vector<std::string>{});
  } else {
    ASSERT_EQ(ok.index(), 1u) << std::get<0>(ok).str().substr(0, 400);
    utils::withStack(parseStack(ps::kMaxNesting), [&] {
      check(std::get<1>(ok), fits);
      ok = std::get<0>(read(p, "%"));
    });
  }
  const std::size_t passes = 10001 / c.levels;
  expectNestingError(read(ps::void_(p), c.text(passes)),
                     static_cast<long>(10000 / c.levels * c.open.size() + c.at + 1));
}

// Deep reads are slow in unoptimised builds: the cases run side by side, on a few threads.
void concurrently(const std::vector<std::function<void()>>& jobs) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] {
      for (std::size_t j; (j = next.fetch_add(1)) < jobs.size();) jobs[j]();
    });
  for (auto& w : workers) w.join();
}

TEST(Nesting, TermConstructsReadToTheLimit) {
  // Each construct, and the size of the value of n openers less one (the innermost "x").
  const std::vector<std::pair<Construct, std::uint64_t>> rows{
      {{"application", "f(", "x", ")"}, 1},
      {{"application of two arguments", "g(a, ", "x", ")"}, 2},
      {{"application written op{t1}t2", "g{a}", "x", ""}, 2},
      {{"diff", "diff(a, ", "x", ")"}, 2},
      {{"pair", "<a, ", "x", ">"}, 2},
      {{"parentheses", "(", "x", ")"}, 0},
      {{"parentheses under every operator", "x ++ x %+ x XOR x * x ^ (", "x", ")", 1, 24}, 10},
  };
  std::vector<std::function<void()>> jobs;
  for (const auto& [c, perLevel] : rows)
    jobs.push_back([&c = c, perLevel = perLevel] {
      readsToTheLimit<term::LNTerm>(lnterm(), c, [perLevel](const term::LNTerm& t, std::size_t n) {
        EXPECT_EQ(t.size(), perLevel * n + 1);
      });
    });
  concurrently(jobs);
}

TEST(Nesting, FormulaConstructsReadToTheLimit) {
  using F = SyntacticLNFormula;
  const F atom = std::get<1>(parseString({}, "t", lnFormula(), "K(x) @ #i"));
  concurrently({
      [&] {
        readsToTheLimit<F>(lnFormula(), {"parentheses", "(", "K(x) @ #i", ")"},
                           [&](const F& f, std::size_t) { EXPECT_TRUE(f == atom); });
      },
      // "not" takes no negation without parentheses: every "not(" opens two levels.
      [&] {
        readsToTheLimit<F>(lnFormula(), {"negation", "not(", "not K(x) @ #i", ")", 2},
                           [&](const F& f, std::size_t n) {
                             F want = atom;
                             for (std::size_t i = 0; i < n + 1; ++i) want = F::neg(std::move(want));
                             EXPECT_TRUE(f == want);
                           });
      },
      // Closing each quantifier's variables walks its body: 9,999 of them take seconds, so the text
      // ends before the innermost body is complete.
      [&] {
        readsToTheLimit<F>(lnFormula(), {"quantifier", "Ex x. ", "K(x) @", ""}, nullptr);
      },
  });
}

TEST(Nesting, FormulaAndTermLevelsCountTogether) {
  // 5,000 brackets around a fact whose term nests 4,999 or 5,001 applications deep.
  const auto text = [](std::size_t n) {
    return times("(", 5000) + "K(" + times("f(", n) + "x" + times(")", n) + ") @ #i" +
           times(")", 5000);
  };
  EXPECT_EQ(read(ps::void_(lnFormula()), text(4999)).index(), 1u);
  expectNestingError(read(ps::void_(lnFormula()), text(5001)), 5000 + 2 + 5000 * 2 + 1);
}

}  // namespace nesting_test
