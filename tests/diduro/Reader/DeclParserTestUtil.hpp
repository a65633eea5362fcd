// Helpers of the declaration-parser tests: a parser state with the builtins the fixtures use, runs
// that keep everything a run gives, tables of errors (position, messages, consumption) and the
// truncation sweep, and short texts of facts, terms and formulas.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Diduro/Model/FactText.hpp"
#include "Diduro/Model/FormulaText.hpp"
#include "Diduro/Reader/ParserState.hpp"
#include "term/MaudeSig.hpp"
#include "term/Pretty.hpp"
#include "utils/Doc.hpp"

namespace decl_parser_test_util {

using diduro::reader::Parser;
using diduro::reader::ParserState;
namespace ps = utils::parsec;

// Pairs, Diffie-Hellman, natural numbers, asymmetric encryption, hashing, revealing signatures,
// a binary symbol f, and diff.
inline const term::MaudeSig& testSig() {
  static const term::MaudeSig sig = [] {
    term::MaudeSig s = term::pairMaudeSig();
    for (const term::MaudeSig* b :
         {&term::dhMaudeSig(), &term::natMaudeSig(), &term::asymEncMaudeSig(),
          &term::hashMaudeSig(), &term::revealSignatureMaudeSig()})
      s = term::mappend(s, *b);
    s = term::mappend(s, term::funSymMaudeSig(term::NoEq{"f", 2}));
    return term::enableDiffMaudeSig(s);
  }();
  return sig;
}

inline ParserState testState() {
  return diduro::reader::mkStateSig(testSig());
}

template <class T>
ps::Outcome<T, ParserState> runOn(const Parser<T>& p, const std::string& input) {
  return ps::runOutcome(p, testState(), ps::Input("t", input));
}

// The value of a run that must succeed and read the whole input (white space aside).
template <class T>
T readOk(const Parser<T>& p, const std::string& input) {
  auto out = runOn(p, input);
  if (!out.value) {
    ADD_FAILURE() << "input «" << input << "»: " << out.error.str();
    throw std::runtime_error("parse failed");
  }
  EXPECT_EQ(ps::encodeUtf8(out.rest), "") << input;
  return std::move(*out.value);
}

struct ErrorOutcome {
  bool failed;
  bool consumed;
  ps::ParseError error;
};

template <class T>
ErrorOutcome outcomeOf(const Parser<T>& p, const std::string& input) {
  auto out = runOn(p, input);
  return {!out.value, out.consumed, out.error};
}

// A malformed item of some kind: where the error stands, and either its messages or its expected
// items (when the list is not empty, the messages are checked if there are any, else the expected
// items), and whether the parser consumed input.
struct ErrorRow {
  std::string kind;
  std::string input;
  long line, column;
  std::vector<std::string> texts;
  bool consumed;
};

inline void checkErrors(
    const std::vector<ErrorRow>& rows,
    const std::function<ErrorOutcome(const std::string&, const std::string&)>& run) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind + " «" + row.input + "»");
    const ErrorOutcome out = run(row.kind, row.input);
    ASSERT_TRUE(out.failed);
    EXPECT_EQ(out.error.pos().line, row.line) << out.error.str();
    EXPECT_EQ(out.error.pos().column, row.column) << out.error.str();
    EXPECT_EQ(out.consumed, row.consumed) << out.error.str();
    if (!row.texts.empty()) {
      const auto messages = out.error.texts(ps::MessageKind::Message);
      if (!messages.empty())
        EXPECT_EQ(messages, row.texts) << out.error.str();
      else
        EXPECT_EQ(out.error.expected(), row.texts) << out.error.str();
    }
  }
}

// Every prefix of every text is handed to `run`, which must neither throw nor crash.
inline void sweep(const std::vector<std::string>& texts,
                  const std::function<void(const std::string&)>& run) {
  for (const auto& t : texts) {
    const std::u32string whole = ps::decodeUtf8("t", t);
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      const std::string prefix = ps::encodeUtf8(whole.substr(0, n));
      EXPECT_NO_THROW(run(prefix)) << "prefix «" << prefix << "»";
    }
  }
}

template <class Fact>
std::string showFacts(const std::vector<Fact>& fs) {
  std::string out;
  for (const auto& f : fs)
    out += (out.empty() ? "" : ", ") + utils::renderOneLine(diduro::prettyLNFact(f));
  return out;
}

inline std::string showTerms(const std::vector<term::LNTerm>& ts) {
  std::string out;
  for (const auto& t : ts)
    out += (out.empty() ? "" : ", ") + utils::renderOneLine(term::prettyLNTerm(t));
  return out;
}

inline std::string showFormulas(const std::vector<diduro::SyntacticLNFormula>& fs) {
  std::string out;
  for (const auto& f : fs)
    out += (out.empty() ? "" : "; ") + utils::renderOneLine(diduro::prettySyntacticLNFormula(f));
  return out;
}

}  // namespace decl_parser_test_util
