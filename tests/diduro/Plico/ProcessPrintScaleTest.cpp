// A laid-out process of a hundred thousand actions.
#include <gtest/gtest.h>

#include <string>

#include "Diduro/Plico/ProcessPrint.hpp"
#include "tests/diduro/Plico/PlicoBuild.hpp"

namespace diduro {
namespace process_print_scale_test {

using namespace plico_test;

// Needed for the call alone: the process below contains no embedded rule, so "RULE" has no place
// in the expected text.
const PlicoRulePrinter kRules = [](const std::vector<PlicoFact>&, const std::vector<PlicoFact>&,
                                   const std::vector<PlicoFact>&, const std::vector<PlicoFormula>&,
                                   const MatchVars&) { return std::string("RULE"); };

TEST(ProcessPrint, HundredThousandActions) {
  PP p = nil();
  for (int i = 0; i < 100000; ++i) p = act(out(v(pv("x"))), p);
  std::string text = utils::render(prettyPlico_(kRules, p));
  // Each action but the last adds ";\n", and the closing null process adds nothing: 99999 * 8 + 6
  // = 799998 characters.
  EXPECT_EQ(text.size(), 99999 * std::string("out(x);\n").size() + std::string("out(x)").size());
  EXPECT_EQ(text.substr(text.size() - 14), "out(x);\nout(x)");
}

}  // namespace process_print_scale_test
}  // namespace diduro
