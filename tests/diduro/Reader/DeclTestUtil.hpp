// Running a declaration parser on a text from a given parser state, and checking the parse error
// of a malformed declaration: its line, column and plain message (or expected items).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Reader/ParserState.hpp"
#include "utils/Parsec.hpp"

namespace diduro::decltest {

namespace ps = utils::parsec;
using reader::Parser;
using reader::ParserState;

// The state a theory file starts from: pairing only.
inline ParserState startState() {
  return reader::initialState({});
}

// Runs p after leading white space, as the theory reader does.
template <class T>
ps::Outcome<T, ParserState> run(const Parser<T>& p, const std::string& text,
                                ParserState st = startState()) {
  return ps::runOutcome(ps::then(reader::whiteSpace(), p), std::move(st), ps::Input("t", text));
}

template <class T>
T runOk(const Parser<T>& p, const std::string& text, ParserState* final = nullptr,
        ParserState st = startState()) {
  auto o = run(p, text, std::move(st));
  EXPECT_TRUE(o.value) << text << "\n" << o.error.str();
  if (!o.value) throw std::runtime_error("no value");
  if (final) *final = *o.user;
  return std::move(*o.value);
}

// A malformed declaration: where its error stands and what it says. `message` is the plain message
// when given, else `expected` lists the expected items.
struct Bad {
  std::string text;
  long line;
  long column;
  std::string message = "";
  std::vector<std::string> expected = {};
};

template <class T>
void checkBad(const Parser<T>& p, const std::vector<Bad>& rows, ParserState st = startState()) {
  for (const Bad& row : rows) {
    SCOPED_TRACE("input «" + row.text + "»");
    auto o = run(p, row.text, st);
    ASSERT_FALSE(o.value) << "read to «" << ps::encodeUtf8(o.rest) << "»";
    EXPECT_EQ(o.error.pos().line, row.line) << o.error.str();
    EXPECT_EQ(o.error.pos().column, row.column) << o.error.str();
    if (!row.message.empty()) {
      const auto ms = o.error.texts(ps::MessageKind::Message);
      EXPECT_NE(std::find(ms.begin(), ms.end(), row.message), ms.end()) << o.error.str();
    }
    if (!row.expected.empty()) {
      EXPECT_EQ(o.error.expected(), row.expected) << o.error.str();
    }
  }
}

// Every prefix of the text is read to a value or a parse error; nothing throws.
template <class T>
void truncationSweep(const Parser<T>& p, const std::string& text, ParserState st = startState()) {
  const std::u32string full = ps::decodeUtf8("t", text);
  for (std::size_t n = 0; n <= full.size(); ++n) {
    const std::string prefix = ps::encodeUtf8(full.substr(0, n));
    SCOPED_TRACE("prefix «" + prefix + "»");
    EXPECT_NO_THROW(run(p, prefix, st));
  }
}

}  // namespace diduro::decltest
