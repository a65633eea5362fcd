// The process language's variable parsers: typed variables, time points and pattern variables.
// Results are shown by their texts: the variable, ":" and the type; "=" before a matched one.
#include <gtest/gtest.h>

#include "Diduro/Reader/ParserState.hpp"
#include "Diduro/Reader/Variable.hpp"

namespace plico_variable_parser_test {

using namespace diduro;
using namespace diduro::reader;
namespace ps = utils::parsec;

// Puts the whole outcome into one string, so a table row can state success and failure alike.
// "error after input" means that the parser had consumed something before it failed; the expected
// items follow in their order, each ended by ";".
template <class T>
std::string outcome(const Parser<T>& p, const std::string& input) {
  auto out = ps::runOutcome(p, ParserState{}, ps::Input("t", input));
  if (!out.value)
    return std::string(out.consumed ? "error after input" : "error") + " expecting " + [&] {
      std::string s;
      for (const auto& e : out.error.expected()) s += e + ";";
      return s;
    }();
  return utils::show(*out.value) + " rest «" + ps::encodeUtf8(out.rest) + "»";
}

TEST(PlicoVariables, Table) {
  // "Any" means no type, so "x : Any" gives a plain x. In "x:fresh" the word is an ordinary type
  // name, as a fresh variable would show "~".
  const std::vector<std::pair<std::string, std::string>> plico{
      {"x", "x rest «»"},
      {"x:T", "x:T rest «»"},
      {"x : Any", "x rest «»"},
      {"~k:T", "~k:T rest «»"},
      {"x:fresh", "x:fresh rest «»"},
      {"#t.2", "#t.2 rest «»"},
      {"x:(", "error after input expecting \"Any\";identifier;"},
      {"(", "error expecting \"$\";\"~\";identifier;\"#\";\"%\";"},
  };
  for (const auto& [in, want] : plico) EXPECT_EQ(outcome(plicovar(), in), want) << in;
  // The "#" is optional in the input, and both spellings give the same variable, with type node.
  const std::vector<std::pair<std::string, std::string>> node{
      {"#t", "#t:node rest «»"},
      {"t", "#t:node rest «»"},
      {"(", "error expecting timepoint variable;"},
  };
  for (const auto& [in, want] : node) EXPECT_EQ(outcome(pliconodevar(), in), want) << in;
  // "= (" fails after input because "=" is already read, whereas "(" alone in the first table
  // fails without consuming.
  const std::vector<std::pair<std::string, std::string>> pattern{
      {"=x", "=x rest «»"},
      {"= x", "=x rest «»"},
      {"x:T", "x:T rest «»"},
      {"= (", "error after input expecting \"$\";\"~\";identifier;\"#\";\"%\";"},
  };
  for (const auto& [in, want] : pattern) EXPECT_EQ(outcome(plicopatternvar(), in), want) << in;
}

}  // namespace plico_variable_parser_test
