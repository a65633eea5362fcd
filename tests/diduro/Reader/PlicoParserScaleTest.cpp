// Processes at scale: sequences of 100,000 actions read and read back from their printed form, and
// every nesting construct read up to the nesting limit and refused past it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Diduro/Reader/Plico.hpp"
#include "Diduro/Rule/PlicoPrint.hpp"
#include "Diduro/Theory/OpenDiduro.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"
#include "utils/Doc.hpp"

namespace plico_parser_scale_test {

using namespace diduro;
using namespace diduro::plico_test;
using namespace diduro::reader;
namespace ps = utils::parsec;

// The whole text read as one process.
ParseResult<PlainProcess> readProcess(const std::string& text) {
  return parseString(
      {}, "t", ps::skipAfter(process(defaultOpenDiduro(false)), ps::eof<ParserState>()), text);
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(PlicoParser, LongSequencesReadAndReadBackFromTheirPrintedForm) {
  const std::size_t n = 100000;
  auto r = readProcess(repeat("out(a); in(x); ", n / 2) + "0");
  ASSERT_EQ(r.index(), 1u) << std::get<0>(r).str();
  const PP& p = std::get<1>(r);
  std::size_t actions = 0;
  for (const PP* q = &p; const auto* a = q->actionIf(); q = &a->cont) ++actions;
  EXPECT_EQ(actions, n);
  const std::string printed = utils::render(prettyPlico(p));
  auto back = readProcess(printed);
  ASSERT_EQ(back.index(), 1u) << std::get<0>(back).str();
  EXPECT_TRUE(std::get<1>(back) == p);
}

// Every construct that holds a process of its own opens a level; the one that passes the limit
// ends the read at its start.
TEST(PlicoParser, DeepNestingEndsWithAPositionedError) {
  struct Row {
    std::string open, mid, close;
  };
  const std::vector<Row> rows{
      {"!", "0", ""},
      {"(", "0", ")"},
      {"if a = b then ", "0", ""},
      {"let x = a in ", "0", ""},
      {"lookup a as x in ", "0", ""},
      {"out(a); (", "0", ")"},
  };
  // Deep reads take a while in unoptimised builds: the rows run side by side.
  std::vector<std::thread> workers;
  for (const auto& row : rows)
    workers.emplace_back([&row] {
      SCOPED_TRACE(row.open);
      auto ok = readProcess(repeat(row.open, 9999) + row.mid + repeat(row.close, 9999));
      EXPECT_EQ(ok.index(), 1u) << (ok.index() == 0 ? std::get<0>(ok).str().substr(0, 300) : "");
      auto deep = readProcess(repeat(row.open, 10001) + row.mid + repeat(row.close, 10001));
      ASSERT_EQ(deep.index(), 0u);
      const ParseError& e = std::get<0>(deep);
      // The level opens at the construct's keyword or bracket.
      const std::size_t at = row.open.rfind('(') == std::string::npos ? 0 : row.open.rfind('(');
      EXPECT_EQ(e.pos(),
                (ps::SourcePos{"t", 1, static_cast<long>(10000 * row.open.size() + at + 1)}));
      EXPECT_EQ(e.texts(ps::MessageKind::Message),
                std::vector<std::string>{"nesting deeper than 10000 levels"});
    });
  for (auto& w : workers) w.join();
}

}  // namespace plico_parser_scale_test
