// Where an oracle program is found: path normalisation, joining with the working directory, the
// setters and the record's text, order and bytes.
#include <gtest/gtest.h>

#include "Diduro/Constraint/Oracle.hpp"
#include "utils/Binary.hpp"
#include "utils/Show.hpp"

namespace diduro {
namespace oracle_test {

using std::nullopt;
using O = std::optional<std::string>;

// Normalising is purely textual: repeated slashes collapse and dot components vanish, but a
// trailing slash survives, so "a/." becomes "a/". The component ".." stays, because a/../b need
// not name b when a is a symbolic link.
TEST(Oracle, NormalisesPosixPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {"./x.oracle", "x.oracle"},
      {"a//b/./c", "a/b/c"},
      {"//a/", "/a/"},
      {"a/.", "a/"},
      {"./", "./"},
      {"/.", "/"},
      {"a/../b", "a/../b"},
      {"./x//y/./", "x/y/"},
      {".", "."},
      {"///", "/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalisePosixPath(in), out) << in;
}

TEST(Oracle, ResolvesThePathOfTheProgram) {
  // An absent directory or program counts as ".", and an absolute program path replaces the
  // directory. Only the program part is normalised: "./x//y/./" becomes "x/y/" under w, while
  // "a//b" is kept as written. The join adds no slash after an empty directory or one already
  // ending in a slash.
  const struct {
    O dir, rel;
    const char* path;
  } cases[] = {
      {nullopt, nullopt, "./."},
      {nullopt, "bin/o.py", "./bin/o.py"},
      {"/tmp/work/", "o", "/tmp/work/o"},
      {"proj", "/usr/local/bin/o", "/usr/local/bin/o"},
      {"", "o", "o"},
      {"w", "./x//y/./", "w/x/y/"},
      {"a//b", "o", "a//b/o"},
      {"w", "../o", "w/../o"},
      {"w", nullopt, "w/."},
  };
  for (const auto& c : cases) EXPECT_EQ(oraclePath(Oracle{c.dir, c.rel}), c.path) << c.path;
}

// Passing an absent value clears the field rather than keeping the old one.
TEST(Oracle, SettersReplaceOneFieldEvenWithAbsent) {
  const Oracle o{"w", "o"};
  EXPECT_EQ(maybeSetOracleRelPath(nullopt, o), (Oracle{"w", nullopt}));
  EXPECT_EQ(maybeSetOracleWorkDir(nullopt, o), (Oracle{nullopt, "o"}));
  EXPECT_EQ(maybeSetOracleRelPath("p", o), (Oracle{"w", "p"}));
  EXPECT_EQ(maybeSetOracleWorkDir("d", o), (Oracle{"d", "o"}));
}

TEST(Oracle, OrdersByWorkDirFirstAbsentFirst) {
  EXPECT_LT((Oracle{nullopt, "z"}), (Oracle{"", "a"}));
  EXPECT_LT((Oracle{"a", "z"}), (Oracle{"b", "a"}));
  EXPECT_LT((Oracle{"a", nullopt}), (Oracle{"a", ""}));
  // Texts compare character by character, not by length, so "ab" precedes "b".
  EXPECT_LT((Oracle{"a", "ab"}), (Oracle{"a", "b"}));
}

TEST(Oracle, TextAndBytes) {
  EXPECT_EQ(utils::show(defaultOracle()),
            "Oracle {oracleWorkDir = Nothing, oracleRelPath = Nothing}");
  std::string out;
  // Precedence 11 is that of a constructor argument, hence the parentheses.
  utils::showsPrec(out, 11, Oracle{"w", nullopt});
  EXPECT_EQ(out, "(Oracle {oracleWorkDir = Just \"w\", oracleRelPath = Nothing})");
  const Oracle o{"w", "r"};
  const auto bytes = utils::toBytes(o);
  // Each field takes one presence byte, eight length bytes and one character, 20 bytes in total.
  EXPECT_EQ(bytes.size(), 2 * (1 + 8 + 1));  // two present one-character texts, no index
  EXPECT_EQ(utils::fromBytes<Oracle>(bytes), o);
}

}  // namespace oracle_test
}  // namespace diduro
