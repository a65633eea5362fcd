// The PCRE2 wrapper: unanchored search, all matches, UTF mode, compile errors and the match limit.
#include <gtest/gtest.h>

#include "utils/Regex.hpp"

namespace regex_test {

TEST(Regex, SearchMatchesAndLimits) {
  const utils::Regex re("a+");
  EXPECT_TRUE(re.search("xaay"));
  EXPECT_FALSE(re.search("xyz"));
  EXPECT_EQ(re.matches("aa b a"), (std::vector<std::string>{"aa", "a"}));
  EXPECT_EQ(utils::Regex("").matches("ab"), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(utils::Regex("é?").matches("é"), (std::vector<std::string>{"é", ""}));
  EXPECT_TRUE(utils::Regex("^.$").search("∥"));
  try {
    utils::Regex bad("(a");
    FAIL();
  } catch (const utils::RegexError& e) {
    EXPECT_EQ(e.offset(), 2u);
  }
  // A pattern that backtracks without end gives up: no match.
  EXPECT_FALSE(utils::Regex("(a+)+b").search(std::string(40, 'a')));
}

}  // namespace regex_test
