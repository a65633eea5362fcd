// Table-driven checks of the lexer-level parsers: each row is an input and what the parser must
// give (result, remaining input, whether it consumed, expected items on failure).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Reader/ParserState.hpp"

namespace parser_table {

using diduro::reader::Parser;
using diduro::reader::ParserState;
namespace ps = utils::parsec;

// One row: input, then what the parser gives. `result` is the shown value on success;
// `expected` and `unexpected` are checked on failures when given.
struct Row {
  std::string input;
  bool ok;
  std::string result;
  std::string rest;
  bool consumed;
  std::vector<std::string> expected = {};
  std::string unexpected = "";
};

template <class T, class Show>
void table(const Parser<T>& p, Show show, const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE("input «" + row.input + "»");
    auto out = ps::runOutcome(p, ParserState{}, ps::Input("t", row.input));
    ASSERT_EQ(out.value.has_value(), row.ok) << out.error.str();
    EXPECT_EQ(out.consumed, row.consumed);
    if (row.ok) {
      EXPECT_EQ(show(*out.value), row.result);
      EXPECT_EQ(ps::encodeUtf8(out.rest), row.rest);
    } else {
      if (!row.expected.empty()) {
        EXPECT_EQ(out.error.expected(), row.expected) << out.error.str();
      }
      if (!row.unexpected.empty()) {
        EXPECT_EQ(out.error.unexpected(), row.unexpected) << out.error.str();
      }
    }
  }
}

}  // namespace parser_table
