// Node references, edges, ordering atoms and goals: orders, substitution, free variables,
// debug texts and encodings.
#include <gtest/gtest.h>

#include <set>

#include "ConstraintsTestUtil.hpp"
#include "GuardedTestUtil.hpp"

namespace diduro::ctest {
namespace {

TEST(ConstraintsProbe, Texts) {
  Edge e{conc(node("i"), 0), prem(node("j", 3), 2)};
  std::cout << utils::show(e) << "\n";
  LessAtom a{node("i"), node("j"), Reason::NormalForm};
  std::cout << utils::show(a) << "\n";
  Goal g = ChainG{conc(node("i"), 0), prem(node("j"), 1)};
  std::cout << utils::show(g) << "\n";
  std::cout << utils::show(Goal{SplitG{SplitId{-1}}}) << "\n";
  std::cout << utils::show(Goal{PremiseG{prem(node("j"), 1), gtest::factOf<term::LNTerm>("F", {gtest::lv(gtest::msgV("x"))})}}) << "\n";
}

}  // namespace
}  // namespace diduro::ctest
