/*
 * Checks that fatal throws a FatalError carrying exactly the given text, and that unreachable
 * throws that type too.
 */
#include <gtest/gtest.h>

#include "utils/Fatal.hpp"

namespace fatal_test {

TEST(Fatal, CarriesExactText) {
  try {
    utils::fatal("solveChain: impossible");
    FAIL() << "fatal returned";
  } catch (const utils::FatalError& e) {
    EXPECT_STREQ(e.what(), "solveChain: impossible");
  }
  EXPECT_THROW(utils::unreachable("here"), utils::FatalError);
}

}  // namespace fatal_test
