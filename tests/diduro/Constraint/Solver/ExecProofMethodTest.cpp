// Naming the cases of one proof step: what a solver's names become, and how names that user
// rules make clash with generated ones are moved aside while clash-free steps keep their names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diduro/Constraint/Solver/ExecProofMethod.hpp"

namespace diduro {
namespace exec_proof_method_test {

using Names = std::vector<std::string>;

Names repeated(const std::string& x, int n) {
  return Names(static_cast<std::size_t>(n), x);
}
Names numbered(const std::string& prefix, int from, int to, int width) {
  Names out;
  for (int k = from; k <= to; ++k) {
    std::string d = std::to_string(k);
    out.push_back(prefix + std::string(static_cast<std::size_t>(width) - d.size(), '0') + d);
  }
  return out;
}

TEST(UniqueCaseNames, Table) {
  struct Case {
    const char* what;
    Names in, want;
  };
  const std::vector<Case> cases{
      {"distinct names stay", {"b", "a", "coerce"}, {"b", "a", "coerce"}},
      {"a group is numbered in case order", {"a", "a", "b"}, {"a_case_1", "a_case_2", "b"}},
      {"groups interleave", {"b", "a", "b"}, {"b_case_1", "a", "b_case_2"}},
      {"nine need one digit", repeated("c", 9), numbered("c_case_", 1, 9, 1)},
      {"ten are zero-padded", repeated("c", 10), numbered("c_case_", 1, 10, 2)},
      {"empty names count from 1", {"", "x", "", ""}, {"1", "x", "2", "3"}},
      {"a lone empty name stays empty", {"", "x"}, {"", "x"}},
      {"a user name clashes with a generated one",
       {"R", "R", "R_case_1"},
       {"R_case_1", "R_case_2", "R_case_1_1"}},
      {"a rule named 1 clashes with empty names", {"", "", "1"}, {"1", "2", "1_1"}},
      // The first candidate suffix is itself a name of the step.
      {"the suffix skips names of the step",
       {"R", "R", "R_case_1", "R_case_1_1"},
       {"R_case_1", "R_case_2", "R_case_1_2", "R_case_1_1"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(uniqueCaseNames(c.in), c.want) << c.what;
}

}  // namespace exec_proof_method_test
}  // namespace diduro
