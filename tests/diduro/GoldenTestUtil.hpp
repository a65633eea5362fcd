// Golden files: printed results pinned byte for byte by a file below tests/fixtures/. Running a
// test with ORVEL_UPDATE_GOLDEN=1 rewrites its file instead of comparing (the test is then
// reported as skipped); read the new file before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/SourceRoot.hpp"

namespace diduro::goldentest {

// The path of a file below tests/fixtures/.
inline std::string fixturePath(std::string_view relative) {
  return std::string(orvel::testing::sourceRoot()) + "/tests/fixtures/" + std::string(relative);
}

// Fails the test unless `text` is the file's content; rewrites the file under
// ORVEL_UPDATE_GOLDEN.
inline void expectGolden(std::string_view relative, const std::string& text) {
  const std::string path = fixturePath(relative);
  if (std::getenv("ORVEL_UPDATE_GOLDEN")) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
      ADD_FAILURE() << "cannot write golden file " << path;
      return;
    }
    GTEST_SKIP() << "golden file written: " << path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "no golden file " << path << " (ORVEL_UPDATE_GOLDEN=1 writes it)";
    return;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(text, ss.str()) << "golden file " << path;
}

}  // namespace diduro::goldentest
